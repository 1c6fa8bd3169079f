/*
 * Gives the program one lasting object through which it reaches the current application root, or
 * gets fixed default answers when there is none. create registers a root that only its building
 * thread can use, publish opens it to the other threads and destroy unregisters it; attach
 * registers a finished root in one step. Operations fetch the root through reachableRoot and
 * forward the call, or build a CFrameMsg, send it through deliver into the feature tree and read
 * the reply from the same message. The registration is atomic and shared between threads; pinned
 * switching-field answers are kept per thread.
 */
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

#include <thread>
#include <utility>

#include "api/cpi/FrFeature.h"
#include "api/cpi/FrameMsg.h"

namespace {

// The singleton and the E-MEM code's copy of it; both null until create.
std::atomic<ResourceMgr*> sInstance{nullptr};
// Stored and cleared together with sInstance in create, attach and destroy; getResourceMgr reads
// this one and instance the other, so a new place that changes one must change both.
std::atomic<ResourceMgr*> gResourceMgr{nullptr};

}  // namespace

// The facade's storage never goes away: a caller on another thread that
// still holds the pointer after the teardown reaches no root, not freed
// memory.
// Never destroyed: tasks a stop had to leave running (a stuck field task
// keeps the tree and its tasks) still call it while the program exits.
ResourceMgr& ResourceMgr::facade() {
    static ResourceMgr* sFacade = new ResourceMgr();
    return *sFacade;
}

bool ResourceMgr::create(CResourceRoot* root) {
    // A registered instance is not replaced here: the second create returns false and leaves the
    // first root in place until destroy clears it.
    if (sInstance.load()) return false;
    ResourceMgr& f = facade();
    // Cleared before the root is stored: a thread that sees the new root
    // sees it unfinished until publish.
    f.mBuilt.store(false);
    // The builder's thread is recorded before the root is stored, so that this thread can reach
    // the root as soon as it is there, while other threads still get null.
    f.mBuilder.store(std::this_thread::get_id());
    // A null root is accepted: the instance then exists, but its operations answer as they do
    // without an application.
    f.mTree.store(root ? &root->getTreeRoot() : nullptr);
    f.mRoot.store(root);
    sInstance.store(&f);
    gResourceMgr.store(&f);
    return true;
}

void ResourceMgr::publish(CResourceRoot* root) {
    ResourceMgr& f = facade();
    // Only the registered root can be opened. A call with null or with a root that has since been
    // replaced leaves the flag as it is.
    if (root && f.mRoot.load() == root) f.mBuilt.store(true);
}

// The store of mBuilt in publish follows every write of the build; the
// load here orders the caller's reads of the root after them.
bool ResourceMgr::isReachable() const {
    // The second test lets the thread that called create through before publish, so code it runs
    // during the build can already use the facade. The thread id is not cleared afterwards, but
    // once the flag is set it no longer matters.
    return mBuilt.load() || mBuilder.load() == std::this_thread::get_id();
}

CResourceRoot* ResourceMgr::reachableRoot() const {
    // The pointer is loaded once and that same value is tested and returned. Loading it again for
    // the return could give null after a passed test, if destroy ran in between.
    CResourceRoot* root = mRoot.load();
    return root && isReachable() ? root : nullptr;
}

CFrFeatureBase* ResourceMgr::reachableTree() const {
    CFrFeatureBase* tree = mTree.load();
    return tree && isReachable() ? tree : nullptr;
}

ResourceMgr* ResourceMgr::instance() { return sInstance.load(); }

ResourceMgr* getResourceMgr() { return gResourceMgr.load(); }

void ResourceMgr::destroy(CResourceRoot* root) {
    ResourceMgr& f = facade();
    CResourceRoot* expected = root;
    // The exchange clears the root only if it is still the one named, so a late destroy of an old
    // root cannot unregister its successor. On failure it writes the current root into its first
    // argument, hence the local copy.
    if (!f.mRoot.compare_exchange_strong(expected, nullptr)) return;
    // By now the root is already null, so a thread that fetched the instance earlier gets the
    // default answers from root-based calls even before these pointers are cleared.
    f.mTree.store(nullptr);
    sInstance.store(nullptr);
    gResourceMgr.store(nullptr);
}

