#include "features/subfeatures/FrFeatureTransition.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/cpi/PIDs.h"
#include "emem/EMemXml.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/SubFeature.h"
#include "features/me/MEMode.h"
#include "frame/MenuTree.h"
#include "transitions/MainRamp.h"

namespace {

constexpr uint16_t kTierWipe1 = 1, kTierWipe2 = 2, kTierTransition = 5;

}  // namespace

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

const CSubFeatureTable<CFrFeatureTransWipe, CFrFeatureTransWipe::kNumRegMembers> CFrFeatureTransWipe::kMembers = {
    {{
        subfeature::object<&CFrFeatureTransWipe::mPathGroup, true>(),
        subfeature::value<CRegParamTag, &CFrFeatureTransWipe::mBorderOn>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureTransWipe::mBorderWidth>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureTransWipe::mBorderOffset>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureTransWipe::mBorderSoftnessSymmetry>(),
        subfeature::value<CRegParamTag, &CFrFeatureTransWipe::mDirection>(),
        subfeature::value<CRegParamTag, &CFrFeatureTransWipe::mFlipFlop>(),
        subfeature::value<CRegParamTag, &CFrFeatureTransWipe::mSoftnessOn>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureTransWipe::mGainSoftness>(),
        subfeature::value<CRegParamTag, &CFrFeatureTransWipe::mTransitionSource>(),
    }},
    // The parameters, then the path group.
    {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
    // Border on, width, offset, softness on, gain softness, symmetry,
    // direction, flip-flop, source; then the path group.
    {10, {1, 2, 3, 7, 8, 4, 5, 6, 9, 0}},
    {10, {1, 2, 3, 7, 8, 4, 5, 6, 9, 0}},
};

int16_t CFrFeatureTransWipe::defaultWipeSource(const CDeviceID& did)
{
    if (did.getKind() != uint32_t(kDIDMEPartitionTransWipe)) return 1;
    const uint32_t partition = (did.getIDValue() >> 4) & 0xFu, wipe = (did.getIDValue() >> 8) & 0xFu;
    if (partition > 1 || wipe > 1) return 1;
    return int16_t((partition == 0 ? 1 : 5) + wipe);
}

CFrFeatureTransWipe::CFrFeatureTransWipe(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                                         ObjMap& registry)
    : CFrSubFeature("CFrFeatureTransWipe", "TransWipe", did, fid),
      mRegistry(registry),
      mPathGroup(did, resourceMgr, registry, 0, -32768, 32767),
      mBorderOn(kPIDPOUBorderOn, false),
      mBorderWidth(mPathGroup, kPIDPOUBorderWidth, 0.1f, 0.0f, 1.5f),
      mBorderOffset(mPathGroup, kPIDPOUBorderOffset, 0.0f, -1.0f, 1.0f),
      mBorderSoftnessSymmetry(mPathGroup, kPIDPOUBorderSoftnessSymmetry, 0.0f, -1.0f, 1.0f),
      mDirection(kPIDPOUDirection, 0, 0, 1),
      mFlipFlop(kPIDPOUFlipFlopOn, false),
      mSoftnessOn(kPIDPOUSoftnessOn, false),
      mGainSoftness(mPathGroup, kPIDPOUGainSoftness, 0.16f, 0.0f, 1.0f),
      mTransitionSource(kPIDWipeTransitionSource, defaultWipeSource(did), 1, 6)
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
    for (uint16_t pid : {kPIDWipeTransitionSource, kPIDPOUGainSoftness, kPIDPOUSoftnessOn, kPIDPOUFlipFlopOn,
                         kPIDPOUDirection, kPIDPOUBorderSoftnessSymmetry, kPIDPOUBorderOffset, kPIDPOUBorderWidth,
                         kPIDPOUBorderOn}) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

void CFrFeatureTransWipe::writeRegisterXml(CNVXmlNodeRef element) { kMembers.saveXml(*this, element); }

void CFrFeatureTransWipe::readRegisterXml(CNVXmlNodeRef element) { kMembers.loadXml(*this, element); }

void CFrFeatureTransWipe::writeText(std::ostream& out) { kMembers.writeText(*this, out, kMembers.mText); }

bool CFrFeatureTransWipe::readText(std::istream& in)
{
    return kMembers.readText(*this, in, kMembers.mText) && !in.fail();
}

void CFrFeatureTransWipe::pathChange(uint8_t) { ++mPathChanges; }

// ---- transition ----

CFrFeatureTransition::CFrFeatureTransition(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                                           ObjMap& registry, CFrFeatureME* me, CMainRamp* mainRamp,
                                           CEMemLevelLookup* provider)
    : CMEPartShell("CFrFeatureTransition", did, CFrameID(fid, kTierTransition)),
      mME(me),
      mMainRamp(mainRamp),
      mPartition((did.getIDValue() >> 4) & 0xFu),
      mEMemPart(*this, CDeviceID(kDIDMETransition, did.getIDValue() & 0xFu, (did.getIDValue() >> 4) & 0xFu, 0, 0)),
      mSublevel(CDeviceID(kDIDMETransition, did.getIDValue() & 0xFu, (did.getIDValue() >> 4) & 0xFu, 0, 1),
                CFrameID(fid, kTierTransition), registry, &mEMemPart, provider),
      mType(kPIDTransitionType, false, 0, 0, 2),
      mWipes{{CDeviceID::makeTransWipeID(did, 0), CFrameID(fid, kTierWipe1), resourceMgr, registry},
             {CDeviceID::makeTransWipeID(did, 1), CFrameID(fid, kTierWipe2), resourceMgr, registry}},
      mComplete(kPIDTransitionComplete, false, false),
      mEnableLists{{CDeviceID::makePGMOutputID(did, 0), resourceMgr, registry, kPIDMEPgmOutKeyEnables},
                   {CDeviceID::makePGMOutputID(did, 1), resourceMgr, registry, kPIDMEPgmOutKeyEnables},
                   {CDeviceID::makePGMOutputID(did, 2), resourceMgr, registry, kPIDMEPgmOutKeyEnables},
                   {CDeviceID::makePGMOutputID(did, 3), resourceMgr, registry, kPIDMEPgmOutKeyEnables}}
{
    mChildren[1] = &mSublevel;
    // The members keep their register values in the transition's pages.
    for (CFrFeatureTransWipe& wipe : mWipes) wipe.attachRegisters(mSublevel.getPages());
    for (CMEPgmOutKeyEnableList& list : mEnableLists) list.attach(mSublevel.getPages());
}

CFrFeatureTransition::~CFrFeatureTransition() = default;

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
        return mSublevel.deliver(msg);
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

bool CFrFeatureTransition::runFeatureTests(CConsoleIO& console)
{
    return runSmoothingPage(console, " Transition Tests\n");
}

template <class F>
void CFrFeatureTransition::forEachMember(bool withRamp, F&& f)
{
    if (withRamp && mRampRegs != nullptr) f(*mRampRegs);
    for (CFrFeatureTransWipe& wipe : mWipes) f(static_cast<CRegOpsIface&>(wipe));
    for (CMEPgmOutKeyEnableList& list : mEnableLists) f(static_cast<CRegOpsIface&>(list));
}

void CFrFeatureTransition::recallFromRequestMembers(uint32_t, const CEMemRecallRequest& request)
{
    forEachMember(false, [&](CRegOpsIface& m) { m.recallFromRequest(request); });
}

void CFrFeatureTransition::learnRegisterMembers(uint32_t, const CEMemLearnRequest& request)
{
    forEachMember(true, [&](CRegOpsIface& m) { m.learnRegister(request); });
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
    if (mode != 0 && mode != 1 && mode != 2 && mode != 5) return;
    forEachMember(true, [&](CRegOpsIface& m) { m.workingBuffer(mode); });
}

uint16_t CFrFeatureTransition::transitionElementBit(uint16_t type, uint32_t index)
{
    // Background bus pairs of M/E 1-5 and of the external DPM: the
    // background bit.
    if (type == 209 || (type >= 129 && type <= 193 && (type - 129) % 16 == 0)) return 1;
    static constexpr uint16_t kKeyBits[] = {2, 4, 8, 16, 128, 256};
    if (type >= 133 && type <= 197 && (type - 133) % 16 == 0) return index < 6 ? kKeyBits[index] : 0;
    if (type == 213) return index < 4 ? kKeyBits[index] : 0;
    return 0;
}

void CFrFeatureTransition::setTransitionElement(bool on, uint16_t sublevelType, uint32_t index)
{
    const uint16_t bit = transitionElementBit(sublevelType, index);
    if (bit != 0 && mMainRamp != nullptr) mMainRamp->getElements().setElementMask(on, bit);
}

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
        const uint32_t own = mME != nullptr ? meNumberOf(*mME) : 0;
        const uint32_t logical = mME != nullptr ? logicalMENumberOf(*mME) : 0;
        label = "MEwb:" + std::to_string(own + 1) + " log:" + std::to_string(logical + 1);
    }
    label += " Trans ";
    label += mPartition == 0 ? "Pri" : "Sec";
}

// ---- the sublevel's owner ----

namespace {

CMEMode* currentMode(CFrFeatureME* me) { return me != nullptr ? me->getCurrentMode() : nullptr; }

}  // namespace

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

void CFrFeatureTransition::CEMemPart::writeRegisterXml(CNVXmlNodeRef element)
{
    if (mT.mRampRegs != nullptr) saveObjNode(element, *mT.mRampRegs);
    for (CFrFeatureTransWipe& wipe : mT.mWipes) saveObjNode(element, wipe);
    for (CMEPgmOutKeyEnableList& list : mT.mEnableLists) saveObjNode(element, list);
}

void CFrFeatureTransition::CEMemPart::readRegisterXml(CNVXmlNodeRef element)
{
    if (mT.mRampRegs != nullptr) loadObjNode(element, *mT.mRampRegs);
    for (CFrFeatureTransWipe& wipe : mT.mWipes) loadObjNode(element, wipe);
    for (CMEPgmOutKeyEnableList& list : mT.mEnableLists) loadObjNode(element, list);
}

CEMemLevel* CFrFeatureTransition::CEMemPart::getEMemLevel()
{
    return mT.mSublevel.getLookup().findLevel();
}
