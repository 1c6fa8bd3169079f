// The mapped sublevels of an E-MEM level.
#include "emem/EMemLevelMappedSublevels.h"

#include <bitset>
#include <locale>
#include <sstream>
#include <unordered_map>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MemoryCheck.h"
#include "emem/RegParamXml.h"
#include "frame/runtime/MenuTree.h"
#include "nv/PISetData.h"

namespace {

// Keeps one bool entry per sublevel instance that an E-MEM level can map and carries the register
// operations over all of them. The constructor builds the entries from a group table, registers
// them under their device IDs and lays them out in mWalk, the fixed order that XML saving and
// loading use. Sets from panels come in through delegateSet, which applies them to the entry and
// tells the master about a change. Learn, clear and copy also keep a definition-empty entry and a
// bitset in step, so that an empty register can be recognised without reading its entries.
constexpr const char* kEntryPrefix = "EMemLevel";

// Rows are indexed by eGroup, so their order must match the enum. The member counts add up to 167
// with the last row, which is not walked; a changed count must be carried into kMappingEntries,
// because mWalk is sized from it.
const CEMemLevelMappedSublevels::CGroupRow kGroupRows[CEMemLevelMappedSublevels::kGroupCount] = {
    {"_Dve_", 2, 6, 0, true},        {"_SS_", 6, 3, 1, true},       {"_Bkgd_", 2, 5, 0, true},
    {"_Ostrela_", 38, 4, 1, true},   {"_Aux_", 46, 0, 0, true},     {"_Gpi_", 32, 1, 0, true},
    {"_PBus2_", 8, 2, 0, true},      {"_Rmem", 1, 8, 0, false},     {"_Macro", 1, 7, 0, false},
    {"_Cue", 1, 12, 0, false},       {"_Match_Def_", 16, 9, 0, true}, {"_Set_Def_", 8, 10, 0, true},
    {"_ME", 5, 128, 0, true},        {"_Dpm", 1, 208, 0, false},
};

// The order in which construction creates and registers the groups.
constexpr CEMemLevelMappedSublevels::eGroup kRegistrationOrder[] = {
    CEMemLevelMappedSublevels::kAux,      CEMemLevelMappedSublevels::kGpi,    CEMemLevelMappedSublevels::kPBus2,
    CEMemLevelMappedSublevels::kStillStore, CEMemLevelMappedSublevels::kDevice, CEMemLevelMappedSublevels::kBkgd,
    CEMemLevelMappedSublevels::kDve,      CEMemLevelMappedSublevels::kMacro,  CEMemLevelMappedSublevels::kRmem,
    CEMemLevelMappedSublevels::kMatchDef, CEMemLevelMappedSublevels::kSetDef, CEMemLevelMappedSublevels::kCue,
    CEMemLevelMappedSublevels::kME,       CEMemLevelMappedSublevels::kDpm,
};

// Numbers in names start at 1 whatever the first instance is: member 0 of the "_SS_" row is
// instance 1 and member 0 of the "_Dve_" row is instance 0, yet their names end in "_SS_1" and
// "_Dve_1". Saved registers are matched by these names, so changing one makes older data fall back
// to the default.
std::string entryName(const CEMemLevelMappedSublevels::CGroupRow& row, uint32_t member)
{
    std::string name = std::string(kEntryPrefix) + row.mSuffix;
    if (row.mNumbered) name += std::to_string(member + 1);
    return name;
}

}  // namespace

CMappedSublevelEntry::CMappedSublevelEntry(uint16_t pid, bool def, const std::string& name)
    : CRegParamArrayStore<bool>(pid, false, def, false, true, name.c_str())
{
    mValueType = kParamTypeBool;
    CMemoryCheck::countBool96(sizeof *this);
}

const CEMemLevelMappedSublevels::CGroupRow& CEMemLevelMappedSublevels::groupRow(eGroup group)
{
    return kGroupRows[group];
}

