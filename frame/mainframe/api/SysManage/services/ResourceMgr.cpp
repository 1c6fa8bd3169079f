#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ParamTypes.h"
#include "config/SystemConfig.h"
#include "devices/FrFeaturePeripheralBus.h"
#include "features/me/FrFeatureME.h"
#include "features/transform/TEManager.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "stillstore/FileOpsManager.h"
#include "suite/SuiteProfile.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/VersionInformation.h"

namespace {

// The singleton and the E-MEM code's copy of it; both null until create.
std::atomic<ResourceMgr*> sInstance{nullptr};
std::atomic<ResourceMgr*> gResourceMgr{nullptr};

}  // namespace

// The facade's storage never goes away: a caller on another thread that
// still holds the pointer after the teardown reaches no root, not freed
// memory.
ResourceMgr& ResourceMgr::facade() {
    static ResourceMgr sFacade;
    return sFacade;
}

bool ResourceMgr::create(CSysResourceMgr* root) {
    if (sInstance.load()) return false;
    ResourceMgr& f = facade();
    f.mRoot.store(root);
    sInstance.store(&f);
    gResourceMgr.store(&f);
    return true;
}

ResourceMgr* ResourceMgr::instance() { return sInstance.load(); }

ResourceMgr* getResourceMgr() { return gResourceMgr.load(); }

void ResourceMgr::destroy(CSysResourceMgr* root) {
    ResourceMgr& f = facade();
    CSysResourceMgr* expected = root;
    if (!f.mRoot.compare_exchange_strong(expected, nullptr)) return;
    sInstance.store(nullptr);
    gResourceMgr.store(nullptr);
}

void ResourceMgr::attach(CSysResourceMgr* root) {
    if (!root) {
        CSysResourceMgr* current = facade().mRoot.load();
        if (current) destroy(current);
        return;
    }
    facade().mRoot.store(root);
    sInstance.store(&facade());
    gResourceMgr.store(&facade());
}

// Each operation reads the root once: an application that goes away
// between instance() and the call answers as no application.
uint32_t ResourceMgr::deliver(CFrameMsg& msg) {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->deliver(msg) : kIOCTargetNotResolved;
}

bool ResourceMgr::runFeatureTests(CConsoleIO& console, int suite) {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->runFeatureTests(console, suite) : true;
}

int ResourceMgr::isNVDrained() const {
    CSysResourceMgr* root = mRoot.load();
    return root && root->isNVDrained() ? 1 : 0;
}

CSystemConfig* ResourceMgr::getSystemConfig() const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->getSystemConfig() : nullptr;
}

CParamString* ResourceMgr::getFrameNameParam() {
    CSystemConfig* config = getSystemConfig();
    return config ? &config->getFrameNameParam() : nullptr;
}

// The chassis does not report the M/E size yet.
int ResourceMgr::getFrameSize() const { return 0; }

CVersionInformation* ResourceMgr::getVersionInfo(int index) const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->getVersionInformation(index) : nullptr;
}

std::string ResourceMgr::getSoftwareVersion() const {
    CVersionInformation* info = getVersionInfo(0);
    return info ? info->getVersionNumber().get() : std::string();
}

void ResourceMgr::setStatusMessage(int target, std::string text, int16_t seconds, int mode) {
    CSysResourceMgr* root = mRoot.load();
    if (root) root->setStatusMessage(target, text, int64_t(seconds), mode);
}

CConnectionListenerRegistry* ResourceMgr::getConnectionListenerRegistry() const {
    CSysResourceMgr* root = mRoot.load();
    return root ? &root->getConnectionListenerRegistry() : nullptr;
}

uint32_t ResourceMgr::abortFileKind(uint32_t fileKind, uint32_t suite) {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->abortFileKind(fileKind, suite) : 0;
}

// ---- messages built here ----

