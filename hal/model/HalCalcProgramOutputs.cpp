// The program outputs of an M/E: keyer opacities, the keyers' layering on
// each output, the bus sources, and the transition's mix or wipe.
#include <algorithm>
#include <cstdio>

#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "features/me/PGMOutput.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "hal/model/HalCalc.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainRamp.h"

namespace {

// NaN comes out as 0, since std::max keeps its first argument when the comparison fails, so the
// conversion of p to an integer step further down is defined for whatever the ramp returns.
float unit(float x) { return std::min(1.0f, std::max(0.0f, x)); }

// The keyer of an index the calculation was handed; outside 0 to 5 it says
// so and takes keyer 0.
CFrFeatureKeyer* keyerOf(CFrFeatureME& me, uint32_t k)
{
    if (k >= uint32_t(HalCalc::kNumKeyers)) {
        char line[96];
        std::snprintf(line, sizeof line, "CFrFeatureME::CFrFeatureKeyer called with illegal argument %u\n", k);
        std::fputs(line, stdout);
        std::fflush(stdout);
        k = 0;
    }
    return me.getKeyer(int(k));
}

// An index outside the keyers is answered for keyer 0, with a line on stdout, because the lookup
// goes through keyerOf; an absent keyer counts as ramp off.
bool keyRampOn(CFrFeatureME& me, uint32_t k)
{
    CFrFeatureKeyer* keyer = keyerOf(me, k);
    return keyer && keyer->getKeyRamp().isKeyOn();
}

}  // namespace

// The complex wipe a wipe source names: 1 wipe 0, 2 wipe 1, 5 wipe 2, 6
// wipe 3; any other value none (-1).
static int namedWipe(int32_t source)
{
    switch (source) {
    case 1: return 0;
    case 2: return 1;
    case 5: return 2;
    case 6: return 3;
    default: return -1;
    }
}

// Pattern 3 stands in where a source names no complex wipe.
static int32_t patternOf(CFrFeatureME& me, int32_t source)
{
    const int w = namedWipe(source);
    CFrFeatureComplexWipe* wipe = w >= 0 ? me.getComplexWipe(w) : nullptr;
    if (!wipe) return 3;
    return wipe->shortParam(CFrFeatureComplexWipe::kPattern)->get();
}

// Keyer opacities are written once for the M/E, then layers, buses and transition for each output.
// With either main ramp absent it returns before a single register is written, so the outputs keep
// their previous state as a whole.
void HalCalc::calcProgramOutputs(uint32_t meId)
{
    const int index = meIdToIndex(int32_t(meId));
    if (index < 0 || !mME[index]) return;
    CFrFeatureME& me = *mME[index];
    CMeMixerRegisterBlock& mixer = *mMixer[index];
    CVpWipesRegisterBlock& wipes = *mWipes[index];
    CMainRamp* ramps[2] = {me.getMainRamp(0), me.getMainRamp(1)};
    if (!ramps[0] || !ramps[1]) return;
    calcKeyerOpacities(me, mixer);
    mTiming[index]->setSecondPreview(meId == kEDPMId ? 1 : uint16_t(me.getSecondPreview().get()));
    for (uint32_t i = 0; i < uint32_t(kNumOutputs); ++i) {
        const CPGMOutput* output = me.getPgmOutput(int(i));
        if (!output) continue;
        mixer.setMixFlag(i, output->getMixFlag());
        // Any partition index other than 1 is taken as 0, which keeps the lookup in ramps within
        // its two entries.
        const uint32_t partition = output->getPartitionIndex() == 1 ? 1 : 0;
        calcOutputLayers(me, *ramps[partition], mixer, i);
        calcOutputTransition(me, *ramps[partition], partition, wipes, i);
    }
}

