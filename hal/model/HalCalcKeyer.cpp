// The keyers of an M/E into their key signal, masks, border, wipes, chroma
// key, mattes, hold, video processing, colour corrector and key store
// words, in the order the hardware takes them each field. Values the calculation decides for the operator
// (key reshaping, a finished key-store save) go back through the
// parameters' own set, so subscribed panels see them.
#include <cmath>
#include <cstdio>

#include "config/SystemConfig.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "hal/model/HalCalc.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Flushes at once, so the message shows even when standard output is buffered.
void say(const char* line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// Matte fill source 0, 1, 2 as the hardware's fill code; other sources
// have none and read as 0's.
uint16_t fillCode(int16_t source)
{
    switch (source) {
    case 1: return 2;
    case 2: return 3;
    default: return 4;
    }
}

// Loads one of the shared converters; what it held before is lost. A hue of 360 becomes 0, the
// same angle.
void loadColour(CMatteConverter& converter, CFrFeatureMatteColor& colour, uint32_t limiter)
{
    const float hue = colour.getHue().get();
    converter.mHue = hue == 360.0f ? 0.0f : hue;
    converter.mSaturation = colour.getSaturation().get();
    converter.mLuminance = colour.getBrightness().get();
    converter.mLimitMode = limiter;
}

// The position scale of an aspect mode.
float positionScale(uint32_t aspect) { return aspect == 0 ? 0.25f : aspect == 1 ? 0.0625f : 1.0f; }

}  // namespace

// Resolves an M/E id and a keyer position into the objects the steps work on. A position out of
// range does not fail: it falls back to keyer 0, with a message if report is set. Callers that
// must not touch keyer 0 by mistake have to check the position first.
bool HalCalc::findKeyer(uint32_t meId, int position, SKeyerPlace& place, bool report)
{
    const int index = meIdToIndex(int32_t(meId));
    if (index < 0 || !mME[index]) return false;
    int k = position;
    if (k < 0 || k >= kNumKeyers) {
        if (report) {
            char line[80];
            std::snprintf(line, sizeof line, "CFrFeatureME::CFrFeatureKeyer called with illegal argument %d\n",
                          position);
            say(line);
        }
        k = 0;
    }
    place.index = index;
    place.k = k;
    place.me = mME[index];
    place.keyer = mME[index]->getKeyer(k);
    place.block = mKeyer[index][k].get();
    // The place is already filled in when this gives false, so callers must go by the result and
    // not by the fields.
    return place.keyer && place.block;
}

// Runs all steps for one keyer in the order of the step numbers. The key signal comes first
// because it may switch key reshaping on. Hold counters and rotation advance inside these steps,
// so one call stands for one field. The observer is told before each step, with the corrected
// keyer number.
void HalCalc::calcKeyer(uint32_t meId, int position)
{
    SKeyerPlace p;
    if (!findKeyer(meId, position, p)) return;
    for (int step = kStepKeySignal; step <= kStepKeyStore; ++step) {
        if (mStepObserver) mStepObserver->keyerStep(meId, p.k, step);
        switch (step) {
        case kStepKeySignal: keySignal(p); break;
        case kStepMask: keyerMask(p); break;
        case kStepBorder: keyerBorder(p); break;
        case kStepWipes: keyerWipes(p); break;
        case kStepChromaKey: chromaKey(p); break;
        case kStepMattes:
            // All three generators go through the same two converters, so each must finish writing
            // its colours before the next one starts.
            for (int g = 0; g < 3; ++g) keyerMatte(p, g);
            break;
        case kStepHold: keyerHold(p); break;
        case kStepVideoProcessing: keyerVideoProcessing(p); break;
        case kStepColourCorrector: keyerColourCorrector(p); break;
        case kStepKeyStore: keyStore(p); break;
        default: break;
        }
    }
}

// ---- the public single steps ----

void HalCalc::calcKeySignal(uint32_t meId, int position)
{
    SKeyerPlace p;
    if (findKeyer(meId, position, p)) keySignal(p);
}

bool HalCalc::needsKeyReshaping(uint32_t meId, int position)
{
    SKeyerPlace p;
    // The range is checked before the lookup, because the fallback would otherwise answer for
    // keyer 0. As this is only a query, reporting is turned off too.
    if (position < 0 || position > 4 || !findKeyer(meId, position, p, false)) return false;
    return needsReshaping(p);
}

