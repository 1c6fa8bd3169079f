// The console pages of the machine pool and of the panel managers. They run
// on the console or telnet thread that opened them, print through its
// console and change nothing but the managers' debug flags. Any line is
// taken: a choice they do not know shows the menu again.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/cpi/PIDs.h"
#include "frame/runtime/MenuTree.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "machinecontrol/MachineControlPanelManager.h"

namespace {

// Runs text menus in endless loops, each printing its choices, reading one short line and acting
// on it. A page ends on x, or when the last print of its menu or the read of a line reports
// failure, so a lost console unwinds through the nested pages. The pool page opens a machine's own
// page; the surface page opens a mapper's page, the flag page or a printed summary, and the
// caller's menu comes up again when these return. Letters are tested first through isKey, and what
// is left goes to choiceNumber, where 0 means no valid number.
constexpr size_t kChoiceSize = 4;
constexpr int kExitKey = 'x';

// The whole line as a number from 1 to highest, else 0.
int choiceNumber(const char* text, int highest) {
    // strtol stops at the first character it cannot use: "12" gives 12, "1a" leaves end on the a,
    // and an empty line leaves end at text, so the last two give 0. A number too big for a long
    // comes back as the largest long and fails the range test.
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 1 || n > highest) return 0;
    return int(n);
}

bool isKey(const char* text, char key) {
    // The key must be given in lower case, because the capital is reached by the distance from 'a'
    // to 'A': 'x' is 120, and 120 - 97 + 65 is 88, 'X'. The line must hold that one character and
    // nothing more.
    return (text[0] == key || text[0] == char(key - 'a' + 'A')) && text[1] == '\0';
}

// The key is an int, so its character code is printed: [x] Exit (120).
std::string exitLine() { return " [x] Exit (" + std::to_string(kExitKey) + ")\n"; }

}  // namespace

bool CFrFeatureSrcMachinePool::runFeatureTests(CConsoleIO& console) {
    for (;;) {
        console.print("\nSrc Machine Pool\n");
        printIdentity(console);
        console.print("Tests:\n");
        console.print(" [L] List Machines         ");
        console.print((" [1 - " + std::to_string(kNumMachines) + "] Machine Debug ").c_str());
        if (!console.print(exitLine().c_str())) return true;
        char choice[kChoiceSize] = {};
        if (!console.getString("Machine Pool", choice, sizeof choice)) return true;
        if (isKey(choice, 'x')) return true;
        if (isKey(choice, 'l')) {
            // The machines' one-line summaries are not defined yet.
            console.print("\n");
            continue;
        }
        const int n = choiceNumber(choice, kNumMachines);
        // The pool is asked only for a number in range; a 0 and a machine the pool does not return
        // both end at the invalid message.
        if (CLogicalSrcMachine* machine = n ? getMachine(uint16_t(n)) : nullptr)
            machine->runFeatureTests(console);
        else
            console.print("\nInvalid Selection\n");
    }
}

const char* CMachineControlPanelManager::getDebugFlagName(uint16_t flag) {
    // Flags count from 0 here, while the debug page numbers them from 1.
    return flag == 0 ? "Status Changes" : "bad flag";
}

bool CMachineControlPanelManager::runFeatureTests(CConsoleIO& console) {
    const std::string index = std::to_string(mIndex);
    const std::string prompt = "Surface " + index;
    for (;;) {
        console.print(("\nSurface " + index + "\n  : ").c_str());
        printIdentity(console);
        console.print("Tests:\n");
        console.print((" [1 - " + std::to_string(kNumMappers) + "] Machine Control Mappers   ").c_str());
        console.print(" [F] Debug Flags  \n");
        console.print(" [L] List Mappers     ");
        console.print(" [S] Show    ");
        if (!console.print(exitLine().c_str())) return true;
        char choice[kChoiceSize] = {};
        if (!console.getString(prompt.c_str(), choice, sizeof choice)) return true;
        if (isKey(choice, 'x')) return true;
        if (isKey(choice, 'f')) {
            debugFlagPage(console);
        } else if (isKey(choice, 'l')) {
            // The mappers' status lines are not defined yet.
            console.print("\n");
        } else if (isKey(choice, 's')) {
            showPage(console);
            console.print("\n");
        } else if (const int n = choiceNumber(choice, kNumMappers)) {
            // Slot n holds mapper n, counting from 1. A 0 makes the condition false, and the loop
            // just shows the menu again.
            mMappers[n]->runFeatureTests(console);
        }
    }
}

