/*
 * Runs one suite's hub between the control panels and the frame's features. Panel sets, lists and
 * events are wrapped in a frame message, shown to the macro manager for recording and delivered
 * through the router, both under the suite mutex; macro steps come back the same way, marked as
 * replays. Parameter and list lookups take a shorter path without mutex or recording. Beside this
 * the hub keeps a queue of file jobs, hands subscriptions to the issue manager, and times sets,
 * events and subscriptions under a separate lock.
 */
#include "frame/mainframe/api/SysManage/SuiteComm.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

#include "api/cpi/AppObj.h"
#include "api/cpi/Param.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/MsgControl.h"
#include "frame/mainframe/api/SysManage/CPLScheduler.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/SurfaceDesignation.h"
#include "frame/mainframe/api/SysManage/MachineSourceStatus.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"
#include "nv/PISetData.h"
#include "stillstore/CacheManager.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

// The suite sits in bits 8 to 11: 0x100 gives 1 and 0x2FF gives 2. The mask keeps it in 0 to 15,
// so the constructor's "< 2" means suites 0 and 1.
int suiteOf(const CDeviceID& did) { return static_cast<int>((did.getIDValue() >> 8) & 0xF); }

// Suites count from 0 in the code and from 1 in names: suite 0 gives "CSuiteComm1", and its mutex
// name differs from that of suite 1.
std::string suiteName(const char* base, int suite) { return base + std::to_string(suite + 1); }

// A panel message from the control point to the target, resolved there.
void addressPanelMessage(CFrameMsg& msg, uint32_t opType, uint32_t dataType, const CDeviceID& target,
                         uint16_t controlPoint) {
    msg.mOpType = opType;
    msg.mDataType = dataType;
    msg.mTargetDID = target;
    msg.mLogicalSenderDID = CDeviceID(kDIDNoneValue);
    // Resolved for the sending control point: its work buffer's view
    // decides what it reaches, and suite-relative targets go to its suite.
    msg.mCPID = static_cast<int16_t>(controlPoint);
}

}  // namespace

// The macro manager answers to kDIDMacroMgr of the hub's suite.
CSuiteComm::CSuiteComm(const CDeviceID& did, const CFrameID& fid, ResourceMgr* router, CSystemConfig* config)
    : CFrFeatureBase(did, fid),
      mSuite(suiteOf(did)),
      mRouter(router),
      mScheduler(new (std::nothrow) CCPLScheduler(this)),
      mIssueMgr(suiteOf(did) < 2 ? new (std::nothrow) CIssueMgr(suiteOf(did), this) : nullptr),
      mIssueTask(mIssueMgr ? new (std::nothrow) CIssueMgrTask(mIssueMgr, suiteOf(did)) : nullptr),
      mSuiteMutex(false, suiteName("mutexSuiteComm", suiteOf(did)).c_str()),
      mMacroMgr(new (std::nothrow) CFrFeatureMacroMgr(CDeviceID(kDIDMacroMgr, 0, suiteOf(did), 0), CFrameID(fid, 1), &mHubSink,
                                                     router)) {
    // The parts come from a non-throwing new and may be null, so later methods test the pointers.
    // The issue manager exists for suites 0 and 1, and its task needs the manager.
    mName = suiteName("CSuiteComm", mSuite);
    if (mIssueTask) std::cout << "creating the Issue Manager Task " << mSuite + 1 << "..." << std::endl;
    mCacheMgr = new (std::nothrow) CacheManager(CDeviceID(kDIDCacheManager, 0, uint32_t(mSuite)), CFrameID(fid, 2));
    mCue = new (std::nothrow) CCue(CDeviceID(kDIDCue, 0, mSuite, 0), CFrameID(fid, 3));
    if (mSuite == 0 || mSuite == 1) {
        mSourceStatus.reset(new (std::nothrow) CConfigMachineSourceStatus(config));
        for (int i = 0; i < 2; ++i) {
            // Panel managers are numbered across the suites: 2 * suite + i gives 0 and 1 for suite
            // 0, and 2 and 3 for suite 1.
            mPanelMgr[i] = new (std::nothrow) CMachineControlPanelManager(
                CDeviceID(kDIDMachineControl, 0, static_cast<uint32_t>(2 * mSuite + i)), CFrameID(fid, 4 + i), config);
            if (mPanelMgr[i]) mPanelMgr[i]->setSourceStatus(mSourceStatus.get());
        }
    } else {
        std::cout << "CSuiteComm: illegal suite ID '" << mSuite << "'" << std::endl;
    }
    // The indexes match the numbers in the children's frame IDs, from 1 for the macro manager to 5
    // for the second panel manager. Keep the two in step when a child is added.
    mChildren[1] = mMacroMgr;
    mChildren[2] = mCacheMgr;
    mChildren[3] = mCue;
    mChildren[4] = mPanelMgr[0];
    mChildren[5] = mPanelMgr[1];
}

