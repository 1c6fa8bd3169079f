// Placeholder boards: they stand in a slot whose board could not be built
// ("Unknown type") or lost its power ("Power fail"), so that the slot still
// shows in the listings. They report the identity given to them, never load
// an FPGA and are never OK.
#pragma once

#include "frame/api/HardwareSupport/Board.h"

class CNonFunctionalBoard : public CFrameBoard {
public:
    ~CNonFunctionalBoard() override;
    // The name is cut to 16 characters; none or an empty one gives
    // "NonFunctional board".
    void setPlaceholderInfo(uint16_t id, uint8_t version, const char* name);
    void postInitialization() override;

    // "<name> in <slot text>", empty before post-initialisation.
    const char* getSlotLabel() const { return mLabelPointer ? mLabelPointer : ""; }
    bool isKnownSlot() const { return mKnownSlot; }

protected:
    explicit CNonFunctionalBoard(const CBoardLocation& location);

private:
    char mName[17] = {};
    char mLabel[33] = {};
    bool mKnownSlot = true;
    const char* mLabelPointer = nullptr;
    const char* mMenuName = nullptr;
    const char* mBranchName = nullptr;
    CBoardTypeInfo mOwnRow{0, 0, 0, nullptr, nullptr, nullptr};
};

class CUnknownTypeBoard : public CNonFunctionalBoard {
public:
    static CUnknownTypeBoard* create(const CBoardLocation& location);
    explicit CUnknownTypeBoard(const CBoardLocation& location) : CNonFunctionalBoard(location) {}
};
// Nothing for a null board; otherwise the name "Unknown type".
void setUnknownTypeInfo(CUnknownTypeBoard* board, uint16_t id, uint8_t version);

class CPowerFailBoard : public CNonFunctionalBoard {
public:
    static CPowerFailBoard* create(const CBoardLocation& location);
    explicit CPowerFailBoard(const CBoardLocation& location) : CNonFunctionalBoard(location) {}
    // The status line with "FAIL", on standard output.
    virtual void printPowerFailStatus();
};
// Nothing for a null board; a null name gives "Power fail".
void setPowerFailInfo(CPowerFailBoard* board, uint16_t id, uint8_t version, const char* name);
