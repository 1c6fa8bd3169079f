/*
 * Keeps copies of five wipe generator values in memory and puts them back on request. The
 * constructor registers the object for events on its identifier; enjoyEvent then checks
 * identifier, event code and data before it hands the register number to learn or recall. Both
 * fetch the generator through the owner on each call, so the owner must still exist then.
 */
#include "features/subfeatures/FrFeatureTextureMem.h"

#include <iostream>

#include "features/subfeatures/BackgroundGen.h"
#include "features/subfeatures/FrFeatureBkgdWipeGen.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

// The byte the register number stands in, by event.
constexpr size_t kLearnOffset = 0;
constexpr size_t kRecallOffset = 4;

}  // namespace

CFrFeatureTextureMem::CFrFeatureTextureMem(const CDeviceID& did, ResourceMgr*, ObjMap& registry,
                                           BackgroundGen& owner)
    : CFrFeatureXmlBase(did, "TEXTURE_MEMORY", ""), mRegistry(registry), mOwner(owner)
{
    mName = "CFrFeatureTextureMem";
    mRegistry.registerEvent(did.getIDValue(), this);
}

CFrFeatureTextureMem::~CFrFeatureTextureMem()
{
    // The entry is removed only while it still points here, so an object that has since taken over
    // the identifier keeps its events.
    if (mRegistry.findEventObj(getDID().getIDValue()) == this) mRegistry.unregisterEvent(getDID().getIDValue());
}

CFrFeatureBkgdWipeGen& CFrFeatureTextureMem::wipe() const { return mOwner.getWipeGen(); }

uint16_t CFrFeatureTextureMem::setAbs(CPISetData* setData)
{
    return setData != nullptr && setData->getDeviceID() == getDID() ? 1 : 0;
}

void CFrFeatureTextureMem::enjoyEvent(CpiEventData* eventData)
{
    if (eventData == nullptr || eventData->mDeviceID != getDID()) return;
    const bool isLearn = eventData->mEventID == kEIDLearn;
    if (!isLearn && eventData->mEventID != kEIDRecall) return;
    const size_t offset = isLearn ? kLearnOffset : kRecallOffset;
    // A block too short to hold the register number counts as missing.
    if (eventData->getData() == nullptr || eventData->getDataSize() <= offset) {
        std::cout << "T-Mem: Invalid data pointer from CpiEventData!\n" << std::flush;
        return;
    }
    const int reg = eventData->getData()[offset];
    if (reg >= kNumRegisters) {
        std::cout << "T-Mem: Specified register number is greater than number of registers.\n" << std::flush;
        return;
    }
    if (isLearn) {
        learn(reg);
    } else {
        recall(reg);
    }
}

void CFrFeatureTextureMem::learn(int reg)
{
    // Repeated here because learn and recall are public and can be called without an event.
    if (reg < 0 || reg >= kNumRegisters) return;
    CFrFeatureBkgdWipeGen& w = wipe();
    CEntry& e = mRegisters[size_t(reg)];
    e.mHStretch = w.getHStretch().get();
    e.mVMode = w.getVMode().get();
    e.mMixRatio = w.getMixRatio().get();
    e.mLengthA = w.getLengthA().get();
    e.mSource = w.getSource().get();
}

void CFrFeatureTextureMem::recall(int reg)
{
    if (reg < 0 || reg >= kNumRegisters) return;
    CFrFeatureBkgdWipeGen& w = wipe();
    // A register that was not learned yet holds zeros, which are set like learned values.
    const CEntry& e = mRegisters[size_t(reg)];
    w.getHStretch().set(e.mHStretch);
    w.getVMode().set(e.mVMode);
    w.getMixRatio().set(e.mMixRatio);
    w.getLengthA().set(e.mLengthA);
    w.getSource().set(e.mSource);
}
