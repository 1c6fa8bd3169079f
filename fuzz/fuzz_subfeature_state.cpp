// The sub-features' stored state: any bytes as an E-MEM file on drive C,
// loaded as register XML into each feature of the table (object load mode
// on and off), and the same bytes as a copy/swap section under the mode
// words that change the layout (the simple wipe's short and long forms);
// the same document and text into the colour-correction and
// video-processing records (the latter then applied).
// Values read must stay in their ranges.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "api/cpi/ObjMap.h"
#include "emem/EMemPage.h"
#include "config/SystemConfig.h"
#include "emem/EMemXml.h"
#include "features/subfeatures/BackgroundGen.h"
#include "features/subfeatures/FrFPresetPattern.h"
#include "features/subfeatures/FrFBoxGen.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureBorderline.h"
#include "features/subfeatures/FrFeatureKeyStore.h"
#include "features/subfeatures/FrFeatureMaskGen.h"
#include "features/subfeatures/FrFeatureCKPriSec.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "features/subfeatures/FrFeatureVideoProc.h"
#include "features/subfeatures/RgbColorCorrectState.h"
#include "features/subfeatures/VidProcState.h"
#include "features/subfeatures/FrFeatureSetDef.h"
#include "features/subfeatures/FrFeatureSimpleWipe.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "fuzz/RegisterXmlFuzz.h"
#include "fuzz/QuietReports.h"
#include "fuzz/TempDrive.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/NVTextFile.h"
#include "platform/crt.h"
#include "platform/settings.h"

