// The PCI device layer on the simulated configuration space: window
// allocation against the used ranges, and the chassis's PCI set-up of the
// bridge to the boards.
#include <gtest/gtest.h>

#include <memory>

#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/PCIDevice.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

// Fills all fields but the last two with zero, so a range built here carries vendor ID 0 and can
// be told from the entry the allocator adds under 0x1234.
SPCIUsedRange used(uint32_t base, uint32_t size) { return {0, 0, 0, 0, 0, 0, base, size}; }

TEST(CpuBoardRegisters, LedShadowWritesEveryBitInOrder) {
    sim::FrameHardware hw;
    hw.install();
    CCpuBoardRegisters regs;
    EXPECT_EQ(regs.setLedBit(3), 0x0008);
    EXPECT_EQ(regs.clearLedBit(3), 0x0000);
    // Puts all eight LEDs in a known state before logging starts, so these writes stay out of the
    // count below.
    regs.setLeds(0xFF);
    hw.bus.setLogging(true);
    regs.setLeds(0xA5);
    auto log = hw.bus.log(cpuboard::kLeds);
    // 0xFF and 0xA5 differ in four bits only, yet eight writes are expected: one goes out per bit,
    // changed or not, and the last one carries the full pattern.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log.back().value, 0x00A5u);
    EXPECT_EQ(CCpuBoardRegisters::ledShadow(), 0x00A5);
    EXPECT_EQ(hw.cpuStatus.leds(), 0x00A5);
}

// A device of the test's own on the simulated bus, with one sizing register.
struct Windows : ::testing::Test {
    sim::PciConfigSpace space;
    sim::PciFunction function{0x1234, 0x5678, 0xFF0000};
    void SetUp() override {
        space.add(&function);
        platform::installPciConfigSpace(&space);
    }
    // The installed pointer refers to a member of this fixture, so it has to be withdrawn before
    // the fixture is destroyed.
    void TearDown() override { platform::installPciConfigSpace(nullptr); }
    // findDevice takes the device ID before the vendor ID, the reverse of the PciFunction
    // constructor; the caller owns what it returns.
    std::unique_ptr<CPCIDevice> device() { return std::unique_ptr<CPCIDevice>(findDevice(0x5678, 0x1234, 0)); }
};

// A window's base must be a multiple of its size, because a base address register has no writable
// bits below its size. The search starts over at 0x40000000 when the address runs out of 32 bits:
// a range at 0xFFFFE000 ends at 0xFFFFF000, and the next multiple of 0x2000 would be 0x100000000.
// In the case after it, 0x80001000 + 0x7FFFF000 gives exactly 0x100000000, which is 0 in 32 bits.
TEST_F(Windows, FirstFitOfNaturallyAlignedWindows) {
    constexpr uint32_t A = 0x80000000;
    struct Case {
        const char* name;
        std::vector<SPCIUsedRange> list;
        uint32_t size;
        bool io;
        uint32_t expectedBar;  // 0: no window
        // The list stays in ascending address order: a window at 0x40000000 goes in front of every
        // range at 0x80000000 or above, hence index 0.
        size_t expectedIndex;  // where the new range lands in the list
    } cases[] = {
        {"fits between", {used(A, 0x1000), used(A + 0x4000, 0x1000)}, 0x1000, false, A + 0x2000, 1},
        {"steps past", {used(A, 0x1000), used(A + 0x2000, 0x1000)}, 0x1000, false, A + 0x3000, 2},
        {"restarts past 4 GB", {used(0xFFFFE000, 0x1000)}, 0x2000, false, 0x40000000, 0},
        {"a step wraps past 4 GB", {used(A, 0x1000), used(A + 0x1000, 0x7FFFF000)}, 0x1000, false, 0x40000000, 0},
        {"I/O register", {used(A, 0x1000)}, 0x100, true, 0, 0},
        {"empty list", {}, 0x10000, false, 0x40000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        function.defineBar(0, c.size, c.io, 0);
        // Clears the command register at offset 0x04. The function is shared by all cases, so a
        // decoder bit left on by the previous one would make the check at the end pass by itself.
        function.configWrite(0x04, 16, 0);
        auto dev = device();
        ASSERT_NE(dev, nullptr);
        CPCIUsedRangeList list(c.list.begin(), c.list.end());
        // The answer is 0 for the I/O register too: having nothing to place counts as success, and
        // the list then keeps its length.
        EXPECT_EQ(dev->assignMemoryWindows(list), 0);
        if (c.expectedBar == 0) {
            EXPECT_EQ(list.size(), c.list.size());
            EXPECT_EQ(function.command() & 2, 0);
            continue;
        }
        EXPECT_EQ(function.bar(0), c.expectedBar);
        ASSERT_EQ(list.size(), c.list.size() + 1);
        EXPECT_EQ(list[c.expectedIndex].base, c.expectedBar);
        EXPECT_EQ(list[c.expectedIndex].size, c.size);
        EXPECT_EQ(list[c.expectedIndex].vendorId, 0x1234);
        EXPECT_EQ(function.command() & 2, 2);  // memory decoder on
    }
}

TEST_F(Windows, SizesAndBridgeRegisters) {
    function.defineBar(0, 0x10000, false, 0x90000000);
    function.defineBar(1, 0x40, true, 0xE000);
    auto dev = device();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->getBARSize(0), 0x10000u);
    // The register does decode 0x40 bytes of I/O space, but only memory windows are given a size.
    EXPECT_EQ(dev->getBARSize(1), 0u);
    EXPECT_EQ(function.bar(0), 0x90000000u);  // restored after the probe

    sim::PciFunction bridge{0x1111, 0x2222, 0x060400, 1};
    space.add(&bridge);
    std::unique_ptr<CPCIDevice> b(findDevice(0x2222, 0x1111, 0));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isBridge());
    uint32_t before = bridge.configRead(0x18, 32);
    // In a bridge's header the offset 0x10 + 2 * 4 = 0x18 holds the bus numbers, not a base
    // address. The write must be refused, or it would renumber the buses behind the bridge.
    EXPECT_EQ(b->writeBAR(2, 0x12345678), -1);
    EXPECT_EQ(bridge.configRead(0x18, 32), before);
}