namespace {

constexpr uint32_t kTypeU16 = 1;
constexpr uint32_t kTypeU32 = 3;
constexpr uint32_t kTypeBool = 6;

CDeviceID machineControlDID() { return CDeviceID(kDIDMachineControl, 0, 0); }
CDeviceID firstPanelProfileDID() { return CDeviceID(kDIDSurface, 0); }

// A custom action from the caller, logical sender none.
void prepareCustom(CFrameMsg& msg, int16_t action, const CDeviceID& target, const CDeviceID& caller) {
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = target;
    msg.mSenderDID = caller;
    msg.mLogicalSenderDID = CDeviceID();
}

}  // namespace

void ResourceMgr::selectMachineForSource(uint16_t source, const CDeviceID& caller) {
    CSysResourceMgr* root = mRoot.load();
    if (!root) return;
    uint16_t kind = 0;
    uint16_t unit = 0;
    if (source >= 141 && source <= 146) {
        kind = 5;
        unit = source;
    } else if (CSystemConfig* config = root->getSystemConfig()) {
        kind = config->getSourceMachineKind(source);
        unit = kind != 0 ? config->getSourceMachineUnit(source) : 0;
    }
    CFrameMsg msg;
    if (kind == 5 || (kind >= 1 && kind <= 3)) {
        prepareCustom(msg, 23, machineControlDID(), caller);
        msg.mArg[0] = unit;
        msg.mArgType = kTypeU16;
    } else {
        prepareCustom(msg, 24, machineControlDID(), caller);
    }
    root->deliver(msg);
}

void ResourceMgr::setActiveMachineControlBus(uint32_t value, const CDeviceID& caller) {
    CFrameMsg msg;
    prepareCustom(msg, 0, firstPanelProfileDID(), caller);
    msg.mArg[0] = value;
    msg.mArgType = kTypeU32;
    deliver(msg);
}

uint32_t ResourceMgr::getActiveMachineControlBus(const CDeviceID& caller) {
    CFrameMsg msg;
    prepareCustom(msg, 1, firstPanelProfileDID(), caller);
    msg.mArgType = kTypeU32;
    if (deliver(msg) == kIOCSuccess && msg.mArgType == kTypeU32) return msg.mArg[0];
    return 0;
}

bool ResourceMgr::isActiveMachineControlBus(const uint32_t* value, const CDeviceID& caller) {
    if (!value) return false;
    CFrameMsg msg;
    prepareCustom(msg, 2, firstPanelProfileDID(), caller);
    msg.mArg[0] = *value;
    msg.mArgType = kTypeU32;
    return deliver(msg) == kIOCSuccess && msg.mArgType == kTypeBool && msg.mArg[0] != 0;
}

// ---- decisions of its own ----

int32_t ResourceMgr::mapDesignator(int32_t value) {
    if (value == 1) return 1;
    if (value == 2 || value == 3) return 2;
    if (value >= 4 && value <= 9) return value;
    return -1;
}

bool ResourceMgr::isAuxBusSourceAllowed(int32_t auxBus, uint32_t a, uint32_t b) const {
    if (auxBus > 45) return false;
    CSystemConfig* config = getSystemConfig();
    return config && config->isAuxBusSourceAllowed(auxBus, a, b);
}

bool ResourceMgr::acquireInternalDPM(int suite) {
    CSysResourceMgr* root = mRoot.load();
    return root && root->acquireIDPM(suite);
}

void ResourceMgr::releaseInternalDPM(int suite) {
    CSysResourceMgr* root = mRoot.load();
    if (root) root->releaseIDPM(suite);
}

void ResourceMgr::publishUsedChromaKeyers(int suite) {
    CSysResourceMgr* root = mRoot.load();
    CFrFeatureSysState* state = root ? root->getSysState() : nullptr;
    if (state) state->setUsedCK(suite, root->getChromaKeyPool().getUsed(suite));
}

bool ResourceMgr::hasSystemFlag() const {
    CSystemConfig* config = getSystemConfig();
    return config && config->getSystemFlags() != 0;
}

// ---- forwarding ----

CSuiteProfile* ResourceMgr::getSuiteProfile(int suite) const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->getSuiteProfile(suite) : nullptr;
}

