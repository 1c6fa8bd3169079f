// The inter-object message and the rule by which containers route it down
// the object tree.
//
// A message is built on the sender's stack and delivered synchronously;
// handlers fill its result fields and handler status. Every pointer in it
// refers to data that the sender owns: the message never copies, queues or
// frees what they point to.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrameID.h"

class CAppObj;
class CListObj;
class CNVXmlNodeRef;
class CParam;
class CPISetData;
class CpiEventData;
class CListChange;

// Operation types shared by all objects; the other values up to 36 belong
// to the features that handle them.
enum eIOCOpType : uint32_t {
    kIOCOpTypeNone = 0,
    kIOCOpTypeRegister = 1,
    kIOCOpTypeGetParamValue = 2,
    kIOCOpTypeSetParam = 3,
    kIOCOpTypeSetList = 4,
    kIOCOpTypeGetParamObject = 5,
    kIOCOpTypeGetListObject = 6,
    kIOCOpTypeGetEventObject = 7,
    kIOCOpTypeEvent = 8,
    kIOCOpTypeOpActionCustom = 9,
    kIOCOpTypeNVDirtyQuery = 10,
    kIOCOpTypeNVSave = 12,
    kIOCOpTypeNVLoad = 13,
    kIOCOpTypeUserFileSave = 14,
    kIOCOpTypeUserFileLoad = 15,
    kIOCOpTypeAbortFileOps = 16,
    kIOCOpTypeSuiteAssignment = 17,
    kIOCOpTypeLogicalDIDAssigned = 18,
    kIOCOpTypeIOCReadySet = 20,
    kIOCOpTypeSetTDAssignability = 21,
    kIOCOpTypeAspectRatioChange = 23,
    kIOCOpTypeKeyerFloat = 24,
    kIOCOpTypeClearMacro = 34,
    kIOCOpTypeIsMacroEmpty = 36,
};

// Results of delivery and handling.
enum eIOCResult : uint32_t {
    kIOCFail = 0,
    kIOCSuccess = 1,
    kIOCTargetNotResolved = 2,
    kIOCTargetPointerNULL = 3,
    kIOCTargetTIDOutOfBounds = 4,
    kIOCDeliverOpNotSupported = 5,
    kIOCProcessMsgOpNotSupported = 6,
    kIOCOpTypeNotSupported = 7,
    kIOCParamPIDNotInFeature = 8,
    kIOCActionBlocked = 9,
    kIOCRegisterSubMapOnly = 10,
    kIOCEventSuccess = 11,
    kIOCReturnTypeAll = 12,
};

// The name of a result code ("kIOCSuccess"); "???" for any other value.
const char* getIOCResultName(uint32_t result);

// What mDataType says is in use (features define further codes).
enum eFrameMsgDataType : uint32_t {
    kMsgDataNone = 0,
    kMsgDataTextStream = 2,  // mCustomData: std::ostream* to save, std::istream* to load
    kMsgDataByte = 6,  // a one-byte value answered in argument word 0
    kMsgDataSetData = 8,
    kMsgDataListData = 9,
    kMsgDataEventData = 10,
};

// mTextType of a text payload.
constexpr uint32_t kMsgTextPayload = 7;

// Custom-action messages: value slot 1 is mArg[0], slot 2 mArg[1] (its high
// word mArg[2]), slot 3 mArg[3]; mArgType marks their kind: 1 in requests,
// 0 in the re-entry query, kMsgArgTypeBool on a bool answer in slot 1.
constexpr uint32_t kMsgArgTypeQuery = 0;
constexpr uint32_t kMsgArgTypeRequest = 1;
constexpr uint32_t kMsgArgTypeBool = 6;
// mCustomDataType of a copy/swap text stream (std::iostream*) in mCustomData.
constexpr uint32_t kMsgCustomTextStream = 13;
// mReturnType of a feature object (CFrFeatureBase*) answered in mReturnData.
constexpr uint32_t kMsgReturnFeature = 11;

constexpr unsigned kFrameMsgArgs = 6;

class CFrameMsg {
public:
    CFrameMsg() = default;

    // Prepares the message for another delivery: PID 0, control point -1,
    // arguments 0, text empty, every data and result pointer null except the
    // XML element, no op type, routing flags and handler status 0, sender
    // none, logical sender 0. Both frame identifiers, the target device, the
    // type words and the custom action stay.
    void reset();

    CDeviceID& getTargetDID() { return mTargetDID; }
    // The list data when the data type says list data, else null.
    CListChange* getListData() const { return mDataType == kMsgDataListData ? mListData : nullptr; }
    std::string getStringData() const { return mText; }
    // The identifier by which the target should know the sender: the
    // logical sender when both are of one kind or no rule relates them (the
    // latter reported), a partition of the logical M/E for a partition
    // sender, the sender itself for an aux VVK of an aux-bus suite group or
    // a still-store output of the still store.
    CDeviceID getLogicalSenderDID() const;

