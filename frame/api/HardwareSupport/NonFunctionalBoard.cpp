/*
 * Gives a placeholder board its identity, slot label and menu pages, and takes the pages down
 * again with the board. The identity has to be set before post-initialisation, because the label
 * copies the name held at that moment. Post-initialisation records the menu and branch names only
 * once both are found in the tree, and the destructor deletes by that record.
 */
#include "frame/api/HardwareSupport/NonFunctionalBoard.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "frame/runtime/MenuTree.h"

namespace {
struct SlotText {
    uint16_t slot;
    const char* menu;
    const char* branch;
};
const SlotText kSlotTexts[] = {
    {2, "ME", "ME A"}, {3, "ME", "ME B"}, {4, "ME", "ME C"}, {5, "ME", "ME D"}, {6, "OPT", "OPT"},
};

// Appends as much of text as the field holds, always terminated.
void append(char* field, size_t size, const char* text) {
    size_t used = std::strlen(field);
    // A full field stays as it is; otherwise one byte is kept for the terminator. A 16-character
    // name, " in " (4) and "unknown slot" (12) make 32, which just fits the 33-byte label.
    if (used + 1 >= size) return;
    std::strncat(field, text, size - used - 1);
}
}  // namespace

CNonFunctionalBoard::CNonFunctionalBoard(const CBoardLocation& location) : CFrameBoard(location) {
    mOwnRow.mName = mName;
}

CNonFunctionalBoard::~CNonFunctionalBoard() {
    if (!mMenuName || !mBranchName) return;
    CMenuTree& tree = CMenuTree::instance();
    uint32_t menu = 0;
    if (*mMenuName) {
        menu = tree.findSubMenu(mMenuName);
        if (menu == 0) return;  // the named menu is not there
    }
    tree.deleteBranches(menu, mBranchName);
}

void CNonFunctionalBoard::setPlaceholderInfo(uint16_t id, uint8_t version, const char* name) {
    mOwnRow.mId = id;
    mOwnRow.mVersion = version;
    const char* text = name && *name ? name : "NonFunctional board";
    // At most 16 characters are taken, leaving the 17th byte for the terminator; the 19-character
    // default is stored as "NonFunctional bo".
    const size_t length = strnlen(text, sizeof mName - 1);
    std::memcpy(mName, text, length);
    mName[length] = '\0';
    mOwnRow.mName = mName;
    setBoardTypeInfo(&mOwnRow, nullptr);
}

void CNonFunctionalBoard::postInitialization() {
    const char* slotText = "unknown slot";
    const SlotText* found = nullptr;
    for (const SlotText& t : kSlotTexts)
        if (t.slot == getSlot()) found = &t;
    if (found) {
        slotText = found->branch;
    } else {
        std::printf("\nNon-Functional board is in unknown slot\n\n");
        mKnownSlot = false;
    }
    mLabel[0] = '\0';
    append(mLabel, sizeof mLabel, mName);
    append(mLabel, sizeof mLabel, " in ");
    append(mLabel, sizeof mLabel, slotText);
    mLabelPointer = mLabel;
    // Set ahead of the early returns, so a board in an unknown slot or without pages is not OK
    // either.
    mOK = false;
    if (!found) return;
    uint32_t menu = CMenuTree::instance().findSubMenu(found->menu);
    uint32_t branch = menu ? CMenuTree::instance().findSubMenu(found->branch) : 0;
    if (branch == 0) return;  // no such branch: the board has no pages
    // Both point at string literals of the table, so they stay valid until the destructor uses
    // them.
    mMenuName = found->menu;
    mBranchName = found->branch;
    addBoardMenu(mBranchName);
}

CUnknownTypeBoard* CUnknownTypeBoard::create(const CBoardLocation& location) {
    if (sFailAllocation) return nullptr;
    return new (std::nothrow) CUnknownTypeBoard(location);
}

void setUnknownTypeInfo(CUnknownTypeBoard* board, uint16_t id, uint8_t version) {
    if (board) board->setPlaceholderInfo(id, version, "Unknown type");
}

CPowerFailBoard* CPowerFailBoard::create(const CBoardLocation& location) {
    if (sFailAllocation) return nullptr;
    return new (std::nothrow) CPowerFailBoard(location);
}

void CPowerFailBoard::printPowerFailStatus() {
    std::printf(" %d   %s   %04x %02x  %s %s\n", getSlot(), "FAIL", getBoardId(), getBoardVersion(),
                mOK ? "ok   " : "error", getBoardName() ? getBoardName() : "");
}

void setPowerFailInfo(CPowerFailBoard* board, uint16_t id, uint8_t version, const char* name) {
    // Only null becomes "Power fail"; an empty name passes through and gets the default of
    // setPlaceholderInfo.
    if (board) board->setPlaceholderInfo(id, version, name ? name : "Power fail");
}
