// Bytes from the router in any split into the interpreter's receive
// handling: framing, reassembly, checksums and every reply parser. After
// each input the stream must still carry a good message: nothing may have
// written past the pending message or left the reassembly stuck.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "fuzz/QuietReports.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"

namespace {

class Links : public CRouterConfigLinks {
public:
    virtual ~Links() = default;
    std::string getPrimaryAddress() override { return ""; }
    std::string getSecondaryAddress() override { return ""; }
    int16_t getInputType(uint32_t source) override { return source == 5 || source == 96 ? 0 : 6; }
    std::string getDestinationName(uint32_t source) override { return source == 5 ? "DESTA" : "D96"; }
    bool isOnAir(uint32_t source) override { return source == 5; }
    void setDestinationError(uint32_t, bool) override {}
    uint16_t findSourceByDestination(const std::string& d) override {
        return d == "DESTA" ? 5 : d == "D96" ? 96 : 0;
    }
    void setRouterSourceName(uint16_t, const std::string&) override {}
    bool isMultiSuitesOn() override { return false; }
    void setRMemSourcePreview(uint32_t, const std::string&) override {}
    void notifyFileChanged(uint32_t, uint32_t, uint32_t) override {}
    uint32_t deliver(CFrameMsg&) override { return kIOCFail; }
};

std::string framed(const std::string& text) {
    std::string body = "N0" + text;
    uint8_t sum = 0;
    for (unsigned char c : body) sum = uint8_t(sum + c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", unsigned(uint8_t(-sum)));
    return "\x01" + body + digits + "\x04";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    static CFrFeatureLogicalRouter* router = [] {
        // The bad-checksum line is printed for every such message.
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
        static Links links;
        CFrFeatureLogicalRouter::createInstance(CDeviceID(kDIDRouter, 0, 0), &links, CFrameID(CFrameID(), 68));
        return CFrFeatureLogicalRouter::instance();
    }();
    RouterInterpreter& in = router->getInterpreter();
    router->resetSources();
    router->takeQueuedCommands();
    // The first byte picks the size of the reads.
    const size_t chunk = size ? 1 + data[0] % 97 : 1;
    std::vector<char> bytes(data + (size ? 1 : 0), data + size);
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        const size_t n = bytes.size() - at < chunk ? bytes.size() - at : chunk;
        in.handleBytes(&bytes[at], n);
    }
    // An EOT ends what is pending (or is bad data and clears it); then a
    // good acknowledgement enable must step the message state machine.
    std::string end = "\x04";
    in.handleBytes(&end[0], end.size());
    const uint64_t before = router->getStepCount();
    std::string good = framed("KB\tE\tON");
    if (!in.handleBytes(&good[0], good.size()) || router->getStepCount() != before + 1) std::abort();
    return 0;
}
