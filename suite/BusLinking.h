// Bus linking: a change of source on one bus (the master) copied to another
// bus of the same suite (its slave). Each bus feature owns one policy
// (CBusLinking, "BUS_LINK_POLICY") that holds the bus's link, fetched from
// its suite profile, and the slave bus that the resource manager resolved
// for it. The suite profile keeps the links (CBusLinkingConfig).
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ParamTypes.h"

class CMutex;
class CPISetData;
class CXptBus;

// The read side of one bus's link; the base is a bus without a link.
class CBusLinkInterface {
public:
    static constexpr uint16_t kNoBus = 1000;

    virtual ~CBusLinkInterface() = default;
    // The slave's bus number, 1000 when none.
    virtual uint16_t getSlaveBus() const { return kNoBus; }

    // The process-wide link of a bus that has none.
    static CBusLinkInterface& nullLink();
};

// The link of one master bus 0 to 95.
class CBusLinkingForABus : public CBusLinkInterface {
public:
    explicit CBusLinkingForABus(uint16_t busNumber);

    // kPIDBusLinkSlaveBus: signed 16 bits, 1000 (none) by default.
    uint16_t getSlaveBus() const override { return static_cast<uint16_t>(mSlaveBus.get()); }
    CParamInt16& getSlaveBusParam() { return mSlaveBus; }
    uint16_t getBusNumber() const { return mBusNumber; }

private:
    uint16_t mBusNumber;
    CParamInt16 mSlaveBus;
};

// A suite's links, one per bus number 0 to 95.
class CBusLinkingConfig {
public:
    static constexpr int kNumBuses = 96;

    CBusLinkingConfig();
    ~CBusLinkingConfig();
    CBusLinkingConfig(const CBusLinkingConfig&) = delete;
    CBusLinkingConfig& operator=(const CBusLinkingConfig&) = delete;

    // The link of bus 0 to 95; null for 1000 and for any other number.
    CBusLinkingForABus* getBusLink(int32_t busNumber) const;

private:
    CBusLinkingForABus* mLinks[kNumBuses] = {};
};

// The bus link policy of one bus feature.
class CBusLinking {
public:
    // Switches bus linking on (nothing switches it off).
    explicit CBusLinking(const CDeviceID& did);
    CBusLinking(const CBusLinking&) = delete;
    CBusLinking& operator=(const CBusLinking&) = delete;

    // Gives the policy its bus number and fetches that bus's link from the
    // suite profile (custom action 2 through the resource manager). A failed
    // request leaves the policy without a link and answers false.
    bool busLinkSuiteAssign(uint16_t busNumber);

    // Set up on the scheduler thread, read by the bus features' threads.
    const CBusLinkInterface& getLinkInterface() const { return *mLink.load(); }
    CXptBus* getSlave() const { return mSlave.load(); }
    void setSlave(CXptBus* slave) { mSlave.store(slave); }
    // 1000 until busLinkSuiteAssign.
    uint16_t getBusNumber() const { return mBusNumber.load(); }
    const CDeviceID& getDID() const { return mDID; }

    // Whether a set of this bus is to be handed to a slave: false unless
    // the bus has a link and its slave bus is resolved. Which sets follow
    // the link is the link rules' (evaluateBusLink) to say.
    bool isLinkingActive(const CPISetData& setData) const;

    // The set the slave bus is to receive for a set of the policy's bus
    // (selector 0 the plain mapping); PID 0 when nothing is to be done.
    // The link rules are not built yet: every set answers PID 0, unless
    // a test has put its own rules in.
    static CPISetData evaluateBusLink(const CBusLinking& policy, const CPISetData& setData, int selector);
    using LinkRules = CPISetData (*)(const CBusLinking& policy, const CPISetData& setData, int selector);
    // Null puts the built-in rules back.
    static void setLinkRules(LinkRules rules);

    // "BusLinkingMutex", shared by every policy, the bus features and the
    // field task.
    static CMutex& getMutex();
    // The bus-linking switch: on at start and whenever a policy is built.
    static bool isEnabled();
    // Waits up to 50 ms for "BusLinkingMutex"; on a time-out prints "Bus
    // Linking semaphore timeout: mutex should not be locked!!" and answers
    // false, and the caller goes on without it.
    static bool waitMutex();

    // Custom action of the suite profile that answers a bus's link.
    static constexpr int16_t kActionGetBusLink = 2;
    // The result type of an object pointer.
    static constexpr uint32_t kTypeObjectPointer = 11;

private:
    CDeviceID mDID;
    std::atomic<const CBusLinkInterface*> mLink;
    std::atomic<CXptBus*> mSlave{nullptr};
    std::atomic<uint16_t> mBusNumber{CBusLinkInterface::kNoBus};
};

// "BusLinkingMutex" for a scope while bus linking is on (CBusLinking::
// waitMutex), released only when the wait took it.
class CBusLinkingScope {
public:
    CBusLinkingScope();
    ~CBusLinkingScope();
    CBusLinkingScope(const CBusLinkingScope&) = delete;
    CBusLinkingScope& operator=(const CBusLinkingScope&) = delete;

private:
    bool mLocked;
};
