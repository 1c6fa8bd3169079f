/*
 * Keeps one link to a video router alive, and its name lists and destination status fresh, with
 * three threads. The polling thread runs pollStep() on each wake: it ages a confidence count,
 * drops a silent or re-addressed link, reconnects through connectStep() and starts message
 * sequences. Commands pass through the send queue to the send thread, while the response thread
 * receives, refills the confidence and so keeps the link up. Connect state, message state and
 * confidence are atomics because these threads share them. createInstance() builds the object idle
 * and startThreads() sets it going; destroyInstance() ends the threads before it frees what they
 * use.
 */
#include "devices/router/FrFeatureLogicalRouter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "api/cpi/PIDs.h"
#include "frame/runtime/Thread.h"
#include "hal/ReferenceStatus.h"
#include "nv/ListItemsBasic.h"
#include "platform/settings.h"

// ---- the threads ----

// One of the three threads: a body of router control and the auto-reset
// event that wakes it (unused by "RouterSend", which waits on its queue).
class CRouterTask : public CThread {
public:
    using Body = void (CFrFeatureLogicalRouter::*)();
    CRouterTask(int name, int priority, CFrFeatureLogicalRouter& router, Body body)
        : CThread(kTaskNames[name], priority, 0, kThreadStackSize), mRouter(router), mBody(body) {
        mEvent.create(false, false);
    }
    // Must end the thread here, in the destructor body: the members, mEvent among them, are
    // destroyed right after it, and a thread still waiting on the event would use a dead object.
    ~CRouterTask() override { killAndWait(); }
    void run() override { (mRouter.*mBody)(); }
    CEvent mEvent;

private:
    CFrFeatureLogicalRouter& mRouter;
    Body mBody;
};

namespace {

// Not recursive, and held while the constructor runs in createInstance(), so nothing the
// constructor calls may use instance() or wakePolling().
std::mutex sInstanceMutex;  // the field task's wake against teardown
CFrFeatureLogicalRouter* sRouter = nullptr;

// Indexed by the ConnectState value, so the order must follow the enum; the same holds for the two
// tables below with ConnectedValue and MessageState.
const char* const kConnectStateNames[] = {"Idle",
                                          "ConnectingPrimary",
                                          "ConnectingSecondary",
                                          "PrimaryWasConnected",
                                          "SecondaryWasConnected",
                                          "PrimaryConnected",
                                          "SecondaryConnected",
                                          "Waiting"};
const char* const kConnectedNames[] = {"NotConnected", "PrimaryConnected", "SecondaryConnected",
                                       "PrimaryConnecting", "SecondaryConnecting"};
const char* const kMessageStateNames[] = {"PollingIdle",         "WaitingToStart",     "EnablingAck",
                                          "InitializingSrcNames", "InitializingDstNames", "ResettingBkFlags",
                                          "ForceDestStatus",      "WaitingForResponse", "PollingSrcNames",
                                          "PollingDstStatus"};

// The count must match the table's length, as it is the sole bound on the index. With count 8,
// value 7 gives the last name and value 9 gives "Unknown (9)".
std::string nameOr(const char* const* names, int count, int value) {
    if (value >= 0 && value < count) return names[value];
    return "Unknown (" + std::to_string(value) + ")";
}

// The wildcard and broadcast addresses count as "nothing configured", so connectTo() gives up on
// them at once instead of trying a socket.
bool isUsableAddress(const std::string& address) {
    return !address.empty() && address != "0.0.0.0" && address != "255.255.255.255";
}

// The router's port: the documented one unless the layer's settings move it
// (tests run several routers on one machine).
uint16_t routerPort() {
    const std::string text = platform::settings::get("router_port");
    // Text that does not start with a number parses as 0 and so falls back to the default. "9000"
    // gives 9000; "70000" is out of range and gives 12345.
    const long port = std::strtol(text.c_str(), nullptr, 10);
    return port > 0 && port < 65536 ? uint16_t(port) : uint16_t(12345);
}

}  // namespace

