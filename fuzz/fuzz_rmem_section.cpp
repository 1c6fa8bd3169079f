// Any bytes as an NV document, loaded through the router memory's file
// message into a register the input's size picks (100, which has no place
// in the files, among them), in either load mode. Register 99 is never
// loaded and must keep its empty values; a loaded register 0 to 98 is in
// use afterwards; register 100 loads nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "emem/EMemReg.h"
#include "fuzz/QuietReports.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"

namespace {

class Links : public CRouterConfigLinks {
public:
    virtual ~Links() = default;
    std::string getPrimaryAddress() override { return ""; }
    std::string getSecondaryAddress() override { return ""; }
    int16_t getInputType(uint32_t source) override { return source % 2 == 0 ? 0 : 6; }
    std::string getDestinationName(uint32_t) override { return "D"; }
    bool isOnAir(uint32_t) override { return false; }
    void setDestinationError(uint32_t, bool) override {}
    uint16_t findSourceByDestination(const std::string&) override { return 0; }
    void setRouterSourceName(uint16_t, const std::string&) override {}
    bool isMultiSuitesOn() override { return false; }
    void setRMemSourcePreview(uint32_t, const std::string&) override {}
    void notifyFileChanged(uint32_t, uint32_t, uint32_t) override {}
    uint32_t deliver(CFrameMsg&) override { return kIOCFail; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    static CConnectionList* list = [] {
        // Every load prints its two lines.
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
        static Links links;
        CFrFeatureLogicalRouter::createInstance(CDeviceID(kDIDRouter, 0, 0), &links, CFrameID(CFrameID(), 68));
        return CFrFeatureLogicalRouter::instance()->getConnectionList(0);
    }();
    pugi::xml_document doc;
    nvxml::parseLatin1(doc, data, size);
    CNVXmlNodeRef parent(doc);
    const uint16_t reg = uint16_t(size % 100 == 99 ? 100 : size % 100);
    gRegisterTarget.set(reg, 0, 0);
    gNVLoadMode = int(size / 100 % 2);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeNVLoad;
    msg.mXmlElement = &parent;
    if (list->processMsg(msg) != kIOCSuccess) std::abort();
    if (msg.mHandlerStatus != (reg < CConnectionList::kRegisters ? 0 : 1)) std::abort();
    if (reg < CConnectionList::kRegisters && list->isRegisterEmpty(reg)) std::abort();
    for (uint32_t source = 1; source <= CConnectionList::kSources; source += 19)
        if (!list->storedName(99, source).empty() || !list->storedTakePart(99, source)) std::abort();
    std::string name, comment;
    bool valid = true;
    if (!list->readItem(99, name, comment, valid) || valid || !name.empty()) std::abort();
    return 0;
}
