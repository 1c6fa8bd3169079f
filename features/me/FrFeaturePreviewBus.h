// A suite's preview bus: which source the suite's preview output shows, the
// normal preview source or, while the priority preview is active, the
// priority source. Its suite state owns it and answers for its parameters;
// none of them is registered in an ObjMap.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "config/XptBus.h"

// The record of a preview-state exchange (op type 28): the sender reads
// the old state from it and may send it back later.
struct CPreviewStateRecord {
    uint32_t mReserved = 0;
    uint16_t mPreview = 0;
    uint8_t mPriorityActive = 0;
    uint8_t mValid = 0;
};

class CFrFeaturePreviewBus : public CFrFeatureXmlBase, public CXptBus {
public:
    // Op type 28: mReturnData names a CPreviewStateRecord (data type 11);
    // the new preview source is in mArg[0], the priority flag in mArg[1].
    static constexpr uint32_t kOpTypeExchangePreview = 28;
    static constexpr uint32_t kMsgDataPreviewState = 11;

    // Built with the suite state's identifier, one tier below it, and the
    // suite field (0 suite 1, 1 suite 2).
    CFrFeaturePreviewBus(const CDeviceID& did, const CFrameID& fid, uint32_t suite);
    ~CFrFeaturePreviewBus() override;

    // No child tiers.
    uint32_t deliver(CFrameMsg& msg) override;
    // Registration; 17 rebinds the crosspoint to the suite in mArg[0] (1);
    // 28 exchanges the preview state (1; 0 without its record); anything
    // else is not supported (7).
    uint32_t processMsg(CFrameMsg& msg) override;

    // 4158 kPIDIsXptOverride, 4159 kPIDIsBusHeld, 4182 kPIDPreview, 4183
    // kPIDPvwPri, 4184 kPIDIsPvwPriActive; null for any other PID. Only the
    // PID is looked at.
    CParam* getParamByPID(uint16_t pid, uint32_t deviceValue, int16_t cpid);
    // The set goes to the parameter of its PID; another PID answers 0xFFFF
    // and changes nothing.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;

    uint32_t getSuite() const { return mSuite; }
    // The crosspoint: the shown source (the priority source while the
    // priority preview is active) as the suite's physical source; both
    // inputs are its video input.
    uint16_t getVideoInput(CSystemConfig* config) override;
    uint16_t getKeyInput(CSystemConfig* config) override { return getVideoInput(config); }
    uint16_t getVideoSource() override;
    uint16_t getKeySource() override { return getVideoSource(); }

    // Whether the PID is one of the five.
    static bool isPreviewBusPID(uint16_t pid);

private:
    uint32_t mSuite;
    // In construction order.
    CParamBool mIsPvwPriActive;
    CParamBool mIsBusHeld;
    CParamBool mIsXptOverride;
    CParamUInt16 mPvwPri;
    CParamUInt16 mPreview;
};
