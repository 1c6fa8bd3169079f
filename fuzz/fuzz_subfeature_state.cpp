// The sub-features' stored state: any bytes as an E-MEM file on drive C,
// loaded as register XML into each feature of the table (object load mode
// on and off), and the same bytes as a copy/swap section under the mode
// words that change the layout (the simple wipe's short and long forms).
// Values read must stay in their ranges.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "api/cpi/ObjMap.h"
#include "emem/EMemPage.h"
#include "config/SystemConfig.h"
#include "emem/EMemXml.h"
#include "features/subfeatures/FrFBoxGen.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "features/subfeatures/FrFeatureSetDef.h"
#include "features/subfeatures/FrFeatureSimpleWipe.h"
#include "fuzz/RegisterXmlFuzz.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/NVTextFile.h"
#include "platform/crt.h"
#include "platform/settings.h"

namespace {

const CDeviceID kKeyer(0x08000021u);

struct Objects {
    ObjMap registry;
    CEMemPageStore pages;
    CFrFeatureMatteColor colour{CDeviceID::makeColorID(CDeviceID::makeMatteID(kKeyer, 2), 1), CFrameID(), registry};
    CFrFWashGen wash{CDeviceID::makeWashGenID(kKeyer, 0), CFrameID(), registry, 3, 8};
    CFrFMatteGen matte{CDeviceID::makeMatteID(kKeyer, 0), CFrameID(), registry};
    CFrFeatureSimpleWipe simpleWipe{kKeyer, nullptr, registry};
    CFrFBoxGen box{kKeyer, nullptr, registry};
    CSetDefConfig scaler;
    CFrFeatureSetDef setDef{CDeviceID(kDIDSetDef, 1, 0), CFrameID(), &scaler};
    Objects()
    {
        colour.attachRegisters(pages);
        wash.attachRegisters(pages);
        matte.attachRegisters(pages);
        simpleWipe.attachRegisters(pages);
        box.attachRegisters(pages);
    }
};

template <class P>
void checkRange(const P& param)
{
    const auto v = param.get();
    if (!(v >= param.getMin() && v <= param.getMax())) __builtin_trap();
}

void check(Objects& o)
{
    checkRange(o.colour.getHue());
    checkRange(o.colour.getSaturation());
    checkRange(o.colour.getBrightness());
    checkRange(o.colour.getFillSource());
    checkRange(o.wash.getClipSize());
    checkRange(o.wash.getGainSoftness());
    checkRange(o.wash.getWashSource());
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
    checkRange(o.setDef.getFormat());
    checkRange(o.setDef.getLineRate());
    for (int edge = 0; edge < CFrFeatureSetDef::kNumCrops; ++edge) checkRange(o.setDef.getCrop(edge));
    if (o.setDef.getCenterCut() > 2) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Objects* objects = [] {
        platform::settings::set("drive_c", "/tmp/frame-fuzz-subfeature-state");
        return new Objects();
    }();
    Objects& o = *objects;
    loadFuzzRegisterXml("C:\\fuzz_subfeature.xml", data, size, [&](CNVXmlNodeRef root) {
        CRegXmlNode* const table[] = {&o.colour, &o.wash, &o.matte, &o.simpleWipe, &o.box, &o.setDef};
        for (CRegXmlNode* node : table) {
            node->readRegisterXml(root);
            loadObjNode(root, *node);
        }
    });
    check(o);

    const CRegisterTarget saved = gRegStreamContext;
    gRegStreamContext.mLive = 1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CTextStateIface* const table[] = {&o.colour, &o.wash, &o.matte, &o.box};
    for (CTextStateIface* state : table) {
        for (uint16_t mode : {uint16_t(0), uint16_t(4), uint16_t(13)}) {
            std::istringstream in(text);
            copySwapLoad(in, CopySwapItem{state, mode});
            check(o);
            std::ostringstream out;
            copySwapSave(out, CopySwapItem{state, mode});
        }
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
