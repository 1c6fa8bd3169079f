// The AMP Ethernet client's transport, cue and folder commands with their
// status waits, and its gang-state and device-name requests.
#include <cstdio>
#include <cstring>
#include <string>

#include "machinecontrol/amp/AMPClipName.h"
#include "machinecontrol/amp/AMPEthernetClient.h"

// ---- helpers ----

void CAMPEthernetClient::armWait() {
    // The old time-out is cleared before the timer is armed; left set, it would end the new wait
    // at its first test.
    mWaitTimedOut.reset();
    mWaitTimer.arm(kStatusWaitFields, false, nullptr, 0, 0);
}

// Returns the status bytes that follow the reply's two leading bytes. With count 3 and a reply of
// 4 bytes, bytes[0] and bytes[1] come from reply[2] and reply[3], and bytes[2] reads 0. On failure
// bytes is left unwritten, so callers must test the result first.
bool CAMPEthernetClient::pollStatus(const char* text, const char* errorName, uint8_t* bytes, int count) {
    int length = 0;
    uint8_t* reply = nullptr;
    if (exchange(text, nullptr, errorName, &length, &reply) != 0) return false;
    for (int i = 0; i < count; ++i) bytes[i] = i + 2 < length ? reply[i + 2] : 0;
    delete[] reply;
    return true;
}

// Four bytes at two hex digits each make 8 characters, and the ninth place in out holds the
// terminator. Rate and drop-frame flag come from the current timecode, so the same frame count can
// give other digits once these change.
void CAMPEthernetClient::positionDigits(uint32_t frames, char out[9]) const {
    uint8_t field[4];
    serialpacket::positionField(frames, mCurrentTimecode.mRate, mCurrentTimecode.mDropFrame, field);
    std::snprintf(out, 9, "%.2x%.2x%.2x%.2x", field[0], field[1], field[2], field[3]);
}

// Does something only while a cue is pending and the machine is stopped. A point of 0 counts as
// not set and prevents the re-cue. Without testPosition the re-cue happens wherever the machine
// stands.
void CAMPEthernetClient::recueBeforeMove(bool forward, bool testPosition) {
    if (!mCuePending || mTransportState.load() != kMachineStateStopped) return;
    // The position counts two fields a frame: field 998 or 999 is frame 499.
    const uint32_t frame = uint32_t(mCurrentTimecode.mFieldCount / 2);
    if (forward) {
        // The out point is exclusive: with mOutPoint 500 the last frame is 499, and only there
        // does a tested forward move re-cue.
        if (mOutPoint == 0 || (testPosition && frame != mOutPoint - 1)) return;
    } else {
        if (mInPoint == 0 || (testPosition && frame != mInPoint)) return;
    }
    gangCue();
}

// A wait that expires or is stopped also returns true, so callers treat it like a finished cue;
// only a failed poll gives false. The caller arms the timer beforehand and cancels it afterwards.
bool CAMPEthernetClient::waitForCue() {
    for (;;) {
        uint8_t status[3];
        if (!pollStatus("612003", "Status 1", status, 3)) return false;
        const bool complete = !(status[0] & 0x80) && (status[2] & 0x01);
        if (waitExpired() || stopRequested()) return true;
        waitPause(kStatusPollMs);
        // Completion is acted on only after the pause, so a finished cue gets one more poll
        // interval before the next command.
        if (complete) return true;
    }
}

// ---- plain commands ----

void CAMPEthernetClient::sendTimecodeMode() {
    int mode;
    switch (mTimecodeMode.load()) {
        case 1:
        case 3: mode = 0x00; break;
        case 2: mode = 0x02; break;
        case 4:
        case 7:
        case 8: mode = 0x01; break;
        // No mode byte is defined for any other mode: nothing is sent.
        default: return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "4136%.2x\n", mode);
    command(text, "Set Timecode Mode", "Set Time Code");
}

