// The tables that every disk-recorder client, the availability task and
// the kit's callbacks share: one set for the program, under one lock. The
// lock is never held while waiting on a clip-list event, sending through
// the kit (a send waits for the callbacks it causes) or calling into a
// channel or an owner: each user copies what it needs, then lets go.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/runtime/SyncObjects.h"
#include "platform/ddr_kit.h"

class COstrelaClient;

// A channel's finished clip list.
struct COstrelaClipList {
    uint32_t count = 0;
    std::vector<std::string> names;
    uint16_t references = 1;
    int32_t status = -1;  // -1 incomplete, 1 complete
};

// One service the network announced, with its channel's state.
struct COstrelaProvider {
    DzLocation location{};
    uint32_t availability = 0;
    std::string clipName;
    uint32_t timecode = 0;
    uint32_t clipLoaded = 0;
    uint32_t flags = 0;
    uint32_t lastHeard = 0;
    uint32_t rate = 0;
    std::shared_ptr<COstrelaClipList> clipList;
    uint8_t inUse = 0;
    uint16_t machine = 0;
    uint8_t cameBack = 0;
    int32_t slot = -1;
    uint8_t listChanged = 0;

    // The service name as its field holds it: at most 15 characters.
    std::string serviceName() const;
};

struct COstrelaShared {
    std::mutex lock;
    DzAppHandle app = nullptr;
    DzCueHandle cue = nullptr;
    COstrelaClient* clients[33] = {};
    COstrelaProvider* channels[32] = {};
    std::vector<std::string> clipNames[32];
    std::shared_ptr<CEvent> clipEvents[32];
    bool waiting[32] = {};
    double speeds[129] = {};
    // Appended in the order the services were first heard; they live until
    // the master client goes.
    std::vector<std::unique_ptr<COstrelaProvider>> providers;

    COstrelaProvider* findByName(const std::string& name);
    COstrelaProvider* findByNameAndAddress(const std::string& name, uint32_t ipv4);
    // The record at a slot 0 to 31; null outside or empty.
    COstrelaProvider* at(int slot) const { return slot >= 0 && slot < 32 ? channels[slot] : nullptr; }
    // The client of a machine number 1 to 32, else null.
    COstrelaClient* clientOf(uint16_t machine) const { return machine >= 1 && machine <= 32 ? clients[machine] : nullptr; }
};

COstrelaShared& ostrelaShared();

// An IPv4 address (network order) in dotted form.
std::string ostrelaDotted(uint32_t ipv4);

// The last 15 characters of a source path, as the error reports give it.
const char* ostrelaFileTail(const char* path);

// A text of a fixed field: up to the first NUL, at most max characters.
std::string fieldText(const char* field, size_t max);