// The suite is bit 23 of the owner's ID and goes into every entry ID built later. The
// definition-empty entry defaults to true, unlike the mapping entries, since a register that was
// never learned maps nothing.
CEMemLevelMappedSublevels::CEMemLevelMappedSublevels(const CDeviceID& ownId, const CFrameID& frameId, uint32_t level,
                                                     ObjMap* registry)
    : CFrFeatureBase(ownId, frameId), CRegFeatureIface(ownId, "MappedSublevels"), mObjMap(registry), mLevel(level),
      mSuite(ownId.getIDValue() >> 23 & 1), mDefinitionEmpty(0, true, std::string(kEntryPrefix) + "_DfMT"),
      mRmem(kPIDEMemLevel, false, std::string(kEntryPrefix) + "_Rmem"),
      mMacro(kPIDEMemLevel, false, std::string(kEntryPrefix) + "_Macro"),
      mCue(kPIDEMemLevel, false, std::string(kEntryPrefix) + "_Cue")
{
    mName = "CEMemLevelMappedSublevels";
    mRecallTiming.reset();
    mAuxRecallTiming.reset();
    mDevRecallTiming.reset();
    for (eGroup group : kRegistrationOrder) {
        const CGroupRow& row = kGroupRows[group];
        mGroups[group].reset(new CMappedSublevelEntry*[row.mMembers]);
        for (uint32_t m = 0; m < row.mMembers; ++m) {
            // Three groups point at members held by value and the others at heap entries. The
            // destructor has to make the same distinction.
            CMappedSublevelEntry* entry = group == kRmem    ? &mRmem
                                          : group == kMacro ? &mMacro
                                          : group == kCue   ? &mCue
                                                            : new CMappedSublevelEntry(kPIDEMemLevel, false,
                                                                                       entryName(row, m));
            mGroups[group][m] = entry;
        }
    }
    // Without a registry the entries still exist and are found through the table; only the
    // registration is skipped.
    if (mObjMap != nullptr) {
        for (eGroup group : kRegistrationOrder) {
            const CGroupRow& row = kGroupRows[group];
            for (uint32_t m = 0; m < row.mMembers; ++m) {
                // The kME group differs from the rest: its members are told apart by type, not by
                // instance. Member 2 gets type 128 + 16 * 2 = 160 with instance 0. forEachEntry
                // and findEntry use the same rule, and the three must agree.
                const uint32_t type = group == kME ? row.mType + 16 * m : row.mType;
                const uint32_t instance = group == kME ? 0 : row.mFirstInstance + m;
                mObjMap->registerFeatureObj(entryDID(type, instance), mGroups[group][m], this);
            }
        }
    }
    uint32_t walked = 0;
    // The walk leaves out the DPM and ends with the definition-empty entry: 166 + 1 fills the 167
    // slots exactly, with the definition-empty entry at index 166.
    forEachEntry([&](CMappedSublevelEntry& entry, uint32_t, uint32_t) { mWalk[walked++] = &entry; }, false);
    // All registers start out marked empty, in line with the definition-empty entry's default of
    // true.
    mEmptyDefinitions.fill(~uint32_t(0));
}

CEMemLevelMappedSublevels::~CEMemLevelMappedSublevels()
{
    // Unregistering comes before the deletes below, because the visitor needs live entries to
    // compare with what the registry holds. Type 0xFFFF is the definition-empty entry, which was
    // never registered.
    forEachEntry([this](CMappedSublevelEntry& entry, uint32_t type, uint32_t instance) {
        if (type == 0xFFFFu || mObjMap == nullptr) return;
        const CDeviceID did = entryDID(type, instance);
        // Only what is still this object's entry.
        if (mObjMap->getAppParamObject(kPIDEMemLevel, did.getIDValue(), 0) == &entry)
            mObjMap->unregisterObj(kPIDEMemLevel, did);
    });
    for (uint8_t g = 0; g < kGroupCount; ++g) {
        // These groups point at members of this object, which are destroyed with it; deleting them
        // here would free memory that did not come from new.
        if (g == kRmem || g == kMacro || g == kCue) continue;
        for (uint32_t m = 0; m < kGroupRows[g].mMembers; ++m) delete mGroups[g][m];
    }
}

