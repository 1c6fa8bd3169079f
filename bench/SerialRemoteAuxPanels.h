// The serial remote aux benchmarks' line: 32 configured serial panels at
// addresses 0 to 31, and the replies of one cycle (each panel reports bus
// button 1 with no source button down).
#pragma once

#include <cstdint>
#include <vector>

#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemoteAuxCtrl.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

namespace benchsupport {

inline std::vector<uint8_t> configureSerialRemoteAuxPanels(CSysResourceMgr& root) {
    CPeripheralSetup& setup = root.getSystemConfig()->getPeripheralSetup();
    for (int i = 0; i < CRemoteAuxCtrl::kPanels; ++i) {
        auto* slot = static_cast<CRemAuxDevice*>(setup.getRemAuxDeviceAt(i));
        slot->getPanelTypeParam().set(0);
        slot->getPanelIDParam().set(int16_t(i));
        slot->getConfiguredParam().set(true);
    }
    std::vector<uint8_t> replies;
    for (int a = 0; a < CRemoteAuxCtrl::kPanels; ++a) replies.insert(replies.end(), {uint8_t(0x80 + a), 1, 0});
    return replies;
}

}  // namespace benchsupport
