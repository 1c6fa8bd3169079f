// The system-wide registry of AMP video servers, keyed by server name:
// through it the clients of one server share its two gang identifiers and
// find each other by channel number for a ganged cue. Every access runs
// under "AMPServerGangIDMutex", one kernel mutex for all AMP clients, which
// is taken before any queue mutex.
#pragma once

#include <cstdint>
#include <string>

#include "frame/runtime/SyncObjects.h"

class CAMPCommon;

// The AMP channel number of a channel name: "Vtr" and a decimal 1 to 8;
// 0 for anything else.
uint16_t ampChannelNumber(const char* channelName);

// A device-name reply (0x82 0x2C, two count bytes, the name's length, the
// name): true and the name, at most 199 characters and never past the
// reply; false for any other reply.
bool ampDeviceName(const uint8_t* reply, int length, std::string* name);

// One client's place in the registry. The owner calls these from its own
// send task; the destructor (run with the client's) gives the place up.
class CAMPServerRegistration {
public:
    static constexpr const char* kNoName = "AMPNONAME";
    static constexpr int kChannels = 8;

    CAMPServerRegistration(CAMPCommon* client, uint16_t channel) : mClient(client), mChannel(channel) {}
    // Only a client that registered lowers its record's count, under the
    // name it registered with, and it leaves its channel slot empty, so no
    // ganged cue reaches a destroyed client.
    ~CAMPServerRegistration();
    // What the destructor does, earlier: a client leaves before its own
    // members go. Registering again afterwards is allowed.
    void leave();

    // The registry mutex. Recursive for its owner, so an operation may run
    // while the caller holds it for longer (a gang query that queues).
    static CMutex& mutex();

    // Registers once, under the server name of the moment; false when that
    // name is "AMPNONAME" (server number 0; the caller reports it when its
    // registration made the record: inserted).
    bool ensureRegistered(const std::string& serverName, bool* inserted = nullptr);
    bool registered() const { return mRegistered; }
    // The record's server number; 0 when not registered.
    uint32_t serverNumber() const;
    // 1 or 2, or 0 when both are in use or there is no record.
    int allocateGangId();
    void releaseGangId(int id);
    // The client of channel c (1 to 8) of this client's server, or none.
    CAMPCommon* clientOfChannel(int channel) const;

    // Records in the registry (tests).
    static size_t serverCount();

    CAMPServerRegistration(const CAMPServerRegistration&) = delete;
    CAMPServerRegistration& operator=(const CAMPServerRegistration&) = delete;

private:
    CAMPCommon* mClient;
    uint16_t mChannel;
    bool mRegistered = false;
    std::string mName;  // the name registered under
};
