#include "platform/ddr_kit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// A request's replies reach the client before the send returns, within
// this long.
constexpr int kSendWaitMs = 500;

struct Kit {
    std::mutex serversLock;
    std::vector<ddrkit::Server*> servers;

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<std::function<void()>> queue;
    uint64_t posted = 0;
    uint64_t done = 0;
    bool stopping = false;
    std::thread thread;
    std::thread::id threadId;

    bool appOpen = false;
    bool clientOpen = false;
    DzLocationFn onLocation = nullptr;
    DzDataReplyFn onData = nullptr;
    DzActionReplyFn onAction = nullptr;
    DzStatusFn onStatus = nullptr;
    DzFileReplyFn onFile = nullptr;
};

// Never destroyed: a program that ends without closing its client leaves
// the kit's thread to the process's end rather than to a static destructor.
Kit& kit() {
    static Kit* k = new Kit;
    return *k;
}

// Any non-null value: the kit has one application and one client.
int sAppToken = 0;
int sCueToken = 0;

std::atomic<bool> sClockFixed{false};
std::atomic<uint32_t> sClock{0};
std::atomic<int> sTraceLevel{0};
std::atomic<std::FILE*> sErrorOut{stdout};

void runLoop() {
    Kit& k = kit();
    std::unique_lock<std::mutex> lock(k.queueLock);
    for (;;) {
        k.queueChanged.wait(lock, [&] { return k.stopping || !k.queue.empty(); });
        if (k.queue.empty()) break;
        std::function<void()> job = std::move(k.queue.front());
        k.queue.pop_front();
        lock.unlock();
        job();
        lock.lock();
        ++k.done;
        k.queueChanged.notify_all();
    }
}

void post(std::function<void()> job) {
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.queueLock);
    if (!k.clientOpen) return;
    k.queue.push_back(std::move(job));
    ++k.posted;
    k.queueChanged.notify_all();
}

std::vector<uint8_t> addressOf(uint32_t ipv4) {
    std::vector<uint8_t> address(16, 0);
    ddrkit::setIpv4(address.data(), ipv4);
    return address;
}

}  // namespace

int derozud_open(DzAppHandle* app, const char* name, const char*, int, int, int) {
    if (!app || !name) return -1;
    kit().appOpen = true;
    *app = &sAppToken;
    return 0;
}

void derozud_close(DzAppHandle app) {
    if (app == &sAppToken) kit().appOpen = false;
}

int cuesvc_open_client(DzCueHandle* cue, DzLocationFn location, DzDataReplyFn data, DzActionReplyFn action,
                       DzStatusFn status, DzFileReplyFn file, DzMessageFn, DzAppHandle app) {
    Kit& k = kit();
    if (!cue || app != &sAppToken || !k.appOpen) return -1;
    std::lock_guard<std::mutex> lock(k.queueLock);
    if (k.clientOpen) return -1;
    k.onLocation = location;
    k.onData = data;
    k.onAction = action;
    k.onStatus = status;
    k.onFile = file;
    k.stopping = false;
    k.clientOpen = true;
    k.thread = std::thread(runLoop);
    k.threadId = k.thread.get_id();
    *cue = &sCueToken;
    return 0;
}

void cuesvc_close_client(DzCueHandle cue) {
    Kit& k = kit();
    if (cue != &sCueToken || ddrkit::onKitThread()) return;
    {
        std::lock_guard<std::mutex> lock(k.queueLock);
        if (!k.clientOpen) return;
        k.clientOpen = false;
        k.stopping = true;
        k.queueChanged.notify_all();
    }
    k.thread.join();
    std::lock_guard<std::mutex> lock(k.queueLock);
    k.done += k.queue.size();
    k.queue.clear();
    k.threadId = std::thread::id();
}

void cuesvc_find(DzCueHandle cue, uint32_t type, uint32_t) {
    if (cue != &sCueToken) return;
    Kit& k = kit();
    {
        std::lock_guard<std::mutex> lock(k.serversLock);
        for (ddrkit::Server* s : k.servers) s->find(type);
    }
    ddrkit::drain(kSendWaitMs);
}

int cuesvc_send_action(DzCueHandle cue, int action, int32_t argument, int slot, const DzLocation* to) {
    if (cue != &sCueToken || !to) return -1;
    Kit& k = kit();
    int result = -1;
    {
        std::lock_guard<std::mutex> lock(k.serversLock);
        for (ddrkit::Server* s : k.servers) {
            result = s->action(action, argument, slot, *to);
            if (result == 0) break;
        }
    }
    if (result == 0) ddrkit::drain(kSendWaitMs);
    return result;
}

