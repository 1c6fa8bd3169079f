// A channel's clip list: the type-60 pages of the server joined into one
// list per slot, handed to the channel when complete, and the lookups of a
// load.
#include <cstring>

#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"
#include "frame/api/DDRControl/protocolclient/OstrelaShared.h"
#include "machinecontrol/LogicalChannel.h"

namespace {

constexpr const char* kPreviousMarker = " -- Previous List ---";
constexpr const char* kNextMarker = "~~~ Next List ~~~";
constexpr size_t kEntrySize = 60;

// An entry's name: up to its NUL, at most 59 characters of the field.
std::string entryAt(const uint8_t* data, size_t i) {
    return fieldText(reinterpret_cast<const char*>(data + i * kEntrySize), kEntrySize - 1);
}

enum class Parse { kNotFinished, kFinished, kRequestPrevious, kRequestNext };

// One page into the slot's list, under the lock; what to ask the server
// for is left to the caller, which sends without the lock.
Parse parsePage(COstrelaShared& shared, const uint8_t* data, size_t entries, COstrelaClipList* list, int slot,
                bool previousTried) {
    std::vector<std::string>& names = shared.clipNames[slot];
    if (!list->names.empty()) {
        list->names.clear();
        names.clear();
    }
    size_t first = 0;
    size_t end = entries;
    if (entryAt(data, 0) == kPreviousMarker) {
        if (names.empty() && !previousTried) return Parse::kRequestPrevious;
        first = 1;
    }
    const bool more = end > first && entryAt(data, end - 1) == kNextMarker;
    if (more) --end;
    if (first < end) {
        const std::string head = entryAt(data, first);
        size_t skip = 0;
        for (size_t k = 0; k < names.size(); ++k)
            if (names[names.size() - 1 - k] == head) {
                skip = k + 1;
                break;
            }
        for (size_t i = first + skip; i < end; ++i) names.push_back(entryAt(data, i));
    }
    if (more) return Parse::kRequestNext;
    list->names = names;
    list->count = uint32_t(names.size());
    return Parse::kFinished;
}

}  // namespace

bool COstrelaClient::requestPage(const char* marker, int slot) {
    COstrelaShared& shared = ostrelaShared();
    DzLocation where{};
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        COstrelaProvider* record = shared.at(slot);
        if (!record) return false;
        where = record->location;
    }
    // No page is asked for when the server could not be moved to it.
    if (cuesvc_send_file_action(shared.cue, 4, slot, marker, "", 0, &where) != 0) return false;
    return cuesvc_send_action(shared.cue, 60, 0, slot, &where) == 0;
}

bool COstrelaClient::requestClipList(COstrelaProvider* record, int slot, bool check) {
    if (check && !checkAlive()) return false;
    COstrelaShared& shared = ostrelaShared();
    DzLocation where{};
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        if (shared.at(slot) != record) return false;
        if ((record->flags & kFlagListChanging) || record->location.type != 8) return false;
        where = record->location;
    }
    return cuesvc_send_action(shared.cue, 60, 0, slot, &where) == 0;
}

bool COstrelaClient::fetchClipList(COstrelaProvider* record, uint16_t timeoutMs) {
    COstrelaShared& shared = ostrelaShared();
    int slot;
    std::shared_ptr<CEvent> event;
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        slot = mChannelSlot;
        if (!record->clipList) record->clipList = std::make_shared<COstrelaClipList>();
        if (record->clipList->status == 1) return true;
        if (timeoutMs != 0 && slot >= 0 && slot < kNumSlots) {
            shared.waiting[slot] = true;
            event = shared.clipEvents[slot];
        }
    }
    if (timeoutMs != 0) {
        if (!requestClipList(record, slot, true)) return false;
        if (!event || !event->wait(timeoutMs)) return false;
    } else {
        requestClipList(record, slot, false);
    }
    std::lock_guard<std::mutex> lock(shared.lock);
    return record->clipList && record->clipList->status == 1;
}

int32_t COstrelaClient::clipPosition(COstrelaProvider* record, const char* name, std::string* found) {
    COstrelaShared& shared = ostrelaShared();
    std::lock_guard<std::mutex> lock(shared.lock);
    if (!record || !record->clipList) return -1;
    const int slot = record->slot >= 0 ? record->slot : -1;
    int s = slot;
    if (s < 0)
        for (int i = 0; i < kNumSlots; ++i)
            if (shared.channels[i] == record) s = i;
    if (s < 0) return -1;
    const std::string wanted = name ? name : "";
    const std::vector<std::string>& names = shared.clipNames[s];
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == wanted) {
            if (found) *found = names[i];
            return int32_t(i);
        }
    return -1;
}

// Under the shared lock (the disconnect holds it).
void COstrelaClient::releaseClipList(COstrelaProvider* record, int slot) {
    if (!record || !record->clipList) return;
    COstrelaClipList* list = record->clipList.get();
    if (list->references > 0) --list->references;
    if (list->references == 0 && !list->names.empty()) {
        if (slot >= 0 && slot < kNumSlots) ostrelaShared().clipNames[slot].clear();
        list->names.clear();
    }
    // With references left the object stays with its other holders.
    record->clipList.reset();
}

int COstrelaClient::onDataReply(DzCueHandle, int type, int slot, const uint8_t* data, uint32_t length) {
    if (slot < 0 || slot >= kNumSlots) return -1;
    if (type != 60) {
        debugf(200, "Data_Replies: Received %d\n", type);
        return 0;
    }
    debugf(200, "Data_Replies: Received SSH_CLIPLIST\n");
    COstrelaShared& shared = ostrelaShared();
    const size_t entries = data ? length / kEntrySize : 0;
    Parse result;
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        COstrelaProvider* record = shared.at(slot);
        if (!record || !record->clipList) return -1;
        if (entries == 0) return 0;
        result = parsePage(shared, data, entries, record->clipList.get(), slot, false);
    }
    if (result == Parse::kRequestPrevious) {
        if (requestPage(kPreviousMarker, slot)) return 0;
        std::lock_guard<std::mutex> lock(shared.lock);
        COstrelaProvider* record = shared.at(slot);
        if (!record || !record->clipList) return -1;
        result = parsePage(shared, data, entries, record->clipList.get(), slot, true);
    }
    if (result == Parse::kRequestNext) {
        if (requestPage(kNextMarker, slot)) return 0;
        result = Parse::kFinished;
    }
    if (result != Parse::kFinished) return 0;
    std::vector<std::string> names;
    std::shared_ptr<CEvent> event;
    uint16_t machine;
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        COstrelaProvider* record = shared.at(slot);
        if (!record || !record->clipList) return 0;
        record->clipList->status = 1;
        names = shared.clipNames[slot];
        machine = record->machine;
        if (shared.waiting[slot]) {
            shared.waiting[slot] = false;
            event = shared.clipEvents[slot];
        }
    }
    if (!names.empty()) {
        COstrelaClient* client = nullptr;
        {
            std::lock_guard<std::mutex> lock(shared.lock);
            client = shared.clientOf(machine);
        }
        CLogicalChannelControl* channel = client && client->getOwner() ? client->ownerChannel() : nullptr;
        if (channel) channel->updateClipList(names);
    }
    if (event) event->set();
    return 0;
}
