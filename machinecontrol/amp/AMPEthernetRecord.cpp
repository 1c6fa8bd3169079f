// The AMP Ethernet client's recording with a clip name and a duration,
// timecode striping, copying a clip within its folder, and entering a gang of
// channels on the server.
#include <cstdio>
#include <string>

#include "machinecontrol/amp/AMPClipName.h"
#include "machinecontrol/amp/AMPEthernetClient.h"

void CAMPEthernetClient::sendRecordData(const char* name, uint32_t frames) {
    mClipReportEnabled.store(false);
    reportEntry("Set Record Data");
    const AMPClipName parts = ampSplitClipName(name ? name : "");
    // A folder refused, or a name with no clip token: nothing to record.
    if ((parts.hasFolder && !selectFolder(parts.folder)) || parts.clip.empty()) {
        mClipReportEnabled.store(true);
        return;
    }
    if (command("4041\n", nullptr, "Record w Data") != 0) return;
    char digits[9], head[32];
    positionDigits(frames, digits);
    const size_t length = parts.clip.size();
    std::snprintf(head, sizeof head, "AE02%.4x%s%.4x", unsigned(length + 6), digits, unsigned(length));
    const std::string text = head + ampHexName(parts.clip);
    if (command(text.c_str(), nullptr, "Record w Data 2") != 0) return;
    // "612021" asks for status byte 2 alone: it is the reply's first byte.
    statusWait("612021", "Record w Data 4", 1, 0, [](const uint8_t* status) { return (status[0] & 0x01) != 0; });
    mWaitTimer.cancel();
    mClipReportEnabled.store(true);
}

void CAMPEthernetClient::sendRecordDuration(uint32_t frames) {
    char digits[9], text[32];
    positionDigits(frames, digits);
    std::snprintf(text, sizeof text, "A41D%s", digits);
    command(text, "Set Record Duration", "Record Duration");
}

void CAMPEthernetClient::sendStripeTimecode(const char* name, uint32_t frames) {
    reportEntry("Stripe Timecode");
    const AMPClipName parts = ampSplitClipName(name ? name : "");
    if ((parts.hasFolder && !selectFolder(parts.folder)) || parts.clip.empty()) return;
    char digits[9], head[32];
    positionDigits(frames, digits);
    const size_t length = parts.clip.size();
    // The count is L + 7 as the command has always been built.
    std::snprintf(head, sizeof head, "AA2D%.4x%s%.4x", unsigned(length + 7), digits, unsigned(length));
    const std::string text = head + ampHexName(parts.clip);
    if (command(text.c_str(), nullptr, "Stripe Timecode") != 0) return;
    statusWait("612001", "Record w Data 3", 1, 0, [](const uint8_t* status) { return !(status[0] & 0x80); });
    mWaitTimer.cancel();
}

void CAMPEthernetClient::sendCopyClip(const char* source, const char* destination, int mode) {
    reportEntry("Copy Clip");
    const AMPClipName from = ampSplitClipName(source ? source : "");
    const std::string to = destination ? destination : "";
    AMPClipName target;
    if (to.find('/') != std::string::npos || from.hasFolder)
        target = ampSplitClipName(to.c_str());
    else
        target.clip = to;
    // Only within one named folder, and only between two clips.
    if (!from.hasFolder || from.folder != target.folder) return;
    if (from.clip.empty() || target.clip.empty()) return;
    static const char kModeLetters[] = {'S', 'D', 'M'};
    if (mode < 0 || mode > 2) {
        reportError("Copy Clip", -6);
        return;
    }
    if (!selectFolder(from.folder)) return;
    // The count, a zero word, the mode letter's code, then each clip as
    // its length and its bytes.
    const std::string fromHex = ampHexName(from.clip), toHex = ampHexName(target.clip);
    std::string text(32 + fromHex.size() + toHex.size(), '\0');
    const int length = std::snprintf(&text[0], text.size(), "AA19%.4x%.4x%.1x%.2x%s%.2x%s",
                                     unsigned(from.clip.size() + target.clip.size() + 6), 0u,
                                     unsigned(kModeLetters[mode]), unsigned(from.clip.size()), fromHex.c_str(),
                                     unsigned(target.clip.size()), toHex.c_str());
    text.resize(size_t(length));
    // Its failure shares the stripe command's error text.
    if (command(text.c_str(), nullptr, "Stripe Timecode") != 0) return;
    statusWait("612001", "Record w Data 3", 1, 0, [](const uint8_t* status) { return !(status[0] & 0x80); });
    mWaitTimer.cancel();
}

void CAMPEthernetClient::sendGangId(uint16_t id) {
    mGangMask.store(0);
    if (traced(kTraceInfo))
        ampReport().report(2, "AMP Ethernet Client (%u): Set Enter Gang ID :%u", unsigned(mMachineNumber), unsigned(id));
    // With the entry flag added it must fit one byte.
    if (id > 0x7F) {
        reportError("Gang ID", -6);
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "A132%.2x\n", unsigned(id ? (id | mGangFlag.load()) : 0));
    int length = 0;
    uint8_t* reply = nullptr;
    if (exchange(text, nullptr, "Gang ID", &length, &reply) != 0) return;
    const bool refused = length > 1 && reply[0] == 0x11 && reply[1] == 0x12;
    const bool unsupported = refused && length > 2 && (reply[2] & 0x01);
    delete[] reply;
    if (refused) {
        mGangingSupported.store(false);
        post(unsupported ? "Ganging not supported on AMP Server" : "Ganging command returned NAK on AMP Server");
        reportError("Gang ID", unsupported ? -4 : -2);
        return;
    }
    if (!waitForGangId(id)) {
        post("Ganging command not supported on AMP Server");
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client (%u): Gang ID - command timeout", unsigned(mMachineNumber));
        mGangingSupported.store(false);
        return;
    }
    if (id == 0) return;
    sendGangInfo();
    mGangingSupported.store(true);
    mGangMask.store(id);
}

void CAMPEthernetClient::sendGangInfo() {
    reportEntry("Set Enter Gang Info");
    mGangInfo.store(0xFFFF);
    command("A034", nullptr, "Set ganging info");
}
