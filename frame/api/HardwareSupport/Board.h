// The boards of the frame: one object per board in a slot, with its row of
// the board-type table, its FPGAs and the sequence that creates, loads and
// initialises them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/FPGA.h"
#include "frame/runtime/MonitorCallback.h"
#include "frame/runtime/SyncObjects.h"
#include "hal/ReferenceStatus.h"

class CConsoleIO;
class CVirtualBoard;
class CVirtualChassis;
class CBoardSetFPGAConfig;
struct CBoardTypeInfo;

// An FPGA of a board made for the board's location; null when it cannot be.
typedef CFPGA* (*FPGACreateFunction)(const CBoardLocation* location);
// Ended by an entry with a null function.
struct CFPGACreateEntry {
    FPGACreateFunction mCreate;
    uint16_t mFileIndex;
};
// The image file names (mNameCount standard-definition names followed by as
// many high-definition ones) and the FPGAs to create: a first group,
// configured alone before the others, and the rest. Either table may be null.
struct CFPGAConfigurationSet {
    const char* const* mFileNames;
    uint16_t mNameCount;
    const CFPGACreateEntry* mFirstGroup;
    const CFPGACreateEntry* mOthers;
};

typedef CVirtualBoard* (*BoardCreateFunction)(const CBoardLocation& location, const CBoardTypeInfo* row);
typedef CBoardSetFPGAConfig* (*BoardSetCreateFunction)(CVirtualBoard* reference, uint16_t id, uint8_t version);

struct CBoardTypeInfo {
    uint16_t mId;
    uint8_t mVersion;
    uint8_t mReserved;
    const char* mName;
    BoardCreateFunction mCreate;
    BoardSetCreateFunction mCreateSet;  // null: boards of the row are configured one by one
};

class CVirtualBoard {
public:
    // The board of the table's row for this identity, or null (silently
    // when no row matches).
    static CVirtualBoard* create(uint16_t id, uint8_t version, const CBoardLocation& location);
    static bool isKnownBoardType(uint16_t id, uint8_t version);
    static const CBoardTypeInfo* findBoardType(uint16_t id, uint8_t version);
    static uint16_t getBoardTypeCount();
    static const CBoardTypeInfo* getBoardType(uint16_t index);
    // Test hook: every create function fails as an allocation would.
    static bool sFailAllocation;

    explicit CVirtualBoard(const CBoardLocation& location);
    virtual ~CVirtualBoard();
    CVirtualBoard(const CVirtualBoard&) = delete;
    CVirtualBoard& operator=(const CVirtualBoard&) = delete;

    virtual bool setFPGAsPreconfigured(bool preconfigured);
    virtual void postInitialization();
    virtual void reservedOperation1() {}
    virtual void reservedOperation2() {}
    virtual void attachBoard(CVirtualBoard* board);
    virtual void detachBoards();
    virtual void clearHostBoard() { mHostBoard = nullptr; }
    // The status line on the console; false when it could not be printed.
    virtual bool printStatus(CConsoleIO* console);
    virtual void monitor() {}
    virtual void disableBoardUpdates();
    virtual void enableBoardUpdates();
    virtual void setVideoStandard(const CReferenceStatus&) {}
    virtual const CReferenceStatus& getVideoStandard() const = 0;
    virtual void beginFPGAConfiguration();
    virtual void endFPGAConfiguration();
    // Null without a table or at or past the name count.
    virtual const char* getFPGAFileName(uint16_t index) const;
    // Loads the FPGA with the image transfers suspended; its status code.
    virtual int32_t loadFPGA(CFPGA* fpga);
    virtual uint16_t getFPGAFileNameCount() const;
    virtual const char* const* getFPGAFileNameTable() const;
    // True when every entry was created.
    virtual bool createFPGAs(const CFPGACreateEntry* table);
    virtual void onFPGACreated(CFPGA*) {}
    virtual bool configureAllFPGAs();
    virtual bool configureFirstFPGA();
    virtual bool configureOtherFPGAs();
    virtual bool configureFPGA(CFPGA* fpga);
    virtual CFPGA* findFPGA(const std::string& name);
    virtual void startFPGAs();
    virtual void setHostBoard(CVirtualBoard* board) { mHostBoard = board; }

