// The "Master EMem Tests" and "EMem Level Tests" console pages over a
// scripted console.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "api/cpi/DeviceIDNames.h"
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/runtime/MenuTree.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/emem/EMemTestSublevel.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ConsoleScript;

// Overlapping matches count too, because each search resumes one character after the last hit:
// "aa" is found twice in "aaa". The expected counts below rest on parts that cannot overlap
// themselves.
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Googletest builds a new fixture for each test, so every test starts with its own master and menu
// tree. Several runs inside one test share that master, and settings made by one run are still
// there in the next.
class EMemPages : public ::testing::Test {
protected:
    // The master is built for suite 0 and is the only one the fixture owns; the level pages under
    // test are reached through it.
    EMemPages() : mMaster(std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID()))
    {
    }
    // The page's output; mLeft tells whether it was left with "x".
    std::string run(CFrFeatureBase& page, std::initializer_list<const char*> lines, int printsLeft = -1)
    {
        // The script feeds the answers and collects the printed text, and the console reaches it
        // through s.context(), so it is declared first and outlives io. Text that a page writes to
        // stdout does not land in s.out; tests that need it set up a StdoutCapture.
        ConsoleScript s;
        s.lines.assign(lines.begin(), lines.end());
        s.printsLeft = printsLeft;
        CConsoleIO io(ConsoleScript::print, ConsoleScript::read, ConsoleScript::read, s.context(), 0, &mTree);
        // Both results are overwritten by each run, so a test has to check mLeft and mLinesLeft
        // before it runs another page.
        mLeft = page.runFeatureTests(io);
        mLinesLeft = s.linesLeft();
        return s.out;
    }
    // Ids count from 0 while the list page numbers its entries from 1: level(0) is entry 1, "ME1
    // Pri". The result is dereferenced unchecked, so the id must be one the master has, below
    // kLevelCount.
    CEMemLevel& level(uint32_t id) { return *mMaster->levelAt(id); }

    // Declared ahead of mMaster, so it is destroyed after it.
    CMenuTree mTree;
    std::unique_ptr<CFrFeatureMasterEMem> mMaster;
    bool mLeft = false;
    size_t mLinesLeft = 0;
};

TEST_F(EMemPages, MasterPageRegisterAndItems)
{
    std::string out = run(*mMaster, {"x"});
    EXPECT_TRUE(mLeft);
    // A position of 0 means the heading is the very first output, not merely present. The "--"
    // stands where the register text appears once one is set, as the second run shows.
    EXPECT_EQ(out.find("\nMaster EMem Tests --\nDevice ID: 0x"), 0u) << out;
    EXPECT_NE(out.find(" [1] Levels              [2] Recall Timing   [3] Run Timing\n"
                       " [4] Rewind Timing       [5] Level Recall Timing\n"
                       " [6] Event Debug On      [7] Semaphores      [8] InsertKf Timing\n"
                       " [9] ClearRegTiming                          [x] Exit\n"),
              std::string::npos)
        << out;

    mMaster->getMasterRegisterParam().set(5);
    // The capital letter leaves the page just as "x" does.
    out = run(*mMaster, {"X"});
    EXPECT_TRUE(mLeft);
    EXPECT_EQ(out.find("\nMaster EMem Tests  Reg:5 Kfs:0 Time Cursor: 0.000\n"), 0u) << out;
}