uint32_t CFrFeatureLogicalRouter::sSendQueueBytes = CFrFeatureLogicalRouter::kSendQueueBytes;

// ---- life ----

bool CFrFeatureLogicalRouter::createInstance(const CDeviceID& did, CRouterConfigLinks* links, const CFrameID& fid) {
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    if (sRouter) return false;
    sRouter = new (std::nothrow) CFrFeatureLogicalRouter(did, links, fid);
    return sRouter != nullptr;
}

// The lock covers the read of the pointer, not its later use: a caller must not keep the result
// past destroyInstance().
CFrFeatureLogicalRouter* CFrFeatureLogicalRouter::instance() {
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    return sRouter;
}

void CFrFeatureLogicalRouter::destroyInstance() {
    CFrFeatureLogicalRouter* router = nullptr;
    {
        // The pointer is taken away under the lock but deleted outside it. The destructor may wait
        // seconds for its threads, and wakePolling() would be held up that long; this way it finds
        // null and returns.
        std::lock_guard<std::mutex> lock(sInstanceMutex);
        router = sRouter;
        sRouter = nullptr;
    }
    delete router;
}

void CFrFeatureLogicalRouter::wakePolling() {
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    // The event is auto-reset, so wakes that arrive while pollStep() is still busy, in a slow
    // connect for instance, merge into one. The polling counts are therefore calls of pollStep(),
    // not exact fields.
    if (sRouter && sRouter->mPollingTask) sRouter->mPollingTask->mEvent.set();
}

// The wrap limit is two seconds' worth of polling wakes at the reference rate, with 60 standing in
// for a rate of 0. A rate of 59.94 gives lround(119.88) = 120, a rate of 50 gives 100.
CFrFeatureLogicalRouter::CFrFeatureLogicalRouter(const CDeviceID& did, CRouterConfigLinks* links,
                                                 const CFrameID& fid)
    : CFrFeatureContainer(did, fid),
      mLinks(links),
      mInterpreter(*this),
      mSourceNames(kLIDNames, 1, did),
      mDestinationNames(kLIDNames, 2, did),
      mConnected(kPIDRouterConnected, false, 0, -32768, 32767),
      mPort(routerPort()),
      mWrapLimit(int(std::lround(2.0 * double(gReferenceRate.load() ? gReferenceRate.load() : 60)))) {
    mName = "CFrFeatureLogicalRouter";
    // Manual-reset, unlike the tasks' events: once set it stays set, so each pause() under way or
    // begun later ends at once, in whichever thread.
    mStopEvent.create(true, false);
    mObjMap.registerFeatureObj(did, &mConnected, this);
    mObjMap.registerList(&mSourceNames, this);
    mObjMap.registerList(&mDestinationNames, this);
    mSourceList.reset(new CRouterSourceList(*this, CRouterSource::makeID(0), CFrameID(fid, 1)));
    for (uint32_t s = 0; s < 2; ++s)
        mConnectionLists[s].reset(new CConnectionList(CDeviceID(kDIDRouterSuite, 0, s, 0), CFrameID(fid, uint16_t(s + 2)),
                                                      *this, *mSourceList));
    mResponseTask.reset(new CRouterTask(kTaskRouterResponse, -9, *this, &CFrFeatureLogicalRouter::runResponse));
    mPollingTask.reset(new CRouterTask(kTaskRouterPolling, -8, *this, &CFrFeatureLogicalRouter::runPolling));
    mSendTask.reset(new CRouterTask(kTaskRouterSend, -10, *this, &CFrFeatureLogicalRouter::runSend));
    mConnected.set(0);
    resetSources();
    // The index is the tier and matches the number given to each child's CFrameID above: 1 for the
    // source list, s + 2 for the suites. Entry 0 stays null.
    mChildren[1] = mSourceList.get();
    mChildren[2] = mConnectionLists[0].get();
    mChildren[3] = mConnectionLists[1].get();
}

