// Any bytes as one cycle's replies on the serial remote aux line, as the
// running program takes them: the serial channel table opens the
// controller on a UART, the bytes come from the UART's far end, the
// controller's cycle reads them after sending the status and the poll, and
// its frame-start work parses them on the application's tree. The first
// byte says how many silent frames follow (so panels go offline) and
// whether the same bytes are handed over once more, as a second cycle
// before the frame start. Four serial panels are configured, one at an
// address beyond the line. Afterwards every panel record is one the
// controller can reach, and the line carried the status message and the
// poll in their form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemoteAuxCtrl.h"
#include "devices/serial/SerialChannels.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "fuzz/QuietReports.h"
#include "fuzz/TempDrive.h"
#include "hal/InterruptCtrl.h"
#include "sim/FrameHardware.h"
#include "tests/support/SerialSettings.h"

namespace {

constexpr int kChannel = 8;
constexpr uint32_t kInterface = (64u << 24) | 11u;  // serial remote aux interface 0

void check(bool condition) {
    if (!condition) std::abort();
}

struct World {
    sim::FrameHardware hw;
    CInterruptCtrl ctrl;
    testsupport::SerialSettings settings;
    CSysResourceMgr* root = nullptr;
    CRemoteAuxCtrl* aux = nullptr;
    CSerialPort* port = nullptr;
    World() {
        makeTempDrive("remote-aux-replies");
        hw.install();
        hw.fields.stopFreeRunning();
        hw.uarts.setPacing(sim::Uart16550Block::kUnpaced);
        ctrl.init(0xA08E0410);
        configureSerialChannels(&ctrl, 0xA08F0080, 0xA08E0414, 0);
        root = new CSysResourceMgr();
        const int16_t addresses[4] = {0, 5, 31, 0};
        for (int i = 0; i < 4; ++i) {
            auto* slot =
                static_cast<CRemAuxDevice*>(root->getSystemConfig()->getPeripheralSetup().getRemAuxDeviceAt(i));
            slot->getPanelTypeParam().set(0);
            slot->getPanelIDParam().set(addresses[i]);
            slot->getConfiguredParam().set(true);
        }
        static_cast<CRemAuxDevice*>(root->getSystemConfig()->getPeripheralSetup().getRemAuxDeviceAt(3))
            ->getPanelIDParam()
            .setRaw(40);
        aux = root->getRemoteAuxCtrl();
        check(ResourceMgr::instance()->assignDevice(CDeviceID(kInterface), kChannel, &settings));
        check(aux->isEnabled());
        port = getSerialPort(kChannel);
    }
    sim::Uart16550::FarEnd& far() { return hw.uarts.uart(kChannel - 2).farEnd(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    static World* w = new World();
    if (size < 1 || size > CRemoteAuxCtrl::kReceiveBytes + 1) return 0;
    const std::vector<uint8_t> replies(data + 1, data + size);
    if (!replies.empty()) w->far().write(replies);
    for (long spins = 0; w->port->getRxCount() < int32_t(replies.size()); ++spins) check(spins < 100000000);
    // The cycle, as the woken task runs it, then the frame start.
    w->aux->runCycle();
    if ((data[0] & 4) != 0 && !replies.empty()) w->aux->handOver(replies.data(), int32_t(replies.size()));
    w->aux->processResponses();
    for (int k = 0; k < (data[0] & 3); ++k) w->aux->processResponses();
    for (int a = 0; a < CRemoteAuxCtrl::kPanels; ++a) {
        const CRemoteAuxCtrl::PanelView p = w->aux->getPanel(a);
        check(p.requestState <= 2 && p.countdown >= -1 && p.countdown <= 3);
        check(p.lastBus <= CRemoteAuxCtrl::kMaxBusButton && p.activeBus <= 127);
    }
    uint8_t status[CRemoteAuxCtrl::kStatusBytes];
    w->aux->copyStatus(status);
    check(status[0] == 0xFF);
    // The cycle's status and poll reach the far end whole (the port's own
    // start-up byte may come before the first).
    static std::vector<uint8_t> line;
    for (long spins = 0; line.size() <= size_t(CRemoteAuxCtrl::kStatusBytes) || line.back() != CRemoteAuxCtrl::kPoll;
         ++spins) {
        check(spins < 100000000);
        const std::vector<uint8_t> more = w->far().read();
        line.insert(line.end(), more.begin(), more.end());
    }
    check(line.back() == CRemoteAuxCtrl::kPoll && line[line.size() - 1 - CRemoteAuxCtrl::kStatusBytes] == 0xFF);
    line.clear();
    return 0;
}
