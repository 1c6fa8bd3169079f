/*
 * Keeps the chroma-key settings of one keyer and carries them between the panel, the register
 * memory, the keyer's state record, XML and text. The settings that are stored are walked in one
 * fixed order by the XML and text code, followed by the primary and secondary parts and the path
 * group. The auto-setup cursor and its size and position stay outside that storage. Switching the
 * cursor moves the key preview between M/Es: the other previews are cancelled first, then the own
 * M/E is claimed, then the key ramp is told.
 */
#include "features/me/FrFeatureChromaKeyer.h"

#include <iostream>

#include "emem/AdtParam.h"
#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "features/me/FrFeatureME.h"
#include "features/me/KeyerState.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "transitions/KeyRamp.h"

namespace {

constexpr uint32_t kChromaPath = 14;
// The two numbers serve twice: as the tier part of the children's frame IDs and as their slots in
// mChildren. Both uses must agree, or deliver would look for a child in the wrong slot.
constexpr uint16_t kPrimaryTier = 1, kSecondaryTier = 2;
// The M/E indexes a panel addresses; the hand-over cancels each one's key
// preview.
constexpr uint32_t kNumPanelMEs = 5;
// The word the hand-over's first value is read as (data type 1).
constexpr uint32_t kHandOverDataType = 1;
// Index 0 scales x and index 1 scales y. They are the ratios of the two ranges, 16/4 and 9/3, so a
// position keeps its relative place: x 2.0 of 4 becomes 8.0 of 16.
constexpr float kToWide[2] = {4.0f, 3.0f};
// The inverse of kToWide, so a change to wide and back returns to the start: 2.0 to 8.0 to 2.0.
constexpr float kToNarrow[2] = {0.25f, 0.33333334f};

}  // namespace

CKeyerRegBool::CKeyerRegBool(uint16_t pid, bool def) : CRegParamLinkedTemplate<bool>(pid, false, def)
{
    mValueType = kParamTypeBool;
    CMemoryCheck::countBool96(sizeof *this);
}

// Both ranges are symmetric about a default of 0: the arguments 4.0 and 16.0 give -4 to 4 for 4:3
// and -16 to 16 for 16:9.
CChromaDualParam::CChromaDualParam(uint16_t pid, float max43, float max169)
    : CParamDualRangeTemplate<float>(pid, false, 0.0f, -max43, max43, 0.0f, -max169, max169)
{
    mValueType = kParamTypeScreenUnit;
}

