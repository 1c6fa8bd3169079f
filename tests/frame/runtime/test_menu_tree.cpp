// The console menu tree, driven through scripted sessions.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/runtime/MenuTree.h"
#include "tests/support/TestSupport.h"

namespace {

// A console session over a script: each line may first run an action, as
// another thread would while the session waits for input.
struct Script {
    // The action belongs to the prompt at which its line is read, which places a change of the
    // tree exactly between a listing and the answer to it.
    struct Line {
        std::string text;
        std::function<void()> before;
    };
    std::deque<Line> lines;
    std::string out;
    int failPrintAfter = -1;  // prints that succeed before the session "drops"

    Script& line(std::string text, std::function<void()> before = nullptr) {
        lines.push_back({std::move(text), std::move(before)});
        return *this;
    }
    // The address of the script travels through the menu code as its context number, and of()
    // turns it back. The script must therefore stay in place while a session or a session record
    // uses it.
    uintptr_t ctx() { return reinterpret_cast<uintptr_t>(this); }
    static Script& of(uintptr_t c) { return *reinterpret_cast<Script*>(c); }

    // A negative failPrintAfter never fails. A positive one counts down with each print, and at 0
    // it stays there, so every later print fails as well: with 1, the first print succeeds and the
    // second does not.
    static bool print(const char* text, uintptr_t c) {
        Script& s = of(c);
        if (s.failPrintAfter == 0) return false;
        if (s.failPrintAfter > 0) --s.failPrintAfter;
        s.out += text;
        return true;
    }
    // The prompt is recorded before the script is checked for lines, so a session that runs out of
    // script leaves a last "> " in the output. Many expected texts below end that way. Typed text
    // is recorded too, as if echoed.
    static bool read(const char* prompt, char* buffer, size_t size, uintptr_t c) {
        Script& s = of(c);
        s.out += std::string(prompt) + "> ";
        if (s.lines.empty()) return false;
        Line l = std::move(s.lines.front());
        s.lines.pop_front();
        if (l.before) l.before();
        snprintf(buffer, size, "%s", l.text.c_str());
        s.out += l.text + "\n";
        return true;
    }
};

// Pages record what they saw.
std::vector<std::string> gSeen;
// Notes the page's number and the argument string, for example "5:1 7" for page 5 chosen with the
// line "1 7". It returns the result of print so that a lost connection reaches the menu loop.
bool recordPage(CConsoleIO* io, intptr_t arg) {
    gSeen.push_back(std::to_string(arg) + ":" + io->mTree->getArgumentString());
    return io->print("page\n");
}

struct MenuTree : ::testing::Test {
    CMenuTree tree;
    Script s;
    // The tree is given pointers to these, so the vector is sized once and never grows. addPages
    // uses the page number as index, so numbers must stay below 16, and pages in use together need
    // different ones.
    std::vector<CMenuCallback> cbs = std::vector<CMenuCallback>(16);
    void SetUp() override { gSeen.clear(); }
    // Pages are numbered upwards from firstArg: three names from 10 become pages 10, 11 and 12. A
    // failed assertion here leaves only this helper, not the test that called it.
    void addPages(uint32_t branch, std::vector<std::string> names, int firstArg = 1) {
        for (size_t i = 0; i < names.size(); ++i) {
            CMenuCallback* cb = &cbs[static_cast<size_t>(firstArg) + i];
            ASSERT_TRUE(tree.addMenuItem(branch, "", names[i].c_str(), cb, recordPage,
                                         firstArg + static_cast<intptr_t>(i)));
        }
    }
    std::string runLocal() {
        tree.runLocalMenu(Script::print, Script::read, Script::read, s.ctx());
        return s.out;
    }
};

// An entry of a local listing is exactly 26 characters wide: shorter ones are filled with blanks
// and longer ones cut.
std::string pad(const std::string& entry) { return (entry + std::string(26, ' ')).substr(0, 26); }

TEST_F(MenuTree, TreeOperationsAndTheirMessages) {
    testsupport::StdoutCapture out;
    CMenuCallback cb(recordPage, 0);
    // An empty name, an unknown branch, a missing callback and a missing submenu name are refused
    // without a message, unlike the duplicate and not-found cases below.
    EXPECT_FALSE(tree.addMenu(0, CMenuItem("", "", &cb)));
    EXPECT_FALSE(tree.addMenu(7, CMenuItem("", "A", &cb)));  // unknown branch
    EXPECT_FALSE(tree.addMenu(0, CMenuItem("", "A", nullptr)));
    EXPECT_EQ(tree.addSubMenu(0, "", nullptr), 0u);
    EXPECT_EQ(out.text(), "");  // those fail silently

    testsupport::StdoutCapture out2;
    EXPECT_TRUE(tree.addMenu(0, CMenuItem("", "A", &cb)));
    EXPECT_FALSE(tree.addMenu(0, CMenuItem("", "A", &cb)));
    // 0 is the failure answer of addSubMenu. It cannot be mistaken for a new submenu, because 0 is
    // the top level and new branches are numbered from 1.
    EXPECT_EQ(tree.addSubMenu(0, "", "A"), 0u);
    uint32_t first = tree.addSubMenu(0, "", "Boards");
    uint32_t second = tree.addSubMenu(first, "", "CPU");
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_TRUE(tree.addMenu(first, CMenuItem("", "A", &cb)));  // same name, other branch
    // Names need to be unique only within one branch, so a second "Boards" may sit two levels
    // below the first.
    EXPECT_EQ(tree.addSubMenu(second, "", "Boards"), 3u);      // deeper namesake
    EXPECT_FALSE(tree.deleteBranches(0, "Nothing"));
    EXPECT_FALSE(tree.deleteBranches(0, "A"));
    EXPECT_FALSE(tree.changeMenuNodeState(0, "Nothing", CMenuItem("", "B", &cb)));
    EXPECT_EQ(out2.text(),
              "CMenuTree::addMenu: \"A\" already exists on branch 0\n"
              "CMenuTree::addSubMenu: \"A\" already exists on branch 0\n"
              "CMenuTree::deleteBranches: \"Nothing\" not found on branch 0\n"
              "CMenuTree::deleteBranches: \"A\" is not a submenu\n"
              "CMenuTree::changeMenuNodeState: \"Nothing\" not found on branch 0\n");

    EXPECT_EQ(tree.findSubMenu("Boards"), first);  // the shallower of two
    EXPECT_EQ(tree.findSubMenu("CPU"), second);
    EXPECT_EQ(tree.findSubMenu("A"), 0u);          // a page only
    // Emptied: the number stays, nested branches go, numbers are not reused.
    EXPECT_TRUE(tree.deleteBranches(0, "Boards"));
    // "Boards" keeps number 1 although its contents are gone. Branches 2 and 3 went with them, so
    // adding to 2 is refused and the next new submenu gets 4.
    EXPECT_EQ(tree.findSubMenu("Boards"), first);
    EXPECT_EQ(tree.findSubMenu("CPU"), 0u);
    EXPECT_FALSE(tree.addMenu(second, CMenuItem("", "X", &cb)));
    EXPECT_TRUE(tree.addMenu(first, CMenuItem("", "A", &cb)));
    EXPECT_EQ(tree.addSubMenu(first, "", "New"), 4u);
}

// A local row holds three entries. "Debug" is the ninth and fills the third row. In the submenu
// the three pages fill a row, so the exit entry starts the next one, without padding; the top
// level has no exit entry.
TEST_F(MenuTree, LocalListingLayout) {
    addPages(0, {"One", "Two", "Three", "Four", "Five", "Six", "Seven",
                 "A name of exactly thirty chars"});
    uint32_t sub = tree.addSubMenu(0, "D", "Debug");
    addPages(sub, {"P1", "P2", "P3"}, 10);
    s.line("D").line("x");
    std::string top = pad(" [1] One") + pad(" [2] Two") + pad(" [3] Three") + "\n" + pad(" [4] Four") +
                      pad(" [5] Five") + pad(" [6] Six") + "\n" + pad(" [7] Seven") +
                      " [8] A name of exactly thi" + pad(" [D] Debug") + "\n";
    std::string debug = pad(" [1] P1") + pad(" [2] P2") + pad(" [3] P3") + "\n [x] Exit\n";
    EXPECT_EQ(runLocal(), top + "> D\n" + debug + "Debug> x\n" + top + "> ");
}

TEST_F(MenuTree, LocalSelectionKeysAndListingSwitches) {
    addPages(0, {"One", "Two"});
    uint32_t sub = tree.addSubMenu(0, "D", "Debug");
    // An item with a key still takes up a position: Debug is third and Lower fourth, so "3" and
    // "4" select them although the listing shows D and q.
    uint32_t lower = tree.addSubMenu(0, "q", "Lower");
    addPages(sub, {"Inner"}, 5);
    addPages(lower, {"L"}, 6);
    // With the listing off, only entering or leaving a submenu and "?" show the menu, once each.
    // Pages, errors and empty lines go straight back to the prompt until "+" turns the listing on
    // again.
    s.line("-")            // listing off
        .line(" 2 abc")    // item 2 with its argument
        .line("01")        // no leading zeros
        .line("q")         // a lower-case key is never selected by key
        .line("x")         // top level
        .line("d")         // into Debug (key), listed once
        .line("1 7")       // page in the submenu
        .line("x")         // back, listed once
        .line("?")         // list once
        .line("")          // nothing
        .line("4")         // Lower by its number
        .line("X")
        .line("+")
        .line("3");        // Debug by its number; listed again
    std::string out = runLocal();
    // The page sees the whole line as typed, with its leading blank and the item number; splitting
    // it is left to tokenizeArguments.
    EXPECT_EQ(gSeen, (std::vector<std::string>{"2: 2 abc", "5:1 7"}));
    EXPECT_EQ(CMenuTree::tokenizeArguments(" 2 abc"), (std::vector<std::string>{"2", "abc"}));
    std::string top = pad(" [1] One") + pad(" [2] Two") + pad(" [D] Debug") + "\n" + pad(" [q] Lower") + "\n";
    std::string debug = pad(" [1] Inner") + " [x] Exit\n";
    std::string lowerList = pad(" [1] L") + " [x] Exit\n";
    EXPECT_EQ(out, top + "> -\n> " + " 2 abc\npage\n> 01\nInvalid Menu Selection\n> q\nInvalid Menu Selection\n"
                       "> x\nYou are at the top level of the menu\n> d\n" + debug + "Debug> 1 7\npage\n"
                       "Debug> x\n" + top + "> ?\n" + top + "> \n> 4\n" + lowerList + "Lower> X\n" + top +
                       "> +\n" + top + "> 3\n" + debug + "Debug> ");
    EXPECT_TRUE(tree.getShowMenu());
    EXPECT_FALSE(tree.getShowOnce());
}

TEST_F(MenuTree, ChangesWhileASessionWaitsOrRunsAPage) {
    uint32_t sub = tree.addSubMenu(0, "", "Dyn");
    addPages(sub, {"Old"});
    // A page that rebuilds its own branch: its session is told the menu changed.
    CMenuCallback rebuild(
        [](CConsoleIO* io, intptr_t) {
            io->mTree->deleteBranches(0, "Dyn");
            // The print comes after the page has changed the tree, so it is refused, and its text
            // is absent from the expected output.
            return io->print("never shown\n");
        },
        0);
    ASSERT_TRUE(tree.addMenu(0, CMenuItem("R", "Rebuild", &rebuild)));
    CMenuCallback renamed(recordPage, 9);
    // The first "1" enters Dyn. The second was meant for "Old", but Dyn is emptied while the
    // session waits, so nothing runs and the session returns to the top. The third enters Dyn
    // again, now with nothing but its exit, and "R" then changes the tree from within a page.
    s.line("1").line("1", [&] { tree.deleteBranches(0, "Dyn"); }).line("1").line("x").line("R");
    std::string out = runLocal();
    const std::string changed = "The menu has changed: Please renavigate through your choices\n";
    std::string top = pad(" [1] Dyn") + pad(" [R] Rebuild") + "\n";
    EXPECT_EQ(out, top + "> 1\n" + pad(" [1] Old") + " [x] Exit\n" + "Dyn> 1\n" + changed + top + "> 1\n" +
                       " [x] Exit\n" + "Dyn> x\n" + top + "> R\n" + changed + top + "> ");
    // The choice made from the outdated listing must not have run "Old".
    EXPECT_TRUE(gSeen.empty());

    // Renaming keeps the session where it is and shows at the next listing.
    Script s2;
    // The branch number taken at the start is still good, since emptying Dyn kept it. The page is
    // added before the session begins, so this session does not see it as a change.
    addPages(sub, {"Old"});
    // The empty line selects nothing but brings a new listing, which already shows the new name.
    // The following "1" runs the replacement callback, hence "9:1" and not "1:1".
    s2.line("1").line("", [&] { tree.changeMenuNodeState(sub, "Old", CMenuItem("", "Renamed", &renamed)); })
        .line("1");
    tree.runLocalMenu(Script::print, Script::read, Script::read, s2.ctx());
    EXPECT_EQ(s2.out, top + "> 1\n" + pad(" [1] Old") + " [x] Exit\nDyn> \n" + pad(" [1] Renamed") +
                          " [x] Exit\nDyn> 1\npage\n" + pad(" [1] Renamed") + " [x] Exit\nDyn> ");
    EXPECT_EQ(gSeen, std::vector<std::string>{"9:1"});
}

TEST_F(MenuTree, ItemWithNeitherPageNorSubmenu) {
    addPages(0, {"Page"});
    // addMenu refuses a missing callback, but changeMenuNodeState accepts one, and so an item with
    // nothing behind it can come about.
    ASSERT_TRUE(tree.changeMenuNodeState(0, "Page", CMenuItem("", "Empty", nullptr)));
    s.line("-").line("1");
    EXPECT_NE(runLocal().find("> 1\nCMenuTree::run: Your menu item and branch are both NULL\n> "), std::string::npos);
}

TEST_F(MenuTree, RemoteLoop) {
    addPages(0, {"A", "B", "C"});
    uint32_t sub = tree.addSubMenu(0, "S", "Sub");
    addPages(sub, {"In"}, 7);
    // The remote loop differs from the local one: "+" is no switch, "3 4" is refused because a
    // choice takes no argument, and "x" at the top level ends the session with success. A small
    // "s" still selects the key S.
    s.line("+").line("s").line("x").line("3 4").line("3").line("x");
    EXPECT_TRUE(tree.runRemoteMenu(Script::print, Script::read, Script::read, s.ctx()));
    // Remote rows hold two entries, and the top level offers an exit too. With four items the exit
    // gets its own row; in the submenu it shares the row of the single page.
    std::string top = "  [1] A                   [2] B                   \n"
                      "  [3] C                   [S] Sub                 \n"
                      "  [x] Exit\n";
    std::string inner = "  [1] In                  [x] Exit\n";
    // The remote error text has no line end of its own, so the next listing follows directly on
    // the same line.
    EXPECT_EQ(s.out, top + "> +\nInvalid Menu Selection" + top + "> s\n" + inner + "Sub> x\n" + top +
                         "> 3 4\nInvalid Menu Selection" + top + "> 3\npage\n" + top + "> x\n");
    EXPECT_EQ(gSeen, std::vector<std::string>{"3:3"});
}

TEST_F(MenuTree, RemoteFailuresEndTheLoopWithTheirMessage) {
    addPages(0, {"A", "B", "C"});
    // Each round makes two prints, the listing and the exit entry, before it reads. Allowing 0 or
    // 1 prints therefore fails one or the other, and allowing 2 lets "zz" be read and fails the
    // print of its error. With -1 the prints succeed and the empty script fails the read.
    struct Case {
        int printsBeforeFailure;
        std::vector<std::string> lines;
        const char* message;
    } cases[] = {
        {0, {}, "Comms error outputting menu during remote menu\n"},
        {1, {}, "Comms error outputting \"Exit\" choice during remote menu\n"},
        {-1, {}, "Comms error getting user input during remote menu\n"},
        {2, {"zz"}, "Comms error on error notification during remote menu\n"},
    };
    for (const Case& c : cases) {
        Script sc;
        sc.failPrintAfter = c.printsBeforeFailure;
        for (auto& l : c.lines) sc.line(l);
        testsupport::StdoutCapture out;
        EXPECT_FALSE(tree.runRemoteMenu(Script::print, Script::read, Script::read, sc.ctx()));
        EXPECT_EQ(out.text(), c.message);
    }
    testsupport::StdoutCapture out;
    // All callbacks are checked before the session starts, so one missing reader is enough for the
    // refusal.
    EXPECT_FALSE(tree.runRemoteMenu(Script::print, Script::read, nullptr, s.ctx()));
    EXPECT_EQ(out.text(), "CMenuTree::runRemoteMenu: One or more of your callback variables are NULL\n");
}

TEST_F(MenuTree, SessionRecordOperations) {
    char buf[8] = "keep";
    // Without a tree every operation answers false and does not reach the script, even though its
    // callbacks are present.
    CConsoleIO none(Script::print, Script::read, Script::read, s.ctx(), 0, nullptr);
    EXPECT_FALSE(none.print("x"));
    EXPECT_FALSE(none.getString("p", buf, sizeof buf));
    CConsoleIO noKey(Script::print, Script::read, nullptr, s.ctx(), 0, &tree);
    // A missing callback fails just the operation that needs it and leaves the buffer alone;
    // getString and print on the same record still reach the script.
    EXPECT_FALSE(noKey.getChar("p", buf, sizeof buf));
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(s.out, "");
    // A dropped connection reaches the page.
    EXPECT_FALSE(noKey.getString("p", buf, sizeof buf));  // the script has no line
    s.failPrintAfter = 0;
    EXPECT_FALSE(noKey.print("x"));
    s.failPrintAfter = -1;
    EXPECT_TRUE(noKey.printFormat("%d%%\n", 5));
    // The "p> " is left from the getString that found no line; the refused print added nothing.
    EXPECT_EQ(s.out, "p> 5%\n");
    // After a change every operation answers false.
    tree.addSubMenu(0, "", "New");
    // The record was made before this submenu was added, so it is now out of date. The script
    // itself would accept the print, so the refusal comes from the record.
    EXPECT_TRUE(noKey.menuChanged());
    EXPECT_FALSE(noKey.print("x"));
}

// A comma ends a token, and blanks after it belong to the same separator, so "a, b" gives two
// tokens. In "a ,b" the blank already ended the first token, and the comma then ends an empty one.
// A leading comma yields an empty token too, but a trailing one adds nothing.
TEST(MenuArguments, Tokenize) {
    struct {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a b", {"a", "b"}},        {"a,b", {"a", "b"}},         {"a, b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},   {"a ,b", {"a", "", "b"}},    {"a,", {"a"}},
        {"  \t a   b  ", {"a", "b"}}, {",a", {"", "a"}},          {"", {}},
        {nullptr, {}},              {"5 3", {"5", "3"}},
    };
    for (auto& c : cases) EXPECT_EQ(CMenuTree::tokenizeArguments(c.text), c.tokens) << (c.text ? c.text : "null");
}

