// The TFTP client of the frame (RFC 1350, a read in "octet" mode): the
// software download that the configuration tool asks for over Ravelnet.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "platform/services.h"

namespace tftp {
// Plus port_offset on loopback, as the sockets add it.
constexpr uint16_t kServerPort = platform::servicePort("tftp", "udp");
static_assert(kServerPort != 0, "tftp is in the service table");
constexpr size_t kBlockSize = 512;
constexpr size_t kMaxPacket = 4 + kBlockSize;
constexpr uint32_t kMaxBlocks = 65535;  // block numbers are 16 bits; no wrap
enum Opcode : uint16_t { kRRQ = 1, kWRQ = 2, kDATA = 3, kACK = 4, kERROR = 5, kOACK = 6 };
enum ErrorCode : uint16_t { kNotDefined = 0, kDiskFull = 3, kIllegalOperation = 4, kUnknownTransferID = 5 };
}  // namespace tftp

// One read as the client sees it, without sockets or files: each datagram
// (or silence) in, at most one datagram out. The server's transfer port is
// the source port of its first DATA, which must come from the address the
// request went to; every other source gets ERROR 5 and changes nothing.
class CTftpReadSession {
public:
    // Where the blocks go, in order, each once.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual bool write(const uint8_t* data, size_t length) = 0;
    };
    enum State { kRunning, kComplete, kFailed };
    struct Packet {
        uint8_t data[tftp::kMaxPacket];
        size_t length = 0;
        uint32_t address = 0;  // network order
        uint16_t port = 0;     // host order
    };

    CTftpReadSession(Sink& sink, uint32_t retries) : mSink(sink), mRetries(retries) {}

    // The read request for the file to the server (address in network
    // order, port in host order); false (and failed) when the name is empty
    // or does not fit a packet.
    bool begin(uint32_t serverAddress, uint16_t serverPort, const char* fileName, Packet* out);
    // One datagram received; true when out is to be sent. Datagrams after
    // the end change nothing.
    bool onDatagram(const uint8_t* data, size_t length, uint32_t fromAddress, uint16_t fromPort, Packet* out);
    // The wait for the server ran out: true when out (the last packet to the
    // server again) is to be sent, false once the retries are spent (failed).
    bool onTimeout(Packet* out);

    State state() const { return mState; }
    const std::string& failure() const { return mFailure; }
    uint32_t blocks() const { return mBlocks; }
    // True when the last onDatagram came from the server and moved the
    // transfer on or answered it (the silence timer starts again).
    bool heardServer() const { return mHeard; }

private:
    bool fail(const std::string& reason);
    bool error(uint16_t code, const char* message, uint32_t address, uint16_t port, Packet* out);
    void ack(uint16_t block, Packet* out);

    Sink& mSink;
    uint32_t mRetries;
    uint32_t mTimeouts = 0;
    State mState = kRunning;
    std::string mFailure;
    uint32_t mServerAddress = 0;
    uint16_t mRequestPort = 0;
    uint16_t mServerPort = 0;  // 0 until the first DATA
    uint32_t mBlocks = 0;      // written
    bool mHeard = false;
    Packet mLast;  // for a resend after silence
};

// A download on its own thread "TFTP" (-10): the file comes into the
// temporary and is renamed over the target after the last block; a download
// that fails or is stopped leaves the target as it was and no temporary.
// Silence is answered with a resend after tftp_timeout_ms, tftp_retries
// times; the socket is bound to bind_address.
class CTftpDownload : public CThread {
public:
    enum Outcome { kRunning, kComplete, kFailed, kStopped };
    // Called on the TFTP thread when the download has ended (the target
    // renamed or the temporary gone).
    typedef std::function<void(const CTftpDownload&)> Ended;

    // The server's address in network order; the paths are drive C's.
    CTftpDownload(uint32_t serverAddress, const std::string& fileName, const std::string& target,
                  const std::string& temporary, Ended ended = Ended());
    // Stops a running download and waits for its thread.
    ~CTftpDownload() override;
    // Ends a running download without a result (the temporary goes); true
    // once its thread has ended, false (reported) when it did not within
    // kStopMs: the object must then stay (keepForStuckThread).
    bool stop();
    static constexpr DWORD kStopMs = 5000;

    Outcome outcome() const { return mOutcome.load(std::memory_order_acquire); }
    // Why it failed (once outcome() is kFailed).
    std::string failure() const;
    uint32_t serverAddress() const { return mServer; }
    const std::string& fileName() const { return mFileName; }

    void run() override;

private:
    void transfer();
    void finish(Outcome outcome, const std::string& reason);

    uint32_t mServer;
    std::string mFileName;
    std::string mTarget;
    std::string mTemporary;
    Ended mEnded;
    CEvent mStop;
    std::atomic<Outcome> mOutcome{kRunning};
    mutable std::mutex mFailureMutex;
    std::string mFailure;
};
