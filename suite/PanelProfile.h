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
    // The bus machine control follows until one is set (kDIDMEBkgd with
    // fields 3, 1, 0), stored as it is.
    static constexpr uint32_t kDefaultMachineControlBus = 0x04000013;

    CPanelProfile(const CDeviceID& did, const CFrameID& fid);
    ~CPanelProfile() override;
    CPanelProfile(const CPanelProfile&) = delete;
    CPanelProfile& operator=(const CPanelProfile&) = delete;

    // Sections of the stored file a load leaves alone (the section mask);
    // 0x10 and 0x20 are the bus latches' own (CBusLatchPrefs).
    static constexpr uint16_t kSkipButtonMaps = 0x01, kSkipColors = 0x02, kSkipSourceColors = 0x04,
                              kSkipOffsets = 0x08, kSkipUserInteraction = 0x40, kSkipAuxMaps = 0x80;
    static bool fieldMaskIsClear(uint16_t word, uint16_t mask) { return (word & mask) == 0; }

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration, the colour corrector's value questions, panel sets
    // (under the profile's mutex), list sets, the parameter and list
    // lookups, events, the active machine-control bus (custom actions 0 to
    // 2), the changed query and the stored file's saves and loads.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The stored file's contents under the profile's element; a load of a
    // null element runs as if every part were missing.
    void save(CNVXmlNodeRef element);
    void load(CNVXmlNodeRef element);
    void writeXml(CNVXmlNodeRef element) override { save(element); }
    void readXml(CNVXmlNodeRef element) override { load(element); }

    // Stores the control unit of the bus and answers it; the profile counts
    // as changed.
    uint32_t setActiveMachineControlBus(uint32_t bus);
    // Whether the bus's control unit is the stored one: two buses of one
    // unit are the same bus here.
    bool isActiveMachineControlBus(uint32_t bus) const;

    using CFrFeatureContainer::enjoyEvent;
    // Taken and left alone: the profile has no event of its own.
    void enjoyEvent(CpiEventData*) override {}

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

    uint32_t getActiveMachineControlBus() const { return mActiveMachineControlBusID.load(); }
    // kPIDRGBColorCorrectorMode and the three coupling masks; 0 for another
    // PID.
    uint16_t getColorCorrectorPreference(uint16_t pid) const;

    bool isChanged() const { return mChanged.load(); }
    // For tests: runs inside the changed query, once the flag is read.
    static void (*sChangedQueryHook)();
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
    // Source 1 to 250, else null; null too once a panel removed its item.
    // Under the list's mutex.
    CListItemSourceAliasSourceColor* getSourceColor(int n) const;
    CKeyedListObj& getSourceColorList() { return mLogicalSourceColors; }
    CParamState& getColorScheme() { return mPanelColorScheme; }
    CParamPanelColor& getOnAirColor() { return mPanelOnAirColor; }
    CParamState& getWhatSurfaceAmI() { return mWhatSurfaceAmI; }
    CParamState& getCurrentPanelRegister() { return mCurrentPanelRegister; }
    CParamFloat& getShowKeyTimeout() { return mShowKeyTimeout; }
    CParamBool& getDisplayLumaKeyAsClipGain() { return mDisplayLumaKeyAsClipGain; }
    CParamState& getMacroAttachMode() { return mMacroAttachMode; }
    CParamUInt16& getMacroCurrentAttach() { return mMacroCurrentAttach; }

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
    // The value of the state-record field "ActiveMachineControlBusID"
    // (default 0): every bus thread asks it on each source change.
    std::atomic<uint32_t> mActiveMachineControlBusID{0};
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
    // Set on the panel and bus threads, read and cleared in one step by the
    // file task's changed query.
    std::atomic<bool> mChanged{false};
};
