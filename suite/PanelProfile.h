// The preferences of one control-panel surface: button colours and colour
// schemes, display intensities, transition display and key display
// options, macro attach options, the colour corrector's coupling, the
// crossbar and aux button maps, the bus latch settings, the stripes' macro
// and E-MEM offsets, the machine-control assignments, the logical sources'
// colours and the active machine-control bus (only profile 0's is used).
// Apart from the colour corrector's values and that bus, the frame only
// stores these, issues their changes and saves and loads them. State
// settings wrap over their range, numbers clamp.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ParamStateCounted.h"
#include "api/cpi/ParamTypes.h"
#include "emem/AdtParam.h"
#include "frame/runtime/SyncObjects.h"
#include "suite/AuxButtonToBusPrefs.h"
#include "suite/BusLatchPrefs.h"
#include "suite/CrossbarButtonMappingPrefs.h"

class CListItemSourceAliasSourceColor;

// A colour a panel lights a button in, as a text the panel interprets.
class CParamPanelColor : public CParamString {
public:
    CParamPanelColor(uint16_t pid, const char* def, const char* name = "") : CParamString(pid, false, def, name) {}
};

class CPanelProfile : public CFrFeatureXmlContainer, public CPanelPrefsChangeIface {
public:
    static constexpr int kCrossbars = 6, kCrossbarTypes = 3, kGlobalButtons = 13, kMEs = 5, kMEBuses = 4,
                         kLatchBuses = 10, kStripes = 5, kEMemStripes = 4, kRows = 4, kShifts = 4,
                         kMachineAssignments = 8, kSources = 250;
    static constexpr int kOffsets = kStripes * kRows * kShifts, kEMemOffsets = kEMemStripes * kRows * kShifts;
    // The bus machine control follows until one is set: M/E 1's background
    // A bus.
    static constexpr uint32_t kDefaultMachineControlBus = 0x04000013;

