// The format-conversion units each field: the scalers from the match
// definitions, the set-definition units from the set definitions, and the
// processing of the mapped outputs (preview preferences, aux buses' colour
// correctors and video processors).
#include <cmath>

#include "config/MatchDefSrc.h"
#include "config/MappedOutput.h"
#include "config/SetDefScaler.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureMatchDef.h"
#include "features/subfeatures/FrFeatureSetDef.h"
#include "features/subfeatures/FrFeatureVideoProc.h"
#include "features/subfeatures/RGBColorCorrector.h"
#include "hal/model/HalCalc.h"
#include "suite/SuitePreviewPrefs.h"
#include "suite/SuiteProfile.h"

namespace {

// What one unit is programmed with, from whichever object is in force.
struct SUnitValues {
    // Every default leaves a unit neutral: switched off, uncropped (ratio 1.0 on all four edges)
    // and with no offset. The two callers overwrite only the fields their source object has, so
    // anything they leave alone must be harmless as it stands here.
    bool enable = false;
    bool autoEnable = false;
    bool sizing = false;
    bool bit6 = false;
    uint32_t format = 0;  // source (scaler) or conversion (set definition) format
    uint32_t mode = 0;
    uint32_t selector = 0;
    float ratios[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float hue = 0.0f, saturation = 0.0f, brightness = 0.0f;
    float horizontal = 0.0f;
    int16_t vertical = 0;
};

// The converter is a shared work object that is reloaded for each unit, so it has to be handed to
// the register block before the next unit is loaded. A hue of exactly 360 is written as 0, the
// same angle; other values pass through unchanged.
void loadUnitColour(CMatteConverter& converter, const SUnitValues& v, uint32_t limiter)
{
    converter.mHue = v.hue == 360.0f ? 0.0f : v.hue;
    converter.mSaturation = v.saturation;
    converter.mLuminance = v.brightness;
    converter.mLimitMode = limiter;
}

// A crop edge over the limit of its range in force on its own side (left
// and bottom the minimum).
template <class Crop>
float cropRatio(const Crop& crop, int edge)
{
    // With a minimum of -16, a left edge at -8 gives -8 / -16 = 0.5, so the ratio is positive on
    // either side of zero. A limit of zero gives 1.0, which avoids the division and equals the
    // uncropped default.
    const CDualTriple& range = crop.getTriple(crop.selectedRange());
    const float limit = edge == 0 || edge == 3 ? range.mMin : range.mMax;
    return limit != 0.0f ? crop.get() / limit : 1.0f;
}

// A dual-range value over the upper limit of its range in force.
float scaled(const CParamDualRangeTemplate<float>& p)
{
    // A value of 0.05 in a range up to 0.1 gives 0.5. Unlike cropRatio, a zero limit gives 0.0
    // here.
    const float limit = p.getTriple(p.selectedRange()).mMax;
    return limit != 0.0f ? p.get() / limit : 0.0f;
}

constexpr auto kScalers = CMeRegisterBlock::kScalerSet;
constexpr auto kSetDefs = CMeRegisterBlock::kSetDefSet;

}  // namespace

// Turns the video standard and the aspect of the first M/E into one format code for the whole
// system. Only standards 0 and 1 have separate codes for wide and normal: standard 1 gives 4 when
// wide and 3 otherwise. Standard 3 gives 6, and the remaining standards share 5, whatever the
// aspect.
uint32_t HalCalc::getSystemPictureFormat() const
{
    const bool wide = mAspect[0] != 0;
    switch (mVideoStandard.mStandard) {
    case 0: return wide ? 2 : 1;
    case 1: return wide ? 4 : 3;
    case 3: return 6;
    default: return 5;
    }
}

// Programs one scaler per match definition. A definition whose override is on supplies the values
// itself; otherwise they come from the configured source object. With neither, the unit is skipped
// and its registers keep what they held.
void HalCalc::calcMatchDefinitions()
{
    if (!mConfig) return;
    const uint32_t picture = getSystemPictureFormat();
    CMeRegisterBlock& block = *mRegisterSet;
    CMatteConverter& colour = *mMatte[0];
    for (int i = 0; i < CSystemConfig::kNumMatchDefs; ++i) {
        CFrFeatureMatchDef* md = mConfig->getMatchDef(i);
        CMatchDefSrc* src = mConfig->getMatchDefSrc(i);
        const bool override = md && md->getOverride().get();
        if (!override && !src) continue;
        SUnitValues v;
        if (override) {
            v.enable = md->getEnable().get();
            v.autoEnable = md->getAutoEnable().get();
            v.format = md->getScalerMode();
            v.mode = md->getCenterCut();
            v.selector = uint32_t(md->getInputFormat().get());
            // With cropping off the ratios stay at their 1.0 defaults, so the stored crop edges
            // have no effect.
            if (md->getCropEnable().get())
                for (int e = 0; e < 4; ++e) v.ratios[e] = cropRatio(md->getCrop(e), e);
            v.hue = md->getHue().get();
            v.saturation = md->getSaturation().get();
            v.brightness = md->getBrightness().get();
        } else {
            v.enable = src->getEnableParam().get();
            v.autoEnable = src->getAutoEnableParam().get();
            v.format = src->getScalerMode();
            v.mode = src->getCenterCut();
            v.selector = uint32_t(src->getInputFormatParam().get());
            for (int e = 0; e < 4; ++e) v.ratios[e] = src->getCropRatio(e);
            v.hue = src->getHueParam().get();
            v.saturation = src->getSaturationParam().get();
            v.brightness = src->getBrightnessParam().get();
        }
        // The format the hardware detected goes back to both objects, so the one not in force is
        // up to date when the override is switched. The scaler mode in v was read earlier, so a
        // change the detection causes there can reach the registers only on a later pass.
        if (v.autoEnable) {
            const uint32_t detected = block.getUnitSourceFormat(kScalers, i);
            if (src) src->setDetectedMode(detected);
            if (override) md->setInputMode(uint16_t(detected));
        }
        // These units belong to the system and not to one M/E, so they take the limiter of index
        // 0.
        loadUnitColour(colour, v, mLimiter[0]);
        block.setUnitEnable(kScalers, i, v.enable);
        block.setUnitBits4And5(kScalers, i, v.autoEnable);
        block.setUnitMode(kScalers, i, v.mode);
        block.setScalerConversion(i, v.format, picture, v.selector);
        block.setUnitSizes(kScalers, i, v.ratios[0], v.ratios[1], v.ratios[2], v.ratios[3], v.format, picture);
        block.setUnitMatteColour(kScalers, i, &colour);
    }
    // The common picture format is written only when it differs from the one last written. The
    // remembered value must be updated together with the register, or a later change could be
    // missed.
    if (picture != mLastPictureFormat) {
        block.setScalerFormat(picture);
        mLastPictureFormat = picture;
    }
}

// Works like the match definitions, but the detected input format is read for every unit and can
// also become the input side of the conversion, so it has to be read before the conversion and the
// sizes are written.
void HalCalc::calcSetDefinitions()
{
    if (!mConfig) return;
    const uint32_t picture = getSystemPictureFormat();
    CMeRegisterBlock& block = *mRegisterSet;
    CMatteConverter& colour = *mMatte[0];
    for (int i = 0; i < CSystemConfig::kNumSetDefs; ++i) {
        CFrFeatureSetDef* sd = mConfig->getSetDef(i);
        CSetDefScaler* sc = mConfig->getSetDefScaler(i);
        const bool override = sd && sd->isOverride();
        if (!override && !sc) continue;
        SUnitValues v;
        if (override) {
            v.enable = sd->isEnabled();
            v.sizing = sd->isReady();
            v.bit6 = sd->isInput16x9();
            v.format = sd->getConversionMode();
            v.mode = sd->getCenterCut();
            v.selector = uint32_t(sd->getFormatCode());
            for (int e = 0; e < 4; ++e) v.ratios[e] = sd->getCropFraction(e);
            v.hue = sd->getHueValue();
            v.saturation = sd->getSaturationValue();
            v.brightness = sd->getBrightnessValue();
            v.horizontal = sd->getHorizontalOffset();
            v.vertical = sd->getVerticalOffset();
        } else {
            v.enable = sc->getEnableParam().get();
            v.sizing = sc->getHwEnable() != 0;
            v.bit6 = sc->isInput16x9();
            v.format = sc->getScalerMode();
            v.mode = sc->getCenterCut();
            v.selector = uint32_t(sc->getFormatParam().get());
            for (int e = 0; e < 4; ++e) v.ratios[e] = sc->getCropRatio(e);
            v.hue = sc->getHueParam().get();
            v.saturation = sc->getSaturationParam().get();
            v.brightness = sc->getBrightnessParam().get();
            v.horizontal = sc->getHorizontalOffsetParam().get();
            v.vertical = sc->getVerticalOffsetParam().get();
        }
        loadUnitColour(colour, v, mLimiter[0]);
        block.setUnitBit6(kSetDefs, i, v.bit6);
        const uint32_t detected = block.getUnitSourceFormat(kSetDefs, i);
        // The scaler recomputes its conversion only when the input changes.
        if (sc) sc->setDetectedMode(detected);
        // The detected format counts only while the unit is both enabled and sizing. With a
        // detected 3 and a system picture of 5, an enabled sizing unit converts from 3 and any
        // other from 5. Conversion and sizes must be given the same input.
        const uint32_t input = v.sizing && v.enable ? detected : picture;
        block.setSetDefConversion(i, v.enable, v.format, input, v.selector);
        block.setUnitSizes(kSetDefs, i, v.ratios[0], v.ratios[1], v.ratios[2], v.ratios[3], v.format, input);
        block.setUnitBits4And5(kSetDefs, i, v.sizing);
        block.setUnitMode(kSetDefs, i, v.mode);
        block.setUnitMatteColour(kSetDefs, i, &colour);
        // This call takes the raw video standard, not the picture format code used by the calls
        // above.
        block.setSetDefVerticalOffset(i, v.horizontal, v.vertical, mVideoStandard.mStandard);
    }
}

// Outputs are numbered from 1 to 48. Each one is either programmed from preview preferences or
// cleared, so an output that loses its mapping does not keep its old markings.
void HalCalc::calcOutputProcessing(CMeRegisterBlock& block, uint32_t picture)
{
    if (!mConfig || !mDestinations) return;
    for (uint32_t n = 1; n <= 48; ++n) {
        CMappedOutput* output = mConfig->getMappedOutput(n);
        CSuitePreviewPrefs* prefs = nullptr;
        // Preferences are found only for two origins: a source output looks them up by its origin
        // value, and a preview output takes the last set of the suite's profile. An unmapped
        // output, a missing profile or another origin leaves the pointer null.
        if (output) {
            CSuiteProfile* profile = mDestinations->suiteProfile(output->getOriginSuite());
            const int16_t origin = output->getOutputOrigin();
            if (profile && origin == CMappedOutput::kOutputSource)
                prefs = profile->getPreviewPrefsForOutput(uint32_t(output->getOriginValue()));
            else if (profile && origin == CMappedOutput::kOutputPreview)
                prefs = profile->getPreviewPrefs(CSuiteProfile::kNumPreviewPrefs - 1);
        }
        if (!prefs) {
            block.clearOutputProcessing(n);
            continue;
        }
        SOutputProcessing p;
        p.switches[0] = prefs->getSafeTitleOn().get();
        p.switches[1] = prefs->getSafeUserLinesOn().get();
        p.switches[2] = prefs->getSafeCenterOn().get();
        for (int i = 0; i < CSuitePreviewPrefs::kNumDuals; ++i) p.values[i] = scaled(prefs->getDual(i));
        block.setOutputProcessing(n, p, picture);
    }
}

// In contrast to the preview processing, an output that is not fed by an aux bus is skipped, and
// its corrector and processor registers are left as they are.
void HalCalc::calcAuxOutputProcessing(CMeRegisterBlock& block)
{
    if (!mConfig || !mDestinations) return;
    for (uint32_t n = 1; n <= 48; ++n) {
        CMappedOutput* output = mConfig->getMappedOutput(n);
        if (!output) continue;
        const int16_t origin = output->getOutputOrigin();
        const int32_t bus = output->getOriginValue();
        // Of an aux bus pair, only the output mapped as side A is programmed here. Bus numbers
        // must then lie from 0 to 45 before they are narrowed for the lookup.
        const bool aux = origin == CMappedOutput::kOutputAuxBus ||
                         (origin == CMappedOutput::kOutputAuxBusPair && output->isSideA());
        if (!aux || bus < 0 || bus >= 46) continue;
        CFrFeatureAuxVVKBus* feature = mDestinations->auxBus(output->getOriginSuite(), int16_t(bus));
        if (!feature) continue;
        const CFrFeatureRGBColorCorrector& corrector = feature->getColorCorrector();
        // Mode 1 selects the second form of the writers; both write the same words.
        const bool second = corrector.getMode() == 1;
        if (!corrector.isAnyCorrectionOn()) {
            second ? block.resetColourCorrector2(n) : block.resetColourCorrector(n);
        } else {
            const CRGBColorCorrectorParams& params = corrector.getParams();
            float values[6];
            // Gain and lift alternate in the array: channel 1 puts its gain in values[2] and its
            // lift in values[3]. The writers rely on this order.
            for (int c = 0; c < kRGBChannels; ++c) {
                values[2 * c] = params.gain(c).get();
                values[2 * c + 1] = params.lift(c).get();
            }
            second ? block.setColourCorrector2(n, values) : block.setColourCorrector(n, values);
        }
        // The aux bus's processor has one enable for its luma, Cb and Cr
        // gains and offsets.
        CFrFeatureVideoProc& vp = feature->getVideoProc();
        // When the processor is off, each channel is still written with gain 1.0 and offset 0.0
        // besides the bypass being set, so no old setting stays in the registers.
        const bool on = vp.videoProcEnable().get();
        const float gains[3] = {vp.lumaGain().get(), vp.cbGain().get(), vp.crGain().get()};
        const float offsets[3] = {vp.lumaOffset().get(), vp.cbOffset().get(), vp.crOffset().get()};
        // The hardware channels count from 1, so luma, Cb and Cr go to channels 1, 2 and 3.
        for (int c = 0; c < 3; ++c)
            block.setVideoProcessorChannel(n, c + 1, on ? gains[c] : 1.0f, on ? offsets[c] : 0.0f, 0.0f);
        block.setVideoProcessorBypass(n, !on);
    }
}
