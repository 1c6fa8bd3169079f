/*
 * Opens a transport and then a channel to the AMP server, exchanges commands as hexadecimal text
 * and turns the polled replies into status and position. The polls and command() go through
 * exchange into executeCommand, which does the tracing and counts missed responses for the send
 * task. openLink and closeLink keep mServerConnected and mChannelOpen in step with the link, whose
 * channel lives inside the transport: it is opened second and closed first.
 */
#include "machinecontrol/amp/AMPEthernetClient.h"

#include <cstdio>
#include <cstring>

#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/FieldInterrupt.h"
#include "hal/MainHal.h"
#include "machinecontrol/physical/SourceMachine.h"

namespace {

void copyName(char (&field)[CAMPEthernetClient::kNameSize], const char* name) {
    // Cut at 79 characters, as the physical machine cuts its names.
    std::snprintf(field, sizeof field, "%s", name ? name : "");
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

CAMPEthernetClient::CAMPEthernetClient(CSourceMachine* owner, uint16_t machineNumber, const char* serverName,
                                       const char* channelName, const char* secondChannelName,
                                       uint32_t serverAddress, uint32_t timecodeMode,
                                       std::atomic<uint32_t>* traceFlags, CReportInterface* report)
    : CAMPEthernetLink(owner, machineNumber, traceFlags, "AMPProtocolSendTask", channelName, 2, report),
      mServerAddress(serverAddress) {
    initialise(serverName, channelName, secondChannelName, timecodeMode);
}

CAMPEthernetClient::CAMPEthernetClient(CSourceMachine* owner, uint16_t machineNumber, const char* serverName,
                                       const char* channelName, const char* secondChannelName,
                                       uint32_t serverAddress, uint32_t timecodeMode,
                                       std::atomic<uint32_t>* traceFlags, std::unique_ptr<CSocketInterface> socket,
                                       CReportInterface* report)
    : CAMPEthernetLink(owner, machineNumber, traceFlags, "AMPProtocolSendTask", channelName, 2, std::move(socket),
                       report),
      mServerAddress(serverAddress) {
    initialise(serverName, channelName, secondChannelName, timecodeMode);
}

void CAMPEthernetClient::initialise(const char* serverName, const char* channelName, const char* secondChannelName,
                                    uint32_t timecodeMode) {
    mTimecodeMode.store(timecodeMode);
    // The names are copied into this class's own arrays, so the caller's strings may go after
    // construction. This mServerName is what connectTransport is given; the base class keeps a
    // separate private one for the name the server reports.
    copyName(mServerName, serverName);
    copyName(mChannelName, channelName);
    copyName(mSecondChannelName, secondChannelName);
}

CAMPEthernetClient::~CAMPEthernetClient() {
    // The send task runs this class's operations: it ends (disconnecting on
    // its way out) before any member goes, and no ganged cue finds us after.
    stopControlTask(nullptr);
    leaveServer();
    // A wait ended by a stop request returns with its timer still armed.
    mWaitTimer.cancel();
}

// ---- seams ----

void CAMPEthernetClient::pause(DWORD ms) { Sleep(ms); }

void CAMPEthernetClient::waitPause(DWORD ms) { mWaitTimedOut.wait(ms); }

void CAMPEthernetClient::post(const char* text) {
    if (ResourceMgr* resources = ResourceMgr::instance()) resources->setStatusMessage(2, text, 10, 0);
}

void CAMPEthernetClient::setPosition(const CTimecode& timecode) {
    // The whole timecode is kept for the next poll, which starts from its rate; the count is also
    // stored atomically, so that it can be read from another thread.
    mCurrentTimecode = timecode;
    mPositionFields.store(timecode.mFieldCount, std::memory_order_relaxed);
}

// ---- the traced exchange ----

int CAMPEthernetClient::executeCommand(int length, const char* command, int* replyLength, uint8_t** reply) {
    const int result = CAMPEthernetLink::executeCommand(length, command, replyLength, reply);
    const std::string text(command, size_t(length > 0 ? length : 0));
    const bool isStatus = startsWith(text.c_str(), "6120");
    const bool isTimecode = startsWith(text.c_str(), "610C");
    // Control means a command not starting with 61, or one starting with it whose third byte is
    // 03. The size test comes first because compare(4, ...) throws on a text shorter than 4
    // characters.
    const bool isControl =
        !startsWith(text.c_str(), "61") || (text.size() >= 6 && text.compare(4, 2, "03") == 0);
    struct Class {
        bool member;
        uint32_t sentBit, receivedBit;
        const char* sent;
        const char* received;
    };
    const Class classes[] = {
        {isControl, kTraceControlSent, kTraceResponses, "AMP Ethernet Client (%u): Sent control: '%s'",
         "AMP Ethernet Client (%u): Received control response: '%s'"},
        {isTimecode, kTraceTimecodeSent, kTraceTimecodeReceived, "AMP Ethernet Client (%u): Sent timecode request: '%s'",
         "AMP Ethernet Client (%u): Received timecode response: '%s'"},
        {isStatus, kTraceStatusSent, kTraceStatusReceived, "AMP Ethernet Client (%u): Sent status request: '%s'",
         "AMP Ethernet Client (%u): Received status response: '%s'"},
    };
    // The classes are not exclusive: a text beginning "612003" would be traced as control and as
    // status, while "611000" falls in none and is just counted below.
    for (const Class& c : classes) {
        if (!c.member) continue;
        if (traced(c.sentBit)) ampReport().report(2, c.sent, unsigned(mMachineNumber), text.c_str());
        if (result == 0 && traced(c.receivedBit)) {
            char hex[serialpacket::kHexTextSize];
            serialpacket::hexText(*reply, size_t(*replyLength), hex, sizeof hex);
            ampReport().report(2, c.received, unsigned(mMachineNumber), hex);
        }
    }
    // Counts failures in a row, as one success clears it; the send task asks for the closing once
    // the limit is reached.
    setMissedResponses(result == 0 ? 0 : missedResponses() + 1);
    return result;
}

// The polls pass a null name, which keeps routine requests out of the entry trace while their
// errors still carry a name.
void CAMPEthernetClient::reportEntry(const char* name) {
    if (name && traced(kTraceInfo)) ampReport().report(2, "AMP Ethernet Client (%u): %s", unsigned(mMachineNumber), name);
}

void CAMPEthernetClient::reportError(const char* name, int result) {
    if (name && traced(kTraceErrors))
        ampReport().report(4, "AMP Ethernet Client (%u): %s - Error executing command ErrNo:'%d'",
                           unsigned(mMachineNumber), name, result);
}

// On 0 the caller owns *reply and has to delete[] it, as command and the polls do.
int CAMPEthernetClient::exchange(const char* text, const char* entryName, const char* errorName, int* replyLength,
                                 uint8_t** reply) {
    // Cuts at the first blank, comma, tab or newline: "610C04\n" is sent as the six characters
    // 610C04.
    const size_t length = std::strcspn(text, " ,\t\n");
    reportEntry(entryName);
    *reply = nullptr;
    *replyLength = 0;
    const int result = executeCommand(int(length), text, replyLength, reply);
    if (result != 0) reportError(errorName, result);
    return result;
}

int CAMPEthernetClient::command(const char* text, const char* entryName, const char* errorName) {
    int length = 0;
    uint8_t* reply = nullptr;
    const int result = exchange(text, entryName, errorName, &length, &reply);
    delete[] reply;
    return result;
}

// ---- the connection ----

void CAMPEthernetClient::reportConnectionState() {
    mStatusWord.fetch_or(1u << 20);
    if (mOwner) mOwner->updateStatus(mStatusWord.load());
}

int CAMPEthernetClient::openLink(const char* server, const char* channel, const char* second) {
    int result = connectTransport(server, mServerAddress);
    if (result != 0) {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client(%u): Error connecting to Video Server. ErrNo:%d",
                               unsigned(mMachineNumber), result);
        mServerConnected.store(false);
        closeTransport();
        reportConnectionState();
        return result;
    }
    mServerConnected.store(true);
    result = openChannel(channel, second);
    if (result != 0) {
        mChannelOpen.store(false);
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client(%u): Error connecting to AMP Server. ErrNo:%d",
                               unsigned(mMachineNumber), result);
        // The transport is not kept without a channel. If closing it fails, mServerConnected stays
        // true, and a later disconnectFromServer still tries to close it.
        const int closed = closeTransport();
        if (closed == 0)
            mServerConnected.store(false);
        else if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client(%u): Error disconnecting from Video Server. ErrNo:%d",
                               unsigned(mMachineNumber), closed);
        reportConnectionState();
        return result;
    }
    mChannelOpen.store(true);
    // Misses counted on an earlier connection must not bring this one to the limit.
    setMissedResponses(0);
    return 0;
}

