/*
 * Runs the transition of an M/E partition: two transition wipes, four key enable lists and a link
 * to the main ramp. Messages are routed by tier to a child or handled in processMsg, which serves
 * register requests and, in the wipes, the custom copy/swap actions. Loading copy/swap text takes
 * two steps: reading fills the scratch register and sets pending flags, and a later
 * recallFromScratch takes the values over. E-MEM register requests on the sublevel go to the M/E's
 * current mode, while the methods ending in Members apply a request to the parts themselves.
 */
#include "features/subfeatures/FrFeatureTransition.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "emem/AdtParam.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemXml.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/SubFeature.h"
#include "features/me/MEMode.h"
#include "frame/runtime/MenuTree.h"
#include "transitions/MainRamp.h"

namespace {

constexpr uint16_t kTierWipe1 = 1, kTierWipe2 = 2, kTierTransition = 5;

}  // namespace

// Loops until the user enters x or a console call fails. Each way out answers true, so the result
// does not tell a caller which of the two happened.
bool runSmoothingPage(CConsoleIO& console, const char* title)
{
    for (;;) {
        char answer[5] = {};
        if (!console.print(title) || !console.print(" [1] Set Lever Arm Smoothing\n") ||
            !console.print(" [x] Exit\n") || !console.getString(" Select Test", answer, sizeof answer))
            return true;
        if (answer[0] == 'x') return true;
        if (answer[0] != '1') continue;
        char prompt[96];
        std::snprintf(prompt, sizeof prompt, "\nSet Lever Arm Smoothing Period (%d fields) ",
                      int(gLeverArmSmoothingPeriod.load()));
        // Five bytes hold four characters and the terminator, so a typed period is at most 9999
        // and the cast to int32_t below loses nothing.
        char period[5] = {};
        if (!console.getString(prompt, period, sizeof period)) return true;
        char* end = nullptr;
        const long value = std::strtol(period, &end, 10);
        // Text that is no number, and periods of 1 or less, change nothing.
        if (end != period && value > 1) gLeverArmSmoothingPeriod.store(int32_t(value));
        if (!console.printFormat("Lever Arm Smoothing Period now (%d fields)\n", int(gLeverArmSmoothingPeriod.load())))
            return true;
    }
}

// ---- transition wipe ----

namespace {

// Tiers of the wipe's own children. They are also the indexes of the wash and the matte in
// mChildren, which is why slot 0 there is null.
constexpr uint16_t kTierWash = 1, kTierMatte = 2;
// The value combinePathTypes gives the combined path when the types of its members differ.
constexpr int16_t kPathTypeMixed = 4;
constexpr int16_t kActionSave = 1, kActionLoad = 2;
// Compared with the action word of a copy/swap item. 26 and 27 have no entry in kActions, so they
// take effect through writeText and readText alone, not as custom actions of this wipe.
constexpr uint32_t kWholeWrite = 1, kWholeRead = 2, kMaskedWrite = 16, kMaskedRead = 17, kMatteWashWrite = 26,
                   kMatteWashRead = 27;
// Mask bits: the wipe source and gain softness (bits 1, 2, 8, 9); the
// seven values (bits 0, 7); complex wipes 0 and 1 in the text (5, 12; 6,
// 13) and in the recall (12; 13); the matte (14); the source unconverted
// (15). The save, the load and the recall test the same bits.
constexpr uint16_t kMaskSourceGain = 0x0306, kMaskSeven = 0x0081, kMaskWipe0Text = 0x1020, kMaskWipe1Text = 0x2040,
                   kMaskWipe0 = 0x1000, kMaskWipe1 = 0x2000, kMaskMatte = 0x4000, kMaskAsRead = 0x8000;
// The matte's copy/swap with a masked one: wash-on and both colours.
constexpr uint32_t kMatteMode = 15;
// Bits of the mode word. Bit 0 adds the wash to a matte and wash text, bit 1 adds both complex
// wipes to a whole copy.
constexpr uint16_t kModeWash = 0x1, kModeWipes = 0x2;
constexpr int16_t kMinSource = 1, kMaxSource = 6;

// Loaded text is kept in this register until a recall from it, so the live values do not change
// halfway through a load.
const CEMemReg kScratch{kRegScratch, 0};

using framemsg::hasStream;
using framemsg::streamOf;

using WipeOrder = CSubFeatureOrder<CFrFeatureTransWipe::kNumRegMembers>;
// Rows: 0 combined path, 1 wipe path, 2 border on, 3 width, 4 offset, 5
// symmetry, 6 direction, 7 flip-flop, 8 softness on, 9 gain, 10 source, 11
// wash, 12 matte.
// The nine in the text's order, then both path groups.
constexpr WipeOrder kNineAndPaths{11, {2, 3, 4, 8, 9, 5, 6, 7, 10, 0, 1}};
// The source leads here and in kSeven because readMasked takes that line off the stream itself,
// converts it, and reads the rest with kGain or kSixAfterSource. Those two must therefore stay
// equal to these orders without row 10.
constexpr WipeOrder kSourceGain{2, {10, 9}};
constexpr WipeOrder kGain{1, {9}};
constexpr WipeOrder kSeven{7, {10, 2, 3, 8, 9, 5, 6}};
constexpr WipeOrder kSixAfterSource{6, {2, 3, 8, 9, 5, 6}};

// Each value on a line of its own; sections stand on theirs.
void writeLines(CFrFeatureTransWipe& wipe, std::ostream& out, const WipeOrder& order)
{
    for (uint8_t i = 0; i < order.mCount; ++i) {
        const auto& row = CFrFeatureTransWipe::kMembers.mRows[order.mRow[i]];
        row.mWrite(wipe, out);
        if (!row.mSection) out << '\n';
    }
}

}  // namespace

