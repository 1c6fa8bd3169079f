/*
 * Holds the settings that alter an owner's video colour and picture effects, and keeps the chroma
 * gain in step with the Cb and Cr gains. A panel set enters through setAbs or setRel, is matched
 * to its setting by PID in applySet, applies the gain coupling where needed and ends with the
 * listeners being told. Register, XML and text work is driven by the row table kMembers, while
 * source memories and swaps go through forEachValue, which pairs each setting with its record
 * field. The two routes differ in scope: the table covers the path group but not the chroma gain,
 * the record covers the chroma gain but not the path group.
 */
#include "features/subfeatures/FrFeatureVideoProc.h"

#include <cstdio>
#include <iostream>
#include <type_traits>

#include "emem/AdtParam.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "nv/PISetData.h"

namespace {

// The constructor's upper bound for the chroma, Cb and Cr gains and the limit followChromaGain
// tests against. Both uses must stay equal, or the split between Cb and Cr would be worked out for
// a bound the settings don't have.
constexpr float kGainMax = 2.0f;
// Upper bound of the angle settings in degrees. It stays below 360, which would be the same angle
// as 0.
constexpr float kHueMax = 359.5f;

// The entry order in the owner's registry.
constexpr uint16_t kRegistrationOrder[CFrFeatureVideoProc::kNumParams] = {
    kPIDVideoProcEnable,   kPIDVideoProcChromaGain, kPIDVideoProcLumaGain,       kPIDVideoProcLumaOffset,
    kPIDVideoProcCbGain,   kPIDVideoProcCbOffset,   kPIDVideoProcCrGain,         kPIDVideoProcCrOffset,
    kPIDVideoProcHueRotateAngle, kPIDPseudoColorMode, kPIDBlackHue,             kPIDBlackSaturation,
    kPIDBlackLuma,         kPIDWhiteHue,            kPIDWhiteSaturation,         kPIDWhiteLuma,
    kPIDColorModGain,      kPIDColorModClip,        kPIDPixelatorEnable,         kPIDPixelatorSize,
    kPIDPixelatorAspect,   kPIDPosterizeEnable,     kPIDPosterizeLevels,         kPIDSolarizeEnable,
    kPIDSolarizeLevels,    kPIDHueOffset,           kPIDHueModInvert,            kPIDChromaIntensity,
    kPIDPseudoColorEnable,
};

using VP = CFrFeatureVideoProc;

// Rows of kMembers: 0 the path group, 1-28 the register parameters.
// Register XML and text: the values with the hue rotation before the
// pseudo-colour mode; the text ends with the path group's section.
constexpr CSubFeatureOrder<VP::kNumRegMembers> kValueOrder{
    28, {1, 2, 3, 4, 5, 6, 7, 9, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}};
// Same sequence as kValueOrder with row 0 added at the end, so text carries the path group through
// the table, whereas the XML methods handle it with separate calls.
constexpr CSubFeatureOrder<VP::kNumRegMembers> kTextOrder{
    29, {1, 2, 3, 4, 5, 6, 7, 9, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 0}};

}  // namespace

