/*
 * Stores, per register, which router source feeds each of the switcher sources 1 to 96, and sends
 * those names back to the router on request. Learn events copy the router's present names and the
 * enable flags into register storage. Recall events and E-MEM recalls become small requests on a
 * queue that the recall thread drains, so their callers don't wait for the paced sets. Turning the
 * preview off instead runs the recall code on the caller's thread with sending suppressed. A
 * register's state is spread over its stored values, its empty and changed marks and its list
 * item, so a change to one usually has to touch the others.
 */
#include "devices/router/ConnectionList.h"

#include <cstdio>
#include <iostream>

#include "api/cpi/ListChange.h"
#include "api/cpi/PIDs.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "devices/router/RouterSourceList.h"
#include "nv/ListItems.h"
#include "nv/ListItemsResources.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

constexpr uint16_t kSublevelTier = 1;
constexpr uint16_t kChildCount = 2;

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

}  // namespace

std::atomic<uint32_t> CConnectionList::sRecallPaceMs{50};
uint32_t CConnectionList::sQueueBytes = CConnectionList::kQueueBytes;

// ---- the recall thread ----

CRMemRecallTask::CRMemRecallTask(CConnectionList& list)
    : CThread(kTaskNames[kTaskRMEMRecall], -6, 0, 100000), mList(list) {}

// The flag is looked at only between turns, and a turn can block without limit on the queue. That
// is why stopRecallThread has to send something as well as raise the flag.
void CRMemRecallTask::run() {
    while (!mList.isStopping()) mList.serviceRecallQueue();
}

// ---- life ----

CConnectionList::CConnectionList(const CDeviceID& did, const CFrameID& fid, CFrFeatureLogicalRouter& router,
                                 CRouterSourceList& sources)
    : CFrFeatureContainer(did, fid),
      CSublevelFeatureIface(did, "ConnectionList"),
      mRouter(router),
      mSources(sources),
      mSuite(did.getIDValue() >> 20 & 0xFu),
      mAutoRecall(kPIDAutoRecall, false, true),
      mEnableAllSources(kPIDEnableAllSources, false, false),
      mPreviewRegister(kPIDPreviewRegister, false, false),
      mSublevel(CDeviceID::makeChildID(did, 1), CFrameID(fid, kSublevelTier), mObjMap, this),
      mNameList(int32_t(kLIDEMEMNames), 1, did),
      mCurRegNum(kPIDCurRegNum, kNoRegister, 0, 65535),
      mChildren{nullptr, &mSublevel} {
    mName = "CConnectionList";
    // The factory instance is shared, so a list registers the prototypes only if it finds them
    // missing. This comes before the inserts, whose results are cast to that item type.
    if (!CListItemFactory::getInstance().hasPrototype(kLIDEMEMNames)) registerListItemPrototypes();
    {
        CListGuard guard(mNameList);
        // Items are numbered 0 to 100, and mItems keeps a pointer to each so that lookups by
        // register needn't search the list. A failed insert leaves a null slot, which is why users
        // of item() test for null.
        for (uint32_t r = 0; r < kNameItems; ++r) {
            auto* entry = static_cast<CListItemEMEMNames*>(mNameList.insert(0, nullptr));
            if (entry != nullptr) entry->setRegNum(r);
            mItems[r] = entry;
        }
    }
    // Slot 0 stays null so that the arrays can be indexed by the source number itself. Code that
    // takes a source from a caller has to refuse 0 before it dereferences a slot.
    for (uint32_t i = 1; i <= kSources; ++i) {
        mNames[i].reset(new CRegParamString(0, std::string()));
        mTakePart[i].reset(new CRegParamLevelTemplate<bool>(0, false, true));
    }
    mCurRegNum.attach(mSublevel.getPages());
    mObjMap.registerObj(did, &mAutoRecall, this);
    mObjMap.registerObj(did, &mCurRegNum, this);
    mObjMap.registerFeatureObj(did, &mEnableAllSources, this);
    mObjMap.registerFeatureObj(did, &mPreviewRegister, this);
    mObjMap.registerList(&mNameList, this);
    mObjMap.registerEvent(did.getIDValue(), this);
    openRecallQueue();
}

