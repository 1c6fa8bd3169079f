// The M/E boards, the external DPM and the input expander: their FPGAs by
// identifier, version and slot, loaded together as a board set through the
// broadcast port at the chassis's quick start, the video standard handed to
// their IO objects, and the mixer's "Stack" page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/BoardSetFPGAConfig.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/MeBoard.h"
#include "frame/api/HardwareSupport/MeBoardFPGAs.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/runtime/MenuTree.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kWindow = 0xA0800000, kWindowSize = 0x20000;
constexpr size_t kImageSize = 64;

uint32_t windowOf(uint16_t slot) { return kWindow + (slot - 2u) * kWindowSize; }

uint32_t fnv(const std::string& bytes) {
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
    return h;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The image listing's line of the image ("" when missing).
std::string imageLine(const std::string& name) {
    char line[160];
    for (bool more = CFPGA_IOServices::firstImageLine(line, sizeof line); more;
         more = CFPGA_IOServices::nextImageLine(line, sizeof line)) {
        const std::string text = line;
        if (text.size() > name.size() && text.compare(text.size() - name.size() - 1, name.size(), name) == 0)
            return text;
    }
    return "";
}

std::string fileOf(const CFPGA* fpga) {
    const std::string& path = fpga->getConfigurationFileName();
    return path.substr(path.rfind('\\') + 1);
}

struct MixEffectsBoards : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    std::unique_ptr<CCorvantaChassis> chassis;
    void SetUp() override {
        hw.install();
        testsupport::writeStandInImages(drive, meBoardImageFileNames(), kImageSize);
        testsupport::StdoutCapture quiet;
        chassis.reset(CCorvantaChassis::createInstance());
        ASSERT_NE(chassis, nullptr);
    }
    void TearDown() override {
        CVirtualBoard::sFailAllocation = false;
        testsupport::StdoutCapture quiet;
        chassis.reset();
    }
    std::string startControlProcessor() {
        testsupport::StdoutCapture out;
        EXPECT_TRUE(chassis->startControlProcessor());
        return out.text();
    }
    std::string scan() {
        testsupport::StdoutCapture out;
        chassis->monitorBoards();
        return out.text();
    }
    // The board of the slot's row with its FPGAs made for the standard code.
    std::unique_ptr<CVirtualBoard> made(uint16_t id, uint8_t version, uint16_t slot, uint32_t code) {
        std::unique_ptr<CVirtualBoard> board(CVirtualBoard::create(id, version, {windowOf(slot), slot}));
        if (!board) return board;
        board->setChassis(chassis.get());
        CReferenceStatus standard;
        standard.mStandard = code;
        board->setVideoStandard(standard);
        testsupport::StdoutCapture quiet;
        board->createFPGASets();
        return board;
    }
};

const char* const kMeNames =
    "HostIf,Aux Group,Aux_1,Aux_2,AutoTimer Group,Auto_1,Auto_2,VP Group,VidProc_1,VidProc_2,Mixer,Scaler,"
    "DPRAM Group,TEDPRam_1,TEDPRam_2,Filter Defocus Group,FilterDefocus_1,FilterDefocus_2,Transform Group,"
    "XformAddrGen_1,XformAddrGen_2,XformAddrGen_3,XformAddrGen_4,Output Recursive Group,OutRecursive_1,"
    "OutRecursive_2,Sharc Group,TEDSPSharc_1-2,TEDSPSharc_3-4";
const char* const kMe90Names =
    "HostIf,Aux Group,Aux_1,SetDef,AutoTimer Group,Auto_1,Auto_2,VP Group,VidProc_1,VidProc_2,Mixer,Scaler,"
    "DPRAM Group,TEDPRam_1,TEDPRam_2,Filter Defocus Group,FilterDefocus_1,FilterDefocus_2,Transform Group,"
    "XformAddrGen_1,XformAddrGen_2,XformAddrGen_3,XformAddrGen_4,Output Recursive Group,OutRecursive_1,"
    "OutRecursive_2,Sharc Group,TEDSPSharc_1-2,TEDSPSharc_3-4";