CFrFeatureLogicalRouter::~CFrFeatureLogicalRouter() {
    // Has to come before the wakes below. A woken thread looks at this flag to decide whether to
    // leave, and would go back to its wait if it were not yet set.
    mStopping.store(true);
    mStopEvent.set();
    if (mPollingTask) mPollingTask->mEvent.set();
    if (mResponseTask) mResponseTask->mEvent.set();
    // Wakes a receive or send under way.
    mInterpreter.disconnect();
    // Wakes "RouterSend" in its unlimited wait on the queue.
    if (mSendQueue.isOpen()) mSendQueue.send("", 1);
    // The join is a bounded wait of up to 5000 for each thread. Threads that were never started
    // are skipped.
    for (CThread* thread : {mPollingTask.get(), mResponseTask.get(), mSendTask.get()})
        if (thread && thread->isRunning()) thread->joinOrReport(5000);
    for (auto& list : mConnectionLists)
        if (list) list->stopRecallThread();
    // A thread that did not end is killed at its wait point by its object.
    mPollingTask.reset();
    // The task objects go before the lists and the queue, because the thread bodies work on those.
    mResponseTask.reset();
    mSendTask.reset();
    mInterpreter.disconnect();
    // The object map was given plain pointers to members of this object, so they are withdrawn
    // before the members go.
    mObjMap.unregisterObj(kPIDRouterConnected, getDID());
    mObjMap.unregisterList(&mSourceNames);
    mObjMap.unregisterList(&mDestinationNames);
    for (auto& list : mConnectionLists) list.reset();
    mSourceList.reset();
    mSendQueue.close();
}

// A sleep that teardown can cut short: the wait times out in normal running, giving true, and
// succeeds when the stop event is set, giving false. Callers return on false.
bool CFrFeatureLogicalRouter::pause(uint32_t ms) { return !mStopEvent.wait(ms); }

void CFrFeatureLogicalRouter::notifyIOCReady() { mIOCReady.store(true); }

void CFrFeatureLogicalRouter::sendIOCReady() {
    // Not an assignment: the start-up's notice to the control units
    // assigns each list's suite; this one gives the sublevels their storage.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeIOCReadySet;
    msg.mDataType = kMsgDataByte;
    msg.mSenderDID = getDID();
    for (uint32_t s = 0; s < 2; ++s) {
        if (!mConnectionLists[s]) continue;
        msg.mTargetDID = CDeviceID(kDIDRouterSuite, getDID().getIDValue() & 0xFu, s, 0);
        msg.mArg[1] = 0;
        msg.mArg[2] = s;
        mConnectionLists[s]->processMsg(msg);
    }
}

void CFrFeatureLogicalRouter::startThreads() {
    // The exchange makes a second call do nothing, even when two callers race.
    if (mThreadsStarted.exchange(true)) return;
    mResponseTask->start();
    std::printf("Router response thread started.\n");
    mPollingTask->start();
    std::printf("Router: polling thread started.\n");
    // Opened before the send thread starts, so that thread finds it ready. If the open fails the
    // threads still run: storeCommand() refuses texts and runSend() idles in one-second turns.
    if (mSendQueue.open(int32_t(sSendQueueBytes)) != 0) std::printf("Router: can't open send fifo");
    mSendQueue.setReceiveTimeout(INFINITE);
    mSendTask->start();
    std::printf("Router: send thread started.\n");
    std::fflush(stdout);
    for (uint32_t s = 0; s < 2; ++s)
        if (mConnectionLists[s]) mConnectionLists[s]->startRecallThread(s);
}

// ---- messages ----