// The orders above name rows by number, so a row inserted or moved here means renumbering each of
// them as well as the ones below. The path groups have rows 0 and 1 although every order here puts
// them after the nine values.
const CSubFeatureTable<CFrFeatureTransWipe, CFrFeatureTransWipe::kNumRegMembers> CFrFeatureTransWipe::kMembers = {
    {{
        subfeature::object<&CFrFeatureTransWipe::mCombinedPath>(),
        subfeature::object<&CFrFeatureTransWipe::mWipePath>(),
        subfeature::value<CRegParamTag, &CFrFeatureTransWipe::mBorderOn>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureTransWipe::mBorderWidth>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureTransWipe::mBorderOffset>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureTransWipe::mBorderSoftnessSymmetry>(),
        subfeature::value<CRegParamTag, &CFrFeatureTransWipe::mDirection>(),
        subfeature::value<CRegParamTag, &CFrFeatureTransWipe::mFlipFlop>(),
        subfeature::value<CRegParamTag, &CFrFeatureTransWipe::mSoftnessOn>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureTransWipe::mGainSoftness>(),
        subfeature::value<CRegParamTag, &CFrFeatureTransWipe::mTransitionSource>(),
        subfeature::object<&CFrFeatureTransWipe::mWashGen>(),
        subfeature::object<&CFrFeatureTransWipe::mMatteGen, true>(),
    }},
    // The nine parameters, wash, matte, combined and wipe path groups.
    {13, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 1}},
    // The whole wipe: the nine, wash, both path groups, the matte with the
    // request's mode word and action code.
    {13, {2, 3, 4, 8, 9, 5, 6, 7, 10, 11, 0, 1, 12}},
    // A masked recall without source or seven bits.
    kNineAndPaths,
};

// Searched from the top by the message's action code. Save and load share a handler, which looks
// at the code once more to find the direction.
const CFrFeatureTransWipe::CAction CFrFeatureTransWipe::kActions[] = {
    {kActionSave, &CFrFeatureTransWipe::wholeState},   {kActionLoad, &CFrFeatureTransWipe::wholeState},
    {6, &CFrFeatureTransWipe::washOnValue},            {8, &CFrFeatureTransWipe::washSave},
    {10, &CFrFeatureTransWipe::wipesSave},             {16, &CFrFeatureTransWipe::maskedState},
    {17, &CFrFeatureTransWipe::maskedState},
};

// Gives the wipes of two partitions different start sources: 1 and 2 in partition 0, 5 and 6 in
// partition 1. An identifier with 1 in bits 4-7 and 1 in bits 8-11 yields 5 + 1 = 6. Another kind
// of identifier, or a number above 1, yields 1, so the result stays within the parameter's range
// of 1 to 6.
int16_t CFrFeatureTransWipe::defaultWipeSource(const CDeviceID& did)
{
    if (did.getKind() != uint32_t(kDIDMEPartitionTransWipe)) return 1;
    const uint32_t partition = (did.getIDValue() >> 4) & 0xFu, wipe = (did.getIDValue() >> 8) & 0xFu;
    if (partition > 1 || wipe > 1) return 1;
    return int16_t((partition == 0 ? 1 : 5) + wipe);
}

// The combined path takes the wipe's own identifier and the wipe path a derived one, which keeps
// the two groups apart in the registry. mPathMembers begins with the address of a member, which
// cannot be null; the combine methods rely on that for slot 0 and test the other slots, since
// rampPath may be missing.
CFrFeatureTransWipe::CFrFeatureTransWipe(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                                         ObjMap& registry, CFrFeatureME* me, CKfPathGroup* rampPath)
    : CFrSubFeature("CFrFeatureTransWipe", "TransWipe", did, fid),
      mRegistry(registry),
      mWashGen(CDeviceID::makeTransWipeGenID(did, 0), CFrameID(fid, kTierWash), registry, 1, 6),
      mMatteGen(CDeviceID::makeTransWipeGenID(did, 1), CFrameID(fid, kTierMatte), registry),
      mME(me),
      mCombinedPath(did, resourceMgr, registry, 0, -32768, 32767),
      mWipePath(CDeviceID::makeTransWipePathID(did, 0), resourceMgr, registry, 0, -32768, 32767),
      mBorderOn(kPIDPOUBorderOn, false),
      mBorderWidth(mWipePath, kPIDPOUBorderWidth, 0.1f, 0.0f, 1.5f),
      mBorderOffset(mWipePath, kPIDPOUBorderOffset, 0.0f, -1.0f, 1.0f),
      mBorderSoftnessSymmetry(mWipePath, kPIDPOUBorderSoftnessSymmetry, 0.0f, -1.0f, 1.0f),
      mDirection(kPIDPOUDirection, 0, 0, 1),
      mFlipFlop(kPIDPOUFlipFlopOn, false),
      mSoftnessOn(kPIDPOUSoftnessOn, false),
      mGainSoftness(mWipePath, kPIDPOUGainSoftness, 0.16f, 0.0f, 1.0f),
      mTransitionSource(kPIDWipeTransitionSource, defaultWipeSource(did), kMinSource, kMaxSource),
      mWashOn(mMatteGen.getWashOn()),
      mChildren{nullptr, &mWashGen, &mMatteGen},
      mPathMembers{&mWipePath, &mMatteGen.getColour(0).getPathGroup(), &mWashGen.getPathGroup(), rampPath}
{
    mDirection.setWrap(true);
    mTransitionSource.setWrap(true);
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    for (CParam* p : std::initializer_list<CParam*>{&mBorderOn, &mBorderWidth, &mBorderOffset, &mBorderSoftnessSymmetry,
                                                    &mDirection, &mFlipFlop, &mSoftnessOn, &mGainSoftness,
                                                    &mTransitionSource}) {
        mRegistry.registerObj(did, p, this);
    }
}