void HalCalc::calcKeyerMask(uint32_t meId, int position)
{
    SKeyerPlace p;
    if (findKeyer(meId, position, p)) keyerMask(p);
}

void HalCalc::calcKeyerBorder(uint32_t meId, int position)
{
    SKeyerPlace p;
    if (findKeyer(meId, position, p)) keyerBorder(p);
}

void HalCalc::calcKeyerWipes(uint32_t meId, int position)
{
    SKeyerPlace p;
    if (findKeyer(meId, position, p)) keyerWipes(p);
}

void HalCalc::calcKeyerMatte(uint32_t meId, int position, int generator)
{
    SKeyerPlace p;
    // The generator number is not checked here; keyerMatte treats one outside 0 to 2 as generator
    // 1.
    if (findKeyer(meId, position, p)) keyerMatte(p, generator);
}

void HalCalc::calcKeyerHold(uint32_t meId, int position)
{
    SKeyerPlace p;
    if (findKeyer(meId, position, p)) keyerHold(p);
}

void HalCalc::calcKeyerColourCorrector(uint32_t meId, int position)
{
    SKeyerPlace p;
    // A bad position does nothing here, without a message, instead of rewriting the corrector of
    // keyer 0.
    if (position >= 0 && position < kNumKeyers && findKeyer(meId, position, p)) keyerColourCorrector(p);
}

void HalCalc::calcKeyStore(uint32_t meId, int position)
{
    SKeyerPlace p;
    // Only keyers 0 to 3 have a key store, the same limit keyStore applies itself when it is
    // reached through calcKeyer.
    if (position >= 0 && position < 4 && findKeyer(meId, position, p)) keyStore(p);
}

// ---- key signal ----

bool HalCalc::needsReshaping(const SKeyerPlace& p)
{
    // Reshaping is needed when a keyer from 0 to 4 is in key mode 3 and at least one video effect
    // is on, the plain video processor included.
    if (p.k > 4) return false;
    CFrFeatureVideoProc& vp = p.keyer->getVideoProc();
    const bool effect = vp.pseudoColorEnable().get() || vp.posterizeEnable().get() || vp.solarizeEnable().get() ||
                        vp.pixelatorEnable().get() || vp.videoProcEnable().get();
    return effect && p.keyer->getKeyMode() == 3;
}

