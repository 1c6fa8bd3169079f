// Any bytes as an NV document whose first element is loaded by a machine
// E-MEM sublevel into one register (from the first two bytes) and into the
// working buffer: the load must end, and what it loaded must save and load
// back to the same register values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "emem/EMemReg.h"
#include "fuzz/QuietReports.h"
#include "nv/NVXmlDoc.h"
#include "tests/machinecontrol/RecordingMachineSublevel.h"

namespace {

CRecordingMachineSublevel& sublevel() {
    static CRecordingMachineSublevel* s = [] {
        quietReports();
        quietConsoleLines();
        static ObjMap registry;
        auto* made = new CRecordingMachineSublevel(CDeviceID(kDIDMachine, 2, 1, 0), CFrameID(CFrameID(), 4), registry);
        made->mRecord = false;
        return made;
    }();
    return *s;
}

std::string stored(CRecordingMachineSublevel& s, const CEMemReg& reg) {
    return s.clipName().registerValue(reg) + "|" + std::to_string(s.timecode().registerValue(reg)) + "|" +
           std::to_string(s.cueTimecodeMode().registerValue(reg)) + "|" +
           std::to_string(s.shuttleRate().registerValue(reg)) + "|" +
           std::to_string(s.waitForDevice().registerValue(reg)) + std::to_string(s.stopped().registerValue(reg)) +
           std::to_string(s.loopEnable().registerValue(reg)) + std::to_string(s.loopDisable().registerValue(reg)) +
           std::to_string(s.cue().registerValue(reg));
}

void loadInto(CRecordingMachineSublevel& s, uint16_t reg, CNVXmlNodeRef element) {
    gRegisterTarget = CRegisterTarget();
    gRegisterTarget.set(reg, 0, 0);
    s.readRegisterXml(element);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    CRecordingMachineSublevel& s = sublevel();
    // 1004 and above, and 1023, as the E-MEM layer makes them.
    const CEMemReg reg(uint32_t(data[0]) << 8 | data[1], 0);
    pugi::xml_document doc;
    if (!nvxml::parseLatin1(doc, data + 2, size - 2)) return 0;
    CNVXmlNodeRef element;
    element.reset(doc.document_element());
    loadInto(s, kRegWorkingBuffer, element);
    loadInto(s, reg.mRegister, element);
    if (!reg.holdsValues()) return 0;
    // A register that loads, cues, plays, waits for and stops nothing does not
    // keep its cue timecode mode in the file.
    if (s.clipName().registerValue(reg) == " " && s.timecode().registerValue(reg) == 0 &&
        s.shuttleRate().registerValue(reg) == 0 && !s.waitForDevice().registerValue(reg) &&
        !s.stopped().registerValue(reg)) {
        s.cueTimecodeMode().setRegisterValue(reg, 0);
    }
    const std::string loaded = stored(s, reg);
    CNVXmlDoc& out = CNVXmlDoc::instance();
    out.newDocument("MachCntrolSublevel");
    gRegisterTarget.set(reg.mRegister, 0, 0);
    s.writeRegisterXml(out.getRoot());
    loadInto(s, reg.mRegister, out.getRoot());
    if (stored(s, reg) != loaded) std::abort();
    return 0;
}