uint32_t CFrFeatureLogicalRouter::deliver(CFrameMsg& msg) {
    constexpr uint16_t kTiers = uint16_t(sizeof mChildren / sizeof mChildren[0]);
    // Tier 0, this object itself, is handled by the lambda; messages for deeper tiers go through
    // mChildren, whose length is passed as the bound.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureLogicalRouter::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return setParamValue(msg);
    case kIOCOpTypeSetList:
        return setListValue(msg);
    case kIOCOpTypeGetParamObject:
        // The result is handed back inside the message; a failed lookup leaves it null and returns
        // kIOCFail, so a caller can test either.
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        msg.mResultList =
            mObjMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[2]), msg.mTargetDID, uint32_t(msg.mCPID));
        return msg.mResultList ? kIOCSuccess : kIOCFail;
    // These notices need no work here, but are answered with success so that they don't end in the
    // unsupported-type report.
    case kIOCOpTypeSuiteAssignment:
    case kIOCOpTypeLogicalDIDAssigned:
    case kIOCOpTypeIOCReadySet:
        return kIOCSuccess;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

// ---- diagnostics ----

const char* CFrFeatureLogicalRouter::connectStateName(int state) {
    return state >= 0 && state <= Waiting ? kConnectStateNames[state] : "Unknown";
}

const char* CFrFeatureLogicalRouter::messageStateName(int state) {
    return state >= 0 && state <= PollingDstStatus ? kMessageStateNames[state] : "Unknown";
}

void CFrFeatureLogicalRouter::setDiagnostics(uint32_t flags) {
    mDiagnostics.store(flags, std::memory_order_relaxed);
    mInterpreter.setMessageTrace((flags & kMessageTrace) != 0);
    mInterpreter.getSocket().setVerboseErrors((flags & kVerboseSocketErrors) != 0);
    mStateTrace.store((flags & kConnectStateTrace) != 0, std::memory_order_relaxed);
    // Prints a snapshot on each call with this bit set, even if the trace was already on. Later
    // lines show transitions, so this gives them their starting point.
    if (flags & kConnectStateTrace) {
        std::printf("*** Current Router Connect State: %s\n",
                    nameOr(kConnectStateNames, 8, mConnectState.load()).c_str());
        std::printf("    Current Parameter State: Router %s\n", nameOr(kConnectedNames, 5, mConnected.get()).c_str());
        std::printf("    Current Message State: %s\n", nameOr(kMessageStateNames, 10, mMessageState.load()).c_str());
        std::printf("    Current Confidence value: %d\n", mConfidence.load());
        std::fflush(stdout);
    }
}

// ---- the connection ----

std::string CFrFeatureLogicalRouter::currentAddress() {
    std::lock_guard<std::mutex> lock(mAddressMutex);
    return mCurrentAddress;
}

std::string CFrFeatureLogicalRouter::configuredAddress(bool primary) {
    // Without links both addresses are empty, which connectTo() rejects, so the state machine runs
    // but no socket is opened.
    if (!mLinks) return std::string();
    return primary ? mLinks->getPrimaryAddress() : mLinks->getSecondaryAddress();
}

void CFrFeatureLogicalRouter::setConnectState(int next, const char* note) {
    // The exchange fetches the old state and sets the new one in one step, so the trace shows the
    // state really replaced even if another thread changes it too.
    const int old = mConnectState.exchange(next);
    if (mStateTrace.load(std::memory_order_relaxed)) {
        std::printf("+++ Router State: %s -> %s%s\n", connectStateName(old), connectStateName(next), note ? note : "");
        std::fflush(stdout);
    }
}

// Takes 1 for primary; any other value means secondary. The caller sets the connect state
// afterwards, so during the attempt isConnected() is still false and just the parameter shows
// "connecting".
bool CFrFeatureLogicalRouter::connectTo(int which) {
    const bool primary = which == 1;
    const std::string address = configuredAddress(primary);
    if (!isUsableAddress(address)) return false;
    std::printf("Router: attempt connection to %s %s\n", primary ? "primary" : "secondary", address.c_str());
    std::fflush(stdout);
    setConnectedValue(primary ? PrimaryConnecting : SecondaryConnecting);
    const bool connected = mInterpreter.connect(address.c_str(), mPort);
    // Set even after a failed connect. Without it dropConnection() would see neither an attempt
    // nor a connection and return early, leaving the parameter at "connecting" and the socket not
    // closed.
    mSocketAttempted.store(true);
    if (!connected) {
        dropConnection();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mAddressMutex);
        mCurrentAddress = address;
    }
    std::printf("Router: socket connection to %s\n", address.c_str());
    std::fflush(stdout);
    // A new link starts with a full count, so that leftovers from the old one can't time it out
    // before its first reply.
    mConfidence.store(kFullConfidence);
    // Texts queued before this link existed are thrown away rather than sent to a router that has
    // not been through the start-up sequence.
    flushSendQueue();
    return true;
}