void HalCalc::keySignal(const SKeyerPlace& p)
{
    CFrFeatureKeyer& keyer = *p.keyer;
    CKeyerRegisterBlock& block = *p.block;
    const int16_t mode = keyer.getKeyMode();
    CKeyerRegBool& reshaping = keyer.getChromaKeyer().getKeyReshapingOn();
    // Must come before the flag is used for the shaping decision and the key size below, so that
    // both follow it in the same pass. It is only switched on here: ending the effect does not
    // switch it off again.
    if (needsReshaping(p)) reshaping.set(true);
    const uint16_t fill = keyer.getVideoSource();
    const uint16_t key = keyer.getKeySource();
    const bool matteFill = keyer.isMatteFillOn();
    const bool videoKey = keyer.isVideoKeyOn();

    bool shaped = true;
    switch (mode) {
    case 0:
    case 1:
    case 2: {
        // In modes 0 to 2 the operator's setting wins: 1 forces unshaped and 2 forces shaped,
        // whatever the sources are.
        const int16_t force = keyer.getForceShaping();
        if (force == 1) {
            shaped = false;
        } else if (force == 2) {
            shaped = true;
        } else {
            // Automatic, also for a setting outside 0 to 2.
            if (mConfig && mConfig->getSourceInputType(fill) == 6)
                shaped = false;
            else if (fill != key)
                shaped = true;
            else if (mConfig && mConfig->getSourceInputType(key) == 2)
                shaped = false;
            else
                shaped = !(mConfig && mConfig->isSourceShaped(key));
            // Video key or matte fill overrides the automatic choice, but not a forced one. If
            // fill and key are the same source with input type 2, the key counts as unshaped until
            // matte fill is turned on, which makes it shaped.
            if (videoKey || matteFill) shaped = true;
        }
        break;
    }
    // In mode 3 the key is unshaped only if fill and key are the same source, matte fill is off
    // and reshaping is off.
    case 3: shaped = fill != key || matteFill || reshaping.get(); break;
    case 4: shaped = true; break;
    default:
        say("Programming Error: Unknown Keyer Mode\n");
        shaped = true;
        break;
    }
    block.setShapedKey(shaped);
    // The mixer takes the opposite sense of the same decision. Both have to be written together,
    // or the key path and the mixer would disagree about the fill.
    mMixer[p.index]->setKeyerUnshaped(uint32_t(p.k), !shaped);

    float clip, gain;
    if (mode == 0) {
        // The source key's factory clips when the source has none.
        float hi = 1.0f, lo = 0.0f;
        // A fixed range becomes its centre and its width: limits of 0.75 and 0.25 give clip 0.5
        // and gain 0.5. Without a configuration the defaults 1.0 and 0.0 give clip 0.5 and gain
        // 1.0.
        if (mConfig) mConfig->getFixedLinearClip(key, &hi, &lo);
        clip = (hi + lo) * 0.5f;
        gain = hi - lo;
    } else {
        clip = keyer.getOffset();
        gain = keyer.getGain();
    }
    // Shaping mode 2 chooses by key mode: curve selection 1 for key mode 2 and selection 0 for the
    // others. A value outside 0 to 2 leaves the clip and gain registers as they were.
    switch (keyer.getShapingMode()) {
    case 0: block.setKeyClipGain(0, clip, gain); break;
    case 1: block.setKeyClipGain(1, clip, gain); break;
    case 2: block.setKeyClipGain(mode == 2 ? 1 : 0, clip, gain); break;
    default: break;
    }
    block.setKeyHorzPosition(keyer.getHorzPosition());
    // Mode 3 has a key size only while reshaping is on; otherwise zero is written. The sign of the
    // size is dropped.
    block.setKeySize(mode == 3 && !reshaping.get() ? 0.0f : std::fabs(keyer.getKeySize()));

    const bool invert = keyer.isInvertOn();
    if (mode == 4) {
        block.setVpFlagBit3(true);
        block.setKeySelect(2, 0.0f);
    } else {
        block.setVpFlagBit3(false);
        // When fill and key are the same source, with key type 0 and no video key, selection 2 is
        // used with a constant level: 1.0, or 0.0 when inverted. In the other cases inversion
        // picks selection 1 instead of 0.
        const int16_t keyType = mConfig ? mConfig->getSourceKeyType(key) : 0;
        if (fill == key && !videoKey && keyType == 0)
            block.setKeySelect(2, invert ? 0.0f : 1.0f);
        else if (invert)
            block.setKeySelect(1, 0.0f);
        else
            block.setKeySelect(0, 0.0f);
    }
    // Replaces the selection just written, so it has to stay after it. Foreground/background mode
    // 1 sets a constant level of 1.0 and ignores inversion; a mode outside 0 to 2 keeps the
    // selection made above.
    if (mode == 3) {
        switch (keyer.getFrgdBkgdMode()) {
        case 1: block.setKeySelect(2, 1.0f); break;
        case 0:
        case 2:
            if (invert)
                block.setKeySelect(1, 0.0f);
            else
                block.setKeySelect(0, 0.0f);
            break;
        default: break;
        }
    }
}

// ---- mask and border ----

int32_t HalCalc::patternOfSource(const SKeyerPlace& p, int16_t source) const
{
    // Sources 1, 2, 7 and 8 stand for the four complex wipes of the M/E. Any other source, or a
    // complex wipe that does not exist, falls back to the pattern of the keyer's own simple wipe.
    int wipe = -1;
    switch (source) {
    case 1: wipe = 0; break;
    case 2: wipe = 1; break;
    case 7: wipe = 2; break;
    case 8: wipe = 3; break;
    default: break;
    }
    if (wipe >= 0) {
        if (CFrFeatureComplexWipe* c = p.me->getComplexWipe(wipe))
            return c->shortParam(CFrFeatureComplexWipe::kPattern)->get();
    }
    return p.keyer->getSimpleWipe().getPattern().get();
}

