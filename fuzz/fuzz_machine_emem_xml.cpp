// Any bytes as an NV document whose first element is loaded by a machine
// E-MEM sublevel into one register (from the first two bytes) and into the
// working buffer: the load must end, and what it loaded must save and load
// back to the same register values. An external machine's level and a
// cue's machine sublevel load the same element, and their own values must
// come back the same way.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "emem/EMemReg.h"
#include "fuzz/QuietReports.h"
#include "machinecontrol/Cue.h"
#include "machinecontrol/emem/CurrentMachineEMemSubLevel.h"
#include "machinecontrol/emem/OstrelaControlEMemLevel.h"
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

COstrelaControlEMemLevel& machineLevel() {
    static COstrelaControlEMemLevel* level = [] {
        sublevel();
        static ObjMap registry;
        return new COstrelaControlEMemLevel(CDeviceID(kDIDMachine, 2, 2, 0), CFrameID(CFrameID(), 2), registry);
    }();
    return *level;
}

CCurrentMachineEMemSubLevel& cueSublevel() {
    static CCue* cue = [] {
        sublevel();
        return new CCue(CDeviceID(kDIDCue, 0, 0, 0), CFrameID());
    }();
    return cue->sublevel();
}

std::string ownValues(COstrelaControlEMemLevel& l, const CEMemReg& reg) {
    return std::to_string(l.gangDevice().registerValue(reg)) + "|" + std::to_string(l.gangEnable().registerValue(reg)) +
           std::to_string(l.gangDisable().registerValue(reg)) + "|" +
           std::to_string(l.gangedCount().registerValue(reg)) + "|" + std::to_string(l.gangedLow().registerValue(reg)) +
           "|" + std::to_string(l.gangedHigh().registerValue(reg));
}

std::string ownValues(CCurrentMachineEMemSubLevel& c, const CEMemReg& reg) {
    return std::to_string(c.getCueRegNum().registerValue(reg)) + "|" +
           std::to_string(c.getCueRegEnable().registerValue(reg));
}

// The element into the working buffer and the register; the object's own
// values of the register must survive a save and a load.
template <class Level>
void roundTrip(Level& level, const CEMemReg& reg, CNVXmlNodeRef element) {
    gRegisterTarget = CRegisterTarget();
    gRegisterTarget.set(kRegWorkingBuffer, 0, 0);
    level.readRegisterXml(element);
    gRegisterTarget.set(reg.mRegister, 0, 0);
    level.readRegisterXml(element);
    if (!reg.holdsValues()) return;
    const std::string loaded = ownValues(level, reg);
    CNVXmlDoc& out = CNVXmlDoc::instance();
    out.newDocument("MachCntrolSublevel");
    gRegisterTarget.set(reg.mRegister, 0, 0);
    level.writeRegisterXml(out.getRoot());
    gRegisterTarget.set(reg.mRegister, 0, 0);
    level.readRegisterXml(out.getRoot());
    if (ownValues(level, reg) != loaded) std::abort();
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
    roundTrip(machineLevel(), reg, element);
    roundTrip(cueSublevel(), reg, element);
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