    CFrameID mTargetFID;
    CFrameID mSourceFID;
    uint16_t mPID = 0;
    CDeviceID mTargetDID;
    CDeviceID mSenderDID;
    CDeviceID mLogicalSenderDID{0u};
    // The control point (panel) that originated the message; -1 inside the
    // frame.
    int16_t mCPID = -1;
    // The list-object query puts the list ID in word 0 and the list number
    // in word 2.
    uint32_t mArg[kFrameMsgArgs] = {0, 0, 0, 0, 0, 0};
    std::string mText;
    void* mCustomData = nullptr;
    CNVXmlNodeRef* mXmlElement = nullptr;
    CPISetData* mSetData = nullptr;
    CListChange* mListData = nullptr;
    CpiEventData* mEventData = nullptr;
    CParam* mResultParam = nullptr;
    CListObj* mResultList = nullptr;
    CAppObj* mResultEvent = nullptr;
    void* mReturnData = nullptr;
    uint32_t mDataType = kMsgDataNone;
    uint32_t mArgType = 0;
    uint32_t mCustomDataType = 0;
    uint32_t mTextType = 0;
    uint32_t mReturnType = 0;
    uint32_t mOpType = kIOCOpTypeNone;
    int16_t mCustomAction = 0;
    // Lets the access check pass the message on its frame path unchecked.
    uint8_t mRouteLocal = 0;
    // Asks the system directory to take the target frame identifier from
    // the target device identifier before delivery (with mRouteLocal too:
    // placed, not checked).
    uint8_t mResolveTarget = 0;
    // 0 when the handler handled the message, 1 when it failed.
    uint16_t mHandlerStatus = 0;
};

// ---- routing ----

namespace framemsg {

// "ERROR: tier depth is out of bounds"
void reportTierDepthOutOfBounds();
// "ERROR: tier depth is out of bounds, returning root tier"
void reportTierDepthReturningRoot();
// The missing-child lines: "ERROR: Message target pointer NULL <name>::deliver()"
// and the target line.
void reportTargetPointerNull(const CFrameMsg& msg, const char* name);
// "ERROR: Message target TID out of bounds<name>::deliver()" and the target
// line.
void reportTargetTIDOutOfBounds(const CFrameMsg& msg, const char* name);
// "DID = <identifier>, PID = <hex>, FID=<t0>:<t1>:...:<t6>:" (hexadecimal).
void reportTarget(const CFrameMsg& msg);
// What an object answers to an op type it does not handle: the line
// "ERROR: <name>::processMsg() called with un-supported optype." and
// kIOCOpTypeNotSupported.
uint32_t reportUnsupportedOpType(const char* name);
// What an object with nothing to start answers to the start-up's IOC-ready
// notice, which goes to every control unit: kIOCOpTypeNotSupported, silently
// (the start-up does not count it as a failure).
constexpr uint32_t kIOCReadyIgnored = kIOCOpTypeNotSupported;

// The copy/swap text stream a save or load custom action carries.
inline bool hasStream(const CFrameMsg& msg)
{
    return msg.mCustomDataType == kMsgCustomTextStream && msg.mCustomData != nullptr;
}
inline std::iostream& streamOf(const CFrameMsg& msg) { return *static_cast<std::iostream*>(msg.mCustomData); }

}  // namespace framemsg

// The rule that every container's deliver follows. The container routes on
// tier `tierDepth` (its depth + 1) of the target: 0 gives the message to the
// container's own processMsg (`processSelf(msg)`), n with 0 < n < childCount
// to children[n]->deliver(msg); a missing child answers 3, a number at or
// beyond childCount answers 4 (a register message silently). A container
// deeper than the tree reports it and handles the message itself. children
// has childCount entries (entry 0 unused) and may be null when childCount is
// 0 or 1.
template <class Mailbox, class ProcessSelf>
uint32_t routeFrameMsg(CFrameMsg& msg, uint16_t tierDepth, const char* name, Mailbox* const* children,
                       uint16_t childCount, ProcessSelf&& processSelf)
{
    if (tierDepth >= kFrameIDTiers) {
        framemsg::reportTierDepthOutOfBounds();
        return processSelf(msg);
    }
    const uint16_t n = msg.mTargetFID.mTier[tierDepth];
    if (n == 0) {
        return processSelf(msg);
    }
    if (n < childCount) {
        Mailbox* child = children[n];
        if (child != nullptr) {
            return child->deliver(msg);
        }
        framemsg::reportTargetPointerNull(msg, name);
        return kIOCTargetPointerNULL;
    }
    if (msg.mOpType != kIOCOpTypeRegister) {
        framemsg::reportTargetTIDOutOfBounds(msg, name);
    }
    return kIOCTargetTIDOutOfBounds;
}

// A message for an object that a container knows by the frame identifier it
// recorded when the object registered through one of its children: the
// identifier becomes the message's target and the child at the container's
// tier of it delivers the message; 3 without that child, 4 beyond the
// table. A container deeper than the tree reports it and reads the root
// tier.
template <class Mailbox>
uint32_t deliverAtRecordedFrameID(CFrameMsg& msg, const CFrameID& fid, uint16_t tierDepth, Mailbox* const* children,
                                  uint16_t childCount)
{
    msg.mTargetFID = fid;
    if (tierDepth >= kFrameIDTiers) {
        framemsg::reportTierDepthReturningRoot();
        tierDepth = 0;
    }
    const uint16_t tier = fid.mTier[tierDepth];
    if (tier >= childCount) return kIOCTargetTIDOutOfBounds;
    Mailbox* child = children[tier];
    return child != nullptr ? child->deliver(msg) : uint32_t(kIOCTargetPointerNULL);
}