CFrFeatureMasterEMem* ResourceMgr::getMasterEMem(int suite) const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->getMasterEMem(suite) : nullptr;
}

CFrFeatureME* ResourceMgr::getME(int16_t me) const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->getME(me) : nullptr;
}

CMutex* ResourceMgr::getMEMutex(int16_t me) const {
    CFrFeatureME* feature = getME(me);
    return feature ? &feature->getMutex() : nullptr;
}

CSuiteSourceRemapping* ResourceMgr::getSuiteSourceRemapping(uint32_t suite) const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->getSuiteSourceRemapping(suite) : nullptr;
}

PermissionPool* ResourceMgr::getChromaKeyPool() const {
    CSysResourceMgr* root = mRoot.load();
    return root ? &root->getChromaKeyPool() : nullptr;
}

void* ResourceMgr::hcGetCacheManager(uint32_t suite) const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->hcGetCacheManager(suite) : nullptr;
}

bool ResourceMgr::isIOCReady() const {
    CSysResourceMgr* root = mRoot.load();
    return root && root->isIOCReady();
}

void ResourceMgr::releaseConnectionSemaphore() {
    CSysResourceMgr* root = mRoot.load();
    if (root) root->releaseConnectionSemaphore();
}

void ResourceMgr::markRoutingChanged() {
    CSysResourceMgr* root = mRoot.load();
    if (root) root->markRoutingChanged();
}

// ---- source remapping ----

void ResourceMgr::setImageStoreOutputSource(uint32_t suite, int output, int source) {
    CSysResourceMgr* root = mRoot.load();
    if (root) root->setImageStoreOutputSource(suite, output, source);
}

bool ResourceMgr::setBkgdGenSource(uint32_t suite, int generator, int source) {
    CSysResourceMgr* root = mRoot.load();
    return root && root->setBkgdGenSource(suite, generator, source);
}

void ResourceMgr::clearImageStoreOutputSource(int output) {
    CSysResourceMgr* root = mRoot.load();
    if (root) root->clearImageStoreOutputSource(output);
}

bool ResourceMgr::clearBkgdGenSource(int generator) {
    CSysResourceMgr* root = mRoot.load();
    return root && root->clearBkgdGenSource(generator);
}

void ResourceMgr::removeMappingToWBME(int me) {
    CSysResourceMgr* root = mRoot.load();
    if (root) root->removeMappingToWBME(me);
}

int ResourceMgr::updateWorkBufferSource(uint32_t suite, int me) {
    CSysResourceMgr* root = mRoot.load();
    if (root) root->updateWBSource(suite, me);
    return 0;
}

bool ResourceMgr::setupAllBusLinks() {
    CSysResourceMgr* root = mRoot.load();
    return root && root->initBusLinking();
}

CFrFeatureBase* ResourceMgr::hcGetAuxVVKBus(uint32_t auxBus, uint32_t suite) const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->hcGetAuxVVKBus(int32_t(auxBus), suite) : nullptr;
}

bool ResourceMgr::setPBus2DeviceWord(int device, uint16_t word) {
    CSysResourceMgr* root = mRoot.load();
    CFrFeaturePeripheralBus* bus = root ? root->getPeripheralBus() : nullptr;
    return bus && bus->setDeviceWord(device, word);
}

bool ResourceMgr::assignDevice(const CDeviceID& interfaceID, int32_t channel, uint32_t extra) {
    CSysResourceMgr* root = mRoot.load();
    CSerialChannelAssignments* table = root ? root->getSerialChannelAssignments() : nullptr;
    return table && table->assignInterface(interfaceID, channel, extra);
}

bool ResourceMgr::unassignDevice(uint32_t interfaceValue) {
    CSysResourceMgr* root = mRoot.load();
    CSerialChannelAssignments* table = root ? root->getSerialChannelAssignments() : nullptr;
    return table && table->unassignInterface(CDeviceID(interfaceValue));
}

// ---- the external DPM ----

CMEGroup* ResourceMgr::getEDPMMEGroup() const {
    CFrFeatureME* dpm = getME(10);
    return dpm ? &dpm->getMEGroup() : nullptr;
}