// The thread has to end first, because its turns use the queue, the parameters and the stored
// names that are taken down afterwards.
CConnectionList::~CConnectionList() {
    stopRecallThread();
    mObjMap.unregisterEvent(getDID().getIDValue());
    mObjMap.unregisterList(&mNameList);
    for (uint16_t pid : {uint16_t(kPIDAutoRecall), uint16_t(kPIDCurRegNum), uint16_t(kPIDEnableAllSources),
                         uint16_t(kPIDPreviewRegister)})
        mObjMap.unregisterObj(pid, getDID());
    mQueue.close();
}

void CConnectionList::openRecallQueue() {
    mStopEvent.create(true, false);
    // A failed open isn't fatal: the queue stays closed, queueRecall drops its requests, and the
    // recall thread idles on the stop event.
    if (mQueue.open(int32_t(sQueueBytes)) != 0) std::printf("Router: can't open send fifo");
    mQueue.setReceiveTimeout(INFINITE);
}

void CConnectionList::startRecallThread(uint32_t suite) {
    // A second call while the task exists does nothing. mStopping is not cleared after a stop, so
    // a thread started later would leave run() at once.
    if (mTask) return;
    mTask.reset(new CRMemRecallTask(*this));
    mTask->start();
    std::printf("RMEM recall thread started for Suite %d\n", int(suite) + 1);
    std::fflush(stdout);
}

void CConnectionList::stopRecallThread() {
    if (!mTask) return;
    // The flag has to be up before either wake-up, since the thread tests it right after waking.
    // The event ends a pause between two sets or an idle turn.
    mStopping.store(true);
    mStopEvent.set();
    // Wakes the thread in its unlimited wait on the queue.
    if (mQueue.isOpen()) mQueue.send("", 1);
    if (mTask->isRunning()) mTask->joinOrReport(5000);
    mTask.reset();
}

// ---- registers ----

uint32_t CConnectionList::normalise(uint32_t reg) {
    // 1023 passes through because it stands for no register: 5000 gives 999, while 250 and 1023
    // stay as they are.
    return reg >= kRegCount && reg != kNoRegister ? 999u : reg;
}

bool CConnectionList::routerFed(uint32_t source) {
    // Without links no source counts as router-fed, so a learn stores blank names and false flags,
    // and a recall skips every source.
    CRouterConfigLinks* links = mRouter.getLinks();
    return links != nullptr && links->getInputType(source) == 0;
}

bool CConnectionList::isRegisterEmpty(uint32_t reg) {
    // This test has to come before the range test, which would otherwise report 1023 as empty.
    if (reg == kNoRegister) return false;
    if (reg >= kRegisters) return true;
    std::lock_guard<std::mutex> lock(mStoreLock);
    return mEmpty.test(reg);
}

void CConnectionList::setEmpty(uint32_t reg, bool empty) {
    std::lock_guard<std::mutex> lock(mStoreLock);
    if (reg < kRegCount) mEmpty.set(reg, empty);
}

void CConnectionList::markChanged(uint32_t reg) {
    std::lock_guard<std::mutex> lock(mStoreLock);
    if (reg < kNameItems) mChanged[reg] = 1;
}

bool CConnectionList::takeChanged(uint32_t reg) {
    std::lock_guard<std::mutex> lock(mStoreLock);
    if (reg >= kNameItems) return false;
    // Reading and clearing under one lock means that a change marked by another thread is either
    // reported now or kept for the next query.
    const bool changed = mChanged[reg] != 0;
    mChanged[reg] = 0;
    return changed;
}

void CConnectionList::markValid(uint32_t reg) {
    CListGuard guard(mNameList);
    if (CListItemEMEMNames* entry = item(reg)) entry->setValid(true);
}

bool CConnectionList::readItem(uint32_t reg, std::string& name, std::string& comment, bool& valid) {
    CListGuard guard(mNameList);
    CListItemEMEMNames* entry = item(reg);
    if (entry == nullptr) return false;
    name = entry->getName();
    comment = entry->getComment();
    valid = entry->isValid();
    return true;
}

std::string CConnectionList::storedName(uint32_t reg, uint32_t source) {
    if (source < 1 || source > kSources) return std::string();
    std::lock_guard<std::mutex> lock(mStoreLock);
    return mNames[source]->getRegisterValue(CEMemReg(reg, 0));
}

bool CConnectionList::storedTakePart(uint32_t reg, uint32_t source) {
    if (source < 1 || source > kSources) return false;
    std::lock_guard<std::mutex> lock(mStoreLock);
    return mTakePart[source]->getRegisterValue(CEMemReg(reg, 0));
}

