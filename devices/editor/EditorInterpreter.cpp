/*
 * Carries an edit controller's commands into one suite. Frame messages start or stop the serial
 * link, whose task then calls handlePacket; a packet reaches its handler once the suite's switch
 * and the operand count have been checked. Work for later is appended to a linked list under the
 * schedule mutex, and runDueCommands walks that list, counting delays down and running what is
 * due. Both threads have to end before the list and the link are torn down.
 */
#include "devices/editor/EditorInterpreter.h"

#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/ProjectedTimeline.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIData.h"
#include "nv/PISetData.h"
#include "suite/ExtDeviceSrcMaps.h"

namespace {

constexpr uint32_t kDataObject = 11;

// The suite digit of the named objects: "1" or "2".
std::string suiteText(int suite) { return std::to_string(suite + 1); }

// The suite number is bits 4 to 7 of the ID, counted from 0: an ID ending in 0x10 gives 1, which
// suiteText writes as "2".
int suiteOf(const CDeviceID& did) { return int(did.getIDValue() >> 4 & 0xFu); }

// The suite's state object, which holds the suite's disk statuses.
uint32_t suiteStateDID(int suite) { return CDeviceID(kDIDSystem, 2, uint32_t(suite), 0).getIDValue(); }

}  // namespace

// The base classes are built before mSuite has its value, so the initialisers take the suite from
// did. mEnablesOwned keeps the address of the map made for the level base, through which the
// entries are added below.
CEditorInterpreter::CEditorInterpreter(CFrFeatureMasterEMem* masterEMem, const CDeviceID& did, const CFrameID& fid,
                                       ObjMapBase* hub, uint16_t surface)
    : CFrFeatureXmlContainer(did, fid, "EditorInterpreter", ""),
      CEMemLevelBase(masterEMem, new CSublevelEnables("Editor" + suiteText(suiteOf(did)), uint32_t(suiteOf(did))),
                     did, ResourceMgr::instance(), &static_cast<CFrFeatureContainer*>(this)->getObjMap()),
      mMasterEMem(masterEMem),
      mSurface(surface),
      mHub(hub),
      mDeviceStatus(kPIDDeviceStatus, true, 0, 0, 3),
      mScheduleMutex(false, "EditorScheduleListMutex"),
      mEnablesOwned(&getEnables()) {
    mName = "CEditorInterpreter";
    mSuite = suiteOf(did);
    mLink.reset(new EditorProtocol(*this));
    for (uint32_t key = 0; key < kEnableEntries; ++key) {
        mEnableFlags[key].reset(new CEnableFlag(false));
        mEnablesOwned->insert(key, *mEnableFlags[key]);
    }
    CFrFeatureContainer::mObjMap.registerObj(did, &mDeviceStatus, this);
    mCmdTask.reset(new CEditorCmdTask(*this, ("EditorCmd" + suiteText(mSuite)).c_str()));
    mCmdTask->start();
}

// The link ends first, because packet handlers run on its task and can still append commands.
// mLink and mCmdTask are used without a null test, so this has to run before the destructor resets
// them.
void CEditorInterpreter::stopThreads() {
    stopProtocol();
    // Also a task left idling on a channel without a port.
    mLink->stopTask();
    mCmdTask->stop();
}

CEditorInterpreter::~CEditorInterpreter() {
    stopThreads();
    mLink.reset();
    mCmdTask.reset();
    for (uint32_t key = 0; key < kEnableEntries; ++key) mEnablesOwned->remove(key);
    CFrFeatureContainer::mObjMap.unregisterObj(kPIDDeviceStatus, getLevelDID());
    // Commands still waiting are deleted without being executed. No lock is taken, as both threads
    // have ended by now.
    while (mHead) {
        CEditorScheduledCmd* next = mHead->mNext;
        delete mHead;
        mHead = next;
    }
    mTail = nullptr;
    // The level base keeps using the map until its own end; the entries
    // are gone, so nothing reaches the flags.
    delete mEnablesOwned;
}

