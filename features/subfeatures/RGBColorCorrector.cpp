/*
 * Sets, resets, stores and recalls gain, lift, gamma, an enable and a white level for red, green
 * and blue. A set or a reset event first asks the surface for its coupling masks and mode, then
 * changes the addressed channel and, except for enables, the channels coupled to it. The white
 * level is gain plus lift and is not stored, so sets of either, resets, swaps, recalls and applied
 * records derive it again afterwards. Memory records, register XML and text lines carry only the
 * other four kinds.
 */
#include "features/subfeatures/RGBColorCorrector.h"

#include <cstdio>
#include <iostream>

#include "emem/AdtParam.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/MemoryCheck.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

constexpr float kGainMin = 0.0f, kGainMax = 2.0f, kGainDefault = 1.0f;
constexpr float kLevelMin = -1.0f, kLevelMax = 1.0f;
// The white range is the sum of the gain and lift ranges, because white is gain + lift: 0 + -1
// gives -1 and 2 + 1 gives 3. If either of those ranges changes, this one has to change with it.
constexpr float kWhiteMin = -1.0f, kWhiteMax = 3.0f, kWhiteDefault = 1.0f;

// The PIDs of a channel's parameters (red, green, blue: the PID numbers run
// red, blue, green except for the white levels).
struct ChannelPIDs {
    uint16_t on, gain, lift, gamma, white;
};
// Indexed by channel. The constructor gives the parameters their PIDs from this table and the
// destructor unregisters by it, which keeps the two in step.
constexpr ChannelPIDs kChannelPIDs[kRGBChannels] = {
    {kPIDRGBColorCorrectorRedOn, kPIDRGBColorCorrectorRedGain, kPIDRGBColorCorrectorRedLift,
     kPIDRGBColorCorrectorRedGamma, kPIDRGBColorCorrectorRedWhite},
    {kPIDRGBColorCorrectorGreenOn, kPIDRGBColorCorrectorGreenGain, kPIDRGBColorCorrectorGreenLift,
     kPIDRGBColorCorrectorGreenGamma, kPIDRGBColorCorrectorGreenWhite},
    {kPIDRGBColorCorrectorBlueOn, kPIDRGBColorCorrectorBlueGain, kPIDRGBColorCorrectorBlueLift,
     kPIDRGBColorCorrectorBlueGamma, kPIDRGBColorCorrectorBlueWhite},
};

// The surface preferences asked before a set or a reset, in the order asked.
constexpr uint16_t kPreferencePIDs[4] = {kPIDRGBColorComponentsCoupledWithRed,
                                         kPIDRGBColorComponentsCoupledWithGreen,
                                         kPIDRGBColorComponentsCoupledWithBlue, kPIDRGBColorCorrectorMode};

// Gives 1, 2 and 4 for red, green and blue, the coding used both by the coupling masks and by the
// first data byte of a reset event.
constexpr uint16_t channelBit(int channel) { return uint16_t(1u << channel); }

}  // namespace

// ---- parameters ----

CRGBEnableParam::CRGBEnableParam(uint16_t pid) : CRegParamLinkedTemplate<bool>(pid, false, false)
{
    mValueType = kParamTypeBool;
    CMemoryCheck::countBool96(sizeof *this);
}

CRGBColorCorrectorParams::CRGBColorCorrectorParams()
    : mOn{{CRGBEnableParam(kChannelPIDs[0].on), CRGBEnableParam(kChannelPIDs[1].on),
           CRGBEnableParam(kChannelPIDs[2].on)}},
      mGain{{{mPathGroup, kChannelPIDs[0].gain, kGainDefault, kGainMin, kGainMax},
             {mPathGroup, kChannelPIDs[1].gain, kGainDefault, kGainMin, kGainMax},
             {mPathGroup, kChannelPIDs[2].gain, kGainDefault, kGainMin, kGainMax}}},
      mGamma{{{mPathGroup, kChannelPIDs[0].gamma, 0.0f, kLevelMin, kLevelMax},
              {mPathGroup, kChannelPIDs[1].gamma, 0.0f, kLevelMin, kLevelMax},
              {mPathGroup, kChannelPIDs[2].gamma, 0.0f, kLevelMin, kLevelMax}}},
      mLift{{{mPathGroup, kChannelPIDs[0].lift, 0.0f, kLevelMin, kLevelMax},
             {mPathGroup, kChannelPIDs[1].lift, 0.0f, kLevelMin, kLevelMax},
             {mPathGroup, kChannelPIDs[2].lift, 0.0f, kLevelMin, kLevelMax}}}
{
}

