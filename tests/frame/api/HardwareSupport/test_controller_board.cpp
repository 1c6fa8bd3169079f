// The controller board on the simulated CPU board: its start through the
// chassis (boot switch, FPGAs by the standard, crosspoint map, half-M/E
// resets, the image store's loader), its update toggle, the memory probe,
// the image store's mailbox and operating-system load, and the half-M/E
// test patterns.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/BscPort.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/XptMapImage.h"
#include "frame/runtime/MenuTree.h"
#include "hal/MainHal.h"
#include "hal/XptMapper.h"
#include "platform/hwio.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

// Drives the real chassis, board and I/O classes against a simulated frame and checks both the
// text they print and what lands in the simulated registers. The Controller fixture installs the
// simulator, puts small FPGA files on a temporary drive and creates the chassis; a test then
// starts the control processor through it or works on one object directly. The ImageStore and
// Patterns fixtures add one I/O object pointed at its simulated block. The image list, the
// transfer suspension, the loader thread and the I/O instances are shared by the whole process, so
// the set-up and tear-down put them into a known state around a test.
const char* const kControllerImages[] = {"qxsynca.rbf",  "qxsdhm0a.rbf", "qxsdhm1a.rbf", "qxsdrrb.rbf",
                                         "qxsdrata.rbf", "qxhdhm0a.rbf", "qxhdhm1a.rbf", "qxhdrrb.rbf",
                                         "qxhdrata.rbf"};

// The image listing's line of one image ("" when it is not listed).
std::string imageLine(const std::string& name) {
    char line[200];
    for (bool more = CFPGA_IOServices::firstImageLine(line, sizeof line); more;
         more = CFPGA_IOServices::nextImageLine(line, sizeof line)) {
        std::string text(line);
        // The name has to follow a space and end one character before the end of the line, so a
        // search for "ImageStore" passes over the line of "ImageStoreInput".
        if (text.size() > name.size() && text.compare(text.size() - name.size() - 1, name.size(), name) == 0 &&
            text[text.size() - name.size() - 2] == ' ')
            return text;
    }
    return "";
}
// An image that is not listed gives an empty line and so counts as not enabled, the same answer as
// for a listed one that is off.
bool imageEnabled(const std::string& name) { return imageLine(name).find(" true ") != std::string::npos; }

// The length is passed explicitly because the data holds zero bytes, which would otherwise end the
// string: the first luma word is 0x0000.
std::string words(const std::vector<uint16_t>& w) {
    return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}

struct Controller : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    std::unique_ptr<CCorvantaChassis> chassis;
    void SetUp() override {
        // The simulated hardware and the files have to be there before the chassis is created,
        // since its boards work on both.
        hw.install();
        // The images of both standards are written, because the stored format decides at the start
        // which set is configured. The same four bytes serve for them all.
        for (const char* name : kControllerImages) drive.write(std::string("FPGA/") + name, "\xFF\xFF\x62\x6A");
        testsupport::StdoutCapture quiet;
        chassis.reset(CCorvantaChassis::createInstance());
        ASSERT_NE(chassis, nullptr);
    }
    void TearDown() override {
        // The loader runs on its own thread, so it is stopped before the chassis and, after it,
        // the simulated hardware go. This must also return true for tests that never started a
        // loader. A failed expectation does not leave the function, so the rest of the clean-up
        // still runs.
        EXPECT_TRUE(CControlProcessorBoard::stopImageStoreLoader(10000));
        CFPGA_IOServices::setTransferSuspend(false);
        testsupport::StdoutCapture quiet;
        chassis.reset();
    }
    // The cast is unchecked and relies on the controller slot holding a board of this type; an
    // empty slot stays null, which is why callers assert the result first.
    CControlProcessorBoard* controller() {
        return static_cast<CControlProcessorBoard*>(chassis->getSlotAssignment(CCorvantaChassis::kControllerSlot));
    }
};