int CAMPEthernetClient::connectChannel(const char* server, const char* channel, const char* second) {
    const int result = openLink(server, channel, second);
    if (result != 0) {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client(%u): Error connecting AMP channel %s:%s:%s. ErrNo:%d",
                               unsigned(mMachineNumber), server, channel, second, result);
        return result;
    }
    const uint32_t fields = CFieldInterrupt::getInstance() ? CFieldInterrupt::currentFieldCount() : 0;
    // Rounds the count down to a whole renewal period, then adds an offset per machine: machine 1
    // gets 73 x 600 = 43800 fields, machine 2 gets 44400. Neighbouring machines that connect in
    // the same period thus fall due 600 fields apart. Without the interrupt the count is 0 and the
    // offset stands alone.
    setRenewalFieldCount(fields / kRenewalPeriod * kRenewalPeriod + (uint32_t(mMachineNumber) + 72u) * 600u);
    return 0;
}

int CAMPEthernetClient::closeLink() {
    int result = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Read before the attempt: a channel believed open gets a second try after 10 ms, one
        // believed closed gets just the one.
        const bool wasOpen = mChannelOpen.load();
        result = closeChannel();
        if (result == 0) {
            mChannelOpen.store(false);
            break;
        }
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client(%u): Error disconnecting from AMP Server. ErrNo:%d",
                               unsigned(mMachineNumber), result);
        if (!wasOpen) break;
        if (attempt == 0) pause(10);
    }
    // The transport is closed whether or not the channel was, again with a second try if it was
    // connected, but without a pause. From here result carries the transport's outcome; a channel
    // failure shows in the report.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool wasConnected = mServerConnected.load();
        result = closeTransport();
        if (result == 0) {
            mServerConnected.store(false);
            break;
        }
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client(%u): Error disconnecting from Video Server. ErrNo:%d",
                               unsigned(mMachineNumber), result);
        if (!wasConnected) break;
    }
    return result;
}

