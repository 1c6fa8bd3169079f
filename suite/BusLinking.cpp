/*
 * Decides whether a source change on one bus is carried to a slave bus, and builds the set for
 * that slave. CBusLinkingConfig owns one link per bus, each with a slave bus, an enable flag and a
 * source table, and approves which buses may be paired. On the switching side, CBusLinking fetches
 * its bus's link by message in busLinkSuiteAssign; shouldFollow and evaluateBusLink then work from
 * that stored pointer. CBusLinkingScope holds the shared mutex and the field pin for as long as it
 * lives.
 */
#include "suite/BusLinking.h"

#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "suite/PreferenceFrame.h"

// Bit n makes the constructor of CBusLinkingConfig leave link n null, as a failed allocation
// would.
uint64_t CBusLinkingConfig::sFailLinks = 0;

namespace {

std::atomic<bool> gBusLinkingEnabled{true};
// The aux buses ask before the tree answers them: said once per run.
std::atomic<bool> gAuxWarning{true};
// Null selects the built-in rules of CBusLinking::evaluateBusLink.
std::atomic<CBusLinking::LinkRules> gLinkRules{nullptr};
constexpr DWORD kWaitMs = 50;
constexpr uint16_t kNoBus = CBusLinkInterface::kNoBus;
// Numbers 0 to 45 are aux buses; 46 to 95 are ME buses in groups of ten.
constexpr uint16_t kLastAuxBus = 45;
constexpr uint16_t kFirstMEBus = 46;
constexpr uint16_t kLastBus = 95;

// 0 is not a source: in the tables it marks a source that is not carried over.
bool isSource(uint16_t s) { return s >= 1 && s <= CBusLinkInterface::kNumSources; }

// One write per line: the console interleaves threads.
void line(const std::string& text) { std::cout << text + "\n" << std::flush; }

// The kind fills the top byte, the source starts at bit 8 and the bus takes the low byte: source 5
// on bus 3 gives 0x0503 in the low 16 bits.
CDeviceID sourceProfileDID(uint16_t bus, uint16_t source) {
    return CDeviceID((uint32_t(kDIDBusSourceProfile) << 24) | (uint32_t(source) << 8) | bus);
}

}  // namespace

// ---- CBusLinkInterface: a bus without a link ----

bool CBusLinkInterface::isLinkActive(const CPISetData&) const { return false; }

// Reached when the null link is asked for a mapping. The change comes back as it came; testing
// shouldFollow first avoids the call.
CPISetData CBusLinkInterface::getMappedSlaveSource(const CPISetData& change) const {
    line("ERR: CBusLinkInterface::getMappedSlaveSource base method called.");
    return change;
}

// One shared object whose address means "no link". shouldFollow compares against it, so there must
// be only one.
CBusLinkInterface& CBusLinkInterface::nullLink() {
    static CBusLinkInterface link;
    return link;
}

// ---- CBusLinkingForABus ----

CBusLinkingForABus::CBusLinkingForABus(const CDeviceID& did, CBusLinkingConfig& owner, ObjMap& registry)
    : CFrFeatureXmlBase(did, "BusLinkingBus", ""),
      mRegistry(registry),
      mOwner(owner),
      mBusNumber(uint16_t(did.getIDValue() & 0xFFu)),
      mSlaveBus(kPIDBusLinkSlaveBus, false, int16_t(kNoBus), -32768, 32767),
      mEnabled(kPIDBusLinkIsLinkEnabled, false) {
    mName = "CBusLinkingForABus";
    mIDText.clear();
    mRegistry.registerFeatureObj(did, &mSlaveBus, this);
    mRegistry.registerObj(did, &mEnabled, this);
    // Each source starts mapped to itself. Source s sits in slot s - 1, so source 250 is in slot
    // 249.
    for (uint16_t s = 1; s <= kNumSources; ++s) {
        auto* param = new CParamUInt16(kPIDBusLinkSlaveSrc, false, s, 0, kNumSources,
                                       preferences::elementName(kPIDBusLinkSlaveSrc, std::to_string(s)).c_str());
        mSlaveSources[s - 1] = param;
        mRegistry.registerObj(sourceProfileDID(mBusNumber, s), param, this);
    }
}

