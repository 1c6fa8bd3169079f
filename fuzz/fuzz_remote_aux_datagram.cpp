// Any datagram from one of two configured network panels (the first byte
// picks the sender and whether a poll step and an update round follow)
// through the handler's dispatch on the application's tree, in a buffer of
// exactly its size; afterwards every panel record is one the handler can
// reach.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemoteAux32.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "fuzz/TempDrive.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const uint32_t kSenders[2] = {0x7F280001u, 0x7F280002u};  // 127.40.0.1 and .2

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CRemoteAux32* aux = [] {
        makeTempDrive("remote-aux-datagram");
        auto* root = new CSysResourceMgr();
        for (int i = 0; i < 2; ++i) {
            auto* slot =
                static_cast<CRemAuxDevice*>(root->getSystemConfig()->getPeripheralSetup().getRemAuxDeviceAt(i));
            slot->getIPAddrParam().set("127.40.0." + std::to_string(i + 1));
            slot->getPanelTypeParam().set(1);
            slot->getConfiguredParam().set(true);
            slot->setPanelOnline(true);
        }
        // Not started: no socket, so the updates are built and not sent.
        return new CRemoteAux32(CDeviceID(), ResourceMgr::instance(), root->getSystemConfig());
    }();
    if (size < 1 || size > CRemoteAux32::kReceiveBytes + 1) return 0;
    const uint8_t flags = data[0];
    const size_t n = size - 1;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(bytes, data + 1, n);
    aux->handleDatagram(bytes, uint32_t(n), kSenders[flags & 1]);
    std::free(bytes);
    if (flags & 2) aux->pollStep();
    if (flags & 4) aux->sendTallies();
    check(aux->getActivePanelCount() >= 0 && aux->getActivePanelCount() <= 2);
    for (int i = 0; i < 2; ++i) {
        const CRemoteAux32::PanelView p = aux->getPanel(i);
        check(p.requestState <= 2 && p.countdown >= -1 && p.countdown <= 3);
        check(p.selectedBusButton >= 1 && p.selectedBusButton <= 16);
        check(p.activeBus <= 127);
    }
    return 0;
}
