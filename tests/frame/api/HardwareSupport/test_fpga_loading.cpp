// FPGA image loading: the configuration sequence over the simulated
// configuration register block, with stand-in images on drive C.
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/FPGA.h"
#include "frame/runtime/MenuTree.h"
#include "sim/FpgaConfigBlock.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

using Fault = sim::FpgaConfigBlock::Fault;

constexpr uint32_t kBlock = 0x7E000000;
// A device register inside the board's window: the block is found from it.
const CBoardLocation kLocation{kBlock + 0x1A40, 2};

// 32-bit FNV-1a, to compare with the hash the simulated block keeps of the bytes it received. The
// loop variable is unsigned so that bytes from 0x80 up are not sign-extended before the XOR, and
// the multiplication is meant to wrap.
uint32_t fnv(const std::string& bytes) {
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
    return h;
}

// A select device that counts the calls a fault must not reach, and can
// shorten its file between sizing and reading.
struct CountingDevice : CFPGASelectDevice {
    using CFPGASelectDevice::CFPGASelectDevice;
    int allocations = 0, sizings = 0, releasesWithBuffer = 0;
    std::function<void()> afterSizing;
    // Counts the request and passes it on, so the load itself behaves as in the base class.
    uint8_t* allocate(uint32_t size) override {
        ++allocations;
        return CFPGASelectDevice::allocate(size);
    }
    int32_t getFileSize(uint32_t& size) override {
        ++sizings;
        int32_t r = CFPGASelectDevice::getFileSize(size);
        // The hook runs once the size is known and before the caller reads the file, the moment at
        // which a shrinking file matters. It is tested first because calling an empty
        // std::function throws.
        if (afterSizing) afterSizing();
        return r;
    }
};

struct FpgaLoading : ::testing::Test {
    sim::FrameHardware hw;
    sim::FpgaConfigBlock block;
    testsupport::TempDrive drive;
    void SetUp() override {
        // A failed mapping is fatal here, so no test body runs against an address with nothing
        // behind it.
        ASSERT_TRUE(hw.bus.map(kBlock, sim::FpgaConfigBlock::kSize, &block));
        hw.install();
    }
    // ORs the two select registers. The result no longer tells the halves apart, which is enough
    // for its use: 0 means that no device in either half is still selected.
    uint16_t selected() const {
        return static_cast<uint16_t>(hw::read16(kBlock + sim::FpgaConfigBlock::kSelectLow) |
                                     hw::read16(kBlock + sim::FpgaConfigBlock::kSelectHigh));
    }
};

TEST_F(FpgaLoading, SelectDeviceSitsOnTheBoardsConfigurationBlock) {
    CFPGASelectDevice device(kLocation);
    // The location lies 0x1A40 into the window, at 0x7E001A40, and the device still finds the
    // block's start at 0x7E000000.
    EXPECT_EQ(device.getConfigurationBlock(), kBlock);
    EXPECT_EQ(device.getDataPort(), kBlock + 0x100);
    EXPECT_EQ(device.getStatus(), CFPGA::kNoAttempt);
    EXPECT_EQ(device.getConfigurationFileName(), "FPGA configuration filename not set");
}

TEST_F(FpgaLoading, GoodImageReachesTheSelectedDevice) {
    std::string image = testsupport::writeStandInImage(drive, "me.rbf", 3000);
    // Device 17 raises DONE at byte 3000, the image's full length, so a load that stops short
    // would not succeed.
    block.setDoneAfter(17, 3000);
    CFPGASelectDevice device(kLocation);
    device.addSelectBits(1u << 17);  // a high-half device
    EXPECT_EQ(device.configureFrom("c:\\FPGA\\me.rbf"), CFPGA::kNoError);
    EXPECT_EQ(device.getStatus(), CFPGA::kNoError);
    EXPECT_EQ(block.state(17).bytes, 3000u);
    // The byte count alone would miss swapped or altered bytes; the hash covers content and order.
    EXPECT_EQ(block.state(17).hash, fnv(image));
    // The neighbour in the same half got nothing, so the data went by the select bit.
    EXPECT_EQ(block.state(16).bytes, 0u);
    EXPECT_EQ(device.getImageSize(), 3000u);
    // After the load the image buffer is released and the select registers are back to 0.
    EXPECT_FALSE(device.hasImageBuffer());
    EXPECT_EQ(selected(), 0);
}

TEST_F(FpgaLoading, OneMaskLoadsEveryDeviceItHolds) {
    std::string image = testsupport::writeStandInImage(drive, "pair.rbf", 777);
    CFPGASelectDevice pair(kLocation);
    // Bits 0 and 1 select two devices at once. Each of them receives the full 777 bytes.
    pair.addSelectBits(0x0003);
    EXPECT_EQ(pair.configureFrom("c:\\FPGA\\pair.rbf"), CFPGA::kNoError);
    for (int d : {0, 1}) {
        EXPECT_EQ(block.state(d).bytes, 777u) << d;
        EXPECT_EQ(block.state(d).hash, fnv(image)) << d;
    }
}