// An enabled channel whose three levels are all at their factory defaults counts as off. The
// comparison is exact, so the smallest departure counts as a correction.
bool CRGBColorCorrectorParams::isCorrectionOn(int channel) const
{
    return mOn[channel].get() && (mGain[channel].get() != mGain[channel].getFactoryDefault() ||
                                  mGamma[channel].get() != mGamma[channel].getFactoryDefault() ||
                                  mLift[channel].get() != mLift[channel].getFactoryDefault());
}

bool CRGBColorCorrectorParams::isAnyCorrectionOn() const
{
    return isBlueCorrectionOn() || isGreenCorrectionOn() || isRedCorrectionOn();
}

namespace {

// Exchanges the values through get and set instead of swapping the parameter objects, because
// those are registered by address and have to stay where they are.
template <class P>
void swapCurrent(P& a, P& b)
{
    const auto mine = a.get();
    a.set(b.get());
    b.set(mine);
}

}  // namespace

void CRGBColorCorrectorParams::swapValues(CRGBColorCorrectorParams& other)
{
    for (int c = 0; c < kRGBChannels; ++c) swapCurrent(mOn[c], other.mOn[c]);
    for (int c = 0; c < kRGBChannels; ++c) swapCurrent(mGain[c], other.mGain[c]);
    for (int c = 0; c < kRGBChannels; ++c) swapCurrent(mGamma[c], other.mGamma[c]);
    for (int c = 0; c < kRGBChannels; ++c) swapCurrent(mLift[c], other.mLift[c]);
}

// ---- the corrector ----

std::string CFrFeatureRGBColorCorrector::mutexName(const CDeviceID& did)
{
    return frfeature::mutexName("ColorCorrector", did);
}

CFrFeatureRGBColorCorrector::CFrFeatureRGBColorCorrector(const CDeviceID& did, ObjMap& registry)
    : CFrFeatureBase(did),
      CRegMemberList(did, "RgbColorCorrect"),
      mRegistry(registry),
      mWhite{{{kChannelPIDs[0].white, false, kWhiteDefault, kWhiteMin, kWhiteMax},
              {kChannelPIDs[1].white, false, kWhiteDefault, kWhiteMin, kWhiteMax},
              {kChannelPIDs[2].white, false, kWhiteDefault, kWhiteMin, kWhiteMax}}},
      mRegMembers{&mParams.on(kRGBRed),     &mParams.on(kRGBGreen),    &mParams.on(kRGBBlue),
                  &mParams.gain(kRGBRed),   &mParams.gain(kRGBGreen),  &mParams.gain(kRGBBlue),
                  &mParams.lift(kRGBRed),   &mParams.lift(kRGBGreen),  &mParams.lift(kRGBBlue),
                  &mParams.gamma(kRGBRed),  &mParams.gamma(kRGBGreen), &mParams.gamma(kRGBBlue)},
      mMutex(false, mutexName(did).c_str())
{
    mName = "CFrFeatureRGBColorCorrector";
    mSection = &mTextSection;
    // Only the twelve stored parameters go into the member list. The white levels are left out
    // because they are derived from gain and lift.
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    // The same twelve and the three white levels, which need an entry of their own because a white
    // level can be set by its PID.
    CParam* const registered[] = {
        &mParams.on(kRGBRed),    &mParams.on(kRGBGreen),    &mParams.on(kRGBBlue),
        &mParams.gain(kRGBRed),  &mParams.gain(kRGBGreen),  &mParams.gain(kRGBBlue),
        &mParams.lift(kRGBRed),  &mParams.lift(kRGBGreen),  &mParams.lift(kRGBBlue),
        &mParams.gamma(kRGBRed), &mParams.gamma(kRGBGreen), &mParams.gamma(kRGBBlue),
        &mWhite[kRGBRed],        &mWhite[kRGBGreen],        &mWhite[kRGBBlue],
    };
    for (CParam* param : registered) {
        registry.registerFeatureObj(did, param, this);
    }
}

