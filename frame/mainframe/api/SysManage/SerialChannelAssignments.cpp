/*
 * Keeps a ten-entry table from serial channel to the identifier of the interface that holds it,
 * and moves interfaces between channels by message. An assignment looks up the interface's type in
 * a fixed list, evicts the present holder, has the interface give up its old channel and then
 * offers it the new one, which is recorded if the offer is accepted. Messages leave through the
 * injected sender or the resource manager while the table lock is held, so a target may call back
 * on the same thread.
 */
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"

#include <iterator>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/Param.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace {

constexpr uint32_t kFree = kDIDNoneValue;
constexpr uint32_t kTypeS16 = 0;
constexpr uint32_t kTypeObjectPointer = 11;
constexpr uint32_t kNoTarget = kDIDNoneValue;

// The kind fills the top byte and the fields the 24 bits below; higher field bits are cut so they
// cannot alter the kind.
constexpr uint32_t did(uint32_t kind, uint32_t fields) { return (kind << 24) | (fields & 0xFFFFFFu); }

// The interface types that may hold a channel, and where their channel
// messages go (fields: the instance n sits in bits 4 and up).
struct InterfaceKind {
    uint32_t type;
    uint32_t targetKind;  // kDIDNoneValue: the table only records the channel
    uint32_t targetBase;  // low fields of the target
    bool instanceInTarget;
    bool interfaceSends;  // the interface is the sender (P-Bus II)
    bool notice;          // the evicted holder is told it lost its channel
};

constexpr InterfaceKind kKinds[] = {
    {1, kNoTarget, 0, false, false, false},          // DVE device
    {2, kDIDProtocol, 2, true, false, true},         // edit controller: its interpreter
    {8, kDIDExternalIF, 8, true, false, true},       // source machine: itself
    {9, kDIDTallyCalc, 0, true, false, true},        // tally: the tally calculation
    {10, kDIDSystem, 6, false, true, false},         // P-Bus II device: the peripheral bus
    {11, kDIDProtocol, 4, true, false, true},        // serial remote aux controller
};

// Null for a type outside the list: assignInterface then refuses, and sendRelease sends nothing.
const InterfaceKind* findKind(uint32_t type) {
    for (const InterfaceKind& k : kKinds)
        if (k.type == type) return &k;
    return nullptr;
}

// Type in bits 0 to 3, instance in bits 4 to 11: type 8, instance 3 gives the fields 0x38.
uint32_t interfaceDID(uint32_t type, uint32_t instance) {
    return did(kDIDExternalIF, (type & 0xF) | ((instance & 0xFF) << 4));
}

void prepare(CFrameMsg& msg, int16_t action, uint32_t target, uint32_t sender) {
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(target);
    msg.mSenderDID = CDeviceID(sender);
    msg.mLogicalSenderDID = CDeviceID();
    msg.mResolveTarget = 1;
}

bool isUart(int32_t c) { return c >= 2 && c <= 9; }

// Holds the recursive table lock for a scope.
class LockHold {
public:
    // The mutex counts its owner's waits: a nested hold on the same thread passes at once, and
    // each successful wait needs its own release, which the destructor gives.
    explicit LockHold(HANDLE h) : mH(h), mOk(h && WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0) {}
    ~LockHold() {
        if (mOk) ReleaseMutex(mH);
    }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    HANDLE mH;
    bool mOk;
};

}  // namespace

CSerialChannelAssignments::CSerialChannelAssignments(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid), mLock(CreateMutexA(nullptr, FALSE, nullptr)) {
    mName = "CSerialChannelAssignments";
    for (uint32_t& e : mChannel) e = kFree;
}

CSerialChannelAssignments::~CSerialChannelAssignments() {
    if (mLock) CloseHandle(mLock);
}

uint32_t CSerialChannelAssignments::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSerialChannelAssignments::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeSetParam:
            return setParamValue(msg);
        case kIOCOpTypeSetList:
            return setListValue(msg);
        case kIOCOpTypeGetParamObject: {
            CAppObj* o = mObjMap.find(msg.mPID, msg.mTargetDID.getIDValue(), static_cast<uint32_t>(msg.mCPID));
            // An object that is not a CParam casts to null and is answered as not supported, just
            // like a missing one.
            msg.mResultParam = dynamic_cast<CParam*>(o);
            return msg.mResultParam ? kIOCSuccess : kIOCOpTypeNotSupported;
        }
        case kIOCOpTypeGetListObject:
            msg.mResultList = mObjMap.findList(static_cast<int32_t>(msg.mArg[0]), static_cast<uint16_t>(msg.mArg[1]),
                                               msg.mTargetDID, static_cast<uint32_t>(msg.mCPID));
            return msg.mResultList ? kIOCSuccess : kIOCOpTypeNotSupported;
        case kIOCOpTypeIOCReadySet:
            return framemsg::kIOCReadyIgnored;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

CDeviceID CSerialChannelAssignments::getChannelInterface(int32_t channel) const {
    if (channel < 0 || channel >= kChannels) return CDeviceID();
    LockHold hold(mLock);
    return CDeviceID(mChannel[channel]);
}