// The position of a row is the number used in kValueOrder and kTextOrder, so inserting or moving a
// row means renumbering both. In those orders 9 comes before 8, which puts mHueRotateAngle ahead
// of mPseudoColorMode. Settings built on the path group carry CRegIntrpTag; the bools and the
// mode, built without it, carry CRegParamTag. The chroma gain has no row, so nothing that runs
// through this table reads or writes it.
const CSubFeatureTable<VP, VP::kNumRegMembers> CFrFeatureVideoProc::kMembers = {
    {{
        subfeature::object<&VP::mPathGroup, true>(),
        subfeature::value<CRegParamTag, &VP::mVideoProcEnable>(),
        subfeature::value<CRegIntrpTag, &VP::mLumaGain>(),
        subfeature::value<CRegIntrpTag, &VP::mLumaOffset>(),
        subfeature::value<CRegIntrpTag, &VP::mCbGain>(),
        subfeature::value<CRegIntrpTag, &VP::mCbOffset>(),
        subfeature::value<CRegIntrpTag, &VP::mCrGain>(),
        subfeature::value<CRegIntrpTag, &VP::mCrOffset>(),
        subfeature::value<CRegParamTag, &VP::mPseudoColorMode>(),
        subfeature::value<CRegIntrpTag, &VP::mHueRotateAngle>(),
        subfeature::value<CRegIntrpTag, &VP::mBlackHue>(),
        subfeature::value<CRegIntrpTag, &VP::mBlackSaturation>(),
        subfeature::value<CRegIntrpTag, &VP::mBlackLuma>(),
        subfeature::value<CRegIntrpTag, &VP::mWhiteHue>(),
        subfeature::value<CRegIntrpTag, &VP::mWhiteSaturation>(),
        subfeature::value<CRegIntrpTag, &VP::mWhiteLuma>(),
        subfeature::value<CRegIntrpTag, &VP::mColorModGain>(),
        subfeature::value<CRegIntrpTag, &VP::mColorModClip>(),
        subfeature::value<CRegParamTag, &VP::mPixelatorEnable>(),
        subfeature::value<CRegIntrpTag, &VP::mPixelatorSize>(),
        subfeature::value<CRegIntrpTag, &VP::mPixelatorAspect>(),
        subfeature::value<CRegParamTag, &VP::mPosterizeEnable>(),
        subfeature::value<CRegIntrpTag, &VP::mPosterizeLevels>(),
        subfeature::value<CRegParamTag, &VP::mSolarizeEnable>(),
        subfeature::value<CRegIntrpTag, &VP::mSolarizeLevels>(),
        subfeature::value<CRegIntrpTag, &VP::mHueOffset>(),
        subfeature::value<CRegIntrpTag, &VP::mChromaIntensity>(),
        subfeature::value<CRegParamTag, &VP::mHueModInvert>(),
        subfeature::value<CRegParamTag, &VP::mPseudoColorEnable>(),
    }},
    kValueOrder,
    kTextOrder,
    // The scratch recall is the frame's (nothing).
    {0, {}},
};

std::string CFrFeatureVideoProc::mutexName(const CDeviceID& did)
{
    // The name depends on the identifier alone, so two features built for the same identifier ask
    // for the same mutex name.
    return frfeature::mutexName("VidProc", did);
}

// Needs only the owner's identifier, because the constructor calls it while the members are still
// being built.
CDeviceID CFrFeatureVideoProc::pathGroupID(const CDeviceID& owner)
{
    const uint32_t kind = owner.getKind();
    // Just these two kinds get a separate path identifier; an owner of another kind falls through
    // and shares its own identifier with its path group.
    if (kind == kDIDMEKeyer || kind == kDIDMEBkgd) return CDeviceID::makeVideoProcPathID(owner, 0);
    return owner;
}

