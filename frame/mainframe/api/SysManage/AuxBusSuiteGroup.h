// A suite's group of aux buses: the control unit through which the tree
// reaches the suite's 46 aux buses (tier below the group = bus number + 1).
// The buses register in the group's registry, so the group answers sets and
// lookups for all of them; it saves and loads them as one NV object, tells
// whether any changed, passes the IOC-ready notification on and services one
// bus per field.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/FrFeatureXmlContainer.h"

class CFrFeatureAuxVVKBus;

class CAuxBusSuiteGroup : public CFrFeatureXmlContainer {
public:
    static constexpr int kNumAuxBuses = 46;
    // Custom action that polls the changed flags.
    static constexpr int16_t kActionPollChanged = 120;
    // Op type 22: change tracking of every bus.
    static constexpr uint32_t kOpTypeSetChangeTracking = 22;

    // Test hook: bit n makes aux bus n fail to build.
    static uint64_t sFailBuses;

    CAuxBusSuiteGroup(const CDeviceID& did, const CFrameID& fid, int suite);
    ~CAuxBusSuiteGroup() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;

    int getSuite() const { return mSuite; }
    // Bus 0 to 45 (null when it failed to build); null outside.
    CFrFeatureAuxVVKBus* getAuxBus(int16_t n) const;
    // The next bus's periodic work; every bus in turn, starting with bus 0.
    void serviceNextAuxBus();
    // Op type 20 with the group's suite index, straight to every bus.
    void notifyIOCReady();
    // Whether anything changed since the last poll; clears every flag.
    bool pollChanged();
    void markChanged() { mChanged = true; }

    // The 46 buses under the group's element, as "0" to "45".
    void writeXml(CNVXmlNodeRef element) override;  // save
    void readXml(CNVXmlNodeRef element) override;   // load

private:
    int mSuite;
    CFrFeatureAuxVVKBus* mBuses[kNumAuxBuses] = {};
    // Entry 0 unused, n + 1 bus n.
    CIOCMailBox* mChildren[kNumAuxBuses + 1] = {};
    // Raised by a user-file load on a file task, read by another.
    std::atomic<bool> mChanged{false};
    // Used by the field task only.
    int32_t mServiceCounter = 0;
};