TEST_F(MixEffectsBoards, EachIdentityCreatesItsCatalogue) {
    struct Spot {
        const char* name;
        uint32_t offset;
        uint32_t select;  // the mask (a group's: its members' bits)
        const char* file;
    };
    struct Case {
        uint16_t id;
        uint8_t version;
        uint16_t slot;
        uint32_t code;
        const char* kind;  // "ME", "DPM", "IE"
        const char* names;
        std::vector<Spot> spots;
    } cases[] = {
        {0x31, 0, 3, 0, "ME", kMeNames,
         {{"HostIf", 0, 0, "qxcpua.rbf"},
          {"Aux Group", 0x2000, 0x3, "qxsdaxa.rbf"},
          {"Aux_2", 0x2800, 0x2, "qxsdaxa.rbf"},
          {"Auto_2", 0x3800, 0x8, "qxsdata.rbf"},
          {"VidProc_2", 0x6000, 0x20, "qxsdvpb.rbf"},
          {"Mixer", 0x8000, 0x40, "qxsdmxa.rbf"},
          {"Scaler", 0xA000, 0x80, "qxsdsca.rbf"},
          {"DPRAM Group", 0xC000, (1u << 12) | (1u << 17), "qxdprama.rbf"},
          {"TEDPRam_2", 0xE000, 1u << 17, "qxdprama.rbf"},
          {"FilterDefocus_2", 0x18000, 1u << 13, "qxsddefa.rbf"},
          {"Transform Group", 0x10000, (1u << 9) | (1u << 10) | (1u << 14) | (1u << 15), "qxsdaga.rbf"},
          {"XformAddrGen_3", 0x18000, 1u << 14, "qxsdaga.rbf"},
          {"OutRecursive_1", 0x10000, 1u << 11, "qxsdorca.rbf"},
          {"Sharc Group", 0xC000, 0, "qxsharca.ldr"},
          {"TEDSPSharc_3-4", 0xE000, 0, "qxsharca.ldr"}}},
        {0x61, 0, 3, 1, "ME", kMeNames, {{"Scaler", 0xA000, 0x80, "qxsdscb.rbf"}}},
        {0x61, 0, 3, 3, "ME", kMeNames, {{"Scaler", 0xA000, 0x80, "qxhdscb.rbf"}, {"HostIf", 0, 0, "qxcpua.rbf"}}},
        {0x61, 0, 6, 0, "DPM", kMeNames,
         {{"Scaler", 0xA000, 0x80, "qxsdsca.rbf"}, {"VidProc_1", 0x4000, 0x10, "qxsdvpb.rbf"}}},
        {0x90, 0, 2, 0, "ME", kMe90Names,
         {{"SetDef", 0x2800, 0x2, "qxsetda.rbf"},
          {"Aux Group", 0x2000, 0x1, "qxsdaxb.rbf"},
          {"XformAddrGen_1", 0x10000, 1u << 9, "qxsdagb.rbf"}}},
        {0x90, 0, 6, 0, "DPM", kMe90Names, {{"SetDef", 0x2800, 0x2, "qxsetda.rbf"}}},
        {0x31, 80, 5, 0, "IE", "HostIf,Aux Group,Aux_1,Aux_2,Scaler", {{"Scaler", 0xA000, 0x80, "qxsdsca.rbf"}}},
        {0x90, 80, 4, 0, "IE", "HostIf,Aux Group,Aux_1,SetDef,Scaler",
         {{"Scaler", 0xA000, 0x80, "qxsdscb.rbf"}, {"Aux Group", 0x2000, 0x1, "qxsdaxb.rbf"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + ":" + std::to_string(c.version) + " slot " + std::to_string(c.slot));
        auto board = made(c.id, c.version, c.slot, c.code);
        ASSERT_NE(board, nullptr);
        const std::string kind = c.kind;
        EXPECT_EQ(dynamic_cast<CExternalDPMBoard*>(board.get()) != nullptr, kind == "DPM");
        EXPECT_EQ(dynamic_cast<CMEBoard*>(board.get()) != nullptr, kind != "IE");
        EXPECT_EQ(dynamic_cast<CInputExpanderBoard*>(board.get()) != nullptr, kind == "IE");
        std::string names;
        for (size_t i = 0; i < board->getFPGACount(); ++i) names += (i ? "," : "") + board->getFPGA(i)->getName();
        EXPECT_EQ(names, c.names);
        for (const Spot& s : c.spots) {
            SCOPED_TRACE(s.name);
            CFPGA* f = board->findFPGA(s.name);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->getBaseAddress(), windowOf(c.slot) + s.offset);
            EXPECT_EQ(fileOf(f), s.file);
            if (auto* select = dynamic_cast<CFPGASelectDevice*>(f)) {
                EXPECT_EQ(select->getSelectMask(), s.select);
                EXPECT_EQ(select->getConfigurationBlock(), windowOf(c.slot));
            }
        }
    }
    // The 0x90 board's SetDef is in no group: its Aux Group holds Aux_1 alone.
    auto board = made(0x90, 0, 2, 0);
    auto* group = dynamic_cast<CMeFPGAGroup*>(board->findFPGA("Aux Group"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->memberCount(), 1u);
    // Versions without a set make boards without FPGAs; the table has no such
    // row, so the create function is asked directly.
    const CBoardTypeInfo version1{0x31, 1, 0, "Mix Effects", CMEBoard::create, CMEBoardSet::create};
    std::unique_ptr<CVirtualBoard> bare(CMEBoard::create({windowOf(3), 3}, &version1));
    ASSERT_NE(bare, nullptr);
    bare->setChassis(chassis.get());
    EXPECT_TRUE(bare->createFPGASets());
    EXPECT_EQ(bare->getFPGACount(), 0u);
    EXPECT_EQ(CVirtualBoard::create(0x31, 1, {windowOf(3), 3}), nullptr);
    EXPECT_EQ(CExternalDPMBoard::create({windowOf(3), 3}, CVirtualBoard::findBoardType(0x31, 0)), nullptr);
}

// tools/run provides every image these boards load.
TEST(BoardImageFiles, ToolsRunWritesEveryNameTheBoardsLoad) {
    std::FILE* f = std::fopen(FRAME_SOURCE_DIR "/tools/run", "r");
    ASSERT_NE(f, nullptr);
    std::string script;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) script.append(buffer, n);
    std::fclose(f);
    std::replace(script.begin(), script.end(), ';', ' ');
    const std::vector<std::string> names = meBoardImageFileNames();
    EXPECT_GT(names.size(), 20u);
    for (const std::string& name : names) EXPECT_NE(script.find(" " + name + " "), std::string::npos) << name;
}

// Slots A and C take one set: their first FPGAs at once through the
// broadcast port, then one pass per further position.
TEST_F(MixEffectsBoards, LikeBoardsLoadTogetherThroughTheBroadcastPort) {
    hw.boards.plug(2, 0x31, 0);
    hw.boards.plug(4, 0x31, 0);
    const std::string hostIf = drive.read("FPGA/qxcpua.rbf");
    for (int d : {0, 2}) hw.broadcast.setDoneAfter(d, kImageSize);  // DONE once the whole image is in
    hw.bus.setLogging(true);
    std::string out = startControlProcessor();
    hw.bus.setLogging(false);
    EXPECT_EQ(count(out, " Configuring HostIf from c:\\FPGA\\qxcpua.rbf\n"), 1u) << out;
    // In slot order; the image store's loader prints on its own thread meanwhile.
    const size_t slotA = out.find("Configuring Mix Effects in slot A\n");
    EXPECT_NE(slotA, std::string::npos) << out;
    EXPECT_NE(out.find("Configuring Mix Effects in slot C\n", slotA), std::string::npos) << out;
    EXPECT_EQ(count(out, " Configuring Aux Group from c:\\FPGA\\qxhdaxa.rbf\n"), 1u) << out;
    // HostIf, the nine groups and single FPGAs, and the DSP group.
    EXPECT_EQ(count(out, " from c:\\FPGA\\"), 11u) << out;
    EXPECT_EQ(count(out, " Configuring Sharc Group from c:\\FPGA\\qxsharca.ldr\n"), 1u) << out;
    // The one read of the boot image reached both DSPs of both boards, each
    // word high byte first.
    const std::string boot = drive.read("FPGA/qxsharca.ldr");
    std::vector<uint16_t> words;
    for (size_t i = 0; i + 1 < boot.size(); i += 2)
        words.push_back(static_cast<uint16_t>(uint8_t(boot[i]) << 8 | uint8_t(boot[i + 1])));
    ASSERT_FALSE(words.empty());
    for (int board : {0, 2})
        for (int dsp : {0, 1}) EXPECT_EQ(hw.dsp[board][dsp].bootWords(), words) << board << dsp;
    EXPECT_EQ(count(out, "Initializing preconfigued FPGAs for slot"), 2u) << out;
    EXPECT_EQ(count(out, "FPGA configured successfully"), 0u) << "no board loads its own" << out;
    EXPECT_EQ(count(out, "quickstarted successfully"), 2u) << out;
    std::vector<uint32_t> masks;
    for (const sim::Access& a : hw.bus.log(broadcastport::kSelect))
        if (a.isWrite && a.value) masks.push_back(a.value);
    ASSERT_FALSE(masks.empty());
    EXPECT_TRUE(std::all_of(masks.begin(), masks.end(), [](uint32_t m) { return m == 0x05; }));
    for (int d : {0, 2}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(hw.broadcast.state(d).bytes, kImageSize);
        EXPECT_EQ(hw.broadcast.state(d).hash, fnv(hostIf));
    }
    EXPECT_EQ(hw.broadcast.state(1).bytes, 0u);
    // One broadcast pass reached both boards' Mixer and their Aux halves.
    for (int block : {0, 2}) {
        EXPECT_EQ(hw.slotConfig[block].state(6).hash, fnv(drive.read("FPGA/qxhdmxa.rbf"))) << block;
        EXPECT_EQ(hw.slotConfig[block].state(1).hash, fnv(drive.read("FPGA/qxhdaxa.rbf"))) << block;
    }
    // Each member whose first FPGA came up had its host-interface registers
    // reset; slot B has no board.
    EXPECT_EQ(hw.slots.word(windowOf(2) + 0x200), 1);
    EXPECT_EQ(hw.slots.word(windowOf(4) + 0x200), 1);
    EXPECT_EQ(hw.slots.word(windowOf(3) + 0x200), 0);
    // Post-initialised: the host interface's image goes to the board each field.
    const auto a = dynamic_cast<CMEBoard*>(chassis->getSlotAssignment(2));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isOK());
    EXPECT_EQ(a->getBranchName(), "PgmPst");
    EXPECT_EQ(dynamic_cast<CMEBoard*>(chassis->getSlotAssignment(4))->getBranchName(), "ME 2");
    const std::string line = imageLine("MEA_HostIf");
    EXPECT_NE(line.find(" 0xa0800208 "), std::string::npos) << line;
    EXPECT_NE(line.find(" true "), std::string::npos) << line;
}

