// AMP over one TCP connection to a video server: "CRAT" opens a channel,
// each command goes out as a "CMDS" frame of hexadecimal text and its reply
// comes back as hexadecimal text, "STOP" closes the channel. Every exchange
// runs on the client's send task, one at a time, so the link takes no lock.
// The Ethernet client stands on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "machinecontrol/amp/AMPCommon.h"
#include "machinecontrol/amp/AMPSocket.h"

// Each byte as two lower-case hexadecimal digits, high nibble first; no
// terminator is written.
void bytesToHex(int count, const uint8_t* source, char* destination);
// (count + 1) / 2 pairs of either case; a pair without a hexadecimal digit
// gives 0.
void hexToBytes(int count, const char* source, uint8_t* destination);

class CAMPEthernetLink : public CAMPCommon {
public:
    static constexpr uint16_t kAmpPort = 3811;
    static constexpr int kChannelOpenBuffer = 128;
    static constexpr int kReplyBuffer = 512;
    static constexpr int kReplyGrowthThreshold = 256;
    // Longest name: its length goes out as two decimal digits.
    static constexpr int kMaxNameLength = 99;

    // The socket's texts go to the client's report.
    CAMPEthernetLink(CSourceMachine* owner, uint16_t machineNumber, std::atomic<uint32_t>* traceFlags,
                     const char* taskName, const char* channelName, int taskPriority,
                     CReportInterface* report = nullptr);
    // Over a socket of the caller's (an in-memory one in tests and benches).
    CAMPEthernetLink(CSourceMachine* owner, uint16_t machineNumber, std::atomic<uint32_t>* traceFlags,
                     const char* taskName, const char* channelName, int taskPriority,
                     std::unique_ptr<CSocketInterface> socket, CReportInterface* report = nullptr);
    ~CAMPEthernetLink() override;

    // -4 for a non-zero mode; else the socket's start-up check.
    int createTransport(int mode) override;
    int connectTransport(const char* host, uint32_t address) override;
    // 0 accepted, -1 refused, -2 "1111", -5 no reply, -6 not sent whole
    // (also for names that do not fit the request: nothing is sent).
    int openChannel(const char* firstName, const char* secondName) override;
    // On 0 the reply (CMD1, CMD2, any count bytes and the data) passes to
    // the caller, who deletes it with delete[]; else no buffer is handed.
    int executeCommand(int length, const char* command, int* replyLength, uint8_t** reply) override;
    int closeChannel() override;
    int closeTransport() override;

    CSocketInterface* socket() { return mSocket.get(); }

    CAMPEthernetLink(const CAMPEthernetLink&) = delete;
    CAMPEthernetLink& operator=(const CAMPEthernetLink&) = delete;

private:
    // The number of bytes received whole (count on success).
    int receiveHex(uint8_t* destination, int count);
    bool sendWhole(const char* text, int length);

    std::atomic<uint32_t>* mTraceWord;
    std::unique_ptr<CSocketInterface> mSocket;
};
