#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"

#include <cfloat>
#include <cstdio>
#include <iostream>
#include <new>

#include "api/cpi/PIDs.h"
#include "frame/runtime/BuildIdentity.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItems.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

CParamString gEICPasswordParam(kPIDEICPassword, true, "");

const char* const CFrFeatureSysState::kModuleDate = __DATE__;
const char* const CFrFeatureSysState::kModuleTime = __TIME__;

namespace {

const char* const kResourceNames[CFrFeatureSysState::kNumResourceItems] = {"ME 50", "ME A", "ME B",
                                                                          "ME C",  "ME D", "eDPM"};
// M/E index 0..4 and 10 (stored at 5) to item index.
const int32_t kMEToItem[CFrFeatureSysState::kNumResourceItems] = {2, 3, 4, 1, 0, 5};

// Presence states of a physical resource.
enum : uint16_t {
    kStateAbsent = 0,
    kStatePresent = 1,
    kStateEDPMPresent = 2,
    kStateInputExpander = 3,
    kStateHalfME = 5,
};

constexpr uint32_t kHalfMEMemory = 0x40000000u;
constexpr uint16_t kResetEvent = 307;
constexpr int16_t kFullMin = -32768;
constexpr int16_t kFullMax = 32767;

void hexDigits(uint32_t value, char* out, size_t size) {
    std::snprintf(out, size, "%x", static_cast<unsigned>(value));

}

// The owner's registry, so that the copies follow this tree's connections
// even while another tree holds the facade; none without an owner.
CConnectionListenerRegistry* listenerRegistry(CSysResourceMgr* owner) {
    return owner ? &owner->getConnectionListenerRegistry() : nullptr;
}

std::string stateMutexName(uint32_t did) {
    char digits[12];
    hexDigits(did, digits, sizeof digits);
    return std::string("SysStateMutex") + digits;
}

}  // namespace

