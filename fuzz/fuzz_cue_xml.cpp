// Any bytes as an NV document loaded by a suite's cue into one register:
// the load must end, keep the active device in its range, and what it
// loaded must save and load back to the same register values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "emem/EMemReg.h"
#include "fuzz/QuietReports.h"
#include "machinecontrol/cue/CueAssignment.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"

namespace {

// No machines answer: every message is dropped.
class NoMachines : public CCueLinks {
public:
    uint32_t deliver(CFrameMsg&) override { return kIOCTargetNotResolved; }
    int surfaceMapID(int16_t) override { return 2; }
    void notifyFileChanged(uint32_t, uint32_t, uint32_t) override {}
};

CCue& cue() {
    static CCue* c = [] {
        quietReports();
        quietConsoleLines();
        static NoMachines links;
        return new CCue(CDeviceID(kDIDCue, 0, 0, 0), CFrameID(CFrameID(), 3), &links);
    }();
    return *c;
}

std::string state(CCue& c, uint32_t reg) {
    c.recallCue(reg);
    std::string all = std::to_string(c.getLink()) + std::to_string(c.getGang()) + std::to_string(c.getPlay()) + "/" +
                      std::to_string(c.getActiveDevice()) + "/" + std::to_string(c.isRegisterEmpty(reg));
    for (uint16_t a = 1; a <= CCue::kAssignments; ++a) all += " " + std::to_string(c.assignment(a).storedMachine(reg));
    return all;
}

void send(CCue& c, uint32_t type, CNVXmlNodeRef root) {
    CFrameMsg msg;
    msg.mOpType = type;
    msg.mXmlElement = &root;
    c.processMsg(msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    CCue& c = cue();
    const uint32_t reg = (uint32_t(data[0]) << 8 | data[1]) % 1100;
    gRegisterTarget.set(uint16_t(reg), 0, 0);
    gNVLoadMode = data[1] & 1;
    pugi::xml_document doc;
    if (!nvxml::parseLatin1(doc, data + 2, size - 2)) return 0;
    CNVXmlNodeRef root;
    root.reset(doc.document_element());
    send(c, kIOCOpTypeNVLoad, root);
    if (c.getActiveDevice() > 6) std::abort();
    if (reg >= kRegCount || c.isRegisterEmpty(reg)) return 0;
    const std::string loaded = state(c, reg);
    CNVXmlDoc& out = CNVXmlDoc::instance();
    out.newDocument("Cue");
    send(c, kIOCOpTypeNVSave, out.getRoot());
    send(c, kIOCOpTypeNVLoad, out.getRoot());
    if (state(c, reg) != loaded) std::abort();
    return 0;
}