// Input expanders load as a set too; in the option slot one has no branch.
TEST_F(MixEffectsBoards, InputExpandersStartAsASet) {
    hw.boards.plug(2, 0x90, 80);
    hw.boards.plug(6, 0x90, 80);
    std::string out = startControlProcessor();
    EXPECT_EQ(count(out, " Configuring HostIf from c:\\FPGA\\qxcpua.rbf\n"), 1u) << out;
    EXPECT_EQ(count(out, " Configuring SetDef from c:\\FPGA\\qxsetda.rbf\n"), 1u) << out;
    EXPECT_EQ(count(out, "---Input Expander in slot "), 2u) << out;
    EXPECT_EQ(count(out, "quickstarted successfully"), 2u) << out;
    auto* a = dynamic_cast<CInputExpanderBoard*>(chassis->getSlotAssignment(2));
    auto* o = dynamic_cast<CInputExpanderBoard*>(chassis->getSlotAssignment(6));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(a->getBranchName(), "PgmPst");
    EXPECT_EQ(o->getBranchName(), "");
}

TEST_F(MixEffectsBoards, AMemberWhoseFirstFPGAFailsIsLeftOut) {
    hw.boards.plug(2, 0x31, 0);
    hw.boards.plug(4, 0x31, 0);
    hw.broadcast.setFault(2, sim::FpgaConfigBlock::Fault::NeverDone);
    hw.bus.setLogging(true);
    std::string out = startControlProcessor();
    hw.bus.setLogging(false);
    EXPECT_NE(out.find("  Error, DONE bit is still low, for HostIf, slot 4,\n"), std::string::npos) << out;
    EXPECT_EQ(count(out, "  Error, "), 1u) << out;
    // Slot C's own block never selects a device after its first FPGA failed.
    for (uint32_t reg : {windowOf(4), windowOf(4) + 2})
        for (const sim::Access& x : hw.bus.log(reg)) EXPECT_FALSE(x.isWrite && x.value) << std::hex << reg;
    EXPECT_EQ(count(out, "Initializing preconfigued FPGAs for slot 2"), 1u) << out;
    EXPECT_EQ(count(out, "Initializing preconfigued FPGAs for slot 4"), 0u) << out;
    EXPECT_NE(out.find("---Mix Effects in slot A quickstarted successfully\n"), std::string::npos) << out;
    EXPECT_NE(out.find("---Mix Effects in slot C quickstart failed\n"), std::string::npos) << out;
    EXPECT_EQ(chassis->getSlotMonitor(4).mState, CCorvantaChassis::kEmpty);
    // The slot monitoring builds the board again, on its own.
    hw.broadcast.setFault(2, sim::FpgaConfigBlock::Fault::None);
    out = scan();
    EXPECT_NE(out.find("--Mix Effects in slot C already operational\n"), std::string::npos) << out;
    EXPECT_EQ(chassis->getSlotMonitor(4).mState, CCorvantaChassis::kOperational);
    EXPECT_TRUE(chassis->getSlotAssignment(4)->isOK());
}