TEST_F(Controller, StartsItsFpgasMapAndLoaderOnce) {
    // Switch S1 is bit 0 and S3 is bit 2, so the start has to print 1 + 4 = 0x05.
    testsupport::SettingsGuard switches{{"boot_switches", "S1,S3"}};
    EXPECT_EQ(CXptMapImage::instance().getTemperatureCode(), 0);  // before the map
    EXPECT_EQ(CXptMapImage::instance().getBaseAddress(), 0u);
    // A value other than the 0 read above, so that the 9 expected after the start can have come
    // from the hardware alone.
    hw.xpt.setTemperatureCode(9);
    // Both registers are filled with ones in the low byte; the zeros checked after the start then
    // prove that the start cleared them.
    hw::write16(cpuboard::kInterrupt, 0x00FF);
    hw::write16(cpuboard::kLeds, 0x00FF);
    drive.write("FPGA/qxssa.svf", "SIR 8 TDI (A5);\n");
    // Drops what creating the chassis may have written, so that writes found later belong to the
    // start.
    hw.genlock.clearWrites();
    testsupport::StdoutCapture out;
    ASSERT_TRUE(chassis->startControlProcessor());
    // The start returns before the loader has finished. Waiting for the loader's success line
    // first makes the text taken below hold its lines too.
    ASSERT_TRUE(out.waitFor("ImageStore OS/application loaded successfully\n"));
    const std::string text = out.text();
    EXPECT_NE(text.find("Boot Switch value: 0x05\n"), std::string::npos) << text;
    // The stored format 10 is high definition.
    EXPECT_NE(text.find("Configuring SyncGen FPGA from \"c:\\FPGA\\qxsynca.rbf\""), std::string::npos) << text;
    EXPECT_NE(text.find("Configuring HalfME0 FPGA from \"c:\\FPGA\\qxhdhm0a.rbf\""), std::string::npos) << text;
    for (const char* fpga : {"SyncGen", "HalfME0", "HalfME1", "RAMInput", "RAMStore"})
        EXPECT_NE(text.find(std::string(fpga) + " FPGA configured successfully"), std::string::npos) << fpga;
    // The loader's lines come from its own thread, after its start.
    const size_t started = text.find("Image Store load thread started\n");
    EXPECT_NE(started, std::string::npos) << text;
    EXPECT_NE(text.find("ImageStore loading started\n", started), std::string::npos) << text;
    EXPECT_NE(text.find("Loading ImageStore OS/application from \"c:\\FPGA\\qxssa.svf\"\n", started),
              std::string::npos)
        << text;
    EXPECT_TRUE(CControlProcessorBoard::imageStoreLoaded());
    EXPECT_TRUE(hw.mailbox.booted());
    EXPECT_FALSE(hw.genlock.writesA().empty());  // the sync generator's defaults

    CControlProcessorBoard* board = controller();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->isOK());
    EXPECT_EQ(board->getFPGACount(), 5u);
    EXPECT_EQ(hw.xpt.control() & 0xF, 7);
    // The map in the hardware and the program's shadow copy are compared entry by entry, since a
    // mismatch between them would not show in either alone. The assertion ends the loop at the
    // first wrong entry.
    for (uint32_t n = 0; n < CXptMapImage::kEntries; ++n) {
        ASSERT_EQ(hw.xpt.entry(n), 132) << n;
        ASSERT_EQ(CXptMapImage::instance().shadowEntry(n), 132) << n;
    }
    EXPECT_EQ(CXptMapImage::instance().getBaseAddress(), CXptMapImage::kAddress);
    EXPECT_EQ(CXptMapImage::instance().getTemperatureCode(), 9);
    EXPECT_EQ(hw::read16(cpuboard::kInterrupt), 0);
    EXPECT_EQ(hw.cpuStatus.leds(), 0);
    for (const char* image : {"XptImage", "HalfMEImage", "BackgroundGenImage0", "BackgroundGenImage1",
                              "ImageStoreInput", "ImageStore"})
        EXPECT_TRUE(imageEnabled(image)) << imageLine(image);
    EXPECT_NE(imageLine("ImageStore").find("0xc0800000"), std::string::npos) << imageLine("ImageStore");

    testsupport::StdoutCapture again;
    // The first loader has already reported its success here, so the refusal depends on a loader
    // having been started and not on a load being in progress.
    board->postInitialization();
    EXPECT_NE(again.text().find("Attempt to start a second Image Store load thread\n"), std::string::npos);
}

