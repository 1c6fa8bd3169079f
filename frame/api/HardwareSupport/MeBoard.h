// The M/E boards, the external DPM (the same hardware in the option slot)
// and the input expander (a reduced board): their FPGA sets by identifier
// and version, the video standard handed to their slot's IO objects, and
// the board set that loads like boards together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/BoardSetFPGAConfig.h"

class CMEBoard : public CFrameBoard {
public:
    // The create function of the "Mix Effects" rows: slot 6 gets the
    // external DPM.
    static CVirtualBoard* create(const CBoardLocation& location, const CBoardTypeInfo* row);
    // The set of an identifier and version; null for none.
    static const CFPGAConfigurationSet* findSet(uint16_t id, uint8_t version);

    explicit CMEBoard(const CBoardLocation& location);
    ~CMEBoard() override;
    void postInitialization() override;
    // Reapplies the standard only on a new format index of an OK board.
    void setVideoStandard(const CReferenceStatus& standard) override;
    // The standard-definition half for standard codes 0 and 1.
    const char* const* getFPGAFileNameTable() const override;
    void startFPGAs() override;
    virtual void applyVideoStandard();
    virtual void setUpFPGAGroups();
    virtual void bindFPGAIO(bool on);

    const std::string& getBranchName() const { return mBranchName; }
    bool branchCreated() const { return mBranchCreated; }

protected:
    // The FPGA of base name and channel suffix (none for -1), or null.
    CFPGA* findChannelFPGA(const char* base, int32_t channel);
    void rememberFormat() { mFormatIndex = mVideoStandard.mStandardIndex; }
    // The branch of the slot under "ME" and the board's pages on it.
    void addBranch(bool anySlot);
    void updateStandard(const CReferenceStatus& standard);

    std::string mBranchName;
    bool mBranchCreated = false;
    uint16_t mFormatIndex = 0;
};

class CExternalDPMBoard : public CMEBoard {
public:
    // Null unless the location is slot 6.
    static CVirtualBoard* create(const CBoardLocation& location, const CBoardTypeInfo* row);
    static const CFPGAConfigurationSet* findSet(uint16_t id, uint8_t version);

    using CMEBoard::CMEBoard;
    void postInitialization() override;
    void setVideoStandard(const CReferenceStatus& standard) override;
    void startFPGAs() override;
    void applyVideoStandard() override;
};

class CInputExpanderBoard : public CFrameBoard {
public:
    static CVirtualBoard* create(const CBoardLocation& location, const CBoardTypeInfo* row);
    static const CFPGAConfigurationSet* findSet(uint16_t id, uint8_t version);

    using CFrameBoard::CFrameBoard;
    ~CInputExpanderBoard() override;
    void postInitialization() override;
    void setVideoStandard(const CReferenceStatus& standard) override;
    void startFPGAs() override;
    virtual void applyVideoStandard();
    virtual void setUpFPGAGroups();

    const std::string& getBranchName() const { return mBranchName; }

private:
    std::string mBranchName;
    bool mBranchCreated = false;
    uint16_t mFormatIndex = 0;
};

class CMEBoardSet : public CBoardSetFPGAConfig {
public:
    static CBoardSetFPGAConfig* create(CVirtualBoard* reference, uint16_t id, uint8_t version);
    using CBoardSetFPGAConfig::CBoardSetFPGAConfig;
    // Resets the host-interface registers of the board at that address.
    void onFirstFPGAConfigured(uint32_t baseAddress, const CReferenceStatus& standard) override;
};

// Every image file name that these boards can load, each once, with the
// video processors' matrix file.
std::vector<std::string> meBoardImageFileNames();