// Takes out the fifteen entries made by the constructor, five PIDs for each of three channels,
// before the parameters they refer to are destroyed.
CFrFeatureRGBColorCorrector::~CFrFeatureRGBColorCorrector()
{
    for (const ChannelPIDs& pids : kChannelPIDs) {
        for (uint16_t pid : {pids.on, pids.gain, pids.lift, pids.gamma, pids.white}) {
            mRegistry.unregisterObj(pid, CFrFeatureBase::mDID);
        }
    }
}

// Returns the parameter as a CAppObj so that applySet can call setAbs or setRel on any kind
// through one member pointer.
CAppObj& CFrFeatureRGBColorCorrector::target(eKind kind, int channel)
{
    switch (kind) {
    case kGain:
        return mParams.gain(channel);
    case kLift:
        return mParams.lift(channel);
    case kGamma:
        return mParams.gamma(channel);
    case kOn:
        return mParams.on(channel);
    case kWhite:
    default:
        return mWhite[channel];
    }
}

// Calls f for the channel itself first, whatever its own mask bit says, then for the others in
// index order. With a red mask of 5 (1 + 4) a red set reaches red, then blue. Coupling is not
// followed further: only the addressed channel's mask is read, so blue's mask plays no part here.
template <class F>
void CFrFeatureRGBColorCorrector::forCoupled(int channel, F&& f)
{
    f(channel);
    const uint16_t mask = mMasks[channel];
    for (int other = 0; other < kRGBChannels; ++other) {
        if (other != channel && (mask & channelBit(other)) != 0) f(other);
    }
}

// Fetches the three coupling masks and the mode with one query each. A query that fails leaves its
// old value, and without a router all four stay as they were, so the set or reset goes on with the
// last known preferences.
void CFrFeatureRGBColorCorrector::readPanelPreferences(int16_t surface)
{
    ResourceMgr* router = ResourceMgr::instance();
    if (router == nullptr) return;
    // Starts from the current mode, so that the store at the end writes the same value back if the
    // mode query fails.
    uint16_t mode = uint16_t(mMode.load(std::memory_order_relaxed));
    uint16_t* const items[4] = {&mMasks[kRGBRed], &mMasks[kRGBGreen], &mMasks[kRGBBlue], &mode};
    static const uint32_t kFirstSurface = CDeviceID(kDIDSurface, 0).getIDValue();
    static const CFrameID kUnresolved;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamValue;
    msg.mSenderDID.setIDValue(CFrFeatureBase::mDID.getIDValue());
    msg.mCPID = surface;
    for (int i = 0; i < 4; ++i) {
        // Delivery rewrites the target with the surface's own identifiers
        // (and may name a logical sender): each query starts afresh.
        msg.mTargetDID.setIDValue(kFirstSurface);
        msg.mTargetFID = kUnresolved;
        msg.mLogicalSenderDID.setIDValue(kDIDNoneValue);
        msg.mPID = kPreferencePIDs[i];
        // The message is reused, so the value answered to the previous query is cleared before the
        // next one goes out.
        msg.mArg[0] = 0;
        msg.mArgType = 0;
        if (router->deliver(msg) == kIOCSuccess) *items[i] = uint16_t(msg.mArg[0]);
    }
    mMode.store(mode, std::memory_order_relaxed);
}

namespace {

// A set's row (one per PID from 6100 on): the parameter kind and its channel.
struct SetRow {
    uint8_t kind;
    uint8_t channel;
};

}  // namespace