void HalCalc::keyerMask(const SKeyerPlace& p)
{
    CFrFeatureKeyer& keyer = *p.keyer;
    CVpWipesRegisterBlock& wipes = *mWipes[p.index];
    const uint32_t n = uint32_t(p.k);
    const uint32_t aspect = mAspect[p.index];
    CFrFeatureMaskGen* masks[2] = {&keyer.getMaskGen(0), &keyer.getMaskGen(1)};
    int16_t source[2];
    // A mask that is switched off counts as source 0, which also turns its edge off in the calls
    // below.
    for (int i = 0; i < 2; ++i) source[i] = masks[i]->getSourceOn().get() ? masks[i]->sourceValue() : 0;

    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    // One box serves both masks, both washes and the preset pattern, so it is loaded if at least
    // one of them selects source 4. If none does, zero edges are written, and an earlier box does
    // not linger.
    if (source[0] == 4 || source[1] == 4 || keyer.getWashGen(0).getWashSource().get() == 4 ||
        keyer.getWashGen(1).getWashSource().get() == 4 || keyer.getPresetPattern().getSource().get() == 4) {
        CFrFBoxGen& box = keyer.getBoxGen();
        // Box edges are scaled to the picture's proportions. In aspect mode 1 a left edge of 8
        // becomes 8 / 16 = 0.5; in the other modes a left edge of 2 becomes 2 / 4 = 0.5.
        const float h = aspect == 1 ? 0.0625f : 0.25f;
        const float v = aspect == 1 ? 1.0f / 9.0f : 1.0f / 3.0f;
        left = box.getLeft().get() * h;
        right = box.getRight().get() * h;
        top = box.getTop().get() * v;
        bottom = box.getBottom().get() * v;
    }
    wipes.setSecondaryMatrix(n, left, right, top, bottom);

    p.block->setMaskOpacity(masks[0]->getOpacity().get(), 1.0f);
    // The second mask is given as transparency in steps of 1/1024: an opacity of 0.75 gives 0.25 *
    // 1024 = 256.
    p.block->setMask2Transparency(uint16_t(std::trunc((1.0 - masks[1]->getOpacity().get()) * 1024.0)));
    // In mode 4 keyerWipes programs the edge and the opposite edge from the preset pattern, so the
    // masks stop after their opacities.
    if (keyer.getKeyMode() == 4) return;

    for (int i = 0; i < 2; ++i) {
        CFrFeatureMaskGen& mask = *masks[i];
        float clip = mask.getClipSize().get();
        bool invert = mask.getInvertOn().get();
        const int16_t q = source[i];
        if (q == 5 || q == 6) {
            // Sources 5 and 6 run the other way: a clip of 0.3 becomes 0.7 and the inversion is
            // swapped. A clip above 1.0 would turn negative and is held at 0.
            clip = 1.0f - clip;
            if (clip < 0.0f) clip = 0.0f;
            invert = !invert;
        } else if (q == 4) {
            clip = 0.0f;
        }
        const float softness = mask.getGainSoftness().get();
        const int32_t pattern = patternOfSource(p, q);
        if (i == 0)
            wipes.setEdgeAndDefaultPattern(n, aspect, clip, softness, 0.0f, 0.0f, 1, q != 0, invert, uint32_t(q),
                                           pattern, false);
        else
            wipes.setOppositeEdgeAndDefaultPattern(n, aspect, clip, softness, 0.0f, 0.0f, 1, q != 0, invert,
                                                   uint32_t(q), pattern);
    }
}

void HalCalc::keyerBorder(const SKeyerPlace& p)
{
    CFrFeatureKeyer& keyer = *p.keyer;
    CFrFeatureBorderline& line = keyer.getBorderline();
    CKeyerBorderRegisterBlock& border = *mKeyerBorder[p.index][p.k];
    const double size = line.getSize().get();
    // The angle is set in degrees, while the sine and cosine below need radians.
    double angle = line.getAngle().get() * kPi / 180.0;
    border.setBorderOpacity(line.getOpacity().get());
    const int16_t type = line.getKeyBorderType().get();
    double dx = 0.0, dy = 0.0;
    int code = 0;
    switch (type) {
    case 1:
    // Types 1 and 4 spread equally on both axes and ignore the angle.
    case 4:
        dx = dy = size;
        code = type;
        break;
    // For example, 50 degrees gives 50 / 45 + 0.5 = 1.61, truncated to 1, so the shadow lies at 45
    // degrees. The snapped angle then takes the same path as type 2.
    case 3:
        // Drop shadows go in steps of 45 degrees.
        angle = std::trunc(angle / (kPi / 4.0) + 0.5) * (kPi / 4.0);
        // fall through
    case 2:
        // Angle 0 points along the vertical axis: dx is 0 and dy is the full size. At 90 degrees
        // it is the reverse.
        dx = std::sin(angle) * size;
        dy = std::cos(angle) * size;
        code = type;
        break;
    // Type 0 or an unknown type leaves offsets and code at zero, and these are still written,
    // which clears an earlier border.
    default: break;
    }
    border.setBorderOffset(float(dx), float(dy), code);
    mWipes[p.index]->setKeyEdgeSource(uint32_t(p.k), uint32_t(keyer.getWashGen(1).getWashSource().get()));
}