// Each parameter leaves the registry before it is deleted, so no entry points at freed memory. The
// registry must still exist here.
CBusLinkingForABus::~CBusLinkingForABus() {
    for (uint16_t s = 1; s <= kNumSources; ++s) {
        mRegistry.unregisterObj(kPIDBusLinkSlaveSrc, sourceProfileDID(mBusNumber, s));
        delete mSlaveSources[s - 1];
    }
    mRegistry.unregisterObj(kPIDBusLinkIsLinkEnabled, getDID());
    mRegistry.unregisterObj(kPIDBusLinkSlaveBus, getDID());
}

CParamUInt16* CBusLinkingForABus::getSlaveSourceParam(uint16_t source) const {
    return isSource(source) ? mSlaveSources[source - 1] : nullptr;
}

// Returns 1 when the new slave was stored and 0 when the set was refused. Approval comes before
// the store, so a refused set leaves the old slave in place.
uint16_t CBusLinkingForABus::setAbs(CPISetData* set) {
    if (!set) return 0;
    const std::string device = CDeviceID::toString(set->getDeviceID());
    if (set->getPID() != kPIDBusLinkSlaveBus) {
        line("ERROR: unsupported BusLinkingForABus.setAbs call with device " + device +
             " PID=" + std::to_string(set->getPID()));
        return 0;
    }
    if (!mOwner.approveBusRelationship(mBusNumber, set->getUInt16())) {
        line("ERROR: BusLinkingForABus.setAbs does not approve of bus relationship " + device +
             " PID=" + std::to_string(set->getPID()));
        return 0;
    }
    mSlaveBus.setAbs(set);
    // Sent after the store, so that whoever handles it finds the new slave. A failed delivery is
    // only logged: the slave stays and the set still counts as done.
    if (mOwner.sendResolveSlaves() != kIOCSuccess)
        line("ERROR: CSuiteProfile::merovanDoLoad() attempt to deliver kBusLinkForceSuiteAssign failed");
    return 1;
}

// A link acts only when links are not inhibited, this one is enabled and has a slave, and the
// change comes from one of the four device kinds below.
bool CBusLinkingForABus::isLinkActive(const CPISetData& change) const {
    if (mOwner.allLinksInhibited() || !mEnabled.get() || getSlaveBus() == kNoBus) return false;
    switch (change.getDeviceID().getKind()) {
    case kDIDMEBkgd:
    case kDIDMEKeyer:
    case kDIDAuxVVK:
    case kDIDAuxVVKBus:
        break;
    default:
        return false;
    }
    // Only 1 to 250 name a source: anything else has no table entry.
    const uint16_t s = change.getUInt16();
    // The range test must come first: source 0 would index in front of the table. An entry of 0
    // keeps that one source from being followed.
    return isSource(s) && mSlaveSources[s - 1]->get() != 0;
}

CPISetData CBusLinkingForABus::getMappedSlaveSource(const CPISetData& change) const {
    CPISetData mapped(change);
    const uint16_t s = change.getUInt16();
    // With source 5 mapped to 12 the copy carries 12. A number outside the table keeps its value.
    if (isSource(s)) mapped.setUInt16(mSlaveSources[s - 1]->get());
    return mapped;
}

void CBusLinkingForABus::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mSlaveBus);
    writeBoolParamXML(element, mEnabled);
    for (CParamUInt16* source : mSlaveSources) writeUInt16ParamXML(element, *source);
}

void CBusLinkingForABus::readXml(CNVXmlNodeRef element) {
    readInt16ParamXML(element, mSlaveBus);
    readBoolParamXML(element, mEnabled);
    for (CParamUInt16* source : mSlaveSources) readUInt16ParamXML(element, *source);
}

// ---- CBusLinkingConfig ----

CBusLinkingConfig::CBusLinkingConfig(const CDeviceID& did, ObjMap& registry, int16_t surface)
    : CFrFeatureXmlBase(did, "BusLinkingConfig", "1"),
      mSurface(surface),
      mInhibitAllLinks(kPIDBusLinkInhibitAllLinks, false, false),
      mDoesBusHoldInhibit(kPIDDoesBusHoldInhibitBusLinking, false, false) {
    mName = "CBusLinkingConfig";
    registry.registerObj(did, &mInhibitAllLinks, this);
    registry.registerObj(did, &mDoesBusHoldInhibit, this);
    for (int n = 0; n < kNumBuses; ++n) {
        // Shifting a 64-bit value by 64 or more is undefined, so buses from 64 up are left out of
        // the test.
        const bool fail = n < 64 && (sFailLinks & (uint64_t(1) << n)) != 0;
        const CDeviceID link((uint32_t(kDIDBusProfile) << 24) | uint32_t(n));
        mLinks[n] = fail ? nullptr : new (std::nothrow) CBusLinkingForABus(link, *this, registry);
        // The slot stays null and the other buses are still built, which is why the loops over
        // mLinks test each pointer.
        if (!mLinks[n]) {
            line("ERROR: failed to init CBusLinkingForABus in SuiteProfile.");
            continue;
        }
        mLinks[n]->setIDText(std::to_string(n));
    }
}