// Common path of setAbs and setRel: refresh the preferences, look the PID up, apply the set, then
// bring gain and white back into agreement. It returns 0 for an applied set, a refused one and
// null data alike, so the result does not tell them apart.
uint16_t CFrFeatureRGBColorCorrector::applySet(CPISetData* setData, bool relative)
{
    // Must follow the PID numbers without a gap, since the row is the PID's distance from the red
    // gain. PID 6104 gives row 4, the blue lift. Note the order: gain, lift, gamma and enable run
    // red, blue, green, but white runs red, green, blue.
    static constexpr SetRow kRows[] = {
        {kGain, kRGBRed},   {kGain, kRGBBlue},   {kGain, kRGBGreen},  {kLift, kRGBRed},    {kLift, kRGBBlue},
        {kLift, kRGBGreen}, {kGamma, kRGBRed},   {kGamma, kRGBBlue},  {kGamma, kRGBGreen}, {kOn, kRGBRed},
        {kOn, kRGBBlue},    {kOn, kRGBGreen},    {kWhite, kRGBRed},   {kWhite, kRGBGreen}, {kWhite, kRGBBlue},
    };
    if (setData == nullptr) return 0;
    readPanelPreferences(int16_t(setData->mControlPoint));
    const uint16_t pid = setData->getPID();
    const unsigned row = unsigned(pid) - kPIDRGBColorCorrectorRedGain;
    // The first test keeps out PIDs below the table, for which the unsigned subtraction above
    // wraps to a large number; the second keeps out those beyond its last row.
    const bool known = pid >= kPIDRGBColorCorrectorRedGain && row < sizeof kRows / sizeof kRows[0];
    // For an unknown PID kWhite is only a filler; the error branch is taken without using it.
    const eKind kind = known ? eKind(kRows[row].kind) : kWhite;
    // An enable has no relative form, so setRel on one is refused like an unknown PID.
    if (!known || (relative && kind == kOn)) {
        std::cout << (relative ? "ERROR: unsupported RGBColorCorrector.setRel call with device "
                               : "ERROR: unsupported RGB Color Corrector.setAbs call with device ")
                  << setData->getDeviceID().getIDValue() << " PID=" << int16_t(pid) << std::endl;
    } else {
        const int channel = kRows[row].channel;
        const SetOperation op = relative ? &CAppObj::setRel : &CAppObj::setAbs;
        // An enable goes to its own channel only: it is not coupled and has no effect on gain or
        // white.
        if (kind == kOn) {
            (target(kind, channel).*op)(setData);
        } else {
            // Every coupled channel takes the set before the follow-up starts, which then works
            // out each channel from its own lift and white.
            forCoupled(channel, [&](int c) { (target(kind, c).*op)(setData); });
            followUp(kind, channel);
        }
    }
    // Also reached after a refused set, so listeners may be called with nothing changed.
    notifyListeners();
    return 0;
}

uint16_t CFrFeatureRGBColorCorrector::setAbs(CPISetData* setData) { return applySet(setData, false); }

uint16_t CFrFeatureRGBColorCorrector::setRel(CPISetData* setData) { return applySet(setData, true); }

// Has to run after both gain and lift have their final values; run between the two it would mix an
// old value with a new one.
void CFrFeatureRGBColorCorrector::deriveWhite(int channel)
{
    mWhite[channel].set(mParams.gain(channel).get() + mParams.lift(channel).get());
}

void CFrFeatureRGBColorCorrector::deriveWhites()
{
    for (int c = 0; c < kRGBChannels; ++c) deriveWhite(c);
}

void CFrFeatureRGBColorCorrector::followUp(eKind kind, int channel)
{
    // Gamma sets and enables have none.
    if (kind != kGain && kind != kLift && kind != kWhite) return;
    // A white set, and a lift set outside the gain-lift mode, keep the white
    // level: the gain follows, limited, and the white ends at gain + lift.
    const bool gainFollows = kind == kWhite || (kind == kLift && mMode.load(std::memory_order_relaxed) != 0);
    forCoupled(channel, [&](int c) {
        // White is derived again even when it was the value set, because the gain may hit its
        // limit. With lift 0.5 and white set to 3, the gain would be 2.5, is held at 2, and white
        // ends at 2.5.
        if (gainFollows) mParams.gain(c).set(mWhite[c].get() - mParams.lift(c).get());
        deriveWhite(c);
    });
}

// Leaves the enable as it is. Gain 1 and lift 0 give a white level of 1, its default.
void CFrFeatureRGBColorCorrector::resetChannel(int channel)
{
    mParams.gain(channel).set(kGainDefault);
    mParams.lift(channel).set(0.0f);
    mParams.gamma(channel).set(0.0f);
    deriveWhite(channel);
}

