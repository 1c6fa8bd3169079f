/*
 * Keeps a level group and an association state for each sublevel of a suite and answers which
 * level a device is on. The constructor builds one pair per device and registers it under the
 * device's identifier wrapped in the suite profile's kind. The set methods go through runSet,
 * which finds the parameter, applies the command and lets afterParamSet bring the other half of
 * the pair into line and notify the master. findEntry reads back the bit layout that the
 * constructor writes, so the two must change together. Saving and loading walk the stored entries,
 * then hand the same XML node to the master.
 */
#include "suite/EMemSublevelToLevelMap.h"

#include <cstdio>
#include <new>
#include <sstream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "suite/PreferenceFrame.h"
#include "suite/SuiteProfile.h"

// One flag for the whole process, not per map: after the first plain identifier, no map prints the
// notice again.
std::atomic<bool> CEMemSublevelToLevelMap::sSawPlainDID{false};

namespace {

// This value lies inside the level range of 0 to 33 that most entries get. Partitions are built
// with a maximum of 32, which leaves it out.
constexpr int16_t kUnassigned = 33;

// Puts the kind in the top byte, where findEntry looks for it; the low 24 bits stay free for
// numbers and marker bits.
uint32_t kindBits(uint32_t kind) { return kind << 24; }

// A partition's default level: the M/E's primary, then its secondary.
constexpr int16_t kPartitionLevels[12] = {0, 1, 2, 3, 4, 5, 25, 26, 27, 28, 29, 30};
// Still-store outputs 1 to 6: "ISTORE 1" to "ISTORE 6".
constexpr int16_t kStillStoreLevels[6] = {18, 22, 19, 23, 20, 24};

// Slots 0 to 4 carry their own number and slot 5 stands for M/E number 10; meSlot does the
// reverse.
uint32_t meNumberOfSlot(int slot) { return slot == 5 ? 10u : uint32_t(slot); }

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

// The low four bits of the profile's identifier are the suite number, which goes into the cue's
// identifier from bit 8 up. The registry must outlive this map, because the destructor unregisters
// through it. The owner may be null; sets then run without its mutex.
CEMemSublevelToLevelMap::CEMemSublevelToLevelMap(const CDeviceID& profileDID, const CFrameID& fid, ObjMap& registry,
                                                 CSuiteProfile* owner, int surface)
    : CFrFeatureXmlContainer(profileDID, fid, "EmemLevelGroups", "1"),
      mRegistry(registry),
      mOwner(owner),
      mSurface(int16_t(surface)),
      mSuite(profileDID.getIDValue() & 0xFu) {
    mName = "CEMemSublevelToLevelMap";
    // The singles are made first and registered last.
    make(mRmem, CDeviceID(kindBits(kDIDRouterSuite) | (1u << 4)), "Rmem", kUnassigned, 33, 0, 0, 2, false, false);
    make(mMacro, CDeviceID(kindBits(kDIDMacroMgr) | (1u << 12)), "Macro", 13, 33, 1, 0, 2, false, false);
    make(mCue, CDeviceID(kindBits(kDIDCue) | 1u | (mSuite << 8)), "Cue", 21, 33, 1, 0, 2, false, false);
    for (int slot = 0; slot < kMESlots; ++slot) {
        const uint32_t me = meNumberOfSlot(slot);
        const std::string name = "ME_" + std::to_string(slot + 1);
        make(mME[slot], CDeviceID(kindBits(kDIDME) | me | (1u << 4)), name, 14, 33, 1, 0, 2, false, true);
        // The level table holds six primaries, then six secondaries. Slot 2 therefore takes index
        // 2, level 2, for its first partition and index 2 + 6 = 8, level 27, for its second. The
        // state is read-only, with 3 as its default, minimum and maximum.
        for (int p = 0; p < kPartitions; ++p)
            make(mPartition[slot][p], CDeviceID(kindBits(kDIDMEPartition) | me | (uint32_t(p) << 4) | (1u << 8)),
                 name + "_Part_" + std::to_string(p + 1), kPartitionLevels[slot + 6 * p], 32, 3, 3, 3, true, true);
    }
    for (int i = 0; i < kDves; ++i)
        make(mDve[i], CDeviceID(kindBits(kDIDDve) | uint32_t(i) | (1u << 4)), "DVE_" + std::to_string(i + 1),
             kUnassigned, 33, 2, 0, 2, false, true);
    for (int i = 0; i < kBkgdGens; ++i)
        make(mBkgd[i], CDeviceID(kindBits(kDIDBkgdGen) | uint32_t(i) | (1u << 4)), "Bkgd_" + std::to_string(i + 1),
             12, 33, 1, 0, 2, false, true);
    for (int i = 0; i < kStillStoreOutputs; ++i) {
        // Two outputs share a channel, both counted from 1: i = 3 gives channel 2, output 2, named
        // "SS_4", on level 23. findEntry turns that pair back into 2 * (2 - 1) + 2 - 1 = 3.
        const uint32_t channel = uint32_t(i / 2 + 1), output = uint32_t(i % 2 + 1);
        make(mStillStore[i], CDeviceID(kindBits(kDIDStillStoreOutput) | channel | (output << 4) | (1u << 8)),
             "SS_" + std::to_string(i + 1), kStillStoreLevels[i], 33, 1, 0, 2, false, true);
    }
    // Machine numbers start at 1 and index the array directly, so slot 0 is never built. Walks
    // over the array therefore start at mMachine + 1.
    for (int n = 1; n <= kMachines; ++n)
        make(mMachine[n], CDeviceID(kindBits(kDIDMachine) | 2u | (uint32_t(n) << 4) | (1u << 12)),
             "Ostrela_" + std::to_string(n), 21, 33, 1, 0, 2, false, true);
    for (int i = 0; i < kAuxBuses; ++i) {
        // Indexes 0 to 34 start on level 15 with state 1; from index 35, named "Aux_36", a bus
        // starts unassigned with state 0.
        const bool assigned = i < 35;
        make(mAux[i], CDeviceID(kindBits(kDIDAuxVVK) | uint32_t(i) | (1u << 8)), "Aux_" + std::to_string(i + 1),
             assigned ? 15 : kUnassigned, 33, assigned ? 1 : 0, 0, 2, false, true);
    }
    for (int i = 0; i < kGpiOutputs; ++i)
        make(mGpi[i], CDeviceID(kindBits(kDIDGPIOut) | uint32_t(i) | (1u << 8)), "GPI_" + std::to_string(i + 1), 16,
             33, 1, 0, 2, false, true);
    for (int i = 0; i < kPBusDevices; ++i)
        make(mPBus[i], CDeviceID(kindBits(kDIDPBus2Device) | uint32_t(i) | (1u << 4)),
             "PBus_" + std::to_string(i + 1), 17, 33, 1, 0, 2, false, true);
    for (int i = 0; i < kMatchDefs; ++i)
        make(mMatchDef[i], CDeviceID(kindBits(kDIDMatchDef) | uint32_t(i) | (1u << 4)),
             "MatchDef_" + std::to_string(i + 1), kUnassigned, 33, 0, 0, 0, false, true);
    for (int i = 0; i < kSetDefs; ++i)
        make(mSetDef[i], CDeviceID(kindBits(kDIDSetDef) | uint32_t(i) | (1u << 4)), "SetDef_" + std::to_string(i + 1),
             kUnassigned, 33, 0, 0, 0, false, true);
    for (Entry* single : {&mRmem, &mMacro, &mCue}) registerEntry(*single);
}

CEMemSublevelToLevelMap::~CEMemSublevelToLevelMap() {
    // Takes the parameters out of the registry while they still exist, since the entries release
    // them after this body. The wrapped identifier has to match the one registerEntry used, or the
    // registry would be left with pointers to freed parameters.
    for (const CDeviceID& did : sublevels()) {
        const CDeviceID form(kDIDSuiteProfileForDevice, did);
        mRegistry.unregisterObj(kPIDEMemLevel, form);
        mRegistry.unregisterObj(kPIDSublevelAssociationState, form);
    }
}

void CEMemSublevelToLevelMap::make(Entry& entry, const CDeviceID& did, const std::string& suffix, int16_t level,
                                   int16_t levelMax, int16_t state, int16_t stateMin, int16_t stateMax,
                                   bool stateReadOnly, bool registered) {
    // The identifier is recorded even if an allocation below fails. The nothrow new then leaves a
    // null parameter, which registerEntry, the getters and the XML walks test for.
    entry.did = did;
    const std::string levelName = preferences::elementName(kPIDEMemLevel, suffix);
    const std::string stateName = preferences::elementName(kPIDSublevelAssociationState, suffix);
    entry.level.reset(new (std::nothrow) CEMemLevelGroupParam(kPIDEMemLevel, false, level, 0, levelMax,
                                                              levelName.c_str()));
    entry.state.reset(new (std::nothrow) CSublevelAssociationParam(kPIDSublevelAssociationState, stateReadOnly,
                                                                   state, stateMin, stateMax, stateName.c_str()));
    // A caller that passes false must call registerEntry itself later, as the constructor does for
    // the three singles.
    if (registered) registerEntry(entry);
}

// Level and state go in under the same wrapped identifier and are told apart by their PID.
void CEMemSublevelToLevelMap::registerEntry(Entry& entry) {
    const CDeviceID form(kDIDSuiteProfileForDevice, entry.did);
    if (entry.level) mRegistry.registerFeatureObj(form, entry.level.get(), this);
    if (entry.state) mRegistry.registerFeatureObj(form, entry.state.get(), this);
}

// Lists partitions and DVE channels too, which forEachStored leaves out, because the destructor
// has to reach each registered entry. A device group added to the constructor must be added here
// as well, or its parameters stay registered after the map is gone.
std::vector<CDeviceID> CEMemSublevelToLevelMap::sublevels() const {
    std::vector<CDeviceID> out;
    out.reserve(kSublevels);
    for (int slot = 0; slot < kMESlots; ++slot) {
        out.push_back(mME[slot].did);
        for (const Entry& p : mPartition[slot]) out.push_back(p.did);
    }
    const auto add = [&out](const Entry* first, int count) {
        for (int i = 0; i < count; ++i) out.push_back(first[i].did);
    };
    add(mDve, kDves);
    add(mBkgd, kBkgdGens);
    add(mStillStore, kStillStoreOutputs);
    add(mMachine + 1, kMachines);
    add(mAux, kAuxBuses);
    add(mGpi, kGpiOutputs);
    add(mPBus, kPBusDevices);
    add(mMatchDef, kMatchDefs);
    add(mSetDef, kSetDefs);
    for (const Entry* single : {&mRmem, &mMacro, &mCue}) out.push_back(single->did);
    return out;
}

// ---- lookups ----

int CEMemSublevelToLevelMap::meSlot(uint32_t me) {
    // Numbers 5 to 9 and 11 upwards have no slot and give 6, which findEntry rejects against
    // kMESlots before it indexes an array.
    if (me <= 4) return int(me);
    return me == 10 ? 5 : 6;
}

// Undoes the wrapping: if bits 16 to 23 hold 0x21 and the low half holds 0x0103, the result is
// 0x21000103. The device's own bits 16 to 23 do not survive the trip and come back as 0. An
// identifier of any other kind is copied unchanged and answers false, so out is usable either way.
bool CEMemSublevelToLevelMap::resolveDeviceID(const CDeviceID& in, CDeviceID& out) {
    out = in;
    const uint32_t value = in.getIDValue();
    if (value >> 24 != kDIDSuiteProfileForDevice) return false;
    out = CDeviceID((value >> 16 & 0xFFu) << 24 | (value & 0xFFFFu));
    return true;
}

// Chooses the group by the kind in the top byte, then the entry by the number bits that kind uses;
// a number out of range gives null. The marker bits the constructor sets at bit 4, 8 or 12 are not
// compared. A wrapped identifier must go through resolveDeviceID first, since its top byte names
// the profile instead of the device.
const CEMemSublevelToLevelMap::Entry* CEMemSublevelToLevelMap::findEntry(const CDeviceID& did) const {
    const uint32_t value = did.getIDValue();
    const uint32_t low4 = value & 0xFu, next4 = value >> 4 & 0xFu, low8 = value & 0xFFu;
    switch (value >> 24) {
    case kDIDME: {
        const int slot = meSlot(low4);
        return slot < kMESlots ? &mME[slot] : nullptr;
    }
    case kDIDMEPartition: {
        const int slot = meSlot(low4);
        return slot < kMESlots && next4 < kPartitions ? &mPartition[slot][next4] : nullptr;
    }
    case kDIDDve:
        return low4 < kDves ? &mDve[low4] : nullptr;
    case kDIDBkgdGen:
        return low4 < kBkgdGens ? &mBkgd[low4] : nullptr;
    case kDIDStillStoreOutput:
        return low4 >= 1 && low4 <= 3 && next4 >= 1 && next4 <= 2 ? &mStillStore[2 * (low4 - 1) + next4 - 1]
                                                                   : nullptr;
    case kDIDMachine: {
        // The number fills bits 4 to 11, above the fixed 2 in the low four bits. Zero is refused
        // because slot 0 holds no parameters.
        const uint32_t machine = value >> 4 & 0xFFu;
        return machine >= 1 && machine <= kMachines ? &mMachine[machine] : nullptr;
    }
    case kDIDAuxVVK:
        return low8 < kAuxBuses ? &mAux[low8] : nullptr;
    case kDIDGPIOut:
        return low8 < kGpiOutputs ? &mGpi[low8] : nullptr;
    case kDIDPBus2Device:
        return low4 < kPBusDevices ? &mPBus[low4] : nullptr;
    case kDIDMatchDef:
        return low4 < kMatchDefs ? &mMatchDef[low4] : nullptr;
    case kDIDSetDef:
        return low4 < kSetDefs ? &mSetDef[low4] : nullptr;
    // The three singles are found by kind alone; their number bits are not looked at.
    case kDIDRouterSuite:
        return &mRmem;
    case kDIDMacroMgr:
        return &mMacro;
    case kDIDCue:
        return &mCue;
    default:
        return nullptr;
    }
}

CParamState* CEMemSublevelToLevelMap::findLevelParam(const CDeviceID& did) const {
    const Entry* entry = findEntry(did);
    return entry ? entry->level.get() : nullptr;
}

CParamState* CEMemSublevelToLevelMap::findAssociationParam(const CDeviceID& did) const {
    const Entry* entry = findEntry(did);
    return entry ? entry->state.get() : nullptr;
}

// An unknown device gets kNoLevel, the same answer as a known sublevel without a level, so a
// caller cannot tell the two apart.
int16_t CEMemSublevelToLevelMap::getLevelGroup(const CDeviceID& did) const {
    const CParamState* level = findLevelParam(did);
    return level ? level->get() : kNoLevel;
}

// Zero for an unknown device is also a real state, the one Rmem starts with.
uint16_t CEMemSublevelToLevelMap::getAssociationState(const CDeviceID& did) const {
    const CParamState* state = findAssociationParam(did);
    return state ? uint16_t(state->get()) : 0;
}

CParamState* CEMemSublevelToLevelMap::getCPIParam(const CPISetData* set) const {
    if (!set) return nullptr;
    CDeviceID did;
    // A plain identifier is still looked up as it came; it merely causes one printed line. The
    // exchange reads and sets the flag in one atomic step, so if two threads arrive together just
    // one of them prints.
    if (!resolveDeviceID(set->getDeviceID(), did) && !sSawPlainDID.exchange(true)) {
        std::ostringstream line;
        line << "CEMemSublevelToLevelMap::getCPIParam saw DID " << did << '\n';
        printLine(line.str());
    }
    switch (set->getPID()) {
    case kPIDEMemLevel:
        return findLevelParam(did);
    case kPIDSublevelAssociationState:
        return findAssociationParam(did);
    default:
        return nullptr;
    }
}

// ---- messages ----

uint32_t CEMemSublevelToLevelMap::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CEMemSublevelToLevelMap::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam: {
        uint32_t result = kIOCFail;
        // The guard is released at the end of its block, before markChanged is called. The owner
        // is marked whatever result the set gave.
        if (mOwner) {
            CSyncGuard guard(mOwner->getMutex(), INFINITE);
            result = setParamValue(msg);
        } else {
            result = setParamValue(msg);
        }
        if (mOwner) mOwner->markChanged();
        return result;
    }
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeOpActionCustom:
        switch (msg.mCustomAction) {
        case kActionLevel:
            // The device asked about is the message's sender, not its target, and its identifier
            // is used without unwrapping. The cast through uint16_t keeps a negative level from
            // filling the upper half of the argument with ones.
            msg.mArg[0] = uint32_t(uint16_t(getLevelGroup(msg.getLogicalSenderDID())));
            msg.mDataType = kMsgDataNone;
            return kIOCSuccess;
        case kActionAssociation:
            msg.mArg[0] = getAssociationState(msg.getLogicalSenderDID());
            msg.mDataType = kMsgDataNone;
            return kIOCSuccess;
        default:
            printLine("CEMemSublevelToLevelMap::processMsg unknown action " + std::to_string(msg.mCustomAction) +
                      "\n");
            return kIOCFail;
        }
    case kIOCOpTypeIOCReadySet:
        // The start-up's notice to every control unit: nothing to start.
        return framemsg::kIOCReadyIgnored;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

// Shared by the five set commands, so the pair rules apply to each of them. When no parameter
// matches, it answers 0xFFFF and nobody is notified. Otherwise the follow-up runs whatever the
// parameter answered, so the master also hears of a set that left the value as it was.
uint16_t CEMemSublevelToLevelMap::runSet(CPISetData* set, SetCommand command) {
    CParamState* param = getCPIParam(set);
    if (!param) return 0xFFFF;
    const uint16_t result = (param->*command)(set);
    afterParamSet(set->getPID(), set->getDeviceID());
    return result;
}

uint16_t CEMemSublevelToLevelMap::setAbs(CPISetData* set) { return runSet(set, &CAppObj::setAbs); }
uint16_t CEMemSublevelToLevelMap::setRel(CPISetData* set) { return runSet(set, &CAppObj::setRel); }
uint16_t CEMemSublevelToLevelMap::setDetent(CPISetData* set) { return runSet(set, &CAppObj::setDetent); }
uint16_t CEMemSublevelToLevelMap::setToFactoryDefault(CPISetData* set) {
    return runSet(set, &CAppObj::setToFactoryDefault);
}
uint16_t CEMemSublevelToLevelMap::setToggle(CPISetData* set) { return runSet(set, &CAppObj::setToggle); }

// Keeps a sublevel's pair consistent: a level names its state, and a state
// that takes the sublevel off its level makes the level unassignable.
void CEMemSublevelToLevelMap::afterParamSet(uint16_t pid, const CDeviceID& setDID) {
    // The lookups need the plain identifier, while setDID stays as received for the level set
    // built below.
    CDeviceID did;
    resolveDeviceID(setDID, did);
    CParamState* level = findLevelParam(did);
    CParamState* state = findAssociationParam(did);
    if (pid == kPIDEMemLevel) {
        if (level && state) {
            // Read back from the parameter rather than taken from the message, so the state
            // follows the value that was really stored.
            const int16_t v = level->get();
            if (v == kNoLevel) {
                // Without a level, states 0 and 1 turn into 2; any other state is left alone.
                if (state->get() == 0 || state->get() == 1) state->set(2);
            } else if (v == kUnassigned) {
                state->set(0);
            } else {
                state->set(1);
            }
        }
        notifyMasterEMem(kLevelsChanged);
    } else if (pid == kPIDSublevelAssociationState) {
        bool moved = false;
        // States 1 and 3 leave the level as it is. A level already at kNoLevel is not set again,
        // and the master then hears of an association change alone.
        if (level && state && (state->get() == 0 || state->get() == 2) && level->get() != kNoLevel) {
            CPISetData set;
            set.setPID(kPIDEMemLevel);
            set.setDID(setDID.getIDValue());
            set.setCommand(kSetCmdAbs);
            set.setInt16(kNoLevel);
            // Goes straight to the parameter and not through runSet, which would run the level
            // branch above: that would turn a state just set to 0 into 2 and notify the master
            // twice.
            level->setAbs(&set);
            moved = true;
        }
        notifyMasterEMem(moved ? kLevelsChanged : kAssociationsChanged);
    }
}

// The surface travels in mCPID and the flag in the second argument byte. A sender, when set, takes
// the place of the resource manager; with neither, the notice is dropped. The delivery result is
// ignored, so a set succeeds even if the master cannot be reached.
void CEMemSublevelToLevelMap::notifyMasterEMem(uint8_t flag) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 0;
    msg.mTargetDID = CDeviceID(kDIDMasterEMemLevel, 1, 0);
    msg.mCPID = mSurface;
    msg.mDataType = kMsgDataByte;
    msg.mArg[0] = 1;
    msg.mArg[1] = flag;
    if (mSender) {
        mSender->deliver(msg);
    } else if (ResourceMgr* router = ResourceMgr::instance()) {
        router->deliver(msg);
    }
}