// Each link unregisters its own parameters, so the registry has to outlive this object.
CBusLinkingConfig::~CBusLinkingConfig() {
    for (CBusLinkingForABus*& link : mLinks) {
        delete link;
        link = nullptr;
    }
}

CBusLinkingForABus* CBusLinkingConfig::getBusLink(int32_t busNumber) const {
    return busNumber >= 0 && busNumber < kNumBuses ? mLinks[busNumber] : nullptr;
}

bool CBusLinkingConfig::approveBusRelationship(uint16_t master, uint16_t slave) const {
    return approve(master, slave, false);
}

// Pairs are exclusive and never chained. With bus 3 linked to 7, linking 5 to 7 is refused because
// 7 is taken, 7 to 9 because 7 is already a slave, and 9 to 3 because 3 has a slave of its own.
bool CBusLinkingConfig::approve(uint16_t master, uint16_t slave, bool ignoreOwn) const {
    // Removing a link needs no further test.
    if (slave == kNoBus) return true;
    // The range first: a number that names no bus has no link to look at.
    if (slave >= kNumBuses) return false;
    const CBusLinkingForABus* slaveLink = mLinks[slave];
    if (slaveLink && slaveLink->getSlaveBus() != kNoBus) return false;
    if (slave == master) return false;
    for (int i = 0; i < kNumBuses; ++i) {
        const CBusLinkingForABus* link = mLinks[i];
        // ignoreOwn is for a value already stored in the master's link: without it, bus 3 holding
        // 7 would clash with its own entry.
        if (!link || (ignoreOwn && i == master)) continue;
        const uint16_t other = link->getSlaveBus();
        if (other == slave || other == master) return false;
    }
    return true;
}

// Tests the stored slaves in ascending bus order, and each reset counts for the buses after it.
// With 3 linked to 7 and 7 to 9, bus 3 is reset because 7 has a slave; bus 7 then passes and keeps
// 9.
int CBusLinkingConfig::checkLoadedLinks() {
    int reset = 0;
    for (int n = 0; n < kNumBuses; ++n) {
        CBusLinkingForABus* link = mLinks[n];
        if (!link) continue;
        const int16_t value = link->getSlaveBusParam().get();
        // A negative stored value turns into a large unsigned number and fails the range test,
        // unless it is kNoBus.
        if (approve(uint16_t(n), uint16_t(value), true)) continue;
        // Written straight to the parameter, so a reset does not go through setAbs and sends no
        // resolve message.
        link->getSlaveBusParam().set(int16_t(kNoBus));
        line("ERROR: BusLinkingConfig load resets the slave of bus " + std::to_string(n) + " from " +
             std::to_string(value) + ": not an allowed bus relationship");
        ++reset;
    }
    return reset;
}

uint32_t CBusLinkingConfig::sendResolveSlaves() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = kActionResolveSlaves;
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    msg.mSenderDID = getDID();
    msg.mCPID = mSurface;
    // A sender that has been set takes the place of the resource manager. With neither, the result
    // is kIOCTargetNotResolved, which setAbs logs.
    if (mSender) return mSender->deliver(msg);
    ResourceMgr* router = ResourceMgr::instance();
    return router ? router->deliver(msg) : kIOCTargetNotResolved;
}

void CBusLinkingConfig::writeXml(CNVXmlNodeRef element) {
    writeBoolParamXML(element, mInhibitAllLinks);
    writeBoolParamXML(element, mDoesBusHoldInhibit);
    for (CBusLinkingForABus* link : mLinks)
        if (link) xmlBeginObject(element, *link);
}

void CBusLinkingConfig::readXml(CNVXmlNodeRef element) {
    readBoolParamXML(element, mInhibitAllLinks);
    readBoolParamXML(element, mDoesBusHoldInhibit);
    for (CBusLinkingForABus* link : mLinks)
        if (link) xmlFindObject(element, *link);
}

