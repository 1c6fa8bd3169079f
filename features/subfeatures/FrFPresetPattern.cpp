/*
 * Holds a keyer's pattern values as twelve register rows and moves them between parameters,
 * registers, XML, text streams and the keyer's source memories. One static table describes the
 * rows, and an order (a count and row numbers) picks which of them move and in what sequence. Text
 * takes its order from the mode word in mValueA, while a register recall gets a mode word as an
 * argument and applies a different rule.
 */
#include "features/subfeatures/FrFPresetPattern.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/me/KeyerState.h"

namespace {

// The keyer's copy/swap mode word.
constexpr uint16_t kModePatternBits = 0x0001 | 0x0080;
// Any of these four bits shortens the text, but a recall tests only the two in kModeMaskSmall. The
// mode word 0x0101 therefore gives kPatternSize for text and kFull for a recall.
constexpr uint16_t kModeMaskBits = 0x0002 | 0x0004 | 0x0100 | 0x0200;
constexpr uint16_t kModeMaskSmall = 0x0002 | 0x0004;
constexpr uint16_t kModePattern = 0x0001;
// The least border opacity: a border never vanishes by its opacity.
constexpr float kBorderOpacityMin = 0.0001f;

// These numbers index the rows of kMembers, so a row added or moved there needs the same change
// here. Otherwise the orders below would pick the wrong member.
enum eRow : uint8_t {
    kRowPath1,
    kRowPath2,
    kRowDirection,
    kRowSoftOn,
    kRowGain,
    kRowSource,
    kRowClip,
    kRowBorderSoftSym,
    kRowBorderOpacity,
    kRowBorderWidth,
    kRowBorderOn,
    kRowBorderOffset,
};

using Order = CSubFeatureOrder<CFrFPresetPattern::kNumRegMembers>;
// The leading number is how many of the listed rows count, so it has to change together with the
// list. Text and recall both use this order.
constexpr Order kPatternSize{3, {kRowSource, kRowClip, kRowGain}};
// Source first and path groups last, unlike the register order. Writer and reader share it, so a
// change here changes the text format.
constexpr Order kFull{12,
                      {kRowSource, kRowBorderOn, kRowBorderWidth, kRowBorderOffset, kRowBorderOpacity, kRowSoftOn,
                       kRowGain, kRowBorderSoftSym, kRowClip, kRowDirection, kRowPath1, kRowPath2}};
constexpr Order kNone{0, {}};
// Recall only. The path groups, clip size, border opacity and border offset are left out and keep
// their current values.
constexpr Order kBorderAndSoftness{
    7, {kRowBorderOn, kRowBorderWidth, kRowSoftOn, kRowGain, kRowBorderSoftSym, kRowSource, kRowDirection}};

// The pattern bits are tested first: 0x0002 alone gives kNone, 0x0003 gives kPatternSize, and
// 0x0001 or 0x0080 gives kFull. Writing and reading both choose through here, so mValueA must hold
// the same mode word for both.
const Order& textOrder(uint16_t modeWord)
{
    if ((modeWord & kModePatternBits) == 0) return kNone;
    return (modeWord & kModeMaskBits) != 0 ? kPatternSize : kFull;
}

}  // namespace

