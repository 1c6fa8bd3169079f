/*
 * Runs the background thread that looks for disk-recorder services, retries failed connects and
 * watches bound channels. After its first finds, run loops over retryPending and refreshPolled
 * until the wake event ends the wait. Clients enter through addRetry after a failed open and
 * through addPolled once connected, and leave both lists when they close. onLocation is the cue
 * service's callback and fills the shared provider list that the connects search. The two client
 * lists have their own mutexes, while this code touches provider records under the shared lock.
 */
#include "frame/api/DDRControl/protocolclient/OstrelaAvailabilityTask.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"
#include "frame/api/DDRControl/protocolclient/OstrelaShared.h"

namespace {

COstrelaAvailabilityTask* sInstance = nullptr;

}  // namespace

bool COstrelaAvailabilityTask::createInstance(const char* name, int priority) {
    if (sInstance) return false;
    sInstance = new (std::nothrow) COstrelaAvailabilityTask(name, priority);
    return true;
}

COstrelaAvailabilityTask* COstrelaAvailabilityTask::instance() { return sInstance; }

void COstrelaAvailabilityTask::destroyInstance() {
    delete sInstance;
    sInstance = nullptr;
}

COstrelaAvailabilityTask::COstrelaAvailabilityTask(const char* name, int priority)
    : CTask(name, priority, 0, kWaitMs, 1000, 5000, 5000) {}

// Bounded as the other tasks' stops: a thread still held (in a find, a
// retry's connect) after the stop's time is reported by name and ended at
// its wait before the lists it uses go.
COstrelaAvailabilityTask::~COstrelaAvailabilityTask() {
    if (!isRunning()) return;
    stopAndWait();
    if (!joinOrReport(getStopTimeout())) killAndWait();
}

void COstrelaAvailabilityTask::run() {
    confirmStart();
    bool stopped = false;
    // Two finds, each followed by a wait of up to a second, give the servers time to answer before
    // the first retry. A true wait means stop and skips the rest.
    for (int i = 0; i < 2 && !stopped; ++i) {
        COstrelaClient::findAllServices();
        stopped = mWakeEvent.wait(1000);
    }
    while (!stopped) {
        // Retries go first: a client that connects here joins the polled list and is checked in
        // the same pass.
        retryPending();
        refreshPolled();
        stopped = mWakeEvent.wait(kWaitMs);
    }
    confirmStop();
}

// ---- retries ----

void COstrelaAvailabilityTask::addRetry(COstrelaClient* client, uint32_t serverAddress,
                                        const std::string& channelName, const char* status,
                                        uint16_t machineNumber) {
    std::lock_guard<std::mutex> guard(mRetryLock);
    // The same client, address, name and status make a duplicate; the machine number is not
    // compared.
    for (const Retry& r : mRetries)
        if (r.client == client && r.serverAddress == serverAddress && r.channelName == channelName &&
            r.status == status)
            return;
    // The whole name is kept: a shortened one would never find its channel.
    mRetries.push_front(Retry{client, serverAddress, channelName, status, machineNumber});
}

void COstrelaAvailabilityTask::removeRetry(COstrelaClient* client, const char* status) {
    std::lock_guard<std::mutex> guard(mRetryLock);
    for (auto it = mRetries.begin(); it != mRetries.end(); ++it)
        if (it->client == client && it->status == status) {
            mRetries.erase(it);
            return;
        }
}

void COstrelaAvailabilityTask::retryPending() {
    // Held through the connects, so a closing client waits in removeRetry until its own connect
    // here has returned. connect may call addPolled, which takes the other mutex, but must not
    // reach addRetry or removeRetry, as std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(mRetryLock);
    for (auto it = mRetries.begin(); it != mRetries.end();) {
        // Entries with a status other than "NC" stay in the list untouched.
        if (it->status == "NC" && it->client->connect(it->channelName, it->serverAddress, it->machineNumber))
            it = mRetries.erase(it);
        else
            ++it;
    }
}

size_t COstrelaAvailabilityTask::retryCount() {
    std::lock_guard<std::mutex> guard(mRetryLock);
    return mRetries.size();
}

std::list<COstrelaAvailabilityTask::Retry> COstrelaAvailabilityTask::retries() {
    // The caller gets a copy and can walk it without the lock.
    std::lock_guard<std::mutex> guard(mRetryLock);
    return mRetries;
}

// ---- polled clients ----

void COstrelaAvailabilityTask::addPolled(COstrelaClient* client) {
    std::lock_guard<std::mutex> guard(mPolledLock);
    mPolled.push_front(client);
}

void COstrelaAvailabilityTask::removePolled(COstrelaClient* client) {
    std::lock_guard<std::mutex> guard(mPolledLock);
    for (auto it = mPolled.begin(); it != mPolled.end(); ++it)
        if (*it == client) {
            mPolled.erase(it);
            return;
        }
}