void* ResourceMgr::getEDPMLinkedObject() const {
    CFrFeatureME* dpm = getME(10);
    return dpm ? dpm->getLinkedObject() : nullptr;
}

bool ResourceMgr::isEICLoggedIn(uint16_t cpid) const {
    CSysResourceMgr* root = mRoot.load();
    return root && root->isEICLoggedIn(cpid);
}

// ---- time code ----

bool ResourceMgr::getTimeCode(int reader, uint16_t (&words)[4]) const {
    for (uint16_t& w : words) w = 0;
    CSysResourceMgr* root = mRoot.load();
    return root && root->readTimeCode(reader, words);
}

uint64_t ResourceMgr::getTimeCode(int reader) const {
    uint16_t words[4];
    getTimeCode(reader, words);
    uint64_t value = 0;
    for (uint16_t w : words) value = (value << 16) | w;
    return value;
}

// ---- P-Bus II ----

namespace {

// Whether P-Bus II indexes are mapped through the first suite profile, and
// that profile.
CSuiteProfile* pbus2Mapper(CSysResourceMgr* root) {
    if (!root) return nullptr;
    CSystemConfig* config = root->getSystemConfig();
    if (!config || config->getSystemOptions().isPBus2Unmapped()) return nullptr;
    return root->getSuiteProfile(0);
}

}  // namespace

int ResourceMgr::mapPBus2DeviceA(int index) const {
    CSuiteProfile* profile = pbus2Mapper(mRoot.load());
    return profile ? profile->mapPBus2DeviceA(index) : index;
}

int ResourceMgr::mapPBus2DeviceB(int index) const {
    CSuiteProfile* profile = pbus2Mapper(mRoot.load());
    return profile ? profile->mapPBus2DeviceB(index) : index;
}

CPBus2DeviceConfig* ResourceMgr::getPBus2DeviceConfig(int index) const {
    CSystemConfig* config = getSystemConfig();
    return config ? config->getPBus2DeviceConfig(index) : nullptr;
}

uint16_t ResourceMgr::getPBus2DeviceValueA(int index) const {
    CSystemConfig* config = getSystemConfig();
    return config ? config->getPBus2DeviceValueA(index) : 0;
}

uint16_t ResourceMgr::getPBus2DeviceValueB(int index) const {
    CSystemConfig* config = getSystemConfig();
    return config ? config->getPBus2DeviceValueB(index) : 0xFFFF;
}

uint32_t ResourceMgr::getPBus2Value(uint32_t device, uint32_t item) const {
    CSysResourceMgr* root = mRoot.load();
    CFrFeaturePeripheralBus* bus = root ? root->getPeripheralBus() : nullptr;
    return bus ? bus->getValue(device, item) : 0;
}

bool ResourceMgr::setPBus2Value(uint32_t device, uint32_t item, uint32_t value, uint32_t mode) {
    CSysResourceMgr* root = mRoot.load();
    CFrFeaturePeripheralBus* bus = root ? root->getPeripheralBus() : nullptr;
    return bus && bus->setValue(device, item, value, mode);
}

// ---- suite profiles and suite states ----

uint32_t ResourceMgr::getSuiteProfileValue(int suite) const {
    CSuiteProfile* profile = getSuiteProfile(suiteOrFirst(suite));
    return profile ? profile->getPreferenceValue() : 0;
}

bool ResourceMgr::getSuiteStateValue(int suite) const {
    CSysResourceMgr* root = mRoot.load();
    CFrFeatureSuiteState* state = root ? root->getSuiteState(suiteOrFirst(suite)) : nullptr;
    return state && state->getHoldInputs();
}

void ResourceMgr::notifyBothSuiteProfiles(uint32_t value) {
    for (int s = 0; s < 2; ++s)
        if (CSuiteProfile* profile = getSuiteProfile(s)) profile->notify(value);
}

void ResourceMgr::setBothSuiteProfiles(uint32_t first, uint32_t second) {
    for (int s = 0; s < 2; ++s)
        if (CSuiteProfile* profile = getSuiteProfile(s)) profile->setValues(first, second);
}

