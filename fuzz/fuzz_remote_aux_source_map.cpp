// A remote aux panel's source maps as its stored file holds them: any bytes
// as an NV document, read into the button map (64 entries) and the joystick
// map (14 entries), the element taken as it stands or, when it holds
// numbered "param" elements, in the older form. Every entry stays within
// the sources (0 to 250).
#include <cstdint>
#include <cstdlib>

#include "devices/remoteaux/RemAuxSourceMaps.h"
#include "fuzz/QuietReports.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietReports();
    static CRemAuxButtonToSourceMappingPrefs* buttons =
        new CRemAuxButtonToSourceMappingPrefs(CDeviceID::makeRemAuxMappingID(CDeviceID(uint32_t(kDIDRemAuxPnl) << 24), 0));
    static CRemAuxJsoToSourceMappingPrefs* joystick =
        new CRemAuxJsoToSourceMappingPrefs(CDeviceID::makeRemAuxMappingID(CDeviceID(uint32_t(kDIDRemAuxPnl) << 24), 1));
    pugi::xml_document doc;
    nvxml::parseLatin1(doc, data, size);
    gNVLoadMode = int(size % 2);
    // The document's first element as the map's own, and the document as
    // the parent the map is looked up under.
    CRemAuxSourceMapBase* map = size % 3 == 0 ? static_cast<CRemAuxSourceMapBase*>(joystick) : buttons;
    map->readXml(CNVXmlNodeRef(doc.document_element()));
    xmlFindObject(CNVXmlNodeRef(doc), *map);
    gNVLoadMode = 0;
    for (uint16_t n = 1; n <= map->getEntryCount(); ++n)
        if (map->getSource(n) > CRemAuxButtonSourceID::kMaxSource) std::abort();
    return 0;
}
