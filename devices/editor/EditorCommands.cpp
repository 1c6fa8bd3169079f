// The edit controller's command handlers: each packet becomes the suite's
// parameter sets and events (scheduled, so they leave on "EditorCmd" in
// arrival order), E-MEM level recalls and learns, or file requests handed
// to the hub at once. Identifiers are the logical ones; the hub resolves
// them for the sending surface.
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "devices/editor/EditorInterpreter.h"
#include "emem/EMemLevel.h"
#include "emem/EMemLevelCmdIface.h"
#include "nv/BufferWriters.h"
#include "nv/PIEventData.h"
#include "nv/PIFileData.h"
#include "nv/PISetData.h"
#include "suite/ExtDeviceSrcMaps.h"

namespace {

constexpr uint8_t kMasterAddress = 0x0B;
constexpr uint16_t kEventMix = 67, kEventCut = 68, kEventTransition = 84;
constexpr uint16_t kEventSetCursorTime = 107;
// A file command for all registers walks 0 to 999.
constexpr uint32_t kRegisterFiles = 1000;
constexpr uint16_t kEMemFileType = 2;
constexpr size_t kMaxFileName = 247;
const char kEMemFolder[] = "C:\\EMEM\\";
const char kDefaultFileName[] = "EDITOR";

// The first suite's master E-MEM, for both interpreters.
CDeviceID masterEMem() { return CDeviceID(kDIDMasterEMemLevel, 1, 0); }

// Builds an absolute set for one parameter of one object. It carries no value yet: the caller
// fills it with the setter of the parameter's type before scheduling it.
std::unique_ptr<CPISetData> makeSet(uint16_t pid, const CDeviceID& did) {
    return std::make_unique<CPISetData>(pid, did.getIDValue(), kSetCmdAbs, true);
}

// Packet numbers come high byte first: 0x02, 0x01 reads as 0x0201.
uint16_t u16At(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
// The bytes are widened to unsigned before the shift, so a top byte of 0x80 or more does not
// overflow a signed int. FF FF 00 00 reads as -65536.
int32_t s32At(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }

// ---- crosspoints ----

enum class Target : uint8_t { Bkgd, Keyer, Aux };

// Addresses first to last of a command; me < 0: the M/E is the address
// less first. Aux rows count two sub-buses per aux bus from first.
struct CrosspointRow {
    uint8_t command, first, last;
    // True sets the fill sources of the front and back bus, false the plain bus sources.
    bool fill;
    Target target;
    int8_t me;
    // The background bus or the keyer within the M/E; aux rows do not use it.
    uint8_t index;
};

// The ranges of one command do not overlap, so the first match is the only one. Command 0xC0 with
// address 0x0A falls in the row from 0x09: offset 1, so M/E 1, background bus 1. The first address
// of each background or keyer group has its own row because it means M/E 3, not M/E 0. An address
// in a gap, such as 0x04 for 0xC0, changes nothing.
constexpr CrosspointRow kCrosspoints[] = {
    {0xC0, 0x00, 0x00, false, Target::Bkgd, 3, 0},  {0xC0, 0x01, 0x03, false, Target::Bkgd, -1, 0},
    {0xC0, 0x08, 0x08, false, Target::Bkgd, 3, 1},  {0xC0, 0x09, 0x0C, false, Target::Bkgd, -1, 1},
    {0xC0, 0x10, 0x10, false, Target::Bkgd, 3, 2},  {0xC0, 0x11, 0x14, false, Target::Bkgd, -1, 2},
    {0xC0, 0x18, 0x18, false, Target::Bkgd, 3, 3},  {0xC0, 0x19, 0x1B, false, Target::Bkgd, -1, 3},
    {0xC0, 0x20, 0x20, true, Target::Keyer, 3, 0},  {0xC0, 0x21, 0x23, true, Target::Keyer, -1, 0},
    {0xC0, 0x28, 0x28, true, Target::Keyer, 3, 1},  {0xC0, 0x29, 0x2B, true, Target::Keyer, -1, 1},
    {0xC0, 0x30, 0x30, true, Target::Keyer, 3, 2},  {0xC0, 0x31, 0x33, true, Target::Keyer, -1, 2},
    {0xC0, 0x38, 0x38, true, Target::Keyer, 3, 3},  {0xC0, 0x39, 0x3B, true, Target::Keyer, -1, 3},
    {0xC0, 0x40, 0x9B, false, Target::Aux, 0, 0},
    {0xC1, 0x00, 0x00, false, Target::Bkgd, 3, 0},  {0xC1, 0x01, 0x04, false, Target::Bkgd, -1, 0},
    {0xC1, 0x0C, 0x1D, false, Target::Aux, 0, 0},   {0xC1, 0x40, 0x9B, false, Target::Aux, 0, 0},
    {0xC2, 0x00, 0x00, false, Target::Bkgd, 3, 1},  {0xC2, 0x01, 0x04, false, Target::Bkgd, -1, 1},
    {0xC3, 0x00, 0x00, true, Target::Keyer, 3, 0},  {0xC3, 0x01, 0x04, true, Target::Keyer, -1, 0},
    {0xC4, 0x00, 0x00, true, Target::Keyer, 3, 1},  {0xC4, 0x01, 0x04, true, Target::Keyer, -1, 1},
};

// ---- command words ----

enum class Word : uint8_t {
    PartitionEvent,  // value: the event
    KeyerEvent,      // value: the event, index: the keyer
    TransitionType,  // value: the type
    Elements,        // value: the mask
    Delegation,      // value: the level
    // Covers levels 0 to 29; the row's value is not used.
    DelegationAll,
    MasterEvent,     // value: the event
    MasterSet,       // value: the PID, set true
    // The target is chosen by the packet's address, not by the row.
    Run,
    Direction,       // value: the direction, index: the transition wipe
};

struct WordRow {
    uint16_t word;
    Word action;
    uint16_t value;
    uint8_t index;
};

// Each word stands here once, but several words may share an effect: 0x0209 and 0x020E both change
// element mask 0x02. What value and index mean depends on the action beside them.
constexpr WordRow kWords[] = {
    {0x0201, Word::PartitionEvent, kEventCut, 0},
    {0x0202, Word::PartitionEvent, kEventMix, 0},
    {0x0203, Word::PartitionEvent, kEventTransition, 0},
    {0x0204, Word::TransitionType, 2, 0},
    {0x0206, Word::TransitionType, 0, 0},
    {0x0207, Word::Elements, 0x01, 0},
    {0x0208, Word::TransitionType, 1, 0},
    {0x0209, Word::Elements, 0x02, 0},
    {0x020B, Word::Elements, 0x04, 0},
    {0x020E, Word::Elements, 0x02, 0},
    {0x0210, Word::Elements, 0x04, 0},
    {0x0211, Word::Elements, 0x08, 0},
    {0x0212, Word::Elements, 0x20, 0},
    {0x0213, Word::Elements, 0x40, 0},
    {0x0223, Word::KeyerEvent, kEventCut, 0},
    {0x0224, Word::KeyerEvent, kEventMix, 0},
    {0x0225, Word::KeyerEvent, kEventCut, 1},
    {0x0226, Word::KeyerEvent, kEventMix, 1},
    {0x0227, Word::KeyerEvent, kEventCut, 2},
    {0x0228, Word::KeyerEvent, kEventMix, 2},
    {0x0229, Word::KeyerEvent, kEventCut, 3},
    {0x022A, Word::KeyerEvent, kEventMix, 3},
    {0x022B, Word::Elements, 0x08, 0},
    {0x022C, Word::Elements, 0x10, 0},
    {0x022D, Word::TransitionType, 5, 0},
    {0x022E, Word::TransitionType, 6, 0},
    {0x022F, Word::TransitionType, 7, 0},
    {0x0501, Word::Delegation, 3, 0},
    {0x0502, Word::Delegation, 0, 0},
    {0x0503, Word::Delegation, 1, 0},
    {0x0504, Word::Delegation, 2, 0},
    {0x0505, Word::Delegation, 3, 0},
    {0x0507, Word::Delegation, 6, 0},
    {0x0508, Word::Delegation, 5, 0},
    {0x050C, Word::DelegationAll, 0, 0},
    {0x0510, Word::Delegation, 7, 0},
    {0x0511, Word::Delegation, 8, 0},
    {0x0512, Word::Delegation, 9, 0},
    {0x0513, Word::Delegation, 10, 0},
    {0x0514, Word::Delegation, 11, 0},
    {0x0515, Word::Delegation, 12, 0},
    {0x0516, Word::Delegation, 18, 0},
    {0x0517, Word::Delegation, 19, 0},
    {0x0518, Word::Delegation, 20, 0},
    {0x0560, Word::MasterEvent, CEMemLevelCmdIface::kEIDRewind, 0},
    {0x0562, Word::MasterSet, kPIDReverse, 0},
    {0x0563, Word::MasterSet, kPIDAutoRun, 0},
    {0x0565, Word::Run, 0, 0},
    {0x0580, Word::MasterSet, kPIDAutoRecall, 0},
    {0x1607, Word::Direction, 0, 0},
    {0x1608, Word::Direction, 1, 0},
    {0x1687, Word::Direction, 0, 1},
    {0x1688, Word::Direction, 1, 1},
    {0x1802, Word::PartitionEvent, kEventMix, 0},
};

// Every master E-MEM level number.
constexpr uint32_t kDelegationLevels = 30;

// ---- E-MEM levels of an address ----

struct LevelRow {
    uint8_t first, last;
    uint8_t level;  // of first; the range counts on from it
};

// 0xE6 to 0xEB count up from level 7 and 0xED to 0xEF from level 18, so 0xE8 is level 7 + 2 = 9.
// The other rows name one address each, and several addresses can lead to the same level.
constexpr LevelRow kAddressLevels[] = {
    {0x00, 0x00, 3}, {0x04, 0x04, 3},  {0xE0, 0xE0, 3}, {0x01, 0x01, 0}, {0xE1, 0xE1, 0},
    {0x02, 0x02, 1}, {0xE2, 0xE2, 1},  {0x03, 0x03, 2}, {0xE3, 0xE3, 2}, {0x06, 0x06, 6},
    {0xE5, 0xE5, 6}, {0x07, 0x07, 5},  {0xEC, 0xEC, 5}, {0xE6, 0xEB, 7}, {0xED, 0xEF, 18},
};

// The levels of the mask bits, bit 0 first.
constexpr uint8_t kMaskLevelsFE[16] = {4, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
// Bits 7 to 10 all lead to level 5, so any one of them enables it.
constexpr uint8_t kMaskLevelsFF[11] = {3, 0, 1, 2, 3, 4, 6, 5, 5, 5, 5};

// Both learn calls take the rate by address, so it has to be an object that outlives the call, not
// a literal.
constexpr float kLearnRate = 1.0f;

// The name of a file command: printable, without a folder, drive or parent
// step (the path is appended to the E-MEM folder, and a climbing name would
// reach any file of the drive), terminated inside the packet.
bool takeFileName(const uint8_t* name, size_t room, std::string& out) {
    // The search stops at the room left in the packet, so a name without a terminator is refused
    // instead of read past the end.
    const void* end = std::memchr(name, 0, room);
    if (!end) return false;
    const size_t length = size_t(static_cast<const uint8_t*>(end) - name);
    // With the 8 characters of the folder, a name of 247 makes a path of 255.
    if (length > kMaxFileName) return false;
    out.assign(reinterpret_cast<const char*>(name), length);
    // Read as unsigned, so bytes from 0x80 up pass; as signed characters they could count as below
    // 0x20 and be refused.
    for (unsigned char c : out)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
    // Two dots are refused anywhere, so "A..B" fails too. An empty name passes, and the caller
    // puts the default name in its place.
    return out.find("..") == std::string::npos;
}

}  // namespace

// ---- the dispatcher ----

void CEditorInterpreter::handleCommand(uint8_t command, const uint8_t* packet, uint32_t length) {
    using Handler = void (CEditorInterpreter::*)(const uint8_t*, uint32_t);
    struct Row {
        uint8_t first, last;
        Handler handler;
    };
    // The ranges do not overlap, so the order of the rows does not matter. Handlers that serve
    // several commands read the command byte from the packet again to tell them apart.
    static constexpr Row kHandlers[] = {
        {0xC0, 0xC4, &CEditorInterpreter::cmdCrosspoint},
        {0xC6, 0xC7, &CEditorInterpreter::cmdCommandWord},
        {0xFB, 0xFB, &CEditorInterpreter::cmdCommandWord},
        {0xC8, 0xC8, &CEditorInterpreter::cmdWipePattern},
        {0xCA, 0xCA, &CEditorInterpreter::cmdTransitionElements},
        {0xCC, 0xCD, &CEditorInterpreter::cmdTransitionRate},
        {0xCE, 0xCF, &CEditorInterpreter::cmdEffectTime},
        {0x4F, 0x4F, &CEditorInterpreter::cmdEffectTime},
        {0xDA, 0xDB, &CEditorInterpreter::cmdEMemLearnRecall},
        {0x5F, 0x5F, &CEditorInterpreter::cmdEMemFile},
        {0xDF, 0xDF, &CEditorInterpreter::cmdEMemFile},
        {0xE2, 0xE2, &CEditorInterpreter::cmdPvwPri},
        {0xE4, 0xE7, &CEditorInterpreter::cmdKeySources},
        {0xE9, 0xEA, &CEditorInterpreter::cmdKeySources},
        {0xF2, 0xF2, &CEditorInterpreter::cmdAllStop},
    };
    // A command in no row, such as 0xE8, falls out of the loop and has no effect.
    for (const Row& row : kHandlers)
        if (command >= row.first && command <= row.last) {
            (this->*row.handler)(packet, length);
            return;
        }
}

// Asks the hub for a parameter's current value on behalf of the sending surface. It fails without
// a hub, on a nonzero answer or when the value comes back untyped; the caller must then not use
// the value, which may already have been overwritten.
bool CEditorInterpreter::readValue(uint16_t pid, const CDeviceID& did, CPISetData& value) {
    if (!mHub) return false;
    value = CPISetData(pid, did.getIDValue(), kSetCmdAbs, true);
    // Identifiers here are logical, so the hub needs the surface to find the object meant.
    value.mControlPoint = mSurface;
    return mHub->processGetMessage(&value) == 0 && value.mValueType != kParamTypeUndefined;
}

// ---- buses and sources ----

void CEditorInterpreter::cmdCrosspoint(const uint8_t* packet, uint32_t) {
    // Byte 1 of a packet is the address, byte 2 the command, and the data starts at byte 3.
    const uint8_t command = packet[2], address = packet[1];
    CEditorSrcMappingPrefs* prefs = getMappingPrefs();
    // Without the map the crosspoint number cannot be turned into a switcher source, so the packet
    // is dropped.
    if (!prefs) return;
    for (const CrosspointRow& row : kCrosspoints) {
        if (row.command != command || address < row.first || address > row.last) continue;
        const uint32_t offset = uint32_t(address - row.first);
        CDeviceID did;
        switch (row.target) {
            case Target::Bkgd:
                did = CDeviceID(kDIDMEBkgd, row.me < 0 ? offset : uint32_t(row.me), row.index, 0);
                break;
            case Target::Keyer:
                did = CDeviceID(kDIDMEKeyer, row.me < 0 ? offset : uint32_t(row.me), row.index, 0);
                break;
            case Target::Aux:
                // Two addresses share one aux bus, the even offset being sub-bus 1 and the odd one
                // sub-bus 0. For 0xC0, address 0x43 is offset 3: aux bus 1, sub-bus 0.
                did = CDeviceID(kDIDAuxVVKBus, offset / 2, 1 - offset % 2, 0);
                break;
        }
        // Crosspoints past the map take its own answer for them.
        const uint16_t source = prefs->getSwitcherSrc(packet[3]);
        // Front and back get the same source.
        for (uint16_t pid : {row.fill ? kPIDBusSourceFillFront : kPIDBusSourceFront,
                             row.fill ? kPIDBusSourceFillBack : kPIDBusSourceBack}) {
            auto set = makeSet(pid, did);
            set->setUInt16(source);
            scheduleData(std::move(set), 0);
        }
        return;
    }
}

void CEditorInterpreter::cmdKeySources(const uint8_t* packet, uint32_t) {
    // 0xE4 to 0xEA; 0xE8 is no key source command and never comes here.
    static constexpr uint8_t kKeyers[] = {0, 1, 0, 1, 0xFF, 2, 3};
    const uint8_t address = packet[1];
    // Address 0 is M/E 3 and the others count from 1: address 1 is M/E 0, address 5 is M/E 4.
    const uint32_t me = address == 0 ? 3u : uint32_t(address - 1);
    // The M/E field holds 0 to 15: a larger index would name another keyer.
    if (me > 15) return;
    // 0xE4 and 0xE6 both reach keyer 0, 0xE5 and 0xE7 keyer 1, 0xE9 keyer 2 and 0xEA keyer 3.
    const uint32_t keyer = kKeyers[packet[2] - 0xE4];
    const CDeviceID did(kDIDMEKeyer, me, keyer, 0);
    // Unlike crosspoints, these source numbers are used without the mapping prefs. The top bit of
    // the cut byte is dropped: 0x85 gives source 5.
    const uint16_t fill = packet[3], cut = packet[4] & 0x7F;
    const struct {
        uint16_t pid, value;
    } sets[] = {{kPIDBusSourceFillFront, fill},
                {kPIDBusSourceFillBack, fill},
                {kPIDBusSourceCutFront, cut},
                {kPIDBusSourceCutBack, cut}};
    for (const auto& s : sets) {
        auto set = makeSet(s.pid, did);
        set->setUInt16(s.value);
        scheduleData(std::move(set), 0);
    }
}

void CEditorInterpreter::cmdPvwPri(const uint8_t* packet, uint32_t) {
    // The source is scheduled before the active flag, so it is in place when the flag is turned
    // on.
    auto source = makeSet(kPIDPvwPri, CDeviceID());
    source->setUInt16(packet[3]);
    scheduleData(std::move(source), 0);
    auto active = makeSet(kPIDIsPvwPriActive, CDeviceID());
    active->setBool(true);
    scheduleData(std::move(active), 0);
}

// ---- transitions and effects ----

void CEditorInterpreter::setTransitionType(int me, int partition, int16_t type) {
    auto set = makeSet(kPIDTransitionType, CDeviceID(kDIDMEPartition, uint32_t(me), uint32_t(partition), 0));
    set->setInt16(type);
    scheduleData(std::move(set), 0);
}

void CEditorInterpreter::setTransitionElements(int me, int partition, uint16_t elements) {
    auto set = makeSet(kPIDTransitionElements, CDeviceID(kDIDMEPartition, uint32_t(me), uint32_t(partition), 0));
    set->setUInt16(elements);
    scheduleData(std::move(set), 0);
}

// Turns the mask's bits on or off and keeps the rest, which needs the current value. If that
// cannot be read nothing is sent, since a guess would overwrite the other elements. With 0x03 set,
// turning on 0x04 sends 0x07 and turning off 0x01 sends 0x02.
void CEditorInterpreter::changeTransitionElements(int me, int partition, uint16_t mask, bool on) {
    CPISetData current;
    if (!readValue(kPIDTransitionElements, CDeviceID(kDIDMEPartition, uint32_t(me), uint32_t(partition), 0), current))
        return;
    const uint16_t value = current.getUInt16();
    setTransitionElements(me, partition, on ? uint16_t(value | mask) : uint16_t(value & ~mask));
}

// The command decides the effect: 0xC6 delegates the level, 0xC7 first disables its group and then
// takes the delegation away, and 0xFB leaves it alone.
void CEditorInterpreter::setGroupDelegation(uint8_t command, uint32_t level) {
    if (command == 0xFB) return;
    if (command == 0xC7) {
        auto enable = makeSet(kPIDEmemEnableGroup, CDeviceID(level));
        enable->setBool(false);
        scheduleData(std::move(enable), 0);
    }
    auto delegate = makeSet(kPIDTimelineDelegateGroup, CDeviceID(level));
    delegate->setBool(command == 0xC6);
    scheduleData(std::move(delegate), 0);
}

void CEditorInterpreter::cmdCommandWord(const uint8_t* packet, uint32_t) {
    const uint8_t address = packet[1], command = packet[2];
    const uint16_t word = u16At(packet + 3);
    // Only element words use this: 0xC6 and 0xFB add the elements, 0xC7 removes them. The other
    // actions, apart from delegation, do the same for all three commands.
    const bool on = command != 0xC7;
    const WordRow* row = nullptr;
    for (const WordRow& r : kWords)
        if (r.word == word) row = &r;
    if (!row) return;
    int me = 0, partition = 0;
    // A failed decode is not an error yet. Partition, keyer and M/E actions are skipped without
    // it, while delegation and master words do not depend on the address.
    const bool hasME = decodeEffectsAddress(address, me, partition);
    std::unique_ptr<CPISetData> set;
    std::unique_ptr<CpiEventData> event;
    switch (row->action) {
        case Word::PartitionEvent:
            if (hasME)
                event.reset(new CpiEventData(row->value, CDeviceID(kDIDMEPartition, uint32_t(me), uint32_t(partition), 0)));
            break;
        case Word::KeyerEvent:
            if (hasME) event.reset(new CpiEventData(row->value, CDeviceID(kDIDMEKeyer, uint32_t(me), row->index, 0)));
            break;
        case Word::TransitionType:
            if (hasME) setTransitionType(me, partition, int16_t(row->value));
            break;
        case Word::Elements:
            if (hasME) changeTransitionElements(me, partition, row->value, on);
            break;
        case Word::Delegation:
            setGroupDelegation(command, row->value);
            break;
        case Word::DelegationAll:
            // Under 0xC7 each level takes two sets, so one packet schedules 60.
            for (uint32_t level = 0; level < kDelegationLevels; ++level) setGroupDelegation(command, level);
            break;
        case Word::MasterEvent:
            event.reset(new CpiEventData(row->value, masterEMem()));
            break;
        case Word::MasterSet:
            set = makeSet(row->value, masterEMem());
            set->setBool(true);
            break;
        case Word::Run:
            // The master address runs the master E-MEM. Otherwise the run goes to the M/E as a
            // whole, and the partition travels as the event's single data byte.
            if (address == kMasterAddress) {
                event.reset(new CpiEventData(CEMemLevelCmdIface::kEIDRun, masterEMem()));
            } else if (hasME) {
                event.reset(new CpiEventData(CEMemLevelCmdIface::kEIDRun, CDeviceID(kDIDME, uint32_t(me), 0, 0, 0)));
                const uint8_t data = uint8_t(partition);
                event->setData(&data, 1);
            }
            break;
        case Word::Direction:
            if (hasME) {
                // The row's index picks which of the partition's transition wipes turns: 0x1607
                // addresses wipe 0 and 0x1687 wipe 1.
                set = makeSet(kPIDPOUDirection,
                              CDeviceID(kDIDMEPartitionTransWipe, uint32_t(me), uint32_t(partition), row->index));
                set->setInt16(int16_t(row->value));
            }
            break;
    }
    // At most one of the two is filled. The cases that call a helper have scheduled their data
    // already and leave both null.
    if (set) scheduleData(std::move(set), 0);
    if (event) scheduleData(std::move(event), 0);
}

void CEditorInterpreter::cmdWipePattern(const uint8_t* packet, uint32_t) {
    int me = 0, partition = 0;
    if (!decodeEffectsAddress(packet[1], me, partition)) return;
    // The top bit picks the transition wipe and the low seven bits are the pattern: 0x85 is
    // pattern 5 for wipe 1.
    const uint32_t wipe = packet[3] >> 7;
    CPISetData source;
    if (!readValue(kPIDWipeTransitionSource,
                   CDeviceID(kDIDMEPartitionTransWipe, uint32_t(me), uint32_t(partition), wipe), source))
        return;
    // The pattern belongs to a generator, not to the wipe, so the wipe's current source decides
    // where it goes: source 1 means generator 0, anything else generator 1. If the source cannot
    // be read, no pattern is set.
    const uint32_t generator = source.getUInt16() == 1 ? 0 : 1;
    auto set = makeSet(kPIDWipePattern, CDeviceID(kDIDMEWipeGen, uint32_t(me), generator, 0));
    set->setInt16(int16_t(packet[3] & 0x7F));
    scheduleData(std::move(set), 0);
}

void CEditorInterpreter::cmdTransitionElements(const uint8_t* packet, uint32_t) {
    // The byte's bits, from bit 0 up, as element bits; bit 3 is not used.
    static constexpr uint16_t kElementOfBit[8] = {0x04, 0x02, 0x01, 0x00, 0x20, 0x10, 0x08, 0x40};
    int me = 0, partition = 0;
    // Only addresses 0 to 4 are taken here, even where the decoder would accept more.
    if (packet[1] > 4 || !decodeEffectsAddress(packet[1], me, partition)) return;
    // The mask is built from nothing and replaces the current elements, unlike the element words,
    // which change single bits. A byte of 0x11 has bits 0 and 4 set and gives 0x04 | 0x20 = 0x24.
    uint16_t elements = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (packet[3] >> bit & 1) elements |= kElementOfBit[bit];
    setTransitionElements(me, partition, elements);
}

void CEditorInterpreter::cmdTransitionRate(const uint8_t* packet, uint32_t) {
    int me = 0, partition = 0;
    if (!decodeEffectsAddress(packet[1], me, partition)) return;
    const uint8_t hundreds = packet[3], tens = packet[4], units = packet[5];
    // Three BCD digits of frames, two fields a frame at 60 fields a second
    // whatever the standard; a nibble above 9 counts as it is.
    const int frames = 100 * (hundreds & 0x0F) + 10 * (tens & 0x0F) + (units & 0x0F);
    // The rate is in seconds: the digits 0, 4, 5 are 45 frames, 90 fields, 1.5 seconds.
    const float rate = float(frames * 2) / 60.0f;
    const CDeviceID partitionDID(kDIDMEPartition, uint32_t(me), uint32_t(partition), 0);
    auto set = makeSet(kPIDAutoTransitionRate, partitionDID);
    set->setFloat(rate);
    scheduleData(std::move(set), 0);
    // The high half of the units byte names keyers that take the same rate, in the order of this
    // table and not of the bits: 0x50 has bits 4 and 6 set and so means keyers 2 and 0.
    static constexpr struct {
        uint8_t bit, keyer;
    } kKeyerBits[] = {{6, 0}, {7, 1}, {4, 2}, {5, 3}};
    for (const auto& k : kKeyerBits) {
        if (!(units >> k.bit & 1)) continue;
        auto keyer = makeSet(kPIDAutoTransitionRate, CDeviceID(kDIDMEKeyer, uint32_t(me), k.keyer, 0));
        keyer->setFloat(rate);
        scheduleData(std::move(keyer), 0);
    }
    // The top bit of the hundreds byte also starts the mix. It is scheduled last so that the new
    // rate arrives before it.
    if (hundreds & 0x80) scheduleData(std::make_unique<CpiEventData>(kEventMix, partitionDID), 0);
}

void CEditorInterpreter::cmdAllStop(const uint8_t* packet, uint32_t) {
    const uint16_t stop = CEMemLevelCmdIface::kEIDAllstop;
    // The master E-MEM is stopped whatever the address is; the address only decides which
    // partitions stop with it.
    scheduleData(std::make_unique<CpiEventData>(stop, masterEMem()), 0);
    int me = 0, partition = 0;
    if (decodeEffectsAddress(packet[1], me, partition)) {
        scheduleData(std::make_unique<CpiEventData>(stop, CDeviceID(kDIDMEPartition, uint32_t(me), uint32_t(partition), 0)), 0);
    } else if (packet[1] == kMasterAddress) {
        // The master address stops both partitions of M/E 0 to 3, eight events in all.
        for (uint32_t m = 0; m < 4; ++m)
            for (uint32_t p = 0; p < 2; ++p)
                scheduleData(std::make_unique<CpiEventData>(stop, CDeviceID(kDIDMEPartition, m, p, 0)), 0);
    }
}

// ---- E-MEM ----

void CEditorInterpreter::cmdEMemLearnRecall(const uint8_t* packet, uint32_t) {
    const uint8_t address = packet[1], flags = packet[3];
    // Registers end at 99, and a higher number is taken as 99 instead of being refused.
    const uint8_t reg = packet[4] > 99 ? 99 : packet[4];
    const bool recall = packet[2] == 0xDB;
    const uint8_t sequence = flags >> 7 & 1, dissolve = flags >> 6 & 1, autoRun = flags >> 5 & 1;
    // The master path returns before the sublevel enables are touched, so they keep what an
    // earlier command left.
    if (address == kMasterAddress) {
        if (recall)
            scheduleMasterRecall(reg, sequence, dissolve, autoRun, 0);
        else
            scheduleMasterLearn(reg, dissolve, &kLearnRate, 0);
        return;
    }
    CSublevelEnables& enables = getEnables();
    // The enables outlive the command, so they are cleared first; otherwise levels of the previous
    // packet would join this one.
    enables.setAll(false);
    // Only addresses 0xFE and 0xFF use the mask. For 0xFE a mask of 0x0006 has bits 1 and 2 set
    // and enables levels 0 and 1.
    const uint16_t mask = u16At(packet + 5);
    const auto enableMasked = [&](const uint8_t* levels, size_t count) {
        for (size_t bit = 0; bit < count; ++bit)
            if (mask >> bit & 1) enables.setEnable(levels[bit], true);
    };
    if (address == 0xFE) {
        enableMasked(kMaskLevelsFE, std::size(kMaskLevelsFE));
    } else if (address == 0xFF) {
        enableMasked(kMaskLevelsFF, std::size(kMaskLevelsFF));
    } else {
        // An address in no row leaves every level off, yet the recall or learn is still scheduled.
        for (const LevelRow& row : kAddressLevels)
            if (address >= row.first && address <= row.last) enables.setEnable(row.level + uint32_t(address - row.first), true);
    }
    if (recall)
        scheduleLevelRecall(reg, sequence, dissolve, autoRun, 0);
    else
        scheduleLevelLearn(reg, dissolve, &kLearnRate, 0);
}

void CEditorInterpreter::cmdEffectTime(const uint8_t* packet, uint32_t) {
    // For 0x4F only the sign and zero matter. For the other two commands it is a time: 0x00960000
    // is 150 sixtieths, 2.5 seconds.
    const int32_t value = s32At(packet + 3);
    if (packet[2] == 0x4F) {
        // Zero stops and leaves the direction as it was. Any other value sets the direction first,
        // so that the run that follows starts the right way.
        if (value != 0) {
            auto reverse = makeSet(kPIDReverse, masterEMem());
            reverse->setBool(value < 0);
            scheduleData(std::move(reverse), 0);
        }
        const uint16_t id = value == 0 ? CEMemLevelCmdIface::kEIDStop : CEMemLevelCmdIface::kEIDRun;
        scheduleData(std::make_unique<CpiEventData>(id, masterEMem()), 0);
        return;
    }
    // 16.16 fixed point in 1/60 s; the whole part, truncated toward zero.
    float seconds = float(value / 65536) / 60.0f;
    uint8_t subcommand = 3;
    // Only 0xCE is held to the effect's end, and only from above; 0xCF sends its time as it came.
    if (packet[2] == 0xCE) {
        subcommand = 2;
        const float end = getEffectEndTime();
        if (seconds > end) seconds = end;
    }
    // The event's data is the subcommand byte followed by the four bytes of the float, which
    // putFloat writes from the cursor on.
    uint8_t data[5] = {subcommand};
    uint8_t* cursor = data + 1;
    putFloat(cursor, seconds);
    auto event = std::make_unique<CpiEventData>(kEventSetCursorTime, masterEMem());
    event->setData(data, sizeof data);
    scheduleData(std::move(event), 0);
}

void CEditorInterpreter::cmdEMemFile(const uint8_t* packet, uint32_t length) {
    const bool save = packet[2] == 0xDF;
    const uint8_t reg = packet[3];
    const uint16_t flags = u16At(packet + 4);
    std::string name;
    // The name starts at byte 6 and may use the rest of the packet. The subtraction is unsigned,
    // so the packet must hold at least six bytes.
    if (!takeFileName(packet + 6, length - 6, name)) {
        std::cout << mName << ": E-MEM file command dropped: the name is not a plain file name" << std::endl;
        return;
    }
    if (!mHub) return;
    // One request serves all registers: type, folder and name are set once, and handOver rewrites
    // the register before each call.
    CPIFileData request(save ? kCpiTypeFileSave : kCpiTypeFileLoad);
    request.mControlPoint = mSurface;
    request.setFileType(kEMemFileType);
    request.setCommand(0);
    request.setFileName((kEMemFolder + (name.empty() ? std::string(kDefaultFileName) : name)).c_str());
    // Bit 0 of the flags works inverted, and for loads only: clear raises the request flag, set
    // leaves it down.
    if (!save) request.mRequestFlag = (flags & 1) == 0;
    const auto handOver = [&](uint32_t r) {
        // The register number itself serves as the identifier, and the first and last register of
        // the range are both set to it.
        request.setDID(r);
        // The file jobs take the register range, not the identifier: left
        // at 0 to 99, a load of one register would clear all of them.
        request.mFirst = request.mLast = uint16_t(r);
        request.setValueA(2);
        if (save)
            mHub->queueFileSave(&request);
        else
            mHub->queueFileLoad(&request);
    };
    // 0xFF means every register. Any other number is passed on as it is, without the limit of 99
    // that learns and recalls have.
    if (reg != 0xFF) {
        handOver(reg);
        return;
    }
    // Each register becomes a request of its own, so one packet hands the hub 1000 of them.
    for (uint32_t r = 0; r < kRegisterFiles; ++r) handOver(r);
}
