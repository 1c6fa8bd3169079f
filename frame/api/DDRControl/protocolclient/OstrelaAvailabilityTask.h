// The disk-recorder availability task ("MachCtrlConnRetry"), one per
// program: it finds the servers, retries the connections that failed and
// checks every bound channel for signs of life every 5 s. The location
// callback that fills the provider list lives here too.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "frame/runtime/Thread.h"
#include "platform/ddr_kit.h"

class COstrelaClient;

class COstrelaAvailabilityTask : public CTask {
public:
    static constexpr DWORD kWaitMs = 5000;
    static constexpr uint32_t kLostAfterMs = 7000;

    struct Retry {
        COstrelaClient* client;
        uint32_t serverAddress;
        std::string channelName;
        std::string status;
        uint16_t machineNumber;
    };

    // Makes the single instance; false when one exists already.
    static bool createInstance(const char* name, int priority);
    static COstrelaAvailabilityTask* instance();
    // The owner's teardown: stops and deletes the instance.
    static void destroyInstance();
    ~COstrelaAvailabilityTask() override;

    void run() override;

    void addRetry(COstrelaClient* client, uint32_t serverAddress, const std::string& channelName,
                  const char* status, uint16_t machineNumber);
    void removeRetry(COstrelaClient* client, const char* status);
    void retryPending();
    size_t retryCount();
    std::list<Retry> retries();

    void addPolled(COstrelaClient* client);
    void removePolled(COstrelaClient* client);
    // The aliveness check of each polled client: lost or back again.
    void refreshPolled();
    size_t polledCount();

    // Adds or updates the record of a service; 1 when one was made.
    static int provlistAdd(const std::string& name, const DzLocation& location, uint32_t availability);
    static int onLocation(DzCueHandle cue, uint32_t availability, const DzLocation* location);

private:
    COstrelaAvailabilityTask(const char* name, int priority);

    std::mutex mRetryLock;
    std::list<Retry> mRetries;
    std::mutex mPolledLock;
    std::list<COstrelaClient*> mPolled;
};
