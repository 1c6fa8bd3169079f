/*
 * Keeps the single logical router object and the queue of text commands waiting to be sent.
 * Queries are checked and queued under a mutex, and takeQueuedCommands hands the whole batch to
 * its caller. Trace flags are split into separate atomics that can be read without that mutex. Of
 * the frame messages, only registration is accepted.
 */
#include "devices/FrFeatureLogicalRouter.h"

#include <cstdio>
#include <new>

namespace {

// A plain pointer without a lock, so creating and destroying the router must not overlap with each
// other or with instance().
CFrFeatureLogicalRouter* sRouter = nullptr;
// The console's pointer: the constructor sets it and the destructor clears
// it, so a page never reaches a destroyed router.
std::atomic<CFrFeatureLogicalRouter*> sController{nullptr};

}  // namespace

CFrFeatureLogicalRouter* CFrFeatureLogicalRouter::createInstance(const CDeviceID& did, CSystemConfig* config,
                                                                 const CFrameID& fid) {
    // Later calls return the existing router and ignore their arguments. If allocation fails the
    // result is null, and the next call tries again.
    if (!sRouter) sRouter = new (std::nothrow) CFrFeatureLogicalRouter(did, config, fid);
    return sRouter;
}

CFrFeatureLogicalRouter* CFrFeatureLogicalRouter::instance() { return sRouter; }

void CFrFeatureLogicalRouter::destroyInstance() {
    delete sRouter;
    sRouter = nullptr;
}

CFrFeatureLogicalRouter::CFrFeatureLogicalRouter(const CDeviceID& did, CSystemConfig*, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CFrFeatureLogicalRouter";
    sController.store(this);
}

CFrFeatureLogicalRouter::~CFrFeatureLogicalRouter() {
    CFrFeatureLogicalRouter* self = this;
    // Clears the pointer only if it still names this object, so a router constructed later keeps
    // its place.
    sController.compare_exchange_strong(self, nullptr);
}

CFrFeatureLogicalRouter* CFrFeatureLogicalRouter::controller() { return sController.load(); }

void CFrFeatureLogicalRouter::setTraceFlags(uint32_t flags) {
    mTraceFlags.store(flags, std::memory_order_relaxed);
    mMessageTrace.store((flags & kMessageTrace) != 0, std::memory_order_relaxed);
    mVerboseSocketErrors.store((flags & kVerboseSocketErrors) != 0, std::memory_order_relaxed);
    mConnectStateTrace.store((flags & kConnectStateTrace) != 0, std::memory_order_relaxed);
    if (flags & kConnectStateTrace) {
        std::printf("*** Current Router Connect State: %d\n", getConnectState());
        std::fflush(stdout);
    }
}

void CFrFeatureLogicalRouter::queryDestination(const std::string& destinationName) {
    // A tab separates the command from the name, as in QD, tab, CAM1, so a control character in
    // the name could break the command apart. Reading bytes as unsigned lets values from 0x80 up
    // pass.
    for (unsigned char c : destinationName) {
        if (c < 0x20 || c == 0x7F) {
            std::printf("Error: CFrFeatureLogicalRouter::queryDestination name with a control character refused\n");
            std::fflush(stdout);
            return;
        }
    }
    std::lock_guard<std::mutex> lock(mQueueMutex);
    // A full queue drops the new query and keeps those already waiting.
    if (mQueue.size() >= kMaxQueuedCommands) {
        std::printf("Error: CFrFeatureLogicalRouter::queryDestination queue full, query dropped\n");
        std::fflush(stdout);
        return;
    }
    mQueue.push_back("QD\t" + destinationName);
}

std::vector<std::string> CFrFeatureLogicalRouter::takeQueuedCommands() {
    std::lock_guard<std::mutex> lock(mQueueMutex);
    // Copying and clearing under one lock puts a query queued meanwhile in this batch or the next,
    // never in both or neither.
    std::vector<std::string> commands(mQueue.begin(), mQueue.end());
    mQueue.clear();
    return commands;
}

uint32_t CFrFeatureLogicalRouter::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureLogicalRouter::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
