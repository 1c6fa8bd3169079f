/*
 * Holds the state of one panel surface, answers the messages sent to it, and writes and reads its
 * stored form. The constructor fills arrays of child objects, registers parameters and the
 * source-colour list with mObjMap, and then gives the buttons their scheme colours. Messages enter
 * through deliver and are decided in processMsg, which passes sets on, answers queries and starts
 * saves and loads. Changes gather in the atomic flag mChanged, which the dirty query takes and
 * clears. A load sets mSectionMask first, because load reads it to decide which sections to leave
 * alone. A child slot may be null, so the loops over the arrays test each pointer.
 */
#include "suite/PanelProfile.h"

#include <iostream>
#include <new>
#include <sstream>

#include "api/cpi/DeviceIDNames.h"
#include "api/cpi/ListChange.h"
#include "api/cpi/ListObj.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/PanelColourNames.h"
#include "emem/AdtParam.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/ListItems.h"
#include "nv/ListItemsSources.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "suite/PreferenceFrame.h"

// Read only by makeSlot, so a bit has to be set before a profile is constructed to have an effect.
// It is static and applies to profiles built while it is set.
uint32_t CPanelProfile::sFailSlots = 0;
void (*CPanelProfile::sChangedQueryHook)() = nullptr;

namespace {

// Type codes of a message's typed values.
constexpr uint32_t kTypeU32 = 3;
constexpr uint32_t kTypeBool = 6;
// Data types of the colour-corrector preferences' answers.
constexpr uint32_t kTypeColorCorrectorMode = 0;
constexpr uint32_t kTypeCouplingMask = 1;

// Each enumerator's position is its bit number in sFailSlots: kSlotLatch is 3, so a mask of 0x08
// leaves the bus latches empty. Reordering the names changes what existing masks select.
enum Slot { kSlotCrossbar, kSlotAux, kSlotGlobal, kSlotLatch, kSlotMacro, kSlotEMem, kSlotMEBus, kSlotMachine };

// Creates one child, or returns null when its slot's bit is set in sFailSlots or when memory runs
// out. The nothrow form turns a failed allocation into null, so the constructor can report it and
// go on with the remaining children. An exception from T's own constructor would still pass
// through.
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

// The control unit the directory records for a bus; the directory's
// answer for an unknown one.
uint32_t controlUnitOf(uint32_t bus) {
    // Starts from the value of a default-constructed ID, which is what comes back when there is no
    // ResourceMgr instance to ask.
    uint32_t unit = CDeviceID().getIDValue();
    if (ResourceMgr* router = ResourceMgr::instance()) router->mapToLogicalDID(bus, unit);
    return unit;
}

// The state-record field of the active machine-control bus as stored.
AdtParam<uint32_t> activeBusField(uint32_t value) {
    // Save and load both build the field here, so the element name and the default of 0 cannot
    // drift apart between them.
    AdtParam<uint32_t> field(0u, "ActiveMachineControlBusID");
    field.value = value;
    return field;
}

// The indices count from 0 and the names from 1: stripe 0, row 2, shift 3 gives
// "Stripe_1_Row_3_Shift_4". Macro and E-MEM offsets at one position differ only in the PID passed
// in. The name is what ties a stored value to its position, so a changed format no longer matches
// files written before.
std::string offsetName(uint16_t pid, int stripe, int row, int shift) {
    return preferences::elementName(pid, "Stripe_" + std::to_string(stripe + 1) + "_Row_" + std::to_string(row + 1) +
                                             "_Shift_" + std::to_string(shift + 1));
}

}  // namespace

