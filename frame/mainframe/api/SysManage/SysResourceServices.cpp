/*
 * Passes service calls on to the resource manager in mOwner, or to a part of the tree fetched from
 * it, such as the system configuration, a suite profile, the peripheral bus or the system
 * directory. The methods keep no state of their own: parts are looked up again on every call, so a
 * part that appears later is found without further setup. Where a method works on a part obtained
 * as a pointer, it tests for null first and answers with a neutral value or does nothing. A false
 * or 0 can therefore mean either that the part is absent or that the part itself gave that answer.
 * The P-Bus II mapping and the machine-control queue add decisions of their own.
 */
#include "frame/mainframe/api/SysManage/SysResourceServices.h"

#include "api/cpi/FrameMsg.h"
#include "config/MappedOutput.h"
#include "config/SystemConfig.h"
#include "devices/pbus/FrFeaturePeripheralBus.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEFeedCountTable.h"
#include "features/transform/TEManager.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/VersionInformation.h"
#include "stillstore/FileOpsManager.h"
#include "suite/SuiteProfile.h"

CFrFeatureBase& CSysResourceServices::getTreeRoot() { return mOwner; }

bool CSysResourceServices::runFeatureTests(CConsoleIO& console, int suite) {
    return mOwner.runFeatureTests(console, suite);
}

bool CSysResourceServices::isNVDrained() { return mOwner.isNVDrained(); }

// Points at the configuration's own parameter, not at a copy, so the pointer must not outlive the
// configuration; null while there is none.
CParamString* CSysResourceServices::getFrameNameParam() {
    CSystemConfig* config = mOwner.getSystemConfig();
    return config ? &config->getFrameNameParam() : nullptr;
}

CVersionInformation* CSysResourceServices::getVersionInfo(int index) { return mOwner.getVersionInformation(index); }

// The software version is the one held at index 0; an absent entry gives an empty string.
std::string CSysResourceServices::getSoftwareVersion() {
    CVersionInformation* info = mOwner.getVersionInformation(0);
    return info ? info->getVersionNumber().get() : std::string();
}

int CSysResourceServices::getFrameSize() { return mOwner.getChassisInfo().getFrameSize(); }

void CSysResourceServices::setStatusMessage(int target, std::string text, int16_t seconds, int mode) {
    mOwner.setStatusMessage(target, text, int64_t(seconds), mode);
}

CConnectionListenerRegistry* CSysResourceServices::getConnectionListenerRegistry() {
    return &mOwner.getConnectionListenerRegistry();
}

uint32_t CSysResourceServices::abortFileKind(uint32_t fileKind, uint32_t suite) {
    return mOwner.abortFileKind(fileKind, suite);
}

// The machine number is cleared first and filled in only for a source that has machine control.
// With control 0 the caller gets machine 0, even if the configuration holds a number for that
// source.
uint16_t CSysResourceServices::getSourceMachineControl(uint16_t source, uint16_t& machine) {
    machine = 0;
    CSystemConfig* config = mOwner.getSystemConfig();
    if (!config) return 0;
    const uint16_t control = config->getSourceMachineControl(source);
    if (control != 0) machine = config->getSourceMachineNumber(source);
    return control;
}

// ---- decisions on the system configuration and the pools ----

bool CSysResourceServices::acquireInternalDPM(int suite) { return mOwner.acquireIDPM(suite); }

// When the suite holds no unit the pool is left alone, so an extra release cannot take the count
// below zero; the system state still gets the current count.
void CSysResourceServices::releaseInternalDPM(int suite) { mOwner.releaseIDPM(suite); }

bool CSysResourceServices::hasSystemFlag() {
    CSystemConfig* config = mOwner.getSystemConfig();
    return config && config->getSystemFlags() != 0;
}

// ---- the tree ----

CSystemConfig* CSysResourceServices::getSystemConfig() { return mOwner.getSystemConfig(); }

