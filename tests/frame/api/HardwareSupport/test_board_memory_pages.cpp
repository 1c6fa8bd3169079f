// The board memory pages on the simulated slot windows, run from the
// program's menu tree as an engineer selects them: word peek and poke, the
// block display, the 20-bit register pages and the dump to a file.
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/BoardMemoryPages.h"
#include "frame/api/HardwareSupport/FPGA.h"
#include "frame/runtime/MenuTree.h"
#include "platform/hwio.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

// SetUp fills the words from here with 0x1000 plus their own byte offset, so a value shown by a
// page also tells which address was read: 0x1012 can only come from kBase + 0x12.
constexpr uint32_t kBase = 0xA0821000;      // in slot 3's window, past its configuration block
constexpr uint32_t kLongBase = 0xA0841000;  // slot 4's

// An FPGA with nothing but a register window. The long pages reach it with a register index, four
// bytes to a register: index 0x10 is at kLongBase + 0x40.
class WindowFPGA : public CFPGA {
public:
    explicit WindowFPGA(uint32_t base) { setAccess(base, 2); }
    void unconfigure() override {}
};

// Standard input replaced by a pipe: the dump page's comment comes from
// the frame's own console.
class StdinPipe {
public:
    // The original descriptor 0 is duplicated before dup2 replaces it, or there would be nothing
    // to restore. The read end can then be closed under its first number, since descriptor 0 still
    // refers to it.
    StdinPipe() {
        CMenuTree::instance().kill();
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        mSaved = dup(0);
        dup2(p[0], 0);
        close(p[0]);
        mWrite = p[1];
    }
    // Closing the write end first gives end of file to whatever still reads the pipe, instead of
    // leaving it blocked. Then descriptor 0 goes back to the saved input.
    ~StdinPipe() {
        if (mWrite >= 0) close(mWrite);
        dup2(mSaved, 0);
        close(mSaved);
    }
    // Called before the page runs: the text waits in the pipe's buffer until the page reads it on
    // the same thread. A short write fails the test.
    void write(const std::string& s) { EXPECT_EQ(::write(mWrite, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

private:
    int mSaved = -1;
    int mWrite = -1;
};

// Hangs the six pages under a branch of their own in the program's menu tree and drives them by
// scripted console lines, so each test goes through the same selection and argument parsing as an
// engineer.
struct BoardMemoryPages : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    WindowFPGA fpga{kLongBase};
    // The tree is given pointers to these, so TearDown has to delete the branch before the
    // fixture's members go.
    CMenuCallback items[6];
    uint32_t branch = 0;

    void SetUp() override {
        hw.install();
        CMenuTree& tree = CMenuTree::instance();
        branch = tree.findSubMenu("MemoryPagesUnderTest");
        if (branch == 0) branch = tree.addSubMenu(0, "", "MemoryPagesUnderTest");
        ASSERT_NE(branch, 0u);
        // Cast to the base class before it becomes an integer, because the page gets back only the
        // number and must find a CFPGA at it.
        const intptr_t f = reinterpret_cast<intptr_t>(static_cast<CFPGA*>(&fpga));
        tree.addMenuItem(branch, "", "Peek", &items[0], boardpages::peekAtBase, kBase);
        tree.addMenuItem(branch, "", "Poke", &items[1], boardpages::pokeAtBase, kBase);
        tree.addMenuItem(branch, "", "BlockPeek", &items[2], boardpages::blockPeekAtBase, kBase);
        tree.addMenuItem(branch, "", "Long Peek", &items[3], boardpages::longPeek, f);
        tree.addMenuItem(branch, "", "Long Poke", &items[4], boardpages::longPoke, f);
        tree.addMenuItem(branch, "", "Long BlockPeek", &items[5], boardpages::longBlockPeek, f);
        // Covers 0x200 bytes, which is 0x80 long registers. The long window starts at zero, so a
        // register that reads otherwise was written by the test itself.
        for (uint32_t i = 0; i < 0x200; i += 2) {
            hw::write16(kBase + i, static_cast<uint16_t>(0x1000 + i));
            hw::write16(kLongBase + i, 0);
        }
    }
    void TearDown() override { CMenuTree::instance().deleteBranches(0, "MemoryPagesUnderTest"); }

    // Each call is a new session from the top menu. With the same leading lines it prints the same
    // leading text, which page() relies on when it cuts off listings by their length.
    static std::string run(const std::vector<std::string>& lines) {
        testsupport::ConsoleScript s;
        s.lines = lines;
        CMenuTree::instance().runLocalMenu(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                                           testsupport::ConsoleScript::read, s.context());
        return s.out;
    }
    // Finds the key shown in brackets before an item. The name must follow the bracket directly
    // and end at a space or line end, so "Peek" does not match "Long Peek", nor "LoadFPGA" the
    // item "LoadFPGAs". Without a match the test fails and the key is empty.
    static std::string number(const std::string& listing, const std::string& name) {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(listing, m, std::regex("\\[ *([0-9A-Z]+)\\] " + name + "( |\n|$)"))) << listing;
        return m.size() > 1 ? std::string(m[1]) : "";
    }
    // What the page prints for its selection's arguments and the answers.
    std::string page(const std::string& name, const std::string& arguments, const std::vector<std::string>& answers) {
        // Three sessions, each going one step further: the top menu, the branch, the page.
        // Dropping the first top.size() characters keeps the item search inside the branch, and
        // dropping the whole listing leaves only what the page itself printed.
        const std::string top = run({});
        const std::string into = number(top, "MemoryPagesUnderTest");
        const std::string listing = run({into});
        std::string selection = number(listing.substr(top.size()), name);
        if (!arguments.empty()) selection += " " + arguments;
        // Arguments go on the selection's own line, as in "3 10 2"; the answers are separate lines
        // for the prompts that follow.
        std::vector<std::string> lines{into, selection};
        lines.insert(lines.end(), answers.begin(), answers.end());
        return run(lines).substr(listing.size());
    }
    // The address column of each block line shown.
    static std::vector<std::string> blockAddresses(const std::string& out) {
        std::vector<std::string> found;
        // Only lines that begin with eight hex digits and a space count, so messages such as
        // "Address 0x..." are passed over.
        static const std::regex line("\n([0-9A-F]{8}) ");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
            found.push_back((*it)[1]);
        return found;
    }
};

TEST_F(BoardMemoryPages, BlockWidthsAndTheirLines) {
    const std::string words = page("BlockPeek", "10 2", {"X"});
    EXPECT_NE(words.find("A0821010 1010 1012 1014 1016  1018 101A 101C 101E \n"), std::string::npos) << words;
    // Widths 3 and 8 give exactly the output of width 2.
    for (const char* width : {"3", "8"}) EXPECT_EQ(page("BlockPeek", std::string("10 ") + width, {"X"}), words);
    // Only the shape is checked here, two groups of eight bytes, not the order of the bytes.
    const std::string bytes = page("BlockPeek", "10 1", {"X"});
    EXPECT_TRUE(std::regex_search(bytes, std::regex("\nA0821010 ([0-9A-F]{2} ){8} ([0-9A-F]{2} ){8}\n"))) << bytes;
    // Offset 0x12 is brought down to 0x10 for four-byte values. The word at the higher address is
    // the upper half: 0x1012 from offset 0x12 and 0x1010 from 0x10 show as 10121010.
    const std::string longs = page("BlockPeek", "12 4", {"X"});
    EXPECT_NE(longs.find("A0821010 10121010 10161014  101A1018 101E101C \n"), std::string::npos) << longs;
    // Four lines of 16 bytes make a block, hence the step of 0x40 in the next test.
    EXPECT_EQ(blockAddresses(longs).size(), 4u);
}

TEST_F(BoardMemoryPages, BlocksStepAndStopAtTheWindowStart) {
    struct Case {
        const char* arguments;
        std::vector<std::string> keys;
        std::vector<std::string> firsts;  // first line of each block shown
    };
    // P from 0x10 would go to a negative offset and stops at 0, while N goes from 0 to 0x40. An
    // empty line or an unknown key shows the same block again, so the third case has A0821040
    // three times. A leading underscore makes the argument an absolute address instead of an
    // offset.
    const Case cases[] = {
        {"10", {"P", "X"}, {"A0821010", "A0821000"}},
        {"0", {"P", "X"}, {"A0821000", "A0821000"}},
        {"0", {"N", "", "Q", "P", "X"}, {"A0821000", "A0821040", "A0821040", "A0821040", "A0821000"}},
        {"_A0800200", {"X"}, {"A0800200"}},
    };
    for (const Case& c : cases) {
        const std::string out = page("BlockPeek", c.arguments, c.keys);
        const std::vector<std::string> lines = blockAddresses(out);
        std::vector<std::string> firsts;
        // Each block has four lines, so every fourth address starts a new one.
        for (size_t i = 0; i < lines.size(); i += 4) firsts.push_back(lines[i]);
        EXPECT_EQ(firsts, c.firsts) << c.arguments << "\n" << out;
    }
    EXPECT_NE(page("BlockPeek", "0", {"Q", "X"}).find("\nUndefined Menu Selection, showing same"), std::string::npos);
}

// An empty offset answer is the window's start, not the base added twice.
TEST_F(BoardMemoryPages, AnEmptyOffsetAnswerShowsTheWindowStart) {
    // The first empty line answers the question for the offset, as no argument was given; X then
    // leaves the page.
    const std::string words = page("BlockPeek", "", {"", "X"});
    ASSERT_FALSE(blockAddresses(words).empty()) << words;
    EXPECT_EQ(blockAddresses(words)[0], "A0821000") << words;
    boardpages::writeLong(kLongBase, 0, 0xABCDE);
    const std::string longs = page("Long BlockPeek", "", {"", "X"});
    EXPECT_NE(longs.find("\nA0841000  ABCDE 00000 00000 00000 \n"), std::string::npos) << longs;
}

TEST_F(BoardMemoryPages, PeekWalksWordsAndTakesAbsoluteAddresses) {
    // An address in another slot's window, which no small offset from kBase would reach.
    hw::write16(0xA0800208, 0xC0DE);
    const std::string absolute = page("Peek", "", {"_A0800208", "X"});
    EXPECT_NE(absolute.find("Address 0xA0800208 contains value: 0xC0DE\n"), std::string::npos) << absolute;
    // From offset 1: the word at 0, N the next, P back and not below 0.
    const std::string walk = page("Peek", "", {"1", "N", "P", "P", "Z", "X"});
    for (const char* shown : {"Address 0xA0821000 contains value: 0x1000\n",
                              "Address 0xA0821002 contains value: 0x1002\n", "Undefined Menu Selection\n"})
        EXPECT_NE(walk.find(shown), std::string::npos) << shown << "\n" << walk;
    // The word at 0 is shown for the answer 1 (rounded down to even), for each of the two Ps, and
    // again after the unknown key Z: four times. With the one line for N that makes five in all.
    EXPECT_EQ(testsupport::occurrences(walk, "Address 0xA0821000"), 4u) << walk;
    EXPECT_EQ(testsupport::occurrences(walk, "Address 0x"), 5u) << walk;
}

TEST_F(BoardMemoryPages, PokeWritesOnlyWhatWasAnswered) {
    struct Case {
        std::vector<std::string> answers;
        uint16_t at10, at12;
    };
    // The first answer is the offset, the second the value, both in hex. Leaving at either
    // question, or giving an empty value after S, writes nothing more. N moves on by one word, so
    // 1234 lands at 0x12.
    const Case cases[] = {
        {{"x"}, 0x1010, 0x1012},
        {{""}, 0x1010, 0x1012},
        {{"10", "X"}, 0x1010, 0x1012},
        {{"10", "beef", "X"}, 0xBEEF, 0x1012},
        {{"10", "beef", "N", "1234", "X"}, 0xBEEF, 0x1234},
        {{"10", "beef", "Q", "X"}, 0xBEEF, 0x1012},
        {{"10", "beef", "S", ""}, 0xBEEF, 0x1012},
    };
    for (const Case& c : cases) {
        // Both words are put back for each case, since the cases share one simulated window and an
        // earlier 0xBEEF would hide a missing write.
        hw::write16(kBase + 0x10, 0x1010);
        hw::write16(kBase + 0x12, 0x1012);
        page("Poke", "", c.answers);
        EXPECT_EQ(hw.slots.word(kBase + 0x10), c.at10) << c.answers[0] << " " << c.answers.size();
        EXPECT_EQ(hw.slots.word(kBase + 0x12), c.at12) << c.answers[0] << " " << c.answers.size();
    }
}

TEST_F(BoardMemoryPages, LongRegistersReadAndWriteTheirTwoHalves) {
    // Values on the selection line go to consecutive registers: 0x12345 to index 0x10 and 6 to
    // index 0x11. The lower 16 bits, 0x2345, are the first word at byte 0x40 and the upper four,
    // 0x1, the word at 0x42.
    const std::string quiet = page("Long Poke", "10 12345 6", {});
    EXPECT_EQ(hw.slots.word(kLongBase + 0x40), 0x2345);
    EXPECT_EQ(hw.slots.word(kLongBase + 0x42), 0x1);
    EXPECT_EQ(hw.slots.word(kLongBase + 0x44), 0x6);
    EXPECT_EQ(hw.slots.word(kLongBase + 0x46), 0x0);
    // With the values given as arguments the page writes without showing any address.
    EXPECT_EQ(quiet.find("A084"), std::string::npos) << quiet;
    EXPECT_NE(page("Long Poke", "zz 1 2", {}).find("Unrecognized offset value\n"), std::string::npos);
    // Had "zz" been taken as 0, this word would now hold 1.
    EXPECT_EQ(hw.slots.word(kLongBase), 0u);

    const std::string peek = page("Long Peek", "10", {"N", "P", "X"});
    // Index 0x10 is shown on entry and again after N and P, and index 0x11 once in between.
    EXPECT_EQ(testsupport::occurrences(peek, "A0841010  12345\n"), 2u) << peek;
    EXPECT_NE(peek.find("A0841011  00006\n"), std::string::npos) << peek;

    // The same write by answers: index 3, its value, then N to index 4 and its value.
    page("Long Poke", "", {"3", "fabcd", "N", "7", "X"});
    EXPECT_EQ(boardpages::readLong(kLongBase, 3), 0xFABCDu);
    EXPECT_EQ(boardpages::readLong(kLongBase, 4), 0x7u);
    page("Long Poke", "zz", {"99"});
    EXPECT_EQ(boardpages::readLong(kLongBase, 0), 0u) << "an index that does not parse writes nothing";
}

TEST_F(BoardMemoryPages, LongBlocksAppendToAFileWithTheLocalComment) {
    boardpages::writeLong(kLongBase, 0x10, 0x12345);
    // The file has content beforehand, so that overwriting can be told from appending.
    drive.write("dumps/regs.txt", "earlier\r\n");
    StdinPipe in;
    in.write("first look\n");
    testsupport::StdoutCapture local;
    const std::string out = page("Long BlockPeek", "10 c:\\dumps\\regs.txt", {"N", "X"});
    // The comment is asked for on the process's own output and read from its standard input, not
    // through the menu session, which is why both are redirected here.
    EXPECT_NE(local.text().find("Enter comment for file:\n> "), std::string::npos);
    EXPECT_NE(out.find("Appending displayed data to c:\\dumps\\regs.txt\n"), std::string::npos) << out;
    const std::string file = drive.read("dumps/regs.txt");
    // rfind with position 0 tests for a prefix: the old text must still come first, then the
    // comment behind a '#', then the first block, all with CRLF line ends.
    EXPECT_EQ(file.rfind("earlier\r\n#first look\r\n\r\nA0841010  12345 00000 00000 00000 \r\n", 0), 0u) << file;
    EXPECT_NE(file.find("\r\nA0841020  "), std::string::npos) << "the second block too\n" << file;
    EXPECT_EQ(file.find("Undefined"), std::string::npos) << file;

    // The second name is the directory made for regs.txt, so it exists but cannot be opened as a
    // file.
    for (const char* name : {"d:\\x.txt", "c:\\dumps"}) {
        const std::string refused = page("Long BlockPeek", std::string("0 ") + name, {"X"});
        EXPECT_NE(refused.find(std::string("Could not open ") + name + " for appending\n"), std::string::npos)
            << refused;
        EXPECT_NE(refused.find("\nA0841000  "), std::string::npos) << "the block is shown all the same";
    }
}

// A board of three FPGAs, the middle one without registers: the submenus
// are the other two's, and each "LoadFPGA" loads its own FPGA.
class CountedFPGA : public WindowFPGA {
public:
    CountedFPGA(const char* name, bool registers) : WindowFPGA(kLongBase), mRegisters(registers) { setName(name); }
    bool hasRegisters() const override { return mRegisters; }
    // Only counts. The tests read the counter to tell which FPGA a menu item reached.
    int32_t configure() override {
        ++mLoads;
        return 0;
    }
    int mLoads = 0;

private:
    bool mRegisters;
};
// A board given its FPGAs directly (it owns them).
class ThreeFPGABoard : public CFrameBoard {
public:
    ThreeFPGABoard() : CFrameBoard(CBoardLocation{kBase, 3}) {
        for (CountedFPGA* f : made) mFPGAs.push_back(f);
    }
    // Initialised before the constructor's body runs, so the loop there finds all three. The
    // pointers stay usable only as long as the board, which deletes the FPGAs.
    CountedFPGA* made[3] = {new CountedFPGA("First", true), new CountedFPGA("Group", false),
                            new CountedFPGA("Last", true)};
};

TEST_F(BoardMemoryPages, EachFpgaSubmenuLoadsItsOwnFpga) {
    CMenuTree& tree = CMenuTree::instance();
    ThreeFPGABoard board;
    const uint32_t own = tree.addSubMenu(branch, "", "Board");
    ASSERT_NE(own, 0u);
    {
        testsupport::StdoutCapture quiet;
        board.addBoardMenu("Board");
        board.addFPGAMemoryMenu("Board");
        board.addUpdateToggleMenu("Board");
    }
    const std::string top = run({});
    const std::string into = number(top, "MemoryPagesUnderTest");
    const std::string pages = run({into});
    const std::string boardKey = number(pages.substr(top.size()), "Board");
    const std::string listing = run({into, boardKey}).substr(pages.size());
    // The search goes on from the last hit, so the items must appear in this order and not merely
    // be present.
    size_t at = 0;
    for (const char* item :
         {"] Peek", "] Poke", "] BlockPeek", "] LoadFPGAs", "] First", "] Last", "[D] DisableBoardUpdates"}) {
        at = listing.find(item, at);
        ASSERT_NE(at, std::string::npos) << item << "\n" << listing;
    }
    // "Group" has no registers and so gets no submenu.
    EXPECT_EQ(listing.find("Group"), std::string::npos) << listing;
    const std::string last = run({into, boardKey, number(listing, "Last")});
    const std::string load = number(last.substr(run({into, boardKey}).size()), "LoadFPGA");
    testsupport::StdoutCapture quiet;
    // Loads the last FPGA alone. An item bound to the wrong one would show in made[0]'s counter.
    run({into, boardKey, number(listing, "Last"), load});
    EXPECT_EQ(board.made[0]->mLoads, 0);
    EXPECT_EQ(board.made[2]->mLoads, 1);
    // The board's own item loads the set, so "Last" is now at two and "First" at one.
    run({into, boardKey, number(listing, "LoadFPGAs")});
    EXPECT_EQ(board.made[0]->mLoads, 1);
    EXPECT_EQ(board.made[2]->mLoads, 2);
    // The items lead to the board and its FPGAs, which go at the end of this function, before
    // TearDown; the submenu has to go first.
    tree.deleteBranches(branch, "Board");
}

TEST_F(BoardMemoryPages, ABranchThatIsNotThereGetsNothingAndNoMessage) {
    CFrameBoard board(CBoardLocation{kBase, 3});
    // Taken before the calls: an unchanged count shows that the tree was not touched, even by an
    // item added and removed again.
    const uint32_t changes = CMenuTree::instance().getChangeCount();
    testsupport::StdoutCapture out;
    board.addBoardMenu("NoSuchBranch");
    board.addFPGAMemoryMenu("NoSuchBranch");
    board.addUpdateToggleMenu("NoSuchBranch");
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(CMenuTree::instance().getChangeCount(), changes);
}

}  // namespace
