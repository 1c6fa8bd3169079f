#include "sim/FrameHardware.h"

#include <cstdio>

#include "sim/Eeprom.h"
#include "platform/settings.h"

namespace sim {

// The slot windows go through the bus, since their boards' status
// registers answer what the boards see.
FrameHardware::FrameHardware() {
    bus.map(SlotWindows::kBase, SlotWindows::kSize, &slots);
    bus.mapRam(CpuBoardControl::kBase, CpuBoardControl::kSize, &cpuControl, cpuControl.words(), false);
    bus.map(CpuBoardStatus::kBase, CpuBoardStatus::kSize, &cpuStatus);
    cpuStatus.setSlotBoards(&boards);
    bus.map(Genlock::kBase, Genlock::kSize, &genlock);
    bus.map(JtagPort::kBase, JtagPort::kSize, &jtag);
    bus.map(I2CLines::kBase, I2CLines::kSize, &i2c.lines);
    // The bridge's register window is wherever the PCI set-up puts it.
    pci.add(&plx);
    bus.setFallback(&pci);
}

FrameHardware::~FrameHardware() {
    if (hw::installedBus() == &bus) hw::installBus(nullptr);
    if (platform::installedPciConfigSpace() == &pci) platform::installPciConfigSpace(nullptr);
}

void FrameHardware::install() {
    bus.install();
    platform::installPciConfigSpace(&pci);
}

FrameHardware& installFrameHardware() {
    static FrameHardware* hwModel = [] {
        auto* h = new FrameHardware();  // lives for the program
        h->install();
        std::string folder = platform::settings::get("eeprom_dir");
        h->i2c.attachFiles(folder.empty() ? "var/eeprom" : folder);
        std::string frame = platform::settings::get("sim_frame");
        if (frame != "large" && frame != "small")
            std::fprintf(stderr, "sim_frame: unknown frame '%s', a large frame is used\n", frame.c_str());
        h->cpuStatus.setLargeFrame(frame != "small");
        for (const SlotBoards::Entry& e : SlotBoards::parseDescription(platform::settings::get("sim_boards")))
            h->boards.plug(e.slot, e.id, e.version);
        return h;
    }();
    return *hwModel;
}

}  // namespace sim