CSuiteProfile* CSysResourceServices::getSuiteProfile(int suite) { return mOwner.getSuiteProfile(suite); }

CFrFeatureMasterEMem* CSysResourceServices::getMasterEMem(int suite) { return mOwner.getMasterEMem(suite); }

CFrFeatureME* CSysResourceServices::getME(int16_t me) { return mOwner.getME(me); }

// The mutex belongs to the M/E. The result is null for an M/E that does not exist, so test it
// before locking.
CMutex* CSysResourceServices::getMEMutex(int16_t me) {
    CFrFeatureME* feature = mOwner.getME(me);
    return feature ? &feature->getMutex() : nullptr;
}

CSuiteSourceRemapping* CSysResourceServices::getSuiteSourceRemapping(uint32_t suite) {
    return mOwner.getSuiteSourceRemapping(suite);
}

PermissionPool* CSysResourceServices::getChromaKeyPool() { return &mOwner.getChromaKeyPool(); }

// Suites 0 and 1 give their hub's cache manager, or null without a hub. Suite 2 gives null
// silently, and a higher number gives null with a console line.
CacheManager* CSysResourceServices::hcGetCacheManager(uint32_t suite) { return mOwner.hcGetCacheManager(suite); }

bool CSysResourceServices::isIOCReady() { return mOwner.isIOCReady(); }

void CSysResourceServices::releaseConnectionSemaphore() { mOwner.releaseConnectionSemaphore(); }

void CSysResourceServices::markRoutingChanged() { mOwner.markRoutingChanged(); }

void CSysResourceServices::makeInputName(uint16_t input, uint16_t source) {
    if (CSystemConfig* config = mOwner.getSystemConfig()) config->makeInputName(input, source);
}

void CSysResourceServices::outputMappingChanged(uint16_t output) {
    if (CSystemConfig* config = mOwner.getSystemConfig()) config->refreshSetDefSourceName(output);
}

// Copies the pool's present count for the suite into the system state. getChromaKeyPool hands out
// the pool itself, so a caller that changes it must make this call afterwards; for the internal
// DPM units the manager publishes the count within acquire and release.
void CSysResourceServices::publishUsedChromaKeyers(int suite) {
    CFrFeatureSysState* state = mOwner.getSysState();
    if (state) state->setUsedCK(suite, mOwner.getChromaKeyPool().getUsed(suite));
}

// ---- source remapping ----

void CSysResourceServices::setImageStoreOutputSource(uint32_t suite, int output, int source) {
    // The manager takes these two as slot and output: the value named output here selects the
    // logical slot, and source is the image-store output put on it. The manager also updates the
    // suite's aliases and marks the routing changed; its report of whether anything changed is
    // dropped.
    mOwner.setImageStoreOutputSource(suite, output, source);
}

// As with the image store, the manager reads generator as the slot and source as the generator
// assigned to it; -1 there leaves the slot without a source.
bool CSysResourceServices::setBkgdGenSource(uint32_t suite, int generator, int source) {
    return mOwner.setBkgdGenSource(suite, generator, source);
}

// Takes the output out of both suites' remapping and aliases, so no suite is passed.
void CSysResourceServices::clearImageStoreOutputSource(int output) { mOwner.clearImageStoreOutputSource(output); }

bool CSysResourceServices::clearBkgdGenSource(int generator) { return mOwner.clearBkgdGenSource(generator); }

void CSysResourceServices::removeMappingToWBME(int me) { mOwner.removeMappingToWBME(me); }

// The manager looks up which logical M/E owns this one and points that group at it: if M/E 3 is
// owned as logical M/E 1, group 1 then reads from M/E 3. An M/E that none owns is mapped to its
// own group, with an error line on the console.
void CSysResourceServices::updateWorkBufferSource(uint32_t suite, int me) { mOwner.updateWBSource(suite, me); }

bool CSysResourceServices::setupAllBusLinks() { return mOwner.initBusLinking(); }