// Each character up to a line end counts and shifts the value by one digit, and a character that
// is no hex digit adds 0. So "1x" is 0x10 with count 2, and the x in "0x1F" does no harm. Of nine
// digits the last eight remain, while the count is still 9.
TEST(MenuArguments, HexStringToLong) {
    struct {
        const char* text;
        uint32_t value;
        uint32_t count;
    } cases[] = {
        {nullptr, 0, 0}, {"", 0, 0},      {"0x1F", 31, 4},          {"1x", 16, 2},  {"ffFF", 0xFFFF, 4},
        {"zz", 0, 2},    {"12\r34", 0x12, 2}, {"A\n", 10, 1}, {"123456789", 0x23456789, 9},
    };
    for (auto& c : cases) {
        // Starts at 99 so that the zero counts for null and empty text must really be written.
        uint32_t count = 99;
        EXPECT_EQ(CMenuTree::hexStringToLong(c.text, &count), c.value) << (c.text ? c.text : "null");
        EXPECT_EQ(count, c.count) << (c.text ? c.text : "null");
    }
}

// Standard input replaced by a pipe for one test.
class StdinPipe {
public:
    // Puts the read end of a pipe in place of descriptor 0 and keeps a duplicate of the real input
    // for the destructor. The extra read descriptor is closed, leaving descriptor 0 as the read
    // end.
    StdinPipe() {
        CMenuTree::instance().kill();  // the program's console must not read it too
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        mSaved = dup(0);
        dup2(p[0], 0);
        close(p[0]);
        mWrite = p[1];
    }
    ~StdinPipe() {
        closeWrite();
        dup2(mSaved, 0);
        close(mSaved);
    }
    void write(const std::string& s) { EXPECT_EQ(::write(mWrite, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // A reader meets the end of input only once this write end is closed. Setting mWrite to -1
    // lets a test close it early and the destructor call this again.
    void closeWrite() {
        if (mWrite >= 0) close(mWrite);
        mWrite = -1;
    }

private:
    int mSaved = -1;
    int mWrite = -1;
};

TEST(LocalConsole, ReadConsoleLineEditsAndCuts) {
    StdinPipe in;
    // A backspace removes the b, giving "ac". Backspaces on an empty line do nothing, and the
    // carriage return is dropped, giving "z". The long line is cut to the 127 characters that fit,
    // and the rest is discarded, so the next read starts at "last".
    in.write("ab\bc\n\b\bz\r\n" + std::string(200, 'q') + "\nlast");
    in.closeWrite();
    testsupport::StdoutCapture out;
    char line[128];
    char small[4];
    EXPECT_TRUE(CMenuTree::readConsoleLine("Debug", line, sizeof line));
    EXPECT_STREQ(line, "ac");
    EXPECT_TRUE(CMenuTree::readConsoleLine("", small, sizeof small));
    EXPECT_STREQ(small, "z");
    EXPECT_TRUE(CMenuTree::readConsoleLine("", line, sizeof line));
    EXPECT_EQ(std::string(line), std::string(127, 'q'));
    EXPECT_TRUE(CMenuTree::readConsoleLine("", line, sizeof line));  // a last line without its end
    EXPECT_STREQ(line, "last");
    EXPECT_FALSE(CMenuTree::readConsoleLine("", line, sizeof line));
    // Five prompts for four lines: the read that finds the end of input prints its prompt before
    // it fails.
    EXPECT_EQ(out.text(), "Debug> > > > > ");
}

// On a terminal the password's line is read with the terminal's echo off
// (and back on after); an ordinary line is echoed, as the fixture shows.
TEST(LocalConsole, ASecretLineIsNotEchoedByTheTerminal) {
    CMenuTree::instance().kill();  // the program's console must not read it too
    struct Case {
        bool secret;
        const char* typed;
    } cases[] = {{true, "Hunter2-x"}, {false, "plainline"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        int master = -1, terminal = -1;
        // The terminal side becomes standard input, while the master side plays keyboard and
        // screen: what is written there arrives as typing, and what the terminal echoes can be
        // read back.
        ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
        const int saved = dup(0);
        dup2(terminal, 0);
        char line[129] = {};
        // This name hides the system's read inside the loop, so the call further down has to be
        // written ::read.
        std::atomic<bool> read{false};
        testsupport::StdoutCapture out;
        // The read blocks until a line arrives, so it runs on its own thread while this one does
        // the typing.
        std::thread reader([&] {
            read = c.secret ? CMenuTree::readConsoleSecret("Password", line, sizeof line)
                            : CMenuTree::readConsoleLine("Password", line, sizeof line);
        });
        // The terminal echoes what arrives while echo is on: type once the
        // read has turned it off (an ordinary read never does).
        if (c.secret) {
            EXPECT_TRUE(testsupport::waitUntil([&] {
                termios mode{};
                return tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ECHO) == 0;
            }));
        }
        const std::string typed = std::string(c.typed) + "\n";
        ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        reader.join();
        EXPECT_TRUE(read.load());
        EXPECT_STREQ(line, c.typed);
        termios after{};
        ASSERT_EQ(tcgetattr(terminal, &after), 0);
        EXPECT_NE(after.c_lflag & ECHO, 0u);  // back on
        std::string shown;
        // Without this the loop below would wait for more echo once everything had been read.
        fcntl(master, F_SETFL, O_NONBLOCK);
        char b[256];
        for (ssize_t n; (n = ::read(master, b, sizeof b)) > 0;) shown.append(b, static_cast<size_t>(n));
        EXPECT_EQ(shown.find(c.typed) != std::string::npos, !c.secret) << shown;
        // The console code must not print the typed text itself either; for the ordinary line the
        // echo comes from the terminal alone.
        EXPECT_EQ(out.text().find(c.typed), std::string::npos);
        dup2(saved, 0);
        close(saved);
        close(terminal);
        close(master);
    }
}

TEST(LocalConsole, TaskWaitsQuietlyAtEndOfInputAndStops) {
    StdinPipe in;
    // Declared after the pipe and so destroyed before it: the console task is finished with
    // descriptor 0 before the real input is put back.
    CMenuTree tree;
    tree.addSubMenu(0, "", "Debug");
    in.write("x\n");
    in.closeWrite();
    testsupport::StdoutCapture out;
    ASSERT_TRUE(tree.startAndWait());
    // It answers the line, shows the menu again and finds the end of its
    // input: it waits, still running, and prints nothing more.
    std::string listing = pad(" [1] Debug") + "\n";
    // A pipe does not echo, so the answer to "x" follows the prompt on the same line.
    const std::string first = listing + "> You are at the top level of the menu\n" + listing + "> ";
    EXPECT_TRUE(testsupport::waitUntil([&] { return out.sofar() == first; })) << out.sofar();
    EXPECT_TRUE(tree.isRunning());
    // Woken, it reads again, finds the end again, and waits again.
    const std::string expected = first + listing + "> ";
    tree.wake();
    EXPECT_TRUE(testsupport::waitUntil([&] { return out.sofar() == expected; }));
    EXPECT_TRUE(tree.stopAndWait());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !tree.isRunning(); }));
    EXPECT_EQ(out.text(), expected);
}

TEST(LocalConsole, TaskBlockedOnInputIsKilled) {
    // The write end stays open for the whole test, so the blocked read cannot finish by itself.
    StdinPipe in;  // open and empty: the read blocks
    auto* tree = new CMenuTree();
    testsupport::StdoutCapture out;
    ASSERT_TRUE(tree->startAndWait());
    // The tree has no items, so the prompt is all it prints. Seeing it shows that the task has got
    // as far as the read, the state in which the delete has to work.
    EXPECT_TRUE(out.waitFor("> "));  // the prompt comes before the read
    delete tree;  // ends the read and frees the tree
    EXPECT_EQ(out.text(), "> ");
}

}  // namespace
