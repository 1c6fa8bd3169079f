// The feature-tests console page of a suite: the objects of the tree under
// their tier numbers, each running its own console test page.
#include <cstdio>
#include <string>

#include "config/SystemConfig.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "devices/pbus/FrFeaturePeripheralBus.h"
#include "devices/tally/FrameTallyMgr.h"
#include "devices/remoteaux/RemoteAuxCtrl.h"
#include "devices/editor/EditorInterpreter.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MemoryCheck.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/BackgroundGen.h"
#include "frame/runtime/MenuTree.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/RemAuxMappingPool.h"
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "suite/PanelProfile.h"
#include "suite/SuiteProfile.h"
#include "transitions/FrFeatureCopySwap.h"
#include "transitions/PromptSelectFeature.h"

namespace {

// Lies above every number in kItems, so the range test in runFeatureTests can stop just short of
// it. The menu shows this item as x, not by its number.
constexpr int kExitItem = 120;
// Has no row in kItems, because it reports on memory instead of testing an object of the tree.
// runFeatureTests must therefore catch it before the table lookup.
constexpr int kMemoryItem = 97;

// The menu in its pieces: each entry is written as its opening, its number
// in decimal and its label.
struct CMenuPiece {
    const char* opening;
    int number;
    const char* label;
};

// The layout lives in the strings: a label ending in a newline closes its row, and the others are
// padded so that the next column lines up. The second piece, for example, comes out as [2] ME2 and
// its padding. Nothing checks these numbers against kItems, so an item added to one table needs
// its row in the other; 97 is the exception.
const CMenuPiece kMenuPieces[] = {
    {" [", 1, "] ME1    "},
    {"[", 2, "] ME2    "},
    {"[", 3, "] ME3    "},
    {"[", 4, "] ME4    "},
    {"[", 5, "] ME5    "},
    {"[", 96, "] EDPM1\n"},
    {" [ ", 6, "] Bkgd Gen1           "},
    {" [ ", 7, "] Bkgd Gen2           "},
    {" [ ", 8, "] AuxBus Group\n"},
    {" [", 10, "] ImageStore Chan 1-2 "},
    {" [", 11, "] ImageStore Chan 3-4 "},
    {" [", 12, "] ImageStore Chan 5-6\n"},
    {" [", 13, "] PBus2 Container     "},
    {" [", 14, "] Gpi Out\n"},
    {" [", 46, "] Editor Interpreter  "},
    {" [", 49, "] SysConfig           "},
    {" [", 50, "] Master EMem\n"},
    {" [", 52, "] System State        "},
    {" [", 55, "] SuiteComm           "},
    {" [", 57, "] Suite Profile\n"},
    {" [", 59, "] Panel Profile 1     "},
    {" [", 60, "] Panel Profile 2     "},
    {" [", 61, "] Panel Profile 3\n"},
    {" [", 62, "] Panel Profile 4     "},
    {" [", 63, "] Src Machine Pool    "},
    {" [", 64, "] Rem Aux Map Pool\n"},
    {" [", 66, "] CopySwapMg\n"},
    {" [", 68, "] Router Control      "},
    {" [", 69, "] Remote Aux Ctrl     "},
    {" [", 70, "] Tally Mgr\n"},
    {" [", 71, "] Serial Port Mgr     "},
    {" [", 72, "] MatchDef            "},
    {" [", 88, "] SetDef\n"},
    {" [", 97, "] Show Memory         "},
    {" [", 98, "] File Ops            "},
};

std::string menuText() {
    std::string text;
    // Room for any 32-bit int: at most 11 characters with the sign, plus the terminator.
    char number[16];
    for (const CMenuPiece& piece : kMenuPieces) {
        std::snprintf(number, sizeof number, "%d", piece.number);
        text += piece.opening;
        text += number;
        text += piece.label;
    }
    // Exit is added by hand because its mark is a letter, while a piece carries an int.
    text += " [ x] Exit\n";
    return text;
}

// The object an item tests, for the suite the page was opened for; null
// when there is none.
typedef CFrFeatureBase* (*Lookup)(CSysResourceMgr& root, int suite);

// The header and the object are independent of each other. Item 14 has a header and no object,
// items 55 and 98 have an object and no header, so the page tests each pointer on its own.
struct CFeatureItem {
    int item;
    const char* header;  // null: none
    Lookup object;       // null: only the header
};

// A lookup runs when its item is chosen, so it asks the manager for the object at that moment and
// no pointer is kept between rounds. The lambdas capture nothing, which lets them convert to the
// plain Lookup pointer; the manager and suite must therefore come in as arguments. Rows whose
// second parameter is named s pass the suite on, the others ignore it. Item numbers are not
// indexes: item 5 asks for M/E index 4, item 96 for index 10.
const CFeatureItem kItems[] = {
    {1, "\nME1 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getME(0); }},
    {2, "\nME2 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getME(1); }},
    {3, "\nME3 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getME(2); }},
    {4, "\nME4 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getME(3); }},
    {5, "\nME5 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getME(4); }},
    {96, "\nEDPM ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getME(10); }},
    {6, "\nBkgdGen1 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getBackgroundGen(0); }},
    {7, "\nBkgdGen2 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getBackgroundGen(1); }},
    {8, "\nAuxBus ", [](CSysResourceMgr& r, int s) -> CFrFeatureBase* { return r.getAuxBusSuiteGroup(s); }},
    {10, "\nImageStoreChannels 1-2 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getChannelPair(0); }},
    {11, "\nImageStoreChannels 3-4 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getChannelPair(1); }},
    {12, "\nImageStoreChannels 5-6 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getChannelPair(2); }},
    {13, "\nPBus2 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getPeripheralBus(); }},
    {14, "\nGPI ", nullptr},
    {46, "\nEditIntr ", [](CSysResourceMgr& r, int s) -> CFrFeatureBase* { return r.getEditorInterpreter(s); }},
    {49, "\nSysConfig ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getSystemConfig(); }},
    {50, "\nMasterEMem ", [](CSysResourceMgr& r, int s) -> CFrFeatureBase* { return r.getMasterEMem(s); }},
    {52, "\nSysState ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getSysState(); }},
    {55, nullptr, [](CSysResourceMgr& r, int s) -> CFrFeatureBase* { return r.getSuiteComm(s); }},
    {57, "\nSuitePrefs ", [](CSysResourceMgr& r, int s) -> CFrFeatureBase* { return r.getSuiteProfile(s); }},
    {59, "\nPanelPref1 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getPanelProfile(0); }},
    {60, "\nPanelPref2 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getPanelProfile(1); }},
    {61, "\nPanelPref3 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getPanelProfile(2); }},
    {62, "\nPanelPref4 ", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getPanelProfile(3); }},
    {63, "\nSrcMchPool", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getSrcMachinePool(); }},
    {64, "\nRemAuxMap", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getRemAuxMappingPool(); }},
    {66, "\nCopySwap", [](CSysResourceMgr& r, int s) -> CFrFeatureBase* { return r.getCopySwap(s); }},
    {68, "\nRtr Ctrl", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getRouter(); }},
    {69, "\nRm Aux Ctrl", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getRemoteAuxCtrl(); }},
    {70, "\nTally Mgr", [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getTallyMgr(); }},
    {71, "\nSerial Port Mgr",
     [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getSerialChannelAssignments(); }},
    {72, "\nMatchDef", nullptr},
    {88, "\nSetDef", nullptr},
    {98, nullptr, [](CSysResourceMgr& r, int) -> CFrFeatureBase* { return r.getFileOpsManager(); }},
};

// The first match wins, so a number entered twice would leave its later row unreachable. A number
// without a row, such as 9, gives null.
const CFeatureItem* findItem(int item) {
    for (const CFeatureItem& entry : kItems)
        if (entry.item == item) return &entry;
    return nullptr;
}

// The E-MEM space on the console, the detailed report on standard output.
bool memoryReport(CConsoleIO& console) {
    uint64_t total = 0;
    const uint64_t available = CMemoryCheck::getAvailable(total);
    char line[96];
    // The fixed text takes 36 characters and two 64-bit numbers at most 20 digits each, so 77
    // bytes with the terminator fit the buffer. The casts match the format whichever type uint64_t
    // is on the platform.
    std::snprintf(line, sizeof line, "\nAvailable memory: %llu, total memory: %llu\n",
                  static_cast<unsigned long long>(available), static_cast<unsigned long long>(total));
    // The result is kept until the detailed report has run, so that report is printed even when
    // the console refuses the line. The caller ends the page on false.
    const bool shown = console.print(line);
    CMemoryCheck::printReport();
    return shown;
}

}  // namespace

// Stays in its loop until the exit item is chosen, the prompt reads nothing or a print made here
// fails. Each of these ways out returns true, so the result does not tell a caller which one it
// was.
bool CSysResourceMgr::runFeatureTests(CConsoleIO& console, int suite) {
    // Any suite other than 0 counts as the second: 0 gives index 0 and the title Suite 1, while 1
    // or 7 gives index 1 and Suite 2. The lookups receive this index, never the raw argument.
    const int suiteIndex = suite == 0 ? 0 : 1;
    char header[64];
    std::snprintf(header, sizeof header, "\nFeature Tests    Suite %s\n", suiteIndex == 0 ? "1" : "2");
    // Built once before the loop, as the pieces are constant and each round prints the same text.
    const std::string menu = menuText();
    for (;;) {
        // A console that has gone ends the page: it could never choose
        // the exit item.
        if (!console.print(header) || !console.print(menu.c_str())) return true;
        // Starts as false, and the choice is used only once the prompt has set it to true.
        bool read = false;
        const int choice = promptSelectFeature(console, &read);
        if (!read || choice == kExitItem) return true;
        if (choice == kMemoryItem) {
            if (!memoryReport(console)) return true;
            continue;
        }
        // Numbers outside 1 to 119 skip the search, and a gap inside the range gives null from
        // findItem. Both cases just show the menu again, without a message.
        const CFeatureItem* item = choice >= 1 && choice < kExitItem ? findItem(choice) : nullptr;
        if (!item) continue;
        // Printed before the lookup, so it stands ahead of whatever the object's own test page
        // writes. It also appears when the lookup then finds no object.
        if (item->header && !console.print(item->header)) return true;
        // The suite's object may be absent, in which case nothing runs and the menu returns. The
        // object's page uses the same console, and the loop goes on when it comes back.
        if (item->object)
            if (CFrFeatureBase* object = item->object(*this, suiteIndex)) object->runFeatureTests(console);
    }
}