CSuiteComm::~CSuiteComm() {
    // The task was made with a pointer to the manager, so it goes first. The panel managers point
    // to the source status, which is a member and so is destroyed after this body has deleted
    // them.
    delete mIssueTask;
    delete mIssueMgr;
    delete mCacheMgr;
    delete mScheduler;
    delete mCue;
    delete mPanelMgr[0];
    delete mPanelMgr[1];
    delete mMacroMgr;
}

uint32_t CSuiteComm::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumChildren,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

bool CSuiteComm::startMachinePanelManagers() {
    bool started = true;
    // start() stands before started, so a failure of the first manager does not keep the second
    // from starting. A missing manager counts as a failure.
    for (CMachineControlPanelManager* m : mPanelMgr) started = m && m->start() && started;
    return started;
}

void CSuiteComm::stopMachinePanelManagers() {
    for (CMachineControlPanelManager* m : mPanelMgr)
        if (m) m->stopDeviceSelection();
}

void CSuiteComm::fieldTickMacros() {
    if (mMacroMgr) mMacroMgr->tickDelay();
}

bool CSuiteComm::runFeatureTests(CConsoleIO& console) {
    static const char* const kItems[] = {"] Macro Manager           ", "] Cache Manager \n", "] CUE \n",
                                         "] Machine Panel Manager A ", "] Machine Panel Manager B \n",
                                         "] Issue Manager Task      "};
    for (;;) {
        console.print("\nSuite Comm  ");
        printIdentity(console);
        // The entries begin with the closing bracket, so index 0 prints as " [1] Macro Manager".
        for (int i = 0; i < 6; ++i) console.printFormat(" [%d%s", i + 1, kItems[i]);
        console.printFormat(" [%s] Exit (%d)\n", "x", 120);
        char answer[5] = "";
        if (!console.getString("Select Feature", answer, sizeof answer)) return true;
        // 'x' becomes 120, its character code. Text that is not a number becomes 0, which matches
        // no entry and brings the menu up again.
        const int choice = answer[0] == 'x' || answer[0] == 'X' ? 120 : std::atoi(answer);
        CFrFeatureBase* children[] = {mMacroMgr, mCacheMgr, mCue, mPanelMgr[0], mPanelMgr[1]};
        if (choice == 120) return true;
        // The array must keep the order of the first five menu entries. Choosing a missing child
        // does nothing.
        if (choice >= 1 && choice <= 5 && children[choice - 1]) children[choice - 1]->runFeatureTests(console);
        if (choice == 6) CIssueMgrTask::issueManagerMenu(&console);
    }
}

void CSuiteComm::fieldTickCache() {
    if (mCacheMgr) mCacheMgr->fieldUpdate();
}

void CSuiteComm::cacheCommand(uint32_t argument) {
    if (mCacheMgr) mCacheMgr->setMemoryBlocks(argument);
}

