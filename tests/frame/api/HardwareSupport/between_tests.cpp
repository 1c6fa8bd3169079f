// The hardware layer keeps program-wide state (the image store's loader, the
// memory probe, the M/E boards' IO objects and their "SetDef" task, the
// crosspoint map's mapping, the image transfers and the bridge, the
// temperature banners, the failure switches of the tests): each test of
// this program starts from it as at a restart, so the tests run in one
// process, in any order.
#include <gtest/gtest.h>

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

namespace {

class AsAtARestart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (!CControlProcessorBoard::forgetImageStoreLoader(30000))
            std::printf("between tests: the image store's loader still runs\n");
        if (!CFiMeIO::forgetForRestart(30000)) std::printf("between tests: the SetDef task still runs\n");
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
    }
};

const bool gInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new AsAtARestart);
    return true;
}();

}  // namespace