void HalCalc::calcKeyerOpacities(CFrFeatureME& me, CMeMixerRegisterBlock& mixer)
{
    const bool both = me.getModeParam().get() == 1;
    for (int k = 0; k < kNumKeyers; ++k) {
        CFrFeatureKeyer* keyer = me.getKeyer(k);
        if (!keyer) continue;
        // The ramp scales the keyer's own opacity: 0.8 with the ramp halfway is written as 0.4.
        // The clamp means a ramp level beyond 1 cannot raise the opacity.
        const float p = unit(keyer->getKeyRamp().getRampLevel());
        const uint32_t target = both ? 2 : uint32_t(me.keyerPartitionIndex(k));
        mixer.setKeyerOpacity(uint32_t(k), keyer->getOpacity() * p, target);
    }
}

// For each layer this compares the keyer on side 0 (k0, on0) with the one on side 1 (k1, on1) and
// writes three sets of words: A for side 0, B for side 1, C for the two combined. The codes 6 and
// 7 lie past the keyer numbers 0 to 5, so they cannot be mistaken for a keyer.
void HalCalc::calcOutputLayers(CFrFeatureME& me, CMainRamp& ramp, CMeMixerRegisterBlock& mixer, uint32_t i)
{
    const CPGMOutput& output = *me.getPgmOutput(int(i));
    const int type = ramp.getRampInfo();
    const bool flag = ramp.getRampFlag();
    const int16_t avatar = int16_t(me.getAvatarParam().get());
    CMEMode* mode = me.getCurrentMode();
    for (uint32_t j = 0; j < CPGMOutput::kNumLayers; ++j) {
        const uint32_t k0 = output.getKey(0, j), k1 = output.getKey(1, j);
        const bool on0 = output.isLayerActive(0, j), on1 = output.isLayerActive(1, j);
        const bool r = keyRampOn(me, k1);
        const uint16_t K1 = r ? 6 : uint16_t(k1);
        uint16_t A = uint16_t(k0), B = 7;
        bool F = false;
        // The same keyer in the same state on both sides goes straight through: keyer 2 on both
        // gives A = 2, B = 2. For type 101 with keyer 4 on side 1 alone, A becomes 6 and B becomes
        // 4. Otherwise A stays k0, B stays 7 and F stays false.
        if (k0 == k1 && on0 == on1) {
            B = uint16_t(k0);
            F = true;
        } else if (type == 101 && (on0 || on1)) {
            A = 6;
            F = true;
            B = uint16_t(on0 ? k0 : k1);
        }
        const bool X = (flag && type == 100) || (!on0 && !on1);
        bool s = false;
        // Outputs 1 and 3 ask the mode about split kinds 0 and 1; the other outputs are not split.
        if (mode && (i == 1 || i == 3)) s = mode->isSplitKind(i == 1 ? 0 : 1);
        bool e0 = s, e1 = s;
        // This has to follow the split test because it overrides it: with avatar at 2 the side 1
        // words take source 6, while the side 0 and combined words are written as if there were no
        // split.
        if (avatar == 2) {
            s = false;
            e0 = false;
            e1 = true;
        }
        mixer.setLayerWordsA(i, j, s ? 6 : uint16_t(k0), uint16_t(k0), !on0, !s);
        mixer.setLayerWordsB(i, j, e1 ? 6 : K1, uint16_t(k1), !on1, e1 ? false : !r);
        mixer.setLayerWordsC(i, j, e0 ? 6 : B, A, X, e0 ? false : F);
    }

    const uint16_t s0 = uint16_t(output.getBkgdSelect(0)), s1 = uint16_t(output.getBkgdSelect(1));
    uint16_t D = s0;
    bool Z = true;
    // Equal buses keep D = s0 unless type 100 has its flag set, which gives 5. With s0 = 3 and s1
    // = 4, type 101 writes D = 3 with Z false, and other types write D = 5 with Z true.
    if (s0 != s1) {
        if (type == 101)
            Z = false;
        else
            D = 5;
    } else if (flag && type == 100) {
        D = 5;
    }
    mixer.setBusWordsA(i, s0, 4, 4, true, true);
    mixer.setBusWordsB(i, s1, 4, 4, true, true);
    mixer.setBusWordsC(i, D, s1, 4, Z, true);
    if (type == 102)
        mixer.setRampCurve(i, true, unit(ramp.getRampLevel()), ramp.getNamTransPt1(), ramp.getNamTransPt2(),
                           ramp.getNamTransSoftness(), ramp.getFadeThruMatteTransPt());
    else
        mixer.setRampCurve(i, false, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f);
}

