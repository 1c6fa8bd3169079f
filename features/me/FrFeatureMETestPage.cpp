// The M/E's console page of feature tests, which leads to the test pages of
// its parts, and the label its sublevel shows in the E-MEM listings.
#include <string>

#include "emem/MEGroup.h"
#include "features/me/FrFeatureBkgdBusPair.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/MEMode.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "frame/runtime/MenuTree.h"
#include "transitions/PromptSelectFeature.h"

namespace {

// This is the character code of the letter x, which listText() prints as the exit entry, and it
// lies well above the highest numbered choice, 21.
constexpr int kExitChoice = 120;

// The page's list in its order; each entry is written as its opening, its
// number and its text.
struct CListEntry {
    int number;
    const char* text;
};

// The order here is the screen order, not the numeric one: 15 comes after 20, and 18 is not used.
// The texts carry the column spacing and line breaks themselves, so moving an entry changes the
// layout. A number added here also needs an entry in kChoices, or choosing it just shows the list
// again.
const CListEntry kList[] = {
    {1, "] Keyer1    "},
    {2, "] Keyer2    "},
    {3, "] Keyer3\t "},
    {4, "] Keyer4\n"},
    {5, "] Keyer5\t"},
    {6, "] Keyer6\n"},
    {7, "] Bkgnd A   "},
    {8, "] Bkgnd B   "},
    {9, "] Bkgnd U1\t "},
    {10, "] Bkgnd U2\n"},
    {11, "] Wipe 1    "},
    {12, "] Wipe 2    "},
    {13, "] Wipe 3    "},
    {14, "] Wipe 4\n"},
    {16, "] Partition 1               "},
    {17, "] Partition 2\n"},
    {19, "] Local EMem "},
    {20, "] Bkgd EMem  "},
    {15, "] Sublevel\n"},
    {21, "] MEMode     "},
};

enum ePart : uint8_t { kKeyer, kBkgd, kWipe, kSublevel, kPartition, kMEGroup, kBusPairs, kMode };

// What a choice prints first (null: nothing) and whose page it runs.
struct CChoice {
    int choice;
    const char* heading;
    ePart part;
    int index;
};

// The index counts from 0 within its kind of part, so choice 8 runs background 1 and choice 14
// runs wipe 3.
const CChoice kChoices[] = {
    {1, "\nKeyer 1 ", kKeyer, 0},
    {2, "\nKeyer 2 ", kKeyer, 1},
    {3, "\nKeyer 3 ", kKeyer, 2},
    {4, "\nKeyer 4 ", kKeyer, 3},
    {5, "\nKeyer 5 ", kKeyer, 4},
    {6, "\nKeyer 6 ", kKeyer, 5},
    {7, "\nBkgd A ", kBkgd, 0},
    {8, "\nBkgd B ", kBkgd, 1},
    {9, "\nBkgd U1 ", kBkgd, 2},
    {10, "\nBkgd U2 ", kBkgd, 3},
    {11, "\nWipe 1 ", kWipe, 0},
    {12, "\nWipe 2 ", kWipe, 1},
    {13, "\nWipe 3 ", kWipe, 2},
    {14, "\nWipe 4 ", kWipe, 3},
    {15, "\nSublevel ", kSublevel, 0},
    {16, "\nPartition 1 ", kPartition, 0},
    {17, "\nPartition 2 ", kPartition, 1},
    {19, nullptr, kMEGroup, 0},
    {20, nullptr, kBusPairs, 0},
    {21, nullptr, kMode, 0},
};

// Returns null for a number without an entry, such as 18.
const CChoice* findChoice(int choice)
{
    for (const CChoice& c : kChoices)
        if (c.choice == choice) return &c;
    return nullptr;
}

std::string listText()
{
    std::string text = " Feature Tests\n";
    for (const CListEntry& entry : kList) {
        // Numbers below 10 get an extra space, so that "[ 7]" and "[16]" take the same width.
        text += entry.number < 10 ? " [ " : " [";
        text += std::to_string(entry.number);
        text += entry.text;
    }
    text += " [ x] Exit\n";
    return text;
}

// A part that is null is passed over, and the page loop goes on with its list.
void runPage(CFrFeatureBase* part, CConsoleIO& console)
{
    if (part != nullptr) part->runFeatureTests(console);
}

}  // namespace

// Each round prints the list, reads a choice and runs the chosen page inside this call, so the
// list comes back when that page returns. The result is true on every way out, whether by exit,
// failed print or failed read.
bool CFrFeatureME::runFeatureTests(CConsoleIO& console)
{
    const std::string list = listText();
    for (;;) {
        // A console that has gone could never choose exit.
        if (!console.print(list.c_str())) return true;
        bool read = false;
        // The flag tells a failed read from a real choice, so the number is used only when it is
        // set.
        const int choice = promptSelectFeature(console, &read);
        if (!read || choice == kExitChoice) return true;
        const CChoice* c = findChoice(choice);
        if (c == nullptr) continue;
        if (c->heading != nullptr && !console.print(c->heading)) return true;
        switch (c->part) {
        case kKeyer:
            runPage(getKeyer(c->index), console);
            break;
        case kBkgd:
            runPage(getBkgd(c->index), console);
            break;
        case kWipe:
            runPage(getComplexWipe(c->index), console);
            break;
        case kSublevel:
            runPage(&mSublevel, console);
            break;
        case kPartition:
            runPage(getPartition(uint32_t(c->index)), console);
            break;
        case kMEGroup:
            runPage(&mMEGroup, console);
            break;
        case kBusPairs:
            // One choice runs the pages of all bus pairs in turn, and each must return before the
            // next starts.
            for (int pair = 0; pair < kNumBusPairs; ++pair) runPage(getBusPair(pair), console);
            break;
        case kMode:
            runPage(mCurrentMode, console);
            break;
        }
    }
}

void CFrFeatureME::getLabel(std::string& label)
{
    // A sublevel base of 208 gets a fixed name. Otherwise both numbers are shown counting from 1:
    // M/E number 0 with work buffer 2 gives "MEwb:1 log:3 Part Bndry".
    if (getSublevelBase() == 208) {
        label = "EDPM ";
    } else {
        label = "MEwb:" + std::to_string(getMENumber() + 1) + " log:" + std::to_string(getMEWorkBuffer() + 1);
    }
    label += " Part Bndry";
}