// A play that stalls (its file a pipe nobody writes) keeps the loader
// running: the stop waits its time, reports the task and leaves it.
TEST_F(Controller, StopDuringAStalledLoadEndsInTime) {
    // Opening a pipe for reading blocks until a writer opens it. The pipe has to exist before the
    // start, because the loader opens the file soon after.
    ASSERT_EQ(mkfifo(drive.host("FPGA/qxssa.svf").c_str(), 0600), 0);
    testsupport::StdoutCapture out;
    ASSERT_TRUE(chassis->startControlProcessor());
    ASSERT_TRUE(out.waitFor("ImageStore loading started\n"));
    // The stop gives up after 100 ms and returns false, but the loader is not forgotten: the
    // second stop below can still wait for it.
    EXPECT_FALSE(CControlProcessorBoard::stopImageStoreLoader(100));
    ASSERT_TRUE(out.waitFor("ERROR: task LoadImageStore did not stop; left running.\n"));
    // The writer's open and close let the play end.
    std::FILE* writer = std::fopen(drive.host("FPGA/qxssa.svf").c_str(), "w");
    ASSERT_NE(writer, nullptr);
    std::fclose(writer);
    // With the writer closed the loader reads end of file at once. A play without commands counts
    // as a success, so the task ends by itself well inside the 10 s, and the stop in the tear-down
    // finds nothing left running.
    EXPECT_TRUE(CControlProcessorBoard::stopImageStoreLoader(10000));
    EXPECT_NE(out.text().find("ImageStore OS/application loaded successfully\n"), std::string::npos);
}

TEST_F(Controller, FileNamesFollowTheStandardAndTheIdentity) {
    const CBoardTypeInfo* row = CVirtualBoard::findBoardType(0x30, 2);
    ASSERT_NE(row, nullptr);
    // The board is made straight from its table row, without the chassis's start, so the names can
    // be checked for one standard after another. The pointer returned is owned here.
    std::unique_ptr<CVirtualBoard> board(row->mCreate({CCorvantaChassis::kVideoBusBase, 1}, row));
    ASSERT_NE(board, nullptr);
    struct Case {
        uint32_t code;
        const char* position1;
    } const cases[] = {{0, "qxsdhm0a.rbf"}, {1, "qxsdhm0a.rbf"}, {2, "qxhdhm0a.rbf"}, {3, "qxhdhm0a.rbf"}};
    for (const Case& c : cases) {
        CReferenceStatus standard;
        standard.mStandard = c.code;
        board->setVideoStandard(standard);
        ASSERT_NE(board->getFPGAFileName(1), nullptr);
        EXPECT_STREQ(board->getFPGAFileName(1), c.position1) << c.code;
        EXPECT_STREQ(board->getFPGAFileName(0), "qxsynca.rbf");
        EXPECT_EQ(board->getVideoStandard().mStandard, c.code);
    }
    // The standard also reaches the image store input's standard bits.
    CFiImageStoreInputIO::instance()->init(sim::FrameHardware::kRamInputBase);
    CReferenceStatus sd;
    sd.mStandard = 0;
    board->setVideoStandard(sd);
    EXPECT_EQ(hw.ramInput.peek(0) & 0x3000, 0x3000);

    // An identity register without a set: no file names, no FPGAs.
    hw.cpuControl.poke(sim::CpuBoardControl::kControllerIdentity, 0x7700);
    std::unique_ptr<CVirtualBoard> bare(row->mCreate({CCorvantaChassis::kVideoBusBase, 1}, row));
    EXPECT_EQ(bare->getFPGAFileNameTable(), nullptr);
    testsupport::StdoutCapture out;
    // Without file names there is nothing to configure, which leaves the board OK with a count of
    // zero instead of marking it failed. The image store's loader is started all the same.
    bare->postInitialization();
    EXPECT_TRUE(bare->isOK());
    EXPECT_EQ(bare->getFPGACount(), 0u);
    // Without a chassis the loader takes the bare name.
    ASSERT_TRUE(out.waitFor("ImageStore OS/application load error\n"));
    // The two lines are searched as one string, which also fixes their order: the file name is
    // settled, and its failure reported, before the thread starts.
    EXPECT_NE(out.text().find("Could not get fully qualified filename for ImageStore OS/application: qxssa.svf\n"
                              "Image Store load thread started\n"),
              std::string::npos);
}

// The HAL's crosspoint mapper writes the routing image; the next transfer
// of the field's images carries it to the board's crosspoint map, and the
// source selects to the M/E images.
TEST_F(Controller, TheHalsRoutingReachesTheCrosspointMap) {
    {
        testsupport::StdoutCapture quiet;
        ASSERT_TRUE(chassis->startControlProcessor());
    }
    struct Hal : CMainHal {
        Hal() : CMainHal(3) {}
    } hal;
    CXptMapper& mapper = hal.getXptMapper();
    ASSERT_TRUE(mapper.isOpen());
    mapper.route(0, 144);
    mapper.route(99, 1);
    mapper.route(5, 2);
    // The count is read before the transfer is asked for. Read afterwards, it might already
    // include the new chain, and the wait for one more would run into its time limit.
    const int chains = hw.plx.chainsRun();
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    ASSERT_TRUE(hw.plx.waitForChains(chains + 1, 5000));
    // Entry numbers here are the map's own and not arguments of route(): no call above passed 136,
    // 86 or 62.
    EXPECT_EQ(hw.xpt.entry(136), 10);
    EXPECT_EQ(hw.xpt.entry(86), CXptMapper::kDefaultInput);
    EXPECT_EQ(hw.xpt.entry(62), 69);
    EXPECT_EQ(mapper.registerBlock().boardWindow(0, CMeRegisterBlock::kAux1to6)[21], 1);
}