uint32_t CSuiteComm::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == kIOCOpTypeAbortFileOps) {
        // This just sets a flag: the queue is emptied by the next takeNextFileJob call, in the
        // thread that asks for work.
        mAbortRequested.store(true);
        return kIOCSuccess;
    }
    if (msg.mOpType == kIOCOpTypeIOCReadySet) return framemsg::kIOCReadyIgnored;
    if (msg.mOpType != kIOCOpTypeOpActionCustom) return framemsg::reportUnsupportedOpType("CSuiteComm");
    CPIFileData* file = static_cast<CPIFileData*>(msg.mCustomData);
    switch (msg.mCustomAction) {
        case 0:
        case 1:
            if (!file) {
                std::cout << "CSuiteComm::processMsg(): pointer to file data not passed via IOC!" << std::endl;
                return kIOCFail;
            }
            if (msg.mCustomAction == 0) {
                pushFile(*file);
                return kIOCSuccess;
            }
            ++mFileOffers;
            // The message succeeds even when the queue is empty. The sender must read mArg[0]: 1
            // when a job was copied into its file data, 0 when there was none.
            msg.mArg[0] = takeNextFileJob(*file) ? 1 : 0;
            msg.mArgType = kMsgDataByte;
            return kIOCSuccess;
        case 2:
            ++mFileOffers;
            // Here 1 means an empty queue, the reverse of action 1, where 1 means a job was found.
            msg.mArg[0] = getFileQueueSize() == 0 ? 1 : 0;
            msg.mArgType = kMsgDataByte;
            return kIOCSuccess;
        default:
            std::cout << "ERROR: CSuiteComm::processMsg() Custom action called with un-supported action." << std::endl;
            return kIOCOpTypeNotSupported;
    }
}

void CSuiteComm::pushFile(const CPIFileData& file) {
    CSyncGuard guard(mFileQueueLock, INFINITE);
    mFileQueue.push_back(file);
}

size_t CSuiteComm::getFileQueueSize() {
    CSyncGuard guard(mFileQueueLock, INFINITE);
    return mFileQueue.size();
}

bool CSuiteComm::takeNextFileJob(CPIFileData& job) {
    // The exchange reads and clears the flag in one step, so one abort request empties the queue
    // once, even with two callers.
    if (mAbortRequested.exchange(false)) {
        {
            // The lock is let go before setAllDiskStatus delivers its message, so the queue is not
            // held during a call into other objects.
            CSyncGuard guard(mFileQueueLock, INFINITE);
            mFileQueue.clear();
        }
        setAllDiskStatus();
    }
    // The lock is taken afresh, so a job pushed after the clearing is kept and may be returned by
    // this same call.
    CSyncGuard guard(mFileQueueLock, INFINITE);
    if (mFileQueue.empty()) return false;
    job = mFileQueue.front();
    mFileQueue.pop_front();
    return true;
}

// Answers 1 on every path, for a null, refused or queued request alike. For some file types a
// companion job is pushed ahead of the request, and as jobs are taken from the front, the
// companion is handed out first.
int32_t CSuiteComm::queueFileRequest(CPIFileData* request, uint16_t kind) {
    if (!request) return 1;
    const uint16_t cpid = request->mControlPoint;
    setStatusMessage(cpid, "", kStatusDisplayTime, 0);
    // A payload of exactly the limit passes; a larger one is dropped before anything is queued.
    if (request->getPayloadSize() > kMaxFileRequestPayload) return 1;
    switch (request->mFileType) {
        case 0: {
            ResourceMgr* router = mRouter ? mRouter : ResourceMgr::instance();
            // Without the login neither the companion job nor the request itself is queued.
            if (!router || !router->isEICLoggedIn(cpid)) {
                setStatusMessage(cpid, "EIC login required!", kStatusDisplayTime, 0);
                if (router) router->setDiskStatus(cpid, 5);
                return 1;
            }
            CPIFileData copy = *request;
            copy.mFileType = 10;
            copy.mType = kind;
            copy.mRequestMode = 1;
            pushFile(copy);
            break;
        }
        case 3:
            // The companion is left out in one case, a load with bit 0x10 set in mValueA. Such a
            // load queues one job; a load with mValueA 0, or another kind of request, queues two.
            if (kind != kCpiTypeFileLoad || (request->mValueA & 0x10) == 0) {
                CPIFileData copy = *request;
                copy.mFileType = 2;
                copy.mDeviceID = CDeviceID(1001u);
                copy.mFirst = 1001;
                copy.mLast = 1001;
                copy.mOffset = 0;
                copy.mType = kind;
                copy.mRequestMode = 2;
                pushFile(copy);
            }
            break;
        case 14: {
            CPIFileData copy = *request;
            copy.mFileType = 7;
            copy.mType = kind;
            pushFile(copy);
            break;
        }
        default:
            break;
    }
    // The caller's own object is changed here. The companions were copied earlier, which is why
    // they set mType themselves.
    request->mType = kind;
    pushFile(*request);
    return 1;
}