CFrFeatureSysState::CFrFeatureSysState(const CDeviceID& did, const CFrameID& fid, CSysResourceMgr* owner)
    : CFrFeatureContainer(did, fid),
      mVideoFrameRate(kPIDVideoFrameRate, true, 60, 24, 60),
      mSystemModel(kPIDSystemModel, true, 2, kFullMin, kFullMax),
      mME1Present(kPIDIsPhysicalME1Present, true, false),
      mME2Present(kPIDIsPhysicalME2Present, true, false),
      mME3Present(kPIDIsPhysicalME3Present, true, false),
      mME4Present(kPIDIsPhysicalME4Present, true, false),
      mME5Present(kPIDIsPhysicalME5Present, true, false),
      mPhysicalResources(kLIDPhysicalResources, 1, did),
      mTallyRelayBoard1Status(kPIDTallyRelayBoard1Status, true, 0, kFullMin, kFullMax),
      mTallyRelayBoard2Status(kPIDTallyRelayBoard2Status, true, 0, kFullMin, kFullMax),
      mTallyRelayBoard3Status(kPIDTallyRelayBoard3Status, true, 0, kFullMin, kFullMax),
      mTallyRelayBoard4Status(kPIDTallyRelayBoard4Status, true, 0, kFullMin, kFullMax),
      mSystemActiveMEs(kPIDSystemActiveMEs, true, 5, 0, 5),
      mEDPM1Present(kPIDIsPhysicalEDPM1Present, true, false),
      mSystemActiveEDPMs(kPIDSystemActiveEDPMs, true, 1, 0, 1),
      mMemAvail(kPIDMemAvail, false, 0.0f, 0.0f, 1.0f),
      mStateMutex(false, stateMutexName(did.getIDValue()).c_str()),
      mSuiteAssignments{CKeyedListObj(kLIDSuitePhysicalAssignment, 1, did),
                        CKeyedListObj(kLIDSuitePhysicalAssignment, 2, did)},
      mRefSignalPresent(kPIDIsRefSignalPresent, true, false),
      mRefSignalLocked(kPIDIsRefSignalLocked, true, false),
      mTimeCodeType(kPIDTimeCodeType, false, 0, 0, 65535),
      mVideoImageResolution(kPIDVideoImageResolution, true, 2, kFullMin, kFullMax),
      mVideoInterlace(kPIDVideoInterlace, true, 0, 0, 2),
      mHDPixelRate(kPIDHDPixelRate, true, 0, 0, 1),
      mDiagnosticHorizontalOffset(kPIDDiagnosticHorizontalOffset, true, 0.0f, -FLT_MAX, FLT_MAX),
      mDiagnosticVerticalOffset(kPIDDiagnosticVerticalOffset, true, 0, kFullMin, kFullMax),
      mModelName(kPIDModelName, false, ""),
      mPanelConnections(kLIDPanelConnections, 1, did),
      mFrameBoardStatus(kLIDFrameBoardStatus, 1, did),
      mAlarmEnableState(kPIDAlarmEnableState, false, 0, 0, 65535),
      mStatusAlarms(kPIDStatusAlarms, false, 0, 0, 65535),
      mAlarmActiveLevels(kPIDAlarmActiveLevels, false, 31, 0, 65535),
      mCKAcquiredSuite1(kPIDSystemStatePoolCKAcquiredSuite1, true, 16, 0, 16),
      mCKAcquiredSuite2(kPIDSystemStatePoolCKAcquiredSuite2, true, 0, 0, 16),
      mCKUsedSuite1(kPIDSystemStatePoolCKUsedSuite1, true, 0, 0, 16),
      mCKUsedSuite2(kPIDSystemStatePoolCKUsedSuite2, true, 0, 0, 16),
      mCKAvail(kPIDSystemStatePoolCKAvail, true, 0, 0, 16),
      mTEAcquiredSuite1(kPIDSystemStatePoolTEAcquiredSuite1, true, 16, 0, 16),
      mTEAcquiredSuite2(kPIDSystemStatePoolTEAcquiredSuite2, true, 0, 0, 16),
      mTEUsedSuite1(kPIDSystemStatePoolTEUsedSuite1, true, 0, 0, 16),
      mTEUsedSuite2(kPIDSystemStatePoolTEUsedSuite2, true, 0, 0, 16),
      mTEAvail(kPIDSystemStatePoolTEAvail, true, 0, 0, 16),
      mIDPMPoolUsed(kPIDiDPMPoolUsed, true, 0, 0, 16),
      mOwner(owner),
      // Only the frame writes the login state: read-only to panel sets.
      mEICLoginOn(listenerRegistry(owner), kPIDEICLoginOn, true, false),
      mEICLoginFailed(listenerRegistry(owner), kPIDEICLoginFailed, true, 0, 0, 65535),
      mEICLoginMode(listenerRegistry(owner), kPIDEICLoginMode, true, 6, kFullMin, kFullMax),
      mEICLoginTimeLeft(listenerRegistry(owner), kPIDEICLoginTimeLeft, false, 60, 0, 65535),
      mEICLoginTimePerSession(listenerRegistry(owner), kPIDEICLoginTimePerSession, false, 60, 0, 65535) {
    // The lists need their item classes: the frame registers them before
    // the tree is built; a tree built without a frame registers them here.
    if (!CListItemFactory::getInstance().hasPrototype(kLIDPanelConnections)) registerListItemPrototypes();

    // The connection records load the EIC password; a field that cannot be
    // read leaves it empty.
    char password[CChassisInfoServices::kTextBufferSize] = {};
    if (!mChassisInfo.getEICPassword(password, sizeof password)) password[0] = '\0';
    setEICPassword(password);

    mEICLoginFailed.getTemplateElement().setRange(0, 5);
    mEICLoginMode.getTemplateElement().setRange(0, 9);
    mEICLoginTimeLeft.getTemplateElement().setRange(0, 1440);
    mEICLoginTimePerSession.getTemplateElement().setRange(0, 1440);
    mName = "CFrFeatureSysState";

    // Version records: the frame and the image store carry this build's
    // texts, the others start empty.
    for (int type = 0; type < kNumVersionInfos; ++type) {
        const bool built = type == 0 || type == 5;
        mVersions[type] = new (std::nothrow) CVersionInformation(
            CVersionInformation::cpuTypeDID(uint16_t(type)), built ? kModuleTime : "",
            built ? gSoftwareVersionText : "", built ? kModuleDate : "");
        if (!mVersions[type]) {
            std::cout << "Error: new failed on CVersionInformation " << type
                      << " CVersionInformation::CVersionInformation" << std::endl;
            continue;
        }
        if (type == 0) {
            std::cout << "The time stamp for Frame Build is : " << gBuildTimeText << std::endl;
            std::cout << "The Date of compilation for Frame Build is : " << gBuildDateText << std::endl;
            std::cout << "The build version for Frame is : " << gSoftwareVersionText << std::endl;
        } else if (type == 5) {
            std::cout << "The time stamp for Image Store Build is : " << gBuildTimeText << std::endl;
            std::cout << "The Date of compilation for ImageStore Build is : " << gBuildDateText << std::endl;
            std::cout << "The build version for Image Store is : " << gSoftwareVersionText << std::endl;
        }
    }

    mMemoryCheck.reset(new (std::nothrow) CMemoryCheck(this, &mMemAvail));

    {
        const HANDLE mutex = mPhysicalResources.getMutex();
        const bool locked = WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0;
        for (int i = 0; i < kNumResourceItems; ++i) {
            auto* item = dynamic_cast<CListItemPhysicalResources*>(mPhysicalResources.insert(0, nullptr));
            mResourceItems[i] = item;
            if (!item) continue;
            item->mValueA = uint16_t(i);
            item->touch(true);
            item->setText(kResourceNames[i]);
            item->touch(true);
        }
        if (locked) ReleaseMutex(mutex);
    }
    for (int i = 0; i < kNumResourceItems; ++i) mMEToItem[i] = kMEToItem[i];
    addFrameInterfaces();
    registerParams();
}

