#include "platform/interrupts.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/hwio.h"

namespace platform {
bool gFailInterruptAttach = false;
namespace {
std::atomic<int> gAttachCalls{0};
}  // namespace
int interruptAttachCalls() { return gAttachCalls.load(); }
}

namespace {

struct Attachment {
    ETS_IST_ROUTINE ist;
    ETS_ISR_ROUTINE isr;
    void* context;
    bool shared;
};

// One PIC line: its level, its PIC enable and the vectors attached to it,
// served by one thread while any is attached.
struct Line {
    std::mutex lock;
    std::condition_variable changed;
    bool level = false;
    bool raised = false;  // asserted again since the last delivery
    bool enabled = false;
    bool quit = false;
    std::vector<Attachment*> attached;
    std::thread server;
};

Line* lines() {
    static Line* all = new Line[ETS_NUM_IRQS];  // lives for the program
    return all;
}

bool validIrq(int irq) { return irq >= 0 && irq < ETS_NUM_IRQS; }

// Delivery holds processor interrupts off, as interrupt time does, and
// takes the attachment list under that hold, so that a released vector is
// never run once ReleaseInterruptVector has taken the hold after it.
void serve(Line& line) {
    std::unique_lock<std::mutex> lk(line.lock);
    for (;;) {
        line.changed.wait(lk, [&] { return line.quit || (line.raised && line.level && line.enabled); });
        if (line.quit) return;
        line.raised = false;
        lk.unlock();
        {
            std::lock_guard<std::recursive_mutex> hold(hw::interruptLock());
            std::vector<Attachment*> now;
            {
                std::lock_guard<std::mutex> g(line.lock);
                now = line.attached;
            }
            for (Attachment* a : now)
                if (a->isr(a->context) == ETS_ISR_CALL_IST) a->ist(a->context);
        }
        lk.lock();
    }
}

}  // namespace

ETS_INTERRUPT_HANDLE AttachInterruptVectorEx(ETS_IST_ROUTINE ist, void* context, int, int, int, int irq, BOOL shared,
                                             BOOL, ETS_ISR_ROUTINE isr) {
    platform::gAttachCalls.fetch_add(1);
    if (platform::gFailInterruptAttach || !validIrq(irq) || !ist || !isr) return nullptr;
    Line& line = lines()[irq];
    std::lock_guard<std::mutex> g(line.lock);
    for (Attachment* a : line.attached)
        if (!a->shared || !shared) return nullptr;
    auto* a = new Attachment{ist, isr, context, shared != 0};
    line.attached.push_back(a);
    if (!line.server.joinable()) {
        line.quit = false;
        line.server = std::thread([&line] { serve(line); });
    }
    // A line asserted before the attachment is seen now.
    if (line.level) line.raised = true;
    line.changed.notify_all();
    return a;
}

BOOL ReleaseInterruptVector(ETS_INTERRUPT_HANDLE handle) {
    if (!handle) return FALSE;
    auto* a = static_cast<Attachment*>(handle);
    for (int irq = 0; irq < ETS_NUM_IRQS; ++irq) {
        Line& line = lines()[irq];
        std::thread server;
        {
            std::lock_guard<std::mutex> g(line.lock);
            bool found = false;
            for (auto it = line.attached.begin(); it != line.attached.end(); ++it) {
                if (*it != a) continue;
                line.attached.erase(it);
                found = true;
                break;
            }
            if (!found) continue;
            if (line.attached.empty()) {
                line.quit = true;
                line.changed.notify_all();
                server = std::move(line.server);
            }
        }
        if (server.joinable()) {
            if (server.get_id() == std::this_thread::get_id())
                server.detach();
            else
                server.join();
        } else {
            // A delivery under way finishes before the vector goes.
            std::lock_guard<std::recursive_mutex> hold(hw::interruptLock());
        }
        delete a;
        return TRUE;
    }
    return FALSE;
}

void EtsPicEnable(int irq, BOOL enable) {
    if (!validIrq(irq)) return;
    Line& line = lines()[irq];
    std::lock_guard<std::mutex> g(line.lock);
    line.enabled = enable != 0;
    if (line.enabled && line.level) line.raised = true;
    line.changed.notify_all();
}

BOOL EtsPicIsEnabled(int irq) {
    if (!validIrq(irq)) return FALSE;
    Line& line = lines()[irq];
    std::lock_guard<std::mutex> g(line.lock);
    return line.enabled ? TRUE : FALSE;
}

namespace platform {

void setIrqLine(int irq, bool asserted) {
    if (!validIrq(irq)) return;
    Line& line = lines()[irq];
    std::lock_guard<std::mutex> g(line.lock);
    line.level = asserted;
    if (asserted) {
        line.raised = true;
        line.changed.notify_all();
    }
}

bool irqLine(int irq) {
    if (!validIrq(irq)) return false;
    Line& line = lines()[irq];
    std::lock_guard<std::mutex> g(line.lock);
    return line.level;
}

}  // namespace platform
