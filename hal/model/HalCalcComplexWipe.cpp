// The complex wipes of an M/E into its primary pattern generators, and the
// border mattes of its transition wipes into the mixer's matte colours.
#include <cmath>

#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "hal/model/HalCalc.h"
#include "transitions/MainRamp.h"

namespace {

using W = CFrFeatureComplexWipe;

// The parameters of a wipe, its transition and the ramp are gathered into one pattern and written
// to a generator of the M/E, together with modulation, split offset and pattern mix. Both
// calculations pick the partition's ramp first, since its ramp type decides which of the two
// transition wipes supplies the values. Rotation at a set speed depends on an angle kept per M/E
// and generator, so calcComplexWipe has to run once per field for the speed to be right. The
// mattes pass through the object's two shared converters.
bool boolOf(const W& c, W::eParam p) { return c.boolParam(p)->get(); }
int16_t shortOf(const W& c, W::eParam p) { return c.shortParam(p)->get(); }
float floatOf(const W& c, W::eParam p) { return c.floatParam(p)->get(); }

// Whether a transition source names complex wipe w (1, 2, 5, 6 for 0 to 3).
bool namesWipe(int16_t source, int w)
{
    static const int16_t kSources[4] = {1, 2, 5, 6};
    // The mask keeps the index within the four entries whatever w is.
    return source == kSources[w & 3];
}

// The fill code of a matte colour's fill source.
uint16_t fillCode(int16_t source)
{
    switch (source) {
    case 1: return 2;
    case 2: return 3;
    default: return 4;
    }
}

void loadColour(CMatteConverter& converter, CFrFeatureMatteColor& colour, uint32_t limiter)
{
    const float hue = colour.getHue().get();
    converter.mHue = hue == 360.0f ? 0.0f : hue;
    converter.mSaturation = colour.getSaturation().get();
    converter.mLuminance = colour.getBrightness().get();
    converter.mLimitMode = limiter;
}

}  // namespace

float HalCalc::fraction(double x)
{
    // Truncates to five decimals and drops whole turns while keeping the sign: 2.75 gives 0.75,
    // and -1.25 gives -0.25.
    const int64_t n = int64_t(std::trunc(x * 100000.0)) % 100000;
    return float(double(n) * 0.00001);
}