bool CConnectionList::learnConnections(uint32_t reg) {
    const uint32_t r = normalise(reg);
    // Only registers 0 to 99 have an item and a place in the files.
    if (r >= kRegisters) {
        say("R-Mem: Specified register number is greater than number of registers.");
        return false;
    }
    // The router and the source list are asked before mStoreLock is taken. The flag needs both
    // auto recall and the source's enable, but the name needs only the enable: with auto recall
    // off, an enabled source stores its name with a false flag.
    const bool autoRecall = mAutoRecall.get();
    bool takePart[kSources + 1] = {};
    std::string names[kSources + 1];
    for (uint32_t i = 1; i <= kSources; ++i) {
        if (!routerFed(i)) continue;
        const bool enabled = mSources.getRMemEnable(i);
        takePart[i] = autoRecall && enabled;
        if (enabled) names[i] = mRouter.getSourceRouterName(i);
    }
    const CEMemReg target(r, 0);
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(mStoreLock);
        for (uint32_t i = 1; i <= kSources; ++i) {
            // A register is filled from the current value, so each value is made current first and
            // then stored. Sources that aren't router-fed go in as false and blank, replacing what
            // an earlier learn left there.
            mTakePart[i]->set(takePart[i]);
            mNames[i]->set(names[i]);
            mTakePart[i]->storeCurrentInRegister(target);
            mNames[i]->storeCurrentInRegister(target);
        }
        // The bit is read before it is cleared, because only a register that was empty gets a
        // default name. A name given to a used register survives a new learn.
        wasEmpty = mEmpty.test(r);
        mEmpty.set(r, false);
        mChanged[r] = 1;
    }
    // mStoreLock is released by now. setList takes it through markChanged while holding the list's
    // mutex, so taking the two in the opposite order here could deadlock.
    CListGuard guard(mNameList);
    CListItemEMEMNames* entry = item(r);
    if (entry == nullptr) return true;
    const uint32_t before = mNameList.getChangeCount();
    if (wasEmpty) {
        char name[8];
        // Register 7 becomes "R07". With r at most 99, three characters and the terminator fit the
        // buffer.
        std::snprintf(name, sizeof name, "R%02u", unsigned(r));
        entry->setName(name);
    }
    entry->setValid(true);
    mNameList.touchOnceSince(before);
    return true;
}

int32_t CConnectionList::sourceProtectionLevel(uint32_t source) {
    CRouterConfigLinks* links = mRouter.getLinks();
    // With multi-suites on, a source without a suite assignment gets 1023. That never equals the 1
    // recallConnections tests for, so being on air doesn't hold such a source back.
    if (links == nullptr || !links->isMultiSuitesOn() || mSources.isSuiteAssigned(source))
        return mSources.getProtectionLevel(source);
    return 1023;
}

void CConnectionList::sendName(uint32_t source, const std::string& name) {
    CRouterConfigLinks* links = mRouter.getLinks();
    if (links == nullptr) return;
    const CDeviceID target = CRouterSource::makeID(source);
    CPISetData set(kPIDName, target.getIDValue(), kSetCmdAbs, true);
    set.setString(name);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mDataType = kMsgDataSetData;
    // The message points at the local set, so it must not be used after this function returns.
    msg.mSetData = &set;
    msg.mPID = kPIDName;
    msg.mTargetDID = target;
    msg.mSenderDID = getDID();
    msg.mLogicalSenderDID = CDeviceID(0xFFFFFFFFu);
    msg.mResolveTarget = 1;
    links->deliver(msg);
}