// The order in the body matters. The children exist before applyColorScheme walks their slots, the
// source list is filled under its own lock, and the changed flag is cleared last so that building
// a profile does not itself count as a change.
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
    // A bool's factory default is false unless given: the stored file
    // leaves this one out at true, and a file without it gives true.
    mDisplayLumaKeyAsClipGain.CParamValue<bool>::setDefault(true);
    // Takes the lowest four bits of the device ID: an ID ending in hex digit 2 gives 2. The
    // parameter's own range is 0 to 4.
    mWhatSurfaceAmI.set(int16_t(did.getIDValue() & 0xFu));

    for (int c = 0; c < kCrossbars; ++c)
        for (int t = 0; t < kCrossbarTypes; ++t) {
            CCrossbarButtonMappingPrefs* map = makeSlot<CCrossbarButtonMappingPrefs>(
                kSlotCrossbar, CDeviceID::makePanelMappingID(did, uint32_t(c), uint32_t(t)), mObjMap,
                *static_cast<CPanelPrefsChangeIface*>(this), t);
            // The slot takes ownership even when the pointer is null, and the null test follows.
            // Crossbar 2 with type 1 lands at 2 * 3 + 1 = 7, the same sum getCrossbarMap uses. The
            // map was also handed this profile as its CPanelPrefsChangeIface, whose prefsChanged
            // sets mChanged.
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
        // The stored name counts from 1 while the array and the device ID count from 0, so button
        // 0 is stored under number 1.
        const std::string name = preferences::elementName(kPIDPanelGlobalColor, std::to_string(i + 1));
        CParamPanelColor* color =
            makeSlot<CParamPanelColor>(kSlotGlobal, kPIDPanelGlobalColor, panelcolour::kPanelGlobalColour, name.c_str());
        mpPanelDisplayGlobalButtons[i].reset(color);
        if (!color) {
            reportNewFailed("mpPanelDisplayGlobalButtons", std::to_string(i));
            continue;
        }
        // Reached only for a colour that was created; a failed slot is never registered. The map
        // keeps a plain pointer, while ownership stays with the array.
        mObjMap.registerObj(CDeviceID::makePanelGlobalButtonsID(did, uint32_t(i)), color, this);
    }
    for (int m = 0; m < kMEs; ++m) {
        const CDeviceID me = CDeviceID::makeSurfaceMEID(did, uint32_t(m));
        // Buses count from 1 here, hence the - 1 in the index: M/E 2, bus 3 is 2 * 10 + 3 - 1 =
        // 22. getBusLatch repeats this sum and must change together with it.
        for (int b = 1; b <= kLatchBuses; ++b) {
            CBusLatchPrefs* latch =
                makeSlot<CBusLatchPrefs>(kSlotLatch, CDeviceID::makeSurfaceMEBusID(me, uint32_t(b)), mObjMap, mSectionMask);
            // The latches, like the crossbar and aux maps, receive mObjMap through their
            // constructor, so no registerObj call follows here as it does for the plain
            // parameters.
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
                // The stripe is the slowest-moving part of the index, so one index fits both
                // offset arrays. Stripe 3, row 3, shift 3 gives (3 * 4 + 3) * 4 + 3 = 63, the last
                // E-MEM entry, and stripe 4 begins at 64.
                const int k = gridIndex(stripe, row, shift);
                const std::string macroName = offsetName(kPIDPanelMacroOffset, stripe, row, shift);
                CParamUInt16* macro = makeSlot<CParamUInt16>(kSlotMacro, kPIDPanelMacroOffset, false, uint16_t(1),
                                                             uint16_t(1), uint16_t(1000), macroName.c_str());
                mpMacroOffsets[k].reset(macro);
                // The macro and E-MEM offsets of one position share the device ID and are told
                // apart by their PID.
                if (macro) mObjMap.registerObj(at, macro, this);
                else reportNewFailed("mpMacroOffsets", position);
                // The E-MEM array has 64 entries, for stripes 0 to 3. Without this test stripe 4
                // would index 64 to 79, past its end.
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
            // Four buses to an M/E: M/E 1, bus 2 is entry 1 * 4 + 2 = 6. The stored name of that
            // entry counts from 1, "ME_2_BusNum_3".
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

    // The factory is shared by the whole process, so a second profile finds the prototype already
    // present and skips the registration.
    if (!CListItemFactory::getInstance().hasPrototype(kLIDSourceAliasSourceColor)) registerListItemPrototypes();
    mObjMap.registerList(&mLogicalSourceColors, this);
    {
        // Held across the whole fill, because setDefaultSourceColor looks items up through
        // getSourceColor, which needs the list's mutex.
        CListGuard lock(mLogicalSourceColors);
        CListItemSourceAliasSourceColor blank;
        for (int n = 1; n <= kSources; ++n) {
            // The key is kept at index n, so a source number indexes the array directly and entry
            // 0 stays unused. If the insertion fails the key remains 0, getSourceColor then
            // answers null, and setDefaultSourceColor does nothing for that source.
            if (CListItem* item = mLogicalSourceColors.insert(0, &blank)) mSourceColorKeys[n] = item->getKey();
            setDefaultSourceColor(n);
        }
    }

    // Registered apart from the parameters below, with the profile as delegate, so that a set of
    // the scheme passes through setAbs and recolours the buttons. Moved into the array below, it
    // would lose that step.
    mObjMap.registerFeatureObj(did, &mPanelColorScheme, this);
    // These are registered under the profile's own device ID and told apart by PID alone, so no
    // two entries may share one. A new parameter of this kind needs an entry here to be found
    // through mObjMap.
    CParam* const registered[] = {
        &mPanelOnAirColor,          &mDisplayLinKeyAsClipGain, &mDisplayLumaKeyAsClipGain, &mDisplayChromaKeyAsClipGain,
        &mShowKeyTimeout,           &mButtonHighTallyIntensity, &mButtonLowTallyIntensity, &mSourceDisplayIntensity,
        &mTextDisplayIntensity,     &mMenuDisplayIntensity,    &mPanelTransRateDisplay,    &mPanelTransRatePrevMode,
        &mPanelTransCutButtonLayout, &mRGBCoupledWithRed,      &mRGBCoupledWithGreen,      &mRGBCoupledWithBlue,
        &mRGBColorCorrectorMode,    &mMacroEnableAttach,       &mMacroShowAttach,          &mMacroAttachMode,
        &mMacroCurrentAttach,       &mMenuDPOP,                &mMenuSPOP,                 &mWhatSurfaceAmI,
        &mCurrentPanelRegister};
    for (CParam* p : registered) mObjMap.registerObj(did, p, this);

    // Stored directly instead of through setActiveMachineControlBus, which would first replace the
    // bus by its control unit and mark the profile changed.
    mActiveMachineControlBusID.store(kDefaultMachineControlBus);
    // The children were created with one common default colour. This replaces it with the colour
    // the starting scheme gives each button and bus.
    applyColorScheme(mPanelColorScheme.get());
    mChanged.store(false);
}

// The children are released in the body, while the registry and the section mask they were built
// with still exist. The source list is unregistered before it is emptied, so a lookup does not
// find it half cleared. The guard, declared last in the body, unlocks at its end, before the list
// member itself is destroyed.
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
    // Tested before the table is read, so a button outside 0 to 12 gets the fallback colour under
    // any scheme.
    if (button < 0 || button >= kGlobalButtons) return kFallbackColour;
    if (scheme == 0) return kScheme0[button];
    // Scheme 1 keeps only the category colours of the first six buttons.
    if (scheme == 1 && button <= 5) return kScheme0[button];
    // Scheme 1 reaches this from button 6 on, and any scheme other than 0 and 1 for every button.
    // Under scheme 1, button 5 still has its category colour and button 6 has the fallback.
    return kFallbackColour;
}

