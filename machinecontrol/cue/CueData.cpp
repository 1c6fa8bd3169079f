/*
 * Holds one machine's cue state as registered parameters and turns sets and recalls into custom
 * action messages. A set enters at setAbs, which either changes a parameter and announces it or,
 * for clip and folder, only forwards the request. Messages enter through deliver and processMsg;
 * learn copies live values into a register slot, and recall replays a slot mostly through the same
 * set paths, so it has the same side effects. Replies come back in the sent message object, so a
 * query must be fully delivered before its words are read. The XML methods touch register slots,
 * not live values.
 */
#include "machinecontrol/cue/CueData.h"

#include <initializer_list>

#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemReg.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"

namespace {

// The custom actions of the cue data, sent and received.
enum eCueAction : int16_t {
    kMarkInStatus = 9,
    kMarkInPoint = 10,
    kMarkOutPoint = 11,
    kJoinGang = 28,
    kLeaveGangOf = 29,
    kGangEnable = 31,
    kLeaveServerGang = 33,
    kLeaveAnyGang = 35,
    // Received here, as are kClearSelection, kLearn, kRecall and kStateXml: customAction has a
    // case for these five and fails the rest, which this code only sends.
    kGangOwner = 36,
    // A query whose reply is read from mArg[1]; the replies to kServerChannel and kSuiteQuery are
    // read from mArg[0].
    kGangInfo = 37,
    kSuiteCue = 38,
    kLoopToPanels = 41,
    kLoopToChannel = 42,
    kPresetOut = 43,
    kEventMarkIn = 44,
    kLoadClip = 45,
    kClearSelection = 46,
    kLearn = 47,
    kRecall = 48,
    kStateXml = 49,
    kSuiteQuery = 51,
    kFolder = 52,
    kServerChannel = 53,
};

// Type tags of the value slots.
constexpr uint32_t kTagU16 = 1;
constexpr uint32_t kTagU32 = 3;
constexpr uint32_t kTagSet = 4;
constexpr uint32_t kTagBool = 6;

constexpr uint16_t kMachines = 38;
constexpr uint32_t kNoRegister = kRegNone;

// False for 0 (not ganged) and for 0xFFFF (gang primary), so one test tells a member's primary
// from both special values of the gang parameter.
bool isMachine(uint32_t m) { return m >= 1 && m <= kMachines; }

// The E-MEM's rule: 1004 and above, other than 1023, are 999.
uint32_t normalise(uint32_t reg) { return reg >= kRegCount && reg != kNoRegister ? 999u : reg; }

uint16_t machineOf(const CDeviceID& did) {
    uint32_t a = 0, m = 0, c = 0;
    did.decodeMachine(a, m, c);
    return uint16_t(m);
}

constexpr const char* kSelected = "Selected_ID";
constexpr const char* kLoop = "Loop_Enable";
constexpr const char* kMarkIn = "Mark_In_Point";
constexpr const char* kMarkOut = "Mark_Out_Point";
constexpr const char* kFolderName = "Loaded_Folder_Name";
constexpr const char* kClipName = "Loaded_Clip_Name";
constexpr const char* kPrimary = "Pri_Gang_Machine";
constexpr const char* kDatatype = "dAdt";

// The text of a "param" child; false for a missing or empty element.
bool paramText(CNVXmlNodeRef node, const char* name, std::string& text) {
    // On false the caller's text is left untouched; the substitute relies on this to keep an
    // item's value when its element is missing.
    if (node.isNull()) return false;
    ParamBasicXML param(name, kDatatype, "");
    if (!CNVXmlDoc::instance().readParamNode(node, param)) return false;
    text = param.value;
    return true;
}

// A name the element's text would not give back as it was (the parser drops
// a text of blanks only and reads a carriage return as a line feed) is also
// kept whole in this attribute, which the parser gives back exactly.
constexpr const char* kExactText = "text";

// "Reel 1" passes; " ", an empty text and "a\rb" do not. The default clip and folder name is a
// single blank, so even a slot that was never learned needs the attribute.
bool survivesAsText(const std::string& text) {
    return text.find_first_not_of(" \t\n") != std::string::npos && text.find('\r') == std::string::npos;
}

// A name element's value: its exact text when it has one, else its text.
bool nameText(CNVXmlNodeRef node, const char* name, std::string& text) {
    if (node.isNull()) return false;
    // The attribute is tested for presence, not content, so a name saved as empty is read back as
    // empty instead of counting as missing.
    const pugi::xml_attribute exact = node.node().find_child_by_attribute("param", "name", name).attribute(kExactText);
    if (exact) {
        text = exact.value();
        return true;
    }
    return paramText(node, name, text);
}

}  // namespace