int cuesvc_send_file_action(DzCueHandle cue, int action, int slot, const char* clip, const char* path,
                            int32_t position, const DzLocation* to) {
    if (cue != &sCueToken || !to) return -1;
    Kit& k = kit();
    int result = -1;
    {
        std::lock_guard<std::mutex> lock(k.serversLock);
        for (ddrkit::Server* s : k.servers) {
            result = s->fileAction(action, slot, clip ? clip : "", path ? path : "", position, *to);
            if (result == 0) break;
        }
    }
    if (result == 0) ddrkit::drain(kSendWaitMs);
    return result;
}

int netlink_cmp(const uint8_t* a, const uint8_t* b) { return a && b && std::memcmp(a, b, 16) == 0 ? 1 : 0; }

void debugf(int level, const char* format, ...) {
    if (!format || level > sTraceLevel.load()) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

int dz_error_report(int, const char* format, int error, const char* file, int line) {
    std::FILE* out = sErrorOut.load();
    if (out && format) {
        std::fprintf(out, format, file ? file : "", line);
        std::fputc('\n', out);
        std::fflush(out);
    }
    return error;
}

uint32_t dz_timecode_to_frames(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames, uint32_t rate) {
    const uint32_t totalMinutes = hours * 60 + minutes;
    const uint32_t perSecond = rate == 25 ? 25 : 30;
    uint32_t count = (totalMinutes * 60 + seconds) * perSecond + frames;
    // Drop-frame: numbers 0 and 1 are skipped at every minute not a tenth.
    if (rate == 286) count -= 2 * (totalMinutes - totalMinutes / 10);
    return count;
}

void dz_set_timecode_rate(DzTimecode* timecode, uint32_t rate) {
    if (!timecode) return;
    timecode->rate = rate == 25 || rate == 30 || rate == 286 ? rate : 25;
}

namespace ddrkit {

uint32_t ipv4Of(const uint8_t* address) {
    uint32_t v = 0;
    std::memcpy(&v, address + 4, 4);
    return v;
}

void setIpv4(uint8_t* address, uint32_t ipv4) { std::memcpy(address + 4, &ipv4, 4); }

void addServer(Server* server) {
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.serversLock);
    k.servers.push_back(server);
}

void removeServer(Server* server) {
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.serversLock);
    for (auto it = k.servers.begin(); it != k.servers.end(); ++it)
        if (*it == server) {
            k.servers.erase(it);
            break;
        }
}

void postLocation(uint32_t availability, const DzLocation& location) {
    post([availability, location] {
        if (kit().onLocation) kit().onLocation(&sCueToken, availability, &location);
    });
}

void postStatus(int kind, int slot, uint32_t value, uint32_t flags, uint32_t fromIpv4) {
    post([=] {
        const std::vector<uint8_t> from = addressOf(fromIpv4);
        if (kit().onStatus) kit().onStatus(&sCueToken, kind, slot, value, flags, from.data());
    });
}

void postData(int type, int slot, std::vector<uint8_t> data) {
    post([type, slot, data = std::move(data)] {
        if (kit().onData) kit().onData(&sCueToken, type, slot, data.data(), uint32_t(data.size()));
    });
}

void postActionReply(int action, int slot, int result, uint32_t fromIpv4) {
    post([=] {
        const std::vector<uint8_t> from = addressOf(fromIpv4);
        if (kit().onAction) kit().onAction(&sCueToken, action, slot, result, from.data());
    });
}

void postFileReply(int action, int slot, uint32_t instance, const DzFileReply& reply, uint32_t fromIpv4) {
    post([=] {
        const std::vector<uint8_t> from = addressOf(fromIpv4);
        if (kit().onFile) kit().onFile(&sCueToken, action, slot, instance, &reply, from.data());
    });
}

bool onKitThread() {
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.queueLock);
    return k.clientOpen && std::this_thread::get_id() == k.threadId;
}

bool drain(int timeoutMs) {
    if (onKitThread()) return true;
    Kit& k = kit();
    std::unique_lock<std::mutex> lock(k.queueLock);
    const uint64_t target = k.posted;
    return k.queueChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return k.done >= target || !k.clientOpen; });
}

uint32_t now() {
    if (sClockFixed.load()) return sClock.load();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setClock(uint32_t ms) {
    sClock.store(ms);
    sClockFixed.store(true);
}

void releaseClock() { sClockFixed.store(false); }

void setTraceLevel(int level) { sTraceLevel.store(level); }

void setErrorOutput(std::FILE* out) { sErrorOut.store(out); }

}  // namespace ddrkit