// The rows stand in register order and must match eRow. The three orders after them are for XML,
// for text and for a recall that names no order.
const CSubFeatureTable<CFrFPresetPattern, CFrFPresetPattern::kNumRegMembers> CFrFPresetPattern::kMembers = {
    {{
        subfeature::object<&CFrFPresetPattern::mPathGroup1, true>(),
        subfeature::object<&CFrFPresetPattern::mPathGroup2, true>(),
        subfeature::value<CRegParamTag, &CFrFPresetPattern::mDirection>(),
        subfeature::value<CRegParamTag, &CFrFPresetPattern::mSoftnessOn>(),
        subfeature::value<CRegIntrpTag, &CFrFPresetPattern::mGainSoftness>(),
        subfeature::value<CRegParamTag, &CFrFPresetPattern::mSource>(),
        subfeature::value<CRegIntrpTag, &CFrFPresetPattern::mClipSize>(),
        subfeature::value<CRegIntrpTag, &CFrFPresetPattern::mBorderSoftnessSymmetry>(),
        subfeature::value<CRegIntrpTag, &CFrFPresetPattern::mBorderOpacity>(),
        subfeature::value<CRegIntrpTag, &CFrFPresetPattern::mBorderWidth>(),
        subfeature::value<CRegParamTag, &CFrFPresetPattern::mBorderOn>(),
        subfeature::value<CRegIntrpTag, &CFrFPresetPattern::mBorderOffset>(),
    }},
    // The path groups lead the XML as they lead the register order.
    {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    kFull,
    {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
};

// The interpolated values take a reference to their path group, so each group must be constructed
// before them. Members are constructed in the order the class declares them, whatever this list
// says, so keep mPathGroup1 and mPathGroup2 ahead of their users in the header.
CFrFPresetPattern::CFrFPresetPattern(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry)
    : CFrSubFeature("CFrFPresetPattern", "PresetPattern", did, CFrameID()),
      mRegistry(registry),
      mSource(kPIDKeyerPstPttnSource, 3, 1, 8),
      mPathGroup1(CDeviceID::makeKeyerPathID(did, 1), resourceMgr, registry, 0, -32768, 32767),
      mClipSize(mPathGroup1, kPIDPOUClipSize, 0.5f, 0.0f, 2.0f),
      mSoftnessOn(kPIDPOUSoftnessOn, false),
      mGainSoftness(mPathGroup1, kPIDPOUGainSoftness, 0.0f, 0.0f, 1.0f),
      mDirection(kPIDPOUDirection, 0, 0, 1),
      mPathGroup2(CDeviceID::makeKeyerPathID(did, 2), resourceMgr, registry, 0, -32768, 32767),
      mBorderSoftnessSymmetry(mPathGroup2, kPIDPOUBorderSoftnessSymmetry, 0.0f, -1.0f, 1.0f),
      mBorderOpacity(mPathGroup2, kPIDPOUBorderOpacity, 1.0f, kBorderOpacityMin, 1.0f),
      mBorderWidth(mPathGroup2, kPIDPOUBorderWidth, 0.1f, 0.0f, 1.5f),
      mBorderOn(kPIDPOUBorderOn, false),
      mBorderOffset(mPathGroup2, kPIDPOUBorderOffset, 0.0f, -1.0f, 1.0f)
{
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    // The path groups are not entered here; they received the registry in their own constructors.
    for (CParam* p : std::initializer_list<CParam*>{&mSource, &mClipSize, &mDirection, &mSoftnessOn, &mGainSoftness,
                                                    &mBorderSoftnessSymmetry, &mBorderOpacity, &mBorderWidth,
                                                    &mBorderOn, &mBorderOffset}) {
        mRegistry.registerObj(did, p, this);
    }
}

CFrFPresetPattern::~CFrFPresetPattern()
{
    // Must name the same ten parameters as the constructor. The registry was given their
    // addresses, and an entry left behind would point at a destroyed member.
    for (uint16_t pid : {kPIDKeyerPstPttnSource, kPIDPOUClipSize, kPIDPOUDirection, kPIDPOUSoftnessOn,
                         kPIDPOUGainSoftness, kPIDPOUBorderSoftnessSymmetry, kPIDPOUBorderOpacity,
                         kPIDPOUBorderWidth, kPIDPOUBorderOn, kPIDPOUBorderOffset}) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

void CFrFPresetPattern::writeRegisterXml(CNVXmlNodeRef element)
{
    kMembers.saveXml(*this, element);
}

void CFrFPresetPattern::readRegisterXml(CNVXmlNodeRef element)
{
    kMembers.loadXml(*this, element);
}

void CFrFPresetPattern::writeText(std::ostream& out)
{
    kMembers.writeText(*this, out, textOrder(mValueA));
}

bool CFrFPresetPattern::readText(std::istream& in)
{
    // fail() does not report a bare end of input, so text that stops right after its last value is
    // still accepted.
    return kMembers.readText(*this, in, textOrder(mValueA)) && !in.fail();
}

// Takes the ten values but neither path group, so keyframe path settings are not part of a source
// memory. A field added here needs its counterpart in applyState.
void CFrFPresetPattern::captureState(PstPttnState& state) const
{
    state.mDir = mDirection.get();
    state.mSoftOn = mSoftnessOn.get();
    state.mSoft = mGainSoftness.get();
    state.mSource = mSource.get();
    state.mSize = mClipSize.get();
    state.mBorderSoftSym = mBorderSoftnessSymmetry.get();
    state.mBorderOpacity = mBorderOpacity.get();
    state.mBorderWidth = mBorderWidth.get();
    state.mBorderOffset = mBorderOffset.get();
    state.mBorderOn = mBorderOn.get();
}

void CFrFPresetPattern::applyState(const PstPttnState& state)
{
    mDirection.set(state.mDir);
    mSoftnessOn.set(state.mSoftOn);
    mGainSoftness.set(state.mSoft);
    mSource.set(state.mSource);
    mClipSize.set(state.mSize);
    mBorderSoftnessSymmetry.set(state.mBorderSoftSym);
    mBorderOpacity.set(state.mBorderOpacity);
    mBorderWidth.set(state.mBorderWidth);
    mBorderOffset.set(state.mBorderOffset);
    mBorderOn.set(state.mBorderOn);
}

// The mask bits win over the pattern bit: 0x0003 recalls source, clip and gain, 0x0001 all twelve
// rows, and 0x0080 the seven of kBorderAndSoftness.
void CFrFPresetPattern::recallSelection(const CEMemReg& reg, uint16_t modeWord)
{
    if (modeWord & kModeMaskSmall) {
        kMembers.recall(*this, reg, kPatternSize);
    } else if (modeWord & kModePattern) {
        kMembers.recall(*this, reg, kFull);
    } else {
        kMembers.recall(*this, reg, kBorderAndSoftness);
    }
}

void CFrFPresetPattern::attachRegisters(CEMemPageStore& pages)
{
    kMembers.attach(*this, pages);
}