// ---- life ----

CCueData::CCueData(const CDeviceID& did, const CFrameID& fid, ObjMap* objMap)
    : CFrFeatureXmlContainer(did, fid, "CueData", "1"),
      mMachineMap(objMap),
      mMachine(machineOf(did)),
      mCueSelect(kPIDCueSelectID, false, 0, 0, 0xFFFF),
      mLoop(kPIDExtDevLoop, false, false),
      mMarkInStatus(kPIDMarkInStatus, false, 0, 0, 2),
      mMarkIn(kPIDMarkInPoint, false, 0u, 0u, 0xFFFFFFFFu),
      mMarkOut(kPIDMarkOutPoint, false, 0u, 0u, 0xFFFFFFFFu),
      mClipName(kPIDLoadedClipName, " "),
      mFolder(kPIDCurrentFolder, " "),
      mPrimaryGang(kPIDExtDevicePrimaryGangDevice, false, 0, 0, 0xFFFF) {
    mName = "CueData";
    mIDText = std::to_string(mMachine);
    // Without a registry the parameters still serve direct calls, learn, recall and XML; the
    // destructor makes the same test.
    if (!mMachineMap) return;
    // These two have no case in setAbs. The six in the loop below do, and are registered as
    // feature objects with this object as their owner.
    mMachineMap->registerObj(mDID, &mCueSelect, this);
    mMachineMap->registerObj(mDID, &mMarkInStatus, this);
    for (CParam* p : std::initializer_list<CParam*>{&mLoop, &mMarkIn, &mMarkOut, &mClipName, &mFolder, &mPrimaryGang})
        mMachineMap->registerFeatureObj(mDID, p, this);
}

CCueData::~CCueData() {
    if (!mMachineMap) return;
    // The registry was given pointers to members of this object, so each parameter registered in
    // the constructor has to be in this list too. A parameter added there must be added here.
    for (uint16_t pid : {kPIDCueSelectID, kPIDExtDevLoop, kPIDMarkInStatus, kPIDMarkInPoint, kPIDMarkOutPoint,
                         kPIDLoadedClipName, kPIDCurrentFolder, kPIDExtDevicePrimaryGangDevice})
        mMachineMap->unregisterObj(pid, mDID);
}

// ---- sending ----

CFrameMsg CCueData::message(int16_t action, uint16_t machine) const {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    // Machine 0 stands for the own machine, which is what the default argument gives. A caller
    // that means another machine must therefore check its number first, or the message comes back
    // to this one.
    msg.mTargetDID = CDeviceID(kDIDMachine, 2, machine ? machine : mMachine, 0);
    msg.mSenderDID = mDID;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    return msg;
}