bool CFrFeatureLogicalRouter::connectStep() {
    const auto attempt = [this](const char* side) {
        if (mStateTrace.load(std::memory_order_relaxed)) {
            std::printf("+++ Router State: %s -- connect(%s)\n", connectStateName(mConnectState.load()), side);
            std::fflush(stdout);
        }
    };
    // Runs through states until a side connects (true) or Waiting asks for patience (false). Each
    // chain of failures ends in Waiting, so the loop can't spin. From PrimaryWasConnected with
    // both sides dead it tries secondary, primary, secondary, then waits.
    for (;;) {
        switch (mConnectState.load()) {
        case Idle:
            setConnectState(ConnectingPrimary);
            break;
        case ConnectingPrimary:
            attempt("ConnectingPrimary");
            if (connectTo(1)) {
                setConnectState(PrimaryConnected);
                return true;
            }
            setConnectState(ConnectingSecondary);
            break;
        case ConnectingSecondary:
            attempt("ConnectingSecondary");
            if (connectTo(2)) {
                setConnectState(SecondaryConnected);
                return true;
            }
            mWaitingCount = 0;
            setConnectState(Waiting);
            break;
        case Waiting:
            // The call that failed falls straight into this state and counts as the first. With
            // kWaitingCalls at 301, 300 calls return false, about five seconds at 60 wakes a
            // second, and the next one tries primary again.
            if (++mWaitingCount < kWaitingCalls) return false;
            setConnectState(ConnectingPrimary);
            break;
        // After a loss the other side is tried first, since the one that just failed is the less
        // likely to answer. The lost side gets its turn next.
        case PrimaryWasConnected:
            attempt("ConnectingSecondary");
            if (connectTo(2)) {
                setConnectState(SecondaryConnected);
                return true;
            }
            setConnectState(ConnectingPrimary, " (ConnectingSecondary failed)");
            break;
        case SecondaryWasConnected:
            attempt("ConnectingPrimary");
            if (connectTo(1)) {
                setConnectState(PrimaryConnected);
                return true;
            }
            setConnectState(ConnectingSecondary);
            break;
        // pollStep() calls in here just when not connected; if a connected state is met all the
        // same, it is treated as a lost link.
        case PrimaryConnected:
            setConnectState(PrimaryWasConnected);
            break;
        case SecondaryConnected:
            setConnectState(SecondaryWasConnected);
            break;
        default:
            setConnectState(Idle);
            break;
        }
    }
}

void CFrFeatureLogicalRouter::dropConnection() {
    std::lock_guard<std::mutex> lock(mDropLock);
    // Nothing to tear down, as after a drop that has already finished: the lock makes a second
    // caller wait for the first and then end here.
    if (!mSocketAttempted.load() && !isConnected()) {
        flushSendQueue();
        return;
    }
    const std::string address = currentAddress();
    if (isUsableAddress(address)) {
        std::printf("Router: lost connection to %s\n", address.c_str());
        std::fflush(stdout);
    }
    mSocketAttempted.store(false);
    setConnectedValue(NotConnected);
    const int state = mConnectState.load();
    // Remembers which side was lost for connectStep(). It is done before the disconnect, so that a
    // receive woken by the closing socket finds isConnected() false. After a failed attempt the
    // state is a connecting one and stays as it is.
    if (state == PrimaryConnected) setConnectState(PrimaryWasConnected);
    else if (state == SecondaryConnected) setConnectState(SecondaryWasConnected);
    mInterpreter.disconnect();
    flushSendQueue();
}

