// The disk-recorder client in the application: the root's master client
// opens the kit, the system's start finds the servers through the
// availability task, and a machine of the pool bound to a server channel
// takes the channel's list, states and the configuration's control delay.
#include <gtest/gtest.h>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/PeripheralSetup.h"
#include "config/SrcMachineConfig.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "tests/frame/api/DDRControl/protocolclient/DdrFixture.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"

using namespace ddrtest;
using testsupport::StdoutCapture;
using testsupport::waitUntil;

TEST(DdrInTheFrame, StartFindsServersAndAMachineBindsToItsChannel) {
    CSimDdrServer server(deckAddress());
    server.addChannel("Deck-2", 8, 1);
    server.setClips("Deck-2", {"Alpha", "Bravo"});
    CSysResourceMgr::sConnectionWaitMs = 0;
    testsupport::FrameProgramHooks hooks;
    std::unique_ptr<CSysResourceMgr> root;
    {
        StdoutCapture out;
        root.reset(new CSysResourceMgr());
        root->startSystem();
        EXPECT_TRUE(out.waitFor("Server : Deck-2 at 10.0.0.7 iAvail 1  responded\n"));
    }
    ASSERT_NE(root->getAvailabilityTask(), nullptr);
    EXPECT_TRUE(root->getAvailabilityTask()->isRunning());

    // Machine 5's configuration gives the control delay.
    auto* config = dynamic_cast<CSrcMachineConfig*>(root->getSystemConfig()->getPeripheralSetup().getSrcMachine(5));
    ASSERT_NE(config, nullptr);
    CPISetData delay(kPIDDveControlDelay, config->getDID().getIDValue(), kSetCmdAbs, true);
    delay.setUInt16(3);
    config->setAbs(&delay);
    ASSERT_EQ(config->getControlDelay(), 3u);

    CLogicalSrcMachine* machine = root->getSrcMachinePool()->getMachine(5);
    ASSERT_NE(machine, nullptr);
    CLogicalChannelControl* channel = machine->getChannel();
    {
        DeckClient client(machine, 5, "Deck-2", deckAddress());
        channel->attachDevice(unownedDevice(&client));
        {
            StdoutCapture quiet;
            client.open();
        }
        ASSERT_GE(client.getChannelSlot(), 0);
        EXPECT_EQ(channel->getClipCount(), 2u);
        auto* status = dynamic_cast<CParamUInt16*>(channel->findParam(kPIDDeviceStatus));
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->get(), 3u);

        // The field task's reading at 10:00:00:00, 25 frames: the start is
        // timed two frames on (a delay of 3 fields).
        server.clearLog();
        client.mFrameReading = true;
        root->writeReferenceTimeCode(1800000, 50);
        client.play();
        EXPECT_EQ(server.log(), std::vector<std::string>{"55 900002"});

        ddrkit::postStatus(29, client.getChannelSlot(), 0x10000000, 4, deckAddress());
        auto* position = dynamic_cast<CParamUInt32*>(channel->findParam(kPIDCurrTimeCode));
        ASSERT_NE(position, nullptr);
        EXPECT_TRUE(waitUntil([&] { return position->get() == 900000u; }));
        client.close();
        EXPECT_EQ(status->get(), 0u);
        channel->detachDevice();
    }
    root.reset();
}