CFrFeatureSysState::~CFrFeatureSysState() {
    for (CVersionInformation*& record : mVersions) {
        delete record;
        record = nullptr;
    }
}

void CFrFeatureSysState::registerParams() {
    CParam* const params[kNumMemberParams] = {
        &mVideoFrameRate,  &mSystemModel,       &mME1Present,          &mME2Present,
        &mME3Present,      &mME4Present,        &mME5Present,          &mTallyRelayBoard1Status,
        &mTallyRelayBoard2Status, &mTallyRelayBoard3Status, &mTallyRelayBoard4Status, &mSystemActiveMEs,
        &mEDPM1Present,    &mSystemActiveEDPMs, &mMemAvail,            &mRefSignalPresent,
        &mRefSignalLocked, &mTimeCodeType,      &mVideoImageResolution, &mVideoInterlace,
        &mHDPixelRate,     &mDiagnosticHorizontalOffset, &mDiagnosticVerticalOffset, &mModelName,
        &mAlarmEnableState, &mStatusAlarms,     &mAlarmActiveLevels,   &mCKAcquiredSuite1,
        &mCKAcquiredSuite2, &mCKUsedSuite1,     &mCKUsedSuite2,        &mCKAvail,
        &mTEAcquiredSuite1, &mTEAcquiredSuite2, &mTEUsedSuite1,        &mTEUsedSuite2,
        &mTEAvail,         &mIDPMPoolUsed,
    };
    for (int i = 0; i < kNumMemberParams; ++i) {
        mParamTable[i] = {params[i]->getPID(), params[i]};
        // The registry serves the frame's own lookups (status monitors).
        mObjMap.registerObj(mDID, params[i], this);
    }
}

