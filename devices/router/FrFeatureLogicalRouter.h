// Router control: the one object that owns the link to the video router.
// It keeps a connection to the router's primary or secondary address,
// watches it by a confidence count that the router's replies feed, polls
// the router's names and destination status, and reports the link in
// kPIDRouterConnected. Its children: tier 1 the router source list, tiers
// 2 and 3 the router memories of suite 1 and suite 2.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/cpi/FrFeature.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ParamTypes.h"
#include "api/cpi/RouterDestinationQuery.h"
#include "devices/router/ConnectionList.h"
#include "devices/router/RouterConfigLinks.h"
#include "devices/router/RouterInterpreter.h"
#include "devices/router/RouterSourceList.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/PLFifo.h"

class CRouterTask;

class CFrFeatureLogicalRouter : public CFrFeatureContainer, public CRouterDestinationQuery {
public:
    enum ConnectState { Idle, ConnectingPrimary, ConnectingSecondary, PrimaryWasConnected, SecondaryWasConnected,
                        PrimaryConnected, SecondaryConnected, Waiting };
    enum ConnectedValue { NotConnected, ValuePrimaryConnected, ValueSecondaryConnected, PrimaryConnecting,
                          SecondaryConnecting };
    enum MessageState { PollingIdle, WaitingToStart, EnablingAck, InitializingSrcNames, InitializingDstNames,
                        ResettingBkFlags, ForceDestStatus, WaitingForResponse, PollingSrcNames, PollingDstStatus,
                        RefreshSrcNames, RefreshDstNames };
    // Diagnostics bits.
    enum : uint32_t { kMessageTrace = 1, kVerboseSocketErrors = 2, kConnectStateTrace = 4 };

    static constexpr uint32_t kSendQueueBytes = 11264;
    static constexpr int kWaitingCalls = 301;
    static constexpr int kFullConfidence = 4;
    static constexpr int kQueryDestinationsEvery = 12;
    static constexpr int kNamesRefreshPeriods = 10;
    static constexpr size_t kMaxSendText = 127;

    // Creates the single object when none exists (true); false when one
    // does or it cannot be had. The links are the configuration's and the
    // application's delivery (may be null: nothing configured).
    static bool createInstance(const CDeviceID& did, CRouterConfigLinks* links, const CFrameID& fid);
    static CFrFeatureLogicalRouter* instance();
    static void destroyInstance();
    // The console's router page: the object while it exists.
    static CFrFeatureLogicalRouter* controller() { return instance(); }
    // The field task's once-per-field wake of "RouterPolling"; nothing
    // without router control.
    static void wakePolling();
    // Test hook: the size the send queue opens with (a size it refuses
    // leaves it closed).
    static uint32_t sSendQueueBytes;

    // Stops and joins the three threads before anything they use goes.
    ~CFrFeatureLogicalRouter() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;

    void notifyIOCReady();
    // The IOC-ready notice to both router memories' sublevels.
    void sendIOCReady();
    bool isIOCReady() const { return mIOCReady.load(); }
    void startThreads();
    bool areThreadsStarted() const { return mThreadsStarted.load(); }

    bool isConnected() const {
        const int s = mConnectState.load();
        return s == PrimaryConnected || s == SecondaryConnected;
    }
    void pollStep();
    bool connectStep();
    bool connectTo(int which);
    void dropConnection();
    void flushSendQueue();
    bool receiveStep();
    void startMessaging() { setMessageState(WaitingToStart); }
    void setMessageState(int state);
    void stepMessageState();
    void clearSourceNames();
    void clearDestinationNames();
    void queryDestination(const std::string& destinationName) override;

    void setDiagnostics(uint32_t flags);
    uint32_t getDiagnostics() const { return mDiagnostics.load(std::memory_order_relaxed); }
    bool isMessageTraceOn() const { return mInterpreter.isMessageTraceOn(); }
    bool isVerboseSocketErrorsOn() const { return mInterpreter.getSocket().isVerboseErrors(); }
    bool isConnectStateTraceOn() const { return mStateTrace.load(std::memory_order_relaxed); }

    // ---- the router sources ----
    void resetSources();
    int32_t getSourceProtectionLevel(uint32_t source);
    bool takeSource(uint32_t source, const std::string& routerSourceName);
    bool sendProtection(uint32_t source, const std::string& destination, int32_t level);
    void applyProtection(uint32_t source);
    void sourceOnAirChanged(uint32_t source, bool onAir);
    void updateDestination(const std::string& destination, const std::string& routerSource, bool error,
                           const std::string& owner);
    void applyDestinationStatus(const RouterDestinationStatus& status);
    void destinationError(const std::string& destination);
    std::string getSourceRouterName(uint32_t source);
    void reportRouterSourceName(uint32_t source, const std::string& name);