void ResourceMgr::attach(CResourceRoot* root) {
    // Null means detach whatever root is current; with none registered nothing happens.
    if (!root) {
        CResourceRoot* current = facade().mRoot.load();
        if (current) destroy(current);
        return;
    }
    facade().mTree.store(&root->getTreeRoot());
    facade().mRoot.store(root);
    // No publish is needed after attach: the root passed in must already be complete, because this
    // store opens it to other threads at once. Unlike create, attach also replaces a root that is
    // still registered.
    facade().mBuilt.store(true);
    sInstance.store(&facade());
    gResourceMgr.store(&facade());
}

// Each operation reads the root once: an application that goes away
// between instance() and the call answers as no application. Without a
// root each gives its least answer and touches nothing.
uint32_t ResourceMgr::deliver(CFrameMsg& msg) {
    // Messages go to the tree rather than the root. The methods below that build a message rely on
    // the failure code given here without a tree: they compare with kIOCSuccess and so fall back
    // to their own default.
    CFrFeatureBase* tree = reachableTree();
    return tree ? tree->deliver(msg) : kIOCTargetNotResolved;
}

bool ResourceMgr::runFeatureTests(CConsoleIO& console, int suite) {
    CResourceRoot* root = reachableRoot();
    // Without a root the answer is true, so true alone does not show that tests were run.
    return root ? root->runFeatureTests(console, suite) : true;
}

int ResourceMgr::isNVDrained() const {
    CResourceRoot* root = reachableRoot();
    return root && root->isNVDrained() ? 1 : 0;
}

CSystemConfig* ResourceMgr::getSystemConfig() const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getSystemConfig() : nullptr;
}

CParamString* ResourceMgr::getFrameNameParam() {
    CResourceRoot* root = reachableRoot();
    return root ? root->getFrameNameParam() : nullptr;
}

int ResourceMgr::getFrameSize() const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getFrameSize() : 0;
}

CVersionInformation* ResourceMgr::getVersionInfo(int index) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getVersionInfo(index) : nullptr;
}

std::string ResourceMgr::getSoftwareVersion() const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getSoftwareVersion() : std::string();
}

void ResourceMgr::setStatusMessage(int target, std::string text, int16_t seconds, int mode) {
    CResourceRoot* root = reachableRoot();
    if (root) root->setStatusMessage(target, std::move(text), seconds, mode);
}

CConnectionListenerRegistry* ResourceMgr::getConnectionListenerRegistry() const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getConnectionListenerRegistry() : nullptr;
}

uint32_t ResourceMgr::abortFileKind(uint32_t fileKind, uint32_t suite) {
    CResourceRoot* root = reachableRoot();
    return root ? root->abortFileKind(fileKind, suite) : 0;
}

// ---- messages built here ----

namespace {

// Values for mArgType in the messages built here. They go out with the argument, and some callers
// compare them in the reply to see whether the answer has the type they expect.
constexpr uint32_t kTypeU16 = 1;
constexpr uint32_t kTypeU32 = 3;
constexpr uint32_t kTypeBool = 6;

CDeviceID machineControlDID() { return CDeviceID(kDIDMachineControl, 0, 0); }
CDeviceID firstPanelProfileDID() { return CDeviceID(kDIDSurface, 0); }

// A custom action from the caller, logical sender none.
void prepareCustom(CFrameMsg& msg, int16_t action, const CDeviceID& target, const CDeviceID& caller) {
    // Leaves mArg and mArgType alone, so callers may fill the arguments before or after this call.
    // The logical sender is reset, though, so a caller that needs one must set it afterwards.
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = target;
    msg.mSenderDID = caller;
    msg.mLogicalSenderDID = CDeviceID();
}

}  // namespace

void ResourceMgr::selectMachineForSource(uint16_t source, const CDeviceID& caller) {
    CResourceRoot* root = reachableRoot();
    if (!root) return;
    uint16_t kind = 0;
    uint16_t unit = 0;
    // Sources 141 to 146 are settled without asking the root: source 143 gives kind 5 and unit
    // 143. For other sources the root returns the kind and can fill in the unit, which starts at
    // 0.
    if (source >= 141 && source <= 146) {
        kind = 5;
        unit = source;
    } else {
        kind = root->getSourceMachineControl(source, unit);
    }
    CFrameMsg msg;
    // Kinds 1, 2, 3 and 5 send action 23 with the unit as its argument. Other kinds, such as 0 or
    // 4, send action 24 without one, so a message goes out in both cases.
    if (kind == 5 || (kind >= 1 && kind <= 3)) {
        prepareCustom(msg, 23, machineControlDID(), caller);
        msg.mArg[0] = unit;
        msg.mArgType = kTypeU16;
    } else {
        prepareCustom(msg, 24, machineControlDID(), caller);
    }
    deliver(msg);
}

