// The AMP Ethernet client's clip loads (to a position and to the
// beginning, the previous and next clip) with the loaded-name check, the
// out preset, the frame steps and loop play.
#include <cstdio>
#include <string>

#include "machinecontrol/amp/AMPClipName.h"
#include "machinecontrol/amp/AMPEthernetClient.h"

namespace {

constexpr DWORD kLoadPollMs = 30;

bool cueComplete(const uint8_t* status) { return !(status[0] & 0x80) && (status[2] & 0x01); }

}  // namespace

void CAMPEthernetClient::loadClip(const char* name, bool toTime, uint32_t frames, bool checkName) {
    const char* kind = toTime ? "Clip Time" : "Clip Begin";
    const AMPClipName parts = ampSplitClipName(name);
    // A folder refused, or a name with no clip token: nothing to load.
    if ((parts.hasFolder && !selectFolder(parts.folder)) || parts.clip.empty()) {
        mClipReportEnabled.store(true);
        return;
    }
    if (command("4041\n", nullptr, (std::string(kind) + " 1").c_str()) != 0) return;
    const size_t length = parts.clip.size();
    char head[64];
    if (toTime) {
        char digits[9];
        positionDigits(frames, digits);
        std::snprintf(head, sizeof head, "4E14%.4x0E%.4x%s", unsigned(length + 7), unsigned(length), digits);
    } else {
        std::snprintf(head, sizeof head, "4A14%.4x%.4x", unsigned(length + 2), unsigned(length));
    }
    const std::string text = head + ampHexName(parts.clip);
    if (command(text.c_str(), nullptr, (std::string(kind) + " 2").c_str()) != 0) return;

    const eWaitEnd end = statusWait("612003", toTime ? "Status 1" : "Clip Status", 3, kLoadPollMs, cueComplete);
    if (end == kWaitComplete) {
        sendCurrentClipRequest();
        // The clip parts are compared: the same clip in another folder is
        // what was asked for.
        if (checkName && ampSplitClipName(mCurrentClip.c_str()).clip != parts.clip) {
            post((std::string("Error loading clip '") + name + "'").c_str());
            if (traced(kTraceErrors))
                ampReport().report(4, "AMP Ethernet Client (%u): %s 3 - Error loading clip:'%s'",
                                   unsigned(mMachineNumber), kind, name);
        }
    }
    mWaitTimer.cancel();
    mInPoint = toTime ? frames : 0;
    mClipReportEnabled.store(true);
    mOutPoint = 0;
    mCuePending = true;
    CTimecode position = mCurrentTimecode;
    position.setFieldCount(toTime ? int32_t(2u * frames) : 0);
    setPosition(position);
    sendCurrentFolderRequest();
    sendCurrentClipRequest();
}

void CAMPEthernetClient::sendLoadClipToTime(const char* name, uint32_t frames) {
    mClipReportEnabled.store(false);
    reportEntry("Load Clip To Time");
    loadClip(name ? name : "", true, frames, true);
}

void CAMPEthernetClient::sendLoadClipToBeginning(const char* name) {
    mClipReportEnabled.store(false);
    reportEntry("Load Clip To Beginning");
    if (!name || !*name) return;
    loadClip(name, false, 0, true);
}

// The server's own names for its neighbours never match the clip it then
// loads: no name check.
void CAMPEthernetClient::sendPreviousClip() {
    mClipReportEnabled.store(false);
    reportEntry("Load Clip To Beginning");
    loadClip("*PREV*", false, 0, false);
}

void CAMPEthernetClient::sendNextClip() {
    mClipReportEnabled.store(false);
    reportEntry("Load Clip To Beginning");
    loadClip("*NEXT*", false, 0, false);
}

void CAMPEthernetClient::sendOutPreset(uint32_t frames) {
    char digits[9], text[32];
    positionDigits(frames, digits);
    std::snprintf(text, sizeof text, "4415%s\n", digits);
    if (command(text, "Set Out Preset", "Out Preset") != 0) return;
    statusWait("612004", "Status 1", 4, kLoadPollMs,
               [](const uint8_t* status) { return !(status[0] & 0x80) && (status[3] & 0x02); });
    mOutPoint = frames;
    mWaitTimer.cancel();
}

void CAMPEthernetClient::sendStepForward() {
    reportEntry("Jog Forward");
    const uint32_t frame = uint32_t(mCurrentTimecode.mFieldCount / 2);
    if (mCuePending && mOutPoint > 0 && mTransportState.load() == kMachineStateStopped && frame == mOutPoint - 1)
        sendCue(frame, 0);
    command("241100000002", nullptr, "Step Fwd");
}

void CAMPEthernetClient::sendStepReverse() {
    reportEntry("Jog Reverse");
    const uint32_t frame = uint32_t(mCurrentTimecode.mFieldCount / 2);
    if (mCuePending && mInPoint > 0 && mTransportState.load() == kMachineStateStopped && frame == mInPoint)
        sendCue(frame, 0);
    // The error name is the system's own spelling.
    command("242100000002", nullptr, "Setp Rev");
}

void CAMPEthernetClient::sendLoopMode(bool on) {
    char text[16];
    std::snprintf(text, sizeof text, "4142%.2x\n", on ? 1u : 0u);
    command(text, on ? "Set Loop Mode :ON." : "Set Loop Mode :OFF.", "Loop Mode");
}