    void setBoardTypeInfo(const CBoardTypeInfo* row, const CFPGAConfigurationSet* set);
    // Both FPGA groups, each unless it was made already; used when boards
    // of one type are configured together.
    bool createFPGASets();
    void configureFPGAByIndex(uint16_t index);
    void reloadFPGAs();
    // The branch whose update toggle the board switches (none by default).
    void setUpdateToggleBranch(uint32_t branch);
    // The board's console pages on the branch of that name; without such a
    // branch nothing is added. "Peek", "Poke", "BlockPeek" on the board's
    // base and "LoadFPGAs"; per FPGA with registers a submenu of its own
    // pages and its toggle; the board's update toggle.
    void addBoardMenu(const char* branchName);
    void addFPGAMemoryMenu(const char* branchName);
    void addUpdateToggleMenu(const char* branchName);

    bool isOK() const { return mOK; }
    uint16_t getBoardId() const { return mRow ? mRow->mId : 0; }
    uint8_t getBoardVersion() const { return mRow ? mRow->mVersion : 0; }
    const char* getBoardName() const { return mRow ? mRow->mName : nullptr; }
    uint16_t getSlot() const { return mLocation.mSlot; }
    uint32_t getBaseAddress() const { return mLocation.mBaseAddress; }
    const CBoardLocation& getLocation() const { return mLocation; }
    void setChassis(CVirtualChassis* chassis) { mChassis = chassis; }
    CVirtualChassis* getChassis() const { return mChassis; }
    size_t getFPGACount() const;
    // The FPGA at a position of the list; null past its end.
    CFPGA* getFPGA(size_t index) const;
    CVirtualBoard* getHostBoard() const { return mHostBoard; }
    // The line that printStatus prints.
    virtual std::string statusLine() const;

protected:
    std::string formatStatus(const char* format, int slotValue) const;
    void switchUpdates(bool disable);
    // Configures the FPGAs from position first on, each even when one failed.
    bool configureFrom(size_t first);

    // Read by the field task's slot queries while the monitor builds the board.
    std::atomic<bool> mOK{false};
    const CBoardTypeInfo* mRow = nullptr;
    const CFPGAConfigurationSet* mSet = nullptr;
    CVirtualChassis* mChassis = nullptr;
    CBoardLocation mLocation;
    bool mPreconfigured = false;
    bool mFirstGroupCreated = false;
    bool mOthersCreated = false;
    std::vector<CFPGA*> mFPGAs;
    mutable CSemaphore mFPGALock{1, 1};
    CVirtualBoard* mHostBoard = nullptr;
    std::vector<CVirtualBoard*> mAttached;
    CMenuCallback mDisableCallback;
    CMenuCallback mEnableCallback;
    CMenuCallback mPeekCallback;
    CMenuCallback mPokeCallback;
    CMenuCallback mBlockPeekCallback;
    CMenuCallback mLoadFPGAsCallback;
    // The per-FPGA pages' callbacks, owned here for the board's life (the
    // tree's items only point at them).
    std::vector<std::unique_ptr<CMenuCallback>> mFPGAPeekCallbacks;
    std::vector<std::unique_ptr<CMenuCallback>> mFPGAPokeCallbacks;
    std::vector<std::unique_ptr<CMenuCallback>> mFPGABlockPeekCallbacks;
    std::vector<std::unique_ptr<CMenuCallback>> mFPGALoadCallbacks;
    uint32_t mToggleBranch = 0;
    bool mHasToggleBranch = false;
    uint8_t mToggleState = 1;  // 1: the branch shows "DisableBoardUpdates"
};

// A board of the frame: keeps its own copy of the video standard.
class CFrameBoard : public CVirtualBoard {
public:
    explicit CFrameBoard(const CBoardLocation& location);
    bool printStatus(CConsoleIO* console) override;
    void setVideoStandard(const CReferenceStatus& standard) override;
    const CReferenceStatus& getVideoStandard() const override { return mVideoStandard; }
    int32_t loadFPGA(CFPGA* fpga) override { return CVirtualBoard::loadFPGA(fpga); }
    std::string statusLine() const override;

protected:
    // Copies the record under the FPGA list lock and remembers its format
    // index in index; true when the board is OK and the index is new.
    bool storeStandard(const CReferenceStatus& standard, uint16_t& index);

    CReferenceStatus mVideoStandard;
};

// Slot letter of slot n: " ABCDO"[n - 1]; a blank for other slots.
char slotLetter(uint16_t slot);