void ResourceMgr::setActiveMachineControlBus(uint32_t value, const CDeviceID& caller) {
    CFrameMsg msg;
    // The setter, the getter and the comparison below are actions 0, 1 and 2 of the same target,
    // and all three pass a 32-bit value.
    prepareCustom(msg, 0, firstPanelProfileDID(), caller);
    msg.mArg[0] = value;
    msg.mArgType = kTypeU32;
    deliver(msg);
}

uint32_t ResourceMgr::getActiveMachineControlBus(const CDeviceID& caller) {
    CFrameMsg msg;
    prepareCustom(msg, 1, firstPanelProfileDID(), caller);
    msg.mArgType = kTypeU32;
    // The reply comes back in mArg[0] of the message that was sent. A failed delivery or a reply
    // of another type gives 0, which the caller cannot tell from a stored value of 0.
    if (deliver(msg) == kIOCSuccess && msg.mArgType == kTypeU32) return msg.mArg[0];
    return 0;
}

bool ResourceMgr::isActiveMachineControlBus(const uint32_t* value, const CDeviceID& caller) {
    if (!value) return false;
    CFrameMsg msg;
    prepareCustom(msg, 2, firstPanelProfileDID(), caller);
    msg.mArg[0] = *value;
    msg.mArgType = kTypeU32;
    // The request leaves with the 32-bit type and the answer must carry the bool type. A handler
    // that reports success without writing an answer therefore counts as false, even though
    // mArg[0] still holds the nonzero value that was sent.
    return deliver(msg) == kIOCSuccess && msg.mArgType == kTypeBool && msg.mArg[0] != 0;
}

// ---- decisions of its own ----

int32_t ResourceMgr::mapDesignator(int32_t value) {
    // Folds 2 and 3 into one result and passes 4 to 9 through: 3 gives 2, 7 gives 7, while 0 and
    // 10 give -1. Callers must test for -1 before using the result as an index.
    if (value == 1) return 1;
    if (value == 2 || value == 3) return 2;
    if (value >= 4 && value <= 9) return value;
    return -1;
}

bool ResourceMgr::acquireInternalDPM(int suite) {
    CResourceRoot* root = reachableRoot();
    // False covers both a refusal by the root and the lack of a root. In neither case has the
    // caller gained a unit, so it must not call releaseInternalDPM for it.
    return root && root->acquireInternalDPM(suite);
}

void ResourceMgr::releaseInternalDPM(int suite) {
    CResourceRoot* root = reachableRoot();
    if (root) root->releaseInternalDPM(suite);
}

void ResourceMgr::publishUsedChromaKeyers(int suite) {
    CResourceRoot* root = reachableRoot();
    if (root) root->publishUsedChromaKeyers(suite);
}

bool ResourceMgr::hasSystemFlag() const {
    CResourceRoot* root = reachableRoot();
    return root && root->hasSystemFlag();
}

// ---- forwarding ----

CSuiteProfile* ResourceMgr::getSuiteProfile(int suite) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getSuiteProfile(suite) : nullptr;
}

CFrFeatureMasterEMem* ResourceMgr::getMasterEMem(int suite) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getMasterEMem(suite) : nullptr;
}

CFrFeatureME* ResourceMgr::getME(int16_t me) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getME(me) : nullptr;
}

CMutex* ResourceMgr::getMEMutex(int16_t me) const {
    CResourceRoot* root = reachableRoot();
    // Null without a root, so the pointer must be tested before it is locked.
    return root ? root->getMEMutex(me) : nullptr;
}

CSuiteSourceRemapping* ResourceMgr::getSuiteSourceRemapping(uint32_t suite) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getSuiteSourceRemapping(suite) : nullptr;
}

PermissionPool* ResourceMgr::getChromaKeyPool() const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getChromaKeyPool() : nullptr;
}

CacheManager* ResourceMgr::hcGetCacheManager(uint32_t suite) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->hcGetCacheManager(suite) : nullptr;
}

bool ResourceMgr::isIOCReady() const {
    CResourceRoot* root = reachableRoot();
    return root && root->isIOCReady();
}

void ResourceMgr::releaseConnectionSemaphore() {
    CResourceRoot* root = reachableRoot();
    if (root) root->releaseConnectionSemaphore();
}

void ResourceMgr::markRoutingChanged() {
    CResourceRoot* root = reachableRoot();
    if (root) root->markRoutingChanged();
}