// Resets one channel and those coupled to it. Null events, events for another device and other
// event IDs are dropped before the surface is queried.
void CFrFeatureRGBColorCorrector::enjoyEvent(CpiEventData* eventData)
{
    if (eventData == nullptr || eventData->mDeviceID.getIDValue() != CFrFeatureBase::mDID.getIDValue() ||
        eventData->mEventID != kEventResetChannel) {
        return;
    }
    readPanelPreferences(int16_t(eventData->mControlPoint));
    const uint8_t* data = eventData->getData();
    // Missing data reads as 0, which matches no channel.
    const int code = data != nullptr ? int(int8_t(data[0])) : 0;
    int channel = -1;
    for (int c = 0; c < kRGBChannels; ++c) {
        // The code must equal one channel's bit exactly: 4 selects blue, while a combination such
        // as 3 selects nothing, and the event then ends without a reset or a notification.
        if (code == channelBit(c)) channel = c;
    }
    if (channel < 0) return;
    forCoupled(channel, [this](int c) { resetChannel(c); });
    // The owners' uncalibrated flags follow the reset.
    notifyListeners();
}

// Looks at the sum only: gain 0.75 with lift 0.25 gives white 1 and is not reported here, although
// isCorrectionOn reports it.
bool CFrFeatureRGBColorCorrector::isWhiteLevelCorrected() const
{
    for (int c = 0; c < kRGBChannels; ++c) {
        if (mParams.on(c).get() && mWhite[c].get() != kWhiteDefault) return true;
    }
    return false;
}

// ---- source memories ----

namespace {

// A record's fields by channel.
struct StateFields {
    float RgbColorCorrectState::*gain;
    float RgbColorCorrectState::*lift;
    float RgbColorCorrectState::*gamma;
    bool RgbColorCorrectState::*on;
};
// Lets captureState and applyState loop over the channels. A new field needs an entry for each
// channel here and a copy in both of those methods.
constexpr StateFields kStateFields[kRGBChannels] = {
    {&RgbColorCorrectState::mRedGain, &RgbColorCorrectState::mRedLift, &RgbColorCorrectState::mRedGamma,
     &RgbColorCorrectState::mRedHWEnable},
    {&RgbColorCorrectState::mGreenGain, &RgbColorCorrectState::mGreenLift, &RgbColorCorrectState::mGreenGamma,
     &RgbColorCorrectState::mGreenHWEnable},
    {&RgbColorCorrectState::mBlueGain, &RgbColorCorrectState::mBlueLift, &RgbColorCorrectState::mBlueGamma,
     &RgbColorCorrectState::mBlueHWEnable},
};

}  // namespace

// Copies the current values into the record under the mutex that applyState also takes.
void CFrFeatureRGBColorCorrector::captureState(RgbColorCorrectState& state)
{
    CSyncGuard guard(mMutex, INFINITE);
    // With transfer disabled the record keeps what the caller put in it, and mStateCaptured is not
    // set.
    if (!mStateTransferEnabled) return;
    for (int c = 0; c < kRGBChannels; ++c) state.*kStateFields[c].on = mParams.on(c).get();
    for (int c = 0; c < kRGBChannels; ++c) {
        state.*kStateFields[c].gain = mParams.gain(c).get();
        state.*kStateFields[c].lift = mParams.lift(c).get();
        state.*kStateFields[c].gamma = mParams.gamma(c).get();
    }
    mStateCaptured = true;
}

void CFrFeatureRGBColorCorrector::applyState(const RgbColorCorrectState& state)
{
    CSyncGuard guard(mMutex, INFINITE);
    if (!mStateTransferEnabled) return;
    for (int c = 0; c < kRGBChannels; ++c) mParams.on(c).set(state.*kStateFields[c].on);
    for (int c = 0; c < kRGBChannels; ++c) mParams.gain(c).set(state.*kStateFields[c].gain);
    for (int c = 0; c < kRGBChannels; ++c) mParams.lift(c).set(state.*kStateFields[c].lift);
    for (int c = 0; c < kRGBChannels; ++c) mParams.gamma(c).set(state.*kStateFields[c].gamma);
    // The record holds no white level, so it is derived once all gains and lifts are in.
    deriveWhites();
}

// The parameter swap does not touch the white levels, so both correctors derive theirs from the
// values they have received.
void CFrFeatureRGBColorCorrector::swapValues(CFrFeatureRGBColorCorrector& other)
{
    mParams.swapValues(other.mParams);
    deriveWhites();
    other.deriveWhites();
}

// ---- E-MEM ----

void CFrFeatureRGBColorCorrector::recallFromRequest(const CEMemRecallRequest& request)
{
    CRegMemberList::recallFromRequest(request);
    // The base class works on the member list, which has no white levels, so they would keep their
    // old values without this. The three overrides below derive them for the same reason.
    deriveWhites();
}