// The sync generator loads only while the port shows it not busy; its
// failure stops the other FPGAs and marks the board, but the rest of the
// start goes on.
TEST_F(Controller, ABusySyncGeneratorFailsTheBoardAndTheStartGoesOn) {
    // Set before the start, because the busy bit is looked at when the sync generator, the first
    // FPGA, is about to load.
    hw.cpuFpgas.setWriteBusy(true);
    testsupport::StdoutCapture out;
    // A failed board does not make the start return false; the failure shows in the board's
    // isOK().
    ASSERT_TRUE(chassis->startControlProcessor());
    // This test writes no qxssa.svf, so the loader ends with an error. Its line also shows that
    // the start went on as far as the loader.
    ASSERT_TRUE(out.waitFor("ImageStore OS/application load error\n"));
    const std::string text = out.text();
    EXPECT_NE(text.find("SyncGen FPGA configuration error: FPGA WriteBusy bit timed out\n"
                        "No attempt to configure any other FPGAs for Controller\n"),
              std::string::npos)
        << text;
    CControlProcessorBoard* board = controller();
    ASSERT_NE(board, nullptr);
    EXPECT_FALSE(board->isOK());
    // The same default as after a good start: the map is filled although no FPGA was configured.
    EXPECT_EQ(hw.xpt.entry(0), 132);
    EXPECT_EQ(hw::read16(cpuboard::kInterrupt), 0);
}

TEST_F(Controller, BoardUpdatesSwitchTheMapTransferAndTheToggle) {
    testsupport::StdoutCapture quiet;
    ASSERT_TRUE(chassis->startControlProcessor());
    CControlProcessorBoard* board = controller();
    ASSERT_NE(board, nullptr);
    CMenuTree& tree = CMenuTree::instance();
    const uint32_t branch = tree.addSubMenu(0, "", "ControllerToggle");
    // The menu tree is a singleton that outlives the test, so the item whose address it is given
    // has to outlive it as well.
    static CMenuCallback item;
    ASSERT_TRUE(tree.addMenu(branch, CMenuItem("D", "DisableBoardUpdates", &item)));
    // Whether the branch shows the item (replacing it by itself).
    auto shows = [&](const char* text) { return tree.changeMenuNodeState(branch, text, CMenuItem("D", text, &item)); };
    // The menu text names what choosing it would do next. While updates are off the branch
    // therefore shows "EnableBoardUpdates", and "DisableBoardUpdates" once they are on again.
    board->setUpdateToggleBranch(branch);
    // Makes sure the start has switched the map's transfer on; otherwise the check after disabling
    // would pass without the board having done anything.
    ASSERT_TRUE(imageEnabled("XptImage"));
    board->disableBoardUpdates();
    EXPECT_FALSE(imageEnabled("XptImage"));
    EXPECT_FALSE(imageEnabled("ImageStore"));
    EXPECT_FALSE(CXptMapImage::instance().updatesEnabled());
    EXPECT_TRUE(shows("EnableBoardUpdates"));
    board->enableBoardUpdates();
    EXPECT_TRUE(imageEnabled("XptImage"));
    EXPECT_TRUE(shows("DisableBoardUpdates"));
}

