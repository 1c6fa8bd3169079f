/*
 * Holds eight device profiles, each with an enable flag and a mapping, and passes changes on
 * through the host. A parameter set arrives at a profile, which sends an enable straight to its
 * trigger but hands a changed mapping to the manager, since only the manager can take it away from
 * another profile. When multi-suites is on, mappings are pinned to each profile's own index and
 * the bus is not told. Loading stores the values of all profiles first and applies the mappings
 * afterwards.
 */
#include "suite/PBus2DeviceProfiles.h"

#include <iostream>
#include <new>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"

namespace {

// The low four bits carry the index, which getDeviceIndex reads back.
CDeviceID profileID(int k) { return CDeviceID((uint32_t(kDIDPBus2DeviceProfile) << 24) | (uint32_t(k) & 0xFu)); }

}  // namespace

// ---- one device profile ----

CFrFeaturePBus2DeviceProfile::CFrFeaturePBus2DeviceProfile(int k, ObjMap& registry, Pbus2ProfileMgr& manager,
                                                           int16_t surface)
    : CFrFeatureXmlBase(profileID(k), "Pbus2Device", std::to_string(k)),
      mRegistry(registry),
      mManager(manager),
      mSurface(surface),
      mEnable(kPIDPBus2DeviceEnable, false, true),
      mMapping(kPIDPBus2MappedConfigDevice, false, int16_t(k), int16_t(-32768), int16_t(32767)) {
    mName = "CFrFeaturePBus2DeviceProfile";
    mEnable.setRange(false, true);
    mMapping.setWrap(true);
    // Both parameters are registered by address, so the destructor must take them out again and
    // the registry has to outlive the profile.
    mRegistry.registerFeatureObj(getDID(), &mEnable, this);
    mRegistry.registerFeatureObj(getDID(), &mMapping, this);
    for (int j = 0; j < kChildren; ++j)
        mChildren[j].reset(new (std::nothrow) CFrFeatureBase(CDeviceID::makePBus2ChildID(getDID(), uint32_t(j))));
}

CFrFeaturePBus2DeviceProfile::~CFrFeaturePBus2DeviceProfile() {
    mRegistry.unregisterObj(kPIDPBus2DeviceEnable, getDID());
    mRegistry.unregisterObj(kPIDPBus2MappedConfigDevice, getDID());
}

// Stores the mapping and has the manager apply it, or does nothing if it is unchanged. With
// multi-suites on, m is ignored and the profile goes back to its own index.
void CFrFeaturePBus2DeviceProfile::setMapping(int m) {
    const int k = getDeviceIndex();
    if (mManager.getHost().isMultiSuitesOn()) {
        if (mMapping.get() != k) mMapping.set(int16_t(k));
        return;
    }
    if (mMapping.get() == m) return;
    // Example from the initial state: setMapping(5) on profile 2 stores 5, then applyMapping finds
    // profile 5 also holding 5, reports (5, -1), clears it and reports (2, 5). No profile then
    // stands for configuration device 2.
    mMapping.set(int16_t(m));
    mManager.applyMapping(k, m);
}

// The trigger of the configuration device: the profile's identifier with
// the trigger's kind, bits 0 to 13 kept.
void CFrFeaturePBus2DeviceProfile::sendDeviceEnabledVal() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = int16_t(kPIDPBus2DeviceEnable);
    msg.mTargetDID = CDeviceID((uint32_t(kDIDPBus2Trigger) << 24) | (getDID().getIDValue() & 0x3FFFu));
    msg.mLogicalSenderDID = CDeviceID(0xFFFFFFFFu);
    msg.mCPID = mSurface;
    msg.mArg[0] = mEnable.get() ? 1 : 0;
    msg.mArgType = kMsgArgTypeBool;
    const uint32_t result = mManager.getHost().deliver(msg);
    // An unresolved target is not reported as an error; the profile keeps its own flag either way.
    if (result != kIOCSuccess && result != kIOCTargetNotResolved)
        std::cout << "ERROR: write thru to CFrFeaturePBus2 failed in "
                     "CFrFeaturePBus2DeviceProfile::sendDeviceEnabledVal(). ..continuing"
                  << std::endl;
}

uint16_t CFrFeaturePBus2DeviceProfile::setAbs(CPISetData* set) {
    if (!set) return 0;
    if (set->getPID() == kPIDPBus2DeviceEnable) {
        mEnable.setAbs(set);
        sendDeviceEnabledVal();
    } else if (set->getPID() == kPIDPBus2MappedConfigDevice) {
        // The new value goes into a temporary first. Written straight into mMapping, it would
        // equal the stored value in setMapping, which would return before the manager heard of the
        // change.
        CParamState value(kPIDPBus2MappedConfigDevice, false, 0, int16_t(-32768), int16_t(32767));
        value.setAbs(set);
        setMapping(value.get());
    }
    return 0;
}