void HalCalc::calcComplexWipe(uint32_t meId, int w)
{
    const int index = meIdToIndex(int32_t(meId));
    if (index < 0 || w < 0 || w >= kNumWipes || !mME[index]) return;
    CFrFeatureME& me = *mME[index];
    const bool split = me.getModeParam().get() == 3;
    int c = w;
    uint32_t partition = 0;
    // In mode 3, generators 2 and 3 have wipes of their own on the second partition. Otherwise
    // they repeat wipes 0 and 1, so w = 3 reads wipe 1 on partition 0 but still writes generator
    // 3.
    if (w >= 2) {
        if (split)
            partition = 1;
        else
            c = w - 2;
    }
    W* wipe = me.getComplexWipe(c);
    CMainRamp* ramp = me.getMainRamp(partition);
    CFrFeatureTransition* transition = me.getTransition(partition);
    if (!wipe || !ramp || !transition) return;
    const int type = ramp->getRampInfo();
    CFrFeatureTransWipe* tw = transition->getTransWipe(type == 2 ? 1 : 0);
    if (!tw) return;

    double p = 0.0;
    // The test uses the generator number w, not the wipe it reads. A generator the transition does
    // not name stays at 0, or at 1 when the direction is reversed below.
    if (type != 0 && namesWipe(tw->getTransitionSource().get(), w)) p = ramp->getRampLevel();
    if (tw->getDirection().get() == 1) p = 1.0 - p;
    const float softness = tw->getSoftnessOn().get() ? tw->getGainSoftness().get() : 0.0f;
    const float borderWidth = tw->getBorderOn().get() ? tw->getBorderWidth().get() : 0.0f;

    const uint32_t aspect = mAspect[index];
    float h = floatOf(*wipe, W::kPositionerHoriz), v = floatOf(*wipe, W::kPositionerVert);
    const float scale = aspect == 0 ? 0.25f : aspect == 1 ? 0.0625f : 1.0f;
    h *= scale;
    v *= scale;
    // Mode 0 centres the pattern. Mode 2 moves it to the centre as the transition runs: 0.5 at p =
    // 0.25 becomes 0.375. Other modes leave it where it was set.
    switch (shortOf(*wipe, W::kPositionerMode)) {
    case 0:
        h = v = 0.0f;
        break;
    case 2:
        h = float(h * (1.0 - p));
        v = float(v * (1.0 - p));
        break;
    default:
        break;
    }

    float& turn = mRotation[index][w];
    float r = 0.0f;
    if (!boolOf(*wipe, W::kRotationOn)) {
        // Switching rotation off forgets the angle, so a running rotation starts again from zero.
        turn = 0.0f;
    } else {
        switch (shortOf(*wipe, W::kRotationMode)) {
        case 0:
            // The fixed angle is also stored in turn, so a change to the running mode carries on
            // from it.
            r = turn = fraction(floatOf(*wipe, W::kRotationAngle));
            break;
        case 1: {
            const float speed = floatOf(*wipe, W::kRotationSpeed);
            // The speed is in turns per second: 0.5 at 50 frames steps 0.01 a call. Other frame
            // rates give no step, and fraction cuts a step below 0.00001 to zero.
            const double step = mFrameRate == 60 ? speed / 60.0 : mFrameRate == 50 ? speed * 0.02 : 0.0;
            // Whole turns are dropped: a rotation left running for days
            // would otherwise outgrow the float's resolution and stop.
            turn = std::fmod(turn + fraction(step), 1.0f);
            r = turn;
            break;
        }
        case 2:
            // The angle follows the transition in whole degrees: a magnitude of 2 at p = 0.75 is
            // 540 degrees, which wraps to 180 and gives 0.5. The stored turn is left alone.
            r = float(int32_t(std::trunc(floatOf(*wipe, W::kRotationMagnitude) * p * 360.0)) % 360) / 360.0f;
            break;
        default:
            break;
        }
    }

    CVpWipesRegisterBlock::SPattern pattern;
    pattern.aspectMode = aspect;
    pattern.pattern = shortOf(*wipe, W::kPattern);
    pattern.h = h;
    pattern.v = v;
    pattern.aspect = boolOf(*wipe, W::kAspectOn) ? floatOf(*wipe, W::kAspectRatio) : 0.0f;
    pattern.rotation = r;
    // With repeats off, the count is 1, which is a single pattern.
    pattern.repeatsX = uint16_t(boolOf(*wipe, W::kRepeatsHorzOn) ? shortOf(*wipe, W::kRepeatsHorizontal) : 1);
    pattern.repeatsY = uint16_t(boolOf(*wipe, W::kRepeatsVertOn) ? shortOf(*wipe, W::kRepeatsVertical) : 1);
    pattern.position = float(p);
    pattern.borderWidth = borderWidth;
    pattern.softness = softness;
    CVpWipesRegisterBlock& block = *mWipes[index];
    block.setWipePattern(uint32_t(w), pattern);

    bool hLock = false, vLock = false;
    uint16_t hWave = 0, vWave = 0;
    // These neutral values go to the registers for an axis that is not modulated, so an earlier
    // modulation is cleared.
    float hFreq = 1.0f, vFreq = 1.0f, hAmp = 0.0f, vAmp = 0.0f;
    const int16_t modulation = shortOf(*wipe, W::kModulationType);
    // Type 1 modulates vertically, 2 horizontally and 3 both ways.
    if (modulation == 2 || modulation == 3) {
        hLock = boolOf(*wipe, W::kModulationHorzLockOn);
        hWave = uint16_t(shortOf(*wipe, W::kModulationHorzWaveform));
        hFreq = floatOf(*wipe, W::kModulationHorzFrequency);
        hAmp = floatOf(*wipe, W::kModulationHorzAmplitude);
    }
    if (modulation == 1 || modulation == 3) {
        vLock = boolOf(*wipe, W::kModulationVertLockOn);
        vWave = uint16_t(shortOf(*wipe, W::kModulationVertWaveform));
        vFreq = floatOf(*wipe, W::kModulationVertFrequency);
        vAmp = floatOf(*wipe, W::kModulationVertAmplitude);
    }
    block.setModulation(uint32_t(w), hLock, hAmp, hFreq, hWave, vLock, vAmp, vFreq, vWave);
    block.setSplitOffset(uint32_t(w), boolOf(*wipe, W::kSplitOffsetOn), floatOf(*wipe, W::kSplitOffsetValue));
    // Switching the mix off writes a zero ratio and method instead of leaving the last ones in
    // place.
    if (boolOf(*wipe, W::kPatternMixOn))
        block.setPatternMix(uint32_t(w), floatOf(*wipe, W::kPatternMixRatio),
                            uint16_t(shortOf(*wipe, W::kPatternMixMethod)));
    else
        block.setPatternMix(uint32_t(w), 0.0f, 0);
}

void HalCalc::calcTransitionMattes(uint32_t meId, int partition)
{
    const int index = meIdToIndex(int32_t(meId));
    if (index < 0 || (partition != 0 && partition != 1) || !mME[index]) return;
    CFrFeatureME& me = *mME[index];
    CMainRamp* ramp = me.getMainRamp(uint32_t(partition));
    CFrFeatureTransition* transition = me.getTransition(uint32_t(partition));
    if (!ramp || !transition) return;
    CFrFeatureTransWipe* wipe = transition->getTransWipe(ramp->getRampInfo() == 2 ? 1 : 0);
    if (!wipe) return;
    const int16_t mode = me.getModeParam().get();
    uint32_t first = 0, last = 3;
    // In modes 3 and 4 each partition owns two mattes: 0 and 1 for the first, 2 and 3 for the
    // second. In other modes partition 0 sets all four, and partition 1 returns so that it does
    // not overwrite them.
    if (mode == 3 || mode == 4) {
        first = partition == 0 ? 0 : 2;
        last = first + 1;
    } else if (partition == 1) {
        return;
    }
    for (uint32_t k = first; k <= last; ++k) calcTransitionMatte(index, wipe->getMatteGen(), k);
}

void HalCalc::calcTransitionMatte(int index, CFrFMatteGen& matte, uint32_t k)
{
    CMatteConverter& a = *mMatte[0];
    CMatteConverter& b = *mMatte[1];
    CFrFeatureMatteColor& second = matte.getColour(1);
    // The converters are shared with the background generators, so they must be loaded again
    // before each hand-over.
    loadColour(a, second, mLimiter[index]);
    const uint16_t codeA = fillCode(second.getFillSource().get());
    if (matte.getWashOn().get()) {
        CFrFeatureMatteColor& first = matte.getColour(0);
        loadColour(b, first, mLimiter[index]);
        mMixer[index]->setMatteColours(k, &a, codeA, &b, fillCode(first.getFillSource().get()));
    } else {
        // With the wash off, the second colour and its fill code repeat the first.
        mMixer[index]->setMatteColours(k, &a, codeA, &a, codeA);
    }
}