TEST_F(Controller, MemoryProbeFindsTheInstalledSize) {
    struct Case {
        // The nominal size is the found size raised to a power of two: 0x18000000 gives 0x20000000
        // and 0x30000000 gives 0x40000000, while 0x20000000 stays as it is. The smallest answer
        // here is 0x8000000, which is also returned with just 0x4000000 installed.
        uint32_t installed, size, nominal;
    } const cases[] = {
        {0x40000000, 0x40000000, 0x40000000},  // 1 GiB
        {0x20000000, 0x20000000, 0x20000000},  // 512 MiB
        {0x18000000, 0x18000000, 0x20000000},  // 384 MiB: the search in the second range
        {0x30000000, 0x30000000, 0x40000000},
        {0x8000000, 0x8000000, 0x8000000},     // 64 MiB... no range holds RAM
        {0x4000000, 0x8000000, 0x8000000},
    };
    for (const Case& c : cases) {
        hw.memory.setInstalled(c.installed);
        // Cleared in each round, so that a result left over from the case before cannot pass for a
        // new one.
        uint32_t nominal = 0;
        EXPECT_EQ(probeMemorySize(nominal), c.size) << std::hex << c.installed;
        EXPECT_EQ(nominal, c.nominal) << std::hex << c.installed;
    }
    // The chassis's start prints it.
    hw.memory.setInstalled(0x18000000);
    testsupport::StdoutCapture out;
    ASSERT_TRUE(chassis->startControlProcessor());
    EXPECT_NE(out.text().find("Memory Size: 0x18000000 (nominal: 0x20000000) bytes\n"), std::string::npos);
}

// ---- the image store ----

struct ImageStore : Controller {
    CFiImageStoreIO* io = nullptr;
    // The base set-up runs first because it installs the simulated hardware. The I/O object is
    // shared by the process and another test leaves its transfer disabled, so the address and the
    // enable are set anew for each test.
    void SetUp() override {
        Controller::SetUp();
        io = CFiImageStoreIO::instance();
        io->init(sim::ImageStoreMailbox::kBase);
        io->enableTransfer(true);
    }
    // Offsets are in bytes. Word 0 takes the posted length, word 4 is cleared when a reply is
    // read, the message text runs from 8 to 0xFFF, and the store's half begins at 0x1000.
    uint32_t word(uint32_t offset) const { return hw.mailbox.word(offset); }
};

TEST_F(ImageStore, MailboxWordsAndLimits) {
    // The text area holds 4096 - 8 = 4088 = 0xFF8 characters, so 5000 is cut to that. The top bit
    // marks the message as posted, which gives 0x80000FF8.
    io->postMessage(5000);
    EXPECT_EQ(word(0), 0x80000FF8u);
    io->postMessage(12);
    EXPECT_EQ(word(0), 0x8000000Cu);

    // Exactly seven bytes: the last word is padded, nothing past them read.
    std::unique_ptr<char[]> seven(new char[7]);
    std::memcpy(seven.get(), "ABCDEFG", 7);
    hw.mailbox.setWord(16, 0x11111111);
    // The first character goes into the highest byte of a word: "ABCD" becomes 0x41424344 and
    // "EFG" 0x45464700. The marker at 16 shows that two words were written and no third. The
    // buffer has no terminator, so a memory checker can see a read past it.
    io->writeMessagePart(seven.get(), 0, 7);
    EXPECT_EQ(word(8), 0x41424344u);
    EXPECT_EQ(word(12), 0x45464700u);
    EXPECT_EQ(word(16), 0x11111111u);
    // The position counts from the start of the text, not of the mailbox: 8 + 100 = 108.
    io->writeMessagePart(seven.get(), 100, 4);
    EXPECT_EQ(word(108), 0x41424344u);

    // A part past the message area stops at its end: the reply stays.
    std::string text(600, 'x');
    hw.mailbox.setWord(0x1000, 0x22222222);
    hw.mailbox.setWord(0x1004, 0x00000005);
    // Of the 200 characters, 4088 - 4000 = 88 fit. The last word written is at 8 + 4084 = 4092,
    // directly below the store's half at 0x1000, so one word more would overwrite the marker
    // there.
    io->writeMessagePart(text.c_str(), 4000, 200);
    EXPECT_EQ(word(8 + 4084), 0x78787878u);
    EXPECT_EQ(word(0x1000), 0x22222222u);
    EXPECT_EQ(word(0x1004), 5u);
    io->writeMessagePart(text.c_str(), 4088, 4);  // nothing left
    EXPECT_EQ(word(0x1000), 0x22222222u);
    // At most 512 characters a part.
    io->clearMessage();
    EXPECT_EQ(word(8 + 4084), 0u);
    io->writeMessagePart(text.c_str(), 0, 600);
    EXPECT_EQ(word(8 + 508), 0x78787878u);
    // The 600 characters are cut to 512, which end with the word at 8 + 508; the next word still
    // holds the zero from the clear.
    EXPECT_EQ(word(8 + 512), 0u);
}