// ---- wipes ----

void HalCalc::keyerWipes(const SKeyerPlace& p)
{
    CFrFeatureKeyer& keyer = *p.keyer;
    CVpWipesRegisterBlock& wipes = *mWipes[p.index];
    const uint32_t n = uint32_t(p.k);
    CFrFPresetPattern& preset = keyer.getPresetPattern();

    // Wash edge A.
    CFrFWashGen& washA = keyer.getWashGen(0);
    float c = washA.getClipSize().get();
    int16_t q = washA.getWashSource().get();
    bool flip = preset.getDirection().get() != 0;
    if (q == 5 || q == 6) flip = !flip;
    // Source 4 is the box, whose edges keyerMask writes separately, so the clip is zeroed here.
    if (q == 4) c = 0.0f;
    wipes.setKeyEdge(n, c, washA.getGainSoftness().get(), keyer.isMatteFillOn(), flip, uint32_t(q),
                     patternOfSource(p, q));

    // Wash edge B, with the preset pattern's border when it names the same
    // source.
    CFrFWashGen& washB = keyer.getWashGen(1);
    c = washB.getClipSize().get();
    q = washB.getWashSource().get();
    float w = 0.0f, f = 0.0f;
    // Source 0 never counts as a match. On a match the clip always comes from the preset pattern,
    // but width and offset only while its border is on.
    if (q != 0 && q == preset.getSource().get()) {
        c = preset.getClipSize().get();
        if (preset.getBorderOn().get()) {
            w = preset.getBorderWidth().get();
            f = preset.getBorderOffset().get();
        }
    }
    if (q == 4) c = 0.0f;
    wipes.setKeyEdgeWithWidth(n, c, washB.getGainSoftness().get(), true, flip, w, f, uint32_t(q),
                              patternOfSource(p, q));

    if (keyer.getKeyMode() == 4) {
        // The preset pattern is the key.
        c = preset.getClipSize().get();
        // Without softness both the softness and its symmetry are zero; symmetry also needs the
        // border, since it only shares softness between the two edges.
        const bool softOn = preset.getSoftnessOn().get();
        const bool borderOn = preset.getBorderOn().get();
        const float s = softOn ? preset.getGainSoftness().get() : 0.0f;
        const float y = softOn && borderOn ? preset.getBorderSoftnessSymmetry().get() : 0.0f;
        const float width = borderOn ? preset.getBorderWidth().get() : 0.0f;
        float t = preset.getBorderOpacity().get();
        // The opacity is limited to 0 to 1, but below it only decides the side flag: 0 for a fully
        // transparent border, 1 for anything else.
        if (t < 0.0f) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        bool flip2 = preset.getDirection().get() != 0;
        q = preset.getSource().get();
        if (q == 5 || q == 6) {
            c = 1.0f - c;
            if (c < 0.0f) c = 0.0f;
            flip2 = !flip2;
        } else if (q == 4) {
            c = 0.0f;
        }
        // Symmetry reduces the softness of one edge and leaves the other whole. With softness 0.4,
        // a symmetry of 0.5 gives sa = 0.2 and sb = 0.4, while -0.5 gives sa = 0.4 and sb = 0.2.
        // The edge takes sb and the opposite edge sa.
        const float sa = y < 0.0f ? s : s * (1.0f - y);
        const float sb = y < 0.0f ? s * (1.0f + y) : s;
        const uint32_t side = t != 0.0f ? 1 : 0;
        const int32_t pattern = patternOfSource(p, q);
        wipes.setEdgeBySource(n, c, sb, y, width, side, true, flip2, uint32_t(q), pattern, true);
        wipes.setOppositeEdgeBySource(n, c, sa, y, width, side, true, flip2, uint32_t(q), pattern);
    } else {
        // Outside mode 4 this only chooses c, which becomes the pattern's position further down.
        // The second mask goes first, then the first; with neither active, c keeps the clip of
        // wash edge B.
        CFrFeatureMaskGen& mask2 = keyer.getMaskGen(1);
        CFrFeatureMaskGen& mask1 = keyer.getMaskGen(0);
        if (mask2.getSourceOn().get() && mask2.sourceValue() != 0)
            c = mask2.getClipSize().get();
        else if (mask1.getSourceOn().get() && mask1.sourceValue() != 0)
            c = mask1.getClipSize().get();
    }

    // The preset pattern generator: the simple wipe's pattern, positioner,
    // aspect and rotation.
    CFrFeatureSimpleWipe& simple = keyer.getSimpleWipe();
    const uint32_t aspect = mAspect[p.index];
    CVpWipesRegisterBlock::SPattern pattern;
    pattern.aspectMode = aspect;
    pattern.pattern = simple.getPattern().get();
    pattern.aspect = simple.getAspectOn().get() ? simple.getAspectRatio().get() : 0.0f;
    // With the positioner off the pattern is centred at zero. Otherwise the scale depends on the
    // aspect mode: a position of 2 gives 0.5 in mode 0 and 0.125 in mode 1.
    if (simple.getPositionerMode().get() != 0) {
        pattern.h = simple.getPositionerHoriz().get() * positionScale(aspect);
        pattern.v = simple.getPositionerVert().get() * positionScale(aspect);
    } else {
        pattern.h = pattern.v = 0.0f;
    }
    // A reference to the angle kept for this keyer from field to field, in turns. Turning rotation
    // off sets it to zero, so a later continuous rotation starts from there.
    float& turn = mKeyerRotation[p.index][p.k];
    float r = 0.0f;
    if (!simple.getRotationOn().get()) {
        turn = 0.0f;
    } else {
        r = fraction(simple.getRotationAngle().get());
        switch (simple.getRotationMode().get()) {
        // The fixed angle is stored as well, so a change to continuous rotation carries on from
        // the angle on screen instead of jumping.
        case 0: turn = r; break;
        case 1: {
            const float speed = simple.getRotationSpeed().get();
            // The speed is in turns per second, split over the frame rate: 0.5 at 50 gives a step
            // of 0.01 per call. At rates other than 60 and 50 the step is zero and the pattern
            // stands still. An extra call through calcKeyerWipes advances the angle once more.
            const double step = mFrameRate == 60 ? speed / 60.0 : mFrameRate == 50 ? speed * 0.02 : 0.0;
            // Whole turns are dropped: a keyer left rotating for days would
            // otherwise outgrow the float's resolution and stop turning.
            turn = std::fmod(turn + fraction(step), 1.0f);
            r = turn;
            break;
        }
        default: break;
        }
    }
    pattern.rotation = r;
    pattern.repeatsX = 1;
    pattern.repeatsY = 1;
    pattern.position = c;
    pattern.borderWidth = 0.0f;
    pattern.softness = 0.0f;
    wipes.setPresetPattern(n, pattern);
}