void CMachineControlPanelManager::showPage(CConsoleIO& console) {
    // Read once, so that the (R) or (A) mark and the Acquired line further down cannot disagree.
    const bool notAcquired = mNotAcquiredShown.load();
    std::string text = getName();
    text += notAcquired ? " (R): " : " (A): ";
    char id[64];
    std::snprintf(id, sizeof id, "Device ID: 0x%x  FrameID: ", mDID.getIDValue());
    text += id;
    // The depth is the index of the last tier, so a depth of 2 prints three tiers, such as 1.4.2.
    // A depth outside the tier array is cut to the highest allowed one before it is used as an
    // index.
    const uint16_t depth = mFrameID.mDepth < kFrameIDTiers ? mFrameID.mDepth : kFrameIDMaxDepth;
    for (uint16_t t = 0; t <= depth; ++t) {
        if (t) text += ".";
        text += std::to_string(mFrameID.mTier[t]);
    }
    text += "\n";
    if (!notAcquired)
        text += "\t: Acquired, Surface: " + std::to_string(mIndex) +
                ", Current Machine: " + std::to_string(mCurrentMachine.load()) + "\n";
    text += "\t: Clip Name: (" + mClipName.get() + ") \n";
    if (!isPanelGangEmpty()) {
        const uint64_t members = mPanelGangMembers.load();
        char map[48];
        // Machine n is bit n - 1, and the map is printed as two 32-bit halves. The low half is
        // padded to eight digits so the high half keeps its place: machines 1 and 33 print as
        // 0x100000001.
        std::snprintf(map, sizeof map, "\t -  Gang Map: 0x%x%08x\n", unsigned(members >> 32), unsigned(members));
        text += "\t: Panel Gang: \n";
        text += "\t -  Primary Device: " + std::to_string(mPanelGangPrimary.load()) +
                ", Ganged Server ID: 0, Server ID: 0\n";
        text += map;
    }
    console.print(text.c_str());
}

void CMachineControlPanelManager::debugFlagPage(CConsoleIO& console) {
    // A new flag needs this count raised and a name in getDebugFlagName, or it is not listed or
    // shows as "bad flag".
    constexpr uint16_t kFlags = 1;
    const std::string index = std::to_string(mIndex);
    const std::string prompt = "Surface " + index + ", Debug Info";
    for (;;) {
        std::string text = "\nCurrent information to display for machine control panel manager " + index + ":\n";
        for (uint16_t f = 0; f < kFlags; ++f)
            text += std::to_string(f + 1) + " - " + ((mDebugFlags.load() >> f) & 1u ? "ON  - " : "OFF - ") +
                    getDebugFlagName(f) + "\n";
        text += "d - Set default display settings\n";
        text += "x - To exit\n";
        if (!console.print(text.c_str())) return;
        char choice[kChoiceSize] = {};
        if (!console.getString(prompt.c_str(), choice, sizeof choice)) return;
        if (isKey(choice, 'x')) return;
        if (isKey(choice, 'd')) {
            mDebugFlags.store(0);
        } else if (const int n = choiceNumber(choice, kFlags)) {
            // Choice 1 flips bit 0. The single atomic step leaves the other bits as they are, even
            // if another thread changes them at the same moment.
            mDebugFlags.fetch_xor(1u << (n - 1));
        }
    }
}
