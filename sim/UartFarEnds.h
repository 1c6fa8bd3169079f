// Far ends of the simulated UARTs outside the process, from the setting
// "uart_far_ends" ("4=pty:var/uart4,5=tcp:40105,6=telnet:40106", the
// number a serial channel 2 to 9): a raw pseudo-terminal linked at a path,
// a raw TCP port or a telnet port for one peer at a time. TCP listens on
// "bind_address" only. A TCP peer gets what the UART sends once its connect
// has returned; with no peer, what the UART sends is lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class Uart16550Block;

// The peer side of a telnet line: data bytes, breaks and option requests
// out of a byte stream that may be cut anywhere.
class TelnetDecoder {
public:
    enum Kind { kNone, kData, kBreak, kRefuse };
    struct Event {
        Kind kind = kNone;
        uint8_t value = 0;    // the data byte, or the option refused
        uint8_t command = 0;  // for kRefuse: the answer (WONT or DONT)
    };
    // What one byte of the stream makes.
    Event feed(uint8_t byte);

private:
    enum State { kText, kCommand, kOption, kSub, kSubCommand } mState = kText;
    uint8_t mVerb = 0;
};

struct FarEndEntry {
    int channel = 0;
    enum Kind { kPty, kTcp, kTelnet } kind = kTcp;
    std::string path;
    int port = 0;
};

// Parses the setting's text; malformed entries go to errors, one line each.
std::vector<FarEndEntry> parseFarEnds(const std::string& text, std::vector<std::string>* errors);

class UartFarEnds {
public:
    explicit UartFarEnds(Uart16550Block& uarts) : mUarts(uarts) {}
    ~UartFarEnds() { stop(); }
    // One thread per entry.
    void start(const std::vector<FarEndEntry>& entries);
    void stop();

private:
    void run(FarEndEntry entry);
    Uart16550Block& mUarts;
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mThreads;
};

}  // namespace sim
