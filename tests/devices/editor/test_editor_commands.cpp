// The edit controller's command handlers against a recording hub: what each
// packet sends (PIDs, values, identifiers, order, surface), what the E-MEM
// commands ask of the master and of the interpreter's own level, and the
// file requests with the names they take and refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "devices/editor/EditorInterpreter.h"
#include "emem/EMemLevel.h"
#include "nv/PIEventData.h"
#include "nv/PIFileData.h"
#include "nv/PISetData.h"
#include "suite/ExtDeviceSrcMaps.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The editor is built with this surface number. The hub answers gets for it alone, and run()
// checks that each recorded message carries it.
constexpr uint16_t kSurface = 2;

// One set or event as the hub received it. Set values read by their type;
// events carry their data.
struct Sent {
    char kind;  // 'S' or 'E'
    uint16_t id;
    uint32_t did;
    // Zero for events, whose payload is in data. A double holds the 16-bit integers and the floats
    // that arrive here without rounding, so the exact comparison below is sound.
    double value;
    Bytes data;
    // The surface is not part of the comparison. The hub keeps surfaces in a list of their own and
    // run() checks them apart.
    bool operator==(const Sent& o) const {
        return kind == o.kind && id == o.id && did == o.did && value == o.value && data == o.data;
    }
};

// gtest finds this operator and uses it to print both lists when a comparison fails. The data
// bytes go through int because a uint8_t would print as a character.
std::ostream& operator<<(std::ostream& out, const Sent& s) {
    out << s.kind << " " << s.id << " did 0x" << std::hex << s.did << std::dec << " value " << s.value << " data";
    for (uint8_t b : s.data) out << " " << int(b);
    return out;
}

uint32_t did(eDIDType kind, uint32_t a, uint32_t b, uint32_t c) { return CDeviceID(kind, a, b, c).getIDValue(); }
const uint32_t kMaster = CDeviceID(kDIDMasterEMemLevel, 1, 0).getIDValue();
// The E2 case expects this all-ones identifier on its sets, which are addressed to no M/E or
// keyer.
const uint32_t kUndefinedDID = 0xFFFFFFFFu;

// These two build expected entries in the form the hub records, so an event gets value 0 and,
// unless given, no data.
Sent set(uint16_t pid, uint32_t d, double v) { return {'S', pid, d, v, {}}; }
Sent event(uint16_t id, uint32_t d, Bytes data = {}) { return {'E', id, d, 0, std::move(data)}; }

struct FileRequest {
    uint16_t type, fileType, valueA, first, last;
    uint32_t did, valueB;
    bool flag;
    std::string name;
    uint16_t surface;
};

// Stands in for the hub behind the interpreter. Sets and events are appended to one list in the
// order they arrive, so a test can check the order between the two kinds. Gets are answered from a
// table the test fills beforehand, and file requests go to a separate list.
class RecordingHub : public ObjMapBase {
public:
    // Guards sent and surfaces, which the test reads while the editor, and so its threads, still
    // exists.
    std::mutex lock;
    std::vector<Sent> sent;
    // take() does not empty this list, so it grows through a whole test and one check at the end
    // of run() covers the messages of all its cases.
    std::vector<uint16_t> surfaces;
    std::vector<FileRequest> files;
    // Current values the get-value operation answers; others undefined.
    std::map<std::pair<uint16_t, uint32_t>, uint16_t> values;

    int16_t processSetMessage(CPISetData* d) override {
        double v = 0;
        switch (d->mValueType) {
            case kParamTypeBool: v = d->getBool(); break;
            // The value is read as unsigned bits and cast back to signed, so 0xFFFF is recorded as
            // -1 and not as 65535.
            case kParamTypeInt16: v = int16_t(d->getUInt16()); break;
            case kParamTypeFloat: v = d->getFloat(); break;
            default: v = d->getUInt16(); break;
        }
        record({'S', d->getPID(), d->getDeviceID().getIDValue(), v, {}}, d->mControlPoint);
        return 0;
    }
    int32_t getAppEventObject(CpiEventData* e) override {
        const uint8_t* p = e->getData();
        // An event without data is recorded with an empty vector, which equals what event() builds
        // by default. The pointer is tested first so that no range is formed from null.
        record({'E', e->mEventID, e->mDeviceID.getIDValue(), 0, p ? Bytes(p, p + e->getDataSize()) : Bytes{}},
               e->mControlPoint);
        return 1;
    }
    int16_t processGetMessage(CPISetData* d) override {
        const auto it = values.find({d->getPID(), d->getDeviceID().getIDValue()});
        // A missing entry or another surface gives -1 and leaves the request's value untouched.
        // The "undefined" cases rely on this: without a current value, the handler is expected to
        // send nothing.
        if (it == values.end() || d->mControlPoint != kSurface) return -1;
        d->setUInt16(it->second);
        return 0;
    }
    // Saves and loads share one list. They are told apart by the type field, which file() copies
    // from the request.
    int32_t queueFileSave(CPIFileData* f) override { return file(*f); }
    int32_t queueFileLoad(CPIFileData* f) override { return file(*f); }