    // ---- the interpreter's reply handling ----
    CKeyedListObj& getSourceNames() { return mSourceNames; }
    CKeyedListObj& getDestinationNames() { return mDestinationNames; }
    void setSourceNamesChanged() { mSourceNamesChanged.store(true); }
    void setDestinationNamesChanged() { mDestinationNamesChanged.store(true); }
    // The texts of a names list, in order (under its mutex).
    std::vector<std::string> getNames(bool sources);
    // The send queue's side of the interpreter: stores one text.
    bool storeCommand(const std::string& text);

    // ---- for watchers ----
    int getConnectState() const { return mConnectState.load(); }
    int getMessageState() const { return mMessageState.load(); }
    int getConfidence() const { return mConfidence.load(); }
    // Calls of stepMessageState so far.
    uint64_t getStepCount() const { return mSteps.load(); }
    int getWrapLimit() const { return mWrapLimit; }
    int16_t getConnectedValue() const { return mConnected.get(); }
    CParamState& getConnectedParam() { return mConnected; }
    uint16_t getPort() const { return mPort; }
    bool isSourceProtected(uint32_t source) const {
        return source >= 1 && source <= CRouterSourceList::kNumSources && mProtected[source].load();
    }
    CRouterSourceList& getSourceList() { return *mSourceList; }
    // Suite 0 or 1; null for any other.
    CConnectionList* getConnectionList(uint32_t suite) const {
        return suite < 2 ? mConnectionLists[suite].get() : nullptr;
    }
    RouterInterpreter& getInterpreter() { return mInterpreter; }
    CRouterConfigLinks* getLinks() const { return mLinks; }
    bool isSendQueueOpen() const { return mSendQueue.isOpen(); }
    // Turns of "RouterSend" without an open queue.
    uint64_t getSendIdleTurns() const { return mSendIdleTurns.load(); }
    // The texts queued since the last call, oldest first.
    std::vector<std::string> takeQueuedCommands() { return mInterpreter.takeJournal(); }

    static const char* connectStateName(int state);
    static const char* messageStateName(int state);

private:
    friend class CRouterTask;

    CFrFeatureLogicalRouter(const CDeviceID& did, CRouterConfigLinks* links, const CFrameID& fid);
    void setConnectState(int next, const char* note = nullptr);
    void setConnectedValue(int16_t value) { mConnected.set(value); }
    std::string currentAddress();
    std::string configuredAddress(bool primary);
    // Sleeps up to ms; false when the object is stopping.
    bool pause(uint32_t ms);
    void runResponse();
    void runPolling();
    void runSend();

    CRouterConfigLinks* mLinks;
    CPLFifo mSendQueue;
    CIOCMailBox* mChildren[4] = {};
    RouterInterpreter mInterpreter;
    CKeyedListObj mSourceNames;
    CKeyedListObj mDestinationNames;
    CParamState mConnected;
    std::atomic<bool> mSourceNamesChanged{false};
    std::atomic<bool> mDestinationNamesChanged{false};
    std::unique_ptr<CRouterSourceList> mSourceList;
    std::unique_ptr<CConnectionList> mConnectionLists[2];
    std::atomic<bool> mProtected[CRouterSourceList::kNumSources + 1] = {};
    std::mutex mOwnerMutex;
    std::string mOwner[CRouterSourceList::kNumSources + 1];
    std::atomic<bool> mSocketAttempted{false};
    std::mutex mAddressMutex;
    std::string mCurrentAddress;
    uint16_t mPort;
    std::mutex mDropLock;
    int mWaitingCount = 0;
    std::atomic<int> mConfidence{kFullConfidence};
    int mWrapLimit;
    int mTick = 0;
    std::atomic<int> mConnectState{Idle};
    std::atomic<int> mMessageState{PollingIdle};
    std::atomic<uint32_t> mDiagnostics{0};
    std::atomic<bool> mStateTrace{false};
    bool mPollDue = false;
    int mNamesCountdown = 0;
    std::atomic<bool> mIOCReady{false};
    std::atomic<bool> mThreadsStarted{false};
    std::atomic<bool> mStopping{false};
    std::atomic<uint64_t> mSendIdleTurns{0};
    std::atomic<uint64_t> mSteps{0};
    CEvent mStopEvent;
    std::unique_ptr<CRouterTask> mResponseTask;
    std::unique_ptr<CRouterTask> mPollingTask;
    std::unique_ptr<CRouterTask> mSendTask;
};