void CAMPEthernetClient::disconnectChannel() {
    const int result = closeLink();
    if (result != 0 && traced(kTraceErrors))
        ampReport().report(4, "AMP Ethernet Client(%u): Error disconnecting channel  %s:%s:%s ErrNo:%d",
                           unsigned(mMachineNumber), mServerName, mChannelName, mSecondChannelName, result);
}

void CAMPEthernetClient::connectToServer() {
    disconnectFromServer();
    if (connectChannel(mServerName, mChannelName, mSecondChannelName) != 0) {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client (%u): Could not connect to the Server. ",
                               unsigned(mMachineNumber));
        post("Failed to connect to AMP Server");
        return;
    }
    if (traced(kTraceInfo) || mAnnounce.load())
        ampReport().report(2, "AMP Ethernet Client (%u): Connected to AMP Server - %s:%s", unsigned(mMachineNumber),
                           mServerName, mChannelName);
    post("Connected to AMP Server");
    // stopControlTask raises the flag again, so the first connection after a stop is reported
    // without tracing and further reconnects are not.
    mAnnounce.store(false);
    // The device type, then the timecode request byte it implies.
    CAMPCommon::connectToServer();
}

void CAMPEthernetClient::disconnectFromServer() {
    // Either flag is enough: after a channel failure the transport may still be up. With both
    // down, a repeated call does and reports nothing.
    if (!mServerConnected.load() && !mChannelOpen.load()) return;
    disconnectChannel();
    if (traced(kTraceInfo) || mAnnounce.load())
        ampReport().report(2, "AMP Ethernet Client (%u): Disconnected from AMP Server - %s:%s",
                           unsigned(mMachineNumber), mServerName, mChannelName);
    post("Disconnected from AMP Server");
}