uint16_t CFrFeaturePBus2DeviceProfile::setRel(CPISetData* set) {
    // Only the enable can be changed relatively; a relative set of the mapping is ignored.
    if (!set || set->getPID() != kPIDPBus2DeviceEnable) return 0;
    mEnable.setRel(set);
    sendDeviceEnabledVal();
    return 0;
}

uint16_t CFrFeaturePBus2DeviceProfile::setToFactoryDefault(CPISetData* set) {
    if (!set) return 0;
    if (set->getPID() == kPIDPBus2DeviceEnable) {
        mEnable.set(true);
        sendDeviceEnabledVal();
    } else if (set->getPID() == kPIDPBus2MappedConfigDevice) {
        // The default is the profile's own index, and going through setMapping takes that
        // configuration device away from whichever profile holds it.
        setMapping(getDeviceIndex());
    }
    return 0;
}

void CFrFeaturePBus2DeviceProfile::writeXml(CNVXmlNodeRef element) {
    writeBoolParamXML(element, mEnable);
    writeInt16ParamXML(element, mMapping);
}

void CFrFeaturePBus2DeviceProfile::readXml(CNVXmlNodeRef element) {
    readBoolParamXML(element, mEnable);
    // The mapping is stored without being applied, because later profiles may not have been read
    // yet; the manager applies them together after its loop. With multi-suites on, the stored
    // mapping is not read at all.
    if (mManager.getHost().isMultiSuitesOn())
        mMapping.set(int16_t(getDeviceIndex()));
    else
        readInt16ParamXML(element, mMapping);
    // Before start() has marked the profile ready, loading sends no enable to the trigger.
    if (isReady()) sendDeviceEnabledVal();
}

// ---- the manager ----

Pbus2ProfileMgr::Pbus2ProfileMgr(ObjMap& registry, int16_t surface, IPBus2ProfileHost& host)
    : CFrFeatureXmlBase(CDeviceID(0u), "Pbus2ProfileMgr", "1"), mHost(host) {
    for (int k = 0; k < kDevices; ++k) {
        mDevices[k].reset(new (std::nothrow) CFrFeaturePBus2DeviceProfile(k, registry, *this, surface));
        if (!mDevices[k]) std::cout << "ERROR: failed to init mpPBus2 in SuiteProfile" << std::endl;
    }
}

Pbus2ProfileMgr::~Pbus2ProfileMgr() = default;

void Pbus2ProfileMgr::applyMapping(int k, int m) {
    if (mHost.isMultiSuitesOn()) return;
    // Any number of profiles may stand for none, so -1 skips the search for another holder.
    if (m != -1) {
        for (int i = 0; i < kDevices; ++i) {
            if (i == k || !mDevices[i] || mDevices[i]->getMapping() != m) continue;
            // Stored without being applied again: the bus hears (i, -1)
            // once.
            mHost.mapPBus2Device(i, -1);
            mDevices[i]->clearMapping();
        }
    }
    mHost.mapPBus2Device(k, m);
}

// Goes up in index order, so of several profiles loaded with the same mapping the lowest keeps it.
// If 1 and 4 both hold 6, applying 1 clears 4, which is then applied as -1.
void Pbus2ProfileMgr::reapplyAllMappings() {
    for (int k = 0; k < kDevices; ++k)
        if (mDevices[k]) applyMapping(k, mDevices[k]->getMapping());
}

int Pbus2ProfileMgr::findDeviceMappedTo(int m) const {
    // Rejecting -1 here keeps a search for "none" from returning the first unmapped profile.
    if (m < 0 || m >= kDevices) return -1;
    for (int k = 0; k < kDevices; ++k)
        if (mDevices[k] && mDevices[k]->getMapping() == m) return k;
    return -1;
}

// A result of -1 means either no such profile or a profile without a mapping.
int Pbus2ProfileMgr::getMapping(int k) const {
    const CFrFeaturePBus2DeviceProfile* device = getDevice(k);
    return device ? device->getMapping() : -1;
}

void Pbus2ProfileMgr::start() {
    for (const auto& device : mDevices) {
        if (!device) continue;
        // From here on a reload of the profile also sends its enable to the trigger.
        device->setReady();
        device->setMapping(device->getMapping());
    }
}

void Pbus2ProfileMgr::writeXml(CNVXmlNodeRef element) {
    for (const auto& device : mDevices)
        if (device) xmlBeginObject(element, *device);
}

void Pbus2ProfileMgr::readXml(CNVXmlNodeRef element) {
    for (const auto& device : mDevices)
        if (device) xmlFindObject(element, *device);
    if (!mHost.isMultiSuitesOn()) reapplyAllMappings();
}