TEST_F(FpgaLoading, FaultsEndWithTheirStatus) {
    testsupport::writeStandInImage(drive, "good.rbf", 64);
    drive.write("FPGA/empty.rbf", "");
    struct Case {
        const char* name;
        const char* file;
        uint32_t mask;
        Fault fault;
        bool shortenAfterSizing;
        int32_t status;
        const char* printed;  // part of what is printed ("" for nothing)
        bool sized, allocated, dataSent;
    } cases[] = {
        {"missing", "c:\\FPGA\\none.rbf", 1, Fault::None, false, 5, "fopen() failed, errno = 2", true, false, false},
        {"empty", "c:\\FPGA\\empty.rbf", 1, Fault::None, false, 7, "ftell() failed", true, false, false},
        {"short read", "c:\\FPGA\\good.rbf", 1, Fault::None, true, 6, "fread() returned 10 for 64 byte read", true,
         true, false},
        {"DONE stuck", "c:\\FPGA\\good.rbf", 1, Fault::DoneStuck, false, 3, "", false, false, false},
        {"never DONE", "c:\\FPGA\\good.rbf", 1, Fault::NeverDone, false, 10, "", true, true, true},
        {"mask 0", "c:\\FPGA\\good.rbf", 0, Fault::None, false, 3, "", false, false, false},
    };
    // The three flags tell how far the sequence came. DONE is checked first, so a stuck DONE ends
    // before the file is even sized; then come sizing, allocation, reading, sending and the final
    // DONE. An empty mask ends like a stuck DONE, with status 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        block.setFault(0, c.fault);
        // The block's counter runs on through all cases, so only its growth during this case
        // counts.
        uint32_t writesBefore = block.dataWrites();
        CountingDevice device(kLocation);
        device.addSelectBits(c.mask);
        // The file shrinks from 64 to 10 bytes after it was measured, which gives the "returned 10
        // for 64" message.
        if (c.shortenAfterSizing) device.afterSizing = [&] { drive.write("FPGA/good.rbf", std::string(10, 'x')); };
        testsupport::StdoutCapture out;
        int32_t status = device.configureFrom(c.file);
        std::string printed = out.text();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(device.getStatus(), c.status);
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        // Searching for an empty string succeeds in any text, so silence needs its own check.
        if (!*c.printed) {
            EXPECT_EQ(printed, "");
        }
        EXPECT_EQ(device.sizings > 0, c.sized);
        EXPECT_EQ(device.allocations > 0, c.allocated);
        EXPECT_EQ(block.dataWrites() > writesBefore, c.dataSent);
        // Whatever the fault, no buffer stays held and no device stays selected.
        EXPECT_FALSE(device.hasImageBuffer());
        EXPECT_EQ(selected(), 0);
        // Restores what a case may have changed, the fault and the shortened file, so that the
        // next one starts from a good image.
        block.setFault(0, Fault::None);
        testsupport::writeStandInImage(drive, "good.rbf", 64);
    }
}

TEST_F(FpgaLoading, FileReaderNamesThisProgramsSource) {
    CountingDevice device(kLocation);
    device.addSelectBits(1);
    testsupport::StdoutCapture out;
    device.configureFrom("c:\\FPGA\\none.rbf");
    // rfind with position 0 matches only at the very start, so this is a prefix test: the message
    // has to open with a newline and the source path.
    EXPECT_EQ(out.text().rfind("\nframe/api/HardwareSupport/FPGA.cpp:", 0), 0u) << out.text();
}

// A port device whose write-busy indication is set for a number of readings.
struct BusyDevice : CFPGABusyPortDevice {
    using CFPGABusyPortDevice::CFPGABusyPortDevice;
    int busyReadings = 0, readings = 0;
    // The counter goes up before the comparison: with busyReadings 4, readings 1 to 4 are busy and
    // the fifth is free.
    bool isWriteBusy() override { return ++readings <= busyReadings; }
};

TEST_F(FpgaLoading, BusyPortWaitsAtMostFiveReadings) {
    const uint8_t byte[1] = {0x5A};
    struct Case {
        int busyReadings;
        int32_t status;
        uint32_t written;
    } cases[] = {{0, 0, 1}, {4, 0, 1}, {5, 9, 0}, {40, 9, 0}};
    // Four busy readings still let the byte out on the fifth. Five use up the limit: status 9, and
    // nothing is written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busyReadings);
        BusyDevice device(kBlock + sim::FpgaConfigBlock::kData);
        device.busyReadings = c.busyReadings;
        uint32_t before = block.dataWrites();
        EXPECT_EQ(device.loadData(byte, 1), c.status);
        EXPECT_EQ(block.dataWrites() - before, c.written);
        EXPECT_LE(device.readings, 5);
    }
    BusyDevice device(kBlock + sim::FpgaConfigBlock::kData);
    // A length of 0 is an error of its own, not a load that trivially succeeds.
    EXPECT_EQ(device.loadData(byte, 0), CFPGA::kNoData);
}