TEST_F(ImageStore, RepliesOfAnyLengthWord) {
    struct Case {
        uint32_t lengthWord;
        // The number of characters read comes in whole words: a length of 5 gives 8. The upper
        // half of the length word is ignored, so 0xFFFF0003 counts as 3 and gives 4. Lengths above
        // the area, such as 0x1000 = 4096, are cut to 4088.
        size_t chars;
    } const cases[] = {{0, 0}, {5, 8}, {8, 8}, {0xFFFF0003, 4}, {0x00001000, 4088}, {0xFFFFFFFF, 4088}};
    for (const Case& c : cases) {
        hw.mailbox.setReply(c.lengthWord, "hello, frame");
        hw.mailbox.setWord(4, 0x33333333);
        // The character already in the string has to survive, since readReply appends to what it
        // is given; hence the 1 + in the size below.
        std::string out = "<";
        io->readReply(out);
        EXPECT_EQ(out.size(), 1 + c.chars) << std::hex << c.lengthWord;
        EXPECT_EQ(out.substr(1, 4), std::string("hell").substr(0, c.chars)) << c.lengthWord;
        // Reading clears this word in every case, the empty reply included.
        EXPECT_EQ(word(4), 0u);
    }
    std::string out;
    hw.mailbox.setReply(5, "hello");
    io->readReply(out);
    // The padding of the last word is returned with the text, so the expected string needs its
    // length spelled out; a plain literal would stop at the first zero byte.
    EXPECT_EQ(out, std::string("hello\0\0\0", 8));
}

// The field's transfer of the "ImageStore" image carries the frame's half
// of the mailbox as the frame wrote it and leaves the store's half alone:
// a posted message stays posted and a reply the store wrote after the post
// is there to read.
TEST_F(ImageStore, TheFieldsTransferKeepsThePostAndTheStoresReply) {
    {
        testsupport::StdoutCapture quiet;
        ASSERT_TRUE(chassis->startControlProcessor());
    }
    // The transfer below proves something only if the image is still pointed at the simulated
    // mailbox and enabled after the start.
    ASSERT_EQ(io->getBaseAddress(), sim::ImageStoreMailbox::kBase);
    ASSERT_TRUE(io->transferEnabled());
    io->clearMessage();
    io->writeMessagePart("ABCDE", 0, 5);
    io->postMessage(5);
    hw.mailbox.setReply(5, "hello");
    const int chains = hw.plx.chainsRun();
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    ASSERT_TRUE(hw.plx.waitForChains(chains + 1, 5000));
    EXPECT_EQ(word(0), 0x80000005u);
    EXPECT_EQ(word(8), 0x41424344u);
    EXPECT_EQ(word(12), 0x45000000u);
    std::string out;
    io->readReply(out);
    EXPECT_EQ(out, std::string("hello\0\0\0", 8));
}

TEST_F(ImageStore, NothingWhileTransfersAreOffOrTheStoreIsDisabled) {
    hw.mailbox.setWord(0, 0x44444444);
    hw.mailbox.setWord(4, 0x55555555);
    hw.mailbox.setWord(8, 0x66666666);
    hw.mailbox.setReply(4, "abcd");
    // A reply of four characters is waiting, so an empty result means that it was not read. The
    // three marker words show that none of the four calls wrote to the mailbox, not even the
    // clearing of word 4 that goes with a read.
    auto untouched = [&] {
        std::string out;
        io->clearMessage();
        io->writeMessagePart("wxyz", 0, 4);
        io->postMessage(4);
        io->readReply(out);
        EXPECT_EQ(out, "");
        EXPECT_EQ(word(0), 0x44444444u);
        EXPECT_EQ(word(4), 0x55555555u);
        EXPECT_EQ(word(8), 0x66666666u);
    };
    CFPGA_IOServices::setTransferSuspend(true);
    untouched();
    // The suspension of all transfers is lifted before this one image is disabled, so each of the
    // two switches is shown to be enough by itself.
    CFPGA_IOServices::setTransferSuspend(false);
    io->enableTransfer(false);
    untouched();
}