void ResourceMgr::makeInputName(uint16_t input, uint16_t source) {
    CResourceRoot* root = reachableRoot();
    if (root) root->makeInputName(input, source);
}

void ResourceMgr::outputMappingChanged(uint16_t output) {
    CResourceRoot* root = reachableRoot();
    if (root) root->outputMappingChanged(output);
}

// ---- source remapping ----

void ResourceMgr::setImageStoreOutputSource(uint32_t suite, int output, int source) {
    CResourceRoot* root = reachableRoot();
    if (root) root->setImageStoreOutputSource(suite, output, source);
}

bool ResourceMgr::setBkgdGenSource(uint32_t suite, int generator, int source) {
    CResourceRoot* root = reachableRoot();
    return root && root->setBkgdGenSource(suite, generator, source);
}

void ResourceMgr::clearImageStoreOutputSource(int output) {
    CResourceRoot* root = reachableRoot();
    if (root) root->clearImageStoreOutputSource(output);
}

bool ResourceMgr::clearBkgdGenSource(int generator) {
    CResourceRoot* root = reachableRoot();
    return root && root->clearBkgdGenSource(generator);
}

void ResourceMgr::removeMappingToWBME(int me) {
    CResourceRoot* root = reachableRoot();
    if (root) root->removeMappingToWBME(me);
}

int ResourceMgr::updateWorkBufferSource(uint32_t suite, int me) {
    CResourceRoot* root = reachableRoot();
    if (root) root->updateWorkBufferSource(suite, me);
    // The result is 0 whether or not a root took the call, so it says nothing about success.
    return 0;
}

bool ResourceMgr::setupAllBusLinks() {
    CResourceRoot* root = reachableRoot();
    return root && root->setupAllBusLinks();
}

CFrFeatureBase* ResourceMgr::hcGetAuxVVKBus(uint32_t auxBus, uint32_t suite) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->hcGetAuxVVKBus(auxBus, suite) : nullptr;
}

bool ResourceMgr::setPBus2DeviceWord(int device, uint16_t word) {
    CResourceRoot* root = reachableRoot();
    return root && root->setPBus2DeviceWord(device, word);
}

void ResourceMgr::assignPBus2Port(int device, int32_t port, int16_t address, CSerialPortSettings* settings) {
    if (CResourceRoot* root = reachableRoot()) root->assignPBus2Port(device, port, address, settings);
}

void ResourceMgr::setPBus2Address(int device, int16_t address) {
    if (CResourceRoot* root = reachableRoot()) root->setPBus2Address(device, address);
}

bool ResourceMgr::assignDevice(const CDeviceID& interfaceID, int32_t channel, CSerialPortSettings* settings) {
    CResourceRoot* root = reachableRoot();
    return root && root->assignDevice(interfaceID, channel, settings);
}

bool ResourceMgr::unassignDevice(uint32_t interfaceValue) {
    CResourceRoot* root = reachableRoot();
    return root && root->unassignDevice(interfaceValue);
}

// ---- the external DPM ----

CMEGroup* ResourceMgr::getEDPMMEGroup() const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getEDPMMEGroup() : nullptr;
}

void* ResourceMgr::getEDPMLinkedObject() const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getEDPMLinkedObject() : nullptr;
}

bool ResourceMgr::isEICLoggedIn(uint16_t cpid) const {
    CResourceRoot* root = reachableRoot();
    return root && root->isEICLoggedIn(cpid);
}

// ---- time code ----

bool ResourceMgr::getTimeCode(int reader, uint16_t (&words)[4]) const {
    // Cleared before the root is looked up, so a caller that ignores the result reads zeros, not
    // leftover values, when there is no root.
    for (uint16_t& w : words) w = 0;
    CResourceRoot* root = reachableRoot();
    return root && root->readTimeCode(reader, words);
}

uint64_t ResourceMgr::getTimeCode(int reader) const {
    uint16_t words[4];
    getTimeCode(reader, words);
    uint64_t value = 0;
    // The first word ends up in the top 16 bits: words 1, 2, 3, 4 give 0x0001000200030004. The
    // bool result of the read is dropped, so a value of 0 may be a real time code or the lack of a
    // root.
    for (uint16_t w : words) value = (value << 16) | w;
    return value;
}

// ---- P-Bus II ----

