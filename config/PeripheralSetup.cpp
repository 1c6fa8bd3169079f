#include "config/PeripheralSetup.h"

#include <iostream>

#include "config/ConTallyIF.h"
#include "config/DerozudIF.h"
#include "config/DveDevice.h"
#include "config/MidiDevice.h"
#include "config/RemAuxDevice.h"
#include "config/RouterDevice.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"

namespace {

constexpr int kGroupSizes[CPeripheralSetup::kNumGroups] = {1, 40, 16, 2, 2, 38, 1, 38, 1, 1};
// The load options bits the set-up reads.
constexpr uint16_t kKeepRouter = 0x0100;
constexpr uint16_t kOnlyRouterAndRemAux = 0x0010;

void line(const std::string& text) { std::cout << text << std::endl; }

bool numberedFromOne(CPeripheralSetup::eGroup group) {
    return group == CPeripheralSetup::kDerozud || group == CPeripheralSetup::kSrcMachine;
}

// The fixed id texts of the single objects; the looped ones take their
// number.
const char* fixedIDText(CPeripheralSetup::eGroup group) {
    switch (group) {
        case CPeripheralSetup::kRouter:
        case CPeripheralSetup::kTally:
        case CPeripheralSetup::kRemAuxSerial: return "1";
        case CPeripheralSetup::kDerozudSystem: return "OMNI_1";
        default: return nullptr;
    }
}

}  // namespace

CPeripheralSetup::CPeripheralSetup(const CDeviceID& did, const CFrameID& fid, const uint16_t* loadOptions,
                                   ObjMap& registry)
    : CFrFeatureXmlBase(did, fid, "PeriSetup", "1"), mLoadOptions(loadOptions), mRegistry(registry) {
    mName = "CPeripheralSetup";
    for (int g = 0; g < kNumGroups; ++g) mGroups[g].resize(size_t(kGroupSizes[g]));
    mRegistry.registerEvent(mDID.getIDValue(), this);
    install(kRouter, 0, std::make_unique<CRouterDevice>(CDeviceID(), mRegistry));
    for (uint32_t i = 0; i < kNumMidi; ++i)
        install(kMidi, int(i), std::make_unique<CMidiDevice>(CDeviceID(kDIDExternalIF, 4, i), &mRegistry));
    for (uint32_t n = 1; n <= kNumSrcMachines; ++n)
        install(kDerozud, int(n - 1), std::make_unique<CDerozudIF>(CDeviceID(kDIDMachine, 2, n, 0), &mRegistry));
    install(kDerozudSystem, 0, std::make_unique<CDerozudIF>(CDeviceID(), &mRegistry));
    for (uint32_t i = 0; i < kNumDve; ++i)
        install(kDve, int(i), std::make_unique<CDveDevice>(CDeviceID(kDIDExternalIF, 1, i), &mRegistry));
    for (uint16_t i = 0; i < kNumRemAux; ++i)
        install(kRemAux, i,
                std::make_unique<CRemAuxDevice>(CRemAuxDevice::slotID(i), childFrameID(uint16_t(kTierRemAux0 + i)),
                                                mRegistry, this, i, mLoadOptions));
}

CPeripheralSetup::~CPeripheralSetup() {
    mRegistry.unregisterEvent(mDID.getIDValue());
    // The members unregister from the registry, which outlives them.
    for (auto& group : mGroups) group.clear();
}

int CPeripheralSetup::groupSize(eGroup group) { return group >= 0 && group < kNumGroups ? kGroupSizes[group] : 0; }

int CPeripheralSetup::tierOf(eGroup group, int position) {
    switch (group) {
        case kSrcMachine: return position + 1;
        case kTally: return kTierTally;
        case kEditor: return kTierEditor0 + position;
        case kRemAux: return kTierRemAux0 + position;
        case kRemAuxSerial: return kTierRemAuxSerial;
        default: return 0;
    }
}