// The store boots from the played file, then takes a message and answers.
TEST_F(ImageStore, LoadBootsTheStoreThenTheMailboxCarriesAnExchange) {
    drive.write("FPGA/qxssa.svf", "SIR 8 TDI (A5);\nSDR 16 TDI (1234);\n");
    // The preset leaves bits 0 and 3 clear, so finding them set in the log can be put down to the
    // play.
    hw::write16(cpuboard::kBoundaryScanControl, 0x0040);
    hw.bus.setLogging(true);
    testsupport::StdoutCapture out;
    // Called directly, the load runs on the test's own thread and is complete on return, with no
    // waiting for the loader's lines.
    EXPECT_TRUE(io->sendOStoRamStore("c:\\FPGA\\qxssa.svf"));
    EXPECT_NE(out.text().find("Loading ImageStore OS/application from \"c:\\FPGA\\qxssa.svf\"\n"), std::string::npos);
    // Bits 0 and 3 of the port's control register are set for the play only.
    auto control = hw.bus.log(cpuboard::kBoundaryScanControl);
    std::vector<uint32_t> written;
    for (const sim::Access& a : control)
        if (a.isWrite) written.push_back(a.value);
    ASSERT_FALSE(written.empty());
    // 0x9 is bits 0 and 3 together. Both are already set by the first write to the register,
    // before data is shifted, and both are clear again at the end.
    EXPECT_EQ(written.front() & 0x9, 0x9u);
    EXPECT_EQ(hw.jtag.controlBits() & 0x9, 0u);
    EXPECT_GT(hw.jtag.dataWrites(), 0u);
    hw.bus.setLogging(false);
    ASSERT_TRUE(hw.mailbox.booted());

    // Scripted before the post, because the reply is read straight after it without a wait.
    hw.mailbox.scriptReply("OK 1");
    const std::string message = "STATUS";
    io->clearMessage();
    io->writeMessagePart(message.c_str(), 0, static_cast<uint32_t>(message.size()));
    // The post comes last, since it hands over the length and marks the message ready; the store
    // takes the text as it stands at that moment.
    io->postMessage(static_cast<uint32_t>(message.size()));
    ASSERT_EQ(hw.mailbox.messages(), std::vector<std::string>{"STATUS"});
    std::string reply;
    io->readReply(reply);
    // Four characters fill a whole word, so no padding follows the text here.
    EXPECT_EQ(reply, "OK 1");
}

TEST_F(ImageStore, MissingFileRestoresThePortBits) {
    hw::write16(cpuboard::kBoundaryScanControl, 0x0040);
    testsupport::StdoutCapture out;
    EXPECT_FALSE(io->sendOStoRamStore("c:\\FPGA\\none.svf"));
    EXPECT_NE(out.text().find("CFiRAMStoreIO::sendOStoRamStore():fopen(\"c:\\FPGA\\none.svf\") failed\n"),
              std::string::npos);
    // A file that cannot be opened takes an early way out, which must also leave the port's two
    // bits clear.
    EXPECT_EQ(hw.jtag.controlBits() & 0x9, 0u);
    EXPECT_FALSE(hw.mailbox.booted());
}

TEST_F(ImageStore, TheLinkIsHandedTheImage) {
    // Static because the hook is a plain function pointer: a lambda that converts to one cannot
    // capture locals.
    static uint8_t* handed = nullptr;
    static uint16_t size = 0;
    installImageStoreLinkHook([](uint8_t* image, uint16_t s) {
        handed = image;
        size = s;
    });
    io->init(0);
    // Removed before the checks, so that later calls of init() in other tests do not reach this
    // lambda.
    installImageStoreLinkHook(nullptr);
    EXPECT_NE(handed, nullptr);
    EXPECT_EQ(handed, io->window());
    // Twice 4096 bytes: the frame's half and the store's half.
    EXPECT_EQ(size, 8192);
    EXPECT_EQ(io->getBaseAddress(), sim::ImageStoreMailbox::kBase);  // 0 keeps the base
}

// ---- test patterns ----

struct Patterns : Controller {
    CFiHalfMeIO* io = nullptr;
    // Instance 1 goes with the second simulated block, halfMe[1], and with the image
    // "BackgroundGenImage1" that the tests look at.
    void SetUp() override {
        Controller::SetUp();
        io = CFiHalfMeIO::instance(1);
        io->init(sim::HalfMeBlock::kBase1);
        io->enableTransfer(true);
    }
    void writePatterns(const char* stem, uint32_t lumaWords, uint32_t chromaWords) {
        std::vector<uint16_t> y(lumaWords), c(chromaWords);
        for (uint32_t i = 0; i < lumaWords; ++i) y[i] = static_cast<uint16_t>(i);
        // The top bit marks chroma, so a swap of the two files would show. The longest pattern
        // used has 30000 words, below 0x8000, so the mark never mixes with the count.
        for (uint32_t i = 0; i < chromaWords; ++i) c[i] = static_cast<uint16_t>(0x8000 | i);
        drive.write(std::string("FPGA/") + stem + "yPat.bin", words(y));
        drive.write(std::string("FPGA/") + stem + "cPat.bin", words(c));
    }
    // Returns what was printed during the change alone; an empty string means that the load gave
    // no warning.
    std::string setStandard(uint32_t code) {
        CReferenceStatus standard;
        standard.mStandard = code;
        testsupport::StdoutCapture out;
        io->setVideoStandard(standard);
        return out.text();
    }
};

