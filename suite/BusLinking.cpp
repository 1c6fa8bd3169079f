#include "suite/BusLinking.h"

#include <iostream>
#include <new>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PISetData.h"

namespace {

std::atomic<bool> gBusLinkingEnabled{true};
// The aux buses ask before the tree answers them: said once per run.
std::atomic<bool> gAuxWarning{true};
std::atomic<CBusLinking::LinkRules> gLinkRules{nullptr};
constexpr DWORD kWaitMs = 50;

}  // namespace

CBusLinkInterface& CBusLinkInterface::nullLink() {
    static CBusLinkInterface link;
    return link;
}

// ---- CBusLinkingForABus ----

CBusLinkingForABus::CBusLinkingForABus(uint16_t busNumber)
    : mBusNumber(busNumber), mSlaveBus(kPIDBusLinkSlaveBus, false, int16_t(kNoBus), -32768, 32767) {
    mSlaveBus.setWrap(true);
}

// ---- CBusLinkingConfig ----

CBusLinkingConfig::CBusLinkingConfig() {
    for (int n = 0; n < kNumBuses; ++n) {
        mLinks[n] = new (std::nothrow) CBusLinkingForABus(uint16_t(n));
        if (!mLinks[n]) std::cout << "ERROR: failed to init CBusLinkingForABus in SuiteProfile." << std::endl;
    }
}

CBusLinkingConfig::~CBusLinkingConfig() {
    for (CBusLinkingForABus*& link : mLinks) {
        delete link;
        link = nullptr;
    }
}

CBusLinkingForABus* CBusLinkingConfig::getBusLink(int32_t busNumber) const {
    return busNumber >= 0 && busNumber < kNumBuses ? mLinks[busNumber] : nullptr;
}

// ---- CBusLinking ----

CBusLinking::CBusLinking(const CDeviceID& did) : mDID(did), mLink(&CBusLinkInterface::nullLink()) {
    gBusLinkingEnabled = true;
}

CMutex& CBusLinking::getMutex() {
    static CMutex mutex(false, "BusLinkingMutex");
    return mutex;
}

bool CBusLinking::isEnabled() { return gBusLinkingEnabled.load(); }

bool CBusLinking::waitMutex() {
    if (getMutex().wait(kWaitMs)) return true;
    std::cout << "Bus Linking semaphore timeout: mutex should not be locked!!\n" << std::flush;
    return false;
}

CBusLinkingScope::CBusLinkingScope() : mLocked(CBusLinking::isEnabled() && CBusLinking::waitMutex()) {}

CBusLinkingScope::~CBusLinkingScope() {
    if (mLocked) CBusLinking::getMutex().unlock();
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
        mLink = link ? link : &CBusLinkInterface::nullLink();
        return true;
    }
    if (mDID.getKind() == kDIDAuxVVK && gAuxWarning.exchange(false))
        std::cout << "ERR CBusLinking::busLinkSuiteAssign Aux Buses not accessible through IOC yet!!" << std::endl;
    mLink = &CBusLinkInterface::nullLink();
    return false;
}

bool CBusLinking::isLinkingActive(const CPISetData&) const {
    return mLink.load()->getSlaveBus() != CBusLinkInterface::kNoBus && mSlave.load() != nullptr;
}

CPISetData CBusLinking::evaluateBusLink(const CBusLinking& policy, const CPISetData& setData, int selector) {
    if (LinkRules rules = gLinkRules.load()) return rules(policy, setData, selector);
    CPISetData none;
    none.setPID(0);
    return none;
}

void CBusLinking::setLinkRules(LinkRules rules) { gLinkRules.store(rules); }
