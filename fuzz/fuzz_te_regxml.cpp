// The transform engines' E-MEM storage: any bytes as an E-MEM file on drive
// C, opened through the NV XML loader and loaded into a transform, a light
// and a keyer transform (as a register and as current values, with the
// object load mode on and off); the same bytes as their copy/swap text. A
// loaded rotation must be a rotation.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "api/cpi/ObjMap.h"
#include "emem/RegParamTemplates.h"
#include "emem/EMemXml.h"
#include "features/me/FrFeatureME.h"
#include "features/transform/FrFeatureTEKeyerTransform.h"
#include "features/transform/FrFeatureTELight.h"
#include "features/transform/FrFeatureTETransform.h"
#include "fuzz/RegisterXmlFuzz.h"
#include "fuzz/TempDrive.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "platform/settings.h"

namespace {

struct Objects {
    ObjMap registry;
    CFrFeatureME me{CDeviceID(0x02000000u), CFrameID()};
    CEMemSublevelKfsByMap ownerSublevel{CDeviceID(0x03000010u), CFrameID(), registry, nullptr};
    CFrFeatureTETransform te{CDeviceID(), CDeviceID(0x03000010u), CFrameID(), nullptr, registry, &me,
                             &ownerSublevel.getLookup()};
    CFrFeatureTEKeyerTransform keyerTE{CDeviceID(0x90000012u), CDeviceID(0x08000012u), CFrameID(CFrameID(), 11),
                                       nullptr, registry, nullptr, nullptr, nullptr, nullptr};
    CEMemPageStore pages;
    CFrFeatureTELight light{CDeviceID::makeTELightID(CDeviceID(0x08000012u), 0), CFrameID(CFrameID(), 3), nullptr,
                            registry};
    Objects()
    {
        CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
        attach.mStoreArg.mStore = &pages;
        light.learnRegister(attach);
    }
};

void checkRotation(const CVector4& q)
{
    const double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    if (!std::isfinite(length) || length == 0.0) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Drive C is set before the first object is built (the targets' shared
    // initialisation hands the fatal signals back to libFuzzer).
    static Objects* objects = [] {
        makeTempDrive("te-regxml");
        return new Objects();
    }();
    Objects& o = *objects;
    loadFuzzRegisterXml("C:\\fuzz_te.xml", data, size, [&](CNVXmlNodeRef root) {
        o.te.readRegisterXml(root);
        o.light.readRegisterXml(root);
        loadObjNode(root, o.light);
        o.keyerTE.readRegisterXml(root);
        checkRotation(o.keyerTE.getRotate().get());
        checkRotation(o.te.getRotate().registerValue(gRegisterTarget.getRegRef()));
        checkRotation(o.te.getRotate().get());
    });

    const CRegisterTarget saved = gRegStreamContext;
    gRegStreamContext.mLive = 1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    o.te.readText(in);
    std::istringstream again(text);
    o.light.readText(again);
    std::istringstream third(text);
    o.keyerTE.readText(third);
    std::ostringstream out;
    o.te.writeText(out);
    o.light.writeText(out);
    o.keyerTE.writeText(out);
    gRegStreamContext = saved;
    return 0;
}