void ResourceMgr::queueGPIInputCommand(uint32_t command) {
    for (int s = 0; s < 2; ++s)
        if (CSuiteProfile* profile = getSuiteProfile(s)) profile->getGpiInputs().queueGPIInCmds(command);
}

// ---- queues and machine control ----

bool ResourceMgr::queueDelayedCplSet(const CPISetData& set) {
    CSysResourceMgr* root = mRoot.load();
    CDelayedCplQueue* queue = root ? root->getDelayedCplQueue() : nullptr;
    return queue && queue->push(set);
}

void ResourceMgr::syncSetDefPair(int channel) {
    if (CSysResourceMgr* root = mRoot.load()) root->syncSetDefPair(channel);
}

bool ResourceMgr::isSwitchingField(uint32_t did, bool invert) {
    CSysResourceMgr* root = mRoot.load();
    return root && root->isSwitchingField(did, invert);
}

bool ResourceMgr::queryMachineControlForBus(uint32_t busDID) {
    CSysResourceMgr* root = mRoot.load();
    if (!root) return false;
    CFrameMsg msg;
    prepareCustom(msg, 25, machineControlDID(), root->getDID());
    msg.mResolveTarget = 1;
    msg.mArg[0] = busDID;
    msg.mArgType = kTypeU32;
    return root->deliver(msg) == kIOCSuccess && msg.mArg[0] != 0;
}

bool ResourceMgr::queueMachineCtrlEvent(uint32_t event, const CDeviceID& sender) {
    CSysResourceMgr* root = mRoot.load();
    CSysDirectory* directory = root ? root->getSysDirectory() : nullptr;
    if (!directory) return false;
    uint32_t logical = 0;
    const int suite = CSysDirectory::getSuiteOfDesignator(directory->findCUItem(sender.getIDValue(), logical));
    CMachineCtrlEventQueue* queue = suite == 0 ? nullptr : root->getMachineCtrlEventQueue(suite - 1);
    return queue && queue->push(event);
}

// ---- file operations ----

namespace {

CFileOpsManager* fileOps(CSysResourceMgr* root) { return root ? root->getFileOpsManager() : nullptr; }

}  // namespace

uint64_t ResourceMgr::isSwitcherFullyOperational() const {
    CFileOpsManager* ops = fileOps(mRoot.load());
    return ops ? ops->getSwitcherFullyOperational() : 0;
}

void ResourceMgr::notifyFileChanged(uint32_t fileType, uint32_t variant, uint32_t number) {
    if (CFileOpsManager* ops = fileOps(mRoot.load())) ops->notifyFileChanged(fileType, variant, number);
}

void ResourceMgr::startSuiteFileJobs(uint32_t index) {
    if (index >= 5) return;
    if (CFileOpsManager* ops = fileOps(mRoot.load())) ops->startSuiteFileJobs(index);
}

bool ResourceMgr::setDiskStatus(uint32_t first, uint32_t second) {
    CFileOpsManager* ops = fileOps(mRoot.load());
    return ops && ops->setDiskStatus(first, second, 5);
}

void ResourceMgr::notifyFileOpsME(int me) {
    if (me < 0 || me >= 5) return;
    if (CFileOpsManager* ops = fileOps(mRoot.load())) ops->notifyME(uint32_t(me));
}

bool ResourceMgr::isFileOpsFlagSet() const {
    CFileOpsManager* ops = fileOps(mRoot.load());
    return ops && ops->getFlagByte() != 0;
}

// ---- system directory lookups ----

namespace {

CSysDirectory* directoryOf(CSysResourceMgr* root) { return root ? root->getSysDirectory() : nullptr; }

}  // namespace

int ResourceMgr::getSuiteIndex(uint16_t cpid) const {
    CSysDirectory* directory = directoryOf(mRoot.load());
    return directory ? directory->getSuiteIndex(cpid) : 0;
}