// Members are built in the header's declaration order, not the order written here. mPathGroup is
// declared ahead of the settings that take it as an argument and must stay there, or they would be
// handed an object not yet constructed. The three numbers closing most of the settings' entries
// are the starting value, the minimum and the maximum.
CFrFeatureVideoProc::CFrFeatureVideoProc(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry)
    : CFrSubFeature("CFrFeatureVideoProc", "VidProc", did, CFrameID()),
      CChangeNotifier(CChangeNotifier::kEach),
      mRegistry(registry),
      mPathGroup(pathGroupID(did), resourceMgr, registry, 0, -32768, 32767),
      mVideoProcEnable(kPIDVideoProcEnable, false),
      mPixelatorEnable(kPIDPixelatorEnable, false),
      mPosterizeEnable(kPIDPosterizeEnable, false),
      mSolarizeEnable(kPIDSolarizeEnable, false),
      mPseudoColorEnable(kPIDPseudoColorEnable, false),
      mHueModInvert(kPIDHueModInvert, false),
      mChromaGain(kPIDVideoProcChromaGain, false, 1.0f, 0.0f, kGainMax),
      mLumaGain(mPathGroup, kPIDVideoProcLumaGain, 1.0f, 0.0f, kGainMax),
      mLumaOffset(mPathGroup, kPIDVideoProcLumaOffset, 0.0f, -1.0f, 1.0f),
      mCbGain(mPathGroup, kPIDVideoProcCbGain, 1.0f, 0.0f, kGainMax),
      mCbOffset(mPathGroup, kPIDVideoProcCbOffset, 0.0f, -1.0f, 1.0f),
      mCrGain(mPathGroup, kPIDVideoProcCrGain, 1.0f, 0.0f, kGainMax),
      mCrOffset(mPathGroup, kPIDVideoProcCrOffset, 0.0f, -1.0f, 1.0f),
      mHueRotateAngle(mPathGroup, kPIDVideoProcHueRotateAngle, 0.0f, 0.0f, kHueMax),
      mPseudoColorMode(kPIDPseudoColorMode, 0, 0, 2),
      mBlackHue(mPathGroup, kPIDBlackHue, 0.0f, 0.0f, kHueMax),
      mBlackSaturation(mPathGroup, kPIDBlackSaturation, 0.0f, 0.0f, 1.0f),
      mBlackLuma(mPathGroup, kPIDBlackLuma, 0.0f, 0.0f, 1.0f),
      mWhiteHue(mPathGroup, kPIDWhiteHue, 0.0f, 0.0f, kHueMax),
      mWhiteSaturation(mPathGroup, kPIDWhiteSaturation, 0.0f, 0.0f, 1.0f),
      mWhiteLuma(mPathGroup, kPIDWhiteLuma, 1.0f, 0.0f, 1.0f),
      mColorModClip(mPathGroup, kPIDColorModClip, 0.5f, -1.0f, kGainMax),
      mColorModGain(mPathGroup, kPIDColorModGain, 1.0f, 0.0f, kGainMax),
      mHueOffset(mPathGroup, kPIDHueOffset, 0.0f, 0.0f, kHueMax),
      mChromaIntensity(mPathGroup, kPIDChromaIntensity, 1.0f, 0.0f, 1.0f),
      mPixelatorSize(mPathGroup, kPIDPixelatorSize, 0.0f, 0.0f, 100.0f),
      mPixelatorAspect(mPathGroup, kPIDPixelatorAspect, 0.0f, -1.0f, 1.0f),
      mPosterizeLevels(mPathGroup, kPIDPosterizeLevels, 10.0f, 1.0f, 10.0f),
      mSolarizeLevels(mPathGroup, kPIDSolarizeLevels, 10.0f, 1.0f, 10.0f),
      mMutex(false, mutexName(did).c_str())
{
    // The array has no initialiser, so its pointers are indeterminate until this call; it has to
    // come before the array is handed to setRegMembers.
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    // findParam must have a case for each PID in the list, since its null answer for an unknown
    // PID would be passed straight to the registry. A new setting therefore needs an entry in the
    // list and in findParam, one in forEachValue, and a row in kMembers if registers are to hold
    // it.
    for (uint16_t pid : kRegistrationOrder) {
        registry.registerFeatureObj(did, findParam(pid), this);
    }
    mPathGroup.getPathHold()->set(true);
}