    std::vector<Sent> take() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<Sent> out;
        // Swapping under the lock copies and empties in one step, so a message that arrives
        // meanwhile lands either in this result or in the next one, never lost between.
        out.swap(sent);
        return out;
    }

private:
    void record(const Sent& s, uint16_t surface) {
        std::lock_guard<std::mutex> g(lock);
        sent.push_back(s);
        surfaces.push_back(surface);
    }
    int32_t file(const CPIFileData& f) {
        files.push_back({f.mType, f.getFileType(), f.getValueA(), f.mFirst, f.mLast, f.getDID(), f.mValueB,
                         f.mRequestFlag, f.getFileName(), f.mControlPoint});
        return 1;
    }
};

// What the E-MEM commands ask for, with the own level's enabled entries at
// the time of the ask.
struct LevelCall {
    // Names which of the four schedule methods was called. Fields a method does not receive are
    // recorded as 0, such as the rate of a recall or the sequence and run flags of a learn.
    std::string what;
    uint8_t reg, sequence, dissolve, autoRun;
    float rate;
    std::vector<uint32_t> enabled;
    bool operator==(const LevelCall& o) const {
        return what == o.what && reg == o.reg && sequence == o.sequence && dissolve == o.dissolve &&
               autoRun == o.autoRun && rate == o.rate && enabled == o.enabled;
    }
};

std::ostream& operator<<(std::ostream& out, const LevelCall& c) {
    out << c.what << " reg " << int(c.reg) << " seq " << int(c.sequence) << " diss " << int(c.dissolve) << " run "
        << int(c.autoRun) << " rate " << c.rate << " levels";
    for (uint32_t l : c.enabled) out << " " << l;
    return out;
}

// Replaces the scheduling of E-MEM work with a record of what was asked, so that a test sees the
// decoded arguments and no recall or learn is carried out. Packet decoding itself is the base
// class's. The using declaration makes handleCommand callable from a test.
class TestEditor : public CEditorInterpreter {
public:
    using CEditorInterpreter::CEditorInterpreter;
    using CEditorInterpreter::handleCommand;
    // The threads must end here, while calls and the overrides still exist. Once this destructor
    // has finished, a virtual call would reach the base class's version, and the members of this
    // class would be gone.
    ~TestEditor() override { stopThreads(); }
    std::vector<LevelCall> calls;
    // In seconds. An absolute cursor move is expected to stop here: 120 frames at 60 per second
    // would be 2.0 and becomes 1.5.
    float endTime = 1.5f;

    void scheduleMasterRecall(uint8_t r, uint8_t s, uint8_t d, uint8_t a, int32_t) override {
        // The level list stays empty for the master, even if levels are enabled at that moment.
        // The two level methods take the list instead.
        calls.push_back({"master recall", r, s, d, a, 0, {}});
    }
    void scheduleLevelRecall(uint8_t r, uint8_t s, uint8_t d, uint8_t a, int32_t) override {
        calls.push_back({"level recall", r, s, d, a, 0, enabled()});
    }
    void scheduleMasterLearn(uint8_t r, uint8_t d, const float* rate, int32_t) override {
        // The rate is copied out of the pointer during the call, since nothing here says how long
        // the pointed-to float lives. It must not be null.
        calls.push_back({"master learn", r, 0, d, 0, *rate, {}});
    }
    void scheduleLevelLearn(uint8_t r, uint8_t d, const float* rate, int32_t) override {
        calls.push_back({"level learn", r, 0, d, 0, *rate, enabled()});
    }

protected:
    float getEffectEndTime() override { return endTime; }

private:
    // Lists the keys of the enabled entries in the container's own order. The comparison with the
    // expected list is sensitive to order, and the tests write their lists ascending.
    std::vector<uint32_t> enabled() {
        std::vector<uint32_t> on;
        for (const auto& e : getEnables().entries())
            if (e.second->isEnabled()) on.push_back(e.first);
        return on;
    }
};

