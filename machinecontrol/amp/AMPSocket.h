// The TCP socket of one AMP Ethernet client: a start-up check, a connect
// that waits at most 2 s, a send of a whole buffer and a receive of an exact
// length in three bounded attempts. Used only from its client's send task,
// so it takes no lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/runtime/ReportFacility.h"
#include "platform/sockets.h"

class CSocketInterface {
public:
    virtual ~CSocketInterface() = default;
    virtual int startup() = 0;
    virtual int connect(const char* host, uint32_t address, uint16_t port) = 0;
    virtual int send(const char* buffer, int length) = 0;
    virtual int receive(char* buffer, int length) = 0;
    virtual int close() = 0;
};

class CAMPSocket : public CSocketInterface {
public:
    // Trace bit 6 enables the error texts, bit 7 the receive trace. The
    // texts go to report (the client's facility) or, without one, to the
    // socket's own null reporter.
    static constexpr uint32_t kTraceErrors = 1u << 6;
    static constexpr uint32_t kTraceReceive = 1u << 7;
    static constexpr int kWaitSeconds = 2;
    static constexpr int kReceiveAttempts = 3;

    CAMPSocket(uint16_t machineNumber, std::atomic<uint32_t>* traceFlags, CReportInterface* report = nullptr);
    ~CAMPSocket() override;

    // 0 when the socket library grants version 1.1, else -1.
    int startup() override;
    // 0 connected, -1 not connected within 2 s, -2 no socket. A failed
    // connect leaves the socket open for the caller's close.
    int connect(const char* host, uint32_t address, uint16_t port) override;
    // What the platform's send accepted, or -1. Bytes already waiting are
    // thrown away first: they belong to an earlier exchange, and read as the
    // reply to this request they would shift every later reply.
    int send(const char* buffer, int length) override;
    // length when all of it was read; -1 when the last wait failed or timed
    // out; 0 when only part of it ever arrived (left unread in the socket).
    int receive(char* buffer, int length) override;
    int close() override;

    // The text of the platform's last socket error.
    static const char* errorText();
    void reportSocketError();

    CAMPSocket(const CAMPSocket&) = delete;
    CAMPSocket& operator=(const CAMPSocket&) = delete;

private:
    bool traced(uint32_t bit) const;
    // Reads the socket's pending error; true when it reads as 0.
    bool noPendingError();
    // Peeks until length bytes wait or 2 s pass; the last peek's count.
    int peekWhole(char* buffer, int length);
    void discardWaiting();

    std::atomic<uint32_t>* mTraceFlags;
    uint16_t mMachineNumber;
    CReportInterface mNullReport;
    CReportInterface* mReport;
    ws::SOCKET mSocket = ws::INVALID_SOCKET;
};