int ResourceMgr::mapPBus2DeviceA(int index) const {
    CResourceRoot* root = reachableRoot();
    // Without a root the index maps to itself, here and in mapPBus2DeviceB, so the result stays
    // usable as an index if the argument was.
    return root ? root->mapPBus2DeviceA(index) : index;
}

int ResourceMgr::mapPBus2DeviceB(int index) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->mapPBus2DeviceB(index) : index;
}

void ResourceMgr::mapPBus2Device(int k, int m, int16_t surface) const {
    if (CResourceRoot* root = reachableRoot()) root->mapPBus2Device(k, m, surface);
}

bool ResourceMgr::isMultiSuitesOn() const {
    CResourceRoot* root = reachableRoot();
    return root && root->isMultiSuitesOn();
}

CPBus2DeviceConfig* ResourceMgr::getPBus2DeviceConfig(int index) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getPBus2DeviceConfig(index) : nullptr;
}

uint16_t ResourceMgr::getPBus2DeviceValueA(int index) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getPBus2DeviceValueA(index) : 0;
}

uint16_t ResourceMgr::getPBus2DeviceValueB(int index) const {
    CResourceRoot* root = reachableRoot();
    // The default differs from getPBus2DeviceValueA, which gives 0 without a root; callers must
    // not test both results against the same value.
    return root ? root->getPBus2DeviceValueB(index) : 0xFFFF;
}

uint32_t ResourceMgr::getPBus2Value(uint32_t device, uint32_t item) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getPBus2Value(device, item) : 0;
}

bool ResourceMgr::setPBus2Value(uint32_t device, uint32_t item, uint32_t value, uint32_t mode) {
    CResourceRoot* root = reachableRoot();
    return root && root->setPBus2Value(device, item, value, mode);
}

// ---- suite profiles and suite states ----

// The sender's suite profile answers: the root resolves the suite-relative
// target for the sending device.
static bool askSuiteProfile(ResourceMgr& facade, CFrameMsg& msg, int16_t action, const CDeviceID& caller) {
    // The callers have already put their arguments into mArg, which prepareCustom keeps. The
    // answer overwrites mArg[0] in the same message.
    prepareCustom(msg, action, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), caller);
    msg.mArgType = kMsgArgTypeRequest;
    return facade.deliver(msg) == kIOCSuccess;
}

uint16_t ResourceMgr::getSourceRule(const CDeviceID& caller, uint16_t listIndex, uint16_t source) {
    CFrameMsg msg;
    msg.mArg[0] = listIndex;
    msg.mArg[1] = source;
    // A failed delivery gives kNoSourceRule; without that test, mArg[0] would still hold the list
    // index that was sent and would pass for a rule.
    return askSuiteProfile(*this, msg, kActionSourceRule, caller) ? uint16_t(msg.mArg[0]) : kNoSourceRule;
}

// The sublevel asks as itself (sender and logical sender), so that the
// routing finds its suite and the level groups key by it.
static bool askLevelGroups(ResourceMgr& facade, CFrameMsg& msg, int16_t action, const CDeviceID& device) {
    prepareCustom(msg, action, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), device);
    // Must follow prepareCustom, which has just set the logical sender to none.
    msg.mLogicalSenderDID = device;
    msg.mArgType = kMsgArgTypeRequest;
    return facade.deliver(msg) == kIOCSuccess;
}

CEMemLevel* ResourceMgr::getEMemLevelForDevice(const CDeviceID& device) {
    CFrameMsg msg;
    if (!askLevelGroups(*this, msg, kActionEMemLevelGroup, device)) return nullptr;
    const uint16_t group = uint16_t(msg.mArg[0]);
    // Found in two steps: the first message gives the group number, the second the level object
    // for that group and device. Groups 32 and 33 end the search here, with no second message.
    if (group == 32 || group == 33) return nullptr;
    // The master E-MEM of the same suite finds the level object.
    constexpr int16_t kActionFindLevel = 8;
    constexpr uint32_t kPointerResult = 11;
    // The handler writes its result through mReturnData into this local, so delivery must finish
    // before the method returns. It starts as null in case a handler succeeds without writing.
    CEMemLevel* level = nullptr;
    CFrameMsg find;
    prepareCustom(find, kActionFindLevel, CDeviceID(kDIDMasterEMemLevel, 1, 0), device);
    find.mLogicalSenderDID = device;
    find.mArgType = kMsgArgTypeRequest;
    find.mArg[0] = group;
    find.mArg[1] = device.getIDValue();
    find.mDataType = kPointerResult;
    find.mReturnData = &level;
    // Both the delivery and the handler's own status must be good; otherwise a pointer that was
    // written is dropped.
    return deliver(find) == kIOCSuccess && find.mHandlerStatus == 0 ? level : nullptr;
}