int ResourceMgr::getSurfaceMapID(int16_t cpid) const {
    CSysDirectory* directory = directoryOf(mRoot.load());
    return directory ? directory->getSurfaceMapID(cpid) : 0;
}

int ResourceMgr::findCUItem(uint32_t did, uint32_t& logical) const {
    logical = 0xFFFFFFFFu;
    CSysDirectory* directory = directoryOf(mRoot.load());
    return directory ? directory->findCUItem(did, logical) : 0;
}

bool ResourceMgr::mapToLogicalDID(uint32_t did, uint32_t& logical) const {
    CSysDirectory* directory = directoryOf(mRoot.load());
    logical = directory ? directory->mapToLogicalDID(CDeviceID(did)).getIDValue() : CDeviceID().getIDValue();
    return !(CDeviceID(logical) == CDeviceID());
}

bool ResourceMgr::resolveLogicalDIDForSender(const CDeviceID& sender, const CDeviceID& target,
                                             CDeviceID& resolved) const {
    CSysDirectory* directory = directoryOf(mRoot.load());
    resolved = directory ? directory->resolveLogicalDIDForSender(sender, target) : CDeviceID();
    return !(resolved == CDeviceID());
}

bool ResourceMgr::resolveLogicalDID(const CDeviceID& did, int16_t cpid, CDeviceID& resolved) const {
    CSysDirectory* directory = directoryOf(mRoot.load());
    resolved = directory ? directory->resolveLogicalDID(cpid, did) : CDeviceID();
    return !(resolved == CDeviceID());
}

int ResourceMgr::getDveSuite(int channel) const {
    CSysDirectory* directory = directoryOf(mRoot.load());
    return directory ? directory->getDveSuite(channel) : 0;
}

// ---- transform engines ----

namespace {

TEManager* teManager(CSysResourceMgr* root) { return root ? root->getTEManager() : nullptr; }

}  // namespace

bool ResourceMgr::requestTE(CConnectCodeRecord& record) {
    CSysResourceMgr* root = mRoot.load();
    return root && root->requestTE(record);
}

void ResourceMgr::requestEngine(uint32_t engine, CDeviceID controller, uint32_t value) {
    if (CSysResourceMgr* root = mRoot.load()) root->requestEngine(engine, controller, value);
}

void ResourceMgr::queueRelease(CDeviceID controller, uint32_t value) {
    if (CSysResourceMgr* root = mRoot.load()) root->queueRelease(controller, value);
}

uint32_t ResourceMgr::setTELock(bool lock, CDeviceID controller) {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->setTELock(lock, controller, 0) : 2;
}

void ResourceMgr::attachTE(CDeviceID controller, uint32_t engine, uint32_t suite) {
    if (TEManager* manager = teManager(mRoot.load())) manager->attachTE(controller, engine, suite);
}

void ResourceMgr::detachTE(CDeviceID controller, uint32_t engine, uint32_t suite) {
    if (TEManager* manager = teManager(mRoot.load())) manager->detachTE(controller, engine, suite);
}

void ResourceMgr::notifyKeyerTE(bool active, uint32_t me, uint32_t keyer, uint32_t engine, uint32_t suite) {
    if (CSysResourceMgr* root = mRoot.load()) root->notifyKeyerTE(active, me, keyer, engine, suite);
}

void ResourceMgr::notifyBkgdTE(bool active, uint32_t me, uint32_t background, uint32_t engine, uint32_t suite) {
    if (CSysResourceMgr* root = mRoot.load()) root->notifyBkgdTE(active, me, background, engine, suite);
}

CSources* ResourceMgr::getSource(uint32_t source) const {
    CSystemConfig* config = getSystemConfig();
    return config ? config->getSource(source) : nullptr;
}

bool ResourceMgr::getSourceKeyClips(uint32_t source, float& hi, float& lo) const {
    if (source == 0) return false;
    CSources* config = getSource(source);
    if (!config) return false;
    hi = config->getSourceKey().getFixedLinearClipHi().get();
    lo = config->getSourceKey().getFixedLinearClipLo().get();
    return true;
}