// Buses 0 to 45 need suite 0 or 1. Bus 46 gives the still-store bus of the first channel pair
// whatever the suite. Other values give null and a console line; an unsigned value too large for
// the signed parameter turns negative and is refused in the same way.
CFrFeatureBase* CSysResourceServices::hcGetAuxVVKBus(uint32_t auxBus, uint32_t suite) {
    return mOwner.hcGetAuxVVKBus(int32_t(auxBus), suite);
}

// False covers both a missing bus and a word that the bus did not accept.
bool CSysResourceServices::setPBus2DeviceWord(int device, uint16_t word) {
    CFrFeaturePeripheralBus* bus = mOwner.getPeripheralBus();
    return bus && bus->setDeviceWord(device, word);
}

void CSysResourceServices::assignPBus2Port(int device, int32_t port, int16_t address, CSerialPortSettings* settings) {
    if (CFrFeaturePeripheralBus* bus = mOwner.getPeripheralBus()) bus->updateDeviceConfig(device, port, address, settings);
}

void CSysResourceServices::setPBus2Address(int device, int16_t address) {
    if (CFrFeaturePeripheralBus* bus = mOwner.getPeripheralBus()) bus->setDeviceAddress(device, address);
}

// False without an assignment table, so a caller cannot take the interface as assigned before the
// table exists.
bool CSysResourceServices::assignDevice(const CDeviceID& interfaceID, int32_t channel, CSerialPortSettings* settings) {
    CSerialChannelAssignments* table = mOwner.getSerialChannelAssignments();
    return table && table->assignInterface(interfaceID, channel, settings);
}

bool CSysResourceServices::unassignDevice(uint32_t interfaceValue) {
    CSerialChannelAssignments* table = mOwner.getSerialChannelAssignments();
    return table && table->unassignInterface(CDeviceID(interfaceValue));
}

// ---- sources ----

CSources* CSysResourceServices::getSource(uint32_t source) {
    CSystemConfig* config = mOwner.getSystemConfig();
    return config ? config->getSource(source) : nullptr;
}

// A number outside 1 to kNumSources falls back to source 1, so source 0 yields the name of source
// 1 rather than null. Null remains possible when the configuration or its source entry is absent.
CParamString* CSysResourceServices::getSourceVideo(uint32_t source) {
    CSources* config = getSource(source >= 1 && source <= CSources::kNumSources ? source : 1);
    return config ? &config->getSourceNameParam() : nullptr;
}

// Unlike getSourceVideo, the number goes to the lookup unchanged. Use hi and lo only when the
// result is true: without a source they are not written.
bool CSysResourceServices::getSourceKeyClips(uint32_t source, float& hi, float& lo) {
    CSources* config = getSource(source);
    return config && config->getFixedLinearClip(&hi, &lo);
}

// ---- the external DPM ----

CMEGroup* CSysResourceServices::getEDPMMEGroup() {
    // M/E number 10 is the external DPM; it lies apart from the numbers 0 to 4, so a loop over
    // those does not reach it.
    CFrFeatureME* dpm = mOwner.getME(10);
    return dpm ? &dpm->getMEGroup() : nullptr;
}

// The object comes back untyped, so the caller has to know its real type before casting.
void* CSysResourceServices::getEDPMLinkedObject() {
    CFrFeatureME* dpm = mOwner.getME(10);
    return dpm ? dpm->getLinkedObject() : nullptr;
}

bool CSysResourceServices::isEICLoggedIn(uint16_t cpid) { return mOwner.isEICLoggedIn(cpid); }

bool CSysResourceServices::readTimeCode(int reader, uint16_t (&words)[4]) { return mOwner.readTimeCode(reader, words); }

// ---- P-Bus II ----