// Only buses 0 and 2 have a colour of their own, and only under scheme 0. Halving the bus number
// picks the column: M/E 1, bus 2 reads row 1, column 1, which is kME2LightColour. Buses 1 and 3
// get the fallback.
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

// Overwrites each existing button and bus colour, including ones set individually. A caller that
// wants to keep individual colours has to write them again afterwards, as load does.
void CPanelProfile::applyColorScheme(int16_t scheme) {
    for (int i = 0; i < kGlobalButtons; ++i)
        if (CParamPanelColor* color = mpPanelDisplayGlobalButtons[i].get())
            color->setValueLocked(getGlobalButtonColor(scheme, i));
    for (int m = 0; m < kMEs; ++m)
        for (int k = 0; k < kMEBuses; ++k)
            if (CParamPanelColor* color = mpPanelDisplayMEBusColors[m * kMEBuses + k].get())
                color->setValueLocked(getMEBusColor(scheme, m, k));
}

// Looks the item up by key on each call, so an item removed from the list shows up as null and not
// as a stale pointer. The cast also gives null for an item of another type. Use the result only
// while the list's lock is held.
CListItemSourceAliasSourceColor* CPanelProfile::getSourceColor(int n) const {
    if (n < 1 || n > kSources || mSourceColorKeys[n] == 0) return nullptr;
    return dynamic_cast<CListItemSourceAliasSourceColor*>(mLogicalSourceColors.findItem(mSourceColorKeys[n]));
}

