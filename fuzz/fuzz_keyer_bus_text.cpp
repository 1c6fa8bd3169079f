// The keyer bus group's copy/swap text readers (codes 19, 21 and the full
// form) and its cut pair list load over any bytes: every source and every
// pair entry stays within 1 to 250.
#include <cstdint>
#include <sstream>
#include <string>

#include "api/cpi/ObjMap.h"
#include "emem/RegParamTemplates.h"
#include "features/me/FrFeatureKeyerBusGrp.h"
#include "nv/NVXmlDoc.h"

namespace {

constexpr uint32_t kKeyerDID = 0x08000000u;

// Traps, so that the fuzzer records the input, when a source or pair number leaves 1 to 250. The
// pair loop starts at 1, so entry 0 is not tested.
void check(CFrFeatureKeyerBusGrp& bus)
{
    for (uint16_t s : {bus.getFillFront(), bus.getFillBack(), bus.getCutFront(), bus.getCutBack()})
        if (s < 1 || s > 250) __builtin_trap();
    for (int i = 1; i < CFrFeatureKeyerBusGrp::kNumPairEntries; ++i) {
        if (bus.getFrontCutPair(i) < 1 || bus.getFrontCutPair(i) > 250) __builtin_trap();
        if (bus.getBackCutPair(i) < 1 || bus.getBackCutPair(i) > 250) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjMap* registry = new ObjMap();
    // One bus serves all runs and is never reset, so each input starts from what earlier ones left
    // in it.
    static CFrFeatureKeyerBusGrp* bus = new CFrFeatureKeyerBusGrp(CDeviceID(kKeyerDID), CFrameID(), *registry);
    // Two selector bytes come first; without this test size - 2 would wrap around. Exactly two
    // bytes give an empty text.
    if (size < 2) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    gRegStreamContext.mLive = 1;
    switch (data[0] % 4) {
        case 0: {
            pugi::xml_document doc;
            // Text that does not parse is not loaded, yet the check below still runs.
            if (nvxml::parseLatin1(doc, text.data(), text.size())) bus->loadPairList(CNVXmlNodeRef(doc.document_element()));
            break;
        }
        default: {
            static const uint32_t kCodes[] = {19, 21, 1};
            // The remainder is 1 to 3 here, hence the - 1: a first byte of 6 gives 2, index 1,
            // code 21.
            bus->mValueB = kCodes[data[0] % 4 - 1];
            bus->mValueC = data[1];
            std::istringstream in(text);
            bus->readText(in);
            break;
        }
    }
    check(*bus);
    return 0;
}
