/*
 * Keeps one reference-counted record per server name, which the clients of that server join and
 * leave. Joining creates the record if needed and enters the client under its channel; the later
 * calls find the record again by the name stored at that moment, under the registry mutex. The
 * last client to leave erases the record, and its gang flags and server number go with it.
 */
#include "machinecontrol/amp/AMPServerRegistry.h"

#include <cstring>
#include <map>

namespace {

struct ServerRecord {
    uint8_t gangInUse[2] = {0, 0};
    CAMPCommon* channelClients[CAMPServerRegistration::kChannels] = {};
    uint32_t serverNumber = 0;
    uint32_t referenceCount = 0;
};

std::map<std::string, ServerRecord>& servers() {
    static std::map<std::string, ServerRecord> map;
    return map;
}

ServerRecord* find(const std::string& name) {
    // A plain lookup, since operator[] would create a record for an unknown name.
    auto it = servers().find(name);
    return it == servers().end() ? nullptr : &it->second;
}

constexpr int kMaxDeviceName = 199;

}  // namespace

uint16_t ampChannelNumber(const char* channelName) {
    if (!channelName || std::strncmp(channelName, "Vtr", 3) != 0) return 0;
    unsigned value = 0;
    // The bound on value ends the loop before a long number can overflow: "Vtr12" stops at 12 and
    // then fails the range check.
    for (const char* p = channelName + 3; *p >= '0' && *p <= '9' && value <= 8; ++p) value = value * 10 + unsigned(*p - '0');
    return value >= 1 && value <= 8 ? uint16_t(value) : 0;
}

bool ampDeviceName(const uint8_t* reply, int length, std::string* name) {
    if (length < 5 || reply[0] != 0x82 || reply[1] != 0x2C) return false;
    int count = reply[4] < kMaxDeviceName ? reply[4] : kMaxDeviceName;
    // The length byte is not taken at its word: a reply of 15 bytes that announces 20 characters
    // yields the 10 that follow the header.
    if (count > length - 5) count = length - 5;
    name->assign(reinterpret_cast<const char*>(reply + 5), size_t(count));
    return true;
}

CMutex& CAMPServerRegistration::mutex() {
    static CMutex registryMutex(false, "AMPServerGangIDMutex");
    return registryMutex;
}

CAMPServerRegistration::~CAMPServerRegistration() { leave(); }

void CAMPServerRegistration::leave() {
    if (!mRegistered) return;
    CSyncGuard guard(mutex(), INFINITE);
    // Clearing the flag makes a second call do nothing, so the destructor may follow an explicit
    // leave without lowering the count twice.
    mRegistered = false;
    ServerRecord* record = find(mName);
    if (!record) return;
    // A client that registered later on the same channel has replaced the entry, and its pointer
    // must survive this client's departure.
    if (mChannel >= 1 && mChannel <= kChannels && record->channelClients[mChannel - 1] == mClient)
        record->channelClients[mChannel - 1] = nullptr;
    if (record->referenceCount > 0) --record->referenceCount;
    if (record->referenceCount == 0) servers().erase(mName);
}

bool CAMPServerRegistration::ensureRegistered(const std::string& serverName, bool* inserted) {
    CSyncGuard guard(mutex(), INFINITE);
    if (inserted) *inserted = false;
    // Once registered, a different serverName has no effect until leave has been called.
    if (mRegistered) return true;
    ServerRecord* record = find(serverName);
    if (!record) {
        if (inserted) *inserted = true;
        // The size is read before operator[] adds the record, so the first named server in an
        // empty registry gets 1.
        const uint32_t number = serverName == kNoName ? 0 : uint32_t(servers().size() + 1);
        record = &servers()[serverName];
        record->serverNumber = number;
    }
    ++record->referenceCount;
    if (mChannel >= 1 && mChannel <= kChannels) record->channelClients[mChannel - 1] = mClient;
    mRegistered = true;
    mName = serverName;
    return serverName != kNoName;
}

uint32_t CAMPServerRegistration::serverNumber() const {
    CSyncGuard guard(mutex(), INFINITE);
    const ServerRecord* record = mRegistered ? find(mName) : nullptr;
    return record ? record->serverNumber : 0;
}

int CAMPServerRegistration::allocateGangId() {
    CSyncGuard guard(mutex(), INFINITE);
    ServerRecord* record = mRegistered ? find(mName) : nullptr;
    if (!record) return 0;
    for (int i = 0; i < 2; ++i)
        if (!record->gangInUse[i]) {
            // Identifiers are the index plus one, which leaves 0 free to mean that none was
            // available.
            record->gangInUse[i] = 1;
            return i + 1;
        }
    return 0;
}

void CAMPServerRegistration::releaseGangId(int id) {
    if (id != 1 && id != 2) return;
    CSyncGuard guard(mutex(), INFINITE);
    // Without a registration there is no record to change, so identifiers have to be released
    // before leave.
    if (ServerRecord* record = mRegistered ? find(mName) : nullptr) record->gangInUse[id - 1] = 0;
}

CAMPCommon* CAMPServerRegistration::clientOfChannel(int channel) const {
    if (channel < 1 || channel > kChannels) return nullptr;
    CSyncGuard guard(mutex(), INFINITE);
    const ServerRecord* record = mRegistered ? find(mName) : nullptr;
    return record ? record->channelClients[channel - 1] : nullptr;
}

size_t CAMPServerRegistration::serverCount() {
    CSyncGuard guard(mutex(), INFINITE);
    return servers().size();
}