bool CPeripheralSetup::install(eGroup group, int position, std::unique_ptr<CFrFeatureXmlBase> object) {
    if (!object || position < 0 || position >= groupSize(group)) return false;
    bool fits = true;
    switch (group) {
        case kRemAux: fits = dynamic_cast<CRemAuxDeviceBase*>(object.get()) != nullptr; break;
        case kSrcMachine: fits = dynamic_cast<CSrcMachineConfigBase*>(object.get()) != nullptr; break;
        case kMidi:
        case kDve:
        case kEditor:
        case kTally:
        case kRemAuxSerial: fits = dynamic_cast<CSerialBusDevice*>(object.get()) != nullptr; break;
        default: break;
    }
    if (!fits) return false;
    if (const char* text = fixedIDText(group))
        object->setIDText(text);
    else
        object->setIDText(std::to_string(numberedFromOne(group) ? position + 1 : position));
    if (const int tier = tierOf(group, position)) mTiers[tier] = object.get();
    if (group == kRemAux) mRemAuxSlots[position] = dynamic_cast<CRemAuxDevice*>(object.get());
    mGroups[group][size_t(position)] = std::move(object);
    return true;
}

CFrFeatureXmlBase* CPeripheralSetup::getMember(eGroup group, int position) const {
    if (position < 0 || position >= groupSize(group)) return nullptr;
    return mGroups[group][size_t(position)].get();
}

// ---- lookups ----

CRemAuxDeviceBase* CPeripheralSetup::getRemAuxDeviceAt(int index) const {
    return static_cast<CRemAuxDeviceBase*>(getMember(kRemAux, index));
}

CRemAuxDeviceBase* CPeripheralSetup::getRemAuxDevice(uint16_t panelAddress) const {
    for (int i = 0; i < kNumRemAux; ++i) {
        if (CRemAuxDevice* slot = mRemAuxSlots[i]) {
            if (slot->CRemAuxDevice::isSerialPanelAt(panelAddress)) return slot;
            continue;
        }
        auto* device = static_cast<CRemAuxDeviceBase*>(mGroups[kRemAux][size_t(i)].get());
        if (device && device->isSerialPanelAt(panelAddress)) return device;
    }
    return nullptr;
}

CRemAuxDeviceBase* CPeripheralSetup::getRemAuxDeviceByIP(const std::string& address) const {
    // One lock for the scan rather than one per slot.
    paramkind::CTextGuard<std::string> guard;
    for (int i = 0; i < kNumRemAux; ++i) {
        if (CRemAuxDevice* slot = mRemAuxSlots[i]) {
            if (slot->CRemAuxDevice::isNetworkPanelAt(address)) return slot;
            continue;
        }
        auto* device = static_cast<CRemAuxDeviceBase*>(mGroups[kRemAux][size_t(i)].get());
        if (device && device->isNetworkPanelAt(address)) return device;
    }
    return nullptr;
}

CDveDevice* CPeripheralSetup::getDveDevice(int index) const {
    return dynamic_cast<CDveDevice*>(getMember(kDve, index));
}

CRouterDevice* CPeripheralSetup::getRouterDevice() const {
    return dynamic_cast<CRouterDevice*>(getMember(kRouter, 0));
}

CSrcMachineConfigBase* CPeripheralSetup::getSrcMachine(int number) const {
    return static_cast<CSrcMachineConfigBase*>(getMember(kSrcMachine, number - 1));
}

void CPeripheralSetup::startSerialDevices() {
    CFrFeatureXmlBase* const devices[] = {getMember(kEditor, 0), getMember(kTally, 0), getMember(kDve, 0),
                                          getMember(kDve, 1), getMember(kRemAuxSerial, 0)};
    for (CFrFeatureXmlBase* device : devices)
        if (device) static_cast<CSerialBusDevice*>(device)->startDevice();
}

// ---- events and messages ----

void CPeripheralSetup::enjoyEvent(CpiEventData* eventData) {
    if (!eventData) return;
    const uint8_t* data = eventData->getData();
    const size_t size = eventData->getDataSize();
    const uint16_t surface = eventData->mControlPoint;
    switch (eventData->mEventID) {
        case kEventAllExtDevEnable: {
            if (!data) return;
            const bool enable = data[0] != 0;
            for (int n = 1; n <= kNumSrcMachines; ++n)
                if (CSrcMachineConfigBase* machine = getSrcMachine(n)) machine->setExtDevEnable(enable, surface);
            return;
        }
        case kEventExtDevEnable: {
            if (!data || size < 2) return;
            const int number = data[0];
            // The byte comes from the panel: only machines 1 to 38 exist.
            if (number < 1 || number > kNumSrcMachines) {
                line("ERROR:CPeripheralSetup::enjoyEvent() EID=160 source machine " + std::to_string(number) +
                     " not in 1 to 38.");
                return;
            }
            auto* machine = static_cast<CSrcMachineConfigBase*>(mGroups[kSrcMachine][size_t(number - 1)].get());
            if (machine) machine->setExtDevEnable(data[1] != 0, surface);
            return;
        }
        default:
            line("ERROR:CPeripheralSetup::enjoyEvent() EID=" + std::to_string(int16_t(eventData->mEventID)) +
                 " not supported.");
    }
}