TEST_F(EMemPages, SwitchItemsNameTheStateTheySet)
{
    // The item text is read once per showing: On at first, Off after "6", Off again after the
    // unknown "q", On after the second "6". That makes two of each, and the two switches cancel
    // out, so tracing ends off.
    const std::string out = run(*mMaster, {"6", "q", "6", "x"});
    EXPECT_EQ(count(out, " [6] Event Debug On "), 2u);
    EXPECT_EQ(count(out, " [6] Event Debug Off "), 2u);
    EXPECT_FALSE(mMaster->getMasterLevel().isEventTraceOn());
    // The switch is kept in the master's level and not in the page visit, so it is still on after
    // the page has been left.
    run(*mMaster, {"6", "x"});
    EXPECT_TRUE(mMaster->getMasterLevel().isEventTraceOn());

    const std::string page = run(level(3), {"9", "x"});
    EXPECT_TRUE(mLeft);
    EXPECT_NE(page.find("[9] Set StateMach Monitor On\n [x] Exit\n"), std::string::npos) << page;
    EXPECT_NE(page.find("[9] Set StateMach Monitor Off\n"), std::string::npos);
    EXPECT_TRUE(level(3).getSeqMachine().isMonitorOn());
}

TEST_F(EMemPages, LevelListAndLevelPage)
{
    // "0", "32" and a word show the list again; "x" goes back, "x" leaves.
    std::string out = run(*mMaster, {"1", "0", "32", "word", "x", "x"});
    EXPECT_TRUE(mLeft);
    // With no line left over, the two "x" answers were taken by two different pages, the list
    // first and then the master page.
    EXPECT_EQ(mLinesLeft, 0u);
    // Four showings are the first one plus one after each of the three rejected answers. The list
    // runs from 1 to 31, so "0" and "32" are the nearest numbers outside it on either side.
    EXPECT_EQ(count(out, "\t\t[ A] All Levels\t\t[X] Exit\n"), 4u);
    EXPECT_EQ(count(out, "EMem Level Tests"), 0u);
    EXPECT_NE(out.find("Master EMem Reg:1023 Kfs:0 Time Cursor: 0.000 EffDis:Off:1.00 portal[1.00]\n\n[ 1] "),
              std::string::npos)
        << out;
    // Lines break after every third entry.
    EXPECT_NE(out.find("[ 1] ME1 Pri\t\t[ 2] ME2 Pri\t\t[ 3] ME3 Pri\n[ 4] "), std::string::npos) << out;
    // 31 entries at three per line leave one on the last line, which the regular break does not
    // close; the break before the "A" entry has to come from elsewhere.
    EXPECT_NE(out.find("[31] EDPM Sec\t\t\n            \t\t[ A]"), std::string::npos) << out;
    // A register number above 1003 shows as 999 in the list.
    mMaster->getMasterRegisterParam().set(2000);
    EXPECT_NE(run(*mMaster, {"1", "x", "x"}).find("Master EMem Reg:999 Kfs:0"), std::string::npos);

    // 1 opens level 0's page: "--" for register 1023; then a register.
    out = run(*mMaster, {"1", "1", "x", "x", "x"});
    // Three "x" answers are needed here, one each for the level page, the list and the master
    // page.
    EXPECT_TRUE(mLeft);
    EXPECT_NE(out.find("\nEMem Level Tests reg:-- Eff Dis:Off:Off:"), std::string::npos) << out;
    level(0).setCurrentRegister(CEMemReg(7, 0));
    out = run(level(0), {"1", "x"});
    EXPECT_NE(out.find("\nEMem Level Tests reg: Reg: 7 Kfs: 0 Time Cursor: 0.000 Eff Dis:"), std::string::npos)
        << out;
    // The level display: a rule, name and mnemonic, and no sublevels.
    EXPECT_NE(out.find(std::string(78, '-') + "\n   ME1 Pri("), std::string::npos) << out;
    EXPECT_NE(out.find(" Reg: 7 Kfs: 0 Time Cursor: 0.000 Eff Dis:Off:Off:1.00 \n      No Sublevels\n"),
              std::string::npos)
        << out;

    // All levels, then the sublevels of no level.
    out = run(*mMaster, {"1", "a", "x", "x"});
    // No sublevel has joined any level yet, so each level contributes exactly one such line. The
    // answer is a small "a" although the list shows a capital.
    EXPECT_EQ(count(out, "      No Sublevels\n"), CFrFeatureMasterEMem::kLevelCount);
    EXPECT_NE(out.find("\nOther Sublevels:\n\nUnassigned Sublevels:\n"), std::string::npos);
}