TEST(FpgaTexts, StatusTexts) {
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {{0, "no error"},      {1, "no attempt"},        {3, "DONE bit not low after initial RESET"},
                 {7, "no data"},       {9, "FPGA WriteBusy bit timed out"}, {11, "no such member"},
                 {12, "unknown"},      {-1, "unknown"}};
    // Codes on either side of the table, 12 and -1, both give "unknown", so a negative code does
    // not index it.
    for (const Case& c : cases) EXPECT_STREQ(CFPGA::statusText(c.code), c.text) << c.code;
}

TEST(FpgaTexts, CheckAlignment) {
    struct Case {
        uint32_t address, size;
        bool passes;
        const char* printed;
    } cases[] = {
        {0x1001, 1, true, ""},
        {0x1001, 2, false, ""},
        {0x1002, 2, true, ""},
        {0x1002, 4, false, ""},
        {0x1004, 4, true, ""},
        {0x1000, 3, false, "CFPGA::checkAlignment: Unsupported alignment (Address:0x1000  size:3\n"},
    };
    // An address passes when it is a multiple of the size: 0x1002 does for 2 but not for 4.
    // Misalignment is refused silently; only a size the check does not support, such as 3, is
    // printed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        testsupport::StdoutCapture out;
        EXPECT_EQ(CFPGA::checkAlignment(c.address, c.size), c.passes);
        EXPECT_EQ(out.text(), c.printed);
    }
    CFPGASelectDevice device(kLocation);
    EXPECT_TRUE(device.setAccess(0x2000, 4));
    testsupport::StdoutCapture out;
    // The odd address is refused for size 2, and the earlier address and size both stay in force:
    // neither is taken over alone.
    EXPECT_FALSE(device.setAccess(0x3001, 2));
    EXPECT_EQ(device.getBaseAddress(), 0x2000u);
    EXPECT_EQ(device.getAccessSize(), 4u);
}

TEST(FpgaTexts, CopyWords) {
    const uint16_t source[3] = {1, 2, 3};
    uint16_t destination[3] = {9, 9, 9};
    // A negative count copies nothing; it must not turn into a huge unsigned length.
    CFPGA::copyWords(destination, source, -1);
    EXPECT_EQ(destination[0], 9);
    CFPGA::copyWords(destination, source, 2);
    EXPECT_EQ(destination[1], 2);
    // The element past the count of 2 keeps its 9.
    EXPECT_EQ(destination[2], 9);
}

struct ToggleDevice : CFPGASelectDevice {
    using CFPGASelectDevice::CFPGASelectDevice;
    int disabled = 0, enabled = 0;
    // Shows the opposite item once updates are off, so the menu offers the way back. enableUpdates
    // mirrors this.
    void disableUpdates(intptr_t) override {
        ++disabled;
        showEnableItem();
    }
    void enableUpdates(intptr_t) override {
        ++enabled;
        showDisableItem();
    }
};

// The toggle item's name on the branch: the one of the two that is there.
std::string toggleName(uint32_t branch, CMenuCallback* callback) {
    // Finds the item by trying to replace each name with an item of the same name; the attempt
    // that succeeds tells which one is there. The output is captured because the attempt for the
    // absent name reports it missing. The item found is left with the given callback.
    CMenuTree& tree = CMenuTree::instance();
    testsupport::StdoutCapture quiet;
    for (const char* name : {"DisableFPGAUpdates", "EnableFPGAUpdates"})
        if (tree.changeMenuNodeState(branch, name, CMenuItem("D", name, callback))) return name;
    return "";
}

TEST(FpgaMenu, UpdateToggleChangesTheMenuOnlyFromTheOtherState) {
    CMenuTree& tree = CMenuTree::instance();
    uint32_t branch = tree.addSubMenu(0, "", "FpgaToggleTest");
    ToggleDevice device(kLocation);
    device.addMenu(branch);
    {
        // A change the toggle should not make would report its item missing.
        testsupport::StdoutCapture out;
        device.showDisableItem();  // already enabled
        device.disableUpdates(0);
        // A second request for the same state must leave the menu alone; the item to be replaced
        // is already gone.
        device.showEnableItem();
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_FALSE(device.updatesEnabled());
    // The lookup puts this object's address into the menu, so it has to live until the branch is
    // deleted.
    CMenuCallback probe;
    EXPECT_EQ(toggleName(branch, &probe), "EnableFPGAUpdates");
    {
        testsupport::StdoutCapture out;
        device.enableUpdates(0);
        device.showDisableItem();
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_TRUE(device.updatesEnabled());
    EXPECT_EQ(toggleName(branch, &probe), "DisableFPGAUpdates");
    EXPECT_EQ(device.disabled, 1);
    EXPECT_EQ(device.enabled, 1);
    // The tree belongs to the whole process, while the device and the probe are locals. The branch
    // goes before they do, so no item is left pointing at them.
    tree.deleteBranches(0, "FpgaToggleTest");
}

}  // namespace