uint32_t CEditorInterpreter::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CEditorInterpreter::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeGetParamObject:
            msg.mResultParam = CFrFeatureContainer::mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
            return msg.mResultParam ? kIOCSuccess : kIOCOpTypeNotSupported;
        case kIOCOpTypeOpActionCustom:
            if (msg.mCustomAction == 0) {
                // Success is returned even when nothing starts, as with another data type or a
                // link already open. The channel is the argument's low 16 bits with their sign, so
                // 0xFFFF arrives as -1.
                if (msg.mCustomDataType == kDataObject && msg.mCustomData)
                    startProtocol(static_cast<CSerialPortSettings*>(msg.mCustomData),
                                  int32_t(int16_t(uint16_t(msg.mArg[1]))));
                return kIOCSuccess;
            }
            if (msg.mCustomAction == 1) {
                stopProtocol();
                return kIOCSuccess;
            }
            return kIOCOpTypeNotSupported;
        case kIOCOpTypeIOCReadySet:
            // Every object of the tree hears it; the interpreter is made
            // ready by the system start instead.
            return kIOCSuccess;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

// True does not mean that a port was found. For a channel without one, openPort leaves the link
// closed, and the task started here idles until the next start replaces it or stopThreads ends it.
bool CEditorInterpreter::startProtocol(CSerialPortSettings* settings, int32_t channel) {
    if (mLink->isOpen()) return false;
    mLink->openPort(settings, channel);
    mLink->startTask();
    return true;
}

bool CEditorInterpreter::stopProtocol() {
    if (!mLink || !mLink->isOpen()) return false;
    mLink->stopTask();
    mLink->closePort();
    return true;
}

void CEditorInterpreter::showLinkState(int32_t state) {
    const int16_t before = mDeviceStatus.get();
    mDeviceStatus.apply(int16_t(state));
    if (mDeviceStatus.get() == before) mDeviceStatus.countChange();
}

void CEditorInterpreter::handlePacket(const uint8_t* packet, uint32_t length) {
    CEditorSrcMappingPrefs* prefs = getMappingPrefs();
    // The link has already answered the controller with kAccepted, so a packet dropped here still
    // looks accepted on the other end.
    if (!prefs || !prefs->getEditorIfOn().get()) return;
    interpretCommand(packet, length);
}

// kWithName lies above the low byte, so it combines with a count: 0x5F gives 0x103, three operands
// and a name. The 0 for 0xF2 means a known command without operands, unlike kNotACommand.
int CEditorInterpreter::operandsNeeded(uint8_t command) {
    switch (command) {
        case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC8: case 0xCA: case 0xE2:
            return 1;
        case 0xC6: case 0xC7: case 0xFB:
        case 0xE4: case 0xE5: case 0xE6: case 0xE7: case 0xE9: case 0xEA:
            return 2;
        case 0xCC: case 0xCD:
            return 3;
        case 0x4F: case 0xCE: case 0xCF: case 0xDA: case 0xDB:
            return 4;
        case 0x5F: case 0xDF:
            return 3 | kWithName;
        case 0xF2:
            return 0;
        default:
            return kNotACommand;
    }
}

bool CEditorInterpreter::hasOperands(const uint8_t* packet, uint32_t length) {
    // The count byte leaves itself out, hence the + 1. Turning away fewer than three bytes keeps
    // packet[2] inside the packet and length - 3 from wrapping.
    if (!packet || length < 3 || length != uint32_t(packet[0]) + 1) return false;
    const int needed = operandsNeeded(packet[2]);
    if (needed == kNotACommand) return false;
    // For 0xCC this is 3, so its shortest packet has 6 bytes and a count of 5; for 0x5F it is 4,
    // so 7 bytes and a count of 6.
    const uint32_t least = uint32_t(needed & 0xFF) + ((needed & kWithName) ? 1u : 0u);
    return length - 3 >= least;
}

void CEditorInterpreter::interpretCommand(const uint8_t* packet, uint32_t length) {
    // Count, address and command come first; the operands follow. The
    // handlers read their operands at fixed places, so a packet short of
    // them would act on what an earlier packet left in the buffer.
    if (!hasOperands(packet, length)) return;
    handleCommand(packet[2], packet, length);
}

// Address 1 gives index 0 in partition 0, address 6 gives index 1 in partition 1, and 0 and 4 both
// give index 3. Above 7 meIndex is left as it was, so test the result before using it.
bool CEditorInterpreter::decodeEffectsAddress(uint8_t address, int& meIndex, int& partition) {
    static constexpr int kMe[8] = {3, 0, 1, 2, 3, 0, 1, 2};
    if (address > 7) {
        partition = 0;
        return false;
    }
    meIndex = kMe[address];
    partition = address >= 4 ? 1 : 0;
    return true;
}

