// A keyer's chroma key: suppression, flare, shadow, coring and fringe words
// each field, and the auto set-up. While the operator's cursor is on, the
// sample box shows on the M/E's preview, the key is opened and the switches
// that would hide the backing are forced off; the picker turns the colour
// measured under the box into the suppression and the key's clip and gain.
// Every value decided here for the operator goes through the parameter's
// own set, so subscribed panels see it at their next update.
#include <algorithm>
#include <cmath>

#include "features/me/FrFeatureChromaKeyer.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "hal/model/HalCalc.h"
#include "transitions/KeyRamp.h"

namespace {

// A per-keyer state machine runs once for each chromaKey call: state 0 is normal keying, 1 is
// set-up with the cursor on, and 2 means a colour has been picked. Entering set-up saves the key
// and the switches, and leaving it without a pick puts the key back. The cursor and picker flags
// are read once at the top, so the register words at the bottom follow the values the call began
// with, even after a pick has cleared the parameters. mChromaSetup is kept per keyer, while
// mMeasured is one record shared by all of them.
constexpr double kPi = 3.14159265358979323846;
// The widest sample box the preview windows draw.
constexpr uint16_t kMaxCursorWidth = 220;
constexpr int8_t kBoxEdge = 64;

// The first preview carries the box unless the M/E is a half M/E; the
// second on half M/Es and the external DPM.
bool firstBox(CFrFeatureME::eMEType kind) { return kind != CFrFeatureME::kMETypeHalf; }
// An external DPM passes both tests, so its box goes to windows 1 and 4.
bool secondBox(CFrFeatureME::eMEType kind)
{
    return kind == CFrFeatureME::kMETypeHalf || kind == CFrFeatureME::kMETypeDPM;
}

float limited(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

void HalCalc::calcChromaKey(uint32_t meId, int position)
{
    SKeyerPlace p;
    if (findKeyer(meId, position, p)) chromaKey(p);
}

void HalCalc::saveChromaParams(uint32_t meId, int position)
{
    // Needs no register block: resetMe saves before the blocks are made.
    const int index = meIdToIndex(int32_t(meId));
    if (index < 0 || !mME[index] || position < 0 || position >= kNumKeyers) return;
    // The block is left null here, which works because saveChroma reads only the parameters.
    SKeyerPlace p{index, position, mME[index], mME[index]->getKeyer(position), nullptr};
    if (p.keyer) saveChroma(p);
}

void HalCalc::restoreChromaParams(uint32_t meId, int position)
{
    SKeyerPlace p;
    if (findKeyer(meId, position, p, false)) restoreChroma(p);
}

void HalCalc::saveChroma(const SKeyerPlace& p)
{
    CFrFeatureChromaKeyer& ck = p.keyer->getChromaKeyer();
    SChromaParams& s = mChromaSetup[p.index][p.k].saved;
    for (int c = 0; c < 2; ++c) {
        CFrFeatureCKPriSec& ch = ck.getPriSec(c);
        s.hue[c] = ch.getHue().get();
        s.chroma[c] = ch.getChroma().get();
        s.luma[c] = ch.getLuma().get();
        // Selectivity is held as its complement: 0.75 is saved as 0.25, and restoreChroma turns it
        // back with 1 - 0.25.
        s.selectivityComplement[c] = 1.0f - ch.getSelectivity().get();
    }
    s.offset = p.keyer->getOffset();
    s.gain = p.keyer->getGain();
}

void HalCalc::restoreChroma(const SKeyerPlace& p)
{
    CFrFeatureKeyer& keyer = *p.keyer;
    CFrFeatureChromaKeyer& ck = keyer.getChromaKeyer();
    const SChromaParams& s = mChromaSetup[p.index][p.k].saved;
    for (int c = 0; c < 2; ++c) {
        CFrFeatureCKPriSec& ch = ck.getPriSec(c);
        ch.getHue().set(s.hue[c]);
        ch.getChroma().set(s.chroma[c]);
        ch.getLuma().set(s.luma[c]);
        ch.getSelectivity().set(1.0f - s.selectivityComplement[c]);
    }
    keyer.getOffsetParam().set(s.offset);
    keyer.getGainParam().set(s.gain);
    // Read back after the sets, so the clips follow what the parameters now hold. An offset of 0.5
    // with a gain of 0.2 gives a high clip of 0.6 and a low clip of 0.4.
    const float offset = keyer.getOffset(), gain = keyer.getGain();
    keyer.getClipHiParam().set(offset + gain * 0.5f);
    keyer.getClipLoParam().set(offset - gain * 0.5f);
    p.block->setClipGainWords(s.offset, s.gain);
}

// Keeps the offset and gain, the two clip parameters and the register words in step; changing one
// of them alone would leave the panel and the hardware showing different keys.
void HalCalc::clipFromOffsetAndGain(const SKeyerPlace& p, float offset, float gain)
{
    CFrFeatureKeyer& keyer = *p.keyer;
    keyer.getOffsetParam().set(offset);
    keyer.getGainParam().set(gain);
    const float o = keyer.getOffset(), g = keyer.getGain();
    keyer.getClipHiParam().set(o + g * 0.5f);
    keyer.getClipLoParam().set(o - g * 0.5f);
    p.block->setClipGainWords(offset, gain);
}

// The preview windows belong to the M/E, not to a keyer. A keyer that is not in set-up asks this
// first, so that it does not switch off the box of another keyer that is.
bool HalCalc::anySetupCursorOn(const CFrFeatureME& me) const
{
    for (int k = 0; k < 4; ++k) {
        CFrFeatureKeyer* keyer = me.getKeyer(k);
        if (keyer && keyer->getChromaKeyer().isAutoSetupCursorOn()) return true;
    }
    return false;
}

void HalCalc::chromaKey(const SKeyerPlace& p)
{
    CFrFeatureKeyer& keyer = *p.keyer;
    CFrFeatureChromaKeyer& ck = keyer.getChromaKeyer();
    CKeyerRegisterBlock& block = *p.block;
    CMeMixerRegisterBlock& mixer = *mMixer[p.index];
    SChromaSetup& s = mChromaSetup[p.index][p.k];
    bool& bypass = mCorrectorBypass[p.index][p.k];
    CKeyRamp& ramp = keyer.getKeyRamp();

    const int16_t mode = keyer.getKeyMode();
    // Mode 3 is the chroma key; mode 4 is handled further down, where it uses the shadow words.
    const bool active = mode == 3;
    block.setChromaKeyActive(active);
    const CFrFeatureME::eMEType kind = p.me->getMEType();
    const bool box1 = firstBox(kind), box2 = secondBox(kind);
    const bool picker = ck.getColorPickerOn().get();
    const bool cursor = ck.isAutoSetupCursorOn();
    const uint32_t standard = mVideoStandard.mStandard;
    const bool aspect0 = mAspect[p.index] == 0;
    const uint16_t height = standard <= 1 ? (aspect0 ? 88 : 117) : 100;

    // Touches only the windows that this type of M/E carries the box in.
    auto boxesOff = [&] {
        if (box1) mixer.setPreviewWindow(false, 1, 0, 0, 0, 0, 0);
        if (box2) mixer.setPreviewWindow(false, 4, 0, 0, 0, 0, 0);
    };

    if (active && !cursor) {
        // Centring the position on each call with the cursor off makes the next set-up start from
        // the middle.
        ck.getAutoSetupX().set(0.0f);
        ck.getAutoSetupY().set(0.0f);
        s.active = false;
        bypass = false;
        if (!anySetupCursorOn(*p.me)) boxesOff();
        // Each saved flag is cleared with its restore, so the operator's value is given back once
        // and later changes are left alone.
        if (s.showKeySaved) {
            keyer.getShowKeyParam().set(s.showKey);
            s.showKeySaved = false;
        }
        if (s.matteFillSaved) {
            keyer.getMatteFillParam().set(s.matteFill);
            s.matteFillSaved = false;
        }
        if (s.invertSaved) {
            keyer.getInvertParam().set(s.invert);
            s.invertSaved = false;
        }
        ramp.setChromaCursor(false);
        if (s.opacitySaved) {
            keyer.getOpacityParam().set(s.opacity);
            s.opacitySaved = false;
            s.opacity = 1.0f;
        }
        // The cursor went off without a pick, so the key from before the set-up returns. After a
        // pick the state is 2 and the picked values stay.
        if (s.state == 1 && s.cursorWas) restoreChroma(p);
        s.state = 0;
    } else if (active) {
        s.active = true;
        bypass = true;
        // Saved once per set-up, then held where the backing shows.
        if (!s.opacitySaved) {
            s.opacity = keyer.getOpacity();
            s.opacitySaved = true;
            keyer.getOpacityParam().set(1.0f);
        }
        if (!s.showKeySaved) {
            s.showKey = keyer.isShowKeyOn();
            s.showKeySaved = true;
            keyer.getShowKeyParam().set(false);
        }
        if (!s.matteFillSaved) {
            s.matteFill = keyer.isMatteFillOn();
            s.matteFillSaved = true;
            keyer.getMatteFillParam().set(false);
        }
        if (!s.invertSaved) {
            s.invert = keyer.isInvertOn();
            s.invertSaved = true;
            keyer.getInvertParam().set(false);
        }
        // Runs only on the first call with the cursor on. It must come before the resets below, or
        // the forced offset of 2.0 and gain of 0 would be saved as the operator's key.
        if (!s.cursorWas) {
            s.state = 1;
            saveChroma(p);
        }
        mMeasured.luma = 0.0f;
        mMeasured.chroma = 0.0f;
        for (int c = 0; c < 2; ++c) {
            ck.getPriSec(c).getLuma().set(0.0f);
            ck.getPriSec(c).getChroma().set(0.0f);
        }
        // With no gain, both clips land at 2.0, which holds the key open while the backing is
        // sampled.
        clipFromOffsetAndGain(p, 2.0f, 0.0f);
        // A complement of 1 is a selectivity of 0, so both channels start the set-up at zero.
        mMeasured.selectivityComplement = 1.0f;
        ck.getPriSec(0).getSelectivity().set(0.0f);
        ck.getPriSec(1).getSelectivity().set(1.0f - mMeasured.selectivityComplement);
        ck.getSecSuppressOn().set(false);

        // The box: its width held to what the preview draws, its position
        // in lines and samples of the standard within the picture.
        const uint16_t w = std::min<uint16_t>(ck.getCursorWidth().get(), kMaxCursorWidth);
        // Scales the position to a fraction of the half picture: in aspect 0 an x of 4 gives 1.0,
        // and otherwise it takes 16. The y sign is turned over, and its full range is 3 or 9.
        const double x = aspect0 ? ck.getAutoSetupX().get() * 0.25 : ck.getAutoSetupX().get() * 0.0625;
        const double y = aspect0 ? -ck.getAutoSetupY().get() / 3.0 : -ck.getAutoSetupY().get() / 9.0;
        double hMax, hLim, vMax, vLim;
        switch (standard) {
        case 0:
        case 1:
            hMax = 720.0;
            // The limits hold the box inside the picture. In aspect 0 a width of 100 gives 720 -
            // 113.6, truncated to 606.
            hLim = std::trunc(720.0 - (aspect0 ? 1.136 : 0.855) * w);
            vMax = standard == 0 ? 122.0 : 144.0;
            // The division is between integers, so a width of 50 takes off 12; with standard 0 the
            // limit is then 110.
            vLim = vMax - w / 4;
            break;
        case 3:
            hMax = 960.0;
            hLim = 960 - w / 2;
            vMax = 270.0;
            vLim = 270 - w / 4;
            break;
        default:
            hMax = 640.0;
            hLim = 640 - w / 2;
            vMax = 360.0;
            vLim = 360 - w / 2;
            break;
        }
        const double bx = std::min(std::max(hMax * x, -hLim), hLim);
        const double by = std::min(std::max(vMax * y, -vLim), vLim);

        // The pick happens within one call: sample, derive the key, then end the set-up.
        if (picker) {
            s.state = 2;
            ramp.setChromaCursor(false);
            uint16_t a = 0, b = 0, c = 0;
            mixer.readSampledColour(a, b, c);
            // The colour-difference components are signed.
            const double m0 = int16_t(a), m1 = int16_t(b), m2 = int16_t(c);
            // With both components zero there is no hue angle. The reset values from above then
            // stay, including the clips at 2.0, but the set-up still ends below.
            if (m0 != 0.0 || m1 != 0.0) {
                // m0 is the horizontal axis and m1 the vertical one. A sample of 0 and -100 gives
                // -90 degrees, which becomes 270.
                double hue = std::atan2(m1, m0) * 180.0 / kPi;
                if (hue < 0.0) hue += 360.0;
                mMeasured.hue = float(hue);
                mMeasured.selectivityComplement = 0.83f;
                mMeasured.chroma = 1.0f;
                const double theta = hue * kPi / 180.0;
                const double pw = std::pow(256.0, -0.83);
                const double aa = pw * (m0 * std::sin(theta) + m1 * std::cos(theta));
                double r = (m0 * std::cos(theta) + m1 * std::sin(theta)) - aa * aa;
                // r divides the luma term below, so a negative result is replaced by a small
                // positive one, which keeps the sign of m2 in the quotient.
                if (r < 0.0) r = 0.0001;
                if (r > 1024.0) r = 1024.0;
                const double magnitude = std::sqrt(m0 * m0 + m1 * m1);
                double q, k;
                if (ck.getKeyReshapingOn().get()) {
                    mMeasured.luma = 0.0f;
                    q = magnitude * 0.00166015625;
                    k = 0.15;
                } else {
                    mMeasured.luma = float(0.6 * m2 / (2.0 * r));
                    q = magnitude * 0.001953125;
                    k = 0.007;
                }
                // The offset is the midpoint and the gain the distance between q and k, so the
                // high clip comes out as q and the low clip as k. Without reshaping, a magnitude
                // of 256 gives q = 0.5 and k = 0.007, hence an offset of 0.2535 and a gain of
                // 0.493.
                clipFromOffsetAndGain(p, float((q + k) * 0.5), float(q - k));
            }
            // Only show key is given back at once. Opacity, matte fill and invert wait for the
            // branch that runs in chroma key mode with the cursor off.
            if (s.showKeySaved) {
                keyer.getShowKeyParam().set(s.showKey);
                s.showKeySaved = false;
            }
            // The local cursor and picker values stay as they were read, so the rest of this call
            // still writes the words of a set-up with a pick.
            ck.cancelAutoSetupCursor();
            ck.getColorPickerOn().set(false);
            s.active = false;
            bypass = false;
        }
        // Negative positions go to the words as their 16-bit patterns.
        const uint16_t wx = uint16_t(int16_t(std::trunc(bx)));
        const uint16_t wy = uint16_t(int16_t(std::trunc(by)));
        // The box is still drawn on the call that takes the pick; a later call with no cursor on
        // switches it off.
        if (box1) mixer.setPreviewWindow(true, 1, wx, wy, w, height, kBoxEdge);
        if (box2) mixer.setPreviewWindow(true, 4, wx, wy, w, height, kBoxEdge);
    } else {
        if (!anySetupCursorOn(*p.me)) boxesOff();
        ramp.setChromaCursor(false);
        // Leaving chroma key mode during a set-up also brings back the saved key, since no pick
        // replaced it.
        if (s.state == 1 && s.cursorWas) restoreChroma(p);
        s.state = 0;
        s.active = false;
        bypass = false;
    }

    // Shadow.
    block.setShadowOn((active && !cursor && ck.getShadowOn().get()) || mode == 4);
    if (mode == 4)
        block.setShadowSelect(2, 1.0f);
    else
        block.setShadowSelect(0, 0.0f);
    block.setShadowCurve(false, ck.getShadowClip().get(), 1.0f - ck.getShadowGain().get());
    // Modes 3 and 4 exclude each other, so at most one of the two tests replaces the 0.5 used for
    // other modes.
    float level = 0.5f;
    if (mode == 4) level = keyer.getPresetPattern().getBorderOpacity().get();
    if (active) level = ck.getShadowOpacity().get();
    block.setShadowLevel(limited(level, 0.0f, 1.0f));

    // Flare and suppression follow the picker as it was read, whatever the
    // sample gave.
    CFrFeatureCKPriSec& pri = ck.getPriSec(0);
    CFrFeatureCKPriSec& sec = ck.getPriSec(1);
    const float flare = !cursor && ck.getFgndFlareSuppressOn().get() ? ck.getFgndFlareSuppress().get() : 0.0f;
    if (picker) pri.getHue().set(mMeasured.hue);
    const float hue = pri.getHue().get();
    // The flare vector points at the opposite hue: 300 plus 180 is 480, which wraps to 120.
    block.setFlareVector(float(std::fmod(hue + 180.0f, 360.0f)), active ? flare : 0.0f);

    if (active) {
        if (picker) {
            // The parameter takes the selectivity and the register its complement, so a picked
            // 0.83 is shown as 0.17 and written as 0.83.
            const float selectivity = 1.0f - mMeasured.selectivityComplement;
            pri.getHue().set(mMeasured.hue);
            pri.getSelectivity().set(selectivity);
            pri.getLuma().set(mMeasured.luma);
            pri.getChroma().set(mMeasured.chroma);
            block.setPrimarySuppression(mMeasured.hue, 1.0f - selectivity, mMeasured.luma, mMeasured.chroma);
        } else {
            block.setPrimarySuppression(pri.getHue().get(), 1.0f - pri.getSelectivity().get(), pri.getLuma().get(),
                                        pri.getChroma().get());
        }
    } else {
        // Outside chroma key mode the suppression words are reset, so the last key's values do not
        // stay in the hardware.
        block.resetPrimarySuppression();
    }
    if (active && ck.getSecSuppressOn().get()) {
        if (picker) {
            const float selectivity = 1.0f - mMeasured.selectivityComplement;
            sec.getHue().set(mMeasured.hue);
            sec.getSelectivity().set(selectivity);
            sec.getLuma().set(mMeasured.luma);
            sec.getChroma().set(mMeasured.chroma);
            // A pick writes a fixed third angle of 120; without one, the auxiliary hue parameter
            // supplies it.
            block.setSecondarySuppression(mMeasured.hue, 1.0f - selectivity, mMeasured.luma, mMeasured.chroma,
                                          120.0f);
        } else {
            block.setSecondarySuppression(sec.getHue().get(), 1.0f - sec.getSelectivity().get(), sec.getLuma().get(),
                                          sec.getChroma().get(), sec.getAuxHue().get());
        }
    } else {
        block.resetSecondarySuppression();
    }

    block.setVpWord32(1024);
    block.setVpWord64(1024);
    block.setCoringLevel(!cursor && ck.getCoringOn().get() ? ck.getCoringLevel().get() : 0.0f);
    // The level is scaled by 256 and truncated: 0.5 gives 128, and 0.999 gives 255.
    block.setFringeLevel(!cursor && ck.getFringeOn().get() ? uint16_t(std::trunc(ck.getFringeLevel().get() * 256.0))
                                                           : uint16_t(0));
    // Must stay last, because the tests above compare this call's cursor with the one from the
    // call before to find where a set-up begins and ends.
    s.cursorWas = cursor;
}