uint16_t ResourceMgr::getEMemAssociationState(const CDeviceID& device) {
    CFrameMsg msg;
    // A failed request and a reported state of 0 look the same to the caller.
    return askLevelGroups(*this, msg, kActionEMemAssociation, device) ? uint16_t(msg.mArg[0]) : 0;
}

void ResourceMgr::getKeyDropFlags(const CDeviceID& caller, uint16_t meIndex, bool (&flags)[6]) {
    CFrameMsg msg;
    msg.mArg[0] = meIndex;
    // On failure the value is 0, which clears all six flags; mArg[0] still holds the ME index then
    // and must not be read as flags.
    const uint16_t value = askSuiteProfile(*this, msg, kActionKeyDropFlags, caller) ? uint16_t(msg.mArg[0]) : 0;
    // Bit k is flag k, lowest first: a value of 5 sets flags 0 and 2 and clears the other four.
    // Bits above the sixth are ignored.
    for (int k = 0; k < 6; ++k) flags[k] = (value >> k) & 1u;
}

bool ResourceMgr::getSuiteStateValue(int suite) const {
    CResourceRoot* root = reachableRoot();
    return root && root->getSuiteStateValue(suiteOrFirst(suite));
}

void ResourceMgr::setDveType(uint32_t dve, int16_t type) {
    CResourceRoot* root = reachableRoot();
    // Only 0 and 1 reach the root; other numbers are dropped without a sign to the caller, here
    // and in updateDveType.
    if (root && dve <= 1) root->setDveType(dve, type);
}

void ResourceMgr::updateDveType(uint32_t dve) {
    CResourceRoot* root = reachableRoot();
    if (root && dve <= 1) root->updateDveType(dve);
}

void ResourceMgr::queueGPIInputCommand(uint32_t command) {
    CResourceRoot* root = reachableRoot();
    if (root) root->queueGPIInputCommand(command);
}

// ---- queues and machine control ----

bool ResourceMgr::queueDelayedCplSet(const CPISetData& set) {
    CResourceRoot* root = reachableRoot();
    return root && root->queueDelayedCplSet(set);
}

void ResourceMgr::syncSetDefPair(int channel) {
    if (CResourceRoot* root = reachableRoot()) root->syncSetDefPair(channel);
}

namespace {
// Pins nest and belong to one thread: while the count is above 0, this thread's queries keep the
// answer they first got, whatever field begins meanwhile. Each pin needs one unpin on the same
// thread.
thread_local int tSwitchingPins = 0;
thread_local int8_t tPinnedSwitching[2] = {-1, -1};  // by invert; -1 not asked yet
}  // namespace

// Pins without giving an answer: the first query of each kind asks the root and its answer is then
// kept.
void ResourceMgr::pinSwitchingField() { ++tSwitchingPins; }

void ResourceMgr::pinSwitchingField(bool switching) {
    // The given answer counts only for the outermost pin; a nested pin keeps the one already in
    // force. It fills the plain slot alone, so an inverted query still asks the root once.
    if (tSwitchingPins++ == 0) tPinnedSwitching[0] = switching ? 1 : 0;
}

void ResourceMgr::unpinSwitchingField() {
    // Only the last unpin forgets the answers, so an inner scope cannot disturb the outer one. An
    // unpin without a pin does nothing, which keeps the count from going negative.
    if (tSwitchingPins > 0 && --tSwitchingPins == 0) tPinnedSwitching[0] = tPinnedSwitching[1] = -1;
}

bool ResourceMgr::isSwitchingField(uint32_t did, bool invert) {
    CResourceRoot* root = reachableRoot();
    if (!root) return false;
    if (tSwitchingPins == 0) return root->isSwitchingField(did, invert);
    // The slot is chosen by invert alone; the did matters only to the query that fills it. The
    // lack of a root is tested earlier and gives false even while pinned.
    int8_t& pinned = tPinnedSwitching[invert ? 1 : 0];
    if (pinned < 0) pinned = root->isSwitchingField(did, invert) ? 1 : 0;
    return pinned != 0;
}