CDeviceID CEMemLevelMappedSublevels::entryDID(uint32_t sublevelType, uint32_t instance) const
{
    return CDeviceID(kDIDDefEMemLevels, mLevel, sublevelType, instance, mSuite);
}

// The bounds check lets findEntry pass on an unchecked member number and get null for one past the
// end of the group.
CMappedSublevelEntry* CEMemLevelMappedSublevels::entryOf(eGroup group, uint32_t member) const
{
    return member < kGroupRows[group].mMembers ? mGroups[group][member] : nullptr;
}

CMappedSublevelEntry* CEMemLevelMappedSublevels::findEntry(uint32_t sublevelType, uint32_t instance) const
{
    // The table answers as the registry would; a level built without a
    // registry keeps its entries all the same.
    if (sublevelType >= 128 && sublevelType < 208) {
        // Only exact multiples of 16 name a member: type 144 gives member 1, while 145, or 144
        // with instance 1, gives null. Type 208 lies outside this range and is found through the
        // table below.
        return instance == 0 && (sublevelType & 15) == 0 ? entryOf(kME, (sublevelType - 128) / 16) : nullptr;
    }
    for (uint8_t g = 0; g < kGroupCount; ++g) {
        const CGroupRow& row = kGroupRows[g];
        if (g == kME || row.mType != sublevelType) continue;
        // Checked before the subtraction, which is unsigned and would wrap. For type 3, whose
        // first instance is 1, instance 0 gives null, 1 gives member 0 and 7 gives member 6, which
        // entryOf turns down.
        if (instance < row.mFirstInstance) return nullptr;
        return entryOf(eGroup(g), instance - row.mFirstInstance);
    }
    return nullptr;
}

// An unknown type or instance reads as not mapped, so callers cannot tell it from an entry that is
// false.
bool CEMemLevelMappedSublevels::isMapped(uint32_t sublevelType, uint32_t instance) const
{
    const CMappedSublevelEntry* entry = findEntry(sublevelType, instance);
    return entry != nullptr && entry->get();
}

// Calls the entry directly and not through delegateSet, which is why no message goes out. False
// covers three cases: no such entry, a set that was not accepted, and a value that was already
// there.
bool CEMemLevelMappedSublevels::setMapped(uint32_t sublevelType, uint32_t instance, bool value)
{
    CMappedSublevelEntry* entry = findEntry(sublevelType, instance);
    if (entry == nullptr) return false;
    CPISetData set(kPIDEMemLevel, entryDID(sublevelType, instance).getIDValue(), kSetCmdAbs, true);
    set.setBool(value);
    const bool old = entry->get();
    const uint16_t answer = entry->setAbs(&set);
    return answer == 0 && entry->get() != old;
}