// The registry is held by reference and used here, so it must outlive the feature. The body runs
// before the members are destroyed, so the entries are withdrawn while the settings they refer to
// still exist.
CFrFeatureVideoProc::~CFrFeatureVideoProc()
{
    clearListeners();
    for (uint16_t pid : kRegistrationOrder) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

// The single mapping from PID to setting, shared by registration and panel sets. Null means the
// PID isn't one of this feature's, and applySet relies on that to reject it.
CParam* CFrFeatureVideoProc::findParam(uint16_t pid)
{
    switch (pid) {
    case kPIDVideoProcEnable: return &mVideoProcEnable;
    case kPIDPixelatorEnable: return &mPixelatorEnable;
    case kPIDPosterizeEnable: return &mPosterizeEnable;
    case kPIDSolarizeEnable: return &mSolarizeEnable;
    case kPIDPseudoColorEnable: return &mPseudoColorEnable;
    case kPIDHueModInvert: return &mHueModInvert;
    case kPIDVideoProcChromaGain: return &mChromaGain;
    case kPIDVideoProcLumaGain: return &mLumaGain;
    case kPIDVideoProcLumaOffset: return &mLumaOffset;
    case kPIDVideoProcCbGain: return &mCbGain;
    case kPIDVideoProcCbOffset: return &mCbOffset;
    case kPIDVideoProcCrGain: return &mCrGain;
    case kPIDVideoProcCrOffset: return &mCrOffset;
    case kPIDVideoProcHueRotateAngle: return &mHueRotateAngle;
    case kPIDPseudoColorMode: return &mPseudoColorMode;
    case kPIDBlackHue: return &mBlackHue;
    case kPIDBlackSaturation: return &mBlackSaturation;
    case kPIDBlackLuma: return &mBlackLuma;
    case kPIDWhiteHue: return &mWhiteHue;
    case kPIDWhiteSaturation: return &mWhiteSaturation;
    case kPIDWhiteLuma: return &mWhiteLuma;
    case kPIDColorModClip: return &mColorModClip;
    case kPIDColorModGain: return &mColorModGain;
    case kPIDHueOffset: return &mHueOffset;
    case kPIDChromaIntensity: return &mChromaIntensity;
    case kPIDPixelatorSize: return &mPixelatorSize;
    case kPIDPixelatorAspect: return &mPixelatorAspect;
    case kPIDPosterizeLevels: return &mPosterizeLevels;
    case kPIDSolarizeLevels: return &mSolarizeLevels;
    default: return nullptr;
    }
}

// ---- panel sets ----

void CFrFeatureVideoProc::deriveChromaGain()
{
    // Writes the chroma gain directly instead of going through applySet, so Cb and Cr aren't moved
    // in return. With Cb at 1.5 and Cr at 0.8 it becomes 1.15. The mean of two gains within 0 to 2
    // stays within 0 to 2, so the bound doesn't cut it.
    mChromaGain.set((mCrGain.get() + mCbGain.get()) * 0.5f);
}

// Expects the chroma gain to hold its new value already, with delta as the distance it moved. Cb
// and Cr each move by delta, which keeps their difference. When one would pass a bound it stops
// there and the other takes 2 * chroma minus that bound, so the mean still equals the chroma gain,
// though the difference shrinks. This arithmetic assumes the gains averaged to the old chroma gain
// beforehand. A delta of zero changes nothing.
void CFrFeatureVideoProc::followChromaGain(float delta)
{
    const float chroma = mChromaGain.get();
    const float cb = mCbGain.get(), cr = mCrGain.get();
    if (delta > 0.0f) {
        // With Cb 1.8, Cr 1.0 and chroma going from 1.4 to 1.7, delta is 0.3 and Cb would reach
        // 2.1. Cb stops at 2.0 and Cr becomes 3.4 - 2.0 = 1.4, whose mean is again 1.7.
        if (cb + delta > kGainMax) {
            mCbGain.set(kGainMax);
            mCrGain.set(2.0f * chroma - kGainMax);
            return;
        }
        mCbGain.set(cb + delta);
        // Cb has already been moved by delta here, so it is written a second time. With Cb 1.0, Cr
        // 1.8 and chroma going from 1.4 to 1.7, Cb first becomes 1.3, then Cr stops at 2.0 and Cb
        // is corrected to 1.4.
        if (cr + delta > kGainMax) {
            mCrGain.set(kGainMax);
            mCbGain.set(2.0f * chroma - kGainMax);
            return;
        }
        mCrGain.set(cr + delta);
    } else if (delta < 0.0f) {
        // The lower bound is 0, so the other gain carries the whole sum. With Cb 0.2, Cr 1.0 and
        // chroma going from 0.6 to 0.3, Cb stops at 0 and Cr becomes 0.6.
        if (cb + delta < 0.0f) {
            mCbGain.set(0.0f);
            mCrGain.set(2.0f * chroma);
            return;
        }
        mCbGain.set(cb + delta);
        if (cr + delta < 0.0f) {
            mCrGain.set(0.0f);
            mCbGain.set(2.0f * chroma);
            return;
        }
        mCrGain.set(cr + delta);
    }
}

// Common body of setAbs and setRel; the flag picks the member function called on the setting and
// the wording of the error line. Only the three coupled gains need extra work after the set.
uint16_t CFrFeatureVideoProc::applySet(CPISetData* setData, bool relative)
{
    // A null setData leaves param null as well, so it takes the error branch with device and PID
    // shown as 0 and is never dereferenced.
    const uint16_t pid = setData != nullptr ? setData->getPID() : 0;
    CParam* param = setData != nullptr ? findParam(pid) : nullptr;
    const SetOperation op = relative ? &CAppObj::setRel : &CAppObj::setAbs;
    if (param == nullptr) {
        const uint32_t device = setData != nullptr ? setData->getDeviceID().getIDValue() : 0;
        if (relative) {
            std::cout << "ERROR: unsupported Videoproc.setRel call with device=" << device << ", PID=" << pid
                      << std::endl;
        } else {
            std::cout << "ERROR: unsupported VideoProc.setAbs call with device " << device << " PID=" << pid
                      << std::endl;
        }
    } else if (pid == kPIDVideoProcCbGain || pid == kPIDVideoProcCrGain) {
        (param->*op)(setData);
        // Must follow the set, because the mean is taken from the gains as they now stand.
        deriveChromaGain();
    } else if (pid == kPIDVideoProcChromaGain) {
        // The old value has to be read before the set. The difference afterwards is what the gain
        // really moved, which can be less than was asked for when the setting meets its limit, and
        // Cb and Cr must follow the real movement.
        const float old = mChromaGain.get();
        (param->*op)(setData);
        followChromaGain(mChromaGain.get() - old);
    } else {
        (param->*op)(setData);
    }
    notifyListeners();
    return 0;
}

uint16_t CFrFeatureVideoProc::setAbs(CPISetData* setData) { return applySet(setData, false); }

uint16_t CFrFeatureVideoProc::setRel(CPISetData* setData) { return applySet(setData, true); }

// ---- effects ----

bool CFrFeatureVideoProc::isVideoProcOn() const
{
    // The chroma gain isn't tested because it can hide a change: Cb 0.5 with Cr 1.5 gives a chroma
    // gain of 1.0 although both gains are away from neutral.
    return mVideoProcEnable.get() && (mLumaGain.get() != 1.0f || mLumaOffset.get() != 0.0f ||
                                      mCbGain.get() != 1.0f || mCbOffset.get() != 0.0f || mCrGain.get() != 1.0f ||
                                      mCrOffset.get() != 0.0f);
}

bool CFrFeatureVideoProc::isPseudoColorOn() const
{
    // The hue rotation counts here and not in isVideoProcOn. The pseudo-colour mode isn't part of
    // the test, so changing the mode alone doesn't make this true.
    return mPseudoColorEnable.get() &&
           (mHueRotateAngle.get() != 0.0f || mBlackHue.get() != 0.0f || mBlackSaturation.get() != 0.0f ||
            mBlackLuma.get() != 0.0f || mWhiteHue.get() != 0.0f || mWhiteSaturation.get() != 0.0f ||
            mWhiteLuma.get() != 1.0f || mColorModGain.get() != 1.0f || mColorModClip.get() != 0.5f ||
            mHueOffset.get() != 0.0f || mChromaIntensity.get() != 1.0f || mHueModInvert.get());
}

bool CFrFeatureVideoProc::isPixelatorOn() const
{
    return mPixelatorEnable.get() && (mPixelatorSize.get() != 0.0f || mPixelatorAspect.get() != 0.0f);
}

bool CFrFeatureVideoProc::isPosterizeOn() const { return mPosterizeEnable.get() && mPosterizeLevels.get() != 2.0f; }

bool CFrFeatureVideoProc::isSolarizeOn() const { return mSolarizeEnable.get() && mSolarizeLevels.get() != 2.0f; }

bool CFrFeatureVideoProc::isAnyEffectOn() const
{
    return isVideoProcOn() || isPseudoColorOn() || isPixelatorOn() || isPosterizeOn() || isSolarizeOn();
}

// ---- source memories ----

template <class State, class F>
void CFrFeatureVideoProc::forEachValue(State& s, F&& f)
{
    // State is deduced, so the same list serves a writable record in readValues and a const one in
    // writeValues. A setting left out here would be skipped by capture, apply and swap alike.
    f(mVideoProcEnable, s.mVideoProcEnable);
    f(mPixelatorEnable, s.mPixelatorEnable);
    f(mPosterizeEnable, s.mPosterizeEnable);
    f(mSolarizeEnable, s.mSolarizeEnable);
    f(mPseudoColorEnable, s.mPseudoColorEnable);
    f(mHueModInvert, s.mHueModInvert);
    f(mChromaGain, s.mChromaGain);
    f(mLumaGain, s.mLumaGain);
    f(mLumaOffset, s.mLumaOffset);
    f(mCbGain, s.mCbGain);
    f(mCbOffset, s.mCbOffset);
    f(mCrGain, s.mCrGain);
    f(mCrOffset, s.mCrOffset);
    f(mHueRotateAngle, s.mHueRotateAngle);
    // The record's name differs from the setting's here, as it does for the white saturation
    // below.
    f(mPseudoColorMode, s.mColorMode);
    f(mBlackHue, s.mBlackHue);
    f(mBlackSaturation, s.mBlackSaturation);
    f(mBlackLuma, s.mBlackLuma);
    f(mWhiteHue, s.mWhiteHue);
    f(mWhiteSaturation, s.mWhiteSat);
    f(mWhiteLuma, s.mWhiteLuma);
    f(mColorModClip, s.mColorModClip);
    f(mColorModGain, s.mColorModGain);
    f(mHueOffset, s.mHueOffset);
    f(mChromaIntensity, s.mChromaIntensity);
    f(mPixelatorSize, s.mPixelatorSize);
    f(mPixelatorAspect, s.mPixelatorAspect);
    f(mPosterizeLevels, s.mPosterizeLevels);
    f(mSolarizeLevels, s.mSolarizeLevels);
}

void CFrFeatureVideoProc::readValues(VidProcState& state)
{
    // The cast takes its target from the record field, so a setting and its field may have
    // different arithmetic types.
    forEachValue(state, [](auto& param, auto& field) { field = std::remove_reference_t<decltype(field)>(param.get()); });
}

void CFrFeatureVideoProc::writeValues(const VidProcState& state)
{
    // Here the cast goes to the type the setting's getter returns. Values are set one by one
    // without the panel coupling, so writing Cb or Cr doesn't overwrite the recorded chroma gain.
    forEachValue(state, [](auto& param, const auto& field) {
        param.set(std::remove_reference_t<decltype(param.get())>(field));
    });
}

// While memories are disabled the record is left as the caller passed it, and the answer is still
// true, so the result doesn't tell whether anything was copied.
bool CFrFeatureVideoProc::captureState(VidProcState& state)
{
    CSyncGuard guard(mMutex, INFINITE);
    if (mMemEnabled) {
        readValues(state);
        mMemChanged = true;
    }
    return true;
}

bool CFrFeatureVideoProc::applyState(const VidProcState& state)
{
    // Carries the decision out of the locked block, so the listeners are told only if values were
    // written, and their work doesn't keep another thread waiting for the mutex.
    bool applied = false;
    {
        CSyncGuard guard(mMutex, INFINITE);
        if (mMemEnabled) {
            writeValues(state);
            applied = true;
        }
    }
    // The owners' uncalibrated flags follow the new values.
    if (applied) notifyListeners();
    return true;
}

void CFrFeatureVideoProc::swapParams(CFrFeatureVideoProc& other)
{
    // Swapping with itself would change nothing and tell the same listeners twice.
    if (&other == this) return;
    VidProcState mine, theirs;
    // Both records are filled before either feature is written, otherwise one side's values would
    // be lost. Both are also written before the first notification, so a listener that looks at
    // both features finds the exchange complete. The path groups stay where they are.
    readValues(mine);
    other.readValues(theirs);
    other.writeValues(mine);
    writeValues(theirs);
    notifyListeners();
    other.notifyListeners();
}

// ---- E-MEM ----

void CFrFeatureVideoProc::recallFromRequest(const CEMemRecallRequest& request)
{
    CRegMemberList::recallFromRequest(request);
    // The recall works on the register members, which don't include the chroma gain, so it still
    // holds the mean of the earlier gains. It is brought up to date before the listeners are told,
    // so they don't read a stale value. The same order holds in the other operations that notify.
    deriveChromaGain();
    notifyListeners();
}

void CFrFeatureVideoProc::recallRegister(const CEMemReg& reg)
{
    CRegMemberList::recallRegister(reg);
    deriveChromaGain();
    notifyListeners();
}

void CFrFeatureVideoProc::swapWithUserDefault(const CEMemReg& reg)
{
    CRegMemberList::swapWithUserDefault(reg);
    deriveChromaGain();
}

void CFrFeatureVideoProc::swapCurrentWithUserDefault()
{
    CRegMemberList::swapCurrentWithUserDefault();
    deriveChromaGain();
    notifyListeners();
}

void CFrFeatureVideoProc::workingBuffer(int mode)
{
    CRegMemberList::workingBuffer(mode);
    deriveChromaGain();
    notifyListeners();
}

void CFrFeatureVideoProc::attachRegisters(CEMemPageStore& pages)
{
    kMembers.attach(*this, pages);
}

void CFrFeatureVideoProc::writeRegisterXml(CNVXmlNodeRef element)
{
    kMembers.saveXml(*this, element);
    // The XML order leaves out row 0, so the path group's element is written by this separate
    // call.
    saveObjNode(element, mPathGroup);
}

void CFrFeatureVideoProc::readRegisterXml(CNVXmlNodeRef element)
{
    kMembers.loadXml(*this, element);
    deriveChromaGain();
    loadObjNode(element, mPathGroup);
    // Comes last, when values, chroma gain and path group have all been loaded.
    notifyListeners();
}

void CFrFeatureVideoProc::writeText(std::ostream& out)
{
    kMembers.writeText(*this, out);
}

bool CFrFeatureVideoProc::readText(std::istream& in)
{
    const bool good = kMembers.readText(*this, in);
    // Current values read: the owners' flags follow them.
    if (gRegStreamContext.isLive()) notifyListeners();
    // Success needs both the table's own result and a stream that hasn't failed. The notification
    // above doesn't wait for success, since a read that ends badly may already have changed some
    // values.
    return good && !in.fail();
}