bool ResourceMgr::queryMachineControlForBus(uint32_t busDID) {
    CFrFeatureBase* tree = reachableTree();
    if (!tree) return false;
    CFrameMsg msg;
    // The tree's own device is the sender, since no caller is passed in. If the tree goes away
    // after this point, deliver reports failure and the answer is false.
    prepareCustom(msg, 25, machineControlDID(), tree->getDID());
    msg.mResolveTarget = 1;
    msg.mArg[0] = busDID;
    msg.mArgType = kTypeU32;
    return deliver(msg) == kIOCSuccess && msg.mArg[0] != 0;
}

bool ResourceMgr::queueMachineCtrlEvent(const MachineEvent& event, const CDeviceID& sender) {
    CResourceRoot* root = reachableRoot();
    return root && root->queueMachineCtrlEvent(event, sender);
}

bool ResourceMgr::isMachineEnabled(uint16_t machine) {
    CResourceRoot* root = reachableRoot();
    return root && root->isMachineEnabled(machine);
}

uint32_t ResourceMgr::getMachineControlDelay(uint16_t machine) {
    CResourceRoot* root = reachableRoot();
    return root ? root->getMachineControlDelay(machine) : 0;
}

// ---- file operations ----

uint64_t ResourceMgr::isSwitcherFullyOperational() const {
    CResourceRoot* root = reachableRoot();
    return root ? root->isSwitcherFullyOperational() : 0;
}

void ResourceMgr::notifyFileChanged(uint32_t fileType, uint32_t variant, uint32_t number) {
    if (CResourceRoot* root = reachableRoot()) root->notifyFileChanged(fileType, variant, number);
}

void ResourceMgr::startSuiteFileJobs(uint32_t index) {
    if (index >= 5) return;
    if (CResourceRoot* root = reachableRoot()) root->startSuiteFileJobs(index);
}

bool ResourceMgr::setDiskStatus(uint32_t first, uint32_t second) {
    CResourceRoot* root = reachableRoot();
    return root && root->setDiskStatus(first, second);
}

void ResourceMgr::notifyFileOpsME(int me) {
    // The negative test comes before the conversion to unsigned, so only 0 to 4 are passed on.
    if (me < 0 || me >= 5) return;
    if (CResourceRoot* root = reachableRoot()) root->notifyFileOpsME(uint32_t(me));
}

bool ResourceMgr::isFileOpsFlagSet() const {
    CResourceRoot* root = reachableRoot();
    return root && root->isFileOpsFlagSet();
}

// ---- system directory lookups ----

int ResourceMgr::getSuiteIndex(uint16_t cpid) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getSuiteIndex(cpid) : 0;
}

int ResourceMgr::getSurfaceMapID(int16_t cpid) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getSurfaceMapID(cpid) : 0;
}

int ResourceMgr::findCUItem(uint32_t did, uint32_t& logical) const {
    // Set first, so that the output has a defined value even without a root.
    logical = 0xFFFFFFFFu;
    CResourceRoot* root = reachableRoot();
    return root ? root->findCUItem(did, logical) : 0;
}

bool ResourceMgr::mapToLogicalDID(uint32_t did, uint32_t& logical) const {
    CResourceRoot* root = reachableRoot();
    // A default CDeviceID stands for no result. The output is written in either case, and the
    // return value only tells whether it differs from that default; the two resolve methods below
    // follow the same rule.
    logical = root ? root->mapToLogicalDID(did) : CDeviceID().getIDValue();
    return !(CDeviceID(logical) == CDeviceID());
}

bool ResourceMgr::resolveLogicalDIDForSender(const CDeviceID& sender, const CDeviceID& target,
                                             CDeviceID& resolved) const {
    CResourceRoot* root = reachableRoot();
    resolved = root ? root->resolveLogicalDIDForSender(sender, target) : CDeviceID();
    return !(resolved == CDeviceID());
}

bool ResourceMgr::resolveLogicalDID(const CDeviceID& did, int16_t cpid, CDeviceID& resolved) const {
    CResourceRoot* root = reachableRoot();
    resolved = root ? root->resolveLogicalDID(did, cpid) : CDeviceID();
    return !(resolved == CDeviceID());
}

int ResourceMgr::getDveSuite(int channel) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getDveSuite(channel) : 0;
}

int ResourceMgr::getDveChannelSuite(int channel) const {
    CResourceRoot* root = reachableRoot();
    // Without a root this gives 2, while getDveSuite gives 0, so the results cannot share one test
    // for a missing application.
    return root ? root->getDveChannelSuite(channel) : 2;
}

// ---- transform engines ----

bool ResourceMgr::requestTE(CConnectCodeRecord& record) {
    CResourceRoot* root = reachableRoot();
    return root && root->requestTE(record);
}