// ---- stored form ----

template <class F>
void CEMemSublevelToLevelMap::forEachStored(F&& f) {
    const auto each = [&f](Entry* first, int count) {
        for (int i = 0; i < count; ++i) f(first[i]);
    };
    each(mME, kMESlots);
    each(mStillStore, kStillStoreOutputs);
    each(mBkgd, kBkgdGens);
    each(mMachine + 1, kMachines);
    each(mAux, kAuxBuses);
    each(mGpi, kGpiOutputs);
    each(mPBus, kPBusDevices);
    f(mRmem);
    f(mCue);
    f(mMacro);
    each(mMatchDef, kMatchDefs);
    each(mSetDef, kSetDefs);
}

namespace {

// The message carries a pointer to the caller's node, which is valid just until deliver returns,
// so the receiver must finish with it during the call. With no sender and no resource manager the
// answer is kIOCTargetNotResolved.
uint32_t tellMasterAboutNode(CMsgDeliveryIface* sender, int16_t action, int16_t surface, CNVXmlNodeRef& node) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDMasterEMemLevel, 1, 0);
    msg.mCPID = surface;
    msg.mXmlElement = &node;
    if (sender) return sender->deliver(msg);
    ResourceMgr* router = ResourceMgr::instance();
    return router ? router->deliver(msg) : kIOCTargetNotResolved;
}

}  // namespace

// Partitions and DVE channels are not stored: their levels follow their
// M/E and their channel.
void CEMemSublevelToLevelMap::writeXml(CNVXmlNodeRef element) {
    // Entries with a parameter that could not be allocated are passed over, and the other half of
    // the pair is still written.
    forEachStored([&element](Entry& entry) {
        if (entry.level) writeInt16ParamXML(element, *entry.level);
        if (entry.state) writeInt16ParamXML(element, *entry.state);
    });
    tellMasterAboutNode(mSender, kMasterSaveLevels, mSurface, element);
}

// The pairs are taken as stored: the coupling rules are for panel sets.
void CEMemSublevelToLevelMap::readXml(CNVXmlNodeRef element) {
    forEachStored([&element](Entry& entry) {
        if (entry.level) readInt16ParamXML(element, *entry.level);
        if (entry.state) readInt16ParamXML(element, *entry.state);
    });
    tellMasterAboutNode(mSender, kMasterLoadLevels, mSurface, element);
    // Sent once, after the map's own pairs are read and the master has been given the node, so
    // that it reacts to the complete load and not to single values.
    notifyMasterEMem(kLevelsChanged);
}