// An image that cannot be read fails every member still good, so no board
// counts its FPGAs as loaded.
TEST_F(MixEffectsBoards, AnUnreadableImageFailsEveryMember) {
    hw.boards.plug(2, 0x31, 0);
    hw.boards.plug(4, 0x31, 0);
    std::remove(drive.host("FPGA/qxhdmxa.rbf").c_str());
    std::string out = startControlProcessor();
    for (int slot : {2, 4})
        EXPECT_NE(out.find("  Error, file not found, for Mixer, slot " + std::to_string(slot) + ",\n"),
                  std::string::npos)
            << out;
    EXPECT_EQ(count(out, "Initializing preconfigued FPGAs"), 0u) << out;
    EXPECT_EQ(count(out, "quickstart failed"), 2u) << out;
}

// A set's member with fewer FPGAs than the reference board: at the first
// position it lacks it fails with "no such member" and is left out.
TEST_F(MixEffectsBoards, AShorterMemberFailsWhereItHasNoFPGA) {
    const char* const names[] = {"qxcpua.rbf", "qxsdmxa.rbf", "qxsdsca.rbf"};
    const CFPGACreateEntry first[] = {{mefpga::createHostIf, 0}, {nullptr, 0}};
    const CFPGACreateEntry full[] = {{mefpga::createMixer, 1}, {mefpga::createScaler, 2}, {nullptr, 0}};
    const CFPGACreateEntry shorter[] = {{mefpga::createMixer, 1}, {nullptr, 0}};
    const CFPGAConfigurationSet fullSet{names, 3, first, full}, shortSet{names, 3, first, shorter};
    const CBoardTypeInfo row{0x31, 0, 0, "Mix Effects", nullptr, nullptr};
    hw.boards.plug(2, 0x31, 0);
    hw.boards.plug(3, 0x31, 0);
    CFrameBoard reference({windowOf(2), 2}), member({windowOf(3), 3});
    reference.setBoardTypeInfo(&row, &fullSet);
    member.setBoardTypeInfo(&row, &shortSet);
    for (CFrameBoard* b : {&reference, &member}) b->setChassis(chassis.get());
    std::unique_ptr<CBoardSetFPGAConfig> set(CMEBoardSet::create(&reference, 0x31, 0));
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->addMember(-1, &member));
    ASSERT_TRUE(set->addMember(0, &reference));
    ASSERT_TRUE(set->addMember(1, &member));
    testsupport::StdoutCapture out;
    set->configure();
    const std::string text = out.text();
    EXPECT_EQ(set->memberStatus(0), CFPGA::kNoError) << text;
    EXPECT_EQ(set->memberStatus(1), CFPGA::kNoSuchMember) << text;
    EXPECT_TRUE(set->isMemberFailed(1));
    EXPECT_FALSE(set->isMemberFailed(7));  // never added
    EXPECT_NE(text.find("  Error, no such member, for Scaler, slot 3,\n"), std::string::npos) << text;
}