    CPanelProfile(const CDeviceID& did, const CFrameID& fid);
    ~CPanelProfile() override;
    CPanelProfile(const CPanelProfile&) = delete;
    CPanelProfile& operator=(const CPanelProfile&) = delete;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration; panel sets (under the profile's mutex), list sets and
    // the parameter and list lookups through the registry. Custom action 0
    // stores the first value as the active machine-control bus, 1 answers
    // it (type code 3), 2 answers whether the first value is it (type code
    // 6). A value query (op type 2) of the colour-corrector preferences
    // answers the value in argument word 0 with its data type (0 the mode,
    // 1 a coupling mask); 8 for any other PID.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Reached only by the colour scheme, registered with the profile as its
    // delegate: the scheme as sent recolours the buttons and buses, then
    // the parameter takes the set by its own rule (wrapping into 0 to 2).
    uint16_t setAbs(CPISetData* setData) override;
    // A set of the source colours marks the profile changed; the registry
    // applies it.
    bool setList(CListObj* list, CListChange* listData) override;
    // A crossbar map's mapping changed.
    void prefsChanged() override { mChanged.store(true); }

    void applyColorScheme(int16_t scheme);
    static const char* getGlobalButtonColor(int16_t scheme, int button);
    static const char* getMEBusColor(int16_t scheme, int me, int bus);
    // Stamps item n (1 to 250) with its number and default colour.
    void setDefaultSourceColor(int n);

    uint32_t getActiveMachineControlBus() const { return mActiveMachineControlBusID.value; }
    // kPIDRGBColorCorrectorMode and the three coupling masks; 0 for another
    // PID.
    uint16_t getColorCorrectorPreference(uint16_t pid) const;

    bool isChanged() const { return mChanged.load(); }
    uint16_t getSectionMask() const { return mSectionMask; }
    const char* getMutexName() const { return mMutexName.c_str(); }
    CMutex& getMutex() { return mMutex; }

    // The members, null for a slot whose creation failed or out of range.
    CCrossbarButtonMappingPrefs* getCrossbarMap(int crossbar, int type) const {
        return crossbar >= 0 && crossbar < kCrossbars && type >= 0 && type < kCrossbarTypes
                   ? mpButtonToSourceMappingPrefs[crossbar * kCrossbarTypes + type].get()
                   : nullptr;
    }
    CAuxButtonToBusPrefs* getAuxMap(int type) const {
        return type >= 0 && type < kCrossbarTypes ? mpAuxButtonToBusPrefs[type].get() : nullptr;
    }
    CParamPanelColor* getGlobalButton(int button) const {
        return button >= 0 && button < kGlobalButtons ? mpPanelDisplayGlobalButtons[button].get() : nullptr;
    }
    CParamPanelColor* getMEBusColor(int me, int bus) const {
        return me >= 0 && me < kMEs && bus >= 0 && bus < kMEBuses ? mpPanelDisplayMEBusColors[me * kMEBuses + bus].get()
                                                                    : nullptr;
    }
    // M/E 0 to 4, bus 1 to 10.
    CBusLatchPrefs* getBusLatch(int me, int bus) const {
        return me >= 0 && me < kMEs && bus >= 1 && bus <= kLatchBuses ? mpBusLatchPrefs[me * kLatchBuses + bus - 1].get()
                                                                       : nullptr;
    }
    CBusLatchPrefs& getAuxPanelLatch() { return mAuxPanelLatch; }
    CParamUInt16* getMacroOffset(int stripe, int row, int shift) const {
        return inGrid(kStripes, stripe, row, shift) ? mpMacroOffsets[gridIndex(stripe, row, shift)].get() : nullptr;
    }
    CParamUInt16* getEMemOffset(int stripe, int row, int shift) const {
        return inGrid(kEMemStripes, stripe, row, shift) ? mpEMEMOffsets[gridIndex(stripe, row, shift)].get() : nullptr;
    }
    CParamUInt32* getMachineControlAssignment(int i) const {
        return i >= 0 && i < kMachineAssignments ? mpMachineControlAssignments[i].get() : nullptr;
    }
    // Source 1 to 250, else null.
    // Source 1 to 250, else null; null too once a panel removed its item.
    // Under the list's mutex.
    CListItemSourceAliasSourceColor* getSourceColor(int n) const;
    CKeyedListObj& getSourceColorList() { return mLogicalSourceColors; }
    CParamState& getColorScheme() { return mPanelColorScheme; }
    CParamPanelColor& getOnAirColor() { return mPanelOnAirColor; }
    CParamState& getWhatSurfaceAmI() { return mWhatSurfaceAmI; }
    CParamState& getCurrentPanelRegister() { return mCurrentPanelRegister; }
    CParamFloat& getShowKeyTimeout() { return mShowKeyTimeout; }

    // For tests: the child arrays whose slots are left empty, as if their
    // allocation failed (bit 0 crossbar maps, 1 aux maps, 2 global-button
    // colours, 3 bus latches, 4 macro offsets, 5 E-MEM offsets, 6 M/E-bus
    // colours, 7 machine-control assignments).
    static uint32_t sFailSlots;

private:
    static bool inGrid(int stripes, int stripe, int row, int shift) {
        return stripe >= 0 && stripe < stripes && row >= 0 && row < kRows && shift >= 0 && shift < kShifts;
    }
    static int gridIndex(int stripe, int row, int shift) { return (stripe * kRows + row) * kShifts + shift; }

    CParamStateWrapped mPanelColorScheme;
    CParamPanelColor mPanelOnAirColor;
    CParamBool mDisplayLinKeyAsClipGain;
    CParamBool mDisplayLumaKeyAsClipGain;
    CParamBool mDisplayChromaKeyAsClipGain;
    CParamPercent mButtonHighTallyIntensity;
    CParamPercent mButtonLowTallyIntensity;
    CParamPercent mSourceDisplayIntensity;
    CParamPercent mTextDisplayIntensity;
    CParamPercent mMenuDisplayIntensity;
    CParamStateWrapped mPanelTransRateDisplay;
    CParamStateWrapped mPanelTransRatePrevMode;
    CParamStateWrapped mPanelTransCutButtonLayout;
    // The aux panel's, before any of the M/E buses' and built with the
    // profile (mSectionMask is declared ahead of it).
    uint16_t mSectionMask = 0;
    CBusLatchPrefs mAuxPanelLatch;
    CParamFloat mShowKeyTimeout;
    AdtParam<uint32_t> mActiveMachineControlBusID;
    CParamUInt16 mRGBCoupledWithRed;
    CParamUInt16 mRGBCoupledWithGreen;
    CParamUInt16 mRGBCoupledWithBlue;
    CParamStateWrapped mRGBColorCorrectorMode;
    CParamBool mMacroEnableAttach;
    CParamBool mMacroShowAttach;
    CParamStateWrapped mMacroAttachMode;
    CParamUInt16 mMacroCurrentAttach;
    CParamUInt32 mMenuDPOP;
    CParamUInt32 mMenuSPOP;
    CParamStateWrapped mWhatSurfaceAmI;
    CKeyedListObj mLogicalSourceColors;
    // Every set is issued again, even at the same value.
    CParamStateWrapping<CParamIssuedBySetCount<CParamState>> mCurrentPanelRegister;

    std::unique_ptr<CCrossbarButtonMappingPrefs> mpButtonToSourceMappingPrefs[kCrossbars * kCrossbarTypes];
    std::unique_ptr<CAuxButtonToBusPrefs> mpAuxButtonToBusPrefs[kCrossbarTypes];
    std::unique_ptr<CParamPanelColor> mpPanelDisplayGlobalButtons[kGlobalButtons];
    std::unique_ptr<CBusLatchPrefs> mpBusLatchPrefs[kMEs * kLatchBuses];
    std::unique_ptr<CParamUInt16> mpMacroOffsets[kOffsets];
    std::unique_ptr<CParamUInt16> mpEMEMOffsets[kEMemOffsets];
    std::unique_ptr<CParamPanelColor> mpPanelDisplayMEBusColors[kMEs * kMEBuses];
    std::unique_ptr<CParamUInt32> mpMachineControlAssignments[kMachineAssignments];
    // The list keys of the sources' items, entry 0 empty: keys rather than
    // pointers, since a panel's list change may remove an item.
    uint32_t mSourceColorKeys[kSources + 1] = {};

    std::string mMutexName;
    CMutex mMutex;
    // Set on the panel threads, read by the file task.
    std::atomic<bool> mChanged{false};
};
