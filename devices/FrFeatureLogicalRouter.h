// The router feature: one per program.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "api/cpi/FrFeature.h"
#include "api/cpi/RouterDestinationQuery.h"

class CSystemConfig;

class CFrFeatureLogicalRouter : public CFrFeatureBase, public CRouterDestinationQuery {
public:
    // Creates the singleton on the first call; later calls answer it
    // unchanged. Null when it cannot be allocated.
    static CFrFeatureLogicalRouter* createInstance(const CDeviceID& did, CSystemConfig* config, const CFrameID& fid);
    static CFrFeatureLogicalRouter* instance();
    // Deletes the singleton (its owner's teardown).
    static void destroyInstance();

    ~CFrFeatureLogicalRouter() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Passes the IOC-ready notification on to its members (none yet).
    void notifyIOCReady() { mIOCReady = true; }
    bool isIOCReady() const { return mIOCReady; }
    // The router threads; no router protocol runs yet, so none is started.
    void startThreads() { mThreadsStarted = true; }
    bool areThreadsStarted() const { return mThreadsStarted; }

    // The router controller of the console's trace switches: the object
    // while it exists, null when router control was never built.
    static CFrFeatureLogicalRouter* controller();
    // Bit 0 message trace, bit 1 verbose socket error messages, bit 2
    // router connect state trace.
    enum : uint32_t { kMessageTrace = 1, kVerboseSocketErrors = 2, kConnectStateTrace = 4 };
    uint32_t getTraceFlags() const { return mTraceFlags.load(std::memory_order_relaxed); }
    // Stores the word and its three switches; with the connect state trace
    // on, prints the current connect state.
    void setTraceFlags(uint32_t flags);
    bool isMessageTraceOn() const { return mMessageTrace.load(std::memory_order_relaxed); }
    bool isVerboseSocketErrorsOn() const { return mVerboseSocketErrors.load(std::memory_order_relaxed); }
    bool isConnectStateTraceOn() const { return mConnectStateTrace.load(std::memory_order_relaxed); }
    // No router protocol runs yet, so the link is never connected (0).
    int getConnectState() const { return 0; }

    // Queues "QD", a TAB and the name for the router link; no link sends
    // them yet. A name with a byte below 0x20 or 0x7F would cut the
    // command or add one: refused (printed). A full queue refuses too.
    static constexpr size_t kMaxQueuedCommands = 256;
    void queryDestination(const std::string& destinationName) override;
    // The queued commands in order, the queue emptied.
    std::vector<std::string> takeQueuedCommands();

private:
    // Set from the console's thread while the router's threads read them.
    std::atomic<uint32_t> mTraceFlags{0};
    std::atomic<bool> mMessageTrace{false};
    std::atomic<bool> mVerboseSocketErrors{false};
    std::atomic<bool> mConnectStateTrace{false};
    std::mutex mQueueMutex;
    std::deque<std::string> mQueue;
    bool mIOCReady = false;
    bool mThreadsStarted = false;
    CFrFeatureLogicalRouter(const CDeviceID& did, CSystemConfig* config, const CFrameID& fid);
};