// A record of the same format index applies nothing; a new one applies the
// standard to the slot's IO objects in their order.
TEST_F(MixEffectsBoards, OnlyANewFormatIndexReappliesTheStandard) {
    hw.boards.plug(2, 0x31, 0);
    startControlProcessor();
    CVirtualBoard* board = chassis->getSlotAssignment(2);
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->isOK());
    const auto windowWrites = [&] {
        std::vector<uint32_t> addresses;
        for (const sim::Access& a : hw.bus.log())
            if (a.isWrite && a.address >= kWindow && a.address < kWindow + kWindowSize) addresses.push_back(a.address);
        return addresses;
    };
    CReferenceStatus same = board->getVideoStandard();
    same.mPresent = 1;
    same.mLocked = 1;
    hw.bus.setLogging(true);
    board->setVideoStandard(same);
    EXPECT_TRUE(windowWrites().empty());
    CReferenceStatus sd = same;
    sd.mStandardIndex = 0;
    while (CVideoStandardTable::getStandardOfFormat(sd.mStandardIndex) != 0) ++sd.mStandardIndex;
    sd.mStandard = 0;  // 525
    hw.bus.clearLog();
    board->setVideoStandard(sd);
    hw.bus.setLogging(false);
    const std::vector<uint32_t> writes = windowWrites();
    const auto firstAt = [&](uint32_t offset) {
        auto it = std::find(writes.begin(), writes.end(), kWindow + offset);
        return it == writes.end() ? writes.size() : static_cast<size_t>(it - writes.begin());
    };
    // Auto 0 and 1, video processors 0 and 1, the mixer, the pokes of the
    // transform engines' window, then the scaler.
    const uint32_t order[] = {0x3000, 0x3800, 0x4000, 0x6000, 0x8000, 0x10000, 0x18000, 0xA002};
    for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i) {
        SCOPED_TRACE(order[i]);
        ASSERT_LT(firstAt(order[i]), writes.size());
        if (i) {
            EXPECT_LT(firstAt(order[i - 1]), firstAt(order[i]));
        }
    }
    for (uint32_t control : {0x3000u, 0x3800u, 0x4000u, 0x6000u, 0x8000u})
        EXPECT_EQ(hw.slots.word(kWindow + control) & 0x3000, 0x3000) << std::hex << control;
}

