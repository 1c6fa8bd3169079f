#include "suite/PanelProfile.h"

#include <iostream>
#include <new>
#include <sstream>

#include "api/cpi/DeviceIDNames.h"
#include "api/cpi/ListChange.h"
#include "api/cpi/ListObj.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/PanelColourNames.h"
#include "nv/ListItems.h"
#include "nv/ListItemsSources.h"
#include "nv/PISetData.h"
#include "suite/PreferenceFrame.h"

uint32_t CPanelProfile::sFailSlots = 0;

namespace {

// Type codes of a message's typed values.
constexpr uint32_t kTypeU32 = 3;
constexpr uint32_t kTypeBool = 6;
// Data types of the colour-corrector preferences' answers.
constexpr uint32_t kTypeColorCorrectorMode = 0;
constexpr uint32_t kTypeCouplingMask = 1;

enum Slot { kSlotCrossbar, kSlotAux, kSlotGlobal, kSlotLatch, kSlotMacro, kSlotEMem, kSlotMEBus, kSlotMachine };

template <class T, class... Args>
T* makeSlot(Slot slot, Args&&... args) {
    if (CPanelProfile::sFailSlots & (1u << slot)) return nullptr;
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

// "Error: new failed on <member> <indices> PanelProfile::PanelProfile", one
// write.
void reportNewFailed(const char* member, const std::string& indices) {
    std::ostringstream line;
    line << "Error: new failed on " << member << " " << indices << " PanelProfile::PanelProfile\n";
    std::cout << line.str() << std::flush;
}

std::string offsetName(uint16_t pid, int stripe, int row, int shift) {
    return preferences::elementName(pid, "Stripe_" + std::to_string(stripe + 1) + "_Row_" + std::to_string(row + 1) +
                                             "_Shift_" + std::to_string(shift + 1));
}

}  // namespace

CPanelProfile::CPanelProfile(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureXmlContainer(did, fid, "PanelProfileSettings", "1"),
      mPanelColorScheme(kPIDPanelColorScheme, false, 0, 0, 2),
      mPanelOnAirColor(kPIDPanelOnAirColor, panelcolour::kOnAirColour),
      mDisplayLinKeyAsClipGain(kPIDDisplayLinKeyAsClipGain, false, false),
      mDisplayLumaKeyAsClipGain(kPIDDisplayLumaKeyAsClipGain, false, true),
      mDisplayChromaKeyAsClipGain(kPIDDisplayChromaKeyAsClipGain, false, false),
      mButtonHighTallyIntensity(kPIDButtonHighTallyIntensity, false, 0.8f, 0.3f, 1.0f),
      mButtonLowTallyIntensity(kPIDButtonLowTallyIntensity, false, 0.4f, 0.1f, 0.75f),
      mSourceDisplayIntensity(kPIDSourceDisplayIntensity, false, 0.6f, 0.1f, 1.0f),
      mTextDisplayIntensity(kPIDTextDisplayIntensity, false, 0.6f, 0.1f, 1.0f),
      mMenuDisplayIntensity(kPIDMenuDisplayIntensity, false, 0.6f, 0.1f, 1.0f),
      mPanelTransRateDisplay(kPIDPanelTransRateDisplay, false, 0, 0, 1),
      mPanelTransRatePrevMode(kPIDPanelTransRatePrevMode, false, 0, 0, 1),
      mPanelTransCutButtonLayout(kPIDPanelTransCutButtonLayout, false, 0, 0, 1),
      mAuxPanelLatch(CDeviceID::makeSurfaceAuxPnlID(did, 0), mObjMap, mSectionMask),
      mShowKeyTimeout(kPIDShowKeyTimeout, false, 0.0f, 0.0f, 60.0f),
      mActiveMachineControlBusID(0u, "ActiveMachineControlBusID"),
      mRGBCoupledWithRed(kPIDRGBColorComponentsCoupledWithRed, false, 0, 0, 6),
      mRGBCoupledWithGreen(kPIDRGBColorComponentsCoupledWithGreen, false, 0, 0, 6),
      mRGBCoupledWithBlue(kPIDRGBColorComponentsCoupledWithBlue, false, 0, 0, 6),
      mRGBColorCorrectorMode(kPIDRGBColorCorrectorMode, false, 0, -32768, 32767),
      mMacroEnableAttach(kPIDMacroEnableAttach, false, false),
      mMacroShowAttach(kPIDMacroShowAttach, false, false),
      mMacroAttachMode(kPIDMacroAttachMode, false, -1, -32768, 32767),
      mMacroCurrentAttach(kPIDMacroCurrentAttach, false, 65535, 0, 65535),
      mMenuDPOP(kPIDMenuDPOP, false, 0, 0, 0xFFFFFFFFu),
      mMenuSPOP(kPIDMenuSPOP, false, 0, 0, 0xFFFFFFFFu),
      mWhatSurfaceAmI(kPIDWhatSurfaceAmI, false, 0, 0, 4),
      mLogicalSourceColors(kLIDSourceAliasSourceColor, 1, did),
      mCurrentPanelRegister(kPIDCurrentPanelRegister, false, 99, 0, 99),
      mMutexName(frfeature::mutexName("PanelProfile", did)),
      mMutex(false, mMutexName.c_str()) {
    mName = "CPanelProfile";
    mWhatSurfaceAmI.set(int16_t(did.getIDValue() & 0xFu));

    for (int c = 0; c < kCrossbars; ++c)
        for (int t = 0; t < kCrossbarTypes; ++t) {
            CCrossbarButtonMappingPrefs* map = makeSlot<CCrossbarButtonMappingPrefs>(
                kSlotCrossbar, CDeviceID::makePanelMappingID(did, uint32_t(c), uint32_t(t)), mObjMap,
                *static_cast<CPanelPrefsChangeIface*>(this), t);
            mpButtonToSourceMappingPrefs[c * kCrossbarTypes + t].reset(map);
            if (!map) {
                reportNewFailed("mpButtonToSourceMappingPrefs", std::to_string(c));
                continue;
            }
            map->setIDText("Crossbar " + std::to_string(c) + "," + crossbarTypeName(t));
        }
    for (int t = 0; t < kCrossbarTypes; ++t) {
        CAuxButtonToBusPrefs* map =
            makeSlot<CAuxButtonToBusPrefs>(kSlotAux, CDeviceID::makeSurfaceAuxDelegID(did, uint32_t(t)), mObjMap);
        mpAuxButtonToBusPrefs[t].reset(map);
        if (!map) {
            reportNewFailed("mpAuxButtonToBusPrefs", std::to_string(t));
            continue;
        }
        map->setIDText(crossbarTypeName(t));
    }
    for (int i = 0; i < kGlobalButtons; ++i) {
        const std::string name = preferences::elementName(kPIDPanelGlobalColor, std::to_string(i + 1));
        CParamPanelColor* color =
            makeSlot<CParamPanelColor>(kSlotGlobal, kPIDPanelGlobalColor, panelcolour::kPanelGlobalColour, name.c_str());
        mpPanelDisplayGlobalButtons[i].reset(color);
        if (!color) {
            reportNewFailed("mpPanelDisplayGlobalButtons", std::to_string(i));
            continue;
        }
        mObjMap.registerObj(CDeviceID::makePanelGlobalButtonsID(did, uint32_t(i)), color, this);
    }
    for (int m = 0; m < kMEs; ++m) {
        const CDeviceID me = CDeviceID::makeSurfaceMEID(did, uint32_t(m));
        for (int b = 1; b <= kLatchBuses; ++b) {
            CBusLatchPrefs* latch =
                makeSlot<CBusLatchPrefs>(kSlotLatch, CDeviceID::makeSurfaceMEBusID(me, uint32_t(b)), mObjMap, mSectionMask);
            mpBusLatchPrefs[m * kLatchBuses + b - 1].reset(latch);
            if (!latch) reportNewFailed("mpBusLatchPrefs", std::to_string(m) + ", " + std::to_string(b));
        }
    }
    for (int stripe = 0; stripe < kStripes; ++stripe)
        for (int row = 0; row < kRows; ++row)
            for (int shift = 0; shift < kShifts; ++shift) {
                const std::string position =
                    std::to_string(stripe) + ", " + std::to_string(row) + ", " + std::to_string(shift);
                const CDeviceID at = CDeviceID::makePanelOffsetsID(did, uint32_t(stripe), uint32_t(row), uint32_t(shift));
                const int k = gridIndex(stripe, row, shift);
                const std::string macroName = offsetName(kPIDPanelMacroOffset, stripe, row, shift);
                CParamUInt16* macro = makeSlot<CParamUInt16>(kSlotMacro, kPIDPanelMacroOffset, false, uint16_t(1),
                                                             uint16_t(1), uint16_t(1000), macroName.c_str());
                mpMacroOffsets[k].reset(macro);
                if (macro) mObjMap.registerObj(at, macro, this);
                else reportNewFailed("mpMacroOffsets", position);
                if (stripe >= kEMemStripes) continue;
                const std::string ememName = offsetName(kPIDPanelEMEMOffset, stripe, row, shift);
                CParamUInt16* emem = makeSlot<CParamUInt16>(kSlotEMem, kPIDPanelEMEMOffset, false, uint16_t(0),
                                                            uint16_t(0), uint16_t(999), ememName.c_str());
                mpEMEMOffsets[k].reset(emem);
                if (emem) mObjMap.registerObj(at, emem, this);
                else reportNewFailed("mpEMEMOffsets", position);
            }
    for (int m = 0; m < kMEs; ++m)
        for (int k = 0; k < kMEBuses; ++k) {
            const std::string name = preferences::elementName(
                kPIDPanelMEBusColor, "ME_" + std::to_string(m + 1) + "_BusNum_" + std::to_string(k + 1));
            CParamPanelColor* color =
                makeSlot<CParamPanelColor>(kSlotMEBus, kPIDPanelMEBusColor, panelcolour::kPanelGlobalColour, name.c_str());
            mpPanelDisplayMEBusColors[m * kMEBuses + k].reset(color);
            if (!color) {
                reportNewFailed("mpPanelDisplayMEBusColors", std::to_string(m) + ", " + std::to_string(k));
                continue;
            }
            mObjMap.registerObj(CDeviceID::makePanelStripeMEBussesID(did, uint32_t(m), uint32_t(k)), color, this);
        }
    for (int i = 0; i < kMachineAssignments; ++i) {
        const std::string name = preferences::elementName(kPIDPanelMachineCntrlAssignment, std::to_string(i + 1));
        CParamUInt32* assignment = makeSlot<CParamUInt32>(kSlotMachine, kPIDPanelMachineCntrlAssignment, false, 0u, 0u,
                                                          0xFFFFFFFFu, name.c_str());
        mpMachineControlAssignments[i].reset(assignment);
        if (!assignment) {
            reportNewFailed("mpMachineControlAssignments", std::to_string(i));
            continue;
        }
        mObjMap.registerObj(CDeviceID::makePanelMachineCntrlAssignmentsID(did, uint32_t(i)), assignment, this);
    }

    if (!CListItemFactory::getInstance().hasPrototype(kLIDSourceAliasSourceColor)) registerListItemPrototypes();
    mObjMap.registerList(&mLogicalSourceColors, this);
    {
        CListGuard lock(mLogicalSourceColors);
        CListItemSourceAliasSourceColor blank;
        for (int n = 1; n <= kSources; ++n) {
            if (CListItem* item = mLogicalSourceColors.insert(0, &blank)) mSourceColorKeys[n] = item->getKey();
            setDefaultSourceColor(n);
        }
    }

    mObjMap.registerFeatureObj(did, &mPanelColorScheme, this);
    CParam* const registered[] = {
        &mPanelOnAirColor,          &mDisplayLinKeyAsClipGain, &mDisplayLumaKeyAsClipGain, &mDisplayChromaKeyAsClipGain,
        &mShowKeyTimeout,           &mButtonHighTallyIntensity, &mButtonLowTallyIntensity, &mSourceDisplayIntensity,
        &mTextDisplayIntensity,     &mMenuDisplayIntensity,    &mPanelTransRateDisplay,    &mPanelTransRatePrevMode,
        &mPanelTransCutButtonLayout, &mRGBCoupledWithRed,      &mRGBCoupledWithGreen,      &mRGBCoupledWithBlue,
        &mRGBColorCorrectorMode,    &mMacroEnableAttach,       &mMacroShowAttach,          &mMacroAttachMode,
        &mMacroCurrentAttach,       &mMenuDPOP,                &mMenuSPOP,                 &mWhatSurfaceAmI,
        &mCurrentPanelRegister};
    for (CParam* p : registered) mObjMap.registerObj(did, p, this);

    mActiveMachineControlBusID.value = kDefaultMachineControlBus;
    applyColorScheme(mPanelColorScheme.get());
    mChanged.store(false);
}

CPanelProfile::~CPanelProfile() {
    for (auto& p : mpButtonToSourceMappingPrefs) p.reset();
    for (auto& p : mpAuxButtonToBusPrefs) p.reset();
    for (auto& p : mpPanelDisplayGlobalButtons) p.reset();
    for (auto& p : mpBusLatchPrefs) p.reset();
    for (int k = 0; k < kOffsets; ++k) {
        mpMacroOffsets[k].reset();
        if (k < kEMemOffsets) mpEMEMOffsets[k].reset();
    }
    for (auto& p : mpPanelDisplayMEBusColors) p.reset();
    for (auto& p : mpMachineControlAssignments) p.reset();
    mObjMap.unregisterList(&mLogicalSourceColors);
    CListGuard lock(mLogicalSourceColors);
    mLogicalSourceColors.clear();
}

// ---- colours ----

const char* CPanelProfile::getGlobalButtonColor(int16_t scheme, int button) {
    using namespace panelcolour;
    static const char* const kScheme0[kGlobalButtons] = {
        kButtonCategory0Colour, kButtonCategory1Colour, kButtonCategory2Colour, kButtonCategory3Colour,
        kButtonCategory4Colour, kButtonCategory5Colour, kCategoryColourC,       kCategoryColourC,
        kPanelGlobalColour,     kCategoryColourB,       kCategoryColourA,       kCategoryColourB,
        kCategoryColourD};
    if (button < 0 || button >= kGlobalButtons) return kFallbackColour;
    if (scheme == 0) return kScheme0[button];
    // Scheme 1 keeps only the category colours of the first six buttons.
    if (scheme == 1 && button <= 5) return kScheme0[button];
    return kFallbackColour;
}

const char* CPanelProfile::getMEBusColor(int16_t scheme, int me, int bus) {
    using namespace panelcolour;
    static const char* const kScheme0[kMEs][2] = {{kME1Colour, kME1LightColour},
                                                  {kME2Colour, kME2LightColour},
                                                  {kME3Colour, kME3LightColour},
                                                  {kME4Colour, kME4LightColour},
                                                  {kME5Colour, kME5LightColour}};
    if (scheme != 0 || me < 0 || me >= kMEs || (bus != 0 && bus != 2)) return kFallbackColour;
    return kScheme0[me][bus / 2];
}

void CPanelProfile::applyColorScheme(int16_t scheme) {
    for (int i = 0; i < kGlobalButtons; ++i)
        if (CParamPanelColor* color = mpPanelDisplayGlobalButtons[i].get())
            color->setValueLocked(getGlobalButtonColor(scheme, i));
    for (int m = 0; m < kMEs; ++m)
        for (int k = 0; k < kMEBuses; ++k)
            if (CParamPanelColor* color = mpPanelDisplayMEBusColors[m * kMEBuses + k].get())
                color->setValueLocked(getMEBusColor(scheme, m, k));
}

CListItemSourceAliasSourceColor* CPanelProfile::getSourceColor(int n) const {
    if (n < 1 || n > kSources || mSourceColorKeys[n] == 0) return nullptr;
    return dynamic_cast<CListItemSourceAliasSourceColor*>(mLogicalSourceColors.findItem(mSourceColorKeys[n]));
}

bool CPanelProfile::setList(CListObj*, CListChange* listData) {
    if (listData && listData->mListID == kLIDSourceAliasSourceColor) mChanged.store(true);
    return false;
}

void CPanelProfile::setDefaultSourceColor(int n) {
    CListItemSourceAliasSourceColor* item = getSourceColor(n);
    if (!item) return;
    item->mAliasID = uint16_t(n);
    // Each M/E's A bus carries its M/E's colour.
    static const char* const kMEColours[kMEs] = {panelcolour::kME1Colour, panelcolour::kME2Colour,
                                                 panelcolour::kME3Colour, panelcolour::kME4Colour,
                                                 panelcolour::kME5Colour};
    const int offset = n - 201;
    const bool meA = offset >= 0 && offset % 6 == 0 && offset / 6 < kMEs;
    item->setColor(meA ? kMEColours[offset / 6] : panelcolour::kNoColour);
}

uint16_t CPanelProfile::setAbs(CPISetData* setData) {
    if (setData == nullptr || setData->getPID() != kPIDPanelColorScheme) return kIOCFail;
    applyColorScheme(int16_t(setData->getUInt16()));
    return mPanelColorScheme.setAbs(setData);
}

uint16_t CPanelProfile::getColorCorrectorPreference(uint16_t pid) const {
    switch (pid) {
    case kPIDRGBColorCorrectorMode:
        return uint16_t(mRGBColorCorrectorMode.get());
    case kPIDRGBColorComponentsCoupledWithRed:
        return mRGBCoupledWithRed.get();
    case kPIDRGBColorComponentsCoupledWithGreen:
        return mRGBCoupledWithGreen.get();
    case kPIDRGBColorComponentsCoupledWithBlue:
        return mRGBCoupledWithBlue.get();
    default:
        return 0;
    }
}

// ---- messages ----

uint32_t CPanelProfile::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CPanelProfile::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeGetParamValue:
        switch (msg.mPID) {
        case kPIDRGBColorCorrectorMode:
            msg.mArgType = kTypeColorCorrectorMode;
            break;
        case kPIDRGBColorComponentsCoupledWithRed:
        case kPIDRGBColorComponentsCoupledWithGreen:
        case kPIDRGBColorComponentsCoupledWithBlue:
            msg.mArgType = kTypeCouplingMask;
            break;
        default:
            return kIOCParamPIDNotInFeature;
        }
        msg.mArg[0] = getColorCorrectorPreference(msg.mPID);
        return kIOCSuccess;
    case kIOCOpTypeSetParam: {
        uint32_t result = kIOCFail;
        {
            CSyncGuard guard(mMutex, INFINITE);
            result = setParamValue(msg);
        }
        // The register a panel shows is no saved preference.
        if (msg.mDataType == kMsgDataSetData && msg.mSetData && msg.mSetData->getPID() != kPIDCurrentPanelRegister)
            mChanged.store(true);
        return result;
    }
    case kIOCOpTypeSetList:
        if (msg.mDataType == kMsgDataListData && msg.mListData) msg.mListData->mDeviceID = msg.mTargetDID;
        return setListValue(msg);
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        msg.mResultList = mObjMap.findList(int32_t(int16_t(msg.mArg[0])), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                           uint32_t(msg.mCPID));
        return msg.mResultList ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeOpActionCustom:
        switch (msg.mCustomAction) {
        case 0:
            mActiveMachineControlBusID.value = msg.mArg[0];
            return kIOCSuccess;
        case 1:
            msg.mArg[0] = mActiveMachineControlBusID.value;
            msg.mArgType = kTypeU32;
            return kIOCSuccess;
        case 2:
            msg.mArg[0] = msg.mArg[0] == mActiveMachineControlBusID.value ? 1 : 0;
            msg.mArgType = kTypeBool;
            return kIOCSuccess;
        default:
            return kIOCOpTypeNotSupported;
        }
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}