void CConnectionList::recallConnections(const RMemRecallRequest& request) {
    // The destructor counts the recall on every way out, the early returns on a stop included.
    struct Counted {
        std::atomic<uint64_t>& count;
        ~Counted() { count.fetch_add(1); }
    } counted{mRecalls};
    const uint32_t r = normalise(request.mRegister);
    const CEMemReg stored(r, 0);
    // A preview must not move the current register, because learnRegister and the end of the
    // preview go back to it.
    if (!request.mPreview) mCurrentRegister.store(r);
    CRouterConfigLinks* links = mRouter.getLinks();
    const bool autoRecall = mAutoRecall.get();
    for (uint32_t i = 1; i <= kSources; ++i) {
        if (mStopping.load()) return;
        if (!routerFed(i)) continue;
        // With auto recall on, the register decides, and its flag is pushed into the source list.
        // With it off, the sources' present enables decide and the stored flags are ignored.
        if (autoRecall) {
            bool takePart;
            {
                std::lock_guard<std::mutex> lock(mStoreLock);
                takePart = mTakePart[i]->getRegisterValue(stored);
                mTakePart[i]->set(takePart);
            }
            mSources.setRMemEnable(i, takePart);
            if (!takePart) continue;
        } else if (!mSources.getRMemEnable(i)) {
            continue;
        }
        std::string name;
        {
            std::lock_guard<std::mutex> lock(mStoreLock);
            // The name becomes current before the on-air and blank-name checks, so a source that
            // gets no set still has its parameter loaded.
            name = mNames[i]->getRegisterValue(stored);
            mNames[i]->set(name);
        }
        if (sourceProtectionLevel(i) == 1 && links != nullptr && links->isOnAir(i)) continue;
        if (name.empty()) continue;
        if (request.mPreview) {
            if (links != nullptr) links->setRMemSourcePreview(i, name);
            continue;
        }
        // Leaving here also skips the pause, so a reload with mNoSend runs through the sources
        // without waiting, and setAbs can call it directly.
        if (!mRouter.isConnected() || request.mNoSend) continue;
        sendName(i, name);
        // The pause waits on the stop event so that a stop cuts it short. At the initial 50 ms,
        // sets to all 96 sources take at least 96 * 50 = 4800 ms.
        if (mStopEvent.wait(sRecallPaceMs.load())) return;
    }
}

void CConnectionList::queueRecall(const RMemRecallRequest& request) {
    if (!mRouter.isConnected()) return;
    // Keeps the count, the drop and the send of one writer together; otherwise two writers could
    // act on the same count.
    std::lock_guard<std::mutex> lock(mQueueWriters);
    if (!mQueue.isOpen()) return;
    if (mQueue.waiting() > kMaxPending) {
        // The oldest request goes.
        const uint32_t timeout = INFINITE;
        RMemRecallRequest dropped;
        // The recall thread may empty the queue between the count and this receive. With no
        // timeout the call returns instead of blocking with mQueueWriters held; the unlimited wait
        // is then restored.
        mQueue.setReceiveTimeout(0);
        mQueue.receive(&dropped, sizeof dropped);
        mQueue.setReceiveTimeout(timeout);
    }
    mQueue.send(&request, sizeof request);
}

bool CConnectionList::serviceRecallQueue() {
    if (!mQueue.isOpen()) {
        // Nothing can arrive: a turn a second instead of a spin.
        mIdleTurns.fetch_add(1);
        mStopEvent.wait(1000);
        return false;
    }
    RMemRecallRequest request;
    const int32_t n = mQueue.receive(&request, sizeof request);
    // This has to precede any use of the request, since the wake-up from stopRecallThread is a
    // single byte and not a whole request.
    if (mStopping.load()) return false;
    // The connection is tested again because it may have gone while the request waited.
    if (n >= 1 && mRouter.isConnected()) recallConnections(request);
    return false;
}

void CConnectionList::clearRegisters(uint32_t first, uint32_t last) {
    const uint32_t from = normalise(first);
    const uint32_t to = normalise(last);
    CListGuard guard(mNameList);
    const uint32_t before = mNameList.getChangeCount();
    // The second bound keeps large ranges inside the items: 0 to 5000 becomes 0 to 999 and ends
    // after item 100. Only the list items are blanked; the stored names and flags stay, and the
    // empty bit is left to the caller.
    for (uint32_t r = from; r <= to && r < kNameItems; ++r) {
        CListItemEMEMNames* entry = item(r);
        if (entry == nullptr) continue;
        entry->setName("");
        entry->setComment("");
        entry->setValid(false);
    }
    mNameList.touchOnceSince(before);
}

void CConnectionList::enableAllSources(bool value) {
    for (uint32_t i = 1; i <= kSources; ++i)
        if (routerFed(i)) mSources.setRMemEnable(i, value);
}

// ---- panels ----

void CConnectionList::linkCurrentRegister() { mCurRegNum.set(uint16_t(mCurrentRegister.load())); }

