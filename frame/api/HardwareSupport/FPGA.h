// The programmable devices of a board (FPGAs, and DSPs booted from a file):
// one object each, driven through one configuration sequence: reset the
// device, read its image file whole, push the bytes in, check it came up.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "frame/runtime/MonitorCallback.h"
#include "hal/ReferenceStatus.h"

class CRegisterWindow {
public:
    virtual ~CRegisterWindow() = default;
    virtual uint32_t getBaseAddress() const = 0;
};

// Where a board's device sits: its register base and slot.
struct CBoardLocation {
    uint32_t mBaseAddress = 0;
    uint16_t mSlot = 0;
};

class CFPGA : public CRegisterWindow {
public:
    enum Status : int32_t {
        kNoError = 0,
        kNoAttempt = 1,
        kInProgress = 2,
        kDoneNotLowAfterReset = 3,
        kNoBuffer = 4,
        kFileNotFound = 5,
        kDataReadError = 6,
        kNoData = 7,
        kStatusWentHigh = 8,
        kWriteBusyTimedOut = 9,
        kDoneStillLow = 10,
        kNoSuchMember = 11,
    };

    CFPGA();
    ~CFPGA() override;
    CFPGA(const CFPGA&) = delete;
    CFPGA& operator=(const CFPGA&) = delete;

    uint32_t getBaseAddress() const override { return mBaseAddress; }
    virtual void setName(const std::string& name) { mName = name; }
    virtual void setConfigurationFileName(const std::string& path) { mImageFileName = path; }
    virtual const std::string& getName() const { return mName; }
    virtual CFPGA* getDevice() { return nullptr; }
    virtual bool isLoadable() const { return true; }
    virtual bool hasRegisters() const { return true; }
    virtual void beginConfiguration() {}
    virtual void endConfiguration() {}
    virtual void unconfigure() = 0;
    virtual int32_t configureFrom(const std::string& path);
    virtual int32_t configure() { return 0; }
    virtual int32_t getStatus() const { return 0; }
    virtual void setDefaults() {}
    virtual bool reservedQuery1() const { return false; }
    virtual bool reservedQuery2() const { return false; }
    virtual const std::string& getConfigurationFileName() const { return mImageFileName; }
    virtual bool initialize() { return true; }
    virtual void start() {}
    // Adds the register-update toggle to the branch.
    virtual void addMenu(uint32_t branch);
    virtual void disableUpdates(intptr_t) {}
    virtual void enableUpdates(intptr_t) {}
    virtual void setVideoStandard(const CReferenceStatus&) {}

    bool setAccess(uint32_t address, uint32_t size);
    static bool checkAlignment(uint32_t address, uint32_t size);
    static const char* statusText(int32_t code);
    // The toggle's halves: each changes the menu only from the other state.
    void showEnableItem();
    void showDisableItem();
    static void copyWords(uint16_t* destination, const uint16_t* source, int count);

    uint32_t getAccessSize() const { return mAccessSize; }
    bool updatesEnabled() const { return mUpdatesEnabled != 0; }

protected:
    std::string mName;
    std::string mImageFileName;
    uint32_t mAccessSize = 0;
    uint32_t mBaseAddress = 0;
    uint32_t mMenuBranch = 0;
    uint8_t mUpdatesEnabled = 1;
    CMenuCallback mDisableCallback;
    CMenuCallback mEnableCallback;
};

class CFPGADevice : public CFPGA {
public:
    explicit CFPGADevice(const CBoardLocation& location);
    explicit CFPGADevice(uint32_t dataPort);
    ~CFPGADevice() override;

    CFPGA* getDevice() override { return this; }
    bool isLoadable() const override { return !(mBeingConfigured && mInGroup); }
    void beginConfiguration() override { mBeingConfigured = 1; }
    void endConfiguration() override { mBeingConfigured = 0; }
    void unconfigure() override;
    int32_t configure() override;
    int32_t getStatus() const override { return mStatus; }