// ---- CBusLinking ----

CBusLinking::CBusLinking(const CDeviceID& did) : mDID(did), mLink(&CBusLinkInterface::nullLink()) {
    gBusLinkingEnabled = true;
}

// One mutex for all buses, created at the first call.
CMutex& CBusLinking::getMutex() {
    static CMutex mutex(false, "BusLinkingMutex");
    return mutex;
}

bool CBusLinking::isEnabled() { return gBusLinkingEnabled.load(); }

// Gives up after 50 ms. The scope then carries on without the mutex and remembers that in mLocked.
bool CBusLinking::waitMutex() {
    if (getMutex().wait(kWaitMs)) return true;
    std::cout << "Bus Linking semaphore timeout: mutex should not be locked!!\n" << std::flush;
    return false;
}

// The field task flips the field without the mutex: the pin keeps one
// answer to "does this field switch" for the master and its slaves.
CBusLinkingScope::CBusLinkingScope() : mLocked(CBusLinking::isEnabled() && CBusLinking::waitMutex()) {
    ResourceMgr::pinSwitchingField();
}

// Undoes the constructor in reverse: the pin goes first, while the mutex is still held. Only a
// mutex that was obtained is unlocked.
CBusLinkingScope::~CBusLinkingScope() {
    ResourceMgr::unpinSwitchingField();
    if (mLocked) CBusLinking::getMutex().unlock();
}

// True means the set was queued for later. False means it was not: there is no router, the
// device's field is switching now, or the queue did not take it.
bool CBusLinkingScope::deferIfFieldPassed(const CPISetData& set) {
    ResourceMgr* router = ResourceMgr::instance();
    if (!router || router->isSwitchingField(set.getDeviceID().getIDValue())) return false;
    return router->queueDelayedCplSet(set);
}

bool CBusLinking::busLinkSuiteAssign(uint16_t busNumber) {
    mBusNumber = busNumber;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = kActionGetBusLink;
    // Suite field 0 and no routing by identifier: the root's access check
    // sends it to the profile of the suite that owns this bus.
    msg.mTargetDID = CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0);
    msg.mSenderDID = mDID;
    msg.mLogicalSenderDID = CDeviceID();
    msg.mArg[0] = busNumber;
    msg.mArgType = 1;
    ResourceMgr* router = ResourceMgr::instance();
    const uint32_t result = router ? router->deliver(msg) : kIOCTargetNotResolved;
    if (result == kIOCSuccess) {
        // The profile hands the link out as its interface.
        const auto* link = msg.mReturnType == kTypeObjectPointer
                               ? static_cast<const CBusLinkInterface*>(msg.mReturnData)
                               : nullptr;
        // A success without a usable object still stores the null link, so mLink can be followed
        // without a null test.
        mLink = link ? link : &CBusLinkInterface::nullLink();
        return true;
    }
    // The kind is tested first, so other devices do not use up the single warning; exchange lets
    // just one thread print it.
    if (mDID.getKind() == kDIDAuxVVK && gAuxWarning.exchange(false))
        std::cout << "ERR CBusLinking::busLinkSuiteAssign Aux Buses not accessible through IOC yet!!" << std::endl;
    mLink = &CBusLinkInterface::nullLink();
    return false;
}

bool CBusLinking::shouldFollow(const CPISetData& change) const {
    // Loaded once, so the comparison and the call see the same link even if another thread assigns
    // a new one between them.
    const CBusLinkInterface* link = mLink.load();
    return link != &CBusLinkInterface::nullLink() && mSlave.load() != nullptr && link->isLinkActive(change);
}

CPISetData CBusLinking::getMappedSlaveSource(const CPISetData& change) const {
    return mLink.load()->getMappedSlaveSource(change);
}