uint16_t CConnectionList::setAbs(CPISetData* set) {
    // A set for another device returns 0. One for this list returns 1 even if its PID is neither
    // of the two handled here.
    if (set == nullptr || set->mDeviceID != getDID()) return 0;
    if (set->mPID == kPIDPreviewRegister) {
        mPreviewRegister.setAbs(set);
        if (!mPreviewRegister.get()) {
            // Previewed recalls may have moved mCurRegNum, so leaving the preview reloads the
            // parameters from the current register and links that register again.
            RMemRecallRequest reload;
            reload.mRegister = uint16_t(mCurrentRegister.load());
            reload.mNoSend = 1;
            recallConnections(reload);
            linkCurrentRegister();
        }
    } else if (set->mPID == kPIDEnableAllSources) {
        mEnableAllSources.setAbs(set);
        enableAllSources(mEnableAllSources.get());
    }
    return 1;
}

void CConnectionList::enjoyEvent(CpiEventData* eventData) {
    if (eventData == nullptr || eventData->getData() == nullptr) {
        say("R-Mem: Invalid data pointer from CpiEventData!");
        return;
    }
    const uint8_t* data = eventData->getData();
    // Two bytes arrive high byte first: 0x00 0x63 is register 99, and 0x03 0xFF is 1023.
    const uint32_t reg = eventData->getDataSize() <= 1 ? data[0] : uint32_t(data[0]) << 8 | data[1];
    if (eventData->mEventID == kLearnEvent) {
        if (learnConnections(reg)) mCurRegNum.set(uint16_t(normalise(reg)));
    } else if (eventData->mEventID == kRecallEvent) {
        // 1023 would also pass the range test below, so it is caught first to get its own message.
        if (reg == kNoRegister) {
            say("R-Mem: '.' operator illegal for recall register.");
        } else if (reg >= kRegisters) {
            say("R-Mem: Specified register number is greater than number of registers.");
        } else if (isRegisterEmpty(reg)) {
            if (CRouterConfigLinks* links = mRouter.getLinks()) links->notifyFileChanged(kFileKindRMem, mSuite, reg);
            say("R-Mem: Specified register is empty.");
        } else {
            // The link moves at once, even for a preview, while mCurrentRegister follows only when
            // the thread carries out a real recall.
            mCurRegNum.set(uint16_t(reg));
            RMemRecallRequest request;
            request.mRegister = uint16_t(reg);
            request.mPreview = mPreviewRegister.get() ? 1 : 0;
            queueRecall(request);
        }
    }
}

bool CConnectionList::setList(CListObj*, CListChange* listData) {
    if (listData == nullptr) return false;
    auto* edit = dynamic_cast<CListItemEMEMNames*>(listData->getItem());
    if (listData->mListID != int32_t(kLIDEMEMNames) || edit == nullptr) return false;
    const uint32_t r = normalise(edit->getRegNum());
    // The item of the register takes the edit; a register without an item
    // has no name to edit.
    CListGuard guard(mNameList);
    CListItemEMEMNames* entry = item(r);
    if (entry == nullptr) return true;
    entry->setName(edit->getName().c_str());
    entry->setComment(edit->getComment().c_str());
    entry->setValid(true);
    // Lets the next dirty query report the register, as an edited name is part of its saved
    // section.
    markChanged(r);
    return true;
}

// ---- E-MEM ----

void CConnectionList::learnRegister(const CEMemLearnRequest& request) {
    if (request.mSecondary != 0) return;
    // During a preview mCurRegNum may hold the previewed register, so the E-MEM would learn the
    // wrong link without this.
    if (mPreviewRegister.get()) linkCurrentRegister();
    mCurRegNum.learnRegister(request);
    // Only a learn into a register names the current one as used: the
    // sublevel's attach and reset pass through here too.
    if (request.mCode != CEMemLearnRequest::kStore && request.mCode != CEMemLearnRequest::kStoreIfSet) return;
    CListGuard guard(mNameList);
    if (CListItemEMEMNames* entry = item(mCurrentRegister.load())) entry->setValid(true);
    mNameList.touch();
}

void CConnectionList::recallRegister(const CEMemReg& reg) {
    // Loads the router memory number linked to this E-MEM register. 1023 means nothing is linked,
    // so nothing is queued.
    mCurRegNum.recallRegister(reg);
    const uint16_t linked = mCurRegNum.get();
    if (linked == kNoRegister) return;
    RMemRecallRequest request;
    request.mRegister = linked;
    queueRecall(request);
}

// ---- messages ----

uint32_t CConnectionList::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kChildCount,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}