// ---- mattes ----

void HalCalc::keyerMatte(const SKeyerPlace& p, int generator)
{
    CFrFeatureKeyer& keyer = *p.keyer;
    CKeyerRegisterBlock& block = *p.block;
    // Reports an index outside 0 to 2 and gives the second generator.
    CFrFMatteGen* g = keyer.hcGetMatteGen(int16_t(generator));
    if (!g) return;
    // Must match the generator hcGetMatteGen falls back to, so that the registers written belong
    // to the colours read. For instance, -1 reads and writes as generator 1.
    const int which = generator >= 0 && generator <= 2 ? generator : 1;
    // Colour 1 goes through converter a and is used with or without a wash. Colour 0 goes through
    // converter b and is loaded only when the wash is on.
    CFrFeatureMatteColor& second = g->getColour(1);
    CFrFeatureMatteColor& first = g->getColour(0);
    const int16_t fA = second.getFillSource().get();
    const int16_t fB = first.getFillSource().get();
    const bool wash = g->getWashOn().get();
    // The chroma key's set-up cursor shows the key without its matte.
    const bool fill = keyer.isMatteFillOn() && !keyer.getChromaKeyer().isAutoSetupCursorOn();
    block.setMatteFill(fill);

    CMatteConverter& a = *mMatte[0];
    CMatteConverter& b = *mMatte[1];
    const uint32_t limiter = mLimiter[p.index];
    const int16_t mode = keyer.getKeyMode();
    switch (which) {
    case 0:
        // Only a colour with fill source 0 is written; for other sources its register is left
        // alone. Without a wash the second register repeats colour 1, and loadedA keeps it from
        // being loaded twice.
        if (fill) {
            bool loadedA = false;
            if (fA == 0) {
                loadColour(a, second, limiter);
                loadedA = true;
                block.setMatteColour1(&a);
            }
            if (fB == 0) {
                if (wash) {
                    loadColour(b, first, limiter);
                    block.setMatteColour2(&b);
                } else {
                    if (!loadedA) loadColour(a, second, limiter);
                    block.setMatteColour2(&a);
                }
            }
        }
        break;
    case 1:
        // The second generator colours the preset pattern's border, which exists only in mode 4.
        if (keyer.getPresetPattern().getBorderOn().get() && mode == 4) {
            block.setVpMatteSelectA(fillCode(fA));
            if (fA == 0) {
                loadColour(a, second, limiter);
                block.setMatteColour3(&a);
            }
            if (wash) {
                block.setVpMatteEnable(true);
                loadColour(b, first, limiter);
                block.setMatteColour4(&b);
                block.setVpMatteSelectB(fillCode(fB));
            } else {
                block.setVpMatteEnable(false);
                block.setMatteColour4(&a);
                block.setVpMatteSelectB(fillCode(fA));
            }
        } else {
            block.setVpMatteEnable(false);
            // Code 5 is a value fillCode never returns; it is written to both selectors when there
            // is no such border to colour.
            block.setVpMatteSelectA(5);
            block.setVpMatteSelectB(5);
        }
        break;
    default:
        // The keyer border's registers have no image: its block takes the
        // colours without writing them.
        if (keyer.getBorderline().getKeyBorderType().get() != 0) {
            loadColour(a, second, limiter);
            if (wash) loadColour(b, first, limiter);
            mKeyerBorder[p.index][p.k]->setBorderColours(&a, fillCode(fA), wash ? &b : &a,
                                                         wash ? fillCode(fB) : fillCode(fA));
        }
        break;
    }
    // Has to come last, because it replaces the fill flag and the colours written above. It
    // applies whichever generator was asked for.
    if (keyer.getFrgdBkgdMode() == 2 && mode == 3) {
        block.setMatteFill(true);
        block.setMatteColour1(nullptr);
        block.setMatteColour2(nullptr);
    }
}