void ResourceMgr::requestEngine(uint32_t engine, CDeviceID controller, uint32_t value) {
    if (CResourceRoot* root = reachableRoot()) root->requestEngine(engine, controller, value);
}

void ResourceMgr::queueRelease(CDeviceID controller, uint32_t value) {
    if (CResourceRoot* root = reachableRoot()) root->queueRelease(controller, value);
}

uint32_t ResourceMgr::setTELock(bool lock, CDeviceID controller) {
    CResourceRoot* root = reachableRoot();
    // Callers take 0 as done, so the answer without a root has to be nonzero to count as a
    // refusal.
    return root ? root->setTELock(lock, controller) : 2;
}

void ResourceMgr::attachTE(CDeviceID controller, uint32_t engine, uint32_t suite) {
    if (CResourceRoot* root = reachableRoot()) root->attachTE(controller, engine, suite);
}

void ResourceMgr::detachTE(CDeviceID controller, uint32_t engine, uint32_t suite) {
    if (CResourceRoot* root = reachableRoot()) root->detachTE(controller, engine, suite);
}

void ResourceMgr::notifyKeyerTE(bool active, uint32_t me, uint32_t keyer, uint32_t engine, uint32_t suite) {
    if (CResourceRoot* root = reachableRoot()) root->notifyKeyerTE(active, me, keyer, engine, suite);
}

void ResourceMgr::notifyBkgdTE(bool active, uint32_t me, uint32_t background, uint32_t engine, uint32_t suite) {
    if (CResourceRoot* root = reachableRoot()) root->notifyBkgdTE(active, me, background, engine, suite);
}

// ---- sources ----

CSources* ResourceMgr::getSource(uint32_t source) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getSource(source) : nullptr;
}

CParamString* ResourceMgr::getSourceVideo(uint32_t source) const {
    CResourceRoot* root = reachableRoot();
    return root ? root->getSourceVideo(source) : nullptr;
}

bool ResourceMgr::getSourceKeyClips(uint32_t source, float& hi, float& lo) const {
    // Source 0 is refused before the root is asked, and hi and lo keep the caller's values.
    if (source == 0) return false;
    CResourceRoot* root = reachableRoot();
    return root && root->getSourceKeyClips(source, hi, lo);
}

// ---- crosspoint buses ----

bool ResourceMgr::checkReentrySource(uint32_t me, uint32_t currentSource, uint32_t newSource) const {
    // Keeping the present source is accepted without asking, even when there is no root. A real
    // change needs the root's consent and is refused without one; isReentrySourceAllowed works the
    // same way.
    if (currentSource == newSource) return true;
    CResourceRoot* root = reachableRoot();
    return root && root->checkReentrySource(me, currentSource, newSource);
}

bool ResourceMgr::isReentrySourceAllowed(uint32_t me, uint32_t currentSource, uint32_t newSource) const {
    if (currentSource == newSource) return true;
    CResourceRoot* root = reachableRoot();
    return root && root->isReentrySourceAllowed(me, currentSource, newSource);
}

uint16_t ResourceMgr::getDownstreamDepth(uint32_t me) const {
    CResourceRoot* root = reachableRoot();
    // Without a root the depth is 4, not 0, so a caller cannot use 0 to detect a missing
    // application.
    return root ? root->getDownstreamDepth(me) : 4;
}

bool ResourceMgr::doesBusHoldInhibitLinking(int suite) const {
    CResourceRoot* root = reachableRoot();
    return root && root->doesBusHoldInhibitLinking(suiteOrFirst(suite));
}

bool ResourceMgr::isAuxBusOnMappedOutput(uint32_t auxBus, uint32_t side, uint32_t suite, uint32_t* output) const {
    CResourceRoot* root = reachableRoot();
    // Only side 1 selects the true case; 0 and other values all count as the opposite side. An
    // output number of 0 means none was found.
    const uint32_t found = root ? root->findAuxBusOutput(auxBus, side == 1, suite) : 0;
    if (found == 0) return false;
    // Written only when an output was found, so the caller's variable keeps its old value when the
    // answer is false. Callers that need just the yes or no may pass null.
    if (output) *output = found;
    return true;
}

bool ResourceMgr::isAuxBusDveControlled(int32_t auxBus, uint32_t& dve, uint32_t& channel) const {
    CResourceRoot* root = reachableRoot();
    return root && root->isAuxBusDveControlled(auxBus, dve, channel);
}