CFrFeatureTransWipe::~CFrFeatureTransWipe()
{
    // The same nine parameters the constructor registered, in reverse; the two lists have to be
    // changed together.
    for (uint16_t pid : {kPIDWipeTransitionSource, kPIDPOUGainSoftness, kPIDPOUSoftnessOn, kPIDPOUFlipFlopOn,
                         kPIDPOUDirection, kPIDPOUBorderSoftnessSymmetry, kPIDPOUBorderOffset, kPIDPOUBorderWidth,
                         kPIDPOUBorderOn}) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

// Tiers 1 and 2 lead to the wash and the matte. What is addressed to this wipe itself comes back
// through the lambda to processMsg.
uint32_t CFrFeatureTransWipe::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumChildTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureTransWipe::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeOpActionCustom:
        for (const CAction& action : kActions) {
            if (action.mCode == msg.mCustomAction) return (this->*action.mRun)(msg);
        }
        return kIOCFail;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

// ---- custom actions ----

uint32_t CFrFeatureTransWipe::wholeState(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    const bool load = msg.mCustomAction == kActionLoad;
    const uint16_t mode = uint16_t(msg.mArg[3]);
    // The item's second and third fields are what writeText and readText see as mValueA and
    // mValueB. A load with mode 2 thus arrives as mValueA 2 and mValueB 2, and the latter selects
    // the whole read.
    const CopySwapItem item{this, mode, load ? kWholeRead : kWholeWrite, 0, 0};
    if (load) {
        copySwapLoad(streamOf(msg), item);
    } else {
        copySwapSave(streamOf(msg), item);
    }
    // The complex wipes follow the wipe's own section in both directions. Changing the order for
    // the save alone would make a load meet the wrong section.
    if (mode & kModeWipes) sendComplexWipes(msg, load);
    msg.mReturnData = static_cast<CFrFeatureBase*>(this);
    msg.mReturnType = kMsgReturnFeature;
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

uint32_t CFrFeatureTransWipe::washOnValue(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    // In the stream's own Boolean form.
    streamOf(msg) << mWashOn.get();
    return kIOCSuccess;
}

uint32_t CFrFeatureTransWipe::washSave(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    copySwapSave(streamOf(msg), CopySwapItem{&mWashGen, 0, 8, 0, 0});
    return kIOCSuccess;
}

uint32_t CFrFeatureTransWipe::wipesSave(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    sendComplexWipes(msg, false);
    return kIOCSuccess;
}

uint32_t CFrFeatureTransWipe::maskedState(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    const bool load = msg.mCustomAction == kMaskedRead;
    // Kept because recallFromScratch runs after this message and is given no mask. readMasked
    // consults it too, so it has to be set before copySwapLoad below.
    mRecallMask = uint16_t(msg.mArg[3]);
    if (mRecallMask & kMaskMatte) {
        // The context passes the caller's stream on, so the matte writes to, or reads from, the
        // same text ahead of this wipe's section.
        const CopySwapContext context{msg.mCustomData, msg.mCustomDataType};
        (void)mSender.deliverCustomActionMsg(mMatteGen.getDID(), context, msg.mCPID, 0, kMatteMode, 0,
                                             load ? kActionLoad : kActionSave);
    }
    const CopySwapItem item{this, mRecallMask, load ? kMaskedRead : kMaskedWrite, 0, 0};
    if (load) {
        copySwapLoad(streamOf(msg), item);
        // Sends the next recallFromScratch down the masked branch. A save leaves the flag alone,
        // as it puts nothing into the scratch register.
        mMaskedPending = true;
        msg.mReturnData = static_cast<CFrFeatureBase*>(this);
    } else {
        copySwapSave(streamOf(msg), item);
        msg.mReturnData = nullptr;
    }
    msg.mReturnType = kMsgReturnFeature;
    return kIOCFail;
}

// Null without an M/E, so callers test the answer and pass over the wipe.
CFrFeatureComplexWipe* CFrFeatureTransWipe::complexWipe(int index) const
{
    return mME != nullptr ? mME->getComplexWipe(index) : nullptr;
}

void CFrFeatureTransWipe::sendComplexWipes(const CFrameMsg& msg, bool load)
{
    const CopySwapContext context{msg.mCustomData, msg.mCustomDataType};
    for (uint32_t w = 0; w < 2; ++w) {
        // The target is named by an identifier derived from this wipe's own, not through
        // complexWipe, so this also works without an M/E pointer.
        CFrFeatureBase* answer = mSender.deliverCustomActionMsg(CFrFMatteGen::wipeGenOf(getDID(), w), context,
                                                                msg.mCPID, 0, 0, 0, load ? kActionLoad : kActionSave);
        // Only a complex wipe has the recall that follows.
        if (load) mRememberedWipes[w] = dynamic_cast<CFrFeatureComplexWipe*>(answer);
    }
}

// ---- recalls ----

void CFrFeatureTransWipe::recallFromScratch()
{
    // A masked load is finished on its own. The early return leaves the wash flags and the
    // remembered wipes as they are, for the next call.
    if (mMaskedPending) {
        maskedRecall(kScratch, mRecallMask);
        mRecallMask = 0;
        mMaskedPending = false;
        return;
    }
    // Each flag is cleared as it is used, so a second call without a new load does not bring the
    // old scratch values back over later changes.
    if (mWashOnPending) {
        mWashOnPending = false;
        mWashOn.recallRegister(kScratch);
    }
    mMatteGen.getColour(0).recallFromScratch();
    mMatteGen.getColour(1).recallFromScratch();
    if (mWashPending) {
        mWashPending = false;
        mWashGen.recallFromScratch();
    }
    for (CFrFeatureComplexWipe*& remembered : mRememberedWipes) {
        // The slot is emptied first, so one load leads to at most one texture recall for each
        // wipe.
        CFrFeatureComplexWipe* wipe = remembered;
        remembered = nullptr;
        if (wipe != nullptr) wipe->recallTextureGroup(kScratch);
    }
}

void CFrFeatureTransWipe::recallWithMask(const CEMemReg& reg, uint16_t mask)
{
    // Works at once and from the register given, where recallFromScratch waits for a pending load.
    // The pending flag is not involved, and the mask stays stored afterwards.
    mRecallMask = mask;
    maskedRecall(reg, mask);
}

void CFrFeatureTransWipe::maskedRecall(const CEMemReg& reg, uint16_t mask)
{
    // The matte's pending recall is of register 1003.
    if (mask & kMaskMatte) mMatteGen.recallFromScratch();
    // A set bit whose complex wipe cannot be found is passed over without an error.
    for (int w = 0; w < 2; ++w) {
        CFrFeatureComplexWipe* wipe = (mask & (w == 0 ? kMaskWipe0 : kMaskWipe1)) ? complexWipe(w) : nullptr;
        if (wipe != nullptr) wipe->recallWipeGroup(reg, &mask);
    }
    // The first match wins and the groups are not merged. Mask 0x0083 has bits of both groups, yet
    // bit 1 selects source and gain, so just those two rows are recalled; 0x0080 recalls the
    // seven; 0x4000 matches neither and recalls all nine values and both path groups.
    if (mask & kMaskSourceGain) {
        kMembers.recall(*this, reg, kSourceGain);
    } else if (mask & kMaskSeven) {
        kMembers.recall(*this, reg, kSeven);
    } else {
        kMembers.recall(*this, reg, kNineAndPaths);
    }
}

// ---- combined path ----

void CFrFeatureTransWipe::pathChange(uint8_t hold)
{
    ++mPathChanges;
    updateCombinedPath(hold != 0);
}

void CFrFeatureTransWipe::updateCombinedPath(bool holds)
{
    if (holds) {
        combinePathHolds();
    } else {
        combinePathTypes();
    }
}

// The combined type is the common type of the members, or 4 as soon as two differ; absent members
// do not count. Types 2, 2, none and 3 give 4. Once the value is 4 it stays so: a later member
// either differs from 4 and sets it again, or is 4 itself.
void CFrFeatureTransWipe::combinePathTypes()
{
    CRegRangeParamTemplate<int16_t>* combined = mCombinedPath.getPathType();
    CRegRangeParamTemplate<int16_t>* first = mPathMembers[0]->getPathType();
    if (combined == nullptr || first == nullptr) return;
    int16_t type = first->get();
    for (int i = 1; i < kNumPathMembers; ++i) {
        CRegRangeParamTemplate<int16_t>* member = mPathMembers[i] ? mPathMembers[i]->getPathType() : nullptr;
        if (member != nullptr && member->get() != type) type = kPathTypeMixed;
    }
    const int16_t before = combined->get();
    // Stored before the M/E is told, so that its summary can already read the new type. The M/E
    // hears of it only when the type really changed, while the set is done each time.
    combined->set(type);
    if (before != type && mME != nullptr) mME->summarizePathTypes();
}

// The comparison amounts to a logical AND over the members present: the combined hold is on only
// if each of them holds. If the first is off, a member that is on sets the result to false, which
// it already was; if the first is on, one member that is off turns it off for good.
void CFrFeatureTransWipe::combinePathHolds()
{
    CRegParamLinkedTemplate<bool>* combined = mCombinedPath.getPathHold();
    CRegParamLinkedTemplate<bool>* first = mPathMembers[0]->getPathHold();
    if (combined == nullptr || first == nullptr) return;
    bool hold = first->get();
    for (int i = 1; i < kNumPathMembers; ++i) {
        CRegParamLinkedTemplate<bool>* member = mPathMembers[i] ? mPathMembers[i]->getPathHold() : nullptr;
        if (member != nullptr && member->get() != hold) hold = false;
    }
    const bool before = combined->get();
    combined->set(hold);
    if (before != hold && mME != nullptr) mME->summarizePathHolds();
}

// ---- E-MEM and register XML ----

void CFrFeatureTransWipe::workingBuffer(int mode)
{
    // These four modes go to every register member. Any other mode reaches the two path groups and
    // leaves the values, wash and matte out.
    if (mode == 0 || mode == 1 || mode == 2 || mode == 5) {
        CRegMemberList::workingBuffer(mode);
        return;
    }
    mCombinedPath.workingBuffer(mode);
    mWipePath.workingBuffer(mode);
}

void CFrFeatureTransWipe::writeRegisterXml(CNVXmlNodeRef element) { kMembers.saveXml(*this, element); }

void CFrFeatureTransWipe::readRegisterXml(CNVXmlNodeRef element) { kMembers.loadXml(*this, element); }

// ---- copy/swap text ----

void CFrFeatureTransWipe::writeText(std::ostream& out)
{
    // mValueB selects the form and mValueA carries its mode or mask. An action that is not listed
    // writes nothing, and no error is raised.
    switch (mValueB) {
    case kWholeWrite:
        writeLines(*this, out, kMembers.mText);
        return;
    case kMaskedWrite:
        writeMasked(out, mValueA);
        return;
    case kMatteWashWrite:
        writeMatteWash(out, mValueA);
        return;
    default:
        return;
    }
}

bool CFrFeatureTransWipe::readText(std::istream& in)
{
    switch (mValueB) {
    case kWholeRead:
        return kMembers.readText(*this, in, kMembers.mText) && !in.fail();
    case kMaskedRead:
        return readMasked(in, mValueA) && !in.fail();
    case kMatteWashRead:
        return readMatteWash(in, mValueA) && !in.fail();
    default:
        // An action without a text of its own consumes nothing. Note that good() is also false at
        // the end of the text, where the !fail() of the other cases can still be true.
        return in.good();
    }
}

void CFrFeatureTransWipe::writeMasked(std::ostream& out, uint16_t mode)
{
    // The complex wipes come ahead of the wipe's own values, wipe 0 first, and readMasked expects
    // them in that sequence. Either of the two bits is enough: mode 0x0020 and mode 0x1000 both
    // include wipe 0.
    for (int w = 0; w < 2; ++w) {
        CFrFeatureComplexWipe* wipe = (mode & (w == 0 ? kMaskWipe0Text : kMaskWipe1Text)) ? complexWipe(w) : nullptr;
        if (wipe != nullptr) copySwapSave(out, CopySwapItem{wipe, mode, kMaskedWrite, 0, 0});
    }
    // The same order of precedence as in maskedRecall, so a text holds the rows that a recall with
    // the same mask will take.
    if (mode & kMaskSourceGain) {
        writeLines(*this, out, kSourceGain);
    } else if (mode & kMaskSeven) {
        writeLines(*this, out, kSeven);
    } else {
        writeLines(*this, out, kNineAndPaths);
    }
}

bool CFrFeatureTransWipe::readMasked(std::istream& in, uint16_t mode)
{
    for (int w = 0; w < 2; ++w) {
        CFrFeatureComplexWipe* wipe = (mode & (w == 0 ? kMaskWipe0Text : kMaskWipe1Text)) ? complexWipe(w) : nullptr;
        if (wipe != nullptr) copySwapLoad(in, CopySwapItem{wipe, mode, kMaskedRead, 0, 0});
    }
    // The source is read apart from the rest because it may need converting before it is stored;
    // the gain line is reached only if a number was found.
    if (mode & kMaskSourceGain) return readConvertedSource(in, mode) && kMembers.readText(*this, in, kGain);
    if (mRecallMask & kMaskSeven) {
        return readConvertedSource(in, mRecallMask) && kMembers.readText(*this, in, kSixAfterSource);
    }
    // No conversion in this form: the source is read as row 10 among the other values, as it
    // stands in the text.
    return kMembers.readText(*this, in, kNineAndPaths);
}

// Reads one source number, adapts it and stores it in the scratch register. Without bit 15 in the
// mask, 5 becomes 3 and 6 becomes 4, while 3 and 4 give way to the source now in force; 1 and 2
// pass unchanged. With bit 15 the number is kept. It returns false when the text has no number at
// this point.
bool CFrFeatureTransWipe::readConvertedSource(std::istream& in, uint16_t mask)
{
    long value = 0;
    if (!(in >> value)) return false;
    in >> std::ws;
    // A number at the very end of the text sets the end flag, and skipping blanks after that may
    // set the fail flag although the number was read. Clearing it keeps a good value from counting
    // as a failure.
    in.clear(in.rdstate() & ~std::ios::failbit);
    if (!(mask & kMaskAsRead)) {
        // The sources of the other partition's wipes become this one's.
        if (value == 3 || value == 4) {
            value = mTransitionSource.get();
        } else if (value == 5 || value == 6) {
            value -= 2;
        }
    }
    // Mended: register 1003 took any number the text held.
    if (value < kMinSource || value > kMaxSource) value = mTransitionSource.getFactoryDefault();
    // Goes to the scratch register, not to the live parameter, which may still be needed as the
    // replacement value above. The range check has to come before the cast: 70000 would otherwise
    // be cut to 4464.
    mTransitionSource.setRegisterValue(kScratch, int16_t(value));
    return !in.bad();
}

void CFrFeatureTransWipe::writeMatteWash(std::ostream& out, uint16_t mode)
{
    // The wash is split around the colours: its on/off line opens the text and the generator's
    // section closes it. Colour 1 precedes colour 0, and readMatteWash depends on exactly this
    // sequence.
    if (mode & kModeWash) writeParamValue(out, mWashOn) << '\n';
    copySwapSave(out, CopySwapItem{&mMatteGen.getColour(1)});
    copySwapSave(out, CopySwapItem{&mMatteGen.getColour(0)});
    if (mode & kModeWash) copySwapSave(out, CopySwapItem{&mWashGen});
}

bool CFrFeatureTransWipe::readMatteWash(std::istream& in, uint16_t mode)
{
    if (mode & kModeWash) {
        if (!readStateValue(in, mWashOn)) return false;
        // Tells recallFromScratch to take the wash-on value over. It is set only after a good
        // read, so a bad line leaves the parameter alone.
        mWashOnPending = true;
    }
    copySwapLoad(in, CopySwapItem{&mMatteGen.getColour(1)});
    copySwapLoad(in, CopySwapItem{&mMatteGen.getColour(0)});
    // Modes 5 and 7 leave the wash generator as it is.
    if ((mode & kModeWash) && mode != 5 && mode != 7) {
        copySwapLoad(in, CopySwapItem{&mWashGen});
        mWashPending = true;
    }
    return !in.fail();
}

// ---- transition ----

CFrFeatureTransition::CFrFeatureTransition(const CDeviceID& did, const CDeviceID& partitionDID, const CFrameID& fid,
                                           ResourceMgr* resourceMgr, ObjMap& registry, CFrFeatureME* me,
                                           CMainRamp* mainRamp, CEMemLevelLookup* provider)
    : CMEPartShell("CFrFeatureTransition", did, CFrameID(fid, kTierTransition)),
      mRegistry(registry),
      mME(me),
      mMainRamp(mainRamp),
      mPartition((did.getIDValue() >> 4) & 0xFu),
      mPartitionDID(partitionDID),
      mEMemPart(*this, did),
      mSublevel(CDeviceID::makeChildID(did, 1), CFrameID(fid, kTierTransition), registry, &mEMemPart, provider),
      mWipes{{CDeviceID::makeTransWipeID(partitionDID, 0), CFrameID(fid, kTierWipe1), resourceMgr, registry, me},
             {CDeviceID::makeTransWipeID(partitionDID, 1), CFrameID(fid, kTierWipe2), resourceMgr, registry, me}},
      mComplete(kPIDTransitionComplete, false, false),
      mEnableLists{{CDeviceID::makePGMOutputID(partitionDID, 0), resourceMgr, registry, kPIDMEPgmOutKeyEnables},
                   {CDeviceID::makePGMOutputID(partitionDID, 1), resourceMgr, registry, kPIDMEPgmOutKeyEnables},
                   {CDeviceID::makePGMOutputID(partitionDID, 2), resourceMgr, registry, kPIDMEPgmOutKeyEnables},
                   {CDeviceID::makePGMOutputID(partitionDID, 3), resourceMgr, registry, kPIDMEPgmOutKeyEnables}}
{
    // Tier 1 of the transition is its sublevel, to which the routing in deliver passes such
    // messages on.
    mChildren[1] = &mSublevel;
    // The members keep their register values in the transition's pages.
    for (CFrFeatureTransWipe& wipe : mWipes) wipe.attachRegisters(mSublevel.getPages());
    for (CMEPgmOutKeyEnableList& list : mEnableLists) list.attach(mSublevel.getPages());
    for (int i = 0; i < kNumPgmOutputs; ++i) mEnableLists[i].setIdText(std::to_string(i));
    // Registered under the partition's identifier, not the transition's own. That is why
    // mPartitionDID is kept: the destructor needs the same identifier to remove the entry.
    mRegistry.registerObj(partitionDID, &mComplete, this);
    char id[16];
    // Eight hexadecimal digits and the terminator are the most a 32-bit identifier takes, so
    // sixteen characters are enough.
    std::snprintf(id, sizeof id, "%x", unsigned(mEMemPart.getRegDID().getIDValue()));
    mTextSection = TextSection{"Transition", id, 0};
    // Points to a member of this same object, so the pointer holds as long as the object stays
    // where it is.
    mSection = &mTextSection;
}

CFrFeatureTransition::~CFrFeatureTransition() { mRegistry.unregisterObj(kPIDTransitionComplete, mPartitionDID); }

void CFrFeatureTransition::writeText(std::ostream& out)
{
    // Mode and action are passed on unchanged, and each part decides what it writes for them. The
    // sequence is ramp, wipes, lists, and the ramp is left out when there is none; readText has to
    // keep to both.
    if (mMainRamp != nullptr) copySwapSave(out, CopySwapItem{mMainRamp, mValueA, mValueB, 0, 0});
    for (CFrFeatureTransWipe& wipe : mWipes) copySwapSave(out, CopySwapItem{&wipe, mValueA, mValueB, 0, 0});
    for (CMEPgmOutKeyEnableList& list : mEnableLists) copySwapSave(out, CopySwapItem{&list, mValueA, mValueB, 0, 0});
}

bool CFrFeatureTransition::readText(std::istream& in)
{
    if (mMainRamp != nullptr) copySwapLoad(in, CopySwapItem{mMainRamp, mValueA, mValueB, 0, 0});
    for (CFrFeatureTransWipe& wipe : mWipes) copySwapLoad(in, CopySwapItem{&wipe, mValueA, mValueB, 0, 0});
    for (CMEPgmOutKeyEnableList& list : mEnableLists) copySwapLoad(in, CopySwapItem{&list, mValueA, mValueB, 0, 0});
    return !in.fail();
}

uint32_t CFrFeatureTransition::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureTransition::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeIOCReadySet:
        trace(kTraceReady);
        // The transition has nothing of its own to do here, so the sublevel's answer becomes the
        // answer to the message.
        return mSublevel.deliver(msg);
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

bool CFrFeatureTransition::runFeatureTests(CConsoleIO& console)
{
    return runSmoothingPage(console, " Transition Tests\n");
}

// Visits the ramp's registers, the two wipes and the lists, in that order. Asking for the ramp is
// no guarantee that it is visited, as mRampRegs may be null.
template <class F>
void CFrFeatureTransition::forEachMember(bool withRamp, F&& f)
{
    if (withRamp && mRampRegs != nullptr) f(*mRampRegs);
    for (CFrFeatureTransWipe& wipe : mWipes) f(static_cast<CRegOpsIface&>(wipe));
    for (CMEPgmOutKeyEnableList& list : mEnableLists) f(static_cast<CRegOpsIface&>(list));
}

void CFrFeatureTransition::recallFromRequestMembers(uint32_t, const CEMemRecallRequest& request)
{
    // Leaves the ramp out, unlike the learn, recall, copy and swap below, and does not update
    // mLastRegister.
    forEachMember(false, [&](CRegOpsIface& m) { m.recallFromRequest(request); });
}

void CFrFeatureTransition::learnRegisterMembers(uint32_t, const CEMemLearnRequest& request)
{
    forEachMember(true, [&](CRegOpsIface& m) { m.learnRegister(request); });
    // Remembers which register the live values now correspond to; a recall does the same, and a
    // copy onto that register on page 0 cancels it.
    mLastRegister = request.mRegister;
}

void CFrFeatureTransition::recallRegisterMembers(uint32_t, const CEMemReg& reg)
{
    forEachMember(true, [&](CRegOpsIface& m) { m.recallRegister(reg); });
    mLastRegister = reg;
}

void CFrFeatureTransition::copyRegisterMembers(uint32_t, const CEMemReg& from, const CEMemReg& to)
{
    forEachMember(true, [&](CRegOpsIface& m) { m.copyRegister(from, to); });
    // The last register was overwritten: the modes no longer hold its values.
    if (mLastRegister.mRegister == to.mRegister && mLastRegister.mPage == 0) mLastRegister = CEMemReg(kRegNone, 0);
}

void CFrFeatureTransition::swapWithUserDefaultMembers(uint32_t, const CEMemReg& reg)
{
    forEachMember(true, [&](CRegOpsIface& m) { m.swapWithUserDefault(reg); });
}

void CFrFeatureTransition::swapCurrentWithUserDefaultMembers(uint32_t)
{
    forEachMember(true, [&](CRegOpsIface& m) { m.swapCurrentWithUserDefault(); });
}

void CFrFeatureTransition::workingBufferMembers(uint32_t, int mode)
{
    // Other modes stop here, so the branch in which a wipe passes a mode to its path groups alone
    // is not reached this way.
    if (mode != 0 && mode != 1 && mode != 2 && mode != 5) return;
    forEachMember(true, [&](CRegOpsIface& m) { m.workingBuffer(mode); });
}

// Turns a sublevel type and key index into one bit of the main ramp's element mask, or 0 if the
// type is no transition element. The types repeat every 16 for each M/E: 149 is 133 + 16, a key of
// the second M/E, and with index 4 gives 128. An index past the last key gives 0.
uint16_t CFrFeatureTransition::transitionElementBit(uint16_t type, uint32_t index)
{
    // Background bus pairs of M/E 1-5 and of the external DPM: the
    // background bit.
    if (type == 209 || (type >= 129 && type <= 193 && (type - 129) % 16 == 0)) return 1;
    // The bits are not consecutive, going from 16 straight to 128, so they cannot be had by
    // shifting with the index.
    static constexpr uint16_t kKeyBits[] = {2, 4, 8, 16, 128, 256};
    if (type >= 133 && type <= 197 && (type - 133) % 16 == 0) return index < 6 ? kKeyBits[index] : 0;
    if (type == 213) return index < 4 ? kKeyBits[index] : 0;
    return 0;
}

void CFrFeatureTransition::setTransitionElement(bool on, uint16_t sublevelType, uint32_t index)
{
    // A bit of 0 means there is nothing to switch, and the request is dropped without a message.
    const uint16_t bit = transitionElementBit(sublevelType, index);
    if (bit != 0 && mMainRamp != nullptr) mMainRamp->getElements().setElementMask(on, bit);
}

// The types of the M/Es lie 16 apart, from 131 for logical number 0 to 195 for number 4. Number 10
// has a type of its own; the remaining numbers, and a missing M/E, have none.
uint16_t CFrFeatureTransition::getSublevelId() const
{
    if (mME == nullptr) return CSublevelFeatureIface::kNoSublevelType;
    const uint32_t logical = logicalMENumberOf(*mME);
    if (logical <= 4) return uint16_t(131 + 16 * logical);
    if (logical == 10) return kEDpmType;
    return CSublevelFeatureIface::kNoSublevelType;
}

void CFrFeatureTransition::getSublevelLabel(std::string& label) const
{
    if (getSublevelId() == kEDpmType) {
        label = "EDPM ";
    } else {
        // Both numbers are counted from 0 and shown from 1: own number 0 with logical number 2 in
        // partition 0 reads "MEwb:1 log:3 Trans Pri".
        const uint32_t own = mME != nullptr ? meNumberOf(*mME) : 0;
        const uint32_t logical = mME != nullptr ? logicalMENumberOf(*mME) : 0;
        label = "MEwb:" + std::to_string(own + 1) + " log:" + std::to_string(logical + 1);
    }
    label += " Trans ";
    label += mPartition == 0 ? "Pri" : "Sec";
}

// ---- the sublevel's owner ----

namespace {

// Looked up afresh for each request, so a change of mode takes effect with the next one. Null
// covers both a missing M/E and an M/E without a current mode.
CMEMode* currentMode(CFrFeatureME* me) { return me != nullptr ? me->getCurrentMode() : nullptr; }

}  // namespace

// The register requests here go to the mode together with the partition number, and the mode
// decides what is done with them. Without a mode the request is dropped and nothing is reported.
void CFrFeatureTransition::CEMemPart::recallFromRequest(const CEMemRecallRequest& request)
{
    if (CMEMode* mode = currentMode(mT.mME)) mode->transitionRecallFromRequest(mT.mPartition, request);
}

void CFrFeatureTransition::CEMemPart::learnRegister(const CEMemLearnRequest& request)
{
    if (CMEMode* mode = currentMode(mT.mME)) mode->transitionLearnRegister(mT.mPartition, request);
}

void CFrFeatureTransition::CEMemPart::recallRegister(const CEMemReg& reg)
{
    if (CMEMode* mode = currentMode(mT.mME)) mode->transitionRecallRegister(mT.mPartition, reg);
}

void CFrFeatureTransition::CEMemPart::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    if (CMEMode* mode = currentMode(mT.mME)) mode->transitionCopyRegister(mT.mPartition, from, to);
}

void CFrFeatureTransition::CEMemPart::swapWithUserDefault(const CEMemReg& reg)
{
    if (CMEMode* mode = currentMode(mT.mME)) mode->transitionSwapWithUserDefault(mT.mPartition, reg);
}

void CFrFeatureTransition::CEMemPart::swapCurrentWithUserDefault()
{
    if (CMEMode* mode = currentMode(mT.mME)) mode->transitionSwapCurrentWithUserDefault(mT.mPartition);
}

void CFrFeatureTransition::CEMemPart::workingBuffer(int mode)
{
    if (CMEMode* m = currentMode(mT.mME)) m->transitionWorkingBuffer(mT.mPartition, mode);
}

// The wipes' identifier texts "1" and "2" stay set once the XML was
// written or read (their copy/swap sections carry them too).
void CFrFeatureTransition::CEMemPart::writeRegisterXml(CNVXmlNodeRef element)
{
    // The XML goes straight to the parts and does not pass through the current mode as the
    // register requests do, so it is written even when there is no mode.
    if (mT.mRampRegs != nullptr) saveObjNode(element, *mT.mRampRegs);
    for (int w = 0; w < kNumWipes; ++w) {
        mT.mWipes[w].setIdText(std::to_string(w + 1));
        saveObjNode(element, mT.mWipes[w]);
    }
    for (CMEPgmOutKeyEnableList& list : mT.mEnableLists) saveObjNode(element, list);
}

void CFrFeatureTransition::CEMemPart::readRegisterXml(CNVXmlNodeRef element)
{
    if (mT.mRampRegs != nullptr) loadObjNode(element, *mT.mRampRegs);
    for (int w = 0; w < kNumWipes; ++w) {
        // Given again before the load, as no save may have run yet: wipe 0 is "1" and wipe 1 is
        // "2", the same texts the save uses.
        mT.mWipes[w].setIdText(std::to_string(w + 1));
        loadObjNode(element, mT.mWipes[w]);
    }
    for (CMEPgmOutKeyEnableList& list : mT.mEnableLists) loadObjNode(element, list);
}

CEMemLevel* CFrFeatureTransition::CEMemPart::getEMemLevel()
{
    return mT.mSublevel.getLookup().findLevel();
}