Bytes packet(uint8_t address, uint8_t command, Bytes operands) {
    // The first byte counts the address, the command and the operands, but not itself: address 1,
    // command 0xC1 and operand 5 give 03 01 C1 05. It is one byte, so it wraps when there are more
    // than 253 operands.
    Bytes p{uint8_t(operands.size() + 2), address, command};
    p.insert(p.end(), operands.begin(), operands.end());
    return p;
}

// The float's bits with the high byte first, whatever the host's byte order: 1.5 is 0x3FC00000 and
// gives 3F C0 00 00.
Bytes floatBytes(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}

// The five bytes expected with event 107: the subcommand, 2 for an absolute move and 3 for a
// relative one, then the time in seconds as a float.
Bytes cursorData(uint8_t subcommand, float seconds) {
    Bytes d{subcommand};
    const Bytes f = floatBytes(seconds);
    d.insert(d.end(), f.begin(), f.end());
    return d;
}

Bytes s32(int32_t v) {
    // Converted to unsigned before shifting so that negative values give their two's complement
    // bytes: -65536 becomes FF FF 00 00.
    const uint32_t u = uint32_t(v);
    return {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

class EditorCommands : public ::testing::Test {
protected:
    void SetUp() override {
        editor.reset(new TestEditor(nullptr, CDeviceID(kDIDProtocol, 2, 0), CFrameID(), &hub, kSurface));
        prefs.getEditorIfOn().set(true);
        // Two crosspoints are mapped to values unlike their own number, so a test can tell a
        // mapped source from an unmapped one: crosspoint 5 must arrive as 12 and crosspoint 250 as
        // 77.
        prefs.getEntryParam(5)->set(12);
        prefs.getEntryParam(250)->set(77);
        editor->setMappingPrefs(&prefs);
    }
    // The editor was given pointers to the hub and the preferences, so it is destroyed, and its
    // threads stopped, before either of them.
    void TearDown() override { editor.reset(); }

    // The packet through the link's entry; what reached the hub, once the
    // schedule has run.
    std::vector<Sent> send(const Bytes& p) {
        editor->handlePacket(p.data(), uint32_t(p.size()));
        // handlePacket may leave work on the schedule. Taking the messages before the count is
        // back to 0 could miss some of them, which would then show up in the next case.
        EXPECT_TRUE(testsupport::waitUntil([&] { return editor->getScheduledCount() == 0; }));
        return hub.take();
    }

    struct Case {
        const char* what;
        Bytes packet;
        std::vector<Sent> expected;
    };
    void run(const std::vector<Case>& cases) {
        // The cases share one editor and one hub and run in the order listed. Each send() empties
        // the message list, so a case sees just its own messages.
        for (const Case& c : cases) EXPECT_EQ(send(c.packet), c.expected) << c.what;
        std::lock_guard<std::mutex> g(hub.lock);
        for (uint16_t s : hub.surfaces) ASSERT_EQ(s, kSurface);
    }

    RecordingHub hub;
    ObjMap registry;
    CEditorSrcMappingPrefs prefs{registry};
    std::unique_ptr<TestEditor> editor;
};

// The front set is expected before the back one. Swapping the two fails the comparison, although
// the values are the same.
std::vector<Sent> pair(uint16_t front, uint16_t back, uint32_t d, double v) { return {set(front, d, v), set(back, d, v)}; }
std::vector<Sent> bus(uint32_t d, double v) { return pair(kPIDBusSourceFront, kPIDBusSourceBack, d, v); }
std::vector<Sent> fill(uint32_t d, double v) { return pair(kPIDBusSourceFillFront, kPIDBusSourceFillBack, d, v); }

TEST_F(EditorCommands, CrosspointsAndKeySources) {
    const std::vector<Sent> none;
    // The E5 packet holds 7 and 0x85. The second operand loses its top bit and becomes 5, and that
    // 5 is not replaced by 12: key sources are expected to bypass the crosspoint map.
    const std::vector<Sent> keySources = {
        set(kPIDBusSourceFillFront, did(kDIDMEKeyer, 1, 1, 0), 7), set(kPIDBusSourceFillBack, did(kDIDMEKeyer, 1, 1, 0), 7),
        set(kPIDBusSourceCutFront, did(kDIDMEKeyer, 1, 1, 0), 5), set(kPIDBusSourceCutBack, did(kDIDMEKeyer, 1, 1, 0), 5)};
    // Expected sets of a key source command: both fill sets, then both cut sets. Commands E4, E5,
    // E9 and EA stand for keyers 0 to 3, and address n for M/E n - 1, with address 0 meaning M/E
    // 3.
    const auto keyFill = [](uint32_t me, uint32_t keyer, double f, double c) {
        const uint32_t d = did(kDIDMEKeyer, me, keyer, 0);
        return std::vector<Sent>{set(kPIDBusSourceFillFront, d, f), set(kPIDBusSourceFillBack, d, f),
                                 set(kPIDBusSourceCutFront, d, c), set(kPIDBusSourceCutBack, d, c)};
    };
    // For C0 the aux addresses run in pairs from 0x40, the odd one of a pair having second index
    // 0: 0x9B is 91 past 0x40, which gives bus 45, index 0. Crosspoints past the map's end are
    // expected as 240. An address outside a command's groups sends nothing.
    run({
        {"C1 address 0", packet(0x00, 0xC1, {5}), bus(did(kDIDMEBkgd, 3, 0, 0), 12)},
        {"C1 address 4", packet(0x04, 0xC1, {5}), bus(did(kDIDMEBkgd, 3, 0, 0), 12)},
        {"C1 address 1", packet(0x01, 0xC1, {5}), bus(did(kDIDMEBkgd, 0, 0, 0), 12)},
        {"C1 aux low group", packet(0x1D, 0xC1, {5}), bus(did(kDIDAuxVVKBus, 8, 0, 0), 12)},
        {"C1 between the groups", packet(0x05, 0xC1, {5}), none},
        {"C0 aux 0x41", packet(0x41, 0xC0, {5}), bus(did(kDIDAuxVVKBus, 0, 0, 0), 12)},
        {"C0 aux 0x40", packet(0x40, 0xC0, {5}), bus(did(kDIDAuxVVKBus, 0, 1, 0), 12)},
        {"C0 aux 0x9B", packet(0x9B, 0xC0, {5}), bus(did(kDIDAuxVVKBus, 45, 0, 0), 12)},
        {"C0 aux 0x9C", packet(0x9C, 0xC0, {5}), none},
        {"C0 address 4", packet(0x04, 0xC0, {5}), none},
        {"C0 four wide", packet(0x0C, 0xC0, {5}), bus(did(kDIDMEBkgd, 3, 1, 0), 12)},
        {"C0 three wide", packet(0x1B, 0xC0, {5}), bus(did(kDIDMEBkgd, 2, 3, 0), 12)},
        {"C0 past three", packet(0x1C, 0xC0, {5}), none},
        {"C0 keyer fill", packet(0x2B, 0xC0, {5}), fill(did(kDIDMEKeyer, 2, 1, 0), 12)},
        {"C0 keyer fill M/E 3", packet(0x38, 0xC0, {5}), fill(did(kDIDMEKeyer, 3, 3, 0), 12)},
        {"C2", packet(0x02, 0xC2, {5}), bus(did(kDIDMEBkgd, 1, 1, 0), 12)},
        {"C3 address 0", packet(0x00, 0xC3, {5}), fill(did(kDIDMEKeyer, 3, 0, 0), 12)},
        {"C4", packet(0x04, 0xC4, {5}), fill(did(kDIDMEKeyer, 3, 1, 0), 12)},
        {"C4 address 5", packet(0x05, 0xC4, {5}), none},
        {"crosspoint 250, the map's last", packet(0x01, 0xC1, {250}), bus(did(kDIDMEBkgd, 0, 0, 0), 77)},
        {"crosspoint 252, past the map", packet(0x01, 0xC1, {252}), bus(did(kDIDMEBkgd, 0, 0, 0), 240)},
        {"crosspoint 255", packet(0x01, 0xC1, {255}), bus(did(kDIDMEBkgd, 0, 0, 0), 240)},
        {"E5", packet(0x02, 0xE5, {7, 0x85}), keySources},
        {"E4 address 0", packet(0x00, 0xE4, {1, 2}), keyFill(3, 0, 1, 2)},
        {"EA the external DPM", packet(0x0B, 0xEA, {1, 0xFF}), keyFill(10, 3, 1, 0x7F)},
        {"E9 M/E 15", packet(0x10, 0xE9, {1, 2}), keyFill(15, 2, 1, 2)},
        {"E6 M/E 16", packet(0x11, 0xE6, {1, 2}), none},
        {"E7 address 0x15", packet(0x15, 0xE7, {1, 2}), none},
        {"E8 is no key source command", packet(0x02, 0xE8, {7, 5}), none},
        {"E2", packet(0x33, 0xE2, {9}),
         {set(kPIDPvwPri, kUndefinedDID, 9), set(kPIDIsPvwPriActive, kUndefinedDID, 1)}},
    });
}

TEST_F(EditorCommands, CommandWordsWipesElementsRatesAndAllStop) {
    // In the command words below, addresses 1 to 4 select partition 0 of M/E 0 to 3, and addresses
    // 5 to 7 select partition 1 of M/E 0 to 2. Address 8 selects nothing.
    const uint32_t p000 = did(kDIDMEPartition, 0, 0, 0), p010 = did(kDIDMEPartition, 0, 1, 0);
    const uint32_t p100 = did(kDIDMEPartition, 1, 0, 0);
    // The element words change one bit of the current value. Word 0x0209 by C7 clears bit 1, so
    // 0x07 becomes 0x05, and word 0x0211 by C6 sets bit 3, so 0x05 becomes 0x0D. M/E 2 is left
    // without a value for the undefined cases.
    hub.values[{kPIDTransitionElements, p000}] = 0x07;
    hub.values[{kPIDTransitionElements, p100}] = 0x05;
    // The current wipe source picks the generator: source 1 leads to index 0 and source 2 to index
    // 1. The pattern operand loses its top bit, so 0x83 sets pattern 3.
    hub.values[{kPIDWipeTransitionSource, did(kDIDMEPartitionTransWipe, 0, 0, 1)}] = 1;
    hub.values[{kPIDWipeTransitionSource, did(kDIDMEPartitionTransWipe, 1, 0, 1)}] = 2;
    const std::vector<Sent> none;
    std::vector<Sent> allDelegated;
    // Here the identifier is the bare group number, 0 to 29, and not a packed device identifier.
    for (uint32_t n = 0; n < 30; ++n) allDelegated.push_back(set(kPIDTimelineDelegateGroup, n, 1));
    // An all-stop at address 0x0B is expected to stop the master first, then both partitions of
    // M/E 0, then those of M/E 1 and so on: nine events in this order.
    std::vector<Sent> allStops = {event(70, kMaster)};
    for (uint32_t m = 0; m < 4; ++m)
        for (uint32_t p = 0; p < 2; ++p) allStops.push_back(event(70, did(kDIDMEPartition, m, p, 0)));
    // Command words travel with the high byte first, so 0x0201 becomes the operands 02 01.
    const auto word = [](uint8_t address, uint8_t command, uint16_t w) {
        return packet(address, command, {uint8_t(w >> 8), uint8_t(w)});
    };
    // A rate is three decimal digits, one per low nibble, divided by 30. Digits 0, 3, 0 give 30 /
    // 30 = 1.0. Nibbles above 9 are not cut: 1500 + 150 + 15 = 1665 gives 55.5. The top bit of the
    // first operand adds the mix event, and the high bits of the third add keyers: 0xC0 is keyers
    // 0 and 1, 0x30 keyers 2 and 3.
    run({
        {"cut, address 1", word(1, 0xC6, 0x0201), {event(68, p000)}},
        {"cut, address 5", word(5, 0xC6, 0x0201), {event(68, p010)}},
        {"cut, address 8: no M/E", word(8, 0xC6, 0x0201), none},
        {"mix of keyer 1", word(4, 0xC7, 0x0226), {event(67, did(kDIDMEKeyer, 3, 1, 0))}},
        {"keyer event, address 9", word(9, 0xC6, 0x0226), none},
        {"transition type", word(1, 0xC6, 0x022F), {set(kPIDTransitionType, p000, 7)}},
        {"elements off", word(1, 0xC7, 0x0209), {set(kPIDTransitionElements, p000, 0x05)}},
        {"elements on", word(2, 0xC6, 0x0211), {set(kPIDTransitionElements, p100, 0x0D)}},
        {"elements undefined", word(3, 0xC6, 0x0211), none},
        {"delegation by FB", word(1, 0xFB, 0x0502), none},
        {"delegation off",
         word(1, 0xC7, 0x0502),
         {set(kPIDEmemEnableGroup, 0, 0), set(kPIDTimelineDelegateGroup, 0, 0)}},
        {"delegation on", word(1, 0xC6, 0x0517), {set(kPIDTimelineDelegateGroup, 19, 1)}},
        {"every level delegated", word(1, 0xC6, 0x050C), allDelegated},
        {"rewind", word(1, 0xC6, 0x0560), {event(4, kMaster)}},
        {"auto recall", word(1, 0xC7, 0x0580), {set(kPIDAutoRecall, kMaster, 1)}},
        {"run the master", word(0x0B, 0xC6, 0x0565), {event(2, kMaster)}},
        {"run an M/E", word(6, 0xC6, 0x0565), {event(2, CDeviceID(kDIDME, 1, 0, 0, 0).getIDValue(), {1})}},
        {"wipe direction", word(7, 0xC6, 0x1688), {set(kPIDPOUDirection, did(kDIDMEPartitionTransWipe, 2, 1, 1), 1)}},
        {"unknown word", word(1, 0xC6, 0x0206 + 0x7000), none},
        {"wipe pattern, source 1", packet(1, 0xC8, {0x83}), {set(kPIDWipePattern, did(kDIDMEWipeGen, 0, 0, 0), 3)}},
        {"wipe pattern, source 2", packet(2, 0xC8, {0x85}), {set(kPIDWipePattern, did(kDIDMEWipeGen, 1, 1, 0), 5)}},
        {"wipe pattern, undefined", packet(3, 0xC8, {0x83}), none},
        {"wipe pattern, address 8", packet(8, 0xC8, {0x83}), none},
        {"elements byte", packet(1, 0xCA, {0xF7}), {set(kPIDTransitionElements, p000, 0x7F)}},
        {"elements bit 2", packet(4, 0xCA, {0x04}), {set(kPIDTransitionElements, did(kDIDMEPartition, 3, 1, 0), 0x01)}},
        {"elements, address 5", packet(5, 0xCA, {0xFF}), none},
        {"rate and mix", packet(1, 0xCC, {0x80, 0x03, 0x00}), {set(kPIDAutoTransitionRate, p000, 1.0), event(67, p000)}},
        {"rate to keyers 0 and 1",
         packet(1, 0xCD, {0x00, 0x03, 0xC0}),
         {set(kPIDAutoTransitionRate, p000, 1.0), set(kPIDAutoTransitionRate, did(kDIDMEKeyer, 0, 0, 0), 1.0),
          set(kPIDAutoTransitionRate, did(kDIDMEKeyer, 0, 1, 0), 1.0)}},
        {"nibbles above 9, keyers 2 and 3",
         packet(5, 0xCC, {0x0F, 0x0F, 0x3F}),
         {set(kPIDAutoTransitionRate, p010, 55.5), set(kPIDAutoTransitionRate, did(kDIDMEKeyer, 0, 2, 0), 55.5),
          set(kPIDAutoTransitionRate, did(kDIDMEKeyer, 0, 3, 0), 55.5)}},
        {"rate, address 8", packet(8, 0xCC, {0x80, 0x03, 0x00}), none},
        {"all-stop everywhere", packet(0x0B, 0xF2, {}), allStops},
        {"all-stop of a partition", packet(5, 0xF2, {}), {event(70, kMaster), event(70, p010)}},
        {"all-stop, address 0x20", packet(0x20, 0xF2, {}), {event(70, kMaster)}},
    });
}

TEST_F(EditorCommands, EMemLearnRecallRunAndCursor) {
    // The operands are the flags, the register and a 16-bit level mask with the high byte first.
    // The mask is given in the cases with addresses 0xFF and 0xFE; the others leave it 0 and name
    // their level by address.
    const auto reg = [](uint8_t address, uint8_t command, uint8_t flags, uint8_t r, uint16_t mask = 0) {
        return packet(address, command, {flags, r, uint8_t(mask >> 8), uint8_t(mask)});
    };
    struct Call {
        Bytes packet;
        LevelCall expected;
    };
    // Flag 0x80 is the sequence, 0x40 the dissolve and 0x20 the auto run. Registers above 99 are
    // cut to 99, as 120 and 200 show. At address 0xFF the mask 0xFFFF enables levels 0 to 6 and no
    // more. Address 5 matches no level, yet the recall is still asked for with an empty list.
    const Call calls[] = {
        {reg(0x0B, 0xDB, 0xC0, 5), {"master recall", 5, 1, 1, 0, 0, {}}},
        {reg(0x0B, 0xDB, 0x20, 200), {"master recall", 99, 0, 0, 1, 0, {}}},
        {reg(0x0B, 0xDA, 0xE0, 7), {"master learn", 7, 0, 1, 0, 1.0f, {}}},
        {reg(0x02, 0xDB, 0x00, 120), {"level recall", 99, 0, 0, 0, 0, {1}}},
        {reg(0xFF, 0xDA, 0x40, 3, 0x0041), {"level learn", 3, 0, 1, 0, 1.0f, {3, 6}}},
        {reg(0xFF, 0xDB, 0x00, 3, 0xFFFF), {"level recall", 3, 0, 0, 0, 0, {0, 1, 2, 3, 4, 5, 6}}},
        {reg(0xFE, 0xDB, 0x00, 3, 0x8003), {"level recall", 3, 0, 0, 0, 0, {0, 4, 14}}},
        {reg(0x05, 0xDB, 0x00, 4), {"level recall", 4, 0, 0, 0, 0, {}}},
        {reg(0x00, 0xDB, 0x00, 4), {"level recall", 4, 0, 0, 0, 0, {3}}},
        {reg(0xE8, 0xDB, 0x00, 4), {"level recall", 4, 0, 0, 0, 0, {9}}},
        {reg(0xEC, 0xDB, 0x00, 4), {"level recall", 4, 0, 0, 0, 0, {5}}},
        {reg(0xEF, 0xDA, 0x00, 4), {"level learn", 4, 0, 0, 0, 1.0f, {20}}},
    };
    for (const Call& c : calls) {
        // The hub must receive nothing, since these commands end in the overridden schedule
        // methods. With calls cleared after each case, a size of 1 proves that exactly one request
        // was made.
        EXPECT_TRUE(send(c.packet).empty());
        ASSERT_EQ(editor->calls.size(), 1u);
        EXPECT_EQ(editor->calls.back(), c.expected);
        editor->calls.clear();
    }

    // The operand is a signed 16.16 number. For 4F just its sign counts, and 0 means stop. For the
    // cursor, the whole part is divided by 60 and the fraction dropped, so 60 and 0xFFFF/65536
    // gives 1.0. The end time limits the absolute move alone: the relative one passes 32767 / 60
    // through, and a negative absolute position is not raised to 0.
    run({
        {"run forward", packet(0, 0x4F, s32(65536)), {set(kPIDReverse, kMaster, 0), event(2, kMaster)}},
        {"run in reverse", packet(0, 0x4F, s32(-65536)), {set(kPIDReverse, kMaster, 1), event(2, kMaster)}},
        {"run, the least", packet(0, 0x4F, s32(INT32_MIN)), {set(kPIDReverse, kMaster, 1), event(2, kMaster)}},
        {"stop", packet(0, 0x4F, s32(0)), {event(3, kMaster)}},
        {"cursor past the end", packet(0, 0xCE, s32(120 * 65536)), {event(107, kMaster, cursorData(2, 1.5f))}},
        {"cursor, a fraction dropped", packet(0, 0xCE, s32(60 * 65536 + 0xFFFF)), {event(107, kMaster, cursorData(2, 1.0f))}},
        {"cursor, the least", packet(0, 0xCE, s32(INT32_MIN)), {event(107, kMaster, cursorData(2, -32768 / 60.0f))}},
        {"relative back", packet(0, 0xCF, s32(-30 * 65536)), {event(107, kMaster, cursorData(3, -0.5f))}},
        {"relative, the most", packet(0, 0xCF, s32(INT32_MAX)), {event(107, kMaster, cursorData(3, 32767 / 60.0f))}},
    });
}

Bytes fileCommand(uint8_t command, uint8_t reg, uint16_t flags, const std::string& name, bool terminated = true) {
    // The register comes first, then the flags with the high byte first, then the name. The
    // closing zero can be left out to test a name that never ends.
    Bytes operands{reg, uint8_t(flags >> 8), uint8_t(flags)};
    operands.insert(operands.end(), name.begin(), name.end());
    if (terminated) operands.push_back(0);
    return packet(0, command, operands);
}

TEST_F(EditorCommands, FilesTakeOnlyPlainNames) {
    send(fileCommand(0xDF, 0xFF, 0, ""));
    // Register 0xFF in a file command stands for the whole set, expected as one request for each
    // register from 0 to 999.
    ASSERT_EQ(hub.files.size(), 1000u);
    for (uint32_t r = 0; r < 1000; ++r) {
        const FileRequest& f = hub.files[r];
        // An ASSERT, so that a request out of order stops the test at once instead of repeating
        // the failure for the remaining registers.
        ASSERT_EQ(f.did, r);
        EXPECT_EQ(f.first, r);
        EXPECT_EQ(f.last, r);
        EXPECT_EQ(f.type, kCpiTypeFileSave);
        EXPECT_EQ(f.fileType, 2);
        EXPECT_EQ(f.valueA, 2);
        EXPECT_EQ(f.valueB, 0u);
        EXPECT_TRUE(f.flag);
        EXPECT_EQ(f.name, "C:\\EMEM\\EDITOR");
        EXPECT_EQ(f.surface, kSurface);
    }

    struct Case {
        const char* what;
        Bytes packet;
        size_t requests;
        // Compared with the last request of the case, so a load of every register expects 999
        // here.
        uint32_t reg;
        // For a load this is the inverse of flag bit 0: 0xFFFE gives true and 0x0001 gives false.
        // For a save it is true even when the bit is set.
        bool flag;
        std::string path;
    };
    const std::string longest(247, 'N');
    const Case cases[] = {
        {"load, bit 0 clear", fileCommand(0x5F, 3, 0xFFFE, "SHOW"), 1, 3, true, "C:\\EMEM\\SHOW"},
        {"load, bit 0 set", fileCommand(0x5F, 3, 0x0001, "SHOW.1"), 1, 3, false, "C:\\EMEM\\SHOW.1"},
        {"load of every register", fileCommand(0x5F, 0xFF, 0x0001, "A"), 1000, 999, false, "C:\\EMEM\\A"},
        {"save of one", fileCommand(0xDF, 0xFE, 0x0001, "B"), 1, 0xFE, true, "C:\\EMEM\\B"},
        {"247 characters", fileCommand(0xDF, 1, 0, longest), 1, 1, true, "C:\\EMEM\\" + longest},
        {"248 characters", fileCommand(0xDF, 1, 0, longest + "N"), 0, 0, false, ""},
        {"climbing", fileCommand(0x5F, 1, 0, "..\\NV\\x"), 0, 0, false, ""},
        {"dots alone", fileCommand(0xDF, 1, 0, ".."), 0, 0, false, ""},
        {"a drive", fileCommand(0x5F, 1, 0, "a:b"), 0, 0, false, ""},
        {"a folder", fileCommand(0xDF, 1, 0, "x/y"), 0, 0, false, ""},
        {"a control character", fileCommand(0xDF, 1, 0, "x\ty"), 0, 0, false, ""},
        {"unterminated", fileCommand(0xDF, 1, 0, "ABC", false), 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        // take() leaves the file requests alone, so they are cleared here; otherwise the count
        // would include earlier cases.
        hub.files.clear();
        // Must exist before the packet is sent, because a refused name is expected to be reported
        // on standard output with the word "dropped".
        testsupport::StdoutCapture out;
        send(c.packet);
        // An ASSERT because back() below needs at least one request; on an empty vector it would
        // be undefined.
        ASSERT_EQ(hub.files.size(), c.requests) << c.what;
        if (!c.requests) {
            EXPECT_NE(out.text().find("dropped"), std::string::npos) << c.what;
            continue;
        }
        const FileRequest& f = hub.files.back();
        // Byte 2 of a packet is the command, after the count and the address.
        EXPECT_EQ(f.type, c.packet[2] == 0xDF ? kCpiTypeFileSave : kCpiTypeFileLoad) << c.what;
        EXPECT_EQ(f.did, c.reg) << c.what;
        EXPECT_EQ(f.first, c.reg) << c.what;
        EXPECT_EQ(f.last, c.reg) << c.what;
        EXPECT_EQ(f.flag, c.flag) << c.what;
        EXPECT_EQ(f.name, c.path) << c.what;
        EXPECT_EQ(f.fileType, 2) << c.what;
    }

    // Longer than any packet holds: the handler alone, given the length.
    hub.files.clear();
    // The 300 characters make 304 operands, so the count would be 306 and wraps to 50 in its
    // single byte. The packet entry could not be given the true length this way, so the handler
    // gets the real size directly.
    const Bytes tooLong = fileCommand(0xDF, 1, 0, std::string(300, 'L'));
    testsupport::StdoutCapture out;
    editor->handleCommand(0xDF, tooLong.data(), uint32_t(tooLong.size()));
    EXPECT_TRUE(hub.files.empty());
}

}  // namespace
