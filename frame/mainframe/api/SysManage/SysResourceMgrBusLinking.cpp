// The resource manager's share of bus linking: every bus gets its bus
// number and fetches its link from its suite profile, and each link's slave
// bus number is resolved to the slave bus through the suite's remapping.
#include <iostream>

#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "suite/BusLinking.h"

namespace {

constexpr int kNumPositions = 5;
constexpr int kFirstMEBus = 46;
constexpr int kLastMEBus = 95;
constexpr uint32_t kNoBus = CBusLinkInterface::kNoBus;

// Keyer j (0 to 5) and background b (0 to 3) of position p.
uint16_t keyerBusNumber(int p, int j) { return uint16_t(kFirstMEBus + 10 * p + j); }
uint16_t bkgdBusNumber(int p, int b) { return uint16_t(kFirstMEBus + 10 * p + 6 + b); }

}  // namespace

bool CSysResourceMgr::initBusLinking() {
    if (!mIOCReady) return false;
    const bool multi = mSysDirectory && mSysDirectory->isMultiSuites();
    for (int16_t n = 0; n < CAuxBusSuiteGroup::kNumAuxBuses; ++n) {
        for (int s = 0; s < (multi ? 2 : 1); ++s) {
            CAuxBusSuiteGroup* group = getAuxBusSuiteGroup(s);
            if (CFrFeatureAuxVVKBus* bus = group ? group->getAuxBus(n) : nullptr)
                bus->getBusLink().busLinkSuiteAssign(uint16_t(n));
        }
    }
    for (uint32_t s = 0; s < 2; ++s) {
        for (int p = 0; p < kNumPositions; ++p) {
            const int me = multi ? physicalMEOf(p, s) : p;
            CFrFeatureME* feature = me < 0 ? nullptr : getME(int16_t(me));
            if (!feature) continue;
            for (int b = 0; b < CFrFeatureME::kNumBkgds; ++b)
                if (CFrFeatureBkgd* bkgd = feature->getBkgd(b)) bkgd->getBusLink().busLinkSuiteAssign(bkgdBusNumber(p, b));
            for (int j = 0; j < CFrFeatureME::kNumKeyers; ++j)
                if (CFrFeatureKeyer* keyer = feature->getKeyer(j))
                    keyer->getBusLink().busLinkSuiteAssign(keyerBusNumber(p, j));
        }
    }
    return resolveBusLinkSlaves();
}

// The slaves change together, fenced from the field task and from linked
// source changes.
bool CSysResourceMgr::resolveBusLinkSlaves() {
    const bool multi = mSysDirectory && mSysDirectory->isMultiSuites();
    CBusLinkingScope fence;
    uint32_t out = kNoBus;
    const auto slaveOf = [&](CBusLinking& link, uint32_t suite) {
        return busLinkDetermineSlaveBusPtr(int32_t(link.getLinkInterface().getSlaveBus()), out, suite);
    };
    for (uint32_t s = 0; s < (multi ? 2u : 1u); ++s) {
        CAuxBusSuiteGroup* group = getAuxBusSuiteGroup(int(s));
        for (int16_t n = 0; group && n < CAuxBusSuiteGroup::kNumAuxBuses; ++n) {
            CFrFeatureAuxVVKBus* bus = group->getAuxBus(n);
            if (bus) bus->getBusLink().setSlave(slaveOf(bus->getBusLink(), s));
        }
        for (int p = 0; p < kNumPositions; ++p) {
            const int me = multi ? physicalMEOf(p, s) : p;
            CFrFeatureME* feature = me < 0 ? nullptr : getME(int16_t(me));
            if (!feature) continue;
            for (int j = 0; j < CFrFeatureME::kNumKeyers; ++j)
                if (CFrFeatureKeyer* keyer = feature->getKeyer(j))
                    keyer->getBusLink().setSlave(slaveOf(keyer->getBusLink(), s));
            for (int b = 0; b < CFrFeatureME::kNumBkgds; ++b) {
                CFrFeatureBkgd* bkgd = feature->getBkgd(b);
                if (!bkgd) continue;
                bkgd->getBusLink().setSlave(slaveOf(bkgd->getBusLink(), s));
                bkgd->setBusNumber(out);
            }
        }
    }
    return true;
}

CXptBus* CSysResourceMgr::busLinkDetermineSlaveBusPtr(int32_t busNumber, uint32_t& out, uint32_t suite) {
    out = kNoBus;
    if (busNumber == int32_t(kNoBus)) return nullptr;
    if (busNumber <= 45) return dynamic_cast<CXptBus*>(hcGetAuxVVKBus(busNumber, suite));
    if (busNumber <= kLastMEBus) {
        const int p = (busNumber - kFirstMEBus) / 10;
        const int j = (busNumber - kFirstMEBus) % 10;
        const int me = physicalMEOf(p, suite);
        CFrFeatureME* feature = me < 0 ? nullptr : getME(int16_t(me));
        if (!feature) return nullptr;
        if (j < CFrFeatureME::kNumKeyers) return feature->getKeyer(j);
        out = uint32_t(kFirstMEBus + 10 * me + j);
        CFrFeatureBkgd* bkgd = feature->getBkgd(j - CFrFeatureME::kNumKeyers);
        return bkgd ? &bkgd->getBus() : nullptr;
    }
    std::cout << "ERROR: Bus Linking error/failed to init in SysResourceMgr::busLinkDetermineSlaveBusPtr()"
              << std::endl;
    return nullptr;
}

// The release goes by what the lock took, not by the switch: a switch
// turned off in between must not leave the mutex held.
void CSysResourceMgr::lockBusLinking(bool lock) {
    if (!lock) {
        if (mBusLinkingLocked.exchange(false)) CBusLinking::getMutex().unlock();
    } else if (CBusLinking::isEnabled()) {
        mBusLinkingLocked = CBusLinking::waitMutex();
    }
}
