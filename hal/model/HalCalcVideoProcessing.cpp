// The video processing of keyers and backgrounds (the gain and offset
// matrix, pseudo colour, posterize, solarize, pixelator) and the rest of a
// background's field: its effects send to the transform engines and its RGB
// colour corrector. A background whose partition is given to another use is
// held off: neutral processing and a bypassed corrector.
#include <cmath>
#include <cstdio>

#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureChromaKeyer.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "features/subfeatures/FrFeatureVideoProc.h"
#include "features/transform/TEManager.h"
#include "hal/model/HalCalc.h"

namespace {

void say(const char* line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// The two register blocks take the same processing operations.
template <class Block>
void matrixAndPseudoColour(Block& block, CFrFeatureVideoProc& vp, const CMatteConverter& white,
                           const CMatteConverter& black, void (Block::*pseudoOff)())
{
    // Pseudo colour also decides which matrix call is made, so both switches have to be known
    // before the first write. With processing disabled the gains and offsets are ignored and the
    // matrix is reset instead.
    const bool pseudo = vp.pseudoColorEnable().get();
    if (vp.videoProcEnable().get()) {
        const float a = vp.lumaGain().get(), b = vp.lumaOffset().get(), c = vp.cbGain().get(),
                    d = vp.cbOffset().get(), e = vp.crGain().get(), f = vp.crOffset().get();
        if (pseudo)
            block.setColourMatrixWords(a, b, c, d, e, f);
        else
            block.setColourMatrix(a, b, c, d, e, f);
    } else if (pseudo) {
        block.resetColourMatrix();
    } else {
        block.resetColourMatrixAndFlag();
    }
    // The way to turn pseudo colour off is passed in because the blocks name it differently:
    // clearPseudoColour for a keyer, setFillMode for a background.
    if (!pseudo) {
        (block.*pseudoOff)();
        return;
    }
    switch (vp.pseudoColorMode().get()) {
    case 0: block.setHueRotate(vp.hueRotateAngle().get()); break;
    // The white and black converters must already hold this object's colours; callers run
    // loadTwoTone first when the mode is 1.
    case 1: block.setPseudoColourTwoTone(vp.colorModClip().get(), vp.colorModGain().get(), &white, &black); break;
    case 2:
        block.setPseudoColourHueMod(vp.colorModClip().get(), vp.colorModGain().get(), vp.hueOffset().get(),
                                    vp.chromaIntensity().get(), vp.hueModInvert().get());
        break;
    default: break;
    }
}

// Each effect is written whether on or off, so one switched off does not stay in the registers.
// The neutral pair 1024 and 1 is what levelSteps returns for 10 levels.
template <class Block>
void levelsAndPixelator(Block& block, CFrFeatureVideoProc& vp)
{
    if (vp.posterizeEnable().get()) {
        const HalCalc::SLevelSteps s = HalCalc::levelSteps(vp.posterizeLevels().get());
        block.setPosterize(true, s.count, s.step);
    } else {
        block.setPosterize(false, 1024, 1);
    }
    if (vp.solarizeEnable().get()) {
        const HalCalc::SLevelSteps s = HalCalc::levelSteps(vp.solarizeLevels().get());
        block.setSolarize(true, s.count, s.step);
    } else {
        block.setSolarize(false, 1024, 1);
    }
    const float size = vp.pixelatorSize().get();
    // A size of 0 counts as off, and in that case the sizes are not written at all.
    if (vp.pixelatorEnable().get() && size != 0.0f) {
        block.setPixelatorOn(true);
        block.setPixelatorSizes(size, vp.pixelatorAspect().get());
    } else {
        block.setPixelatorOn(false);
    }
}

// This looks at the switches alone: a pixelator enabled with size 0 counts here, although
// levelsAndPixelator keeps it off.
bool anyEffect(CFrFeatureVideoProc& vp)
{
    return vp.pseudoColorEnable().get() || vp.posterizeEnable().get() || vp.solarizeEnable().get() ||
           vp.pixelatorEnable().get() || vp.videoProcEnable().get();
}

}  // namespace

// Turns a level setting, a power of two, into the number of input steps and the output height of
// one step. Levels 3 gives n = 8, step 128, count 8, x = 6 * 128 = 768 and y = 876 / 768 * 128 =
// 146. A NaN fails the first comparison and becomes 1.
HalCalc::SLevelSteps HalCalc::levelSteps(float levels)
{
    // Outside 1 to 10 (a raw store) the step would be 0 or the posterized
    // range empty, and the divisions below trap.
    if (!(levels >= 1.0f)) levels = 1.0f;
    if (levels > 10.0f) levels = 10.0f;
    uint32_t n = uint32_t(std::trunc(std::pow(2.0, double(levels))));
    // Levels 2.9 gives 7.46, truncated to 7 and raised to 8, so it yields the same pair as level
    // 3.
    if (n == 7 || n == 14) ++n;
    const uint32_t step = 1024 / n;
    // The count is taken again from the truncated step and can differ from n: n = 100 gives step
    // 10 and count 102.
    const uint32_t count = 1024 / step;
    // 0.85546875 is 876 / 1024, so x is the highest whole step within 876 and y spreads 876 evenly
    // over those steps, as in 6 * 146 = 876. The count is at least 2, which keeps x above 0 for
    // the division.
    const uint32_t x = (uint32_t(std::trunc(count * 0.85546875)) * step) & 0xFFFF;
    const uint16_t y = uint16_t(std::trunc(876.0 / x * step));
    return {uint16_t(count), y};
}

// The two converters are shared by keyers and backgrounds, so they have to be loaded directly
// before matrixAndPseudoColour uses them; another object's load in between would replace the
// colours.
void HalCalc::loadTwoTone(CFrFeatureVideoProc& vp, uint32_t limiter)
{
    CMatteConverter& white = *mMatte[0];
    CMatteConverter& black = *mMatte[1];
    const float wh = vp.whiteHue().get(), bh = vp.blackHue().get();
    // A hue of 360 is the same angle as 0 and is stored as 0.
    white.mHue = wh == 360.0f ? 0.0f : wh;
    white.mSaturation = vp.whiteSaturation().get();
    white.mLuminance = vp.whiteLuma().get();
    white.mLimitMode = limiter;
    black.mHue = bh == 360.0f ? 0.0f : bh;
    black.mSaturation = vp.blackSaturation().get();
    black.mLuminance = vp.blackLuma().get();
    black.mLimitMode = limiter;
}

// ---- keyers ----

void HalCalc::calcKeyerVideoProcessing(uint32_t meId, int position)
{
    SKeyerPlace p;
    if (findKeyer(meId, position, p)) keyerVideoProcessing(p);
}

void HalCalc::videoProcessingOff(uint32_t meId, int position)
{
    SKeyerPlace p;
    if (!findKeyer(meId, position, p, false)) return;
    processingOff(p);
    // Key reshaping is switched on for the keyer positions alone, and just when one of the effects
    // being held off is enabled. Nothing here switches it off again.
    if (position >= 0 && position < kNumKeyers && anyEffect(p.keyer->getVideoProc()))
        p.keyer->getChromaKeyer().getKeyReshapingOn().set(true);
}

// Covers the same register groups as the normal path in keyerVideoProcessing, so nothing of an
// earlier effect is left. An effect added there needs its neutral write here too.
void HalCalc::processingOff(const SKeyerPlace& p)
{
    CKeyerRegisterBlock& block = *p.block;
    block.resetColourMatrixAndFlag();
    block.clearPseudoColour();
    block.setPosterize(false, 1024, 1);
    block.setSolarize(false, 1024, 1);
    block.setPixelatorOn(false);
}

// The cases are tried in order of precedence: a matte fill holds processing off, then an active
// chroma setup does the same, and after those the keyer's own settings apply.
void HalCalc::keyerVideoProcessing(const SKeyerPlace& p)
{
    CFrFeatureKeyer& keyer = *p.keyer;
    if (keyer.isMatteFillOn()) {
        processingOff(p);
        return;
    }
    if (mChromaSetup[p.index][p.k].active) {
        processingOff(p);
        // The held-off effects leave a trace here: if one is enabled, key reshaping goes on. The
        // matte fill case above returns without doing this.
        if (anyEffect(keyer.getVideoProc())) keyer.getChromaKeyer().getKeyReshapingOn().set(true);
        return;
    }
    CFrFeatureVideoProc& vp = keyer.getVideoProc();
    if (vp.pseudoColorEnable().get() && vp.pseudoColorMode().get() == 1) loadTwoTone(vp, mLimiter[p.index]);
    matrixAndPseudoColour(*p.block, vp, *mMatte[0], *mMatte[1], &CKeyerRegisterBlock::clearPseudoColour);
    levelsAndPixelator(*p.block, vp);
}

// ---- backgrounds ----

void HalCalc::calcBackground(uint32_t meId, int b)
{
    // An index outside the backgrounds is not treated alike by the three: the effects send reports
    // it and works on background 0, while the other two return without a write.
    calcBackgroundEfxSend(meId, b);
    calcBackgroundVideoProcessing(meId, b);
    calcBackgroundColourCorrector(meId, b);
}

// Finds who sends the complementary signal on the same bus: signal 0 looks for 1, 1 for 0,
// anything else for 2. The answer is a source number: keyer index 2 gives 3, background index 1
// gives 8, and 0 means nobody. Keyers are searched first and the lowest index wins.
uint16_t HalCalc::findEfxSendPartner(uint32_t meId, uint16_t bus, uint16_t mode)
{
    const int index = meIdToIndex(int32_t(meId));
    if (index < 0 || !mME[index]) return 0;
    CFrFeatureME& me = *mME[index];
    const int16_t wanted = mode == 0 ? 1 : mode == 1 ? 0 : 2;
    for (int k = 0; k < kNumKeyers; ++k) {
        CFrFeatureKeyer* keyer = me.getKeyer(k);
        if (!keyer) continue;
        CFrFEffectsSend& send = keyer->getEffectsSend();
        if (uint16_t(send.getInternalBus()) == bus && send.getSignal() == wanted) return uint16_t(k + 1);
    }
    for (int j = 0; j < kNumBkgds; ++j) {
        CFrFeatureBkgd* bg = me.getBkgd(j);
        if (!bg) continue;
        CFrFEffectsSend& send = bg->getEffectsSend();
        if (uint16_t(send.getInternalBus()) == bus && send.getSignal() == wanted) return uint16_t(j + 7);
    }
    return 0;
}

// Keeps a count from call to call in mEfxSettle, so it is meant to run once per field for each
// background; extra calls would shorten the settling time.
void HalCalc::calcBackgroundEfxSend(uint32_t meId, int b)
{
    const int index = meIdToIndex(int32_t(meId));
    if (index < 0 || !mME[index]) return;
    int j = b;
    if (j < 0 || j >= kNumBkgds) {
        char line[80];
        std::snprintf(line, sizeof line, "CFrFeatureME::CFrFeatureBkgd called with illegal argument %d\n", b);
        say(line);
        j = 0;
    }
    CFrFeatureBkgd* bg = mME[index]->getBkgd(j);
    if (!bg) return;
    CFrFEffectsSend& send = bg->getEffectsSend();
    const bool on = send.isOn();
    const int16_t vk = send.getSignal();
    const uint16_t bus = uint16_t(send.getInternalBus());
    CEfxSendRegisterBlock& blk = *mEfxSend[index];
    SEfxSettle& settle = mEfxSettle[index][j];
    const uint32_t source = uint32_t(j + 7);
    // Resetting the settle state makes the count start afresh when the send is next switched on.
    if (!on || bus == 0) {
        settle = SEfxSettle();
        blk.releaseEfxSend(0, 0);
        return;
    }
    // Buses count from 1 here, with 0 for none, while the engine manager is given them from 0.
    if (TEManager* te = mDestinations ? mDestinations->teManager() : nullptr)
        te->requestEfxSend(1, uint32_t(bus - 1), meId, vk != 2);
    // The pair's argument order is fixed: sender of signal 0, then sender of signal 1. Background
    // 1 sending 0 on bus 4 with keyer index 2 sending 1 gives (4, 8, 3), whichever end is
    // calculated.
    switch (vk) {
    case 0: blk.pairEfxSend(bus, source, findEfxSendPartner(meId, bus, 0)); break;
    case 1: blk.pairEfxSend(bus, findEfxSendPartner(meId, bus, 1), source); break;
    case 2: blk.releaseEfxSend(bus, source); break;
    default: say("Should never reach here.\n"); break;
    }
    // The engines settle over four fields before the send's first release.
    if (!settle.active) {
        settle.counter = 0;
        settle.pending = true;
    } else if (settle.pending) {
        ++settle.counter;
    }
    // The first call with the send on sets the counter to 0 and the next four raise it to 4, so
    // the release comes on the fifth call. Clearing pending stops the count, so the release is not
    // repeated while the send stays on.
    if (settle.counter == 4) {
        settle.pending = false;
        settle.counter = 0;
        blk.releaseEfxSend(bus, 1);
    }
    settle.active = true;
}

void HalCalc::calcBackgroundVideoProcessing(uint32_t meId, int b)
{
    const int index = meIdToIndex(int32_t(meId));
    if (index < 0 || !mME[index] || b < 0 || b >= kNumBkgds) return;
    CFrFeatureBkgd* bg = mME[index]->getBkgd(b);
    CMeBkgdRegisterBlock* block = mBkgd[index][b].get();
    if (!bg || !block) return;
    // Backgrounds go in pairs: 0 and 1 belong to partition 0, 2 and 3 to partition 1. An absent
    // partition counts as not given away.
    CFrFeaturePartition* partition = mME[index]->getPartition(uint32_t(b / 2));
    if (partition && partition->getAppAllocation().get() != 0) {
        block->resetColourMatrixAndFlag();
        block->setFillMode();
        block->setPosterize(false, 1024, 1);
        block->setSolarize(false, 1024, 1);
        block->setPixelatorOn(false);
        return;
    }
    CFrFeatureVideoProc& vp = bg->getVideoProc();
    if (vp.pseudoColorEnable().get() && vp.pseudoColorMode().get() == 1) loadTwoTone(vp, mLimiter[index]);
    matrixAndPseudoColour(*block, vp, *mMatte[0], *mMatte[1], &CMeBkgdRegisterBlock::setFillMode);
    levelsAndPixelator(*block, vp);
}

void HalCalc::calcBackgroundColourCorrector(uint32_t meId, int b)
{
    const int index = meIdToIndex(int32_t(meId));
    if (index < 0 || !mME[index] || b < 0 || b >= kNumBkgds) return;
    CFrFeatureBkgd* bg = mME[index]->getBkgd(b);
    CMeBkgdRegisterBlock* block = mBkgd[index][b].get();
    if (!bg || !block) return;
    CFrFeaturePartition* partition = mME[index]->getPartition(uint32_t(b / 2));
    if (partition && partition->getAppAllocation().get() != 0) {
        // Gain 1 with lift and gamma 0 is the neutral setting, the same one a switched-off channel
        // gets below.
        block->setCorrectorRed(1.0f, 0.0f, 0.0f);
        block->setCorrectorGreen(1.0f, 0.0f, 0.0f);
        block->setCorrectorBlue(1.0f, 0.0f, 0.0f);
        block->setCorrectorBypass(true);
        return;
    }
    CRGBColorCorrectorParams& params = bg->getColorCorrector().getParams();
    // The bypass covers the whole corrector, so one enabled channel is enough to lift it. Channels
    // that are off then run through the corrector as well and need the neutral values to pass
    // unchanged.
    bool anyOn = false;
    float v[kRGBChannels][3];
    for (int c = 0; c < kRGBChannels; ++c) {
        if (params.on(c).get()) {
            v[c][0] = params.gain(c).get();
            v[c][1] = params.lift(c).get();
            v[c][2] = params.gamma(c).get();
            anyOn = true;
        } else {
            v[c][0] = 1.0f;
            v[c][1] = v[c][2] = 0.0f;
        }
    }
    block->setCorrectorRed(v[kRGBRed][0], v[kRGBRed][1], v[kRGBRed][2]);
    block->setCorrectorGreen(v[kRGBGreen][0], v[kRGBGreen][1], v[kRGBGreen][2]);
    block->setCorrectorBlue(v[kRGBBlue][0], v[kRGBBlue][1], v[kRGBBlue][2]);
    block->setCorrectorBypass(!anyOn);
}