// ---- hold ----

void HalCalc::keyerHold(const SKeyerPlace& p)
{
    CFrFeatureKeyer& keyer = *p.keyer;
    CMeMixerRegisterBlock& mixer = *mMixer[p.index];
    // State kept per keyer between fields. Each call counts as one field, so an additional call
    // through calcKeyerHold shortens the delays below.
    SKeyerHoldState& h = mKeyerHold[p.index][p.k];
    const uint32_t k = uint32_t(p.k);
    CMEMode* outputMode = p.me->getCurrentMode();
    const bool two = outputMode && outputMode->getKeyAirState(k) == 2;
    const uint16_t src = keyer.getBusGrp().getSelectedCutSource();
    const uint16_t mode = uint16_t(keyer.getKeyMode());
    const bool changed = src != h.lastSource || mode != h.lastMode;
    CFrFeatureTEKeyerTransform& te = keyer.getTEChannel();
    const bool effects = keyer.getAvatar() == CFrFeatureKeyer::kEDPMChannel || keyer.isInternalTransformOn() ||
                         te.getGlowMode() != 0 || te.isShadowOn();
    if (effects) {
        // The mix flag follows the effects with a delay: the call that finds them newly on sets
        // the counter to 0, the next makes it 1, and the third reaches 2 and sets the flag.
        // Counting then stops, so the flag is set once per start.
        if (!h.effectsActive) {
            h.counter = 0;
            h.counting = true;
        } else if (h.counting) {
            ++h.counter;
        }
        if (h.counter >= 2) {
            h.counting = false;
            h.counter = 0;
            mixer.setMixFlag2(k, true);
        }
        // Both conditions look at effectsActive as the previous field left it, so the test must
        // stay before the assignment below. A hold starts when source or mode change as the
        // effects come on, or when the air state has just become 2 and either of these happened.
        if ((two && !h.lastStateCode && (changed || !h.effectsActive)) || (changed && !h.effectsActive))
            h.holdCountdown = 3;
        h.effectsActive = true;
    } else {
        h.effectsActive = false;
        h.counting = false;
        h.counter = 0;
        mixer.setMixFlag2(k, false);
    }
    // A countdown of 3 holds the keyer on this call and the next two, and the fourth releases it.
    // It stands outside the effects test, so a hold already begun runs to its end even if the
    // effects are turned off.
    if (h.holdCountdown > 0) {
        mixer.holdKeyer(k);
        --h.holdCountdown;
    } else {
        mixer.releaseKeyer(k);
    }
    // Stored last, since the comparisons above need the values of the previous field.
    h.lastStateCode = two;
    h.lastSource = src;
    h.lastMode = mode;
}