namespace {

// Status and disk-status posts go to suite 1's state object.
CFrameMsg suiteStatePost(const CDeviceID& sender, int16_t action) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDSystem, 2, 0, 0);
    msg.mSenderDID = sender;
    msg.mResolveTarget = 1;
    return msg;
}

}  // namespace

void CSuiteComm::setAllDiskStatus() {
    // The router given at construction goes before the shared instance. With neither, the result
    // is kIOCTargetNotResolved and is logged as an error.
    ResourceMgr* router = mRouter ? mRouter : ResourceMgr::instance();
    CFrameMsg msg = suiteStatePost(getDID(), 0);
    msg.mArg[0] = 0;
    const uint32_t result = router ? router->deliver(msg) : kIOCTargetNotResolved;
    if (result != kIOCSuccess) std::cout << "ERROR:CSuiteComm::setAllDiskStatus() message result " << result << std::endl;
}

void CSuiteComm::setStatusMessage(uint16_t cpid, const std::string& text, uint32_t displayTime, uint32_t mode) {
    ResourceMgr* router = mRouter ? mRouter : ResourceMgr::instance();
    // The text is the control point's own (its login, its file request):
    // the per-panel action, not the one for every panel.
    CFrameMsg msg = suiteStatePost(getDID(), 2);
    msg.mCPID = static_cast<int16_t>(cpid);
    msg.mText = text;
    msg.mTextType = kMsgTextPayload;
    msg.mArg[1] = displayTime;
    msg.mArg[2] = mode;
    msg.mArgType = 4;
    // A failed delivery is logged but not returned, so queueFileRequest carries on without its
    // status text.
    const uint32_t result = router ? router->deliver(msg) : kIOCTargetNotResolved;
    if (result != kIOCSuccess) std::cout << "CSuiteComm::setStatusMessage() failed to deliver msg to suite state." << std::endl;
}

bool CSuiteComm::startIssueMgr() {
    if (!mIssueTask || !mIssueTask->startAndWait()) return false;
    std::cout << "Issue Manager task has started.\n" << std::flush;
    return true;
}

void CSuiteComm::stopIssueTask() {
    // A task that is not running is skipped, so there is no wait for a thread that was not
    // started.
    if (mIssueTask && mIssueTask->isRunning()) mIssueTask->stopAndWait();
}

bool CSuiteComm::issueCycleDone() { return mIssueTask && mIssueTask->takeCycleDone(); }

void CSuiteComm::queueIssueRequest(CRDPConn* connection, CpiSubscriptionData* data) {
    // In a suite without an issue manager, this call and the four below drop the request without a
    // message.
    if (mIssueMgr) mIssueMgr->queueIssueRequest(connection, data);
}

void CSuiteComm::forceIssueAll(CRDPConn* connection) {
    if (mIssueMgr) mIssueMgr->forceIssueAll(connection);
}

void CSuiteComm::cancelSubscription(CRDPConn* connection, CpiSubscriptionData* data) {
    if (mIssueMgr) mIssueMgr->cancelSubscription(connection, data);
}

void CSuiteComm::unsubscribeItems(CRDPConn* connection, CpiSubscriptionData* data) {
    if (mIssueMgr) mIssueMgr->unsubscribeItems(connection, data);
}