// A null change or one for another list leaves the flag as it was. The answer is false in every
// case.
bool CPanelProfile::setList(CListObj*, CListChange* listData) {
    if (listData && listData->mListID == kLIDSourceAliasSourceColor) mChanged.store(true);
    return false;
}

// Does nothing when the item is absent. Otherwise it overwrites both the number and the colour, so
// a colour set earlier is lost.
void CPanelProfile::setDefaultSourceColor(int n) {
    CListItemSourceAliasSourceColor* item = getSourceColor(n);
    if (!item) return;
    item->mAliasID = uint16_t(n);
    // Each M/E's A bus carries its M/E's colour.
    static const char* const kMEColours[kMEs] = {panelcolour::kME1Colour, panelcolour::kME2Colour,
                                                 panelcolour::kME3Colour, panelcolour::kME4Colour,
                                                 panelcolour::kME5Colour};
    // Sources 201, 207, 213, 219 and 225 take the colours of M/E 1 to 5: for 225 the offset is 24
    // and 24 / 6 = 4, the last table entry. For 231 the quotient is 5 and the colour is kNoColour.
    // The test for a negative offset is needed because source 195 gives -6, which also divides
    // evenly by 6 and would index the table at -1.
    const int offset = n - 201;
    const bool meA = offset >= 0 && offset % 6 == 0 && offset / 6 < kMEs;
    item->setColor(meA ? kMEColours[offset / 6] : panelcolour::kNoColour);
}

uint16_t CPanelProfile::setAbs(CPISetData* setData) {
    // Refused before anything is recoloured, so a null or a set for another PID leaves the colours
    // untouched.
    if (setData == nullptr || setData->getPID() != kPIDPanelColorScheme) return kIOCFail;
    applyColorScheme(int16_t(setData->getUInt16()));
    return mPanelColorScheme.setAbs(setData);
}

uint16_t CPanelProfile::getColorCorrectorPreference(uint16_t pid) const {
    switch (pid) {
    case kPIDRGBColorCorrectorMode:
        // The mode is signed and travels as its 16-bit pattern: -1 is answered as 65535, and the
        // receiver has to convert it back.
        return uint16_t(mRGBColorCorrectorMode.get());
    case kPIDRGBColorComponentsCoupledWithRed:
        return mRGBCoupledWithRed.get();
    case kPIDRGBColorComponentsCoupledWithGreen:
        return mRGBCoupledWithGreen.get();
    case kPIDRGBColorComponentsCoupledWithBlue:
        return mRGBCoupledWithBlue.get();
    default:
        // 0 is also a possible value of the four settings, so it cannot signal an unknown PID.
        // processMsg therefore checks the PID itself before it asks.
        return 0;
    }
}

// ---- messages ----

