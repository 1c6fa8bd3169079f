// The hardware layer keeps program-wide state (the image store's loader, the
// memory probe, the M/E boards' IO objects and their "SetDef" task, the
// crosspoint map's mapping, the image transfers and the bridge, the
// temperature banners, the power supplies and the fan board, the failure
// switches of the tests): a test that starts from it as at a restart may
// run in one process with others, in any order.
#pragma once

#include <cstdio>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/FanBoard.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "frame/api/HardwareSupport/XptMapImage.h"

namespace testsupport {

// Forgets that state; false, with a line naming it, when a task of it still
// runs after timeoutMs (its state is then kept, since the task uses it).
inline bool forgetHardwareAsAtARestart(uint32_t timeoutMs = 30000) {
    bool ended = true;
    if (!CControlProcessorBoard::forgetImageStoreLoader(timeoutMs)) {
        std::printf("between tests: the image store's loader still runs\n");
        ended = false;
    }
    if (!CFiMeIO::forgetForRestart(timeoutMs)) {
        std::printf("between tests: the SetDef task still runs\n");
        ended = false;
    }
    CXptMapImage::instance().forgetMapping();
    CFPGA_IOServices::forgetTransfers();
    CChassisInfoServices::forgetProbedMemory();
    CChassisInfoServices::forgetLatchedBootSwitch();
    CChassisInfoServices::forgetTemperatureBanners();
    CCorvantaNVConfigurationStorage::forgetForRestart();
    CPowerSupplySet::forgetForRestart();
    CCorvantaFanBoard::forgetForRestart();
    CCorvantaChassis::sFailCreate = false;
    CCorvantaChassis::sFailControlProcessor = false;
    CCorvantaChassis::sNoBoardImages = false;
    CVirtualBoard::sFailAllocation = false;
    return ended;
}

}  // namespace testsupport