// ---- colour corrector and key store ----

void HalCalc::keyerColourCorrector(const SKeyerPlace& p)
{
    CRGBColorCorrectorParams& params = p.keyer->getColorCorrector().getParams();
    // The bypass flag kept for this keyer makes all three channels neutral without touching the
    // operator's settings.
    const bool bypass = mCorrectorBypass[p.index][p.k];
    bool allOff = true;
    float v[kRGBChannels][3];
    for (int c = 0; c < kRGBChannels; ++c) {
        // Neutral means gain 1.0 with lift and gamma 0.0. A channel that is off gets these values
        // even if another is on, because the hardware bypass is set only when all three are off.
        if (params.on(c).get() && !bypass) {
            v[c][0] = params.gain(c).get();
            v[c][1] = params.lift(c).get();
            v[c][2] = params.gamma(c).get();
            allOff = false;
        } else {
            v[c][0] = 1.0f;
            v[c][1] = v[c][2] = 0.0f;
        }
    }
    p.block->setColourCorrectorRed(v[kRGBRed][0], v[kRGBRed][1], v[kRGBRed][2]);
    p.block->setColourCorrectorGreen(v[kRGBGreen][0], v[kRGBGreen][1], v[kRGBGreen][2]);
    p.block->setColourCorrectorBlue(v[kRGBBlue][0], v[kRGBBlue][1], v[kRGBBlue][2]);
    p.block->setColourCorrectorBypass(allOff);
}

void HalCalc::keyStore(const SKeyerPlace& p)
{
    // calcKeyer runs this step for every keyer, so those above 3 have to be turned away here.
    if (p.k > 3) return;
    CFrFeatureKeyStore& store = p.keyer->getKeyStore();
    CKeyerRegisterBlock& block = *p.block;
    const uint32_t request = mConfig ? mConfig->getSystemOptions().getFieldDominance() : 1;
    // Page 1 saves and loads mode 3, page 2 mode 6.
    const int16_t fill = store.getSaveFill().get();
    // With no save requested, the load mode is written again on every call, so an operator's
    // change takes effect on the next one.
    if (fill == 0) {
        block.setKeyStoreFillMode(uint32_t(store.getLoadFill().get()));
    } else if (fill == 1 || fill == 2) {
        const uint32_t mode = fill == 1 ? 3 : 6;
        // A save is carried on with one step per call until the block reports it finished. Only
        // then is the request cleared, the page marked valid and the saved page selected for
        // loading; until then the fill mode is not written here.
        if (block.stepKeyStoreFillSave(mode, request)) {
            store.getSaveFill().set(0);
            store.getValidFlag(fill == 1 ? 0 : 2).set(true);
            store.getLoadFill().set(int16_t(mode));
            block.setKeyStoreFillMode(mode);
        }
    }
    const int16_t cut = store.getSaveCut().get();
    // The cut works like the fill, but its requests are 3 and 4 and its valid flags 1 and 3. A
    // request of 4 saves mode 6 and, when done, sets flag 3 and loads mode 6.
    if (cut == 0) {
        block.setKeyStoreCutMode(uint32_t(store.getLoadCut().get()));
    } else if (cut == 3 || cut == 4) {
        const uint32_t mode = cut == 3 ? 3 : 6;
        if (block.stepKeyStoreCutSave(mode, request)) {
            store.getSaveCut().set(0);
            store.getValidFlag(cut == 3 ? 1 : 3).set(true);
            store.getLoadCut().set(int16_t(mode));
            block.setKeyStoreCutMode(mode);
        }
    }
}