uint32_t CPanelProfile::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// Answers go back in the message itself: a value in mArg[0] with its type in mArgType, an object
// in mResultParam or mResultList. The return code and mHandlerStatus are separate, so a question
// can return kIOCSuccess and still carry a status of 1.
uint32_t CPanelProfile::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeGetParamValue:
        // The colour corrector's questions; any other is answered as not
        // served, still with success.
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
            msg.mHandlerStatus = 1;
            return kIOCSuccess;
        }
        msg.mArg[0] = getColorCorrectorPreference(msg.mPID);
        msg.mHandlerStatus = 0;
        return kIOCSuccess;
    case kIOCOpTypeSetParam: {
        uint32_t result = kIOCFail;
        {
            // Covers only the set itself. The changed flag below is atomic and is written after
            // the mutex is released.
            CSyncGuard guard(mMutex, INFINITE);
            result = setParamValue(msg);
        }
        // A refused set counts too; the register a panel shows is no saved
        // preference.
        if (msg.mDataType == kMsgDataSetData && !(msg.mSetData && msg.mSetData->getPID() == kPIDCurrentPanelRegister))
            mChanged.store(true);
        return result;
    }
    case kIOCOpTypeSetList: {
        CListChange* change = msg.getListData();
        if (!change) return kIOCFail;
        // Stamps the change with the message's target before passing it on, so any device ID
        // already in it is replaced.
        change->mDeviceID = msg.mTargetDID;
        return setListValue(msg);
    }
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        // The list ID is narrowed to 16 bits and then widened with its sign, so an argument of
        // 0xFFFF is looked up as -1.
        msg.mResultList = mObjMap.findList(int32_t(int16_t(msg.mArg[0])), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                           uint32_t(msg.mCPID));
        return msg.mResultList ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
    case kIOCOpTypeEvent:
        // Both event types need event data of the right kind. With it the answer is
        // kIOCEventSuccess, although enjoyEvent does nothing with the event.
        if (msg.mDataType != kMsgDataEventData || !msg.mEventData) return kIOCFail;
        enjoyEvent(msg.mEventData);
        return kIOCEventSuccess;
    case kIOCOpTypeOpActionCustom:
        switch (msg.mCustomAction) {
        case 0:
            // The control unit this returns is not sent back in the reply; a sender that wants it
            // asks with action 1.
            setActiveMachineControlBus(msg.mArg[0]);
            return kIOCSuccess;
        case 1:
            msg.mArg[0] = getActiveMachineControlBus();
            msg.mArgType = kTypeU32;
            return kIOCSuccess;
        case 2:
            // The same slot carries the bus in and the answer out, so the bus is read before it is
            // overwritten.
            msg.mArg[0] = isActiveMachineControlBus(msg.mArg[0]) ? 1 : 0;
            msg.mArgType = kTypeBool;
            return kIOCSuccess;
        default:
            return kIOCFail;
        }
    case kIOCOpTypeNVDirtyQuery: {
        // One step: a set between a read and a clear would go unsaved.
        const bool changed = mChanged.exchange(false);
        // Runs after the flag was taken, so a change made inside the hook sets the flag anew and
        // is reported by the next query, not by this one.
        if (sChangedQueryHook) sChangedQueryHook();
        msg.mArg[0] = changed ? 1 : 0;
        msg.mArgType = kTypeBool;
        return kIOCSuccess;
    }
    case kIOCOpTypeNVSave:
    case kIOCOpTypeUserFileSave:
        if (!msg.mXmlElement) return kIOCFail;
        xmlBeginObject(*msg.mXmlElement, *this);
        msg.mHandlerStatus = 0;
        // Only the NV save clears the flag. A user file is a separate copy, and after writing one
        // the NV store may still be behind.
        if (msg.mOpType == kIOCOpTypeNVSave) mChanged.store(false);
        return kIOCSuccess;
    case kIOCOpTypeNVLoad:
    case kIOCOpTypeUserFileLoad:
        if (!msg.mXmlElement) return kIOCFail;
        // Has to be set before xmlFindObject, since load reads the mask from the member. An NV
        // load uses 0 and skips nothing, while a user file brings its own: 0x0A is kSkipColors
        // plus kSkipOffsets, so colours and offsets keep their present values. The mask stays in
        // place until the next load.
        mSectionMask = msg.mOpType == kIOCOpTypeNVLoad ? 0 : uint16_t(msg.mArg[0]);
        xmlFindObject(*msg.mXmlElement, *this);
        msg.mHandlerStatus = 0;
        // Values from a user file are not yet in the NV store, so the profile counts as changed.
        // After an NV load the two come from the same place and the flag is left alone.
        if (msg.mOpType == kIOCOpTypeUserFileLoad) mChanged.store(true);
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        // Sent to every control unit at start-up; a profile has nothing to
        // start.
        return framemsg::kIOCReadyIgnored;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

uint32_t CPanelProfile::setActiveMachineControlBus(uint32_t bus) {
    const uint32_t unit = controlUnitOf(bus);
    // The value is stored before the flag is raised. In the reverse order a dirty query could take
    // the flag and a save could write the old unit, with nothing left to ask for another save.
    mActiveMachineControlBusID.store(unit);
    mChanged.store(true);
    return unit;
}