void CAMPEthernetClient::sendPlay() {
    // The entry is reported here and not by command(), so that it precedes whatever the re-cue
    // does.
    reportEntry("Play Clip");
    recueBeforeMove(true, true);
    command("2001", nullptr, "Play");
}

void CAMPEthernetClient::sendRecord() { command("2002", "Record", "Record"); }
void CAMPEthernetClient::sendStop() { command("2000", "Stop", "Stop"); }

void CAMPEthernetClient::sendFastForward() {
    reportEntry("Fast Forward");
    recueBeforeMove(true, true);
    command("2010", nullptr, "Fast Forward");
}

void CAMPEthernetClient::sendRewind() {
    reportEntry("Rewind");
    recueBeforeMove(false, true);
    command("2020", nullptr, "Rewind");
}

// The speed commands: text, entry and error names, and the re-cue test.
struct CAMPEthernetClient::SpeedCommand {
    // Must hold exactly one conversion for an unsigned value, the speed byte: a byte of 0x40 turns
    // "2113%.2x\n" into "211340" and a newline.
    const char* format;
    const char* entry;
    const char* error;
    bool forward;
    // False for the two shuttles, which re-cue from any position.
    bool testPosition;
};

void CAMPEthernetClient::sendSpeedCommand(const SpeedCommand& c, float speed) {
    char text[16];
    std::snprintf(text, sizeof text, c.format, unsigned(serialpacket::speedByte(speed)));
    reportEntry(c.entry);
    recueBeforeMove(c.forward, c.testPosition);
    command(text, nullptr, c.error);
}

void CAMPEthernetClient::sendShuttleForward(float speed) {
    static const SpeedCommand kCommand{"2113%.2x\n", "Shuttle", "Shuttle Fwd", true, false};
    sendSpeedCommand(kCommand, speed);
}

void CAMPEthernetClient::sendShuttleReverse(float speed) {
    static const SpeedCommand kCommand{"2123%.2x\n", "Shuttle Reverse", "Shuttle Rev", false, false};
    sendSpeedCommand(kCommand, speed);
}

void CAMPEthernetClient::sendVariablePlayForward(float speed) {
    static const SpeedCommand kCommand{"2112%.2x\n", "Variable Play Forward", "Variable Play Fwd", true, true};
    sendSpeedCommand(kCommand, speed);
}

void CAMPEthernetClient::sendVariablePlayReverse(float speed) {
    static const SpeedCommand kCommand{"2122%.2x\n", "Variable Play Reverse", "Variable Play Rev", false, true};
    sendSpeedCommand(kCommand, speed);
}

// ---- commands with a status wait ----

void CAMPEthernetClient::sendEject() {
    // Clip reports stay off while the eject runs and come back once the wait ends, whether by
    // completion, time-out, stop or a failed poll.
    mClipReportEnabled.store(false);
    if (command("200f", "Eject", "Eject") != 0) return;
    armWait();
    for (;;) {
        uint8_t status[1];
        if (!pollStatus("612001", "Eject status", status, 1)) break;
        if (!(status[0] & 0x80) || waitExpired() || stopRequested()) break;
        waitPause(kStatusPollMs);
    }
    mWaitTimer.cancel();
    mClipReportEnabled.store(true);
}

void CAMPEthernetClient::sendCue(uint32_t frames, int flag) {
    // Frame 0 always takes the form without a position, "2031", whatever flag was passed.
    if (frames == 0) flag = 1;
    // All ones asks for the clip's end, held in fields and halved to frames: 1000 fields give
    // frame 500.
    if (frames == 0xFFFFFFFFu) frames = mClipEnd / 2;
    reportEntry("Cue Clip");
    // Armed before the command goes out, so the exchange itself uses up part of the 300 fields.
    armWait();
    char text[32];
    if (flag) {
        std::snprintf(text, sizeof text, "2031\n");
    } else {
        char digits[9];
        positionDigits(frames, digits);
        std::snprintf(text, sizeof text, "2431%s\n", digits);
    }
    // A failed command or poll leaves the cue pending, whereas the ganged cue's flag below is
    // cleared in every case.
    if (command(text, nullptr, "Cue") == 0 && waitForCue()) mCuePending = false;
    mWaitTimer.cancel();
    mGangedCuePending.store(false);
}