// The message is passed by reference because handlers write their reply words and status into it.
// With neither a router nor a resource manager the result is kIOCTargetNotResolved, which the
// queries here treat as no answer.
uint32_t CCueData::send(CFrameMsg& msg) {
    if (mRouter) return mRouter->deliver(msg);
    ResourceMgr* rm = ResourceMgr::instance();
    return rm ? rm->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

namespace {

CFrameMsg& withValue(CFrameMsg& msg, uint32_t tag, uint32_t value) {
    msg.mArg[0] = value;
    msg.mArgType = tag;
    return msg;
}

}  // namespace

void CCueData::publishMarkInStatus() {
    CFrameMsg msg = message(kMarkInStatus);
    send(withValue(msg, kTagU16, mMarkInStatus.get()));
}

void CCueData::notifySuiteCue(uint16_t value1, uint16_t value2) {
    CFrameMsg query = message(kSuiteQuery);
    // The reply word is read as a signed 16-bit number: 0xFFFF becomes -1 and ends the call, as a
    // failed query does, while suite 0 is valid and gets the message.
    const int32_t suite = send(query) == kIOCSuccess ? int16_t(query.mArg[0]) : -1;
    if (suite < 0) return;
    CFrameMsg msg = message(kSuiteCue);
    msg.mTargetDID = CDeviceID(kDIDCue, 0, uint32_t(suite), 0);
    msg.mArg[0] = mMachine;
    msg.mArg[1] = value1;
    msg.mArg[3] = value2;
    msg.mArgType = kTagU16;
    send(msg);
}

// ---- sets ----

uint16_t CCueData::setAbs(CPISetData* set) {
    if (set == nullptr) return 0;
    switch (set->mPID) {
        case kPIDExtDevLoop: {
            const uint16_t result = mLoop.setAbs(set);
            // The flag is read back after the set, so channel and panels hear the value the
            // parameter really holds, even if the set was not taken as sent.
            const uint32_t on = mLoop.get() ? 1u : 0u;
            CFrameMsg toChannel = message(kLoopToChannel);
            send(withValue(toChannel, kTagBool, on));
            CFrameMsg toPanels = message(kLoopToPanels);
            send(withValue(toPanels, kTagBool, on));
            return result;
        }
        case kPIDLoadedClipName: {
            // The name is only requested here; mClipName stays as it is until setLoadedClipName
            // writes it. The 0 in mArg[1] marks an ordinary load, where a recall sends 1.
            CFrameMsg msg = message(kLoadClip);
            msg.mText = set->getString();
            msg.mTextType = kMsgTextPayload;
            msg.mArg[1] = 0;
            msg.mArgType = kTagBool;
            send(msg);
            return 0;
        }
        case kPIDMarkInPoint:
            return setMarkIn(*set);
        case kPIDCurrentFolder: {
            CFrameMsg msg = message(kFolder);
            // The message carries the caller's own set by pointer, which works because delivery
            // ends before send returns. Queued delivery would need a copy. As with the clip, the
            // live folder is not changed here.
            msg.mSetData = set;
            msg.mDataType = kMsgDataSetData;
            send(msg);
            return 0;
        }
        case kPIDExtDevicePrimaryGangDevice:
            return setPrimaryGangDevice(*set);
        case kPIDMarkOutPoint:
            return setMarkOut(*set);
        default:
            return 0;
    }
}

uint16_t CCueData::setMarkIn(CPISetData& set) {
    uint16_t result = 0;
    // Absolute and relative sets are the only commands taken; any other returns 3 before a value
    // changes or a message goes out.
    if (set.mSetCommand == kSetCmdAbs)
        result = mMarkIn.setAbs(&set);
    else if (set.mSetCommand == kSetCmdRel)
        result = mMarkIn.setRel(&set);
    else
        return 3;
    // The status follows the resulting point, not the requested one: a relative set that ends at 0
    // gives status 0, any other point gives 1. It is written before the sends so that handlers
    // already see point and status agree.
    write(mMarkInStatus, uint16_t(mMarkIn.get() != 0 ? 1 : 0));
    const uint32_t point = mMarkIn.get();
    CFrameMsg toChannel = message(kEventMarkIn);
    send(withValue(toChannel, kTagU32, point));
    CFrameMsg toPanels = message(kMarkInPoint);
    send(withValue(toPanels, kTagU32, point));
    publishMarkInStatus();
    return result;
}

uint16_t CCueData::setMarkOut(CPISetData& set) {
    uint16_t result = 0;
    if (set.mSetCommand == kSetCmdAbs)
        result = mMarkOut.setAbs(&set);
    else if (set.mSetCommand == kSetCmdRel)
        result = mMarkOut.setRel(&set);
    else
        return 3;
    CFrameMsg msg = message(kMarkOutPoint);
    send(withValue(msg, kTagU32, mMarkOut.get()));
    return result;
}

uint16_t CCueData::setPrimaryGangDevice(CPISetData& set) {
    // Three outcomes: a machine number joins that gang, 0 leaves the present one if its primary is
    // a machine, and anything else changes nothing. Setting the value already held returns at once
    // without messages.
    const uint16_t n = set.getUInt16();
    // The old primary is kept in a local because the messages below may run code that writes
    // mPrimaryGang; the leave and the rollback both need the earlier value.
    const uint16_t c = mPrimaryGang.get();
    if (n == c) return 0;
    if (isMachine(n)) {
        CFrameMsg leave = message(kLeaveAnyGang);
        send(leave);
        // A member moving to another primary leaves the one it had, which
        // would otherwise go on counting it.
        if (isMachine(c)) leaveGangOf(c);
        CFrameMsg info = message(kGangInfo);
        // An unanswered query counts as 0, here and for the channel number, and the join still
        // goes out.
        const uint32_t gangInfo = send(info) == kIOCSuccess ? info.mArg[1] : 0u;
        CFrameMsg channel = message(kServerChannel);
        const uint16_t channelNumber = send(channel) == kIOCSuccess ? uint16_t(channel.mArg[0]) : uint16_t(0);
        CFrameMsg join = message(kJoinGang, n);
        join.mArg[0] = gangInfo;
        join.mArg[1] = mMachine;
        join.mArg[3] = channelNumber;
        join.mArgType = kTagU32;
        // The new primary is stored before the join is sent, so code run by the join already sees
        // it. On refusal c is written back; the returned value is still that of this set, so the
        // refusal shows only in the parameter.
        const uint16_t result = mPrimaryGang.setAbs(&set);
        // The primary refuses by its result or by its reply word.
        if (send(join) != kIOCSuccess || join.mHandlerStatus != 0) write(mPrimaryGang, c);
        return result;
    }
    // With 0xFFFF held, a 0 does not pass this test and the parameter keeps its value. A machine
    // that is itself a primary is released by the kLeaveAnyGang message instead, as recallRegister
    // does.
    if (n == 0 && isMachine(c)) {
        leaveGangOf(c);
        return mPrimaryGang.setAbs(&set);
    }
    return 0;
}

// The server gang's id goes first (the own panel manager sets 0 for this
// machine), then the primary hears the leave.
void CCueData::leaveGangOf(uint16_t primary) {
    // The machine test also protects the shift below, since machine 0 would give a negative shift
    // count.
    if (getServerGangId() != 0 && isMachine(mMachine)) {
        // One bit per machine, machine 1 being the lowest, split over two 32-bit words. For
        // machine 35 the bit is 1 << 34, so mArg[1] is 0 and mArg[2] is 4.
        const uint64_t own = uint64_t(1) << (mMachine - 1);
        CFrameMsg msg = message(kLeaveServerGang);
        msg.mArg[0] = 0;
        msg.mArg[1] = uint32_t(own);
        msg.mArg[2] = uint32_t(own >> 32);
        msg.mArgType = kTagSet;
        send(msg);
    }
    CFrameMsg channel = message(kServerChannel);
    const uint16_t channelNumber = send(channel) == kIOCSuccess ? uint16_t(channel.mArg[0]) : uint16_t(0);
    CFrameMsg leave = message(kLeaveGangOf, primary);
    leave.mArg[0] = mMachine;
    leave.mArg[1] = channelNumber;
    leave.mArgType = kTagU16;
    send(leave);
}

void CCueData::changePrimaryGangDevice(uint16_t value) {
    // Passing a set object picks the overload that sends the gang messages; the one taking a plain
    // number only writes the parameter.
    CPISetData set(kPIDExtDevicePrimaryGangDevice, mDID.getIDValue(), kSetCmdAbs, true);
    set.setUInt16(value);
    setPrimaryGangDevice(set);
}

void CCueData::clearGang() {
    if (isMachine(mMachine)) changePrimaryGangDevice(0);
}

// ---- learn and recall ----

void CCueData::learnRegister(uint32_t reg, bool withGang) {
    const uint32_t r = normalise(reg);
    if (r == kNoRegister) return;
    const CEMemReg slot(r, 0);
    // Learning copies live values and sends nothing. The mark-in status is not stored, because a
    // recall derives it again from the mark-in point.
    mCueSelect.setRegisterValue(slot, mCueSelect.get());
    mLoop.setRegisterValue(slot, mLoop.get());
    mMarkIn.setRegisterValue(slot, mMarkIn.get());
    mMarkOut.setRegisterValue(slot, mMarkOut.get());
    mFolder.setRegisterValue(slot, mFolder.get());
    mClipName.setRegisterValue(slot, mClipName.get());
    // Learning without the gang stores 0 rather than keeping the slot's old primary, so a later
    // recall with the gang from this slot takes a member out of its gang.
    mPrimaryGang.setRegisterValue(slot, withGang ? mPrimaryGang.get() : uint16_t(0));
}

void CCueData::recallRegister(uint32_t reg, bool withGang) {
    const uint32_t r = normalise(reg);
    // The none register has no slot: nothing is read, nothing changes.
    if (r == kNoRegister) return;
    const CEMemReg slot(r, 0);
    // Read before the first message goes out: delivery is synchronous, and the channel can write
    // the folder through setCurrentFolder, which would spoil the comparison below.
    const std::string current = mFolder.get();
    // The selection is set directly, without a message. The remaining values go through setAbs or
    // their own messages so that the machine follows.
    mCueSelect.set(mCueSelect.registerValue(slot));
    const bool loop = mLoop.registerValue(slot);
    const uint32_t in = mMarkIn.registerValue(slot);
    const uint32_t out = mMarkOut.registerValue(slot);
    const std::string folder = mFolder.getRegisterValue(slot);
    const std::string clip = mClipName.getRegisterValue(slot);
    const uint32_t did = mDID.getIDValue();

    CPISetData markIn(kPIDMarkInPoint, did, kSetCmdAbs, true);
    markIn.setUInt32(in);
    setAbs(&markIn);
    CPISetData markOut(kPIDMarkOutPoint, did, kSetCmdAbs, true);
    markOut.setUInt32(out);
    setAbs(&markOut);
    // A recall with the gang restores only selection, marks, loop and gang; folder, clip and
    // preset are left alone.
    if (!withGang) {
        if (folder != current) {
            CPISetData folderSet(kPIDCurrentFolder, did, kSetCmdAbs, true);
            folderSet.setString(folder);
            setAbs(&folderSet);
        }
        // Built here and not sent through setAbs, because that path always puts 0 in mArg[1] and a
        // recall needs 1. It follows the folder request, so the folder is asked for before its
        // clip.
        CFrameMsg load = message(kLoadClip);
        load.mText = clip;
        load.mTextType = kMsgTextPayload;
        load.mArg[1] = 1;
        load.mArgType = kTagBool;
        send(load);
        // A mark-out of 0 means none is set, so no preset is sent for it.
        if (out != 0) {
            CFrameMsg preset = message(kPresetOut);
            send(withValue(preset, kTagU32, out));
        }
    }
    CPISetData loopSet(kPIDExtDevLoop, did, kSetCmdAbs, true);
    loopSet.setBool(loop);
    setAbs(&loopSet);

    if (withGang) {
        // The slot can hold three kinds of value: 0xFFFF sends the leave message and ends, 1 to 38
        // joins and then enables that gang, and 0 only leaves. With 7 stored,
        // changePrimaryGangDevice(7) runs first and kGangEnable then goes to machine 7.
        const uint16_t primary = mPrimaryGang.registerValue(slot);
        if (primary == kLeaveGang) {
            CFrameMsg leave = message(kLeaveAnyGang);
            send(leave);
            return;
        }
        // Does nothing when the machine already follows this primary, yet the enable below is
        // still sent, so recalling the same cue again enables the gang again.
        changePrimaryGangDevice(primary);
        // Machine 0 is no machine: there is no one to enable.
        if (isMachine(primary)) {
            CFrameMsg enable = message(kGangEnable, primary);
            send(withValue(enable, kTagBool, 1));
        }
        return;
    }
    // A machine that is a primary needs the message, since changePrimaryGangDevice(0) has no
    // effect while 0xFFFF is held. For a member, the other branch sends the leave messages and
    // stores 0.
    if (mPrimaryGang.get() == kLeaveGang) {
        CFrameMsg leave = message(kLeaveAnyGang);
        send(leave);
    } else {
        changePrimaryGangDevice(0);
    }
}

// ---- messages ----

uint32_t CCueData::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CCueData::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeSetParam:
            return setParamValue(msg);
        case kIOCOpTypeGetParamObject:
            msg.mResultParam = mMachineMap ? mMachineMap->getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(),
                                                                            uint32_t(msg.mCPID))
                                           : nullptr;
            return msg.mResultParam ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeOpActionCustom:
            return customAction(msg);
        case kIOCOpTypeIOCReadySet:
            return kIOCSuccess;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