void CSuiteComm::cancelAllSubscriptions(CRDPConn* connection) {
    if (mIssueMgr) mIssueMgr->cancelAllSubscriptions(connection);
}

void CHubStepSink::deliverSet(CPISetData& set) {
    // The true marks the set as a replay when it reaches recordCplMessage. A step's result is not
    // passed back to the macro, and a sink without a hub drops the step.
    if (mHub != nullptr) mHub->handleCplMessage(&set, true);
}

void CHubStepSink::deliverList(CpiListData& list) {
    if (mHub != nullptr) mHub->handleCplListMessage(&list, true);
}

void CHubStepSink::deliverEvent(CpiEventData& event) {
    if (mHub != nullptr) mHub->getAppEventObject(&event, true);
}

bool CSuiteComm::isBSideSurface(uint32_t designation) { return isBSideSurfaceDesignation(designation); }

// The common path of sets and lists. Recording and delivery share one hold of the suite mutex, so
// messages are delivered in the order they were recorded. When the macro manager returns false the
// message goes no further, yet the caller gets success.
uint32_t CSuiteComm::deliverPanelMessage(CFrameMsg& msg, bool replay) {
    ResourceMgr* router = mRouter ? mRouter : ResourceMgr::instance();
    CSyncGuard guard(mSuiteMutex, INFINITE);
    if (mMacroMgr && !mMacroMgr->recordCplMessage(msg, replay)) return kIOCSuccess;
    return router ? router->deliver(msg) : kIOCTargetNotResolved;
}

void CSuiteComm::startTiming(CSuiteCommSlowest& current, uint32_t id, uint32_t did) {
    // The lock covers the record, not the timed work. It is free again during delivery, so
    // statisticsText can run meanwhile and show the entry as running.
    std::lock_guard<std::mutex> g(mSlowestLock);
    current.id = id;
    current.did = did;
    current.time.start();
}

void CSuiteComm::stopTiming(CSuiteCommSlowest& current, CSuiteCommSlowest& slowest) {
    std::lock_guard<std::mutex> g(mSlowestLock);
    current.time.stop();
    // An equal time leaves the earlier record in place. The whole record is copied, so the id and
    // device stay with their time.
    if (current.time.getElapsed() > slowest.time.getElapsed()) slowest = current;
}

CSuiteCommSlowest CSuiteComm::getSlowestSet() {
    std::lock_guard<std::mutex> g(mSlowestLock);
    return mSlowestSet;
}

CSuiteCommSlowest CSuiteComm::getSlowestEvent() {
    std::lock_guard<std::mutex> g(mSlowestLock);
    return mSlowestEvent;
}

CSuiteCommSlowest CSuiteComm::getSlowestSubscription() {
    std::lock_guard<std::mutex> g(mSlowestLock);
    return mSlowestSubs;
}

void CSuiteComm::queueSubscribeRequest(CRDPConn* connection, CpiSubscriptionData* data) {
    startTiming(mCurrentSubs, 0, 0);
    // The two zeros above are placeholders; statisticsText prints no ids for subscriptions.
    if (mIssueMgr) mIssueMgr->queueSubscribeRequest(connection, data);
    stopTiming(mCurrentSubs, mSlowestSubs);
}