void CFrFeatureLogicalRouter::flushSendQueue() {
    if (!mSendQueue.isOpen()) return;
    // A zero timeout makes the receive below return when the queue is empty; with the usual
    // unlimited wait this loop would block there.
    mSendQueue.setReceiveTimeout(0);
    char text[kMaxSendText + 1];
    while (mSendQueue.receive(text, kMaxSendText) > 0) mInterpreter.countTaken();
    mSendQueue.setReceiveTimeout(INFINITE);
}

bool CFrFeatureLogicalRouter::receiveStep() {
    if (!mInterpreter.receive()) return false;
    // Each successful receive refills the count, whatever it brought.
    mConfidence.store(kFullConfidence);
    const int state = mConnectState.load();
    const int16_t value = state == PrimaryConnected ? ValuePrimaryConnected
                          : state == SecondaryConnected ? ValueSecondaryConnected
                                                        : NotConnected;
    // The parameter turns from "connecting" to "connected" here, with the first data, not when the
    // socket opens. If the link was dropped meanwhile the value is left alone, so a late receive
    // can't undo NotConnected.
    if (value != NotConnected) {
        if (mConnected.get() != value) {
            std::printf("Router: data connection to %s\n", currentAddress().c_str());
            std::fflush(stdout);
        }
        setConnectedValue(value);
    }
    return true;
}

bool CFrFeatureLogicalRouter::storeCommand(const std::string& text) {
    if (!mSendQueue.isOpen()) return false;
    return mSendQueue.send(text.data(), uint32_t(text.size())) > 0;
}

// ---- polling ----

void CFrFeatureLogicalRouter::pollStep() {
    // With a wrap limit of 120 the 121st call wraps to 0, roughly every two seconds at 60 wakes a
    // second. That marks a poll as due and takes one from the confidence, so a link without
    // replies falls from 4 to 0 in about eight seconds.
    if (++mTick > mWrapLimit) {
        mTick = 0;
        mPollDue = true;
        int confidence = mConfidence.load();
        // Retries with the fresh value when the response thread refills the count in between, so a
        // refill is not overwritten by an old value less one. It stops at 0.
        while (confidence > 0 && !mConfidence.compare_exchange_weak(confidence, confidence - 1)) {
        }
    }
    if (isConnected() && mConfidence.load() == 0) {
        std::printf("Router: connection confidence timeout\n");
        std::fflush(stdout);
        dropConnection();
        // Gives the dropped link a second before the reconnect further down in this same call.
        if (!pause(1000)) return;
    }
    if (isConnected()) {
        const bool primary = mConnectState.load() == PrimaryConnected;
        const std::string configured = configuredAddress(primary);
        // Catches an address edited while connected. The drop makes isConnected() false, so the
        // block below reconnects in this same call, beginning with the other side.
        if (configured != currentAddress()) {
            std::printf("Router: connection has changed\n");
            std::fflush(stdout);
            dropConnection();
            resetSources();
            std::lock_guard<std::mutex> lock(mAddressMutex);
            // Recorded after the drop, whose message still needs the old address.
            mCurrentAddress = configured;
        }
    }
    if (!isConnected()) {
        if (!connectStep()) return;
        // The response thread sleeps without limit while there is no link. The event keeps the
        // signal if the thread has not reached its wait yet.
        if (mResponseTask) mResponseTask->mEvent.set();
        mConfidence.store(kFullConfidence);
        // Starts from the top whatever message state the old link left behind, which also frees a
        // machine stuck waiting for a reply that was lost with it.
        startMessaging();
        mTick = 0;
    }
    // One sequence at a time: a reply is still awaited. mPollDue stays set meanwhile, so a due
    // poll is delayed, not lost.
    if (mMessageState.load() != PollingIdle) return;
    if (mPollDue) {
        if (mSourceNamesChanged.load()) {
            // A refresh restarts the countdown at 10. Nine due polls then bring it down to 1, the
            // tenth enters ForceDestStatus and leaves 0, and from then on each due poll asks for
            // the flags until names change again.
            mNamesCountdown = kNamesRefreshPeriods;
            setMessageState(RefreshSrcNames);
        } else if (mDestinationNamesChanged.load()) {
            mNamesCountdown = kNamesRefreshPeriods;
            setMessageState(RefreshDstNames);
        } else if (mNamesCountdown == 0) {
            setMessageState(PollingSrcNames);
        } else if (mNamesCountdown == 1) {
            setMessageState(ForceDestStatus);
            --mNamesCountdown;
        } else {
            --mNamesCountdown;
        }
        mPollDue = false;
    } else if (mTick % kQueryDestinationsEvery == 0) {
        setMessageState(PollingDstStatus);
    }
}

