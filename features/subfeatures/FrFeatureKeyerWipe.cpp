/*
 * Gives a keyer's simple wipe its place in E-MEM: it owns the sublevel and passes register
 * operations and register XML on to the wipe, which does the actual work. Messages are routed
 * either to this object or to the sublevel as its child. The M/E and the keyer index decide
 * visibility, sublevel type and label. Without a simple wipe the register calls silently do
 * nothing.
 */
#include "features/subfeatures/FrFeatureKeyerWipe.h"

#include "emem/EMemXml.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/SubFeature.h"

// The keyer index is bits 4-7 of the identifier: a value of 0x21 gives index 2, labelled
// KeyerWipe3, and the sublevel's identifier gets 1 and 2.
FrFeatureKeyerWipe::FrFeatureKeyerWipe(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                                       CFrFeatureME* me, CRegFeatureIface* simpleWipe, CEMemLevelLookup* lookup)
    : CFrFeatureBase(did, fid),
      CSublevelFeatureIface(did, "KeyerWipe"),
      mSimpleWipe(simpleWipe),
      mME(me),
      mSublevel(CDeviceID(kDIDKeyerWipes, did.getIDValue() & 0xFu, (did.getIDValue() >> 4) & 0xFu, 0, 1), fid,
                registry, this, lookup),
      mKeyerIndex((did.getIDValue() >> 4) & 0xFu)
{
    mName = "FrFeatureKeyerWipe";
    mChildren[1] = &mSublevel;
}

uint32_t FrFeatureKeyerWipe::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t FrFeatureKeyerWipe::processMsg(CFrameMsg& msg)
{
    CSubFeatureMsgForm form;
    form.mSublevel = &mSublevel;
    return processSubFeatureMsg(*this, msg, form);
}

void FrFeatureKeyerWipe::recallFromRequest(const CEMemRecallRequest& request)
{
    if (mSimpleWipe) mSimpleWipe->recallFromRequest(request);
}

void FrFeatureKeyerWipe::learnRegister(const CEMemLearnRequest& request)
{
    if (mSimpleWipe) mSimpleWipe->learnRegister(request);
}

void FrFeatureKeyerWipe::recallRegister(const CEMemReg& reg)
{
    if (mSimpleWipe) mSimpleWipe->recallRegister(reg);
}

void FrFeatureKeyerWipe::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    if (mSimpleWipe) mSimpleWipe->copyRegister(from, to);
}

void FrFeatureKeyerWipe::swapWithUserDefault(const CEMemReg& reg)
{
    if (mSimpleWipe) mSimpleWipe->swapWithUserDefault(reg);
}

void FrFeatureKeyerWipe::swapCurrentWithUserDefault()
{
    if (mSimpleWipe) mSimpleWipe->swapCurrentWithUserDefault();
}

void FrFeatureKeyerWipe::workingBuffer(int mode)
{
    // Any other mode, such as 3 or 4, is dropped here and never reaches the wipe.
    const bool handled = mode == 0 || mode == 1 || mode == 2 || mode == 5;
    if (handled && mSimpleWipe) mSimpleWipe->workingBuffer(mode);
}

void FrFeatureKeyerWipe::writeRegisterXml(CNVXmlNodeRef element)
{
    if (mSimpleWipe) saveObjNode(element, *mSimpleWipe);
}

void FrFeatureKeyerWipe::readRegisterXml(CNVXmlNodeRef element)
{
    if (mSimpleWipe) loadObjNode(element, *mSimpleWipe);
}

bool FrFeatureKeyerWipe::isVisible()
{
    // Keyers 5 and 6 have no keyer wipe in E-MEM, nor has the fifth M/E.
    const bool fifthME = mME != nullptr && meNumberOf(*mME) == 4;
    // Asking has a side effect: a hidden keyer wipe also has its sublevel disabled. Answering true
    // does not enable it again.
    if (fifthME || mKeyerIndex == 4 || mKeyerIndex == 5) {
        mSublevel.setEnable(false);
        return false;
    }
    return true;
}

uint16_t FrFeatureKeyerWipe::getSublevelType()
{
    if (mKeyerIndex > 3 || mME == nullptr) return kNoSublevelType;
    const uint32_t logical = logicalMENumberOf(*mME);
    // Logical M/Es 0 to 4 give 134, 150, 166, 182 and 198, each two above the complex wipe's first
    // type for the same work buffer.
    if (logical <= 4) return uint16_t(134 + 16 * logical);
    if (logical == 10) return kEDpmType;
    return kNoSublevelType;
}

void FrFeatureKeyerWipe::getLabel(std::string& label)
{
    const std::string keyer = std::to_string(mKeyerIndex + 1);
    if (getSublevelType() == kEDpmType) {
        label = "EDPM1 KeyerWipe" + keyer;
        return;
    }
    // Numbers are shown from 1: M/E 1 on logical 0 with keyer index 2 reads "MEwb:2 log:1
    // KeyerWipe3". A missing M/E counts as 0 for both.
    const uint32_t own = mME != nullptr ? meNumberOf(*mME) : 0;
    const uint32_t logical = mME != nullptr ? logicalMENumberOf(*mME) : 0;
    label = "MEwb:" + std::to_string(own + 1) + " log:" + std::to_string(logical + 1) + " KeyerWipe" + keyer;
}
