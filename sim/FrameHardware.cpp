#include "sim/FrameHardware.h"

#include "sim/Eeprom.h"

namespace sim {

FrameHardware::FrameHardware() {
    bus.map(CpuBoardControl::kBase, CpuBoardControl::kSize, &cpuControl);
    bus.map(CpuBoardStatus::kBase, CpuBoardStatus::kSize, &cpuStatus);
    bus.map(Genlock::kBase, Genlock::kSize, &genlock);
}

FrameHardware::~FrameHardware() {
    if (hw::installedBus() == &bus) hw::installBus(nullptr);
}

void FrameHardware::install() { hw::installBus(&bus); }

FrameHardware& installFrameHardware() {
    static FrameHardware* hwModel = [] {
        auto* h = new FrameHardware();  // lives for the program
        h->install();
        attachEepromFiles();
        return h;
    }();
    return *hwModel;
}

}  // namespace sim