namespace {

// Whether P-Bus II indexes are mapped through the first suite profile, and
// that profile.
CSuiteProfile* pbus2Mapper(CSysResourceMgr& root) {
    CSystemConfig* config = root.getSystemConfig();
    // A missing configuration counts as unmapped, and callers then keep the index they were given.
    if (!config || config->getSystemOptions().isPBus2Unmapped()) return nullptr;
    return root.getSuiteProfile(0);
}

}  // namespace

// A profile without its P-Bus II device profiles maps nothing: the index
// is used unchanged.
int CSysResourceServices::mapPBus2DeviceA(int index) {
    CSuiteProfile* profile = pbus2Mapper(mOwner);
    // The index passes through unchanged in three cases: mapping is switched off, the first suite
    // profile is absent, or that profile has no P-Bus II profiles.
    return profile && profile->hasPBus2Profiles() ? profile->findPBus2ProfileIndex(index) : index;
}

// Same conditions as mapPBus2DeviceA, but with the profile's other lookup, so the two results must
// not be exchanged.
int CSysResourceServices::mapPBus2DeviceB(int index) {
    CSuiteProfile* profile = pbus2Mapper(mOwner);
    return profile && profile->hasPBus2Profiles() ? profile->getPBus2MappedConfigDevice(index) : index;
}

// Surface 4 is the second suite's; every other the first's. The first
// suite's mapping is the one the bus follows (the configurations are mapped
// through it): device k takes configuration m's channel, address and line
// settings once the system is started, as the configurations themselves do.
void CSysResourceServices::mapPBus2Device(int k, int m, int16_t surface) {
    CFrFeaturePeripheralBus* bus = mOwner.getPeripheralBus();
    if (!bus) return;
    const int suite = surface == 4 ? 1 : 0;
    // The mapping is recorded for either suite before the checks below, so it is kept even when
    // the device cannot be set up yet. For the second suite the work ends here.
    bus->setSuiteMapping(suite, k, m);
    if (suite != 0) return;
    // Unmapping is handled ahead of the readiness and range checks: the device is detached even
    // before the system is started, and -1 does not get rejected as out of range.
    if (m == -1) {
        bus->assignPBus2Device(k, -1, -1, 0, nullptr);
        return;
    }
    CSystemConfig* config = mOwner.getSystemConfig();
    // Past this point m indexes the configurations, so other negative values and those from
    // kNumDevices up are stopped here.
    if (!config || !mOwner.isIOCReady() || m < 0 || m >= CFrFeaturePeripheralBus::kNumDevices) return;
    // Going through int16_t keeps the sign: a stored 0xFFFF becomes -1, the same channel value
    // that the unmapping above passes, and not 65535.
    const int32_t channel = int32_t(int16_t(config->getPBus2SerialPort(m)));
    // Channel and address come from configuration m, while the line settings are looked up by
    // channel.
    bus->assignPBus2Device(k, m, channel, int16_t(config->getPBus2DeviceAddress(m)),
                           config->getPBus2PortParams(channel));
}

bool CSysResourceServices::isMultiSuitesOn() {
    CSystemConfig* config = mOwner.getSystemConfig();
    return config && config->getMultiSuitesParam().get();
}

CPBus2DeviceConfig* CSysResourceServices::getPBus2DeviceConfig(int index) {
    CSystemConfig* config = mOwner.getSystemConfig();
    return config ? config->getPBus2DeviceConfig(index) : nullptr;
}

// This is the device's bus address; 0 is returned when there is no configuration.
uint16_t CSysResourceServices::getPBus2DeviceValueA(int index) {
    CSystemConfig* config = mOwner.getSystemConfig();
    return config ? config->getPBus2DeviceAddress(index) : 0;
}

// This is the device's serial port. Without a configuration the answer is 0xFFFF, which read as a
// signed 16-bit number is -1, the channel that mapPBus2Device uses for an unmapped device.
uint16_t CSysResourceServices::getPBus2DeviceValueB(int index) {
    CSystemConfig* config = mOwner.getSystemConfig();
    return config ? config->getPBus2SerialPort(index) : 0xFFFF;
}