// The state given is just an entry point, left again at once by the step. PollingDstStatus, for
// example, becomes WaitingForResponse and queues queryDestinations; the reply's step then finds no
// row and returns to PollingIdle.
void CFrFeatureLogicalRouter::setMessageState(int state) {
    mMessageState.store(state);
    stepMessageState();
}

namespace {

// One step of the message state machine: what the state does and where it
// goes. Commands in the order queued.
struct MessageStep {
    int state;
    int next;
    // Queued on leaving the state, not on entering it; null queues nothing.
    void (RouterInterpreter::*command)();
    int clears;  // 0 none, 1 source names, 2 destination names
    const char* trace;
};

// The first six rows are the start-up chain, each step after the first taken on a reply: five
// commands, then PollingIdle. Entering midway at ForceDestStatus, as pollStep() does, runs just
// the tail and sends resetFlags. The other four rows send one command and wait.
const MessageStep kMessageSteps[] = {
    {CFrFeatureLogicalRouter::WaitingToStart, CFrFeatureLogicalRouter::EnablingAck,
     &RouterInterpreter::enableAcknowledge, 0, "EnablingAck"},
    {CFrFeatureLogicalRouter::EnablingAck, CFrFeatureLogicalRouter::InitializingSrcNames,
     &RouterInterpreter::querySourceNames, 1, "InitializingSrcNames"},
    {CFrFeatureLogicalRouter::InitializingSrcNames, CFrFeatureLogicalRouter::InitializingDstNames,
     &RouterInterpreter::queryDestinationNames, 2, "InitializingDstNames"},
    {CFrFeatureLogicalRouter::InitializingDstNames, CFrFeatureLogicalRouter::ForceDestStatus,
     &RouterInterpreter::forceDestinationStatus, 0, "ForceDestStatus"},
    {CFrFeatureLogicalRouter::ForceDestStatus, CFrFeatureLogicalRouter::ResettingBkFlags,
     &RouterInterpreter::resetFlags, 0, "ResettingBkFlags"},
    {CFrFeatureLogicalRouter::ResettingBkFlags, CFrFeatureLogicalRouter::PollingIdle, nullptr, 0, "PollingIdle "},
    {CFrFeatureLogicalRouter::PollingSrcNames, CFrFeatureLogicalRouter::WaitingForResponse,
     &RouterInterpreter::queryFlags, 0, nullptr},
    {CFrFeatureLogicalRouter::PollingDstStatus, CFrFeatureLogicalRouter::WaitingForResponse,
     &RouterInterpreter::queryDestinations, 0, nullptr},
    {CFrFeatureLogicalRouter::RefreshSrcNames, CFrFeatureLogicalRouter::WaitingForResponse,
     &RouterInterpreter::querySourceNames, 1, nullptr},
    {CFrFeatureLogicalRouter::RefreshDstNames, CFrFeatureLogicalRouter::WaitingForResponse,
     &RouterInterpreter::queryDestinationNames, 2, nullptr},
};

}  // namespace