uint32_t CFrFeatureSysState::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureSysState::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeSetParam: {
            // Only parameter-set data can be applied.
            if (msg.mDataType != kMsgDataSetData || !msg.mSetData) return kIOCFail;
            CSyncGuard guard(mStateMutex, INFINITE);
            return setParamValue(*msg.mSetData);
        }
        case kIOCOpTypeGetParamObject:
            msg.mResultParam = getParamObject(msg.mPID, msg.mTargetDID.getIDValue(), msg.mCPID);
            return msg.mResultParam ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeGetListObject:
            msg.mResultList = getListObject(msg.mArg[0], uint16_t(msg.mArg[1]), msg.mTargetDID.getIDValue());
            return msg.mResultList ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeGetEventObject:
            msg.mResultEvent = this;
            return kIOCSuccess;
        case kIOCOpTypeIOCReadySet:
            // The system state belongs to no suite: not its message.
            return kIOCOpTypeNotSupported;
        default:
            framemsg::reportUnsupportedOpType(getName());
            return kIOCProcessMsgOpNotSupported;
    }
}

uint32_t CFrFeatureSysState::setParamValue(CPISetData& setData) {
    CParam* param = getParamObject(setData.mPID, setData.mDeviceID.getIDValue(), int16_t(setData.mControlPoint));
    if (setData.mSetCommand == kSetCmdAbs) {
        const HANDLE mutex = mPanelConnections.getMutex();
        const bool locked = WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0;
        updateConnectionItem(setData);
        if (locked) ReleaseMutex(mutex);
    }
    if (!param) return kIOCParamPIDNotInFeature;
    const SetOperation op = findSetOperation(setData.mSetCommand);
    if (!op) {
        std::cout << "Error: invalid msgToken CmdType in CFrFeatureSysState::setParamValue" << std::endl;
        return kIOCSuccess;
    }
    // A read-only parameter's refusal goes back as its 2 rather than as
    // success, also for the commands whose refusal answers 0 (detent,
    // toggle).
    const uint16_t answer = (param->*op)(&setData);
    return answer == 2 || param->isReadOnly() ? uint32_t(2) : uint32_t(kIOCSuccess);
}

CParam* CFrFeatureSysState::getParamObject(uint16_t pid, uint32_t did, int16_t cpid) {
    for (const CParamEntry& entry : mParamTable)
        if (entry.pid == pid) return entry.param;
    switch (pid) {
        case kPIDVersionNumber:
        case kPIDTimeStamp:
        case kPIDDateStamp: {
            const CDeviceID id(did);
            if (did == mDID.getIDValue() || id.getKind() != kDIDCpuType) return nullptr;
            uint32_t type = 0;
            id.decodeCpuType(type);
            CVersionInformation* record = getVersionInformation(int(type));
            return record ? record->findParam(pid) : nullptr;
        }
        case kPIDEICLoginOn:
            return mEICLoginOn.elementForCPID(cpid);
        case kPIDEICLoginFailed:
            return mEICLoginFailed.elementForCPID(cpid);
        case kPIDEICLoginMode:
            return mEICLoginMode.elementForCPID(cpid);
        case kPIDEICLoginTimeLeft:
            return mEICLoginTimeLeft.elementForCPID(cpid);
        case kPIDEICLoginTimePerSession:
            return mEICLoginTimePerSession.elementForCPID(cpid);
        case kPIDEICPassword:
            return &gEICPasswordParam;
        default:
            return nullptr;
    }
}

CListObj* CFrFeatureSysState::getListObject(uint32_t listID, uint16_t listNumber, uint32_t) {
    switch (listID) {
        case kLIDPhysicalResources:
            return &mPhysicalResources;
        case kLIDPanelConnections:
            return &mPanelConnections;
        case kLIDFrameBoardStatus:
            return &mFrameBoardStatus;
        case kLIDSuitePhysicalAssignment:
            return getSuiteAssignmentsList(listNumber);
        default:
            return nullptr;
    }
}

CKeyedListObj* CFrFeatureSysState::getSuiteAssignmentsList(uint16_t number) {
    return number == 1 || number == 2 ? &mSuiteAssignments[number - 1] : nullptr;
}

void CFrFeatureSysState::enjoyEvent(CpiEventData* eventData) {
    if (!eventData || !(eventData->mDeviceID == mDID) || eventData->mEventID != kResetEvent) return;
    mChassisInfo.resetFrame();
}