void HalCalc::calcOutputTransition(CFrFeatureME& me, CMainRamp& ramp, uint32_t partition,
                                   CVpWipesRegisterBlock& wipes, uint32_t i)
{
    int type = ramp.getRampInfo();
    // A level of 0.0009 gives 0.92, which truncates to step 0 and forces type 0; 0.001 gives
    // 1.024, so the type stands.
    const float p = unit(ramp.getRampLevel());
    // Below one step of the mixer the output is a mix whatever the type.
    if (int32_t(p * 1024.0f) == 0) type = 0;
    CFrFeatureTransition* transition = me.getTransition(partition);
    switch (type) {
    // Type 102 is a plain mix here; its curve was already written by setRampCurve in
    // calcOutputLayers.
    case 0:
    case 102:
        wipes.setMix(i, p);
        break;
    case 1:
    case 2:
        // Types 1 and 2 use the transition's wipes 0 and 1. Without a transition or that wipe
        // nothing is written, and the output's wipe registers keep what they held.
        if (transition && transition->getTransWipe(type - 1))
            calcOutputWipe(me, *transition->getTransWipe(type - 1), p, wipes, i);
        break;
    case 100:
        wipes.setDipMix(i, p, ramp.getTransPt1(), ramp.getTransPt2());
        break;
    case 101:
        wipes.setDipMix(i, p, ramp.getFamTransPt1(), ramp.getFamTransPt2());
        break;
    default:
        break;
    }
}

void HalCalc::calcOutputWipe(CFrFeatureME& me, CFrFeatureTransWipe& wipe, float p, CVpWipesRegisterBlock& wipes,
                             uint32_t i)
{
    const int16_t q = wipe.getTransitionSource().get();
    wipes.setMixSource(i, uint32_t(q));
    const int32_t pattern = patternOf(me, q);
    int16_t b = wipe.getWashGen().getWashSource().get();
    const int16_t mode = me.getModeParam().get();
    // In modes 3 and 4, outputs 2 and 3 have border sources 1 and 2 moved to 5 and 6, which
    // namedWipe maps to complex wipes 2 and 3 instead of 0 and 1. It must come before both the
    // border source and its pattern are derived from b.
    if ((mode == 3 || mode == 4) && (i == 2 || i == 3)) {
        if (b == 1) b = 5;
        else if (b == 2) b = 6;
    }
    wipes.setBorderSource(i, uint32_t(b));
    const int32_t borderPattern = patternOf(me, b);
    const bool border = wipe.getBorderOn().get();
    // A border switched off is written as zero width, offset and symmetry, so earlier values do
    // not linger. Softness has a switch of its own and stays in force without a border.
    const float width = border ? wipe.getBorderWidth().get() : 0.0f;
    const float offset = border ? wipe.getBorderOffset().get() : 0.0f;
    const float symmetry = border ? wipe.getBorderSoftnessSymmetry().get() : 0.0f;
    const float softness = wipe.getSoftnessOn().get() ? wipe.getGainSoftness().get() : 0.0f;
    wipes.setBorderWipe(i, p, uint32_t(q), pattern, uint32_t(wipe.getDirection().get()), width, softness, symmetry,
                        offset, uint32_t(b), borderPattern, wipe.getWashGen().getGainSoftness().get(),
                        wipe.getWashGen().getClipSize().get());
}