// A result of 0 may be the stored value or the sign of a missing bus; the caller cannot tell them
// apart.
uint32_t CSysResourceServices::getPBus2Value(uint32_t device, uint32_t item) {
    CFrFeaturePeripheralBus* bus = mOwner.getPeripheralBus();
    return bus ? bus->getValue(device, item) : 0;
}

bool CSysResourceServices::setPBus2Value(uint32_t device, uint32_t item, uint32_t value, uint32_t mode) {
    CFrFeaturePeripheralBus* bus = mOwner.getPeripheralBus();
    return bus && bus->setValue(device, item, value, mode);
}

// ---- suite profiles and suite states ----

bool CSysResourceServices::getSuiteStateValue(int suite) {
    // The value reported is the suite state's hold-inputs flag, false while the suite has no state
    // object.
    CFrFeatureSuiteState* state = mOwner.getSuiteState(suite);
    return state && state->getHoldInputs();
}

bool CSysResourceServices::doesBusHoldInhibitLinking(int suite) {
    CSuiteProfile* profile = mOwner.getSuiteProfile(suite);
    return profile && profile->getDoesBusHoldInhibitBusLinking().get();
}

// Gives the mode to both suites' profiles, skipping one that is absent. The call that applies the
// mapping is made separately, by updateDveType.
void CSysResourceServices::setDveType(uint32_t dve, int16_t type) {
    for (int s = 0; s < 2; ++s)
        if (CSuiteProfile* profile = mOwner.getSuiteProfile(s)) profile->setExtDPMSrcMappingMode(dve, type);
}

void CSysResourceServices::updateDveType(uint32_t dve) {
    for (int s = 0; s < 2; ++s)
        if (CSuiteProfile* profile = mOwner.getSuiteProfile(s)) profile->applyExtDPMSrcMapping(dve);
}

// The command is queued in both suites' GPI inputs, not in one chosen by the sender. A suite
// without a profile is skipped, and the caller gets no report of it.
void CSysResourceServices::queueGPIInputCommand(uint32_t command) {
    for (int s = 0; s < 2; ++s)
        if (CSuiteProfile* profile = mOwner.getSuiteProfile(s)) profile->getGpiInputs().queueGPIInCmds(command);
}

// ---- queues and machine control ----

bool CSysResourceServices::queueDelayedCplSet(const CPISetData& set) {
    // False means that the set was not queued, so the caller still has it to deal with. Queued
    // sets are worked off by the manager's runDelayedCplQueue step.
    CDelayedCplQueue* queue = mOwner.getDelayedCplQueue();
    return queue && queue->push(set);
}

void CSysResourceServices::syncSetDefPair(int channel) { mOwner.syncSetDefPair(channel); }

// The manager ignores did: the answer depends on the reference standard, the field dominance and
// the current field. With dominance 2 during field 1 the answer is false, or true when inverted. A
// progressive standard, or a dominance other than 1 and 2, gives true whatever invert says.
bool CSysResourceServices::isSwitchingField(uint32_t did, bool invert) { return mOwner.isSwitchingField(did, invert); }

bool CSysResourceServices::isMachineEnabled(uint16_t machine) {
    CSystemConfig* config = mOwner.getSystemConfig();
    return config && config->isExtDevEnabled(machine);
}

uint32_t CSysResourceServices::getMachineControlDelay(uint16_t machine) {
    CSystemConfig* config = mOwner.getSystemConfig();
    return config ? config->getMachineControlDelay(machine) : 0;
}