uint32_t CPeripheralSetup::deliver(CFrameMsg& msg) {
    // The start-up's registration walk probes every tier, the places no
    // device fills among them: answered without a report.
    const uint16_t depth = getTierDepth();
    if (msg.mOpType == kIOCOpTypeRegister && depth < kFrameIDTiers) {
        const uint16_t tier = msg.mTargetFID.mTier[depth];
        if (tier > 0 && tier < kNumTiers && !mTiers[tier]) return kIOCTargetPointerNULL;
    }
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mTiers, kNumTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CPeripheralSetup::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    // The start-up's notice to the configuration comes here (one device
    // identifier); nothing here acts on it.
    if (msg.mOpType == kIOCOpTypeIOCReadySet) return kIOCOpTypeNotSupported;
    return framemsg::reportUnsupportedOpType(getName());
}

// ---- files ----

void CPeripheralSetup::saveGroup(CNVXmlNodeRef element, eGroup group) {
    const char* text = fixedIDText(group);
    for (auto& member : mGroups[group]) {
        if (!member) continue;
        if (text) member->setIDText(text);
        if (auto* tally = group == kTally ? dynamic_cast<ConTallyIF*>(member.get()) : nullptr)
            tally->setPortNamedBefore(isNamedByDve(tally->getSerialPortNum()));
        xmlBeginObject(element, *member);
    }
}

// Whether a DVE names the port. The DVEs load before the tally and take
// its channel; a DVE is not told when the tally takes the channel back, so
// both go on naming it.
bool CPeripheralSetup::isNamedByDve(int16_t port) const {
    if (port == -1) return false;
    for (const auto& member : mGroups[kDve]) {
        const auto* dve = dynamic_cast<const CDveDevice*>(member.get());
        if (dve && dve->getSerialPortNum() == port) return true;
    }
    return false;
}

void CPeripheralSetup::loadGroup(CNVXmlNodeRef element, eGroup group) {
    const char* text = fixedIDText(group);
    for (auto& member : mGroups[group]) {
        if (!member) continue;
        if (text) member->setIDText(text);
        xmlFindObject(element, *member);
    }
}

bool CPeripheralSetup::isPresent(CNVXmlNodeRef element, eGroup group) const {
    const CFrFeatureXmlBase* first = mGroups[group].front().get();
    if (!first) return false;
    if (gNVLoadMode == 1) return true;
    return !element.isNull() && element.node().child(first->getTypeName().c_str());
}

void CPeripheralSetup::writeXml(CNVXmlNodeRef element) {
    for (int g = 0; g < kNumGroups; ++g) saveGroup(element, eGroup(g));
}

void CPeripheralSetup::readXml(CNVXmlNodeRef element) {
    const uint16_t options = mLoadOptions ? *mLoadOptions : 0;
    if ((options & kKeepRouter) == 0) loadGroup(element, kRouter);
    if (isPresent(element, kRemAux)) loadGroup(element, kRemAux);
    if (options & kOnlyRouterAndRemAux) return;
    if (isPresent(element, kMidi)) loadGroup(element, kMidi);
    if (isPresent(element, kDve)) loadGroup(element, kDve);
    loadGroup(element, kEditor);
    if (isPresent(element, kDerozud)) loadGroup(element, kDerozud);
    loadGroup(element, kDerozudSystem);
    if (isPresent(element, kSrcMachine)) loadGroup(element, kSrcMachine);
    loadGroup(element, kTally);
    // Files from before the line was kept have no element: it keeps its
    // values.
    if (isPresent(element, kRemAuxSerial)) loadGroup(element, kRemAuxSerial);
}