float CEditorInterpreter::getEffectEndTime() {
    return mMasterEMem ? mMasterEMem->getMasterTimeline().getEndTime() : 0.0f;
}

float CEditorInterpreter::getTimeCursor() {
    return mMasterEMem ? mMasterEMem->getMasterTimeline().getTimeCursor() : 0.0f;
}

uint16_t CEditorInterpreter::readParamUInt16(uint16_t pid) {
    // 0xFFFF stands for no hub, a failed get and an undefined value alike; a caller cannot tell it
    // from a real 0xFFFF.
    if (!mHub) return 0xFFFF;
    CPISetData data(pid, suiteStateDID(mSuite), kSetCmdAbs, true);
    data.mControlPoint = mSurface;
    if (mHub->processGetMessage(&data) != 0 || data.mValueType == kParamTypeUndefined) return 0xFFFF;
    return data.getUInt16();
}

// ---- the schedule ----

void CEditorInterpreter::schedule(CEditorScheduledCmd* command, int32_t delay) {
    if (!command) return;
    // The delay counts passes of runDueCommands, not time: with 2, two passes count it down and
    // the third runs the command. At 0 or less it is due on the first pass.
    command->mDelay = delay;
    {
        CSyncGuard guard(mScheduleMutex, INFINITE);
        // Appending at the tail makes commands due in the same pass run in the order they were
        // scheduled. The list owns the command from here on.
        command->mPrev = mTail;
        command->mNext = nullptr;
        if (mTail)
            mTail->mNext = command;
        else
            mHead = command;
        mTail = command;
        ++mCount;
    }
    if (mCmdTask) mCmdTask->signal();
}

void CEditorInterpreter::scheduleData(std::unique_ptr<CpiData> data, int32_t delay) {
    if (!data) return;
    data->mControlPoint = mSurface;
    schedule(new CEditorDataCmd(*this, std::move(data)), delay);
}

void CEditorInterpreter::scheduleMasterRecall(uint8_t reg, uint8_t sequence, uint8_t effectsDissolve, uint8_t autoRun,
                                              int32_t delay) {
    schedule(new CEditorMasterRecallCmd(*this, {reg, sequence, effectsDissolve, autoRun}), delay);
}

void CEditorInterpreter::scheduleLevelRecall(uint8_t reg, uint8_t sequence, uint8_t effectsDissolve, uint8_t autoRun,
                                             int32_t delay) {
    schedule(new CEditorLevelRecallCmd(*this, {reg, sequence, effectsDissolve, autoRun}), delay);
}

void CEditorInterpreter::scheduleMasterLearn(uint8_t reg, uint8_t effectsDissolve, const float* rate, int32_t delay) {
    schedule(new CEditorMasterLearnCmd(*this, {reg, effectsDissolve, rate ? *rate : 0.0f}), delay);
}

void CEditorInterpreter::scheduleLevelLearn(uint8_t reg, uint8_t effectsDissolve, const float* rate, int32_t delay) {
    schedule(new CEditorLevelLearnCmd(*this, {reg, effectsDissolve, rate ? *rate : 0.0f}), delay);
}

uint32_t CEditorInterpreter::getScheduledCount() {
    CSyncGuard guard(mScheduleMutex, INFINITE);
    return mCount;
}

void CEditorInterpreter::runDueCommands() {
    CSyncGuard guard(mScheduleMutex, INFINITE);
    CEditorScheduledCmd* command = mHead;
    while (command) {
        if (command->mDelay >= 1) {
            --command->mDelay;
            command = command->mNext;
            continue;
        }
        // Released so that the command itself or the link's task can schedule more meanwhile. It
        // must be taken again before the list is touched.
        mScheduleMutex.unlock();
        const bool finished = command->execute();
        mScheduleMutex.wait(INFINITE);
        // Only this thread unlinks, so the command and its place stand;
        // its successor is read again for what was appended meanwhile.
        CEditorScheduledCmd* next = command->mNext;
        // An unfinished command keeps its place and is run again on the next pass. One appended
        // during this pass can still be reached by it, so a new delay of 1 may drop to 0 at once.
        if (finished) {
            if (command->mPrev)
                command->mPrev->mNext = next;
            else
                mHead = next;
            if (next)
                next->mPrev = command->mPrev;
            else
                mTail = command->mPrev;
            --mCount;
            delete command;
        }
        command = next;
    }
}