int CAMPEthernetClient::renewChannel() {
    int result = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) pause(10);
        const int closed = closeLink();
        if (closed != 0 && traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client(%u): Error disconnecting channel  %s:%s:%s ErrNo:%d",
                               unsigned(mMachineNumber), mServerName, mChannelName, mSecondChannelName, closed);
        pause(16);
        result = openLink(mServerName, mChannelName, mSecondChannelName);
        if (result == 0) {
            if (traced(kTraceInfo))
                ampReport().report(2, "AMP Ethernet Client(%u): Renewed AMP channel %s:%s:%s.", unsigned(mMachineNumber),
                                   mServerName, mChannelName, mSecondChannelName);
            return 0;
        }
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client(%u): Error connecting AMP channel %s:%s:%s. ErrNo:%d",
                               unsigned(mMachineNumber), mServerName, mChannelName, mSecondChannelName, result);
    }
    return result;
}

// ---- polls ----

void CAMPEthernetClient::sendStatusSense() {
    int length = 0;
    uint8_t* reply = nullptr;
    if (exchange("61200f", nullptr, "Status", &length, &reply) != 0) return;
    uint8_t bytes[15] = {};
    // The data follow two leading bytes: a reply of 5 bytes fills bytes[0] to bytes[2] and the
    // rest stay 0.
    for (int i = 0; i < 15 && i + 2 < length; ++i) bytes[i] = reply[i + 2];
    delete[] reply;
    decodeStatusSense(bytes, 15);
}

void CAMPEthernetClient::sendTimecodeRequest() {
    char text[16];
    // A request byte of 4 gives 610C04 and 12 gives 610C0c; the newline is cut off by exchange.
    std::snprintf(text, sizeof text, "610C%.2x\n", unsigned(timecodeRequestByte()));
    int length = 0;
    uint8_t* reply = nullptr;
    if (exchange(text, nullptr, "Time Code", &length, &reply) != 0) return;
    uint8_t d[4] = {};
    for (int i = 0; i < 4 && i + 2 < length; ++i) d[i] = reply[i + 2];
    delete[] reply;

    // Starts from the last timecode, so that the rate, which the reply does not carry, is at hand.
    CTimecode timecode = mCurrentTimecode;
    const uint32_t notedRate = timecode.mRate;
    timecode.mDropFrame = (d[0] >> 6) & 1u;
    // Frames per second to the nearest whole: 59.94 fields give 30.47, cut to 30, and 50 give
    // 25.5, cut to 25.
    const uint32_t rate = uint32_t(double(fieldsPerSecond()) * 0.5 + 0.5);
    uint8_t fieldBit;
    if (rate == 25) {
        // At 25 frames the field bit sits on top of the hours byte, otherwise on top of the
        // seconds byte.
        fieldBit = uint8_t(d[3] >> 7);
        timecode.mRate = 25;
    } else {
        fieldBit = uint8_t(d[1] >> 7);
    }
    // The bytes come frames first and hours last, and the masks strip the flag bits: d[0] = 0x52
    // means drop-frame and BCD frame 12.
    timecode.setBCD(uint8_t(d[3] & 0x3F), uint8_t(d[2] & 0x7F), uint8_t(d[1] & 0x7F), uint8_t(d[0] & 0x3F), fieldBit);
    setPosition(timecode);
    // setPosition has already stored the new rate, so the next poll sees no difference and the
    // clip is asked for once per change.
    if (timecode.mRate != notedRate) sendCurrentClipRequest();

    int64_t position = mCurrentTimecode.mFieldCount;
    // Wraps a position at or past the clip's end back into the clip: start 100, duration 50 and
    // end 150 turn 160 into 110 and 150 into 100. The duration test also keeps the remainder from
    // dividing by zero.
    if (mClipEnd != 0 && mClipDuration != 0 && position >= int64_t(mClipEnd))
        position = int64_t(mClipStart) + (position - int64_t(mClipStart)) % int64_t(mClipDuration);
    if (mOwner) mOwner->updateTimecodeFields(mCurrentTimecode, int32_t(position));
}
