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

CFrFeatureTransWipe::CFrFeatureTransWipe(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                                         ObjMap& registry)
    : CMEPartShell("CFrFeatureTransWipe", did, fid),
      CRegMemberList(did, "TransWipe"),
      mPathGroup(did, resourceMgr, registry, 0, -32768, 32767),
      mFlipFlop(kPIDPOUFlipFlopOn, false, false),
      mDirection(kPIDPOUDirection, false, false),
      mTransitionSource(kPIDWipeTransitionSource, false, 1, 1, 6),
      mRegMembers{&mPathGroup}
{
    mTransitionSource.setWrap(true);
    setRegMembers(mRegMembers, 1);
}

void CFrFeatureTransWipe::writeRegisterXml(CNVXmlNodeRef element) { saveObjNode(element, mPathGroup); }

void CFrFeatureTransWipe::readRegisterXml(CNVXmlNodeRef element) { loadObjNode(element, mPathGroup); }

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