// "Last Effect Run" prints the end of the level's last operator's run on
// the console stream.
TEST_F(EMemPages, LastEffectRunPrintsTheLastRun)
{
    // The item writes to stdout, not through the scripted console, so the capture must be in place
    // before the page runs.
    testsupport::StdoutCapture stream;
    const std::string out = run(level(3), {"8", "x"});
    const std::string printed = stream.text();
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;
    // Searching backwards from position 0 can only match at the start, so this checks a prefix.
    // The "{0}" parts are expected in the output literally.
    EXPECT_EQ(printed.rfind("(mDissolveTerminator{0} - mStartField{0}) > 0) &&(LastFieldCount{0} <= ", 0), 0u)
        << printed;
    // The fixture has run no effect on this level, and the item still prints a full report, with a
    // duration of 0.
    EXPECT_NE(printed.find("\nThe Levels' Effect Durration was: 0\n"), std::string::npos) << printed;
}

// "Show Assigned" lists the pairs the level shows as assigned, none before
// a sublevel joins.
TEST_F(EMemPages, LevelPageListsTheAssignedSublevels)
{
    EXPECT_NE(run(level(2), {"2", "x"}).find("-Assigned Sublevel List\n\nEMem Level Tests"), std::string::npos);
    // The registry is declared before the sublevel that refers to it, so it is destroyed after it.
    ObjMap registry;
    PlainSublevel sublevel(0x84000010u, registry);
    level(2).registerSublevel(&sublevel);
    const std::string out = run(level(2), {"2", "x"});
    // The sublevel is a local that ends with this test, while the level lives on in the fixture
    // until later. It is therefore taken off the level here, after the page has listed it.
    level(2).unregisterSublevel(&sublevel);
    // The type's name as the device identifiers name it.
    EXPECT_NE(out.find(std::string("-Assigned Sublevel List\n  ") + sublevelTypeName(sublevel.getSublevelType()) + " 0\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;
}

// "Show Definable", "Def EMem States" and "DIDS": what the level's table
// and list hold after a definition into level 2, and the list's identifier.
TEST_F(EMemPages, LevelPageShowsTheDefinableSublevels)
{
    mMaster->getDefinableState()->define(2, 0, 3, true);
    std::string out = run(level(2), {"3", "x"});
    EXPECT_NE(out.find("-Definable Sublevel List\n  AUX 3 Defined & Delegated\n\nEMem Level Tests"), std::string::npos)
        << out;
    // The same definition seen from another level: AUX 3 went to level 2, so level 4 reports it as
    // defined in another, and its neighbours 0 to 2 stay undefinable.
    out = run(level(4), {"4", "x"});
    EXPECT_NE(out.find("-Sublevel Status Objects\n\t0) AUX 0 Undefinable\t1) AUX 1 Undefinable\n"
                       "\t2) AUX 2 Undefinable\t3) AUX 3 Defined In Other\n"),
              std::string::npos)
        << out;
    // Eight hexadecimal digits and the terminator fit easily. "%x" writes small letters without
    // leading zeros, which is the form the page is expected to use.
    char did[16];
    std::snprintf(did, sizeof did, "%x", unsigned(level(2).getDID().getIDValue()));
    out = run(level(2), {"7", "x"});
    EXPECT_NE(out.find(std::string(") ") + " 0x" + did + "\n    Definable Status List: 0x" + did + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;
}

// "All Levels" lists the master's sublevels that no level holds and the
// program's sublevels that no master holds, each under its heading.
TEST_F(EMemPages, AllLevelsListsTheOtherAndTheUnassignedSublevels)
{
    // Registry and owners come before the sublevels that are given them, so that on leaving the
    // test the sublevels are destroyed first.
    ObjMap registry;
    RecordingOwner held;
    RecordingOwner free;
    held.label = "Held by the master";
    free.label = "Held by none";
    PlainSublevel assigned(0x84000030u, registry, &held);
    PlainSublevel unassigned(0x84000031u, registry, &free);
    ASSERT_TRUE(CFrFeatureMasterEMem::registerSublevel2(&assigned));
    ASSERT_TRUE(CFrFeatureMasterEMem::registerSublevel2(&unassigned));
    // Both sublevels are registered with the program, but only this one is handed to the master,
    // and neither joins a level. That single difference puts them under different headings.
    mMaster->assignSublevel(assigned.getDID().getIDValue());
    std::string line;
    // Adding the line break builds a separate string, so the second describe call can reuse the
    // buffer without changing this text.
    const std::string other = assigned.describe(line) + "\n";
    const std::string none = unassigned.describe(line) + "\n";
    const std::string out = run(*mMaster, {"1", "a", "x", "x"});
    EXPECT_NE(out.find("\nOther Sublevels:\n" + other + "\nUnassigned Sublevels:\n"), std::string::npos) << out;
    const size_t unassignedAt = out.find("\nUnassigned Sublevels:\n");
    ASSERT_NE(unassignedAt, std::string::npos);
    // The search starts at the heading and does not demand that the line follows directly, so
    // other unassigned sublevels may be listed before it.
    EXPECT_NE(out.find(none, unassignedAt), std::string::npos) << out;
    EXPECT_EQ(out.find(other, unassignedAt), std::string::npos) << out;
}

// A console that fails a read or a print can never send "x": every page
// leaves instead of repeating for ever.
TEST_F(EMemPages, FailedConsoleLeaves)
{
    // The arrays behind the initializer lists live as long as the cases array that they
    // initialize. A Case copied out of it would be left with a dangling list.
    struct Case {
        const char* what;
        std::initializer_list<const char*> lines;
        int printsLeft;
    };
    // No script contains an "x", so a true result could not come from a normal exit. The print
    // limits are counted in single prints, so they depend on how many prints each page makes.
    const Case cases[] = {
        {"master read", {}, -1},
        {"master print", {"q", "q"}, 3},
        {"list read", {"1"}, -1},
        {"list print", {"1", "5", "5"}, 8},
        {"level read", {"1", "1"}, -1},
        {"level page print", {"1", "1", "q", "q"}, 12},
    };
    for (const Case& c : cases) {
        run(*mMaster, c.lines, c.printsLeft);
        // The result is that of the master page, so a failure inside the list or a level page has
        // to be passed back up through it.
        EXPECT_FALSE(mLeft) << c.what;
    }
    run(level(4), {}, -1);
    EXPECT_FALSE(mLeft);
}

// "Semaphores" looks at the command mutex and the wait event without
// waiting, on the program's console, and leaves both as they were.
TEST_F(EMemPages, SemaphoresNeverBlock)
{
    {
        testsupport::StdoutCapture out;
        run(*mMaster, {"7", "x"});
        // For the event, "locked" means not signalled, the state in which a wait would block.
        EXPECT_NE(out.text().find(" mpCmdMutex: unlocked\n mpWaitForSync: locked"), std::string::npos);
    }
    EXPECT_TRUE(mMaster->getCmdMutex().wait(0));
    // Needed for the second half: the holder thread waits without limit, and this thread spins
    // until it has the mutex.
    mMaster->getCmdMutex().unlock();

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // The mutex is taken and given back by the same thread. The two flags keep it held for the
    // whole page run: the page starts after held is set, and the unlock waits for release.
    std::thread holder([&] {
        mMaster->getCmdMutex().wait(INFINITE);
        held = true;
        while (!release) std::this_thread::yield();
        mMaster->getCmdMutex().unlock();
    });
    while (!held) std::this_thread::yield();
    mMaster->getCmdWaitEvent().set();
    std::string text;
    {
        testsupport::StdoutCapture out;
        const std::string page = run(*mMaster, {"7", "x"});
        text = out.text();
        EXPECT_EQ(page.find("mpCmdMutex"), std::string::npos);
    }
    // The flag has to be set before the join, or the join would wait for ever. A std::thread
    // destroyed while still joinable ends the program, so nothing between its start and the join
    // may leave the test early.
    release = true;
    holder.join();
    EXPECT_NE(text.find(" mpCmdMutex: locked\n mpWaitForSync: unlocked"), std::string::npos) << text;
    // The event's signal is given back.
    EXPECT_TRUE(mMaster->getCmdWaitEvent().wait(0));
}

}  // namespace

namespace {

// A clock that moves only when the test adds ticks, which makes the printed times exact. A start
// and stop with no step between them measure 0.
int64_t gPageNow = 0;
int64_t pageCounter() { return gPageNow; }

// The timing items over the console: the clear-register steps in
// milliseconds (a step still running reads 0.000), each enabled level's
// mapped-sublevel recall, the run, rewind and recall steps, and the level
// page's own.
TEST_F(EMemPages, TimingItemsPrintTheirReports)
{
    // The source is set for the whole class, so the previous one is kept and put back at the end.
    // The checks in this test are all non-fatal, so that last line is reached even when one fails.
    const CStopwatch::CounterSource previous = CStopwatch::setCounterSource(&pageCounter);
    CEMemClearTimers& timers = mMaster->getMasterLevel().getClearTimers();
    timers.mClearEnablesTime.start();
    gPageNow += CStopwatch::microsecondsToTicks(1234);
    timers.mClearEnablesTime.stop();
    timers.mClearLevelsTime.start();
    gPageNow += CStopwatch::microsecondsToTicks(2);
    timers.mClearLevelsTime.stop();
    // Started by a refused clear and never stopped.
    timers.mClearRegTotalTime.start();
    std::string out = run(*mMaster, {"9", "x"});
    EXPECT_EQ(count(out, "    Clear Enables    : 1.234 mSecs\n"
                         "    Clear Levels     : 0.002 mSecs\n"
                         "    Clear Level Post : 0.000 mSecs\n"
                         "    CleanUp          : 0.000 mSecs\n"
                         " Clear Reg Total : 0.000 mSecs\n"),
              1u)
        << out;
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;

    // Levels 2 and 4 and their secondaries 27 and 29 are enabled and all others disabled, which
    // gives the four blocks counted below.
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        mMaster->getMasterLevelStatus().set(id, id == 2 || id == 27 || id == 4 || id == 29);
    // Only level 2 gets a recall, at register 5, and the clock stands still during it. Its line
    // therefore ends in 0 while the other enabled levels show nothing after the colon.
    level(2).getMappedSublevels().recallRegister(CEMemReg(5, 0));
    out = run(*mMaster, {"5", "x"});
    EXPECT_EQ(count(out, "      DEV Recall: \n      AUX Recall: \n   Recall ME3 Pri Sublevel:        0\n"), 1u) << out;
    EXPECT_EQ(count(out, "      DEV Recall: \n      AUX Recall: \n   Recall ME4 Pri Sublevel: \n"), 1u) << out;
    // Their linked secondary levels (27 and 29) print too.
    EXPECT_EQ(count(out, "      DEV Recall: \n      AUX Recall: \n   Recall ME3 Sec Sublevel: \n"), 1u) << out;
    EXPECT_EQ(count(out, "      DEV Recall: "), 4u) << out;

    // Run and rewind: stopwatches not yet run are invalid; the sublevel
    // statistic is the same in both.
    CEMemEffectTimers& effect = mMaster->getMasterLevel().getEffectTimers();
    effect.mRunPrep.start();
    gPageNow += CStopwatch::microsecondsToTicks(1234);
    effect.mRunPrep.stop();
    // Started but not stopped, so it has to print as invalid, just like the stopwatches that were
    // never started.
    effect.mRewindTotal.start();
    // Computed with the same conversion that moved the clock, so the expected text does not depend
    // on the tick rate.
    const std::string ticks = std::to_string(CStopwatch::microsecondsToTicks(1234));
    out = run(*mMaster, {"3", "4", "x"});
    // The form of a statistic without samples: no values, and a count of 0 at the end.
    const std::string sublevels = "Avg uS, Min uS @ 0, Max uS @ 0, 0";
    EXPECT_EQ(count(out, "Run Total Time: timer invalid SW\n"
                         "   Run Prep:             1234uS, " + ticks + " units SW\n"
                         "   Iter Levels Run:  timer invalid SW\n"
                         "       Set Cursor:       timer invalid SW\n"
                         "       Run Status:       timer invalid SW\n"
                         "       Init Level:       timer invalid SW\n"
                         "   Iter Sublevel Run:timer invalid SW\n"
                         "       Sublevel Run :    " + sublevels + "\n"
                         "   Levels Post Run:  timer invalid SW\n"
                         "   Run cleanup:      timer invalid SW\n"),
              1u)
        << out;
    EXPECT_EQ(count(out, "Rewind Total Time: timer invalid SW\n"
                         "   Rewind Prep:         timer invalid SW\n"
                         "   Iter Levels Rewind:  timer invalid SW\n"
                         "   Iter Sublevel Rewind:timer invalid SW\n"
                         "       Sublevel Rewind:     " + sublevels + "\n"
                         "   Levels Post Rewind:  timer invalid SW\n"
                         "   Rewind cleanup:      timer invalid SW\n"),
              1u)
        << out;

    // Recall: the same forms; the levels' end walk is not printed.
    CEMemLevelBase& own = mMaster->getMasterLevel();
    own.getRecallTime(CEMemLevelBase::kRecallPost).start();
    gPageNow += CStopwatch::microsecondsToTicks(1234);
    own.getRecallTime(CEMemLevelBase::kRecallPost).stop();
    // This step gets a valid reading of zero length, so it would show up as a second line ending
    // in " units SW" if the report printed it. The count of one further down proves that it does
    // not.
    own.getRecallTime(CEMemLevelBase::kRecallLevelsEnd).start();
    own.getRecallTime(CEMemLevelBase::kRecallLevelsEnd).stop();
    // A single sample of 2 microseconds makes average, minimum and maximum all 2 and the count 1.
    // The 0 passed to stop is what appears after each "@".
    own.getDefsApplyStats().start();
    gPageNow += CStopwatch::microsecondsToTicks(2);
    own.getDefsApplyStats().stop(0);
    out = run(*mMaster, {"2", "x"});
    EXPECT_EQ(count(out, "Recall Total Time: timer invalid SW\n"
                         "   Recall Prep:         timer invalid SW\n"
                         "   Recall Init:         timer invalid SW\n"
                         "   Recall Enables:      timer invalid SW\n"
                         "   Sublevel Defs Recall:timer invalid SW\n"
                         "       Defs Recalls        :" + sublevels + "\n"
                         "   Apply Sublevel Defs :timer invalid SW\n"
                         "       Defs Applys         :Avg        2uS, Min        2uS @ 0, Max        2uS @ 0, 1\n"
                         "   recallReg           :timer invalid SW\n"
                         "   Iter Levels Recall:  timer invalid SW\n"
                         "   Iter Sublevel Recall:timer invalid SW\n"
                         "   Master Status Update:timer invalid SW\n"
                         "   Recall Post:             1234uS, " + ticks + " units SW\n"),
              1u)
        << out;
    EXPECT_EQ(count(out, " units SW\n"), 1u) << out;

    out = run(level(3), {"5", "x"});
    EXPECT_EQ(count(out, "      DEV Recall: \n      AUX Recall: \n   Recall PGM/PST Pri Sublevel: \n"), 1u) << out;
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;
    CStopwatch::setCounterSource(previous);
}

}  // namespace