// A new standard reaches both aux FPGAs, named "Aux_1" and "Aux_2" in the
// boards' tables: an M/E board pulses their outputs' reset (bit 15, then
// bit 14 of each one's control register), an input expander hands them the
// standard.
TEST_F(MixEffectsBoards, ANewStandardReachesBothAuxFPGAs) {
    hw.boards.plug(2, 0x31, 0);
    hw.boards.plug(3, 0x31, 80);
    startControlProcessor();
    CVirtualBoard* me = chassis->getSlotAssignment(2);
    CVirtualBoard* expander = chassis->getSlotAssignment(3);
    ASSERT_NE(me, nullptr);
    ASSERT_NE(expander, nullptr);
    ASSERT_TRUE(me->isOK());
    ASSERT_TRUE(expander->isOK());
    CReferenceStatus sd = me->getVideoStandard();
    sd.mPresent = 1;
    sd.mLocked = 1;
    sd.mStandardIndex = 0;
    while (CVideoStandardTable::getStandardOfFormat(sd.mStandardIndex) != 0) ++sd.mStandardIndex;
    sd.mStandard = 0;  // 525
    hw.bus.clearLog();
    hw.bus.setLogging(true);
    me->setVideoStandard(sd);
    expander->setVideoStandard(sd);
    hw.bus.setLogging(false);
    for (int unit = 0; unit < 2; ++unit) {
        SCOPED_TRACE(unit);
        const uint32_t control = CFiMeAuxIO::instance(2, unit)->getBaseAddress();
        ASSERT_NE(control, 0u);
        std::vector<uint16_t> pulses;
        for (const sim::Access& a : hw.bus.log())
            if (a.isWrite && a.address == control && (a.value & 0xC000)) pulses.push_back(a.value & 0xC000);
        EXPECT_EQ(pulses, (std::vector<uint16_t>{0x8000, 0x4000}));
        const auto* aux = dynamic_cast<const CMeFPGA*>(expander->findFPGA(unit ? "Aux_2" : "Aux_1"));
        ASSERT_NE(aux, nullptr);
        EXPECT_EQ(aux->getStandardNumber(), 0u);
    }
}

}  // namespace

