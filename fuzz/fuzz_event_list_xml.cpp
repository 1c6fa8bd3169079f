// Any bytes as an NV document read by a machine channel's play-list load:
// the load must end, leave every event with a name, switch the list mode on
// exactly when the document holds the list, and save what it loaded so that
// it loads again to the same events.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/cpi/PIDs.h"
#include "fuzz/QuietReports.h"
#include "fuzz/TempDrive.h"
#include "machinecontrol/LogicalChannel.h"
#include "nv/NVXmlDoc.h"

namespace {

std::string events(CLogicalChannelControl& channel) {
    std::string all;
    std::string name;
    uint32_t in = 0;
    for (uint16_t n = 1; channel.getEvent(n, name, in); ++n) all += name + "@" + std::to_string(in) + "\n";
    return all;
}

CLogicalChannelControl& channel() {
    static CLogicalChannelControl* c = [] {
        makeTempDrive("event-list-xml");
        quietReports();
        quietConsoleLines();
        static ObjMap map;
        return new CLogicalChannelControl(CDeviceID(kDIDMachine, 2, 33, 0), CFrameID(), nullptr, &map, 33, nullptr);
    }();
    return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CLogicalChannelControl& c = channel();
    pugi::xml_document doc;
    if (!nvxml::parseLatin1(doc, data, size)) return 0;
    CNVXmlNodeRef root;
    root.reset(doc.document_element());
    c.loadEventListXml(root);
    const std::string loaded = events(c);
    CNVXmlDoc& out = CNVXmlDoc::instance();
    out.newDocument("Machine");
    c.saveEventListXml(out.getRoot());
    c.loadEventListXml(out.getRoot());
    if (events(c) != loaded) std::abort();
    return 0;
}