// ---- pool counts ----

void CFrFeatureSysState::writeSuitePair(const char* what, CParamUInt16* pair[2], int suite, uint16_t count) {
    if (suite != 0 && suite != 1) {
        std::cout << "CFrFeatureSysState::" << what << " called with invalid suite number " << suite << std::endl;
        return;
    }
    pair[suite]->set(count);
}

void CFrFeatureSysState::setUsedCK(int suite, uint16_t count) {
    CParamUInt16* pair[2] = {&mCKUsedSuite1, &mCKUsedSuite2};
    writeSuitePair("setUsedCK", pair, suite, count);
}

void CFrFeatureSysState::setAcquiredCK(int suite, uint16_t count) {
    CParamUInt16* pair[2] = {&mCKAcquiredSuite1, &mCKAcquiredSuite2};
    writeSuitePair("setAcquiredCK", pair, suite, count);
}

void CFrFeatureSysState::setUsedTE(int suite, uint16_t count) {
    CParamUInt16* pair[2] = {&mTEUsedSuite1, &mTEUsedSuite2};
    writeSuitePair("setUsedTE", pair, suite, count);
}

void CFrFeatureSysState::setAcquiredTE(int suite, uint16_t count) {
    CParamUInt16* pair[2] = {&mTEAcquiredSuite1, &mTEAcquiredSuite2};
    writeSuitePair("setAcquiredTE", pair, suite, count);
}

void CFrFeatureSysState::setAvailCK(uint16_t count) { mCKAvail.set(count); }
void CFrFeatureSysState::setAvailTE(uint16_t count) { mTEAvail.set(count); }

uint16_t CFrFeatureSysState::getUsedCK(int suite) const {
    return suite == 0 ? mCKUsedSuite1.get() : suite == 1 ? mCKUsedSuite2.get() : 0;
}

void CFrFeatureSysState::setUsedIDPM(int suite, uint16_t count) {
    if (suite != 0 && suite != 1) {
        std::cout << "CFrFeatureSysState::setUsedIDPM called with invalid suite number " << suite << std::endl;
        return;
    }
    mUsedIDPM[suite] = count;
}

void CFrFeatureSysState::setTallyRelayBoardStatus(int board, int16_t value) {
    CParamState* const boards[] = {&mTallyRelayBoard1Status, &mTallyRelayBoard2Status, &mTallyRelayBoard3Status,
                                   &mTallyRelayBoard4Status};
    if (board >= 1 && board <= 4) boards[board - 1]->set(value);
}

void CFrFeatureSysState::setSlotBoardStatus(uint16_t slot, bool present) {
    if (slot >= 1 && slot <= 4) setTallyRelayBoardStatus(slot, present ? 1 : 0);
}

// ---- physical resources ----

int CFrFeatureSysState::resourceItem(int16_t me) const {
    if (me >= 0 && me <= 4) return mMEToItem[me];
    return me == 10 ? mMEToItem[5] : -1;
}

bool CFrFeatureSysState::hasHalfMECapability() const {
    uint32_t actual = 0;
    uint32_t installed = 0;
    return mChassisInfo.getMemorySize(actual, installed) && installed >= kHalfMEMemory;
}

bool CFrFeatureSysState::setPhysicalMEPresence(int16_t me, bool present) {
    const bool expander = isInputExpanderConfigured(me);
    bool value = false;
    uint16_t state = kStateAbsent;
    if (me == 4) {
        value = hasHalfMECapability();
        state = kStateHalfME;
        mME5Present.set(value);
    } else {
        if (expander && present) {
            state = kStateInputExpander;
        } else if (present) {
            value = true;
            state = kStatePresent;
        }
        CParamBool* const flags[] = {&mME1Present, &mME2Present, &mME3Present, &mME4Present};
        if (me >= 0 && me <= 3) {
            flags[me]->set(value);
        } else {
            std::cout << "CFrFeatureSysState::setPhysicalMEPresence called with invalid meId " << me << std::endl;
            return value;
        }
    }
    setPhysicalResourceState(me, state);
    const uint16_t active = countActiveMEs();
    if (active != mSystemActiveMEs.get()) mSystemActiveMEs.set(active);
    return value;
}