namespace {


// The mixer's "Stack" page on a branch of the program's menu, as a console
// session selects it.
TEST(MixerStackPage, ShowsTheSelectedStacks) {
    sim::FrameHardware hw;
    hw.install();
    const uint32_t mixer = windowOf(2) + 0x8000;
    // Output D, stack N: w0 at 0x208 + 8, w1 (fill) at 0x1D8, w2 (cut) 4
    // bytes on, w3 and w4 (layers 4 and 5) after it.
    hw::write16(mixer + 0x210, 0x0003);  // layer 0: add, bypass
    hw::write16(mixer + 0x1D8, 1 | 2 << 3 | 3 << 6 | 4 << 9);
    hw::write16(mixer + 0x1DC, 7);
    hw::write16(mixer + 0x1E0, 5 | 6 << 3);
    hw::write16(mixer + 0x1E4, 1 << 3);
    const CBoardLocation board{windowOf(2), 2};
    std::unique_ptr<CFPGA> fpga(mefpga::createMixer(&board));
    ASSERT_NE(fpga, nullptr);
    CMenuTree& tree = CMenuTree::instance();
    const uint32_t branch = tree.addSubMenu(0, "ZS", "StackTest");
    ASSERT_NE(branch, 0u);
    fpga->addMenu(branch);
    const std::string header =
        "n/m => fill/cut source, + => Add, * => Mult, B => Bypass, m => Mix\n"
        "           0     1     2     3     4     5\n";
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> shown;  // the stack lines, in order
    } cases[] = {
        {{"ZS", "1 a x q"}, {"A Trans ", "A Cur   ", "A Nxt   "}},
        {{"ZS", "1 d n"}, {"D Nxt   1/7+B 2/0*m 3/0*m 4/0*m 5/0*m 6/1*m\n"}},
        {{"ZS", "1", "b", "t"}, {"B Trans "}},
        {{"ZS", "1", "*", "c"}, {"A Cur   ", "B Cur   ", "C Cur   ", "D Cur   "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[1]);
        testsupport::ConsoleScript s;
        s.lines = c.lines;
        tree.runLocalMenu(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                          testsupport::ConsoleScript::read, s.context());
        const size_t at = s.out.find(header);
        ASSERT_NE(at, std::string::npos) << s.out;
        EXPECT_EQ(count(s.out, header), 1u);
        size_t from = at + header.size();
        for (const std::string& line : c.shown) {
            const size_t found = s.out.find(line, from);
            ASSERT_EQ(found, s.out.find_first_not_of("\n", from)) << line << "\n" << s.out;
            from = s.out.find('\n', found) + 1;
        }
        for (const char* other : {" Trans ", " Cur   ", " Nxt   "})
            EXPECT_EQ(s.out.find(other, from), std::string::npos) << other << "\n" << s.out;
    }
    tree.deleteBranches(0, "StackTest");
}

}  // namespace
