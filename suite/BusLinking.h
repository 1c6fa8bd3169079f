// Bus linking: a change of source on one bus (the master) copied to another
// bus of the same suite (its slave). Each bus feature owns one policy
// (CBusLinking, "BUS_LINK_POLICY") that holds the bus's link, fetched from
// its suite profile, and the slave bus that the resource manager resolved
// for it. The suite profile keeps the links (CBusLinkingConfig): for each of
// its 96 buses the slave's bus number, whether the link is on and how each
// of the 250 sources maps to the slave's source.
//
// Bus numbers: 0 to 45 the aux buses, 46 + 10 k + j the keyers (j 0 to 5)
// and backgrounds (j 6 to 9) of the suite's M/E k, 1000 none.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class CMsgDeliveryIface;
class CMutex;
class CPISetData;
class CXptBus;
class ObjMap;

// The read side of one bus's link; the base is a bus without a link.
class CBusLinkInterface {
public:
    static constexpr uint16_t kNoBus = 1000;
    static constexpr int kNumBuses = 96;
    static constexpr uint16_t kNumSources = 250;

    virtual ~CBusLinkInterface() = default;
    // Whether the slave follows this change of the master's source.
    virtual bool isLinkActive(const CPISetData& change) const;
    // The change with the slave's source as its value; PID and device
    // identifier stay.
    virtual CPISetData getMappedSlaveSource(const CPISetData& change) const;
    // The slave's bus number, 1000 when none.
    virtual uint16_t getSlaveBus() const { return kNoBus; }

    // The process-wide link of a bus that has none.
    static CBusLinkInterface& nullLink();
};

class CBusLinkingConfig;

// A bool that is On by default and saved only when Off (the plain bool
// keeps Off as its stored default).
class CParamBoolOn : public CParamBool {
public:
    CParamBoolOn(uint16_t pid, bool readOnly) : CParamBool(pid, readOnly, true) { CParamValue<bool>::setDefault(true); }
};

// The link of one master bus 0 to 95. Its parameters live in the owner's
// registry: the slave bus with this link as delegate (so that a set passes
// the approval), the switch and the source table plainly.
// The interface comes first: the profile hands the link out through a void
// pointer that the policies read as the interface.
class CBusLinkingForABus : public CBusLinkInterface, public CFrFeatureXmlBase {
public:
    CBusLinkingForABus(const CDeviceID& did, CBusLinkingConfig& owner, ObjMap& registry);
    ~CBusLinkingForABus() override;
    CBusLinkingForABus(const CBusLinkingForABus&) = delete;
    CBusLinkingForABus& operator=(const CBusLinkingForABus&) = delete;

    // Only kPIDBusLinkSlaveBus, and only what the configuration approves;
    // an approved set asks the resource manager to resolve the slaves
    // again. 1 when applied, 0 otherwise.
    uint16_t setAbs(CPISetData* set) override;

    bool isLinkActive(const CPISetData& change) const override;
    CPISetData getMappedSlaveSource(const CPISetData& change) const override;
    uint16_t getSlaveBus() const override { return static_cast<uint16_t>(mSlaveBus.get()); }

    // The slave bus, the switch and each source differing from its default.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    uint16_t getBusNumber() const { return mBusNumber; }
    CParamState& getSlaveBusParam() { return mSlaveBus; }
    CParamBoolOn& getEnabledParam() { return mEnabled; }
    // Source 1 to 250; null for any other.
    CParamUInt16* getSlaveSourceParam(uint16_t source) const;

private:
    ObjMap& mRegistry;
    CBusLinkingConfig& mOwner;
    const uint16_t mBusNumber;
    CParamState mSlaveBus;
    CParamBoolOn mEnabled;
    CParamUInt16* mSlaveSources[kNumSources] = {};
};

// A suite's links, one per bus number 0 to 95, and the suite-wide switches.
class CBusLinkingConfig : public CFrFeatureXmlBase {
public:
    static constexpr int kNumBuses = CBusLinkInterface::kNumBuses;
    // Custom actions of the resource manager: every policy fetches its link
    // again (sent by the profile after a load), the slaves are resolved
    // again (sent after an approved slave change).
    static constexpr int16_t kActionForceSuiteAssign = 150;
    static constexpr int16_t kActionResolveSlaves = 151;
    // For tests: bus links that fail to build, bit n of bus n (0 to 63).
    static uint64_t sFailLinks;

    // did: the owner's; surface: the suite's, sent with every message.
    CBusLinkingConfig(const CDeviceID& did, ObjMap& registry, int16_t surface);
    ~CBusLinkingConfig() override;
    CBusLinkingConfig(const CBusLinkingConfig&) = delete;
    CBusLinkingConfig& operator=(const CBusLinkingConfig&) = delete;

    // The link of bus 0 to 95; null for 1000, any other number and an
    // empty slot.
    CBusLinkingForABus* getBusLink(int32_t busNumber) const;
    // Whether bus master may take slave as its slave: 1000 always; else the
    // slave must be a bus other than the master, without a slave of its
    // own and nobody's slave yet, and the master nobody's slave.
    bool approveBusRelationship(uint16_t master, uint16_t slave) const;
    // After a load: each link the approval rule would refuse, in bus order,
    // goes back to 1000 with a line naming the bus and the value. Answers
    // how many were reset.
    int checkLoadedLinks();

    CParamBool& getInhibitAllLinks() { return mInhibitAllLinks; }
    CParamBool& getDoesBusHoldInhibitBusLinking() { return mDoesBusHoldInhibit; }
    bool allLinksInhibited() const { return mInhibitAllLinks.get(); }

    // The two switches, then one "BusLinkingBus" element per bus. The load
    // sends nothing: the profile announces the links after its whole load.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // Where the configuration sends its messages; null: the resource manager.
    void setSender(CMsgDeliveryIface* sender) { mSender = sender; }
    // Custom action 151 as an approved slave change sends it.
    uint32_t sendResolveSlaves();

private:
    // The approval rule; with `ignoreOwn` the master's own present slave
    // does not count as another master of `slave` (the load check).
    bool approve(uint16_t master, uint16_t slave, bool ignoreOwn) const;

    const int16_t mSurface;
    CParamBool mInhibitAllLinks;
    CParamBool mDoesBusHoldInhibit;
    CBusLinkingForABus* mLinks[kNumBuses] = {};
    CMsgDeliveryIface* mSender = nullptr;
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

    // Whether a set of this bus is to be handed to a slave: the bus has a
    // link, its slave is resolved and the link takes this change.
    bool shouldFollow(const CPISetData& change) const;
    CPISetData getMappedSlaveSource(const CPISetData& change) const;
    // The set the slave receives for a change of this bus: the mapped
    // source, with the slave's identifier and PID; PID 0 when the slave
    // does not follow. auxSlavesOnly: only an aux slave follows.
    CPISetData evaluateBusLink(const CPISetData& change, bool auxSlavesOnly) const;

    // The bus features' entry: selector 0 is the plain mapping, any other
    // lets only aux slaves follow. Tests may put their own rules in (null
    // puts the table back).
    static CPISetData evaluateBusLink(const CBusLinking& policy, const CPISetData& setData, int selector);
    using LinkRules = CPISetData (*)(const CBusLinking& policy, const CPISetData& setData, int selector);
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

    // A master's set checked its switching field before the wait for the
    // mutex, which may have outlasted that field: when the field no longer
    // switches the set is queued for the next one that does (true), where
    // it and its slave's set are made together.
    static bool deferIfFieldPassed(const CPISetData& set);

private:
    bool mLocked;
};
