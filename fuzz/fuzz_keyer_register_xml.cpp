// A keyer's register XML: any bytes as an E-MEM file on drive C, opened
// through the NV XML loader and loaded into a keyer of an M/E (its register
// parameters, bus group, chroma keyer with both channels, colour corrector,
// path groups and header), with the object load mode on and off; the same
// bytes as the chroma keyer's copy/swap text. Loaded values stay in range.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "emem/EMemXml.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "fuzz/RegisterXmlFuzz.h"
#include "fuzz/TempDrive.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "platform/settings.h"

namespace {

// The secondary's chroma is limited to 0.5 after it was built with its
// factory default 0.6, which it keeps until first set (and which a value out
// of range reverts to).
void checkRange(CFrFeatureChromaKeyer& ck)
{
    const float chroma = ck.getPriSec(1).getChroma().get();
    const uint16_t width = ck.getCursorWidth().get();
    if (!((chroma >= 0.0f && chroma <= 0.5f) || chroma == 0.6f) || width < 5 || width > 255) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFrFeatureME* me = [] {
        makeTempDrive("keyer-regxml");
        return new CFrFeatureME(CDeviceID(0x02000001u), CFrameID());
    }();
    CFrFeatureKeyer& keyer = *me->getKeyer(int(size % 6));
    CFrFeatureChromaKeyer& ck = keyer.getChromaKeyer();
    loadFuzzRegisterXml("C:\\fuzz_keyer.xml", data, size, [&](CNVXmlNodeRef root) {
        keyer.readRegisterXml(root);
        keyer.readKeyerHeader(root);
        loadObjNode(root, ck);
        checkRange(ck);
    });

    const CRegisterTarget saved = gRegStreamContext;
    gRegStreamContext.mLive = 1;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ck.readText(in);
    checkRange(ck);
    std::ostringstream out;
    ck.writeText(out);
    gRegStreamContext = saved;
    return 0;
}