TEST(ChassisPci, BridgeGetsItsWindowsAndInterrupts) {
    sim::FrameHardware hw;
    hw.install();
    std::unique_ptr<CCorvantaChassis> chassis(CCorvantaChassis::createInstance());
    ASSERT_NE(chassis, nullptr);
    testsupport::StdoutCapture out;
    EXPECT_TRUE(chassis->initPCIDevices());
    std::string text = out.text();
    EXPECT_NE(text.find("CCorvantaChassis::initPCIDevices: PCI BIOS, version 2.10, found at 0x000FD8C0\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(hw.plx.bar(2), 0xA0800000u);
    EXPECT_EQ(hw.plx.bar(3), 0xC0000000u);
    EXPECT_EQ(chassis->getVideoBusBaseAddress(), 0xA0800000u);
    // The register window lies clear of the other devices' ranges.
    uint32_t bar0 = hw.plx.bar(0);
    EXPECT_EQ(bar0 % 0x200, 0u);
    EXPECT_TRUE(bar0 >= 0xE1000000u && bar0 < 0xEE000000u) << std::hex << bar0;
    // 0x900 is bits 8 and 11; comparing with the whole mask demands both, where a plain non-zero
    // test would accept either.
    EXPECT_EQ(hw.plx.reg(0x68) & 0x900u, 0x900u);
    EXPECT_EQ(hw.plx.command() & 2, 2);
}

TEST(ChassisPci, FaultsAnswerFalseWithTheirText) {
    struct Case {
        const char* name;
        // Runs after install() and before initPCIDevices(), so each fault is in place when the
        // set-up first looks at the bus.
        void (*arrange)(sim::FrameHardware&);
        // Searched for as a part of the output, since the text may go on with a varying value,
        // such as the address found.
        const char* expected;
    } cases[] = {
        {"no bridge", [](sim::FrameHardware& h) { h.pci.setPresent(&h.plx, false); },
         "CCorvantaChassis::initPCIDevices: PLX Device not found\n"},
        {"video-bus window not sticking", [](sim::FrameHardware& h) { h.plx.setBarSticks(2, false); },
         "CCorvantaChassis::initPCIDevices: ERROR: PLX base address for VID bus expected 0xa0800000, found 0x"},
        {"no PCI BIOS", [](sim::FrameHardware& h) { h.pci.setInitResult(0); },
         "CCorvantaChassis::initPCIDevices: Could not find a PCI BIOS, nor use workaround\n"},
        {"configuration reads failing", [](sim::FrameHardware& h) { h.pci.setReadsFail(true); },
         "ERROR: couldn't read Header Type!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New hardware for each case keeps one fault from leaking into the next.
        sim::FrameHardware hw;
        hw.install();
        c.arrange(hw);
        std::unique_ptr<CCorvantaChassis> chassis(CCorvantaChassis::createInstance());
        testsupport::StdoutCapture out;
        EXPECT_FALSE(chassis->initPCIDevices());
        std::string text = out.text();
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_EQ(hw.plx.reg(0x68), 0u);  // no bridge register touched
    }
}

}  // namespace