CFrFeatureChromaKeyer::CFrFeatureChromaKeyer(const CDeviceID& keyerDID, const CFrameID& fid, CFrFeatureME* me,
                                             ObjMap& registry, CKeyRamp* keyRamp)
    : CFrFeatureBase(keyerDID, fid),
      CRegMemberList(keyerDID, "ChromaKeyer"),
      mPrimary(CDeviceID::makePriSecID(keyerDID, 0), CFrameID(fid, kPrimaryTier), registry),
      mSecondary(CDeviceID::makePriSecID(keyerDID, 1), CFrameID(fid, kSecondaryTier), registry),
      mME(me),
      mRegistry(registry),
      mPathGroup(CDeviceID::makeKeyerPathID(keyerDID, kChromaPath), nullptr, registry, 0, -32768, 32767),
      mCoringOn(kPIDCKCoringOn, false),
      mCoringLevel(mPathGroup, kPIDCKCoringLevel, 0.0f, 0.0f, 1.0f),
      mShadowOn(kPIDCKShadowOn, false),
      mShadowOpacity(mPathGroup, kPIDCKShadowOpacity, 0.5f, 0.0f, 1.0f),
      mShadowClip(mPathGroup, kPIDCKShadowClip, 0.0f, 0.0f, 1.0f),
      mShadowGain(mPathGroup, kPIDCKShadowGain, 1.0f, 0.0f, 1.0f),
      mFringeOn(kPIDCKFringeOn, false),
      mFringeLevel(mPathGroup, kPIDCKFringeLevel, 0.0f, 0.0f, 0.2f),
      mKeyReshapingOn(kPIDCKKeyReshapingOn, false),
      mSecSuppressOn(kPIDCKSecSuppressOn, false),
      mFgndFlareSuppress(mPathGroup, kPIDFgndFlareSuppress, 0.0f, 0.0f, 0.2f),
      mFgndFlareSuppressOn(kPIDFgndFlareSuppressOn, false),
      mCursorOn(kPIDCKAutoSetupCursorOn, false, false),
      mSelectLAP(kPIDCKAutoSetupSelectLAP, false, false),
      mColorPickerOn(kPIDCKAutoSetupColorPickerOn, false, false),
      mSelectCursor(kPIDCKAutoSetupSelectCursor, false, 10, 0, 43),
      mCursorWidth(kPIDCKAutoSetupCursorWidth, false, 80, 5, 255),
      mCursorHeight(kPIDCKAutoSetupCursorHeight, false, 80, 5, 255),
      mAutoSetupX(kPIDCKAutoSetupX, 4.0f, 16.0f),
      mAutoSetupY(kPIDCKAutoSetupY, 3.0f, 9.0f),
      mTextOverLAP1On(kPIDCKAutoSetupTextOverLAP1On, false, false),
      mTextOverLAP2On(kPIDCKAutoSetupTextOverLAP2On, false, false),
      mColorPickerAlgorithm(kPIDCKAutoSetupColorPickerAlgorithm, false, 0, 0, 3),
      mKeyRamp(keyRamp),
      mRegMembers{&mPathGroup,    &mCoringOn,          &mCoringLevel,    &mShadowOn,          &mShadowOpacity,
                  &mShadowClip,   &mShadowGain,        &mFringeOn,       &mFringeLevel,       &mKeyReshapingOn,
                  &mSecSuppressOn, &mFgndFlareSuppress, &mFgndFlareSuppressOn, &mPrimary,     &mSecondary}
{
    mName = "CFrFeatureChromaKeyer";
    mSecondText = frfeature::idTextOrHex("", keyerDID);
    mSection = &mTextSection;
    // Handed over here and not in the CRegMemberList initializer, because the base is built before
    // the array is filled.
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    // Starts in the wide range (aspect 1) with both positions at their factory default (change
    // type 2).
    changeAspectRatio(1, 2);
    // The parameters flagged mViaChromaKeyer are the ones setAbs has a case for: cursor on, width
    // and height. Another one flagged this way needs its own case there, since the default branch
    // only reports the PID and stores nothing.
    forEachParam([&](const CRegistration& r) {
        if (r.mViaChromaKeyer) {
            registry.registerFeatureObj(keyerDID, r.mParam, this);
        } else {
            registry.registerObj(keyerDID, r.mParam, this);
        }
    });
    mChildren[kPrimaryTier] = &mPrimary;
    mChildren[kSecondaryTier] = &mSecondary;
}

CFrFeatureChromaKeyer::~CFrFeatureChromaKeyer()
{
    // The registry holds pointers to members of this object, so they are taken out before the
    // members are destroyed. The registry must therefore outlive the keyer. Both kinds of
    // registration are removed by the same call.
    forEachParam([&](const CRegistration& r) { mRegistry.unregisterObj(r.mParam->getPID(), getDID()); });
}

template <class Visit>
void CFrFeatureChromaKeyer::forEachParam(Visit&& visit)
{
    // Shared by constructor and destructor, so that what is registered is also unregistered. More
    // entries than kNumParams do not compile; fewer would leave empty entries at the end that
    // visit still receives.
    const CRegistration table[kNumParams] = {
        {&mCoringOn, false},       {&mCoringLevel, false},     {&mShadowOn, false},
        {&mShadowOpacity, false},  {&mShadowClip, false},      {&mShadowGain, false},
        {&mFringeOn, false},       {&mFringeLevel, false},     {&mKeyReshapingOn, false},
        {&mSecSuppressOn, false},  {&mFgndFlareSuppress, false}, {&mFgndFlareSuppressOn, false},
        {&mCursorOn, true},        {&mSelectLAP, false},       {&mColorPickerOn, false},
        {&mSelectCursor, false},   {&mCursorWidth, true},      {&mCursorHeight, true},
        {&mAutoSetupX, false},     {&mAutoSetupY, false},      {&mTextOverLAP1On, false},
        {&mTextOverLAP2On, false}, {&mColorPickerAlgorithm, false},
    };
    for (const CRegistration& r : table) {
        visit(r);
    }
}

void CFrFeatureChromaKeyer::attachRegisterParams(CEMemPageStore& pages)
{
    // Two loops because a braced list needs one common pointer type. Together they attach the same
    // twelve parameters that forEachRegParam visits; a new stored parameter has to be added in
    // both places, and to mRegMembers.
    for (CKeyerRegBool* p : {&mCoringOn, &mShadowOn, &mFringeOn, &mKeyReshapingOn, &mSecSuppressOn,
                             &mFgndFlareSuppressOn}) {
        p->attach(pages);
    }
    for (CRegIntrpParamPercent* p :
         {&mCoringLevel, &mShadowOpacity, &mShadowClip, &mShadowGain, &mFringeLevel, &mFgndFlareSuppress}) {
        p->attach(pages);
    }
    mPrimary.attachRegisterParams(pages);
    mSecondary.attachRegisterParams(pages);
}

