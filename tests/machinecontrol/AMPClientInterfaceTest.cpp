// The AMP send task over a recording client: what each queued operation
// runs, the order and pacing of the passes against the field count, the
// renewal schedule, the task's start and stop, and the closing after three
// missed responses, also with a physical machine as the owner.
#include "machinecontrol/amp/AMPClientInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "tests/machinecontrol/peers/RecordingAmpClient.h"

namespace {

using amptest::RecordingAmpClient;
using amptest::RecordingReport;
using amptest::SteppedFields;
using amptest::waitFor;
using Calls = std::vector<std::string>;

class AmpSendTask : public ::testing::Test {
protected:
    std::atomic<uint32_t> trace{kTraceErrors | kTraceInfo};
    RecordingReport report;
    RecordingAmpClient client{5, trace, "Vtr1", nullptr, &report};

    // Passes until both queues are empty; the number of passes.
    int drain() {
        int passes = 0;
        while (client.queuedCommands() + client.queuedQueries() > 0 && passes < 1000) {
            client.pass();
            ++passes;
        }
        return passes;
    }
};

TEST_F(AmpSendTask, EachOperationRunsItsSendWithTheItemsMembers) {
    const std::string longName(400, 'n');
    const struct {
        std::function<void(CAMPCommon&)> queue;
        Calls runs;
    } cases[] = {
        {[](CAMPCommon& c) { c.play(); }, {"sendPlay"}},
        {[](CAMPCommon& c) { c.variablePlayForward(-0.5f); }, {"sendVariablePlayReverse 0.5"}},
        {[](CAMPCommon& c) { c.variablePlayReverse(0.5f); }, {"sendVariablePlayReverse 0.5"}},
        {[](CAMPCommon& c) { c.variablePlayForward(1.5f); }, {"sendVariablePlayForward 1.5"}},
        {[](CAMPCommon& c) { c.shuttleReverse(2); }, {"sendShuttleReverse 2"}},
        {[](CAMPCommon& c) { c.shuttleForward(0); }, {"sendShuttleForward 0"}},
        {[](CAMPCommon& c) { c.cueToTimecode(300); }, {"sendCue 300 0"}},
        {[](CAMPCommon& c) { c.cueToMarkIn(20); }, {"sendCueToMarkIn 20"}},
        {[](CAMPCommon& c) { c.setOutPreset(40); }, {"sendOutPreset 40"}},
        {[](CAMPCommon& c) { c.loadClipToTime("Clip", 90); }, {"sendLoadClipToTime Clip 90"}},
        {[&](CAMPCommon& c) { c.loadClipToBeginning(longName.c_str()); },
         {"sendLoadClipToBeginning " + std::string(255, 'n')}},
        {[](CAMPCommon& c) { c.setRecordData("Take", 7); }, {"sendRecordData Take 7"}},
        {[](CAMPCommon& c) { c.setRecordDuration(50); }, {"sendRecordDuration 50", "sendRecord"}},
        {[](CAMPCommon& c) { c.setFolder("News"); }, {"sendSetFolder News"}},
        {[](CAMPCommon& c) { c.localDisable(); }, {"sendLocalDisable 0"}},
        {[](CAMPCommon& c) { c.setLoopMode(true); }, {"sendLoopMode 1"}},
        {[](CAMPCommon& c) { c.setGangId(3); }, {"sendGangId 3"}},
        {[](CAMPCommon& c) { c.stop(), c.eject(), c.rewind(), c.fastForward(); },
         {"sendStop", "sendEject", "sendRewind", "sendFastForward"}},
        {[](CAMPCommon& c) { c.stepForward(), c.stepReverse(); }, {"sendStepForward", "sendStepReverse"}},
        {[](CAMPCommon& c) { c.requestStatus(), c.requestTimecode(), c.setTimecodeMode(); },
         {"sendStatusSense", "sendTimecodeRequest", "sendTimecodeMode"}},
        {[](CAMPCommon& c) { c.requestFirstClip(), c.requestNextClip(), c.requestCurrentClip(); },
         {"sendFirstClipRequest", "sendNextClipRequest", "sendCurrentClipRequest"}},
        {[](CAMPCommon& c) { c.requestFirstFolder(), c.requestNextFolder(), c.requestCurrentFolder(); },
         {"sendFirstFolderRequest", "sendNextFolderRequest", "sendCurrentFolderRequest"}},
        {[](CAMPCommon& c) { c.requestDeviceName(); }, {"sendDeviceNameRequest"}},
        {[](CAMPCommon& c) { c.jogForward(1), c.jogReverse(1); }, {}},
    };
    for (const auto& c : cases) {
        client.clearCalls();
        c.queue(client);
        drain();
        EXPECT_EQ(client.calls(), c.runs) << (c.runs.empty() ? "" : c.runs.front());
    }
}

TEST_F(AmpSendTask, CommandsGoFirstAndQueriesArePacedByTheFieldCount) {
    client.requestStatus();
    client.play();
    client.pass();
    EXPECT_EQ(client.calls(), Calls{"sendPlay"});
    client.pass();
    EXPECT_EQ(client.calls(), (Calls{"sendPlay", "sendStatusSense"}));

    // Passes for n queued queries: all at once early in the frame's life or
    // with more than 30 waiting, else one per pass; without the field
    // interrupt only the backlog rule holds.
    const struct {
        bool interrupt;
        uint32_t fields;
        int queries;
        int passes;
    } cases[] = {
        {false, 0, 20, 20}, {false, 0, 31, 1}, {true, 10, 20, 1},
        {true, 7199, 20, 1}, {true, 7200, 20, 20}, {true, 10000, 40, 1},
    };
    for (const auto& c : cases) {
        std::unique_ptr<SteppedFields> fields;
        if (c.interrupt) {
            fields = std::make_unique<SteppedFields>();
            fields->step(c.fields);
        }
        for (int i = 0; i < c.queries; ++i) client.requestTimecode();
        EXPECT_EQ(drain(), c.passes) << c.fields << " fields, " << c.queries << " queries";
    }
}

TEST_F(AmpSendTask, ALongBacklogIsReportedUnderTheWarningBit) {
    for (uint32_t bits : {uint32_t(kTraceErrors), 0u}) {
        trace = bits;
        for (int i = 0; i < 120; ++i) client.requestTimecode();
        client.pass();
        EXPECT_EQ(client.queuedQueries(), 0u);
    }
    EXPECT_EQ(report.texts(), Calls{"3 AMP Ethernet Client(5): Status queue not emptied (120)."});
}

TEST_F(AmpSendTask, KeepsTheRenewalScheduleAcrossARollOver) {
    // Machine 5 falls due 46,200 fields after each multiple of 43,200.
    {
        SteppedFields fields;
        fields.step(50000);
        client.pass();
        EXPECT_EQ(client.renewalFieldCount(), 89400u);
        EXPECT_TRUE(report.texts().empty());
    }
    // A new interrupt counts from 0 again: the count went backwards.
    SteppedFields fields;
    fields.step(3);
    client.pass();
    EXPECT_EQ(client.renewalFieldCount(), 46200u);
    const Calls texts = report.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "2 AMP Ethernet Client(5): field count roll-over, renew at (46200).");
}