// Shared body of the five set overrides, with op choosing the entry's own method. It returns
// 0xFFFF when there is no set or no matching entry and otherwise 1, even if the value stayed the
// same; the entry's own answer is not passed on.
uint16_t CEMemLevelMappedSublevels::delegateSet(CPISetData* set, SetOp op)
{
    if (set == nullptr) return 0xFFFFu;
    uint32_t level = 0;
    uint32_t type = 0;
    uint16_t instance = 0;
    uint32_t suite = 0;
    set->getDeviceID().decodeDefEMemLevels(level, type, instance, suite);
    // The suite is this object's, whatever the panel sent.
    const CDeviceID did(kDIDDefEMemLevels, level, type, instance, mSuite);
    CParam* found = mObjMap != nullptr ? mObjMap->getAppParamObject(set->getPID(), did.getIDValue(), 0) : nullptr;
    // Only without a registry does the table answer, and then just for this level and this
    // parameter ID. With a registry, a failed lookup stays a failure.
    if (found == nullptr && mObjMap == nullptr && level == mLevel && set->getPID() == kPIDEMemLevel)
        found = findEntry(type, instance);
    // The registry returns a general parameter, so the cast filters out objects of another kind; a
    // null result passes through it as null.
    CMappedSublevelEntry* entry = dynamic_cast<CMappedSublevelEntry*>(found);
    if (entry == nullptr) return 0xFFFFu;
    const bool old = entry->get();
    (entry->*op)(set);
    const bool now = entry->get();
    // Comparing before and after keeps the master from being told about sets that had no effect,
    // such as an absolute set to the current value.
    if (now != old) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = 16;
        msg.mSenderDID = CFrFeatureBase::mDID;
        msg.mLogicalSenderDID = CDeviceID(kDIDNoneValue);
        msg.mTargetDID = CDeviceID(kDIDMasterEMemLevel, 1, mSuite);
        // The slots the master's mapping change reads: identifier, value,
        // register.
        msg.mArg[0] = did.getIDValue();
        msg.mArg[1] = now ? 1 : 0;
        msg.mArg[3] = mCurrentRegister;
        msg.mArgType = kMsgArgTypeRequest;
        deliverEMemMessage(msg);
    }
    return 1;
}

uint16_t CEMemLevelMappedSublevels::setAbs(CPISetData* set) { return delegateSet(set, &CAppObj::setAbs); }
uint16_t CEMemLevelMappedSublevels::setRel(CPISetData* set) { return delegateSet(set, &CAppObj::setRel); }
uint16_t CEMemLevelMappedSublevels::setDetent(CPISetData* set) { return delegateSet(set, &CAppObj::setDetent); }
uint16_t CEMemLevelMappedSublevels::setToFactoryDefault(CPISetData* set)
{
    return delegateSet(set, &CAppObj::setToFactoryDefault);
}
uint16_t CEMemLevelMappedSublevels::setToggle(CPISetData* set) { return delegateSet(set, &CAppObj::setToggle); }

uint32_t CEMemLevelMappedSublevels::processMsg(CFrameMsg& msg)
{
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

uint32_t CEMemLevelMappedSublevels::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// Gives the bit of mEmptyDefinitions for a register and false when there is none to touch. For
// example 12 gives 12 and 1010 gives 999, so the result stays within the bitset.
bool CEMemLevelMappedSublevels::bitOf(const CEMemReg& reg, uint16_t& bit)
{
    if (reg.mRegister == kRegNone) return false;
    bit = reg.mRegister < kRegCount ? reg.mRegister : uint16_t(999);
    return true;
}

template <class Visit>
void CEMemLevelMappedSublevels::forWalked(Visit&& visit)
{
    forEachEntry(
        [&](CMappedSublevelEntry& entry, uint32_t type, uint32_t) {
            // Skips the definition-empty entry, which callers handle themselves because its value
            // depends on the others.
            if (type != 0xFFFFu) visit(entry);
        },
        false);
}

// A clear neither moves the current register nor looks at the live entries, so any stays false and
// the register ends up marked empty. For other codes the register counts as empty only if no
// walked entry is currently true.
void CEMemLevelMappedSublevels::learnRegister(const CEMemLearnRequest& op)
{
    const bool clear = op.mCode == CEMemLearnRequest::kClear;
    if (!clear) mCurrentRegister = op.mRegister.mRegister;
    bool any = false;
    forWalked([&](CMappedSublevelEntry& entry) {
        entry.learnRegister(op);
        if (!clear) any = any || entry.get();
    });
    // The value has to be set before the entry learns, since learning is what puts it into the
    // register. The bit below repeats the same result for quick lookup.
    mDefinitionEmpty.set(!any);
    mDefinitionEmpty.countChange();
    mDefinitionEmpty.learnRegister(op);
    uint16_t bit = 0;
    if (bitOf(op.mRegister, bit)) mEmptyDefinitions.set(bit, !any);
}

// The definition-empty entry is not recalled, and the stopwatch covers just the walk over the
// entries.
void CEMemLevelMappedSublevels::recallRegister(const CEMemReg& reg)
{
    mRecallTiming.reset();
    mRecallTiming.start();
    mCurrentRegister = reg.mRegister;
    forWalked([&](CMappedSublevelEntry& entry) { entry.recallRegister(reg); });
    mRecallTiming.stop(0);
}

void CEMemLevelMappedSublevels::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    forWalked([&](CMappedSublevelEntry& entry) { entry.copyRegister(from, to); });
    mDefinitionEmpty.copyRegister(from, to);
    uint16_t fromBit = 0;
    uint16_t toBit = 0;
    // The bit is copied only when both references have one; a none register on either side leaves
    // the bitset as it was.
    if (bitOf(from, fromBit) && bitOf(to, toBit)) mEmptyDefinitions.set(toBit, mEmptyDefinitions.test(fromBit));
}

