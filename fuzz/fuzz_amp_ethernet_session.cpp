// A video server whose every reply comes from the input, cut into arrivals,
// through a whole session of the AMP Ethernet client: the connect, both
// polls, the transport, cue and folder commands with their status waits,
// the clip and folder lists and the current names, the loads, out preset,
// steps, recording and gang commands. Pauses are immediate; no field passes
// except that each gang status request steps 10, so a status wait ends when
// a poll fails (the input runs out) or completes and a gang wait after 60
// fields; nothing may read past a reply, loop for ever or crash.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "machinecontrol/physical/SourceMachine.h"
#include "tests/machinecontrol/peers/RecordingAmpClient.h"
#include "tests/machinecontrol/peers/MemorySocket.h"
#include "tests/machinecontrol/peers/TestEthernetClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto memory = std::make_unique<amptest::MemorySocket>();
    // Each arrival: a length byte, then that many bytes.
    for (size_t i = 0; i < size;) {
        const size_t n = data[i++];
        const size_t take = n < size - i ? n : size - i;
        memory->arrivals.emplace_back(reinterpret_cast<const char*>(data + i), take);
        i += take;
    }
    std::atomic<uint32_t> trace{0xFF};
    CReportInterface quiet;
    CSourceMachine machine(nullptr, 5, "srv", "Vtr1", "", 0, 4, 6);
    static amptest::SteppedFields fields;
    amptest::TestEthernetClient client(&trace, std::move(memory), &quiet, &machine);
    client.fields = &fields;
    client.fieldsPerPause = 0;
    client.connectToServer();
    client.sendStatusSense();
    client.sendTimecodeRequest();
    client.sendTimecodeMode();
    client.sendPlay();
    client.sendRecord();
    client.sendStop();
    client.sendFastForward();
    client.sendRewind();
    client.sendShuttleForward(1.0f);
    client.sendShuttleReverse(2.0f);
    client.sendVariablePlayForward(0.5f);
    client.sendVariablePlayReverse(0.0f);
    client.sendEject();
    client.sendCue(90, 0);
    client.sendCue(0xFFFFFFFFu, 0);
    client.sendCueToMarkIn(90);
    client.sendSetFolder("news");
    client.sendGangStatusRequest();
    client.sendGangInfoRequest();
    client.sendDeviceNameRequest();
    client.sendCurrentFolderRequest();
    client.sendCurrentClipRequest();
    client.sendFirstClipRequest();
    client.sendNextClipRequest();
    client.sendFirstFolderRequest();
    client.sendDeviceTypeRequest();
    client.sendLoadClipToTime("news/story", 305);
    client.sendLoadClipToBeginning("story");
    client.sendNextClip();
    client.sendOutPreset(100);
    client.sendStepForward();
    client.sendStepReverse();
    client.sendLoopMode(true);
    client.sendRecordData("news/take1", 305);
    client.sendRecordDuration(305);
    client.sendStripeTimecode("ab", 305);
    client.fieldsPerPause = 10;
    client.sendGangId(5);
    client.sendGangId(0);
    client.fieldsPerPause = 0;
    client.disconnectFromServer();
    if (client.currentClip().size() > 2 * 199 + 1 || client.currentFolder().size() > 199) std::abort();
    for (const std::string& name : client.clipList())
        if (name.size() > client.currentFolder().size() + 1 + 199) std::abort();
    for (const std::string& name : client.folderList())
        if (name.size() > 200) std::abort();
    if (client.getServerName().size() > 199) std::abort();
    return 0;
}