TEST_F(AmpSendTask, ThreeMissesStopTheServiceAndAskForTheClosingUntilStopped) {
    client.setMissed(3);
    client.play();
    client.requestStatus();
    client.pass();
    EXPECT_TRUE(client.calls().empty());
    EXPECT_EQ(client.queuedCommands() + client.queuedQueries(), 2u) << "queued items stay";

    // The running task repeats the closing while nothing stops it, whatever
    // the trace bits.
    trace = 0;
    ASSERT_EQ(client.connect(), 0);
    ASSERT_TRUE(waitFor([&] { return report.texts().size() >= 2; }));
    for (const std::string& text : report.texts())
        EXPECT_EQ(text, "4 AMP Protocol Client I/F (5): Connection closed due to no response");
    EXPECT_TRUE(client.calls().empty());
    client.setMissed(0);
    ASSERT_TRUE(waitFor([&] { return client.count("sendStatusSense") == 1; }));
    EXPECT_EQ(client.calls().front(), "sendPlay");
    client.close();
    EXPECT_FALSE(client.isSendTaskRunning());
}

// The start pushes the connect behind what is queued. The running task may
// take a query queued before the start, or between the start's own items,
// whenever its pass finds no command waiting: only each queue's own order
// is fixed.
TEST_F(AmpSendTask, StartQueuesTheConnectAndTheGangResetAndStopDisconnects) {
    trace = 0;
    client.requestStatus();
    client.play();
    ASSERT_EQ(client.connect(), 0);
    EXPECT_TRUE(client.isStarted());
    ASSERT_TRUE(waitFor([&] { return client.count("sendDeviceNameRequest") == 1; }));
    const Calls queries = {"sendStatusSense", "sendDeviceNameRequest"};
    Calls commands, queried;
    for (const std::string& call : client.calls())
        (std::find(queries.begin(), queries.end(), call) != queries.end() ? queried : commands).push_back(call);
    EXPECT_EQ(commands,
              (Calls{"sendPlay", "connectToServer", "sendDeviceTypeRequest", "sendGangId 15", "sendGangId 0"}));
    EXPECT_EQ(queried, queries);
    client.close();
    EXPECT_FALSE(client.isStarted());
    EXPECT_FALSE(client.isSendTaskRunning());
    EXPECT_EQ(client.calls().back(), "disconnectFromServer");
    EXPECT_TRUE(report.texts().empty()) << "connect is traced under bit 7 only";
}