size_t COstrelaAvailabilityTask::polledCount() {
    std::lock_guard<std::mutex> guard(mPolledLock);
    return mPolled.size();
}

void COstrelaAvailabilityTask::refreshPolled() {
    // Kept for the whole pass so that no client leaves the list midway. The shared lock is taken
    // inside it in short blocks and is free during checkAlive, which locks it itself. Code that
    // holds the shared lock must therefore not call addPolled or removePolled.
    std::lock_guard<std::mutex> guard(mPolledLock);
    COstrelaShared& shared = ostrelaShared();
    for (COstrelaClient* client : mPolled) {
        const int slot = client->getChannelSlot();
        DzLocation where{};
        {
            std::lock_guard<std::mutex> lock(shared.lock);
            if (!shared.at(slot)) continue;
        }
        if (!client->checkAlive()) {
            uint16_t machine = 0;
            {
                std::lock_guard<std::mutex> lock(shared.lock);
                // Looked up again, as the slot may have been emptied while the lock was free.
                COstrelaProvider* record = shared.at(slot);
                if (!record) continue;
                record->clipLoaded = 0;
                // With availability at 0, the next announcement with 1 counts as a change in
                // provlistAdd and sets cameBack, which leads to the recovery below.
                record->availability = 0;
                where = record->location;
                machine = record->machine;
            }
            if (machine == client->getMachineNumber()) client->setMachineState(ostrelaMachineState(0));
            // The poll goes out again on each pass while the channel is lost; a reply renews
            // lastHeard, and checkAlive can succeed again.
            cuesvc_send_action(shared.cue, 29, 5, slot, &where);
            client->postConnectionState(1);
            continue;
        }
        bool back = false;
        uint32_t type = 0;
        uint32_t flags = 0;
        {
            std::lock_guard<std::mutex> lock(shared.lock);
            COstrelaProvider* record = shared.at(slot);
            if (!record || !record->cameBack) continue;
            // Cleared under the lock that tested it, so one return is handled once.
            record->cameBack = 0;
            back = true;
            type = record->location.type;
            flags = record->flags;
            where = record->location;
        }
        if (!back) continue;
        cuesvc_send_action(shared.cue, 29, 5, slot, &where);
        if (type == 8)
            client->refresh();
        else if (type == 7 && (flags & COstrelaClient::kFlagBit20))
            cuesvc_send_action(shared.cue, 18, 0, slot, &where);
        client->postConnectionState(3);
    }
}

// ---- the provider list ----

int COstrelaAvailabilityTask::provlistAdd(const std::string& name, const DzLocation& location,
                                          uint32_t availability) {
    COstrelaShared& shared = ostrelaShared();
    std::lock_guard<std::mutex> lock(shared.lock);
    // The name alone identifies a record, so a service that returns at another address keeps its
    // record and the slot that points to it.
    if (COstrelaProvider* record = shared.findByName(name)) {
        // Only the change to 1 sets cameBack; a repeated announcement of 1 just refreshes the
        // address.
        if (record->availability != availability) {
            record->availability = availability;
            if (availability == 1) record->cameBack = 1;
        }
        if (record->availability == 1) std::memcpy(record->location.address, location.address, 16);
        return 0;
    }
    // A service first heard of as unavailable gets no record.
    if (availability == 0) return 0;
    std::unique_ptr<COstrelaProvider> record(new (std::nothrow) COstrelaProvider);
    if (!record) {
        dz_error_report(32, "%15s(%d)  provlist_add: allocation failed when adding M/c to plist\n", 0,
                        ostrelaFileTail(__FILE__), __LINE__);
        return 0;
    }
    // Zeroed first and then filled at most up to the byte before the last, so the name always ends
    // in a NUL.
    std::memset(record->location.name, 0, sizeof(record->location.name));
    std::memcpy(record->location.name, name.data(), std::min(name.size(), sizeof(record->location.name) - 1));
    std::memcpy(record->location.address, location.address, 16);
    record->location.type = location.type;
    record->location.instance = location.instance;
    record->availability = availability;
    shared.providers.push_back(std::move(record));
    return 1;
}

int COstrelaAvailabilityTask::onLocation(DzCueHandle, uint32_t availability, const DzLocation* location) {
    if (!location) return 0;
    // The read is bounded to the field, so a name that fills it without a NUL cannot run on.
    const std::string name = fieldText(location->name, sizeof(location->name) - 1);
    std::printf("Server : %s at %s iAvail %u  responded\n", name.c_str(),
                ostrelaDotted(ddrkit::ipv4Of(location->address)).c_str(), availability);
    std::fflush(stdout);
    if (location->type == 7 || location->type == 8) provlistAdd(name, *location, availability);
    return 0;
}
