// A match definition's register XML: any bytes as an E-MEM file on drive C,
// opened through the NV XML loader and loaded into a match definition for a
// register the bytes choose, on a wide or a narrow system. Loaded values
// stay in their ranges and the scaler mode and centre-cut code stay codes.
#include <cstdint>
#include <cstdio>

#include "fuzz/TempDrive.h"
#include "api/cpi/ObjMap.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureMatchDef.h"
#include "nv/NVFile.h"
#include "platform/crt.h"
#include "platform/settings.h"

namespace {

void check(CFrFeatureMatchDef& def, const CEMemReg& reg)
{
    bool ok = def.getScalerMode() <= 6 && def.getCenterCut() <= 2;
    for (int e = 0; e < CFrFeatureMatchDef::kNumCrops; ++e) {
        CMatchDefCropParam& crop = def.getCrop(e);
        const float value = crop.registerValue(reg);
        const CDualTriple& a = crop.getTriple(false);
        const CDualTriple& b = crop.getTriple(true);
        ok = ok && ((value >= a.mMin && value <= a.mMax) || (value >= b.mMin && value <= b.mMax));
    }
    const int16_t format = def.getInputFormat().registerValue(reg);
    const float saturation = def.getSaturation().registerValue(reg);
    ok = ok && format >= 0 && format <= 4 && saturation >= 0.0f && saturation <= 1.0f;
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CSystemOptions* options = new CSystemOptions();
    static ObjMap* registry = new ObjMap();
    static CMatchDefSrc* source = [] {
        makeTempDrive("match-def-xml");
        CMatchDefSrc* s = new CMatchDefSrc(CDeviceID(kDIDMatchDefSource, 2), CFrameID(), *registry);
        s->bindOptions(options);
        return s;
    }();
    static CFrFeatureMatchDef* def = new CFrFeatureMatchDef(CDeviceID(0x7F000002u), CFrameID(), source);
    options->getVideoAspectParam().set(size % 2 == 0 ? 1 : 0);
    std::FILE* f = crt::fopen("C:\\fuzz_match_def.xml", "wb");
    if (f == nullptr) __builtin_trap();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CNVFile file("C:\\fuzz_match_def.xml");
    const CRegisterTarget saved = gRegisterTarget;
    gRegisterTarget = CRegisterTarget();
    const uint16_t reg = uint16_t(size % 1004);
    gRegisterTarget.set(reg, 0, 0);
    def->readRegisterXml(file.getRoot());
    check(*def, CEMemReg{reg, 0});
    gRegisterTarget = saved;
    return 0;
}