void CEMemLevelMappedSublevels::swapWithUserDefault(const CEMemReg& reg)
{
    forWalked([&](CMappedSublevelEntry& entry) { entry.swapWithUserDefault(reg); });
}

void CEMemLevelMappedSublevels::swapCurrentWithUserDefault()
{
    forWalked([&](CMappedSublevelEntry& entry) {
        entry.swapCurrentWithUserDefault();
        // Counted for each walked entry, whether or not the swap altered its value.
        entry.countChange();
    });
}

void CEMemLevelMappedSublevels::clearRegisterRange(const CEMemReg& first, const CEMemReg& last)
{
    // An ordinary register is first stored from the working buffer and then cleared. The clear
    // must come last, because it leaves the register marked empty whatever the store found. The
    // working buffer itself gets a reset in place of both steps.
    auto clearOne = [this](uint32_t number) {
        const CEMemReg reg(number, 0);
        if (reg.mRegister == kRegWorkingBuffer) {
            learnRegister(CEMemLearnRequest(CEMemLearnRequest::kResetWorkingBuffer, reg, false, gEMemRegNone));
            return;
        }
        CEMemLearnRequest store(CEMemLearnRequest::kStore, reg, false, gEMemRegNone);
        store.mFromWorkingBuffer = true;
        learnRegister(store);
        learnRegister(CEMemLearnRequest(CEMemLearnRequest::kClear, reg, true, gEMemRegNone));
    };
    uint32_t from = first.mRegister;
    const uint32_t to = last.mRegister;
    // Equal ends clear one register. From 998 to 1 takes the loops below and visits 998, 999, 0
    // and 1.
    if (from <= to) {
        for (uint32_t r = from; r <= to; ++r) clearOne(r);
        return;
    }
    for (uint32_t r = from; r <= 999; ++r) clearOne(r);
    for (uint32_t r = 0; r <= to; ++r) clearOne(r);
}

uint16_t CEMemLevelMappedSublevels::printRecallTiming(CConsoleIO& console)
{
    // A record without a valid measurement prints as blank, not as zero. Sixteen characters hold
    // the longest 32-bit number with its sign and terminator.
    auto value = [](const CStopwatchStats& record) {
        if (!record.isValid()) return std::string();
        char text[16];
        std::snprintf(text, sizeof text, "%8d",
                      static_cast<int32_t>(CStopwatch::ticksToMicroseconds(record.getTotalTicks())));
        return std::string(text);
    };
    std::ostringstream out;
    out << "      DEV Recall: " << value(mDevRecallTiming) << "\n";
    out << "      AUX Recall: " << value(mAuxRecallTiming) << "\n";
    out << "   Recall " << CEMemLevel::levelName(mLevel) << " Sublevel: " << value(mRecallTiming) << "\n";
    console.print(out.str().c_str());
    return 3;
}