std::string CSuiteComm::statisticsText() {
    std::lock_guard<std::mutex> g(mSlowestLock);
    std::string text;
    char line[256];
    char time[64];
    struct Kind {
        CSuiteCommSlowest& current;
        const CSuiteCommSlowest& slowest;
        const char* name;  // "Param", "Event" or "Subs"
        bool ids;
    } kinds[] = {
        {mCurrentSet, mSlowestSet, "Param", true},
        {mCurrentEvent, mSlowestEvent, "Event", true},
        {mCurrentSubs, mSlowestSubs, "Subs", false},
    };
    const int suite = mSuite + 1;
    for (const Kind& k : kinds) {
        // Without a measured maximum a kind gets this single line, such as "1: Max Param time is
        // 0" for suite 0, even if its first measurement is running now.
        if (!(k.slowest.time.isMeasured() && k.slowest.time.getElapsed() > 0)) {
            std::snprintf(line, sizeof line, "%d: Max %s time is 0\n", suite, k.name);
            text += line;
            continue;
        }
        if (k.current.time.isRunning()) {
            k.current.time.format(time, sizeof time);
            if (k.ids)
                std::snprintf(line, sizeof line, "%d: Curr %s (%u, 0x%x) Time = %s Running\n", suite, k.name,
                              k.current.id, k.current.did, time);
            else
                std::snprintf(line, sizeof line, "%d: Curr %s   Time = %s Running\n", suite, k.name, time);
            text += line;
        }
        k.slowest.time.format(time, sizeof time);
        if (k.ids)
            std::snprintf(line, sizeof line, "%d: Max %s (%u, 0x%x) Time = %s\n", suite, k.name, k.slowest.id,
                          k.slowest.did, time);
        else
            std::snprintf(line, sizeof line, "%d: Max %s   Time = %s\n", suite, k.name, time);
        text += line;
    }
    // Done after the whole text is built. A running measurement is left alone because its stop
    // still needs the start time. The slowest records are not touched, so maxima carry over from
    // one report to the next.
    for (const Kind& k : kinds)
        if (!k.current.time.isRunning()) k.current.time.clear();
    return text;
}

void CSuiteComm::printStatistics() {
    // The text is complete before printing starts, so the timing lock is not held during console
    // output or the issue task's report.
    const std::string text = statisticsText();
    std::printf("%s", text.c_str());
    std::fflush(stdout);
    if (mIssueTask) mIssueTask->report();
}

uint32_t CSuiteComm::handleCplMessage(CPISetData* setData, bool replay) {
    if (!setData) return kIOCFail;
    // Timing starts before the suite mutex is taken, so the result includes the wait for another
    // message of this suite.
    startTiming(mCurrentSet, setData->getPID(), setData->getDeviceID().getIDValue());
    CFrameMsg msg;
    addressPanelMessage(msg, kIOCOpTypeSetParam, kMsgDataSetData, setData->getDeviceID(), setData->mControlPoint);
    msg.mSetData = setData;
    msg.mPID = setData->getPID();
    const uint32_t result = deliverPanelMessage(msg, replay);
    stopTiming(mCurrentSet, mSlowestSet);
    return result;
}

int32_t CSuiteComm::handleCplListMessage(CpiListData* listData, bool replay) {
    if (!listData) return -1;
    CFrameMsg msg;
    addressPanelMessage(msg, kIOCOpTypeSetList, kMsgDataListData, listData->mDeviceID, listData->mControlPoint);
    msg.mListData = listData;
    // Success, including a message the macro manager held back, becomes 0 and the rest -1.
    // handleCplMessage passes the routing result on as it is.
    return deliverPanelMessage(msg, replay) == kIOCSuccess ? 0 : -1;
}

// Answers 1 when the macro manager held the event back, the target reported kIOCEventSuccess, or
// the returned object was run here; otherwise 0. The steps of deliverPanelMessage are written out
// because the event must run before the suite mutex is released.
int32_t CSuiteComm::getAppEventObject(CpiEventData* eventData, bool replay) {
    if (!eventData) return 0;
    startTiming(mCurrentEvent, eventData->mEventID, eventData->mDeviceID.getIDValue());
    CFrameMsg msg;
    addressPanelMessage(msg, kIOCOpTypeGetEventObject, kMsgDataEventData, eventData->mDeviceID,
                        eventData->mControlPoint);
    msg.mEventData = eventData;
    int32_t answer = 0;
    {
        ResourceMgr* router = mRouter ? mRouter : ResourceMgr::instance();
        CSyncGuard guard(mSuiteMutex, INFINITE);
        if (mMacroMgr && !mMacroMgr->recordCplMessage(msg, replay)) {
            answer = 1;
        } else {
            const uint32_t result = router ? router->deliver(msg) : kIOCTargetNotResolved;
            if (result == kIOCEventSuccess) {
                answer = 1;
            } else if (result == kIOCSuccess) {
                // The event object runs the event while the suite is held.
                if (msg.mResultEvent) {
                    // Success without an event object skips this and answers 0 with no error
                    // printed.
                    msg.mResultEvent->enjoyEvent(eventData);
                    answer = 1;
                }
            } else {
                std::cout << "Error: CSuiteComm::getAppEventObject IOC result was " << result << std::endl;
            }
        }
    }
    // The suite mutex is free again by now. The time covers running the event as well as
    // delivering it.
    stopTiming(mCurrentEvent, mSlowestEvent);
    return answer;
}