// Builds the slave's set from the change: the source comes from the link's table, the device from
// the slave's bus number, and the PID is renamed where the two device kinds differ. A result with
// PID 0 means there is nothing to send to the slave.
CPISetData CBusLinking::evaluateBusLink(const CPISetData& change, bool auxSlavesOnly) const {
    const uint32_t kind = change.getDeviceID().getKind();
    const uint16_t pid = change.getPID();
    CPISetData r = getMappedSlaveSource(change);
    // Cleared up front, so each path that finds no match returns "nothing" without further work.
    r.setPID(0);
    const uint16_t n = mLink.load()->getSlaveBus();
    enum { kAux, kKeyer, kBkgd } slave;
    uint32_t k = 0, j = 0;
    if (n <= kLastAuxBus) {
        slave = kAux;
    } else if (n >= kFirstMEBus && n <= kLastBus) {
        // Bus 53 is 7 past 46, giving k = 0 and j = 7, a background with index 1. Bus 58 is 12
        // past, giving k = 1 and j = 2, a keyer.
        k = (n - kFirstMEBus) / 10;
        j = (n - kFirstMEBus) % 10;
        slave = j < 6 ? kKeyer : kBkgd;
    } else {
        return r;
    }
    const CDeviceID auxSlave = CDeviceID(kDIDAuxVVKBus, n, 1, 0);
    const CDeviceID keyerSlave = CDeviceID(kDIDMEKeyer, k, j, 0);
    // 6 is subtracted only for a background slave: j is unsigned, and a smaller one would wrap to
    // a huge number.
    const CDeviceID bkgdSlave = CDeviceID(kDIDMEBkgd, k, slave == kBkgd ? j - 6 : 0, 0);
    // A front/back pair renamed: front to `front`, back to `back`, any
    // other PID to none.
    const auto pair = [pid](uint16_t fromFront, uint16_t fromBack, uint16_t front, uint16_t back) -> uint16_t {
        return pid == fromFront ? front : pid == fromBack ? back : 0;
    };
    constexpr uint16_t F = kPIDBusSourceFront, B = kPIDBusSourceBack;
    constexpr uint16_t FF = kPIDBusSourceFillFront, FB = kPIDBusSourceFillBack;
    switch (kind) {
    case kDIDMEBkgd:
        if (slave == kAux) {
            r.setDID(auxSlave.getIDValue());
            r.setPID(pid);
        } else if (slave == kKeyer) {
            r.setDID(keyerSlave.getIDValue());
            // A keyer takes its source through the fill PIDs, so front becomes fill front and back
            // becomes fill back.
            r.setPID(pair(F, B, FF, FB));
        } else {
            r.setDID(bkgdSlave.getIDValue());
            r.setPID(pid);
        }
        break;
    case kDIDMEKeyer:
        if (slave == kAux) {
            // Only the keyer's fill sources reach an aux bus. Any other PID leaves both device and
            // PID of the result untouched.
            const uint16_t renamed = pair(FF, FB, F, B);
            if (renamed) {
                r.setDID(auxSlave.getIDValue());
                r.setPID(renamed);
            }
        } else if (slave == kKeyer) {
            r.setDID(keyerSlave.getIDValue());
            r.setPID(pid);
        } else {
            r.setDID(bkgdSlave.getIDValue());
            r.setPID(pair(FF, FB, F, B));
        }
        break;
    case kDIDAuxVVK:
    case kDIDAuxVVKBus: {
        // The four bits above the low byte: 0x0200 gives part 2. An aux slave keeps the part of
        // its master.
        const uint32_t part = (change.getDeviceID().getIDValue() >> 8) & 0xFu;
        if (slave == kAux) {
            r.setDID(CDeviceID(kDIDAuxVVKBus, n, part, 0).getIDValue());
            r.setPID(pid);
        } else if (auxSlavesOnly) {
            break;
        } else if (slave == kKeyer) {
            r.setDID(keyerSlave.getIDValue());
            // Only part 1 has a counterpart on a keyer; the others give PID 0.
            r.setPID(part == 1 ? pair(F, B, FF, FB) : 0);
        } else {
            r.setDID(bkgdSlave.getIDValue());
            // Front and back keep their PIDs here; the call serves to drop every other one.
            r.setPID(pair(F, B, F, B));
        }
        break;
    }
    default:
        break;
    }
    return r;
}

// Installed rules replace the built-in ones entirely and get the selector as it is. The built-in
// ones read any nonzero selector as "aux slaves only".
CPISetData CBusLinking::evaluateBusLink(const CBusLinking& policy, const CPISetData& setData, int selector) {
    if (LinkRules rules = gLinkRules.load()) return rules(policy, setData, selector);
    return policy.evaluateBusLink(setData, selector != 0);
}

// Null brings the built-in rules back. An evaluation already under way finishes with the rules it
// loaded.
void CBusLinking::setLinkRules(LinkRules rules) { gLinkRules.store(rules); }