void CFrFeatureSysState::setPhysicalEDPMPresence(int16_t index, bool present) {
    if (index == 10) {
        mEDPM1Present.set(present);
        setPhysicalResourceState(10, present ? kStateEDPMPresent : kStateAbsent);
    } else {
        std::cout << "CFrFeatureSysState::setPhysicalEDPMPresence called with invalid meId " << index << std::endl;
    }
    const uint32_t count = isPhysicalEDPMPresent();
    if (count != mSystemActiveEDPMs.get()) {
        std::cout << "CFrFeatureSysState::setPhysicalEDPMPresence - EDPMs present: " << count << std::endl;
        mSystemActiveEDPMs.set(count);
    }
}

void CFrFeatureSysState::setPhysicalResourceDID(int16_t me, uint32_t did) {
    const int index = resourceItem(me);
    if (index < 0 || !mResourceItems[index]) return;
    const HANDLE mutex = mPhysicalResources.getMutex();
    const bool locked = WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0;
    mResourceItems[index]->mValueC = did;
    mResourceItems[index]->touch(true);
    if (locked) ReleaseMutex(mutex);
}

void CFrFeatureSysState::setPhysicalResourceState(int16_t me, uint16_t state) {
    const int index = resourceItem(me);
    if (index < 0 || !mResourceItems[index]) return;
    const HANDLE mutex = mPhysicalResources.getMutex();
    const bool locked = WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0;
    mResourceItems[index]->mValueB = state;
    mResourceItems[index]->touch(true);
    if (locked) ReleaseMutex(mutex);
}

uint16_t CFrFeatureSysState::getPhysicalResourceState(int16_t me) {
    const int index = resourceItem(me);
    return index >= 0 && mResourceItems[index] ? mResourceItems[index]->mValueB : 0;
}

std::string CFrFeatureSysState::getPhysicalResourceName(int16_t me) {
    const int index = resourceItem(me);
    return index >= 0 && mResourceItems[index] ? mResourceItems[index]->getText() : std::string();
}

uint16_t CFrFeatureSysState::countPhysicalMEs() {
    uint16_t count = 0;
    for (int16_t me = 0; me <= 3; ++me)
        if (getPhysicalResourceState(me) == kStatePresent) ++count;
    return count;
}

uint16_t CFrFeatureSysState::countActiveMEs() { return uint16_t(countPhysicalMEs() + (mME5Present.get() ? 1 : 0)); }

void CFrFeatureSysState::updateModelName() {
    char text[21];
    const int length = std::snprintf(text, sizeof text, hasHalfMECapability() ? "Solvane - %d.5 M/E" : "Solvane - %d M/E",
                                     int(countPhysicalMEs()));
    mModelName.set(length >= 0 && size_t(length) < sizeof text ? std::string(text) : std::string());
}

// ---- status monitor ----

void CFrFeatureSysState::setVideoStatus(CVideoStatus status) {
    const uint32_t* w = status.mWords;
    mRefSignalPresent.set((w[0] & 0xFF) != 0);
    mRefSignalLocked.set(((w[0] >> 8) & 0xFF) != 0);
    mVideoImageResolution.set(int16_t(w[1]));
    mVideoInterlace.set(int16_t(w[2]));
    mVideoFrameRate.set(int16_t(w[3]));
    mHDPixelRate.set(int16_t(w[4]));
    mTimeCodeType.set(uint16_t(w[5] > 0xFFFF ? 0xFFFF : w[5]));
}

void CFrFeatureSysState::setAlarmStatus(uint32_t word) {
    mStatusAlarms.set(uint16_t(word >> 16));
    mAlarmEnableState.set(uint16_t(word & 0xFFFF));
}

