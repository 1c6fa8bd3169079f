/*
 * Answers tally's questions about one M/E by looking up the keyer, background or current mode
 * behind each index at every call. A null feature, keyer, background or mode gives a neutral
 * answer, such as source 0 or not visible, so callers need no checks of their own. The lock pair
 * is meant to be held through CTallyMEHold around a run of calls, so that the answers belong
 * together.
 */
#include "devices/tally/TallyFeatureME.h"

#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFPresetPattern.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureBorderline.h"
#include "features/subfeatures/FrFeatureMaskGen.h"
#include "features/subfeatures/FrFeatureMatteColor.h"

namespace {

constexpr int kKeyerBuses = 12;

}  // namespace

// Waits without a time limit, so tally stalls for as long as another thread holds the mutex.
// Without a feature, lock and unlock both do nothing and stay paired.
void CTallyFeatureME::lockState() {
    if (mME) mME->getMutex().wait(INFINITE);
}

void CTallyFeatureME::unlockState() {
    if (mME) mME->getMutex().unlock();
}

bool CTallyFeatureME::isActive() const { return mME && mME->isPresent(); }

// Even buses are fills and odd ones keys: bus 7 is keyer 3's key, and bus 13 is background 1. The
// bus number is not range checked here.
uint16_t CTallyFeatureME::getBusSource(int bus) {
    if (!mME) return 0;
    if (bus < kKeyerBuses) {
        CFrFeatureKeyer* keyer = mME->getKeyer(bus / 2);
        if (!keyer) return 0;
        return bus % 2 ? keyer->getBusGrp().getKeySource() : keyer->getBusGrp().getVideoSource();
    }
    CFrFeatureBkgd* bkgd = mME->getBkgd(bus - kKeyerBuses);
    return bkgd ? bkgd->getBus().getVideoSource() : 0;
}

bool CTallyFeatureME::isTransformAssigned(int keyer) {
    CFrFeatureKeyer* k = mME ? mME->getKeyer(keyer) : nullptr;
    return k && k->getTEAssigned().get();
}

bool CTallyFeatureME::isTransformVisible(int keyer) {
    CFrFeatureKeyer* k = mME ? mME->getKeyer(keyer) : nullptr;
    return k && k->getTEChannel().isVisible();
}

bool CTallyFeatureME::isFullRaster(int keyer) {
    CFrFeatureKeyer* k = mME ? mME->getKeyer(keyer) : nullptr;
    return k && k->getTEChannel().isFullRasterOn();
}

// Without a current mode the answer is 0, which tally does not count as visible. The three methods
// below follow the same pattern.
uint16_t CTallyFeatureME::getKeyerTally(int keyer, int output) {
    CMEMode* mode = mME ? mME->getCurrentMode() : nullptr;
    return mode ? mode->getKeyProgramTally(uint32_t(keyer), uint32_t(output)) : 0;
}

uint16_t CTallyFeatureME::getKeyerLookAhead(int keyer, int output) {
    CMEMode* mode = mME ? mME->getCurrentMode() : nullptr;
    return mode ? mode->getKeyPreviewTally(uint32_t(keyer), uint32_t(output)) : 0;
}

uint16_t CTallyFeatureME::getBkgdTally(int bkgd, int output) {
    CMEMode* mode = mME ? mME->getCurrentMode() : nullptr;
    return mode ? mode->getBkgdProgramTally(uint32_t(bkgd), uint32_t(output)) : 0;
}

uint16_t CTallyFeatureME::getBkgdLookAhead(int bkgd, int output) {
    CMEMode* mode = mME ? mME->getCurrentMode() : nullptr;
    return mode ? mode->getBkgdPreviewTally(uint32_t(bkgd), uint32_t(output)) : 0;
}

// 2 is output C, the same choice secondPreviewOutput makes for a value out of range.
int16_t CTallyFeatureME::getSecondPreview() { return mME ? mME->getSecondPreview().get() : 2; }

void CTallyFeatureME::getKeyerUse(int keyer, KeyerUse& use) {
    // Resets whatever the caller passed in. For a missing keyer the defaults then stand: opacity 0
    // keeps it out of the record's use bits, and sources of 0 name no utility bus.
    use = KeyerUse();
    CFrFeatureKeyer* k = mME ? mME->getKeyer(keyer) : nullptr;
    if (!k) return;
    use.opacity = k->getOpacity();
    use.matteFillOn = k->isMatteFillOn();
    use.videoKey = k->isVideoKeyOn();
    use.mode = k->getKeyMode();
    for (int i = 0; i < 2; ++i) {
        use.maskSourceOn[i] = k->getMaskGen(i).getSourceOn().get();
        use.maskSource[i] = k->getMaskGen(i).sourceValue();
        // Wash 0 goes with the matte fill and wash 1 with the borders, as keyerUseBits reads them.
        use.washSource[i] = k->getWashGen(i).getWashSource().get();
    }
    use.borderType = k->getBorderline().keyBorderTypeValue();
    for (int g = 0; g < 3; ++g) {
        CFrFMatteGen& matte = k->getMatteGen(g);
        for (int c = 0; c < 2; ++c) use.matteFillSource[g][c] = matte.getColour(c).getFillSource().get();
        use.matteWashOn[g] = matte.getWashOn().get();
    }
    use.presetPatternSource = k->getPresetPattern().getSource().get();
    use.presetBorderOn = k->getPresetPattern().getBorderOn().get();
}

bool CTallyFeatureME::getBusOnAir(int bus) {
    if (!mME) return false;
    if (bus < kKeyerBuses) {
        CFrFeatureKeyer* keyer = mME->getKeyer(bus / 2);
        return keyer && keyer->getBusGrp().getOnAirParam().get();
    }
    CFrFeatureBkgd* bkgd = mME->getBkgd(bus - kKeyerBuses);
    return bkgd && bkgd->getBus().isOnAir();
}

// A missing keyer or background drops the write silently, and getBusOnAir goes on answering false
// for it.
void CTallyFeatureME::setBusOnAir(int bus, bool on) {
    if (!mME) return;
    if (bus < kKeyerBuses) {
        CFrFeatureKeyer* keyer = mME->getKeyer(bus / 2);
        if (keyer) keyer->getBusGrp().getOnAirParam().set(on);
        return;
    }
    CFrFeatureBkgd* bkgd = mME->getBkgd(bus - kKeyerBuses);
    if (bkgd) bkgd->getBus().setOnAir(on);
}
