// The values the HAL's register calculation reads each field, without the
// objects' locks (their parameters are read whole).
#include "config/SystemConfig.h"
#include "features/subfeatures/BackgroundGen.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

// Returns false and leaves v untouched when the generator doesn't exist, so the caller must check
// the result before using the values. The fields are read one after another: a change made
// meanwhile may show in some of them and not in others.
bool CSysResourceMgr::readBackgroundGenerator(int generator, SBackgroundGenValues& v) {
    BackgroundGen* gen = getBackgroundGen(generator);
    if (!gen) return false;
    v.clipSize = gen->getWashGen().getClipSize().get();
    v.gainSoftness = gen->getWashGen().getGainSoftness().get();
    CFrFMatteGen& matte = gen->getMatteGen();
    for (int c = 0; c < 2; ++c) {
        CFrFeatureMatteColor& colour = matte.getColour(c);
        v.hue[c] = colour.getHue().get();
        v.saturation[c] = colour.getSaturation().get();
        v.brightness[c] = colour.getBrightness().get();
    }
    v.washOn = matte.getWashOn().get();
    CFrFeatureBkgdWipeGen& wipe = gen->getWipeGen();
    v.rotationOn = wipe.isRotationOn();
    v.rotationDegrees = wipe.getRotationDegrees();
    v.textureOn = wipe.isTextureOn();
    v.textureSource = wipe.getSource().get();
    v.hStretch = wipe.getHStretch().get();
    v.vMode = wipe.getVMode().get();
    v.lengthA = wipe.getLengthA().get();
    v.filterMode = wipe.getFilterMode().get();
    v.mixRatio = wipe.getMixRatio().get();
    return true;
}

// Without a system configuration the answer is 0, which the caller can't tell from a configured 0.
// The other option readers below fall back in the same way, to 0 or false.
uint16_t CSysResourceMgr::testPatternTopSignal() {
    CSystemConfig* config = getSystemConfig();
    return config ? config->getSystemOptions().getTestPatternTopSignal() : 0;
}

uint16_t CSysResourceMgr::testPatternBottomSignal() {
    CSystemConfig* config = getSystemConfig();
    return config ? config->getSystemOptions().getTestPatternBottomSignal() : 0;
}

uint32_t CSysResourceMgr::matteGenLimiter() {
    CSystemConfig* config = getSystemConfig();
    return config ? config->getSystemOptions().getVideoMatteGenLimiter() : 0;
}

uint16_t CSysResourceMgr::cascadeDepth(uint32_t me) { return mFeedCounts.downstreamDepth(me); }

// Asks for several depths in one call on the same feed counts that cascadeDepth reads singly.
void CSysResourceMgr::cascadeDepths(const uint32_t* mes, int count, uint16_t* depths) {
    mFeedCounts.downstreamDepths(mes, count, depths);
}

uint16_t CSysResourceMgr::videoAspect() {
    CSystemConfig* config = getSystemConfig();
    return config ? uint16_t(config->getSystemOptions().getVideoAspect()) : 0;
}

bool CSysResourceMgr::selectAncDataOn() {
    CSystemConfig* config = getSystemConfig();
    return config ? config->getSystemOptions().getSelectAncDataOn() : false;
}

// The routing is marked as changed even when there is no system state to record the presence in;
// the result is then false.
bool CSysResourceMgr::reportMEPresence(int16_t me, bool present) {
    const bool usable = mSysState ? mSysState->setPhysicalMEPresence(me, present) : false;
    markRoutingChanged();
    return usable;
}

void CSysResourceMgr::reportEDPMPresence(bool present) {
    if (mSysState) mSysState->setPhysicalEDPMPresence(10, present);
    markRoutingChanged();
}

// Records the status only. Unlike the two presence reports above, it doesn't mark the routing as
// changed.
void CSysResourceMgr::setSlotBoardStatus(uint16_t slot, bool present) {
    if (mSysState) mSysState->setSlotBoardStatus(slot, present);
}

// Null when the suite has no aux bus group, so the result must be tested before use.
CFrFeatureAuxVVKBus* CSysResourceMgr::auxBus(int suite, int16_t bus)
{
    CAuxBusSuiteGroup* group = getAuxBusSuiteGroup(suite);
    return group ? group->getAuxBus(bus) : nullptr;
}
