/*
 * Wires the simulated devices into one bus and PCI space, then configures the whole from the
 * settings. The constructor makes the connections without touching global state; install() makes
 * this frame the program's bus and PCI space and starts the field clock. setUpProgramFrame() adds
 * what the running program wants: EEPROM files, frame size, memory, plugged boards and far ends.
 * Bad far-end and server entries are reported on stderr and do not stop the set-up.
 */
#include "sim/FrameHardware.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "sim/Eeprom.h"
#include "platform/settings.h"

namespace sim {

// The slot windows go through the bus, since their boards' status
// registers answer what the boards see.
FrameHardware::FrameHardware() {
    bus.map(SlotWindows::kBase, SlotWindows::kSize, &slots);
    // Index 0 to 4 stands for slot 2 to 6, so slotConfig[0] and dsp[0] belong to slot 2.
    for (uint16_t i = 0; i < 5; ++i) {
        slots.setConfigBlock(static_cast<uint16_t>(i + 2), &slotConfig[i]);
        for (uint32_t d = 0; d < 2; ++d) slots.setDspPort(static_cast<uint16_t>(i + 2), d, &dsp[i][d]);
    }
    bus.map(ConfigBroadcastPort::kBase, FpgaConfigBlock::kSize, &broadcast);
    bus.mapRam(CpuBoardControl::kBase, CpuBoardControl::kSize, &cpuControl, cpuControl.words(), false);
    bus.map(CpuBoardStatus::kBase, CpuBoardStatus::kSize, &cpuStatus);
    cpuStatus.setSlotBoards(&boards);
    bus.map(Uart16550Block::kBase, Uart16550Block::kSize, &uarts);
    // The callback holds this object's address, so the frame must stay where it was built.
    cpuControl.setSerialAcknowledged([this](uint16_t bits) { uarts.acknowledged(bits); });
    bus.map(Genlock::kBase, Genlock::kSize, &genlock);
    bus.map(JtagPort::kBase, JtagPort::kSize, &jtag);
    bus.map(I2CLines::kBase, I2CLines::kSize, &i2c.lines);
    bus.map(kCpuFpgaPort, FpgaConfigBlock::kSize, &cpuFpgas);
    bus.map(XptMapBlock::kBase, XptMapBlock::kSize, &xpt);
    bus.map(kRamInputBase, kRamInputSize, &ramInput);
    bus.map(HalfMeBlock::kBase0, HalfMeBlock::kSize, &halfMe[0]);
    bus.map(HalfMeBlock::kBase1, HalfMeBlock::kSize, &halfMe[1]);
    bus.map(ImageStoreMailbox::kBase, ImageStoreMailbox::kSize, &mailbox);
    // Covers the tail of the mailbox block mapped just above, from kTextOffset to its end.
    bus.mapRam(ImageStoreMailbox::kBase + ImageStoreMailbox::kTextOffset,
               ImageStoreMailbox::kSize - ImageStoreMailbox::kTextOffset, mailbox.textArea(), mailbox.textWords());
    bus.map(SparseMemory::kBase, SparseMemory::kSize, &memory);
    // The bridge's register window is wherever the PCI set-up puts it.
    pci.add(&plx);
    bus.setFallback(&pci);
    irqLine.connect(cpuControl, plx);
}

FrameHardware::~FrameHardware() {
    // The field thread uses other parts of the frame, so it has to end before any member is
    // destroyed.
    fields.stopFreeRunning();
    // Another frame may have been installed since; its bus and PCI space are then left in place.
    if (hw::installedBus() == &bus) hw::installBus(nullptr);
    if (platform::installedPciConfigSpace() == &pci) platform::installPciConfigSpace(nullptr);
}

void FrameHardware::install() {
    bus.install();
    platform::installPciConfigSpace(&pci);
    // Last, so that the bus and PCI space are in place before the first field interrupt is raised.
    fields.startFreeRunning();
}

namespace {

// A new frame's chassis memory: ether0's address set on every interface and
// locally administered MAC addresses made from ether0's.
ShippedIdentity shippedIdentity() {
    ShippedIdentity id;
    // The addresses are stored in network byte order, hence htonl on each.
    id.ip = htonl(platform::settings::getIPv4("ether0_ip"));
    id.mask = htonl(platform::settings::getIPv4("ether0_mask"));
    id.gateway = htonl(platform::settings::getIPv4("ether0_gateway"));
    uint8_t mac[6] = {0x00, 0x10, 0xb0, 0x00, 0x00, 0x01};
    platform::settings::getMac("ether0_mac", mac);
    for (int set = 0; set < 2; ++set) {
        std::memcpy(id.mac[set], mac, 6);
        id.mac[set][0] = static_cast<uint8_t>((mac[0] | 0x02) & ~0x01);  // local, unicast
        // The two sets differ in the last byte: ending 01 gives 01 and 02. The sum wraps without a
        // carry, so FF gives FF and 00.
        id.mac[set][5] = static_cast<uint8_t>(mac[5] + set);
    }
    return id;
}

}  // namespace

void setUpProgramFrame(FrameHardware& hw) {
    hw.install();
    hw.mailbox.setRecording(false);  // the program's store keeps no history
    std::string folder = platform::settings::get("eeprom_dir");
    // attachFiles() stands first so that it runs whatever eeprom_erased says; that setting only
    // holds back the shipped contents. With no folder set, var/eeprom is used.
    if (hw.i2c.attachFiles(folder.empty() ? "var/eeprom" : folder) && !platform::settings::getBool("eeprom_erased"))
        hw.i2c.programAsShipped(shippedIdentity());
    std::string frame = platform::settings::get("sim_frame");
    if (frame != "large" && frame != "small")
        std::fprintf(stderr, "sim_frame: unknown frame '%s', a large frame is used\n", frame.c_str());
    // Compared with "small" alone, so an unknown name ends up as the large frame the message
    // announces.
    hw.cpuStatus.setLargeFrame(frame != "small");
    const long memory = platform::settings::getInt("frame_memory_bytes");
    // Accepts 1 byte up to 1 GiB; any other value is passed over silently and the installed size
    // stays as it was.
    if (memory > 0 && memory <= 0x40000000L) hw.memory.setInstalled(static_cast<uint32_t>(memory));
    for (const SlotBoards::Entry& e : SlotBoards::parseDescription(platform::settings::get("sim_boards")))
        hw.boards.plug(e.slot, e.id, e.version);
    if (platform::settings::getBool("uart_paced")) hw.uarts.setPacing(Uart16550Block::kRealTime);
    std::vector<std::string> bad;
    hw.farEnds.start(parseFarEnds(platform::settings::get("uart_far_ends"), &bad));
    for (const std::string& entry : bad)
        std::fprintf(stderr, "uart_far_ends: entry '%s' ignored (channel 2 to 9 = pty:path, tcp:port or telnet:port)\n",
                     entry.c_str());
    // The list is shared by both parsers; without this, rejected far ends would be reported again
    // as DDR servers.
    bad.clear();
    hw.ddrServers = makeDdrServers(parseDdrServers(platform::settings::get("sim_ddr_servers"), &bad),
                                   platform::settings::getBool("sim_ddr_trace"));
    for (const std::string& entry : bad)
        std::fprintf(stderr,
                     "sim_ddr_servers: entry '%s' ignored (address=name:channels 1 to 8[:clip|clip...[:page size]])\n",
                     entry.c_str());
}

FrameHardware& installFrameHardware() {
    // A static local is initialised once, even when first calls race, so later calls get the same
    // frame and the settings are not applied again. The frame is never deleted, so its destructor
    // does not run at exit; the field generator's own exit handler stops the thread.
    static FrameHardware* hwModel = [] {
        auto* h = new FrameHardware();  // lives for the program
        setUpProgramFrame(*h);
        return h;
    }();
    return *hwModel;
}

}  // namespace sim