bool CPanelProfile::isActiveMachineControlBus(uint32_t bus) const {
    // The bus is reduced to its control unit in the same way as when it was set, then compared
    // with the stored value without a lock.
    return controlUnitOf(bus) == mActiveMachineControlBusID.load();
}

// ---- the stored file ----

namespace {

// Adds the section element; null when it could not be added (the layer
// said why).
CNVXmlNodeRef addSection(CNVXmlNodeRef parent, const char* name) {
    SectionXML section{name, "1", "obj", {}};
    xmlWriteSection(parent, section);
    return section.node;
}

// A null parent is passed over and gives a null section, so a missing element carries on down
// through the reads in load without a special case there.
CNVXmlNodeRef findSection(CNVXmlNodeRef parent, const char* name) {
    SectionXML section{name, "1", "obj", {}};
    if (!parent.isNull()) xmlReadSection(parent, section);
    return section.node;
}

// Save and load share these section names. Renaming one means that files written before are no
// longer found under it.
const char* const kColorsSection = "PanelButtonColorsAndSettings";
const char* const kInteractionSection = "PanelUserInteraction";
const char* const kSourceColorList = "LogicalSourceColors";
const char* const kLatchingSection = "PanelLatching";
const char* const kButtonMapSection = "PanelButtonSourceMapping";
const char* const kAuxMapSection = "PanelAuxMapping";
const char* const kOffsetsSection = "Offsets";

// A stored colour is its text up to the first line break.
void loadColor(CNVXmlNodeRef section, CParamPanelColor& color) {
    loadParamNode(section, color);
    // Works on a copy, because setValueLocked replaces the text being cut. "red\r\n" is stored as
    // "red", and a text that starts with a line break becomes empty.
    const std::string text = color.get();
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) color.setValueLocked(text.substr(0, end));
}

// The array length is deduced, so a call cannot give a wrong count. Objects are written in slot
// order and empty slots are passed over.
template <class T, size_t N>
void saveObjects(CNVXmlNodeRef section, std::unique_ptr<T> (&objects)[N]) {
    if (section.isNull()) return;
    for (auto& object : objects)
        if (object) xmlBeginObject(section, *object);
}

// Unlike saveObjects this does not stop at a null section: each object is still asked to load, so
// it can treat its part as missing.
template <class T, size_t N>
void loadObjects(CNVXmlNodeRef section, std::unique_ptr<T> (&objects)[N]) {
    for (auto& object : objects)
        if (object) xmlFindObject(section, *object);
}

}  // namespace

