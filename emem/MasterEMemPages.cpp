// The E-MEM console pages: "Master EMem Tests" of each suite's master E-MEM
// and "EMem Level Tests" of each of its levels. They read the objects
// without the command mutex and change only the event-debug and the
// state-machine monitor flags. A page repeats until "x"; a console that
// fails a print or a read can never send it, so the page leaves then.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "emem/EMemLevel.h"
#include "emem/EMemLevelCmdIface.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/runtime/MenuTree.h"

namespace {

// Formats one number through a pattern that must hold exactly one floating-point conversion, since
// value goes straight to snprintf. The result is cut at 47 characters. For example "%3.3f" with
// 1.5 gives "1.500".
std::string format(const char* pattern, double value)
{
    char text[48];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Lowercase hex digits without a prefix or leading zeros, so 0x1A gives "1a"; callers write the
// "0x" themselves.
std::string hexText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

bool isExit(char key) { return key == 'x' || key == 'X'; }

// The master timeline's insert timing is not built: its item says so
// rather than print a report.
bool notAvailable(CConsoleIO& console, const char* what)
{
    return console.print(what) && console.print(": not available\n");
}

// One test page: its heading, the object's identity and the items, then
// one key; until "x" (true) or a console that fails (false). act answers
// false when the console failed.
template <typename Text, typename Act>
bool runTestPage(CConsoleIO& console, const CFrFeatureBase& feature, Text text, Act act)
{
    for (;;) {
        // Both strings are built anew on each turn, so an item that act has just toggled shows its
        // new state the next time the page appears.
        std::string head;
        std::string items;
        text(head, items);
        if (!console.print(head.c_str()) || !feature.printIdentity(console) || !console.print(items.c_str()))
            return false;
        // Room for one key and the terminator. Zeroed, so an answer that brings no character
        // reaches act as '\0', which matches no item and shows the page again.
        char answer[2] = {};
        if (!console.getString("Select Test", answer, sizeof answer)) return false;
        if (isExit(answer[0])) return true;
        if (!act(answer[0])) return false;
    }
}

// A sync object is free when a wait of 0 gets it; it is given back at once.
const char* mutexState(CMutex& mutex)
{
    if (!mutex.wait(0)) return " locked";
    mutex.unlock();
    return " unlocked";
}

const char* eventState(CEvent& event)
{
    // A successful wait can use up the event's signal, so set() puts it back for a thread that
    // really waits on it.
    if (!event.wait(0)) return " locked";
    event.set();
    return " unlocked";
}

}  // namespace

// ---- the master page ----

std::string CFrFeatureMasterEMem::masterRegisterLine(uint32_t reg) const
{
    // Prints reg as it is given, so a caller that wants "--" for kRegNone must test for it first.
    // The keyframe count comes from the master level but the time cursor from the master's own
    // timeline.
    return " Reg:" + std::to_string(reg) + " Kfs:" + std::to_string(mMasterLevel->getKeyframeCount()) +
           " Time Cursor: " + format("%3.3f", mTimeline.getTimeCursor());
}

std::string CFrFeatureMasterEMem::masterDissolveLine() const
{
    return std::string(" EffDis:") + (mEfxDissolveOn.get() ? "On:" : "Off:") + format("%4.2f ", mDissolveRate.get()) +
           format("portal[%4.2f]", double(mMasterLevel->getEffectsDissolveRateParam().get()));
}

// Runs the master page through runTestPage, which blocks until the page is left, so the two
// lambdas may capture locals and this by reference. Keys that print through a level return true
// without knowing whether the console took the text; a console that has failed is then noticed at
// the page's next heading.
bool CFrFeatureMasterEMem::runFeatureTests(CConsoleIO& console)
{
    const auto text = [&](std::string& head, std::string& items) {
        // Read once, so that the test against kRegNone and the printed number agree even if the
        // register changes meanwhile.
        const uint32_t reg = getMasterRegisterParam().get();
        head = "\nMaster EMem Tests ";
        head += reg == kRegNone ? std::string("--") : masterRegisterLine(reg);
        head += "\n";
        items = " [1] Levels              [2] Recall Timing   [3] Run Timing\n"
                " [4] Rewind Timing       [5] Level Recall Timing\n"
                " [6] Event Debug ";
        // The label names what key 6 will do next, so it reads "Off" while the trace is on.
        items += mMasterLevel->isEventTraceOn() ? "Off" : "On";
        items += "      [7] Semaphores      [8] InsertKf Timing\n"
                 " [9] ClearRegTiming                          [x] Exit\n";
    };
    const auto act = [&](char key) {
        switch (key) {
        case '1':
            // Leaving the level list with "x" gives true and comes back to this page; false means
            // the console failed and ends this page too.
            return runLevelListPage(console);
        case '2':
            mMasterLevel->printRecallTiming(console);
            return true;
        case '3':
            mMasterLevel->printRunTiming(console);
            return true;
        case '4':
            mMasterLevel->printRewindTiming(console);
            return true;
        case '5':
            mMasterLevel->printLevelRecallTiming(console);
            return true;
        case '6':
            mMasterLevel->setEventTrace(!mMasterLevel->isEventTraceOn());
            return true;
        case '9':
            CEMemLevelCmdIface::printClearRegisterTiming(console, mMasterLevel->getClearTimers());
            return true;
        case '7':
            // On the program's console, whatever the page's console is.
            std::cout << " mpCmdMutex:" << mutexState(mCmdMutex) << "\n mpWaitForSync:" << eventState(mCmdWaitEvent)
                      << std::endl;
            return true;
        case '8': {
            const std::string line = "\n  Keyframes:" + std::to_string(mMasterLevel->getKeyframeCount()) + "\n";
            CMasterTimeline* timeline = mMasterLevel->getMasterTimeline();
            if (!console.print(line.c_str())) return false;
            return timeline != nullptr ? timeline->printInsertTiming(console)
                                       : notAvailable(console, "Insert keyframe timing");
        }
        default:
            return true;
        }
    };
    return runTestPage(console, *this, text, act);
}

// Builds the heading and a table of the levels, three to a row. The number shown is the position
// in the walk over mLevels, while runLevelListPage looks up the key one below the number typed.
// The two agree only while the keys run from 0 without gaps in walk order, so "[ 1]" must be key
// 0.
std::string CFrFeatureMasterEMem::levelListText() const
{
    uint32_t reg = getMasterRegister().mRegister;
    // A register beyond the range is shown as 999; kRegNone is left as it is.
    if (reg >= kRegCount && reg != kRegNone) reg = 999;
    std::string text = "Master EMem" + masterRegisterLine(reg) + masterDissolveLine() + "\n\n";
    int i = 0;
    bool lineEnded = true;
    for (const auto& entry : mLevels) {
        ++i;
        char number[16];
        std::snprintf(number, sizeof number, "[%2d] ", i);
        std::string item = std::string(number) + entry.second->getNameParam().get();
        if (i % 3 == 0) {
            text += item + "\n";
            lineEnded = true;
        } else {
            item += "\t";
            // The size counts the five characters of "[ 1] " and the first tab. A name of 9
            // characters gives 5 + 9 + 1 = 15 and gets a second tab; one of 10 gives 16 and does
            // not.
            if (item.size() < 16) item += "\t";
            text += item;
            lineEnded = false;
        }
    }
    // A full last row has already ended its line; a partial row, or a list without levels, still
    // needs the line break.
    if (!lineEnded || mLevels.empty()) text += "\n";
    text += "            \t\t[ A] All Levels\t\t[X] Exit\n";
    return text;
}

// Collects the whole text first and prints it after the registry's lock is released, so a slow
// console does not hold up threads that register or assign sublevels. The print's result is
// dropped; runLevelListPage finds a failed console with its own next print.
void CFrFeatureMasterEMem::printAllLevels(CConsoleIO& console)
{
    std::string text;
    for (const auto& entry : mLevels) text += entry.second->levelDisplay();
    text += "\nOther Sublevels:\n";
    {
        // Under the registry's lock, so no sublevel printed here goes meanwhile.
        CSyncGuard guard(sublevelsMutex(), INFINITE);
        for (CEMemSublevel* sublevel : mAssignedSublevels) {
            // Sublevels that have a level are left to the level displays above; this section is
            // for those assigned to the master but in no level.
            if (sublevel->getLevel() != nullptr) continue;
            std::string line;
            text += sublevel->describe(line) + "\n";
        }
        text += "\nUnassigned Sublevels:\n";
        // unassignedSublevels() takes the registry's mutex again while the guard holds it, so this
        // relies on a mutex that its owning thread may lock twice. It returns a copy, but the
        // pointers in it stay good only under the guard.
        for (CEMemSublevel* sublevel : unassignedSublevels()) {
            std::string line;
            text += sublevel->describe(line) + "\n";
        }
    }
    console.print(text.c_str());
}

bool CFrFeatureMasterEMem::runLevelListPage(CConsoleIO& console)
{
    for (;;) {
        if (!console.print(levelListText().c_str())) return false;
        // Three characters and the terminator. For "x" and "a" only the first character counts, so
        // "xyz" leaves the page as well.
        char answer[4] = {};
        if (!console.getString("Select Level", answer, sizeof answer) || !console.print("\n")) return false;
        if (isExit(answer[0])) return true;
        if (answer[0] == 'a' || answer[0] == 'A') {
            printAllLevels(console);
        } else {
            char* end = nullptr;
            const long n = std::strtol(answer, &end, 10);
            // The whole answer must be a number: "12" opens key 11, while "5b" and an empty answer
            // just show the list again. The lower bound also keeps n - 1 from wrapping round in
            // the unsigned cast.
            if (end != answer && *end == '\0' && n >= 1 && n <= long(kLevelCount)) {
                const auto found = mLevels.find(uint32_t(n - 1));
                // The level page's result is not needed here: if the console failed there, the
                // print below fails too and ends this page.
                if (found != mLevels.end()) found->second->runFeatureTests(console);
            }
        }
        if (!console.print("\n")) return false;
    }
}

// ---- the level page ----

std::string CEMemLevel::levelRegisterLine(uint32_t reg) const
{
    return " Reg: " + std::to_string(reg) + " Kfs: " + std::to_string(mTimeline.getKeyframeCountParam().get()) +
           " Time Cursor: " + format("%3.3f", mTimeline.getTimeCursor());
}

std::string CEMemLevel::levelDissolveLine() const
{
    // The first On/Off is the level's dissolve parameter, the second its forced-dissolve flag, so
    // "On:Off:" means switched on but not forced.
    return std::string(" Eff Dis:") + (mEfxDissolveOn.get() ? "On:" : "Off:") + (mForcedDissolve ? "On:" : "Off:") +
           format("%4.2f ", mDissolveRate.get());
}

// Describes the level and its sublevels as text. The caller may pass the enable state to show;
// with null the level asks its master. printAllLevels calls this before it takes the registry's
// lock, so that path does not nest the two mutexes.
std::string CEMemLevel::levelDisplay(const bool* enabled)
{
    std::string text(78, '-');
    text += "\n   " + mLevelName.get() + "(" + mLevelMnemonic.get() + ") ";
    text += (enabled != nullptr ? *enabled : isEnabledInMaster()) ? "En" : "Dis";
    text += ", ";
    text += mTimelineDelegateGroup.get() ? "Del" : "UnDel";
    const uint32_t reg = mCurRegNum.get();
    text += reg == kRegNone ? std::string(" reg:-") : levelRegisterLine(reg);
    text += levelDissolveLine() + "\n";
    // Held until the return, so the level's list cannot change under the walk by a thread that
    // takes this mutex.
    CSyncGuard guard(mSublevelsMutex, INFINITE);
    if (mSublevels.empty()) text += "      No Sublevels\n";
    for (CEMemSublevel* sublevel : mSublevels) {
        std::string line;
        text += "      " + sublevel->describe(line) + "\n";
    }
    return text;
}

// Works as the master page does, on the level's own objects. Items that build a string return the
// result of the print, so a failed console ends the page at once; the others return true and leave
// that to the next heading.
bool CEMemLevel::runFeatureTests(CConsoleIO& console)
{
    const auto text = [&](std::string& head, std::string& items) {
        const uint32_t reg = mCurRegNum.get();
        head = "\nEMem Level Tests reg:";
        head += reg == kRegNone ? std::string("--") : levelRegisterLine(reg);
        head += levelDissolveLine() + "\n";
        items = " [1] Show All         [2] Show Assigned   [3] Show Definable \n"
                " [4] Def EMem States  [5] DefEmem Timing  [6] Run Unit Tests \n"
                " [7] DIDS             [8] Last Effect Run [9] Set StateMach Monitor ";
        items += mSeqMachine.isMonitorOn() ? "Off\n" : "On\n";
        items += " [x] Exit\n";
    };
    const auto act = [&](char key) {
        switch (key) {
        case '1':
            return console.print(levelDisplay().c_str());
        case '2':
            return console.print(mAssignedList->printAssigned().c_str());
        case '3':
            return console.print(mStatusTable->printDefinableList().c_str());
        case '4':
            return console.print(mStatusTable->printStatusObjects().c_str());
        case '5':
            mMapped.printRecallTiming(console);
            return true;
        case '7': {
            std::string line = mLevelName.get() + "(" + mLevelMnemonic.get() + ") " + " 0x" +
                               hexText(mDID.getIDValue()) + "\n";
            line += "    Definable Status List: 0x" + hexText(mStatusTable->definableListId()) + "\n";
            return console.print(line.c_str());
        }
        // Takes no console, unlike the other reports here, so its output does not depend on the
        // one this page runs on.
        case '8':
            mSeqMachine.printLastRun();
            return true;
        case '9':
            mSeqMachine.setMonitor(!mSeqMachine.isMonitorOn());
            return true;
        default:
            // 6, the unit-test hook of the level, does nothing.
            return true;
        }
    };
    return runTestPage(console, *this, text, act);
}