void CFrFeatureRGBColorCorrector::recallRegister(const CEMemReg& reg)
{
    CRegMemberList::recallRegister(reg);
    deriveWhites();
}

void CFrFeatureRGBColorCorrector::swapCurrentWithUserDefault()
{
    CRegMemberList::swapCurrentWithUserDefault();
    deriveWhites();
}

void CFrFeatureRGBColorCorrector::workingBuffer(int mode)
{
    CRegMemberList::workingBuffer(mode);
    deriveWhites();
}

void CFrFeatureRGBColorCorrector::attachRegisterParams(CEMemPageStore& pages)
{
    for (int c = 0; c < kRGBChannels; ++c) mParams.on(c).attach(pages);
    for (int c = 0; c < kRGBChannels; ++c) mParams.gain(c).attach(pages);
    for (int c = 0; c < kRGBChannels; ++c) mParams.lift(c).attach(pages);
    for (int c = 0; c < kRGBChannels; ++c) mParams.gamma(c).attach(pages);
}

// Enables are saved with CRegParamTag and the levels with CRegIntrpTag. readRegisterXml uses the
// same tags in the same order, so change the two together.
void CFrFeatureRGBColorCorrector::writeRegisterXml(CNVXmlNodeRef element)
{
    for (int c = 0; c < kRGBChannels; ++c) saveRegParam<CRegParamTag>(element, mParams.on(c));
    for (int c = 0; c < kRGBChannels; ++c) saveRegParam<CRegIntrpTag>(element, mParams.gain(c));
    for (int c = 0; c < kRGBChannels; ++c) saveRegParam<CRegIntrpTag>(element, mParams.lift(c));
    for (int c = 0; c < kRGBChannels; ++c) saveRegParam<CRegIntrpTag>(element, mParams.gamma(c));
}

void CFrFeatureRGBColorCorrector::readRegisterXml(CNVXmlNodeRef element)
{
    for (int c = 0; c < kRGBChannels; ++c) loadRegParam<CRegParamTag>(element, mParams.on(c));
    for (int c = 0; c < kRGBChannels; ++c) loadRegParam<CRegIntrpTag>(element, mParams.gain(c));
    for (int c = 0; c < kRGBChannels; ++c) loadRegParam<CRegIntrpTag>(element, mParams.lift(c));
    for (int c = 0; c < kRGBChannels; ++c) loadRegParam<CRegIntrpTag>(element, mParams.gamma(c));
}

// The order here is the column order of the levels in the text line for both writing and reading;
// changing it would put values from existing lines into the wrong parameters.
std::array<CRegParamBaseTemplate<float>*, 9> CFrFeatureRGBColorCorrector::levelMembers()
{
    return {&mParams.gain(kRGBRed),  &mParams.gain(kRGBGreen),  &mParams.gain(kRGBBlue),
            &mParams.lift(kRGBRed),  &mParams.lift(kRGBGreen),  &mParams.lift(kRGBBlue),
            &mParams.gamma(kRGBRed), &mParams.gamma(kRGBGreen), &mParams.gamma(kRGBBlue)};
}

// Writes twelve fields on one line, three enables and then nine levels, with tabs between them and
// a line feed after the last.
void CFrFeatureRGBColorCorrector::writeText(std::ostream& out)
{
    out << std::boolalpha;
    for (int c = 0; c < kRGBChannels; ++c) writeParamValue(out, mParams.on(c)) << '\t';
    const auto levels = levelMembers();
    for (size_t i = 0; i < levels.size(); ++i) writeParamValue(out, *levels[i]) << (i + 1 < levels.size() ? '\t' : '\n');
}

// Reads the fields in the order writeText puts them out. The first failure stops further reading,
// but fields read before it keep their new values, so a false result can leave the corrector
// partly changed.
bool CFrFeatureRGBColorCorrector::readText(std::istream& in)
{
    bool good = true;
    for (int c = 0; c < kRGBChannels && good; ++c) good = readStateValue(in, mParams.on(c));
    for (CRegParamBaseTemplate<float>* level : levelMembers()) {
        if (good) good = readStateValue(in, *level);
    }
    // Current values read: the white levels follow them.
    if (gRegStreamContext.isLive()) deriveWhites();
    return good && !in.fail();
}