    virtual void joinGroup(CFPGA* group);
    virtual void leaveGroup();
    virtual void doSelect() { select(); }
    virtual void doDeselect() { deselect(); }
    virtual bool doIsDone() { return isDone(); }
    virtual bool doCheckStatusLine() { return checkStatusLine(); }
    virtual bool doStartConfiguration() { return startConfiguration(); }
    virtual void doHoldReset() { holdReset(); }
    virtual int32_t sendImage(const uint8_t* bytes, uint32_t count) { return loadData(bytes, count); }
    virtual uint32_t needsIndividualLoad() const { return 0; }
    virtual int32_t loadData(const uint8_t* bytes, uint32_t count) = 0;
    virtual int32_t readImage(uint8_t*& buffer, uint32_t& size);
    virtual void releaseImage();
    virtual uint8_t* allocate(uint32_t size);
    virtual void deallocate(uint8_t* buffer);
    virtual int32_t getFileSize(uint32_t& size);
    virtual int32_t readFile(uint8_t* buffer, uint32_t size, uint32_t& count);
    virtual void beforeLoad() {}
    virtual void afterLoad() {}
    virtual void select() {}
    virtual void deselect() {}
    virtual void holdReset() {}
    virtual bool startConfiguration() { return true; }
    virtual bool checkStatusLine() { return true; }
    virtual bool isWriteBusy() { return false; }
    virtual bool checkSecondStatus() { return true; }
    virtual bool isDone() { return true; }
    virtual int32_t checkAfterLoad() { return 0; }
    virtual int32_t writeData(uint32_t port, const uint8_t* bytes, uint32_t count);

    uint32_t getImageSize() const { return mImageSize; }
    bool hasImageBuffer() const { return mImageBuffer != nullptr; }
    uint32_t getDataPort() const { return mDataPort; }
    CFPGA* getGroup() const { return mGroup; }

protected:
    // The sequence's exit: the buffer released, the device deselected.
    int32_t finish(int32_t status);

    uint8_t mBeingConfigured = 0;
    uint8_t mInGroup = 0;
    CFPGA* mGroup = nullptr;
    uint32_t mImageSize = 0;
    uint8_t* mImageBuffer = nullptr;
    int32_t mStatus = kNoAttempt;
    uint32_t mDataPort = 0;
    int32_t mWritePollLimit = 5;
    std::list<CFPGA*> mMembers;
};

// Loads through a 16-bit data register, one byte per write.
class CFPGAPortDevice : public CFPGADevice {
public:
    using CFPGADevice::CFPGADevice;
    int32_t loadData(const uint8_t* bytes, uint32_t count) override { return writeData(mDataPort, bytes, count); }
};

// The same, waiting on the device's write-busy indication before each byte.
class CFPGABusyPortDevice : public CFPGAPortDevice {
public:
    using CFPGAPortDevice::CFPGAPortDevice;
    int32_t writeData(uint32_t port, const uint8_t* bytes, uint32_t count) override;
};

// The FPGAs of a board selected by bit masks in its configuration register
// block; devices that share a mask take the same image at once.
class CFPGASelectDevice : public CFPGAPortDevice {
public:
    static constexpr uint32_t kBlockMask = 0xFFFE0000;
    static constexpr uint32_t kDataOffset = 0x100;

    explicit CFPGASelectDevice(const CBoardLocation& location);

    void select() override;
    void deselect() override;
    void holdReset() override;
    bool startConfiguration() override;
    bool checkStatusLine() override;
    bool isDone() override;
    virtual void addSelectBits(uint32_t bits);

    uint32_t getConfigurationBlock() const { return mConfigurationBlock; }
    uint32_t getSelectMask() const { return mSelectMaskLow | static_cast<uint32_t>(mSelectMaskHigh) << 16; }

private:
    bool allMaskBitsDone() const;
    void clearResetBits();
    void setResetBits();

    uint32_t mConfigurationBlock;
    uint16_t mSelectMaskLow = 0;
    uint16_t mSelectMaskHigh = 0;
};