uint32_t CFrFeatureChromaKeyer::deliver(CFrameMsg& msg)
{
    // The 3 is the number of slots, 0 to kSecondaryTier, and must grow if a child with a higher
    // tier is added.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, 3,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureChromaKeyer::processMsg(CFrameMsg& msg)
{
    // A register message is refused without a report; the remaining operation types are refused
    // with one under the feature's name.
    if (msg.mOpType == kIOCOpTypeRegister) {
        return kIOCProcessMsgOpNotSupported;
    }
    return framemsg::reportUnsupportedOpType(getName());
}

void CFrFeatureChromaKeyer::changeAspectRatio(int32_t aspect, int32_t changeType)
{
    // Any aspect other than 1 counts as narrow.
    const bool wide = aspect == 1;
    // The ranges change before the values are converted: x 3.0 becomes 12.0 on the way to wide,
    // which fits the range of 16 but not the old one of 4.
    mAutoSetupX.selectRange(wide);
    mAutoSetupY.selectRange(wide);
    const float* factors = wide ? kToWide : kToNarrow;
    switch (changeType) {
    // Only the ranges change; no position is converted or reset here.
    case 0:
        break;
    case 1:
        // Expects that the aspect has really changed. The old aspect is not checked, so a second
        // call with aspect 1 would multiply x by 4 and y by 3 once more.
        mAutoSetupX.set(mAutoSetupX.get() * factors[0]);
        mAutoSetupY.set(mAutoSetupY.get() * factors[1]);
        break;
    case 2:
        mAutoSetupX.set(mAutoSetupX.getFactoryDefault());
        mAutoSetupY.set(mAutoSetupY.getFactoryDefault());
        break;
    default:
        std::cout << "CFrFeatureChromaKeyer::changeAspectRatio(): illegal aspect ratio change type '" << changeType
                  << "'!" << std::endl;
        break;
    }
}

// ---- panel sets ----

uint16_t CFrFeatureChromaKeyer::setAbs(CPISetData* setData)
{
    // The answer is 0 in every case, for a null set and an unknown PID as well.
    if (setData == nullptr) return 0;
    switch (setData->getPID()) {
    case kPIDCKAutoSetupCursorOn: {
        // The old value has to be read before the set, as cursorHandOver acts only on a change.
        // The ramp comes last, because the hand-over switches the cursor off and on again in
        // between; it is told even when nothing changed.
        const bool oldOn = mCursorOn.get();
        mCursorOn.setAbs(setData);
        cursorHandOver(oldOn, mCursorOn.get(), int16_t(setData->mControlPoint));
        if (mKeyRamp) mKeyRamp->setChromaCursor(mCursorOn.get());
        break;
    }
    case kPIDCKAutoSetupCursorWidth:
        mCursorWidth.setAbs(setData);
        break;
    case kPIDCKAutoSetupCursorHeight:
        mCursorHeight.setAbs(setData);
        break;
    default:
        std::cout << "ERROR:ChromaKeyer.setAbs call with device " << setData->getDeviceID().getIDValue()
                  << " PID=" << int16_t(setData->getPID()) << std::endl;
        break;
    }
    return 0;
}

uint16_t CFrFeatureChromaKeyer::setRel(CPISetData* setData)
{
    if (setData == nullptr) return 0;
    // Only the cursor's width and height can be changed by steps; a step for another PID is
    // reported and dropped.
    CParamUInt16* size = setData->getPID() == kPIDCKAutoSetupCursorWidth    ? &mCursorWidth
                         : setData->getPID() == kPIDCKAutoSetupCursorHeight ? &mCursorHeight
                                                                            : nullptr;
    if (size == nullptr) {
        std::cout << "Error: Call to CFrFeatureChromaKeyer::setRel() not supported" << std::endl;
        return 0;
    }
    // The step travels as an unsigned word but is read as signed: 0xFFF6 is -10 and takes a size
    // of 80 to 70. With 0xFF00 (-256) the sum is -176, which is raised to 0 and ends as 5;
    // unlimited it would wrap to 65360 and end as 255.
    const int32_t sum = int32_t(size->get()) + int16_t(setData->getUInt16());
    // The range brings the sum into 5..255; below 0 it would wrap first.
    size->set(uint16_t(sum < 0 ? 0 : (sum > 0xFFFF ? 0xFFFF : sum)));
    return 0;
}

uint16_t CFrFeatureChromaKeyer::setDetent(CPISetData*)
{
    // The set data is not looked at here or in the next two methods, so nothing changes whatever
    // is passed.
    std::cout << "Error: Call to CFrFeatureChromaKeyer::setDetent() not supported" << std::endl;
    return 0;
}

uint16_t CFrFeatureChromaKeyer::setToFactoryDefault(CPISetData*)
{
    std::cout << "Error: Call to CFrFeatureChromaKeyer::setToFactoryDefault() not supported" << std::endl;
    return 0;
}

uint16_t CFrFeatureChromaKeyer::setToggle(CPISetData*)
{
    std::cout << "Error: Call to CFrFeatureChromaKeyer::setToggle() not supported" << std::endl;
    return 0;
}

// ---- the auto-setup cursor ----

void CFrFeatureChromaKeyer::sendToME(uint32_t opType, uint32_t meIndex, int16_t surface, uint32_t firstValue)
{
    ResourceMgr* router = ResourceMgr::instance();
    // Without a router the message is dropped and the caller is not told.
    if (router == nullptr) return;
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mArgType = kHandOverDataType;
    msg.mSenderDID = getDID();
    msg.mLogicalSenderDID = CDeviceID(kDIDNoneValue);
    msg.mCPID = surface;
    // What this value means depends on the operation: the asking keyer's M/E index for a cancel, 0
    // for a release.
    msg.mArg[0] = firstValue;
    msg.mTargetDID = CDeviceID(kDIDME, meIndex, 0, 0, 0);
    msg.mResolveTarget = 1;
    router->deliver(msg);
}

void CFrFeatureChromaKeyer::cursorHandOver(bool oldOn, bool newOn, int16_t surface)
{
    // A repeated set to the same state must not release or claim the preview again.
    if (oldOn == newOn) return;
    if (!newOn) {
        if (mME) mME->releaseKeyPreview(surface);
        return;
    }
    uint32_t meIndex = 0, keyerIndex = 0;
    getDID().decodeNibbles2(meIndex, keyerIndex);
    // Previews elsewhere go before the claim. The own M/E is called directly through mME, while
    // the cancels travel as messages.
    cancelOtherKeyPreviews(surface);
    // The claim runs with the cursor off, so that the M/E's check of
    // shown keys does not count this one.
    mCursorOn.set(false);
    if (mME) mME->claimKeyPreview(keyerIndex, surface);
    // Set without a condition: only a change from off to on gets this far, so the cursor ends on
    // even if a cancel cleared it on the way.
    mCursorOn.set(true);
}

void CFrFeatureChromaKeyer::cancelOtherKeyPreviews(int16_t surface)
{
    uint32_t meIndex = 0, keyerIndex = 0;
    getDID().decodeNibbles2(meIndex, keyerIndex);
    // The loop includes the keyer's own M/E; each message carries the asking M/E's index.
    for (uint32_t i = 0; i < kNumPanelMEs; ++i) sendToME(kOpTypeCancelKeyPreviewFor, i, surface, meIndex);
}

void CFrFeatureChromaKeyer::cancelAutoSetupCursor()
{
    // With the cursor already off no release is sent. As the flag is cleared before the message
    // goes out, a nested call also ends here.
    if (!mCursorOn.get()) return;
    mCursorOn.set(false);
    // The ramp would keep the key at full level while its flag stays set.
    if (mKeyRamp) mKeyRamp->setChromaCursor(false);
    uint32_t meIndex = 0, keyerIndex = 0;
    getDID().decodeNibbles2(meIndex, keyerIndex);
    sendToME(kOpTypeReleaseKeyPreview, meIndex, -1, 0);
}

// ---- state record, register XML, text ----

void CFrFeatureChromaKeyer::getState(KeyerState& state) const
{
    // Takes the twelve stored settings and the two tiers. The cursor, the auto-setup values and
    // the path group are not part of the record.
    ChromaKeyState& c = state.mChromaKey;
    c.mCoringOn = mCoringOn.get();
    c.mCoringLevel = mCoringLevel.get();
    c.mShadowOn = mShadowOn.get();
    c.mShadowOpacity = mShadowOpacity.get();
    c.mShadowClip = mShadowClip.get();
    c.mShadowGain = mShadowGain.get();
    c.mFringeOn = mFringeOn.get();
    c.mFringeLevel = mFringeLevel.get();
    c.mReshapeOn = mKeyReshapingOn.get();
    c.mSecSupprOn = mSecSuppressOn.get();
    c.mFlareSuppr = mFgndFlareSuppress.get();
    c.mFlareSupprOn = mFgndFlareSuppressOn.get();
    mPrimary.captureState(c.mPrimary);
    mSecondary.captureState(c.mSecondary);
}

void CFrFeatureChromaKeyer::setState(const KeyerState& state)
{
    // Must mirror getState field by field; a setting copied in one direction only would keep its
    // present value on a restore. The cursor is untouched, so no hand-over of the key preview
    // takes place.
    const ChromaKeyState& c = state.mChromaKey;
    mCoringOn.set(c.mCoringOn);
    mCoringLevel.set(c.mCoringLevel);
    mShadowOn.set(c.mShadowOn);
    mShadowOpacity.set(c.mShadowOpacity);
    mShadowClip.set(c.mShadowClip);
    mShadowGain.set(c.mShadowGain);
    mFringeOn.set(c.mFringeOn);
    mFringeLevel.set(c.mFringeLevel);
    mKeyReshapingOn.set(c.mReshapeOn);
    mSecSuppressOn.set(c.mSecSupprOn);
    mFgndFlareSuppress.set(c.mFlareSuppr);
    mFgndFlareSuppressOn.set(c.mFlareSupprOn);
    mPrimary.applyState(c.mPrimary);
    mSecondary.applyState(c.mSecondary);
}

template <class Visit>
void CFrFeatureChromaKeyer::forEachRegParam(Visit&& visit)
{
    // The order is the column order of the text form, so moving a line makes text written earlier
    // load into the wrong parameters. The tag tells the XML code how the parameter is saved and
    // loaded.
    visit(CRegParamTag{}, mCoringOn);
    visit(CRegIntrpTag{}, mCoringLevel);
    visit(CRegParamTag{}, mShadowOn);
    visit(CRegIntrpTag{}, mShadowOpacity);
    visit(CRegIntrpTag{}, mShadowClip);
    visit(CRegIntrpTag{}, mShadowGain);
    visit(CRegParamTag{}, mFringeOn);
    visit(CRegIntrpTag{}, mFringeLevel);
    visit(CRegParamTag{}, mKeyReshapingOn);
    visit(CRegParamTag{}, mSecSuppressOn);
    visit(CRegIntrpTag{}, mFgndFlareSuppress);
    visit(CRegParamTag{}, mFgndFlareSuppressOn);
}

void CFrFeatureChromaKeyer::writeRegisterXml(CNVXmlNodeRef element)
{
    forEachRegParam([&](auto tag, auto& param) { saveRegParam<decltype(tag)>(element, param); });
    saveObjNode(element, mPrimary);
    saveObjNode(element, mSecondary);
    saveObjNode(element, mPathGroup);
}

void CFrFeatureChromaKeyer::readRegisterXml(CNVXmlNodeRef element)
{
    forEachRegParam([&](auto tag, auto& param) { loadRegParam<decltype(tag)>(element, param); });
    loadObjNode(element, mPrimary);
    loadObjNode(element, mSecondary);
    loadObjNode(element, mPathGroup);
}

void CFrFeatureChromaKeyer::writeText(std::ostream& out)
{
    int index = 0;
    forEachRegParam([&](auto, auto& param) {
        // Relies on kNumRegParams being the number of visits: eleven tabs, then a newline after
        // the twelfth value. A count too low would end the line early, one too high would leave it
        // open.
        writeParamValue(out, param) << (++index < kNumRegParams ? '\t' : '\n');
    });
    // readText reads these three parts back in the same order; change both together.
    copySwapSave(out, CopySwapItem{&mPrimary});
    copySwapSave(out, CopySwapItem{&mSecondary});
    copySwapSave(out, CopySwapItem{&mPathGroup});
}

bool CFrFeatureChromaKeyer::readText(std::istream& in)
{
    bool good = true;
    forEachRegParam([&](auto, auto& param) {
        // After the first value that fails, the rest are skipped and the children are not read.
        // Values read before that stay in place, so a false answer can leave the keyer partly
        // loaded.
        if (good) good = readStateValue(in, param);
    });
    return good && !copySwapLoad(in, CopySwapItem{&mPrimary}).fail() &&
           !copySwapLoad(in, CopySwapItem{&mSecondary}).fail() && !copySwapLoad(in, CopySwapItem{&mPathGroup}).fail();
}