// Writes its sections whatever mSectionMask says; the mask governs loading. Of the registered
// parameters, mMenuDPOP, mMenuSPOP, mWhatSurfaceAmI and mCurrentPanelRegister are not written. A
// section that could not be added is left out and the rest goes on.
void CPanelProfile::save(CNVXmlNodeRef element) {
    std::cout << "Panel preferences save started." << std::endl;
    CNVXmlNodeRef colors = addSection(element, kColorsSection);
    if (!colors.isNull()) {
        writeInt16ParamXML(colors, mPanelColorScheme);
        saveParamNode(colors, mPanelOnAirColor);
        for (auto& color : mpPanelDisplayGlobalButtons)
            if (color) saveParamNode(colors, *color);
        for (auto& color : mpPanelDisplayMEBusColors)
            if (color) saveParamNode(colors, *color);
    }
    CNVXmlNodeRef interaction = addSection(element, kInteractionSection);
    if (!interaction.isNull()) {
        for (CParamPercent* p : {&mButtonHighTallyIntensity, &mButtonLowTallyIntensity, &mSourceDisplayIntensity,
                                 &mTextDisplayIntensity, &mMenuDisplayIntensity})
            writeFloatParamXML(interaction, *p);
        for (CParamStateWrapped* p : {&mPanelTransRateDisplay, &mPanelTransRatePrevMode, &mPanelTransCutButtonLayout})
            writeInt16ParamXML(interaction, *p);
        for (CParamBool* p : {&mDisplayLinKeyAsClipGain, &mDisplayLumaKeyAsClipGain, &mDisplayChromaKeyAsClipGain})
            writeBoolParamXML(interaction, *p);
        for (auto& assignment : mpMachineControlAssignments)
            if (assignment) writeUInt32ParamXML(interaction, *assignment);
    }
    {
        // Held over the whole loop, so a panel's list change cannot remove an item between its
        // lookup and its writing.
        CListGuard lock(mLogicalSourceColors);
        ListXML list{kSourceColorList, "", uint16_t(kSources), std::to_string(kSources), {}};
        xmlWriteList(element, list);
        if (!list.node.isNull())
            for (int n = 1; n <= kSources; ++n) {
                const CListItemSourceAliasSourceColor* item = getSourceColor(n);
                // A removed source leaves a gap and the others keep their numbers: without source
                // 7 the file goes from 6 to 8. The count given to the list stays at 250.
                if (!item) continue;
                ListNodeXML node{"Item", std::to_string(n), uint32_t(n), {}};
                xmlWriteListNode(list.node, node);
                item->writeXml(node.node);
            }
    }
    CNVXmlNodeRef latching = addSection(element, kLatchingSection);
    saveObjects(latching, mpBusLatchPrefs);
    // The aux panel's latch is a member, not an array slot, so it needs its own call. It shares
    // the section with the M/E buses' latches.
    if (!latching.isNull()) xmlBeginObject(latching, mAuxPanelLatch);
    saveObjects(addSection(element, kButtonMapSection), mpButtonToSourceMappingPrefs);
    saveObjects(addSection(element, kAuxMapSection), mpAuxButtonToBusPrefs);
    CNVXmlNodeRef offsets = addSection(element, kOffsetsSection);
    if (!offsets.isNull())
        for (int k = 0; k < kOffsets; ++k) {
            if (mpMacroOffsets[k]) writeUInt16ParamXML(offsets, *mpMacroOffsets[k]);
            // For the first 64 positions a macro offset is followed by its E-MEM offset; positions
            // 64 to 79 have a macro offset only. The index test comes first, which keeps the
            // shorter array from being read past its end.
            if (k < kEMemOffsets && mpEMEMOffsets[k]) writeUInt16ParamXML(offsets, *mpEMEMOffsets[k]);
        }
    // From here on the values sit directly under the profile's element and not in a section.
    writeUInt16ParamXML(element, mRGBCoupledWithRed);
    writeUInt16ParamXML(element, mRGBCoupledWithGreen);
    writeUInt16ParamXML(element, mRGBCoupledWithBlue);
    writeInt16ParamXML(element, mRGBColorCorrectorMode);
    writeFloatParamXML(element, mShowKeyTimeout);
    AdtParam<uint32_t> bus = activeBusField(mActiveMachineControlBusID.load());
    writeParamXML(element, bus);
    writeBoolParamXML(element, mMacroEnableAttach);
    writeBoolParamXML(element, mMacroShowAttach);
    writeInt16ParamXML(element, mMacroAttachMode);
    writeUInt16ParamXML(element, mMacroCurrentAttach);
    std::cout << "Panel preferences save ended." << std::endl;
}

