// Any bytes as one cycle's replies on the serial remote aux line, parsed
// on the application's tree by the controller's frame-start work; the
// first byte says how many silent frames follow (so panels go offline).
// Four serial panels are configured, one at an address beyond the line.
// Afterwards every panel record is one the controller can reach and the
// status message keeps its form.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemoteAuxCtrl.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "fuzz/TempDrive.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CRemoteAuxCtrl* ctrl = [] {
        makeTempDrive("remote-aux-replies");
        auto* root = new CSysResourceMgr();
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
        return root->getRemoteAuxCtrl();
    }();
    if (size < 1 || size > CRemoteAuxCtrl::kReceiveBytes + 1) return 0;
    const size_t n = size - 1;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(bytes, data + 1, n);
    ctrl->handOver(bytes, int32_t(n));
    std::free(bytes);
    ctrl->processResponses();
    for (int k = 0; k < (data[0] & 3); ++k) ctrl->processResponses();
    for (int a = 0; a < CRemoteAuxCtrl::kPanels; ++a) {
        const CRemoteAuxCtrl::PanelView p = ctrl->getPanel(a);
        check(p.requestState <= 2 && p.countdown >= -1 && p.countdown <= 3);
        check(p.lastBus <= CRemoteAuxCtrl::kMaxBusButton && p.activeBus <= 127);
    }
    uint8_t status[CRemoteAuxCtrl::kStatusBytes];
    ctrl->copyStatus(status);
    check(status[0] == 0xFF);
    return 0;
}