void CFrFeatureLogicalRouter::stepMessageState() {
    mSteps.fetch_add(1);
    int state = mMessageState.load();
    const MessageStep* step = nullptr;
    // Looked up by value, so row order is free, but each state may have one row at most. A state
    // without a row, such as WaitingForResponse, goes to PollingIdle.
    for (const MessageStep& s : kMessageSteps)
        if (s.state == state) step = &s;
    // The state moves on before its command goes out: the reply, which
    // steps the machine on the receiving thread, may come back at once.
    // A step that another thread took first is not taken again.
    const int next = step ? step->next : int(PollingIdle);
    if (!mMessageState.compare_exchange_strong(state, next)) return;
    if (!step) return;
    if (step->trace && mStateTrace.load(std::memory_order_relaxed)) {
        std::printf("+++ Message State: %s\n", step->trace);
        std::fflush(stdout);
    }
    // The list is emptied before its query goes out, so the reply fills a clean list and names no
    // longer in use vanish.
    if (step->clears == 1) clearSourceNames();
    if (step->clears == 2) clearDestinationNames();
    if (step->command) (mInterpreter.*step->command)();
}

void CFrFeatureLogicalRouter::clearSourceNames() {
    CListGuard guard(mSourceNames);
    mSourceNames.clear();
    // Lowered before the query, so a change reported later raises it again and leads to another
    // refresh instead of being missed.
    mSourceNamesChanged.store(false);
}

void CFrFeatureLogicalRouter::clearDestinationNames() {
    CListGuard guard(mDestinationNames);
    mDestinationNames.clear();
    mDestinationNamesChanged.store(false);
}

std::vector<std::string> CFrFeatureLogicalRouter::getNames(bool sources) {
    CKeyedListObj& list = sources ? mSourceNames : mDestinationNames;
    std::vector<std::string> names;
    CListGuard guard(list);
    // The guard is held for the whole walk because replies may change the list on another thread.
    // Items of another type are skipped.
    for (CListItem* item = list.first(); item; item = list.next(item))
        if (auto* name = dynamic_cast<CListItemNames*>(item)) names.push_back(name->getName());
    return names;
}

void CFrFeatureLogicalRouter::queryDestination(const std::string& destinationName) {
    mInterpreter.queryDestination(destinationName);
}

// ---- thread bodies ----

void CFrFeatureLogicalRouter::runResponse() {
    while (!mStopping.load()) {
        if (isConnected()) {
            // A failed receive on a link still marked connected waits a second instead of
            // spinning. The confidence is not refilled meanwhile, so pollStep() drops the link if
            // this goes on.
            if (!receiveStep() && !pause(1000)) return;
        } else {
            // Woken by pollStep() after a connect, or by the destructor; the loop then checks
            // mStopping before anything else.
            mResponseTask->mEvent.wait(INFINITE);
        }
    }
}

void CFrFeatureLogicalRouter::runPolling() {
    for (;;) {
        mPollingTask->mEvent.wait(INFINITE);
        // Checked between the wake and the step, so the destructor's wake does not start another
        // poll or connect.
        if (mStopping.load()) return;
        pollStep();
    }
}

void CFrFeatureLogicalRouter::runSend() {
    // One byte more than the receive may fill, so the terminator at text[n] fits even when n is
    // 127.
    char text[kMaxSendText + 1];
    while (!mStopping.load()) {
        if (!mSendQueue.isOpen()) {
            // Nothing can arrive: a turn a second instead of a spin.
            mSendIdleTurns.fetch_add(1);
            if (!pause(1000)) return;
            continue;
        }
        const int32_t n = mSendQueue.receive(text, kMaxSendText);
        // The destructor queues a one-byte text just to end the wait above; leaving here keeps it
        // from being sent to the router.
        if (mStopping.load()) return;
        if (n <= 0) continue;
        text[n] = 0;
        mInterpreter.send(text);
        // Counted after the send, and likewise for texts thrown away in flushSendQueue(), so each
        // text taken from the queue is counted once.
        mInterpreter.countTaken();
    }
}