void CPanelProfile::load(CNVXmlNodeRef element) {
    std::cout << "Panel preferences load started." << std::endl;
    // Each set bit leaves one section alone: with 0x06 the colours and the source colours keep
    // their present values and the rest is read. A mask of 0 reads everything.
    const uint16_t mask = mSectionMask;
    if (fieldMaskIsClear(mask, kSkipColors)) {
        CNVXmlNodeRef colors = findSection(element, kColorsSection);
        // The scheme is read before the single colours, because applying it overwrites all of
        // them.
        readInt16ParamXML(colors, mPanelColorScheme);
        // The stored colours, or their default texts, then overwrite what
        // the scheme gave.
        applyColorScheme(mPanelColorScheme.get());
        loadColor(colors, mPanelOnAirColor);
        for (auto& color : mpPanelDisplayGlobalButtons)
            if (color) loadColor(colors, *color);
        for (auto& color : mpPanelDisplayMEBusColors)
            if (color) loadColor(colors, *color);
    }
    if (fieldMaskIsClear(mask, kSkipUserInteraction)) {
        CNVXmlNodeRef interaction = findSection(element, kInteractionSection);
        for (CParamPercent* p : {&mButtonHighTallyIntensity, &mButtonLowTallyIntensity, &mSourceDisplayIntensity,
                                 &mTextDisplayIntensity, &mMenuDisplayIntensity})
            readFloatParamXML(interaction, *p);
        for (CParamStateWrapped* p : {&mPanelTransRateDisplay, &mPanelTransRatePrevMode, &mPanelTransCutButtonLayout})
            readInt16ParamXML(interaction, *p);
        for (CParamBool* p : {&mDisplayLinKeyAsClipGain, &mDisplayLumaKeyAsClipGain, &mDisplayChromaKeyAsClipGain})
            readBoolParamXML(interaction, *p);
        for (auto& assignment : mpMachineControlAssignments)
            if (assignment) readUInt32ParamXML(interaction, *assignment);
    }
    if (fieldMaskIsClear(mask, kSkipSourceColors)) {
        CListGuard lock(mLogicalSourceColors);
        ListXML list{kSourceColorList, "", 0, "", {}};
        if (!element.isNull()) xmlReadList(element, list);
        // Without a stored list the source colours stay as they are, and the list is not touched.
        if (!list.node.isNull()) {
            for (int n = 1; n <= kSources; ++n) {
                // The node is described just as save wrote it, by name and number, so a gap in the
                // file does not shift later sources onto the wrong item.
                ListNodeXML node{"Item", std::to_string(n), uint32_t(n), {}};
                CListItemSourceAliasSourceColor* item = getSourceColor(n);
                if (!item) continue;
                xmlReadListNode(list.node, node);
                // A source with no node in the file keeps its colour.
                if (!node.node.isNull()) item->readXml(node.node);
            }
            // The items were changed directly and not through the list, so the list is touched
            // once for the whole batch, still under its lock.
            mLogicalSourceColors.touch();
        }
    }
    // Read without a mask test here: the latches have bits of their own, 0x10 and 0x20, in the
    // mask they were constructed with.
    CNVXmlNodeRef latching = findSection(element, kLatchingSection);
    loadObjects(latching, mpBusLatchPrefs);
    xmlFindObject(latching, mAuxPanelLatch);
    if (fieldMaskIsClear(mask, kSkipButtonMaps)) loadObjects(findSection(element, kButtonMapSection), mpButtonToSourceMappingPrefs);
    if (fieldMaskIsClear(mask, kSkipAuxMaps)) loadObjects(findSection(element, kAuxMapSection), mpAuxButtonToBusPrefs);
    if (fieldMaskIsClear(mask, kSkipOffsets)) {
        CNVXmlNodeRef offsets = findSection(element, kOffsetsSection);
        for (int k = 0; k < kOffsets; ++k) {
            if (mpMacroOffsets[k]) readUInt16ParamXML(offsets, *mpMacroOffsets[k]);
            if (k < kEMemOffsets && mpEMEMOffsets[k]) readUInt16ParamXML(offsets, *mpEMEMOffsets[k]);
        }
    }
    // These values belong to no section, so no mask bit keeps a load from replacing them.
    readUInt16ParamXML(element, mRGBCoupledWithRed);
    readUInt16ParamXML(element, mRGBCoupledWithGreen);
    readUInt16ParamXML(element, mRGBCoupledWithBlue);
    readInt16ParamXML(element, mRGBColorCorrectorMode);
    readFloatParamXML(element, mShowKeyTimeout);
    // Starts from 0 and not from the bus now active, so nothing of the former bus carries over
    // into the loaded state.
    AdtParam<uint32_t> bus = activeBusField(0);
    readParamXML(element, bus);
    // The file holds a value that save took straight from this member, so it goes back as it is,
    // without another lookup of the control unit.
    mActiveMachineControlBusID.store(bus.value);
    readBoolParamXML(element, mMacroEnableAttach);
    readBoolParamXML(element, mMacroShowAttach);
    readInt16ParamXML(element, mMacroAttachMode);
    readUInt16ParamXML(element, mMacroCurrentAttach);
    std::cout << "Panel preferences load ended." << std::endl;
}