uint32_t CCueData::customAction(CFrameMsg& msg) {
    switch (msg.mCustomAction) {
        case kGangOwner: {
            const uint32_t reg = msg.mArg[0] & 0xFFFFu;
            // Numbers above 999 ask for the live primary and are not mapped to slot 999 as learn
            // and recall do. Register 5 reads slot 5, while 0xFFFF answers with the primary held
            // now. The reply goes to mArg[1], leaving the register in mArg[0].
            msg.mArg[1] = reg > 999 ? mPrimaryGang.get() : mPrimaryGang.registerValue(CEMemReg(reg, 0));
            msg.mArgType = kTagU16;
            return kIOCSuccess;
        }
        case kClearSelection:
            mCueSelect.set(0);
            return kIOCSuccess;
        // The cue puts withGang in the word after the first flag.
        case kLearn:
            learnRegister(msg.mArg[0] & 0xFFFFu, (msg.mArg[2] & 0xFFu) != 0);
            return kIOCSuccess;
        case kRecall:
            recallRegister(msg.mArg[0] & 0xFFFFu, (msg.mArg[2] & 0xFFu) != 0);
            return kIOCSuccess;
        case kStateXml:
            return saveOrLoad(msg);
        default:
            return kIOCFail;
    }
}

uint32_t CCueData::saveOrLoad(CFrameMsg& msg) {
    // The low byte of mArg[0] chooses: nonzero writes the object, zero looks it up and reads it.
    // Without an element nothing is done and the answer is still success.
    if (msg.mXmlElement) {
        if ((msg.mArg[0] & 0xFFu) != 0)
            xmlBeginObject(*msg.mXmlElement, *this);
        else
            xmlFindObject(*msg.mXmlElement, *this);
    }
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

// ---- the register's XML ----

void CCueData::writeXml(CNVXmlNodeRef element) {
    // The register is not in the message but in the global gRegisterTarget, which has to be set
    // before a save or load is sent. The live values play no part.
    const CEMemReg slot = gRegisterTarget.getRegRef();
    ParamBasicXML first(kSelected, kDatatype, std::to_string(mCueSelect.registerValue(slot)));
    writeParamBasicXML(element, first);
    // Mark points are written as signed numbers, so 0xFFFFFFFF becomes "-1"; readXml therefore has
    // to parse them with parseUInt32Bits and not as plain unsigned text.
    const struct {
        const char* name;
        std::string text;
    } rest[] = {
        {kLoop, mLoop.registerValue(slot) ? "true" : "false"},
        {kMarkIn, std::to_string(int32_t(mMarkIn.registerValue(slot)))},
        {kMarkOut, std::to_string(int32_t(mMarkOut.registerValue(slot)))},
        {kFolderName, mFolder.getRegisterValue(slot)},
        {kClipName, mClipName.getRegisterValue(slot)},
        {kPrimary, std::to_string(mPrimaryGang.registerValue(slot))},
    };
    for (const auto& item : rest) {
        ParamBasicXML param(item.name, kDatatype, item.text);
        xmlWriteParamNode(element, param);
        // The exact text goes on the parent of the written node, which has to be the "param"
        // element, because nameText looks for the attribute there.
        if (!param.node.isNull() && !survivesAsText(item.text))
            param.node.node().parent().append_attribute(kExactText).set_value(item.text.c_str());
    }
}

// A missing, empty or unreadable element leaves its slot as it was.
void CCueData::readXml(CNVXmlNodeRef element) {
    // Only the slot changes, and no message is sent; the loaded values take effect when the
    // register is recalled. Each parser runs only if its text was found, so a value left in u16 or
    // u32 by an earlier element is never stored for a later one.
    const CEMemReg slot = gRegisterTarget.getRegRef();
    std::string text;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    bool flag = false;
    if (paramText(element, kSelected, text) && nvxml::parseUInt16(text, u16)) mCueSelect.setRegisterValue(slot, u16);
    if (paramText(element, kLoop, text) && nvxml::parseBool(text, flag)) mLoop.setRegisterValue(slot, flag);
    if (paramText(element, kMarkIn, text) && nvxml::parseUInt32Bits(text, u32)) mMarkIn.setRegisterValue(slot, u32);
    if (paramText(element, kMarkOut, text) && nvxml::parseUInt32Bits(text, u32)) mMarkOut.setRegisterValue(slot, u32);
    if (nameText(element, kFolderName, text)) mFolder.setRegisterValue(slot, text);
    if (nameText(element, kClipName, text)) mClipName.setRegisterValue(slot, text);
    if (paramText(element, kPrimary, text) && nvxml::parseUInt16(text, u16)) mPrimaryGang.setRegisterValue(slot, u16);
}

// ---- the substitute ----

CCueDataSubstitute::CCueDataSubstitute()
    : mItems{{kSelected, "0", "0"},       {kLoop, "false", "false"}, {kMarkIn, "0", "0"}, {kMarkOut, "0", "0"},
             {kFolderName, " ", " "}, {kClipName, " ", " "},     {kPrimary, "0", "0"}} {}

uint32_t CCueDataSubstitute::processMsg(CFrameMsg& msg) {
    if (msg.mOpType != kIOCOpTypeOpActionCustom || msg.mCustomAction != kStateXml) return kIOCTargetPointerNULL;
    if (msg.mXmlElement) {
        if ((msg.mArg[0] & 0xFFu) != 0)
            xmlBeginObject(*msg.mXmlElement, *this, "CueData", "1");
        else
            xmlFindObject(*msg.mXmlElement, *this, "CueData", "1");
    }
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

// Only items away from their defaults are written: none ever are.
void CCueDataSubstitute::writeXml(CNVXmlNodeRef element) {
    for (const Item& item : mItems) {
        // A fresh object writes nothing, as each value equals its default. A load replaces values
        // in this same object, so an empty save depends on using one that has loaded nothing.
        if (item.value == item.byDefault) continue;
        ParamBasicXML param(item.name, kDatatype, item.value);
        xmlWriteParamNode(element, param);
    }
}

void CCueDataSubstitute::readXml(CNVXmlNodeRef element) {
    // The result of paramText can be ignored: a missing or empty element leaves the item's value
    // as it was.
    for (Item& item : mItems) paramText(element, item.name, item.value);
}