// A lookup is neither recorded nor held under the suite mutex, so it can run beside a panel
// message of the same suite.
CParam* CSuiteComm::getAppParamObject(uint16_t pid, uint32_t did, uint32_t surface) {
    ResourceMgr* router = mRouter ? mRouter : ResourceMgr::instance();
    CFrameMsg msg;
    addressPanelMessage(msg, kIOCOpTypeGetParamObject, kMsgDataNone, CDeviceID(did), static_cast<uint16_t>(surface));
    msg.mPID = pid;
    const uint32_t result = router ? router->deliver(msg) : kIOCTargetNotResolved;
    if (result == kIOCSuccess) return msg.mResultParam;
    // The error text depends on the switch; the caller learns of the failure from the null in both
    // cases.
    if (isSwitchOn(gCplSetMessages))
        std::cout << "Error: CSuiteComm::getAppParamObject IOC result was " << result << " DID=" << std::hex << did
                  << std::dec << " PID=" << pid << std::endl;
    return nullptr;
}

// Looks up the parameter the set names and has it write its value into that same set. Answers -1
// for a null set or an unknown parameter, and then the set is left as it was.
int16_t CSuiteComm::processGetMessage(CPISetData* setData) {
    if (!setData) return -1;
    CParam* param = getAppParamObject(setData->getPID(), setData->getDeviceID().getIDValue(), setData->mControlPoint);
    if (!param) return -1;
    param->getValue(setData);
    return 0;
}

CListObj* CSuiteComm::getAppObjectByKeys(uint16_t key1, uint16_t key2, uint32_t did, uint32_t surface) {
    ResourceMgr* router = mRouter ? mRouter : ResourceMgr::instance();
    CFrameMsg msg;
    addressPanelMessage(msg, kIOCOpTypeGetListObject, kMsgDataNone, CDeviceID(did), static_cast<uint16_t>(surface));
    // The keys travel in slots 0 and 1, the order in which CSerialChannelAssignments::processMsg
    // hands them to findList.
    msg.mArg[0] = key1;
    msg.mArg[1] = key2;
    msg.mArgType = 1;
    const uint32_t result = router ? router->deliver(msg) : kIOCTargetNotResolved;
    // A failed lookup prints nothing here; null is the sole sign of it.
    return result == kIOCSuccess ? msg.mResultList : nullptr;
}

// Finds the event object without running it, unlike getAppEventObject. The request still goes past
// the macro manager as a live message, under the suite mutex.
CAppObj* CSuiteComm::getEventObject(uint32_t did, uint32_t surface) {
    ResourceMgr* router = mRouter ? mRouter : ResourceMgr::instance();
    CFrameMsg msg;
    addressPanelMessage(msg, kIOCOpTypeGetEventObject, kMsgDataNone, CDeviceID(did), static_cast<uint16_t>(surface));
    // This value stays when the macro manager holds the message back, so that case is logged as an
    // error and returns null.
    uint32_t result = kIOCFail;
    {
        CSyncGuard guard(mSuiteMutex, INFINITE);
        if (!mMacroMgr || mMacroMgr->recordCplMessage(msg, false))
            result = router ? router->deliver(msg) : kIOCTargetNotResolved;
    }
    if (result == kIOCSuccess) return msg.mResultEvent;
    std::cout << "Error: CSuiteComm::getAppEventObject IOC result was " << result << std::endl;
    return nullptr;
}