void CFrFeatureSysState::setSlotTable(const CSlotStatus* slots, uint16_t count) {
    if (!slots || count != mChassisInfo.getNumSlots()) return;
    CFrameBoardRecord records[CChassisInfoServices::kNumSlots];
    if (count > CChassisInfoServices::kNumSlots) return;
    for (uint16_t s = 0; s < count; ++s) {
        records[s].mSlotCode = slots[s].mFlags;
        records[s].mCodeA = uint8_t(slots[s].mBoardState);
        records[s].mValueC = slots[s].mBoardIdentity;
        records[s].mCodeB = slots[s].mReserved2;
        records[s].mText1 = slots[s].mSlotName;
    }
    updateFrameBoardStatus(records);
}

void CFrFeatureSysState::setPowerSupplyStatus(uint16_t bits, uint8_t allFansOK, uint8_t temperatureNormal) {
    setFrameHealth(uint32_t(bits) | (uint32_t(allFansOK) << 16) | (uint32_t(temperatureNormal) << 24));
}

void CFrFeatureSysState::setEnvironmentWords(uint16_t first, uint16_t second) {
    setAlarmStatus((uint32_t(second) << 16) | first);
}

void CFrFeatureSysState::setReferenceStatus(const CReferenceStatus& status) {
    mReferenceStatus = status;
    CVideoStatus video;
    video.mWords[0] = uint32_t(status.mPresent) | (uint32_t(status.mLocked) << 8);
    video.mWords[1] = status.mStandard;
    video.mWords[2] = status.mScan;
    video.mWords[3] = status.mFrameRate;
    video.mWords[4] = status.mReserved;
    video.mWords[5] = status.mFpgaBits;
    setVideoStatus(video);
}

// ---- control points ----

void CFrFeatureSysState::setControlPointAccess(uint16_t cpid, uint32_t address, uint16_t accessMap) {
    if (cpid >= kNumCPIDs) return;
    mConnections[cpid].mAddress = address;
    CSyncGuard guard(mEICLoginMode.getMutex(), INFINITE);
    mEICLoginMode.elementForCPID(int16_t(cpid))->set(int16_t(accessMap));
}

bool CFrFeatureSysState::isEICLoggedIn(uint16_t cpid) {
    CSyncGuard guard(mEICLoginOn.getMutex(), INFINITE);
    return mEICLoginOn.elementForCPID(int16_t(cpid))->get();
}

void CFrFeatureSysState::setEICLoginState(uint16_t cpid, bool on) {
    if (cpid >= kNumCPIDs) return;
    {
        CSyncGuard guard(mEICLoginOn.getMutex(), INFINITE);
        if (auto* copy = dynamic_cast<CParamBool*>(mEICLoginOn.getParam(cpid))) copy->set(on);
    }
    {
        CSyncGuard guard(mEICLoginFailed.getMutex(), INFINITE);
        if (auto* copy = dynamic_cast<CParamUInt16*>(mEICLoginFailed.getParam(cpid))) copy->set(on ? 0 : 5);
    }
    if (!on) mConnections[cpid].endLogin(false);
}

void CFrFeatureSysState::connectionOpened(uint16_t cpid) {
    CConnectionListener* const params[] = {&mEICLoginOn, &mEICLoginFailed, &mEICLoginMode, &mEICLoginTimeLeft,
                                           &mEICLoginTimePerSession};
    for (CConnectionListener* p : params) p->connectionOpened(cpid);
}

void CFrFeatureSysState::connectionClosed(uint16_t cpid) {
    CConnectionListener* const params[] = {&mEICLoginOn, &mEICLoginFailed, &mEICLoginMode, &mEICLoginTimeLeft,
                                           &mEICLoginTimePerSession};
    for (CConnectionListener* p : params) p->connectionClosed(cpid);
}

void CFrFeatureSysState::setEICPassword(const std::string& text) { gEICPasswordParam.set(text); }

std::string CFrFeatureSysState::getEICPassword() { return gEICPasswordParam.get(); }

CVersionInformation* CFrFeatureSysState::getVersionInformation(int cpuType) const {
    return cpuType >= 0 && cpuType < kNumVersionInfos ? mVersions[cpuType] : nullptr;
}