// The queue is chosen by the suite that owns the sender, found through the directory. False means
// the event was not queued.
bool CSysResourceServices::queueMachineCtrlEvent(const MachineEvent& event, const CDeviceID& sender) {
    CSysDirectory* directory = mOwner.getSysDirectory();
    if (!directory) return false;
    uint32_t logical = 0;
    // The lookup needs somewhere to write the logical identifier, but only the returned designator
    // is used here.
    const int suite = CSysDirectory::getSuiteOfDesignator(directory->findCUItem(sender.getIDValue(), logical));
    // Suites count from 1 here and queues from 0: suite 2 uses queue 1. Suite 0 means that no
    // suite owns the sender, and testing it first avoids asking for queue -1.
    CMachineCtrlEventQueue* queue = suite == 0 ? nullptr : mOwner.getMachineCtrlEventQueue(suite - 1);
    return queue && queue->push(event);
}

// ---- file operations ----

uint64_t CSysResourceServices::isSwitcherFullyOperational() {
    CFileOpsManager* ops = mOwner.getFileOpsManager();
    return ops ? ops->getSwitcherFullyOperational() : 0;
}

// The variant is reduced to a yes or no, so 1 and 2 have the same effect.
void CSysResourceServices::notifyFileChanged(uint32_t fileType, uint32_t variant, uint32_t number) {
    if (CFileOpsManager* ops = mOwner.getFileOpsManager()) ops->markFileChanged(fileType, variant != 0, number);
}

void CSysResourceServices::startSuiteFileJobs(uint32_t index) {
    if (CFileOpsManager* ops = mOwner.getFileOpsManager()) ops->reloadSourceMemories(index);
}

bool CSysResourceServices::setDiskStatus(uint32_t first, uint32_t second) {
    CFileOpsManager* ops = mOwner.getFileOpsManager();
    return ops && ops->setDiskStatus(first, second, 5);
}

// Makes the same request as startSuiteFileJobs, with the M/E number passed as the index.
void CSysResourceServices::notifyFileOpsME(uint32_t me) {
    if (CFileOpsManager* ops = mOwner.getFileOpsManager()) ops->reloadSourceMemories(me);
}

bool CSysResourceServices::isFileOpsFlagSet() {
    CFileOpsManager* ops = mOwner.getFileOpsManager();
    return ops && ops->getFlagByte() != 0;
}

// ---- system directory lookups ----

int CSysResourceServices::getSuiteIndex(uint16_t cpid) {
    CSysDirectory* directory = mOwner.getSysDirectory();
    return directory ? directory->getSuiteIndex(cpid) : 0;
}

int CSysResourceServices::getSurfaceMapID(int16_t cpid) {
    CSysDirectory* directory = mOwner.getSysDirectory();
    return directory ? directory->getSurfaceMapID(cpid) : 0;
}

// A result of 0 means that no suite owns the item. Set logical before the call, since it is left
// untouched when there is no directory.
int CSysResourceServices::findCUItem(uint32_t did, uint32_t& logical) {
    CSysDirectory* directory = mOwner.getSysDirectory();
    return directory ? directory->findCUItem(did, logical) : 0;
}

// Without a directory the result is the value of a default identifier, not the did passed in, so
// it must not be read as an unmapped did.
uint32_t CSysResourceServices::mapToLogicalDID(uint32_t did) {
    CSysDirectory* directory = mOwner.getSysDirectory();
    return directory ? directory->mapToLogicalDID(CDeviceID(did)).getIDValue() : CDeviceID().getIDValue();
}

CDeviceID CSysResourceServices::resolveLogicalDIDForSender(const CDeviceID& sender, const CDeviceID& target) {
    CSysDirectory* directory = mOwner.getSysDirectory();
    return directory ? directory->resolveLogicalDIDForSender(sender, target) : CDeviceID();
}

// The directory takes the control point first and the identifier second, the reverse of the order
// here.
CDeviceID CSysResourceServices::resolveLogicalDID(const CDeviceID& did, int16_t cpid) {
    CSysDirectory* directory = mOwner.getSysDirectory();
    return directory ? directory->resolveLogicalDID(cpid, did) : CDeviceID();
}

int CSysResourceServices::getDveSuite(int channel) {
    CSysDirectory* directory = mOwner.getSysDirectory();
    return directory ? directory->getDveSuite(channel) : 0;
}

