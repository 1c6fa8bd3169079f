#include "platform/hwio.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <map>

namespace hw {

namespace {
std::atomic<Bus*> gBus{nullptr};

uint32_t readVia(uint32_t address, int width) {
    Bus* b = gBus.load(std::memory_order_acquire);
    return b ? b->read(address, width) : 0xFFFFFFFFu;
}

void writeVia(uint32_t address, int width, uint32_t value) {
    if (Bus* b = gBus.load(std::memory_order_acquire)) b->write(address, width, value);
}
}  // namespace

namespace detail {
std::atomic<const DirectWindows*> gDirect{nullptr};
uint16_t busRead16(uint32_t a) { return static_cast<uint16_t>(readVia(a, 16)); }
void busWrite16(uint32_t a, uint16_t v) { writeVia(a, 16, v); }
uint32_t busRead32(uint32_t a) { return readVia(a, 32); }
void busWrite32(uint32_t a, uint32_t v) { writeVia(a, 32, v); }
}  // namespace detail

void setDirectWindows(const DirectWindows* windows) { detail::gDirect.store(windows, std::memory_order_release); }

void installBus(Bus* bus) {
    detail::gDirect.store(nullptr, std::memory_order_release);
    gBus.store(bus, std::memory_order_release);
}
Bus* installedBus() { return gBus.load(std::memory_order_acquire); }

uint8_t read8(uint32_t a) { return static_cast<uint8_t>(readVia(a, 8)); }
void write8(uint32_t a, uint8_t v) { writeVia(a, 8, v); }

}  // namespace hw

// ---- the bus masters' arena ----
namespace hw {

namespace {
// Bus addresses of the arena: below 4 GB and clear of the windows the frame
// decodes.
constexpr uint32_t kArenaBusBase = 0x10000000;
constexpr uint32_t kArenaSize = 4u << 20;
constexpr uint32_t kAlign = 16;

alignas(16) unsigned char gArena[kArenaSize];

struct ArenaState {
    std::mutex lock;
    std::map<uint32_t, uint32_t> free{{0, kArenaSize}};  // offset -> size
    std::map<uint32_t, uint32_t> used;                   // offset -> size
};

ArenaState& arena() {
    static ArenaState* s = new ArenaState();  // lives for the program
    return *s;
}
}  // namespace

void* dmaAlloc(uint32_t size) {
    if (size == 0 || size > kArenaSize) return nullptr;
    uint32_t need = (size + kAlign - 1) & ~(kAlign - 1);
    ArenaState& a = arena();
    std::lock_guard<std::mutex> g(a.lock);
    for (auto it = a.free.begin(); it != a.free.end(); ++it) {
        if (it->second < need) continue;
        uint32_t offset = it->first;
        uint32_t rest = it->second - need;
        a.free.erase(it);
        if (rest) a.free[offset + need] = rest;
        a.used[offset] = need;
        std::memset(gArena + offset, 0, need);
        return gArena + offset;
    }
    return nullptr;
}

void dmaFree(void* block) {
    if (!block) return;
    auto offset = static_cast<uint32_t>(static_cast<unsigned char*>(block) - gArena);
    ArenaState& a = arena();
    std::lock_guard<std::mutex> g(a.lock);
    auto u = a.used.find(offset);
    if (u == a.used.end()) return;
    uint32_t size = u->second;
    a.used.erase(u);
    auto next = a.free.lower_bound(offset);
    if (next != a.free.end() && offset + size == next->first) {
        size += next->second;
        next = a.free.erase(next);
    }
    if (next != a.free.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == offset) {
            prev->second += size;
            return;
        }
    }
    a.free[offset] = size;
}

uint32_t busAddress(const void* p) {
    auto* b = static_cast<const unsigned char*>(p);
    if (b < gArena || b >= gArena + kArenaSize) return 0;
    return kArenaBusBase + static_cast<uint32_t>(b - gArena);
}

void* hostPointer(uint32_t address, uint32_t size) {
    if (address < kArenaBusBase) return nullptr;
    uint64_t offset = address - kArenaBusBase;
    if (offset + size > kArenaSize) return nullptr;
    return gArena + offset;
}

std::recursive_mutex& interruptLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex();  // lives for the program
    return *lock;
}

}  // namespace hw

namespace {
thread_local bool tInterruptsCleared = false;
}

int EtsSetInterruptFlag(int enable) {
    int was = tInterruptsCleared ? 0 : 1;
    if (!enable && !tInterruptsCleared) {
        hw::interruptLock().lock();
        tInterruptsCleared = true;
    } else if (enable && tInterruptsCleared) {
        tInterruptsCleared = false;
        hw::interruptLock().unlock();
    }
    return was;
}