void CEMemLevelMappedSublevels::writeRegisterXml(CNVXmlNodeRef element)
{
    if (element.isNull()) return;
    // Nearly every entry is at its default: compare the stored value here
    // and leave the generic writer the few that are not.
    const CRegisterTarget& target = gRegisterTarget;
    // Only a stored register of mode 1 can be compared directly. For other targets each entry goes
    // to the generic writer.
    const bool stored = !target.isLive() && target.mMode == 1;
    const CEMemReg reg = target.getRegRef();
    for (CMappedSublevelEntry* entry : mWalk) {
        // An entry left out here loses nothing, because readRegisterXml puts every entry at its
        // default before it reads the children.
        if (stored && entry->registerValue(reg) == entry->getFactoryDefault()) continue;
        saveRegParam<CRegHdrTag>(element, *entry);
    }
}

namespace {

// Walk index by entry name; the names are the same in every level.
const std::unordered_map<std::string, uint32_t>& walkIndexByName(CMappedSublevelEntry* const (&walk)[167])
{
    // Built once, from the walk of the first caller; later calls ignore their argument. This holds
    // only while every level has the same names in the same order.
    static const std::unordered_map<std::string, uint32_t> names = [&] {
        std::unordered_map<std::string, uint32_t> map;
        for (uint32_t i = 0; i < 167; ++i) map.emplace(walk[i]->getParamName(), i);
        return map;
    }();
    return names;
}

}  // namespace

void CEMemLevelMappedSublevels::readRegisterXml(CNVXmlNodeRef element)
{
    // Every entry to its default first (a null element, a strict load that
    // found none, leaves it so); then each entry's first "RegHdr" child, in
    // one pass over the children. A text that is no bool gives the default.
    const CRegisterTarget& target = gRegisterTarget;
    // The direct path needs keyframe 1 as well as a stored register of mode 1; any other target is
    // reset through the entry's own method.
    if (!target.isLive() && target.mMode == 1 && target.mKeyframe == 1) {
        const CEMemReg reg = target.getRegRef();
        for (CMappedSublevelEntry* entry : mWalk) entry->setRegisterValue(reg, entry->getFactoryDefault());
    } else {
        for (CMappedSublevelEntry* entry : mWalk) entry->setTargetRegisterToDefault();
    }
    if (!element.isNull()) {
        const auto& names = walkIndexByName(mWalk);
        std::bitset<kWalked> seen;
        for (pugi::xml_node child = element.node().child(CRegHdrTag::kTag); child;
             child = child.next_sibling(CRegHdrTag::kTag)) {
            const auto found = names.find(child.attribute("name").value());
            // Unknown names are ignored. A name counts as seen even if its first child has no
            // usable text, so with an empty child followed by "true" the entry keeps its default.
            if (found == names.end() || seen.test(found->second)) continue;
            seen.set(found->second);
            const pugi::xml_node text = child.first_child();
            if (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata) continue;
            CMappedSublevelEntry& entry = *mWalk[found->second];
            std::istringstream in(text.value());
            // The classic locale fixes the words to "true" and "false" whatever the global locale
            // is.
            in.imbue(std::locale::classic());
            in.flags(std::ios_base::skipws | std::ios_base::dec | std::ios_base::boolalpha);
            char extra;
            // The extra read skips white space, so "true " is accepted and "true x" is not. By
            // then the value may already be stored, hence the return to the default.
            if (!entry.readRegisterValue(in, gRegisterTarget) || in >> extra) entry.setTargetRegisterToDefault();
        }
    }
    const CEMemReg reg = gRegisterTarget.getRegRef();
    uint16_t bit = 0;
    // Done after the load so that the bit follows the definition-empty value just read, or its
    // default of true when the element had none.
    if (bitOf(reg, bit)) mEmptyDefinitions.set(bit, mDefinitionEmpty.registerValue(CEMemReg(bit, 0)));
}