// Answers 2 without a directory where getDveSuite answers 0, so the two calls are not
// interchangeable.
int CSysResourceServices::getDveChannelSuite(int channel) {
    CSysDirectory* directory = mOwner.getSysDirectory();
    return directory ? int(directory->getDveSuite(uint32_t(channel))) : 2;
}

// ---- transform engines ----

bool CSysResourceServices::requestTE(CConnectCodeRecord& record) { return mOwner.requestTE(record); }

// Nothing is returned: without a transform-engine manager the request is dropped silently, as
// queueRelease does with a release.
void CSysResourceServices::requestEngine(uint32_t engine, CDeviceID controller, uint32_t value) {
    mOwner.requestEngine(engine, controller, value);
}

void CSysResourceServices::queueRelease(CDeviceID controller, uint32_t value) {
    mOwner.queueRelease(controller, value);
}

// Returns the allocator's own result for locking or unlocking, or 2 when there is no allocator.
uint32_t CSysResourceServices::setTELock(bool lock, CDeviceID controller) {
    return mOwner.setTELock(lock, controller, 0);
}

// Goes directly to the transform-engine manager, unlike requestEngine, which passes through the
// root; without a manager nothing is attached.
void CSysResourceServices::attachTE(CDeviceID controller, uint32_t engine, uint32_t suite) {
    if (TEManager* manager = mOwner.getTEManager()) manager->attachTE(controller, engine, suite);
}

void CSysResourceServices::detachTE(CDeviceID controller, uint32_t engine, uint32_t suite) {
    if (TEManager* manager = mOwner.getTEManager()) manager->detachTE(controller, engine, suite);
}

// The manager uses neither engine nor suite here. It accepts M/E 0 to 4 and 10 and ignores others;
// a keyer above 5 is logged and treated as keyer 0.
void CSysResourceServices::notifyKeyerTE(bool active, uint32_t me, uint32_t keyer, uint32_t engine, uint32_t suite) {
    mOwner.notifyKeyerTE(active, me, keyer, engine, suite);
}

// Here the engine does reach the background's effects send, while suite is unused. A background
// above 3 is logged and treated as background 0.
void CSysResourceServices::notifyBkgdTE(bool active, uint32_t me, uint32_t background, uint32_t engine,
                                        uint32_t suite) {
    mOwner.notifyBkgdTE(active, me, background, engine, suite);
}

// ---- crosspoint buses ----

bool CSysResourceServices::checkReentrySource(uint32_t me, uint32_t currentSource, uint32_t newSource) {
    return mOwner.getFeedCountTable().checkReentry(me, currentSource, newSource);
}

bool CSysResourceServices::isReentrySourceAllowed(uint32_t me, uint32_t currentSource, uint32_t newSource) {
    return mOwner.getFeedCountTable().allowsReentry(me, currentSource, newSource);
}

uint16_t CSysResourceServices::getDownstreamDepth(uint32_t me) {
    return mOwner.getFeedCountTable().downstreamDepth(me);
}

// The application core's question goes to the configuration's search of
// the mapped output that carries the aux bus's side.
uint32_t CSysResourceServices::findAuxBusOutput(uint32_t auxBus, bool sideA, uint32_t suite) {
    CSystemConfig* config = mOwner.getSystemConfig();
    uint32_t output = 0;
    // The output counts only when the search succeeds, so a value left behind by a failed search
    // is not returned; 0 stands for none found.
    return config && config->findMappedOutputOfAuxBus(auxBus, sideA ? 1 : 0, suite, output) ? output : 0;
}

// Read dve and channel only after a true result: without a configuration they keep whatever the
// caller had in them.
bool CSysResourceServices::isAuxBusDveControlled(int32_t auxBus, uint32_t& dve, uint32_t& channel) {
    CSystemConfig* config = mOwner.getSystemConfig();
    return config && config->isAuxBusDveControlled(auxBus, dve, channel);
}
