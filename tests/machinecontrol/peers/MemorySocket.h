// A socket in memory: the peer's bytes arrive in scripted pieces, one piece
// made available per receive, and every request sent is kept.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "machinecontrol/amp/AMPSocket.h"

namespace amptest {

class MemorySocket : public CSocketInterface {
public:
    std::deque<std::string> arrivals;  // each piece becomes readable at the next receive
    std::string waiting;                // arrived, not yet read
    std::string sent;
    int sendShortBy = 0;                // a send accepts this many bytes fewer

    int startup() override { return 0; }
    int connect(const char*, uint32_t, uint16_t) override { return 0; }
    int send(const char* buffer, int length) override {
        sent.append(buffer, size_t(length));
        return length - sendShortBy;
    }
    // Like the real one: all of length or nothing (0, or -1 when nothing
    // more will come).
    int receive(char* buffer, int length) override {
        if (length == 0) return 0;
        if (!arrivals.empty()) {
            waiting += arrivals.front();
            arrivals.pop_front();
        }
        if (waiting.size() < size_t(length)) return waiting.empty() ? -1 : 0;
        std::memcpy(buffer, waiting.data(), size_t(length));
        waiting.erase(0, size_t(length));
        return length;
    }
    int close() override { return 0; }
};

}  // namespace amptest