int32_t CSerialChannelAssignments::findInterfaceChannel(const CDeviceID& interfaceID) const {
    LockHold hold(mLock);
    const uint32_t v = interfaceID.getIDValue();
    for (int32_t c = 0; c < kChannels; ++c)
        if (mChannel[c] == v) return c;
    return -1;
}

uint32_t CSerialChannelAssignments::send(CFrameMsg& msg) {
    // A set sender replaces the resource manager entirely. With neither, an offer comes back as
    // not resolved and the channel is not recorded.
    if (mSender) return mSender(msg);
    ResourceMgr* rm = ResourceMgr::instance();
    return rm ? rm->deliver(msg) : kIOCTargetNotResolved;
}

void CSerialChannelAssignments::sendLost(uint32_t type, uint32_t instance) {
    CFrameMsg msg;
    prepare(msg, kActionLost, interfaceDID(type, instance), kDIDNoneValue);
    send(msg);
}

// An evicted holder is released with notice true and hears of the loss before the give-up message
// goes; an interface that moves or is released itself gets the give-up alone. The answers are
// ignored, and the caller frees the table entry in either case.
void CSerialChannelAssignments::sendRelease(uint32_t type, uint32_t instance, bool notice) {
    const InterfaceKind* k = findKind(type);
    if (!k || k->targetKind == kNoTarget) return;
    if (notice && k->notice) sendLost(type, instance);
    // Type 2, instance 3 gives the protocol kind with fields 2 | 0x30 = 0x32. Type 10 gives fields
    // 6 for every instance, so there the sender tells the devices apart.
    const uint32_t target = did(k->targetKind, k->targetBase | (k->instanceInTarget ? (instance & 0xFFFFF) << 4 : 0));
    CFrameMsg msg;
    prepare(msg, kActionGiveUp, target, k->interfaceSends ? interfaceDID(type, instance) : kDIDNoneValue);
    send(msg);
}

bool CSerialChannelAssignments::assignInterface(const CDeviceID& interfaceID, int32_t c, CSerialPortSettings* settings) {
    LockHold hold(mLock);
    const uint32_t d = interfaceID.getIDValue();
    uint32_t t = 0;
    uint32_t n = 0;
    interfaceID.decodeExternalIF(t, n);
    n &= 0xFF;
    const int32_t p = findInterfaceChannel(interfaceID);
    // Covers a repeated assignment and, with both at -1, the release of an interface that holds
    // nothing. No message is sent.
    if (c == p) return true;
    if (c < -1 || c >= kChannels) return false;

    const InterfaceKind* kind = (d >> 24) == kDIDExternalIF ? findKind(t) : nullptr;
    // An unknown interface cannot hold a channel: refuse it before anyone is
    // evicted or released.
    if (!kind) return false;

    if (kind->targetKind == kNoTarget) {  // DVE: recorded without channel messages
        if (c != -1) {
            const uint32_t e = mChannel[c];
            if (e != kFree && e != d) {
                uint32_t et = 0;
                uint32_t en = 0;
                CDeviceID(e).decodeExternalIF(et, en);
                sendLost(et, en & 0xFF);
            }
            mChannel[c] = d;
        }
        // A move from 3 to 5 has recorded 5 by now and clears 3 here; a release (-1) does just
        // this clearing.
        if (p != -1) mChannel[p] = kFree;
        return true;
    }

    // The branch above has returned for DVE devices, so they can be recorded on channels 0 and 1;
    // the kinds with channel messages can neither take nor leave those two.
    if (p == 0 || p == 1 || c == 0 || c == 1) return false;
    if (c == -1) {
        if (!isUart(p)) return false;
        sendRelease(t, n, false);
        mChannel[p] = kFree;
        return true;
    }
    if (!isUart(c)) return false;

    const uint32_t e = mChannel[c];
    if (e != kFree && e != d) {
        uint32_t et = 0;
        uint32_t en = 0;
        CDeviceID(e).decodeExternalIF(et, en);
        sendRelease(et, en & 0xFF, true);
        // Freed before the offer goes out: if the offer fails, the channel stays empty and the
        // evicted holder is not put back.
        mChannel[c] = kFree;
    }
    if (p != -1) sendRelease(t, n, false);

    // For a move from 3 to 5, channel 5 is empty by now and the interface was told to give up 3.
    // Success leaves 5 held and 3 free; a refusal leaves both free.
    CFrameMsg msg;
    const uint32_t target = did(kind->targetKind, kind->targetBase | (kind->instanceInTarget ? n << 4 : 0));
    prepare(msg, kActionTake, target, kind->interfaceSends ? d : kDIDNoneValue);
    msg.mArg[1] = static_cast<uint32_t>(static_cast<int16_t>(c));
    msg.mArgType = kTypeS16;
    msg.mCustomData = settings;
    msg.mCustomDataType = kTypeObjectPointer;
    const uint32_t rc = send(msg);
    // d was told to give up p in any case: p is free whether or not c was taken.
    if (p != -1) mChannel[p] = kFree;
    if (rc != kIOCSuccess) return false;
    mChannel[c] = d;
    return true;
}