TEST_F(Patterns, WholeFilesLoadInTwelvePages) {
    writePatterns("720", 24576, 24576);
    // The request loads nothing itself; the files are read at the next setVideoStandard().
    io->requestTestPattern();
    EXPECT_EQ(setStandard(2), "");
    const sim::HalfMeBlock& block = hw.halfMe[1];
    // Twelve pages of 2048 words make 24576, once for luma and once for chroma.
    EXPECT_EQ(block.patternWrites(), 2u * 24576);
    // The words on both sides of the first page boundary and the last word of all would be wrong
    // if a page were skipped, repeated or written to the wrong place.
    for (uint32_t i : {0u, 2047u, 2048u, 24575u}) {
        EXPECT_EQ(block.lumaWord(i), static_cast<uint16_t>(i)) << i;
        EXPECT_EQ(block.chromaWord(i), static_cast<uint16_t>(0x8000 | i)) << i;
    }
    EXPECT_TRUE(imageEnabled("BackgroundGenImage1"));  // back on after the load
    // The same standard again loads nothing; another one loads its files.
    EXPECT_EQ(setStandard(2), "");
    EXPECT_EQ(block.patternWrites(), 2u * 24576);
    writePatterns("1080", 24576, 24576);
    setStandard(3);
    EXPECT_EQ(io->lumaFile(), "c:\\FPGA\\1080yPat.bin");
    EXPECT_EQ(block.patternWrites(), 4u * 24576);
}

TEST_F(Patterns, ShortLongAndMissingFilesWarnAndPad) {
    struct Case {
        uint32_t luma, chroma;
        bool missing;
        bool warns;
        // Words that survive from the file, in whole pages: 20000 words are 9 pages of 2048 =
        // 18432 and a rest of 1568, which is dropped and padded over. A short chroma file cuts the
        // luma at the same page, although that file is complete.
        uint32_t kept;
    } const cases[] = {
        {20000, 20000, false, true, 9 * 2048},
        {24576, 20000, false, true, 9 * 2048},
        {30000, 30000, false, false, 24576},  // a long file: its first 12 lines
        {0, 0, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.luma);
        if (c.missing) {
            // The rounds before have left files under these names, so they must be removed to get
            // the missing case.
            std::remove(drive.host("FPGA/sdyPat.bin").c_str());
            std::remove(drive.host("FPGA/sdcPat.bin").c_str());
        } else {
            writePatterns("sd", c.luma, c.chroma);
        }
        io->requestTestPattern();  // loads at the next standard, the same code too
        const std::string out = setStandard(0);
        EXPECT_EQ(out.find("CFiHalfMeIO -- WARNING: Corrupt Test Pattern Data!\n") != std::string::npos, c.warns)
            << out;
        const sim::HalfMeBlock& block = hw.halfMe[1];
        if (c.kept) {
            EXPECT_EQ(block.lumaWord(c.kept - 1), static_cast<uint16_t>(c.kept - 1));
        }
        // Looks at the first two padded words and the last. When all 24576 words are kept there is
        // no padding, and the test in the loop skips all three.
        for (uint32_t i : {c.kept, c.kept + 1, 24575u}) {
            if (i >= 24576 || i < c.kept) continue;
            EXPECT_EQ(block.lumaWord(i), 0x0200) << i;
            EXPECT_EQ(block.chromaWord(i), 0x0200) << i;
        }
    }
}

// An index out of range, too high or negative, falls back to instance 0 instead of giving null.
// The instances are there without a chassis or simulated hardware.
TEST(HalfMeIO, InstancesAndTheSecondAddress) {
    EXPECT_EQ(CFiHalfMeIO::instance(5), CFiHalfMeIO::instance(0));
    EXPECT_EQ(CFiHalfMeIO::instance(-1), CFiHalfMeIO::instance(0));
    EXPECT_NE(CFiHalfMeIO::instance(1), CFiHalfMeIO::instance(0));
    EXPECT_EQ(CFiHalfMeIO::instance(0)->getIndex(), 0);
    EXPECT_EQ(CFiHalfMeIO::instance(1)->getIndex(), 1);
}

}  // namespace