// A physical machine of the Ethernet type with the recording client: the
// machine's polls reach the client's send task, and the missed responses
// make the machine close the client.
TEST(AmpClientOfAPhysicalMachine, PollsAreSentAndMissesCloseTheClient) {
    if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
    RecordingReport report;
    RecordingAmpClient* made = nullptr;
    CMachineProtocolFactory::Maker previous = CMachineProtocolFactory::install(
        6, [&](CSourceMachine& owner, const std::atomic<uint32_t>& trace, const ProtocolClientArgs& args) {
            auto client = std::make_unique<RecordingAmpClient>(args.machineNumber, trace, args.channelName.c_str(),
                                                               &owner, &report);
            made = client.get();
            return std::unique_ptr<CMachineProtocol>(std::move(client));
        });
    {
        CFrFeatureSrcMachinePool pool(CDeviceID(kDIDSystem, 9, 0, 0), CFrameID());
        CLogicalSrcMachine* logical = pool.getMachine(7);
        ASSERT_NE(logical, nullptr);
        CSourceMachine machine(logical, 7, "Server", "Vtr2", "", 0, 4, 6);
        logical->getChannel()->attachDevice(unownedDevice(&machine));
        ASSERT_TRUE(machine.start());
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(machine.isClientStarted());
        ASSERT_TRUE(waitFor([&] { return made->count("sendTimecodeRequest") > 0 && made->count("sendStatusSense") > 0; }));

        made->setMissed(3);
        // The client is marked closed before its task has stopped.
        ASSERT_TRUE(waitFor([&] { return !machine.isClientStarted() && !made->isSendTaskRunning(); }));
        EXPECT_EQ(made->calls().back(), "disconnectFromServer");
        ASSERT_FALSE(report.texts().empty());
        EXPECT_EQ(report.texts().front(), "4 AMP Protocol Client I/F (7): Connection closed due to no response");
        machine.close();
    }
    CMachineProtocolFactory::install(6, previous);
}

}  // namespace