void CAMPEthernetClient::sendCueToMarkIn(uint32_t frames) {
    if (command("4041\n", "Cue Clip to mark-in", "Cue to mark-in") != 0) return;
    armWait();
    char digits[9], text[32];
    positionDigits(frames, digits);
    std::snprintf(text, sizeof text, "4414%s\n", digits);
    if (command(text, nullptr, "Cue to mark-in") != 0) {
        mWaitTimer.cancel();
        return;
    }
    if (!waitForCue()) {
        mWaitTimer.cancel();
        return;
    }
    // In point, pending cue and position change only after both commands and the wait have
    // succeeded, so a failure leaves the earlier state whole.
    mInPoint = frames;
    mCuePending = true;
    CTimecode position = mCurrentTimecode;
    // Frames become fields: frame 100 sets field 200.
    position.setFieldCount(int32_t(2u * frames));
    setPosition(position);
    mWaitTimer.cancel();
}

// A null name is sent as an empty one.
void CAMPEthernetClient::sendSetFolder(const char* name) { selectFolder(name ? name : ""); }

bool CAMPEthernetClient::selectFolder(const std::string& folder) {
    // A longer name would not fit the command: refused before anything
    // is sent or changed.
    if (folder.size() > kMaxFolderName) {
        reportError("Folders", -6);
        return false;
    }
    mFolderReportEnabled.store(false);
    char lengths[16];
    // The first length counts the second length's two bytes as well: a four-letter name gives
    // "00060004", then its hex digits.
    std::snprintf(lengths, sizeof lengths, "%.4x%.4x", unsigned(folder.size() + 2), unsigned(folder.size()));
    const std::string text = std::string("A20E") + lengths + ampHexName(folder);
    // True here means only that the name was not refused; a failed exchange is reported by
    // command() and not through the result.
    if (command(text.c_str(), "Set Folder", "Folders") != 0) return true;
    armWait();
    for (;;) {
        // Unlike the eject, this wait pauses before its first poll.
        waitPause(kStatusPollMs);
        uint8_t status[1];
        if (!pollStatus("612001", "Status 1", status, 1)) {
            mWaitTimer.cancel();
            return true;
        }
        if (!(status[0] & 0x80) || waitExpired() || stopRequested()) break;
    }
    mWaitTimer.cancel();
    mFolderReportEnabled.store(true);
    return true;
}

// ---- gang state and device name ----

void CAMPEthernetClient::sendGangStatusRequest() {
    int length = 0;
    uint8_t* reply = nullptr;
    if (exchange("A033", "Get Gang Status", "Get Ganging", &length, &reply) != 0) return;
    // The low four bits of the first byte after the two leading ones; a shorter reply stores 0.
    mReportedGangId.store(uint16_t((length > 2 ? reply[2] : 0) & 0x0F));
    delete[] reply;
}

void CAMPEthernetClient::sendGangInfoRequest() {
    int length = 0;
    uint8_t* reply = nullptr;
    if (exchange("A035", "Get Gang Info", "Get Gang Info", &length, &reply) != 0) return;
    mGangInfo.store(uint16_t(reply[0] & 0x0F));
    delete[] reply;
}

void CAMPEthernetClient::sendDeviceNameRequest() {
    int length = 0;
    uint8_t* reply = nullptr;
    if (exchange("A02C", "Get Device Name", "Device Name", &length, &reply) != 0) return;
    // The reply is released right after this call, so the name has to be taken during it.
    acceptDeviceName(reply, length);
    delete[] reply;
}