namespace {

const CDeviceID kKeyer(0x08000021u);

// Wipe 2 of M/E 1's secondary partition (wipe source 6).
CDeviceID transWipeDID()
{
    const uint32_t fields[] = {0, 1, 1};
    return CDeviceID(CDeviceID::encode(kDIDMEPartitionTransWipe, fields, 3));
}

struct Objects {
    ObjMap registry;
    CEMemPageStore pages;
    CFrFeatureMatteColor colour{CDeviceID::makeColorID(CDeviceID::makeMatteID(kKeyer, 2), 1), CFrameID(), registry};
    CFrFWashGen wash{CDeviceID::makeWashGenID(kKeyer, 0), CFrameID(), registry, 3, 8};
    CFrFeatureMaskGen mask{CDeviceID::makeMaskID(kKeyer, 1), CFrameID(), registry};
    CFrFPresetPattern pattern{kKeyer, nullptr, registry};
    CFrFeatureBorderline line{kKeyer, nullptr, registry};
    CFrFeatureKeyStore store{kKeyer, CFrameID(), registry};
    CFrFeatureCKPriSec primary{CDeviceID::makePriSecID(kKeyer, 0), CFrameID(), registry};
    CFrFeatureCKPriSec secondary{CDeviceID::makePriSecID(kKeyer, 1), CFrameID(), registry};
    CFrFeatureVideoProc videoProc{kKeyer, nullptr, registry};
    CFrFMatteGen matte{CDeviceID::makeMatteID(kKeyer, 0), CFrameID(), registry};
    CFrFeatureSimpleWipe simpleWipe{kKeyer, nullptr, registry};
    CFrFBoxGen box{kKeyer, nullptr, registry};
    CFrFeatureTransWipe transWipe{transWipeDID(), CFrameID(), nullptr, registry};
    CSetDefScaler scaler{CDeviceID(kDIDSetDefConfig, 1), CFrameID(), registry, nullptr};
    CFrFeatureSetDef setDef{CDeviceID(kDIDSetDef, 1, 0), CFrameID(), &scaler};
    BackgroundGen bkgdGen{CDeviceID(kDIDBkgdGen, 1, 0), CFrameID()};
    Objects()
    {
        colour.attachRegisters(pages);
        wash.attachRegisters(pages);
        mask.attachRegisters(pages);
        pattern.attachRegisters(pages);
        line.attachRegisters(pages);
        store.attachRegisters(pages);
        primary.attachRegisterParams(pages);
        secondary.attachRegisterParams(pages);
        videoProc.attachRegisters(pages);
        matte.attachRegisters(pages);
        simpleWipe.attachRegisters(pages);
        box.attachRegisters(pages);
        transWipe.attachRegisters(pages);
    }
};

// The checks run about a hundred and fifty times an input: without coverage
// (the target's own comparisons guide nothing), they cost a fraction.
#define FUZZ_CHECK __attribute__((no_sanitize("coverage")))

// The five values of a suppression channel.
FUZZ_CHECK void checkPriSec(CFrFeatureCKPriSec& channel);
FUZZ_CHECK void checkVideoProc(CFrFeatureVideoProc& vp);

template <class P>
FUZZ_CHECK void checkRange(const P& param)
{
    const auto v = param.get();
    if (!(v >= param.getMin() && v <= param.getMax())) __builtin_trap();
}

FUZZ_CHECK void check(Objects& o)
{
    checkRange(o.colour.getHue());
    checkRange(o.colour.getSaturation());
    checkRange(o.colour.getBrightness());
    checkRange(o.colour.getFillSource());
    checkRange(o.wash.getClipSize());
    checkRange(o.wash.getGainSoftness());
    checkRange(o.wash.getWashSource());
    checkRange(o.mask.getClipSize());
    checkRange(o.mask.getGainSoftness());
    checkRange(o.mask.getOpacity());
    checkRange(o.mask.getSource());
    checkRange(o.pattern.getSource());
    checkRange(o.pattern.getClipSize());
    checkRange(o.pattern.getDirection());
    checkRange(o.pattern.getBorderOpacity());
    checkRange(o.pattern.getBorderWidth());
    checkRange(o.pattern.getBorderOffset());
    checkRange(o.line.getSize());
    checkRange(o.line.getOpacity());
    checkRange(o.line.getAngle());
    checkRange(o.store.getLoadFill());
    checkRange(o.store.getSaveCut());
    checkRange(o.matte.getColour(1).getHue());
    checkRange(o.simpleWipe.getPositionerHoriz());
    checkRange(o.simpleWipe.getPositionerVert());
    checkRange(o.simpleWipe.getPattern());
    checkRange(o.simpleWipe.getRotationSpeed());
    checkRange(o.box.getLeft());
    checkRange(o.box.getTop());
    checkRange(o.box.getHorzPositioner());
    checkRange(o.box.getVertPositioner());
    checkRange(o.box.getBoxSize());
    checkRange(o.transWipe.getBorderWidth());
    checkRange(o.transWipe.getGainSoftness());
    checkRange(o.transWipe.getDirection());
    checkRange(o.transWipe.getTransitionSource());
    // A masked load stores the wipe source into register 1003 directly.
    const int16_t stored = o.transWipe.getTransitionSource().registerValue(CEMemReg{kRegScratch, 0});
    if (stored < 1 || stored > 6) __builtin_trap();
    checkRange(o.transWipe.getWashGen().getWashSource());
    checkRange(o.transWipe.getMatteGen().getColour(0).getHue());
    checkRange(o.setDef.getFormat());
    checkRange(o.setDef.getLineRate());
    for (int edge = 0; edge < CFrFeatureSetDef::kNumCrops; ++edge) checkRange(o.setDef.getCrop(edge));
    if (o.setDef.getCenterCut() > 2) __builtin_trap();
    CFrFeatureBkgdWipeGen& wipe = o.bkgdGen.getWipeGen();
    checkRange(wipe.getRotationAngle());
    checkRange(wipe.getFilterMode());
    checkRange(wipe.getLengthB());
    checkRange(wipe.getSource());
    checkRange(wipe.getMixRatio());
    checkRange(o.bkgdGen.getWashGen().getClipSize());
    checkPriSec(o.primary);
    checkPriSec(o.secondary);
    checkVideoProc(o.videoProc);
}

FUZZ_CHECK void checkPriSec(CFrFeatureCKPriSec& channel)
{
    checkRange(channel.getHue());
    checkRange(channel.getLuma());
    checkRange(channel.getSelectivity());
    checkRange(channel.getAuxHue());
    // The secondary's factory default (0.6) lies above its limit (0.5).
    const float chroma = channel.getChroma().get();
    if (!(chroma >= 0.0f && (chroma <= channel.getChroma().getMax() || chroma == 0.6f))) __builtin_trap();
}

FUZZ_CHECK void checkVideoProc(CFrFeatureVideoProc& vp)
{
    checkRange(vp.chromaGain());
    checkRange(vp.lumaGain());
    checkRange(vp.lumaOffset());
    checkRange(vp.cbGain());
    checkRange(vp.cbOffset());
    checkRange(vp.crGain());
    checkRange(vp.crOffset());
    checkRange(vp.hueRotateAngle());
    checkRange(vp.pseudoColorMode());
    checkRange(vp.blackHue());
    checkRange(vp.blackSaturation());
    checkRange(vp.blackLuma());
    checkRange(vp.whiteHue());
    checkRange(vp.whiteSaturation());
    checkRange(vp.whiteLuma());
    checkRange(vp.colorModClip());
    checkRange(vp.colorModGain());
    checkRange(vp.hueOffset());
    checkRange(vp.chromaIntensity());
    checkRange(vp.pixelatorSize());
    checkRange(vp.pixelatorAspect());
    checkRange(vp.posterizeLevels());
    checkRange(vp.solarizeLevels());
}

// The records from the document and from the text, then applied.
void loadRecords(Objects& o, CNVXmlNodeRef root, const std::string& text)
{
    VidProcState video;
    RgbColorCorrectState colour;
    if (!root.isNull()) {
        staterecord::readObject(root, video, "1");
        staterecord::readObject(root, colour, "1");
        o.videoProc.applyState(video);
    }
    for (bool words : {false, true}) {
        std::istringstream in(text);
        if (words) in >> std::boolalpha;
        staterecord::readInline(in, video);
        staterecord::readInline(in, colour);
        o.videoProc.applyState(video);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Objects* objects = [] {
        quietConsoleLines();
        makeTempDrive("subfeature-state");
        return new Objects();
    }();
    Objects& o = *objects;
    loadFuzzRegisterXml("C:\\fuzz_subfeature.xml", data, size, [&](CNVXmlNodeRef root) {
        CRegXmlNode* const table[] = {&o.colour, &o.wash,       &o.mask,      &o.pattern, &o.line,
                                      &o.store,  &o.primary,    &o.secondary, &o.videoProc, &o.matte,
                                      &o.simpleWipe, &o.box, &o.setDef, &o.transWipe, &o.bkgdGen};
        for (CRegXmlNode* node : table) {
            node->readRegisterXml(root);
            loadObjNode(root, *node);
        }
        loadRecords(o, root, "");
    });
    check(o);

    const CRegisterTarget saved = gRegStreamContext;
    gRegStreamContext.mLive = 1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    loadRecords(o, CNVXmlNodeRef(), text);
    check(o);
    CTextStateIface* const table[] = {&o.colour, &o.wash, &o.mask, &o.pattern, &o.line, &o.primary, &o.secondary, &o.videoProc,
                                      &o.matte,  &o.box, &o.transWipe, &o.bkgdGen};
    for (CTextStateIface* state : table) {
        // The pattern's and the masks' layouts by mode word and parts-copy
        // action. Saved after a load that took its section, when the writer
        // meets what the input gave: the refused loads mostly change nothing,
        // and saving after each of them took more than a third of an input.
        for (uint16_t mode : {uint16_t(0), uint16_t(1), uint16_t(3), uint16_t(4), uint16_t(13), uint16_t(0x0100)}) {
            for (uint32_t action : {uint32_t(2), uint32_t(17)}) {
                std::istringstream in(text);
                const bool loaded = !copySwapLoad(in, CopySwapItem{state, mode, action, 0, 0}).fail();
                check(o);
                if (loaded) {
                    std::ostringstream out;
                    copySwapSave(out, CopySwapItem{state, mode, action - 1, 0, 0});
                }
            }
        }
    }
    // The transition wipe's masked forms by mask bit (15: the source as
    // read) and its matte and wash part.
    for (const CopySwapItem& item : {CopySwapItem{&o.transWipe, 0x0002, 17}, CopySwapItem{&o.transWipe, 0x8001, 17},
                                     CopySwapItem{&o.transWipe, 0x1000, 17}, CopySwapItem{&o.transWipe, 1, 27},
                                     CopySwapItem{&o.transWipe, 5, 27}}) {
        std::istringstream in(text);
        copySwapLoad(in, item);
        check(o);
        o.transWipe.recallFromScratch();
        check(o);
        std::ostringstream out;
        copySwapSave(out, CopySwapItem{item.iface, item.valueA, item.valueB - 1});
    }
    // The simple wipe's short and long forms.
    for (const CopySwapItem& item : {CopySwapItem{&o.simpleWipe, 12, 17}, CopySwapItem{&o.simpleWipe, 5, 17}}) {
        std::istringstream in(text);
        copySwapLoad(in, item);
        check(o);
        std::ostringstream out;
        copySwapSave(out, CopySwapItem{item.iface, item.valueA, 16});
    }
    gRegStreamContext = saved;
    return 0;
}
