/*
 * Builds and owns the configuration tree of one frame (sources, aux buses, mapped outputs,
 * scalers, serial devices, peripherals and suite nodes) and enters many of its objects in a table
 * indexed by tier. Messages come in through deliver, which routes by tier to a child or to
 * processMsg; what processMsg has no handler for goes by device identifier to a child that an
 * earlier register message recorded. Save and load messages store their options first, then walk
 * the tree through writeXml and readXml, whose item names and IDs must match. Two change flags,
 * raised and cleared under mMutex, tell the NV query what needs storing. Messages to the rest of
 * the system leave through mRouter, which may be null, and each sender allows for that.
 */
#include "platform/sockets.h"

#include "config/SystemConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/ConTallyIF.h"
#include "config/RemAuxSerialIF.h"
#include "config/DveDevice.h"
#include "config/EditorDevice.h"
#include "config/RouterDevice.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "nv/ListItems.h"
#include "nv/ListItemsSources.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "config/SrcMachineConfig.h"
#include "suite/SuiteProfile.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

CDeviceID CSystemConfig::deviceID() { return CDeviceID(kDIDSystemConfig, 0, 0); }

namespace {

// Null until installCacheBackFactory stores a maker. The CSystemConfig constructor reads it once,
// so a factory installed later has no effect on a configuration that already exists; its
// cache-back slots stay null and the save and load loops pass over them.
std::atomic<CSystemConfig::CacheBackFactory> gCacheBackFactory{nullptr};

void line(const std::string& text) {
    std::cout << text << std::endl;
}

std::string didText(const CDeviceID& did) { return CDeviceID::toString(did); }

// The sixteen match-definition inputs, scalers 0 to 15 in order.
constexpr uint16_t kMatchDefInputs[CSystemConfig::kNumMatchDefs] = {21, 22, 23, 24, 45, 46, 47, 48,
                                                                    69, 70, 71, 72, 93, 94, 95, 96};
// The mapped outputs that feed SetDef scalers 0 to 7.
constexpr uint16_t kSetDefOutputs[CSystemConfig::kNumSetDefs] = {11, 12, 23, 24, 35, 36, 47, 48};

// Turns an input or output number into the index of the scaler it feeds, or -1 when it feeds none.
// Input 45 is the fifth entry of kMatchDefInputs and gives 4; output 36 gives 5 in kSetDefOutputs.
// The position in the table is the scaler's index, so reordering a table rewires the scalers.
template <size_t N>
int indexOf(const uint16_t (&table)[N], uint16_t value) {
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value) return int(i);
    return -1;
}

// Clears the whole buffer before copying at most N - 1 bytes, so the text ends in a zero even when
// it had to be cut, and no old bytes remain behind a short one. A 25-byte name holds 24
// characters.
template <size_t N>
void fill(char (&buffer)[N], const std::string& text) {
    std::memset(buffer, 0, N);
    std::memcpy(buffer, text.data(), std::min(text.size(), N - 1));
}

// The six parts of an M/E, indexed by (source - 97) % 6. The blanks inside the strings are part of
// the result, as the strings are appended directly to the M/E number: "M2" and " A" make "M2 A",
// while "M2" and "pA" make "M2pA".
const char* const kMELetters[6] = {"A", "B", "C", "D", "PvwA", "Pvw2"};
const char* const kMEShort[6] = {" A", " B", " C", " D", "pA", "p2"};
const char* const kMEDefault[6] = {" A", " B", " C", " D", " pA", " p2"};
const char* const kDpmLong[8] = {"eDPM A", "eDPM Ak", "eDPM B", "eDPM Bk", "eDPM C", "eDPM Ck", "eDPM D", "eDPM Dk"};
const char* const kDpmShort[8] = {"eDA", "eDAk", "eDB", "eDBk", "eDC", "eDCk", "eDD", "eDDk"};
const char* const kOutputNames[4] = {"Pgm A", "Pvw A", "Pgm B", "Pvw B"};
// The M/E of sources 97 to 126 by sixes: 1 to 4 and 50.
const int kMENumbers[5] = {1, 2, 3, 4, 50};

}  // namespace

// ---- suite definitions ----

CSuiteDefinition::CSuiteDefinition(const CDeviceID& did, ObjMap& registry, CSystemConfig* owner)
    : CFrFeatureXmlBase(did, "Node", ""),
      mRegistry(registry),
      mOwner(owner),
      mIPAddress(kPIDNodeIPAddress, false, 0, 0, 0xFFFFFFFFu),
      mNodeName(kPIDName, false, ""),
      mSuiteNumber(kPIDSuiteNumber, false, 0, 0, 1),
      mCtrlSurface(kPIDCtrlSurfaceNumber, false, 0, 0, 3),
      mStartPort(kPIDStartPort, false, 1, 1, 8),
      mEndPort(kPIDEndPort, false, 8, 1, 8) {
    mName = "CSuiteDefinition";
    // Registered with this object as the owner, so that a set of one of these parameters can come
    // through apply and mark the nodes changed. The destructor lists the same six PIDs; a
    // parameter added here has to be added there and in apply.
    for (CParam* param : std::initializer_list<CParam*>{&mIPAddress, &mNodeName, &mSuiteNumber, &mCtrlSurface,
                                                        &mStartPort, &mEndPort})
        mRegistry.registerFeatureObj(mDID, param, this);
}

// The registry is held by reference and is used here once more, so it has to outlive the
// definition.
CSuiteDefinition::~CSuiteDefinition() {
    for (uint16_t pid : {kPIDNodeIPAddress, kPIDName, kPIDSuiteNumber, kPIDCtrlSurfaceNumber, kPIDStartPort,
                         kPIDEndPort})
        mRegistry.unregisterObj(pid, mDID);
}

// The one body behind the three kinds of set: op names the operation, and the virtual call through
// it lands in the parameter's own version. A null setData or a PID that is none of the six answers
// 3. A match answers 0 whatever the parameter itself returned, and marks the nodes changed even if
// the value stayed the same.
uint16_t CSuiteDefinition::apply(CPISetData* setData, uint16_t (CAppObj::*op)(CPISetData*)) {
    if (!setData) return 3;
    CParam* const params[] = {&mIPAddress, &mNodeName, &mSuiteNumber, &mCtrlSurface, &mStartPort, &mEndPort};
    for (CParam* param : params) {
        if (param->getPID() != setData->mPID) continue;
        (param->*op)(setData);
        if (mOwner) mOwner->markNodesChanged();
        return 0;
    }
    return 3;
}

uint16_t CSuiteDefinition::setAbs(CPISetData* setData) { return apply(setData, &CAppObj::setAbs); }
uint16_t CSuiteDefinition::setRel(CPISetData* setData) { return apply(setData, &CAppObj::setRel); }
uint16_t CSuiteDefinition::setToFactoryDefault(CPISetData* setData) {
    return apply(setData, &CAppObj::setToFactoryDefault);
}

// Four of the six parameters go to the file. The start and end port are left out here and in
// readXml, so a load does not touch them.
void CSuiteDefinition::writeXml(CNVXmlNodeRef element) {
    writeUInt32ParamXML(element, mIPAddress);
    saveParamNode(element, mNodeName);
    writeUInt16ParamXML(element, mSuiteNumber);
    writeUInt16ParamXML(element, mCtrlSurface);
}

void CSuiteDefinition::readXml(CNVXmlNodeRef element) {
    readUInt32ParamXML(element, mIPAddress);
    loadParamNode(element, mNodeName);
    readUInt16ParamXML(element, mSuiteNumber);
    readUInt16ParamXML(element, mCtrlSurface);
}

// ---- construction ----

CSystemConfig::CSystemConfig(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureXmlContainer(did, fid, "SystemCfg", ""),
      mMutex(false, frfeature::mutexName("SysConfig", did).c_str()),
      mSystemName(kPIDSystemName, false, "SystemA"),
      mFrameName(kPIDFrameName, false, "Frame"),
      mPanelName(kPIDPanelName, false, "Panel"),
      mStillStoreName(kPIDStillStoreName, false, "ImageStore"),
      mMultiSuites(kPIDSuiteMultisuitesOn, false, true),
      mEICLoginRestricted(kPIDEICLoginRestrictedAccessOn, false, false),
      mSuiteDefinitionChangeCount(kPIDSuiteDefinitionChangeCount, false, 0, 0, 0xFFFF),
      mEngSources(kLIDEngSource, 1, did),
      mRouterSources(kLIDRtrSrcAndExtDev, 1, did),
      mPeripheralSetup(did, CFrameID(fid, kTierPeripheralSetup), &mLoadOptions, mObjMap),
      mEmergencyBypass(did, mObjMap) {
    for (uint32_t i = 0; i < uint32_t(CGpiOutputsConfig::kNumOutputs); ++i)
        mGpiOutputs[i].reset(new CGpiOutputsConfig(CGpiOutputsConfig::configID(i), mObjMap));
    // The default is set apart from the starting value given in the initializer list, so the two
    // have to be kept alike by hand: true here, false for the login restriction.
    mMultiSuites.setDefault(true);
    mEICLoginRestricted.setDefault(false);
    mObjMap.registerFeatureObj(mDID, &mFrameName, this);
    mObjMap.registerFeatureObj(mDID, &mMultiSuites, this);
    for (CParam* param : std::initializer_list<CParam*>{&mSystemName, &mPanelName, &mStillStoreName,
                                                        &mEICLoginRestricted, &mSuiteDefinitionChangeCount})
        mObjMap.registerObj(mDID, param, this);
    mObjMap.registerList(&mEngSources, this);
    mObjMap.registerList(&mRouterSources, this);
    mName = "CSystemConfig";

    // Trees built without the frame's list prototypes make them here.
    if (!CListItemFactory::getInstance().hasPrototype(kLIDEngSource)) registerListItemPrototypes();
    // Source n gets three things that rely on the same number: the list item that
    // setRouterSourceName looks up at position n - 1, the object in mSources[n - 1], and tier n.
    // The lowest tiers therefore belong to the sources, and a message for tier 5 reaches source 5.
    for (uint16_t n = 1; n <= CSources::kNumSources; ++n) {
        char name[25] = {};
        // Sources 1 to 96 start with an empty name, which makeInputName later replaces by its own
        // text. The ones above get their fixed name, for example "M1 A" for 97.
        if (n > 96) makeDefaultSourceName(n, name);
        CListItemEngSource item;
        item.mValueA = 3;
        {
            CListGuard guard(mEngSources);
            mEngSources.insert(0, &item);
        }
        const uint16_t input = getDefaultInputNumber(n);
        // The same number is passed as video and key input. The key signals in the table further
        // down then replace the second one for a few sources.
        if (sFailSourceNew.load() != n)
            mSources[n - 1].reset(new (std::nothrow) CSources(CDeviceID(kDIDSource, n), CFrameID(fid, n), name, "",
                                                              input, input, mObjMap, &mSourceLinks));
        // A missing source ends the construction, since later code uses the entries of mSources
        // without a null check, beginning with the key inputs below. The exception is a plain int,
        // so a handler has to catch int and not std::exception.
        if (!mSources[n - 1]) {
            line("Error: new failed on CSource " + std::to_string(n) + " CSystemConfig::CSystemConfig");
            throw 5;
        }
        mTiers[n] = mSources[n - 1].get();
    }
    // The key signals of the external DPM outputs and the image store.
    static const struct {
        uint16_t source, keyInput;
        uint8_t flag;
    } kKeys[] = {{127, 141, 1}, {129, 143, 1}, {131, 145, 1}, {133, 147, 1}, {141, 104, 0}, {143, 106, 0}, {145, 108, 0}};
    // Has to follow the source loop, as it goes straight to the objects. Source 127, for example,
    // was created with one input for both signals and now takes 141 as its key input, with flag 1.
    for (const auto& key : kKeys) mSources[key.source - 1]->setKeyInputAndType(key.keyInput, key.flag);
    for (uint16_t n = 1; n <= CMappedOutput::kNumOutputs; ++n)
        mMappedOutputs[n - 1].reset(createMappedOutput(CDeviceID(kDIDCfgOutputMap, n), mObjMap, n));
    for (int k = 0; k < CAuxBus::kNumAuxBuses; ++k) {
        const uint16_t tier = uint16_t(CAuxBus::kFirstTier + k);
        mAuxBuses[k].reset(new (std::nothrow)
                               CAuxBus(CDeviceID(kDIDAuxVVK, uint32_t(k), 0, 0), CFrameID(fid, tier), mObjMap));
        // Unlike a source, an aux bus may be missing: its tier stays unset and its entry null,
        // which getAuxBus hands on and which the save and load loops test for.
        if (!mAuxBuses[k]) {
            line("Error: new failed to create Aux Bus " + std::to_string(k) + " in CSysConfig ");
            continue;
        }
        setTierChild(tier, mAuxBuses[k].get());
    }
    for (int s = 0; s < 2; ++s) {
        // Both suite names share one PID. They are kept apart by the last field of the identifier
        // they are registered under, 0 and 1, and by the suffix of their parameter names, _1 and
        // _2. The destructor unregisters them by the same two identifiers.
        const std::string name = std::string(getPIDName(kPIDSuiteName)) + "_" + std::to_string(s + 1);
        mSuiteNames[s].reset(new CParamString(kPIDSuiteName, false, "Suite" + std::to_string(s + 1), name.c_str()));
        mObjMap.registerObj(CDeviceID(kDIDSystemConfig, 0, uint32_t(s)), mSuiteNames[s].get(), this);
    }
    for (int i = 0; i < CSuiteDefinition::kNumNodes; ++i) {
        mNodes[i].reset(new CSuiteDefinition(CDeviceID(kDIDSystemNode, uint32_t(i)), mObjMap, this));
        // The XML IDs of the nodes count from 1, so mNodes[0] is node "1" in the file, while its
        // device identifier carries 0.
        mNodes[i]->setIDText(std::to_string(i + 1));
    }
    // A fresh frame knows its own panel: 127.0.0.1 is suite 1 surface A.
    mNodes[0]->getIPAddressParam().set(kDefaultNodeAddress);
    // Instance i in the identifier's bit 0 (the kind's first field is not
    // stored), so that the two register apart.
    if (const CacheBackFactory make = gCacheBackFactory.load())
        for (int i = 0; i < kNumCacheBacks; ++i)
            mCacheBacks[i] = make(CDeviceID(kDIDSystemConfig, 0, uint32_t(i)), fid, mObjMap);
    for (int i = 0; i < kNumMatchDefs; ++i) {
        const uint16_t tier = uint16_t(CMatchDefSrc::kFirstTier + i);
        mMatchDefScalers[i] = std::make_unique<CMatchDefSrc>(CDeviceID(kDIDMatchDefSource, uint32_t(i)),
                                                             CFrameID(fid, tier), mObjMap);
        // The scaler is given the address of mSystemOptions, a member of this object, and so
        // depends on the configuration staying alive and in place.
        mMatchDefScalers[i]->bindOptions(&mSystemOptions);
        setTierChild(tier, mMatchDefScalers[i].get());
    }
    for (int i = 0; i < kNumSetDefs; ++i) {
        const uint16_t tier = uint16_t(CSetDefScaler::kFirstTier + i);
        mSetDefScalers[i] = std::make_unique<CSetDefScaler>(CDeviceID(kDIDSetDefConfig, uint32_t(i)),
                                                            CFrameID(fid, tier), mObjMap, this);
        setTierChild(tier, mSetDefScalers[i].get());
    }
    for (int i = 0; i < kNumPBus2Devices; ++i) {
        const uint16_t tier = uint16_t(kTierPBus2PortParams0 + i);
        // The identifier is packed by hand, with the kind in the top byte and the index in the low
        // bits.
        mPBus2PortParams[i].reset(new CSerialPortParams(CDeviceID((uint32_t(kDIDPBus2PortParams) << 24) | uint32_t(i)),
                                                        CFrameID(fid, tier), 750, 750, 1, 1, &mObjMap, 4, 0, false,
                                                        false));
        mPBus2PortParams[i]->setIDText(std::to_string(i));
        setTierChild(tier, mPBus2PortParams[i].get());
        const uint16_t deviceTier = uint16_t(kTierPBus2Device0 + i);
        mPBus2Devices[i].reset(new CPBus2DeviceConfig(CDeviceID(kDIDPBus2DeviceConfig, uint32_t(i), 0, 0),
                                                      CFrameID(fid, deviceTier), uint32_t(i), mObjMap, this));
        setTierChild(deviceTier, mPBus2Devices[i].get());
    }
    setTierChild(kTierPeripheralSetup, &mPeripheralSetup);
    // Machines count from 1, their slots from 0. The identifier has the kind in the top byte, the
    // machine number from bit 4 upwards and 8 in the low four bits: the low part is 0x18 for
    // machine 1 and 0x268 for machine 38. The machine number is also the child's tier below the
    // peripheral setup.
    for (int n = 1; n <= CPeripheralSetup::kNumSrcMachines; ++n)
        mPeripheralSetup.install(
            CPeripheralSetup::kSrcMachine, n - 1,
            std::make_unique<CSrcMachineConfig>(CDeviceID((uint32_t(kDIDExternalIF) << 24) | (uint32_t(n) << 4) | 8u),
                                                mPeripheralSetup.childFrameID(uint16_t(n)), &mObjMap));
    for (int i = 0; i < CPeripheralSetup::kNumEditors; ++i)
        mPeripheralSetup.install(CPeripheralSetup::kEditor, i,
                                 std::make_unique<CEditorDevice>(CDeviceID(kDIDExternalIF, 2, uint32_t(i)),
                                                                 mPeripheralSetup.childFrameID(
                                                                     uint16_t(CPeripheralSetup::kTierEditor0 + i)),
                                                                 &mObjMap));
    mPeripheralSetup.install(CPeripheralSetup::kTally, 0,
                             std::make_unique<ConTallyIF>(CDeviceID(kDIDExternalIF, 9, 0),
                                                          mPeripheralSetup.childFrameID(CPeripheralSetup::kTierTally),
                                                          &mObjMap));
    mPeripheralSetup.install(CPeripheralSetup::kRemAuxSerial, 0,
                             std::make_unique<CRemAuxSerialIF>(
                                 CRemAuxSerialIF::deviceID(),
                                 mPeripheralSetup.childFrameID(CPeripheralSetup::kTierRemAuxSerial), &mObjMap));
    // The scaler names come last because they are derived: they need the sources with their
    // inputs, the mapped outputs and both sets of scalers to exist.
    for (uint16_t input : kMatchDefInputs) renameMatchDefInput(input);
    for (int i = 0; i < kNumSetDefs; ++i) refreshSetDefScalerSource(i);

    // The frame's name is the chassis's system name; a frame without its
    // identity chips takes what the chassis services answer, quietly.
    char name[CChassisInfoServices::kTextBufferSize] = {};
    CChassisInfoServices chassis;
    if (chassis.hasIdentityStore())
        chassis.getSystemName(name, sizeof name);
    else
        chassis.peekSystemName(name, sizeof name);
    // The parameters are set directly. This object's own setAbs would go through changeFrameName
    // and write the name just read back into the chassis store. One set data serves both
    // parameters, so the frame name and the system name start out equal.
    CPISetData set(kPIDFrameName, mDID.getIDValue(), kSetCmdAbs, true);
    set.setString(name);
    mFrameName.setAbs(&set);
    mSystemName.setAbs(&set);
}

CSystemConfig::~CSystemConfig() {
    mObjMap.unregisterObj(kPIDFrameName, mDID);
    for (int s = 0; s < 2; ++s) mObjMap.unregisterObj(kPIDSuiteName, CDeviceID(kDIDSystemConfig, 0, uint32_t(s)));
    // Each node unregisters its parameters through mObjMap in its destructor, so the nodes are
    // released here by hand, while the map can still be used.
    for (auto& node : mNodes) node.reset();
    for (auto& cacheBack : mCacheBacks) cacheBack.reset();
    // The map was given the addresses of the two lists, which are members, so it must let go of
    // them before they are destroyed.
    mObjMap.unregisterList(&mEngSources);
    mObjMap.unregisterList(&mRouterSources);
}

// ---- routing ----

void CSystemConfig::setTierChild(uint16_t tier, CIOCMailBox* child) {
    // A tier outside the table is ignored without a report. Tier 0 is refused because in a frame
    // address it means the configuration itself and not a child.
    if (tier > 0 && tier < kNumTiers) mTiers[tier] = child;
}

uint32_t CSystemConfig::deliver(CFrameMsg& msg) {
    // The start-up's registration walk probes every tier: an empty entry
    // answers it without a report, as one beyond the table does.
    const uint16_t tierDepth = getTierDepth();
    if (msg.mOpType == kIOCOpTypeRegister && tierDepth < kFrameIDTiers) {
        const uint16_t tier = msg.mTargetFID.mTier[tierDepth];
        if (tier > 0 && tier < kNumTiers && !mTiers[tier]) return kIOCTargetPointerNULL;
    }
    const uint32_t result = routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mTiers, kNumTiers,
                                                       [this](CFrameMsg& m) { return processMsg(m); });
    // Other messages are finished at this point. Registers go on, as this is where the table for
    // deliverByDid is filled.
    if (msg.mOpType != kIOCOpTypeRegister) return result;
    const uint16_t depth = getTierDepth();
    // Only a register that reached a child: the configuration's own one
    // and the routing failures answer as they are.
    if (depth >= kFrameIDTiers || msg.mTargetFID.mTier[depth] == 0 || msg.mTargetFID.mTier[depth] >= kNumTiers ||
        !mTiers[msg.mTargetFID.mTier[depth]])
        return result;
    // The child's frame address is noted under its device identifier only if the child accepted
    // the register. Another thread may be looking up the same table in deliverByDid, hence the
    // mutex.
    if (result == kIOCSuccess) {
        std::lock_guard<std::mutex> lock(mRegisteredMutex);
        mRegisteredChildren.emplace(msg.mTargetDID.getIDValue(), msg.mTargetFID);
    }
    // A register that reached a child gets this answer whether the child accepted it or not, so a
    // caller cannot read the child's result from it.
    return kIOCDeliverOpNotSupported;
}

// Second way to a child, for messages that carry its identifier but were addressed to the
// configuration. It works only for children whose register message passed through deliver before;
// any other identifier is answered with kIOCOpTypeNotSupported.
uint32_t CSystemConfig::deliverByDid(CFrameMsg& msg) {
    CFrameID fid;
    {
        // The address is copied out and the lock released before the message goes on. The mutex is
        // not recursive, so a child that led back into this method or into a register on the same
        // thread would otherwise block on it.
        std::lock_guard<std::mutex> lock(mRegisteredMutex);
        const auto found = mRegisteredChildren.find(msg.mTargetDID.getIDValue());
        if (found == mRegisteredChildren.end()) return kIOCOpTypeNotSupported;
        fid = found->second;
    }
    uint16_t depth = getTierDepth();
    if (depth >= kFrameIDTiers) {
        line("ERROR: tier depth is out of bounds, returning root tier");
        depth = 0;
    }
    const uint16_t tier = fid.mTier[depth];
    if (tier >= kNumTiers) return kIOCTargetTIDOutOfBounds;
    // The message is readdressed to the child, since the child's own deliver routes by the target
    // frame address and would otherwise see that of the configuration.
    msg.mTargetFID = fid;
    if (!mTiers[tier]) return kIOCTargetPointerNULL;
    return mTiers[tier]->deliver(msg);
}

uint32_t CSystemConfig::processMsg(CFrameMsg& msg) {
    struct Op {
        uint32_t opType;
        uint32_t (CSystemConfig::*handle)(CFrameMsg&);
    };
    // Saving to NV and to a user file share one handler, and so do the two loads. An operation
    // listed here no longer reaches deliverByDid on its own; its handler has to pass it on, as
    // getParamValue does.
    static const Op kOps[] = {
        {kIOCOpTypeRegister, &CSystemConfig::processRegister},
        {kIOCOpTypeGetParamValue, &CSystemConfig::getParamValue},
        {kIOCOpTypeSetParam, &CSystemConfig::setParamMsg},
        {kIOCOpTypeSetList, &CSystemConfig::setListValue},
        {kIOCOpTypeGetParamObject, &CSystemConfig::getParamObject},
        {kIOCOpTypeGetListObject, &CSystemConfig::getListObject},
        {kIOCOpTypeGetEventObject, &CSystemConfig::getEventObject},
        {kIOCOpTypeNVDirtyQuery, &CSystemConfig::nvDirtyQuery},
        {kIOCOpTypeNVSave, &CSystemConfig::saveMsg},
        {kIOCOpTypeUserFileSave, &CSystemConfig::saveMsg},
        {kIOCOpTypeNVLoad, &CSystemConfig::loadMsg},
        {kIOCOpTypeUserFileLoad, &CSystemConfig::loadMsg},
    };
    for (const Op& op : kOps)
        if (op.opType == msg.mOpType) return (this->*op.handle)(msg);
    // Everything else (events, custom actions, the start-up's notices) is
    // the registered child's.
    return deliverByDid(msg);
}

// A GPI output asks its pulse length with its own identifier: the output
// is the sender's bits 0 to 7. No other output answers (status 1).
uint32_t CSystemConfig::getParamValue(CFrameMsg& msg) {
    // Preset to "no answer". A duration request for an output that does not exist still returns
    // kIOCSuccess, so the sender has to look at mHandlerStatus and not at the result. A sender
    // whose identifier ends in 0x03 is answered with the duration of output 3.
    msg.mHandlerStatus = 1;
    if (msg.mPID != kPIDGpiOutDuration) return deliverByDid(msg);
    if (CGpiOutputsConfig* output = getGpiOutputsConfig(int(msg.mSenderDID.getIDValue() & 0xFFu))) {
        msg.mArg[0] = output->getDuration();
        msg.mArgType = 3;
        msg.mHandlerStatus = 0;
    }
    return kIOCSuccess;
}

uint32_t CSystemConfig::setParamMsg(CFrameMsg& msg) {
    // Taken out first: a frame name is neither counted as a suite definition change nor handled
    // under mMutex, and it has to reach the chassis store as well as the parameter.
    if (msg.mPID == kPIDFrameName) return frameNameMsg(msg);
    // Held across the whole set. A set that ends in a suite definition calls markNodesChanged,
    // which locks mMutex again on this thread, so it has to remain a mutex that its owner may lock
    // twice.
    CSyncGuard guard(mMutex, INFINITE);
    // Raised ahead of the set and for whatever parameter is meant, so the count can move without a
    // value having changed.
    raiseSuiteDefinitionChangeCount();
    return setParamValue(msg);
}

uint32_t CSystemConfig::setParamValue(CFrameMsg& msg) {
    const uint32_t result = CFrFeatureContainer::setParamValue(msg);
    // The container refuses a command that is no set command; here the
    // target was found and the report is all.
    if (result == kIOCFail && msg.mDataType == kMsgDataSetData && msg.mSetData) return kIOCSuccess;
    return result;
}

// The internal senders carry the name as text or, as a panel would, in
// set data.
uint32_t CSystemConfig::frameNameMsg(CFrameMsg& msg) {
    // Plain text wins when a message carries both forms.
    if (msg.mTextType == kMsgTextPayload) return changeFrameName(msg.mText);
    if (msg.mDataType == kMsgDataSetData && msg.mSetData) return changeFrameName(msg.mSetData->getString());
    line("ERROR: CSystemConfig::processMsg frame name change without a name");
    return kIOCFail;
}

// Stores the name in the chassis when it has somewhere to keep it, then sets the frame name and
// the system name to the same text. The result is success in either case.
uint32_t CSystemConfig::changeFrameName(const std::string& name) {
    CChassisInfoServices chassis;
    char stored[CChassisInfoServices::kTextBufferSize] = {};
    if (chassis.hasIdentityStore()) {
        chassis.setSystemName(name.c_str());
        // Read back instead of using the argument, so that the parameters show what the store
        // really kept, for instance a shortened name.
        chassis.getSystemName(stored, sizeof stored);
    } else {
        // No chips to store it in: the name is kept for the program's run,
        // cut as the store would cut it.
        std::snprintf(stored, sizeof stored, "%s", name.c_str());
    }
    CPISetData set(kPIDFrameName, mDID.getIDValue(), kSetCmdAbs, true);
    set.setString(stored);
    mFrameName.setAbs(&set);
    mSystemName.setAbs(&set);
    return kIOCSuccess;
}

uint32_t CSystemConfig::getParamObject(CFrameMsg& msg) {
    // A gang status is only taken while the source's machine answers the
    // requester.
    if (msg.mPID == kPIDGangSelectStatus && msg.mTargetDID.getKind() == kDIDSource) {
        // The source number is the low 16 bits of the identifier. A source without a machine gives
        // 0 here, which skips the probe and goes straight to the lookup.
        const uint16_t machine = getSourceMachineNumber(uint16_t(msg.mTargetDID.getIDValue() & 0xFFFFu));
        if (machine >= 1 && machine <= 38) {
            CFrameMsg probe;
            probe.mOpType = kIOCOpTypeGetParamValue;
            probe.mTargetDID = CDeviceID(kDIDMachine, 2, machine, 0);
            probe.mResolveTarget = 1;
            probe.mRouteLocal = 1;
            // The probe carries the requester's own ID, because the question is whether the
            // machine answers that requester. A missing router counts as no answer, and the gang
            // status is refused.
            probe.mCPID = msg.mCPID;
            CMsgDeliveryIface* router = mRouter.load(std::memory_order_relaxed);
            if (!router || router->deliver(probe) != kIOCSuccess) return kIOCFail;
        }
    }
    msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
    return msg.mResultParam ? kIOCSuccess : kIOCFail;
}

uint32_t CSystemConfig::getListObject(CFrameMsg& msg) {
    msg.mResultList = mObjMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[2]), msg.mTargetDID,
                                       uint32_t(msg.mCPID));
    return msg.mResultList ? kIOCSuccess : kIOCFail;
}

uint32_t CSystemConfig::getEventObject(CFrameMsg& msg) {
    msg.mResultEvent = mObjMap.findEventObj(msg.mTargetDID.getIDValue());
    return msg.mResultEvent ? kIOCSuccess : kIOCFail;
}

uint32_t CSystemConfig::saveMsg(CFrameMsg& msg) {
    // Has to be stored before the XML walk starts: writeXml and readXml choose by it what they
    // handle, sendFileMessage passes it on, and the peripheral setup was given its address at
    // construction.
    mLoadOptions = uint16_t(msg.mArg[0]);
    if (msg.mXmlElement) xmlBeginObject(*msg.mXmlElement, *this);
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

uint32_t CSystemConfig::loadMsg(CFrameMsg& msg) {
    mLoadOptions = uint16_t(msg.mArg[0]);
    // Without an element nothing is read, yet the message is still answered as handled.
    if (msg.mXmlElement) xmlFindObject(*msg.mXmlElement, *this);
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

// The resource manager's flags and this object's: true when either
// changed. A query the resource manager did not answer is answered
// "nothing changed" and leaves both flags raised for the next one, so that
// no caller reads what the message held before.
uint32_t CSystemConfig::nvDirtyQuery(CFrameMsg& msg) {
    msg.mArg[0] = 0;
    msg.mArg[1] = 0;
    msg.mArgType = kMsgArgTypeBool;
    CFrameMsg query;
    query.mOpType = kIOCOpTypeNVDirtyQuery;
    query.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    // To the root's own handling, as its other senders reach it.
    query.mRouteLocal = 1;
    CMsgDeliveryIface* router = mRouter.load(std::memory_order_relaxed);
    // Left before mMutex is taken and before a flag is cleared. The call into the tree therefore
    // runs without the lock, and a failed query loses nothing.
    if (!router || router->deliver(query) != kIOCSuccess) return kIOCSuccess;
    CSyncGuard guard(mMutex, INFINITE);
    const bool rootChanged = query.mArgType == kMsgArgTypeBool && query.mArg[0] != 0;
    // The first answer joins two sources: with nothing changed at the resource manager but
    // mConfigChanged raised, it is 1. The second one is for the nodes alone, which are kept in a
    // file of their own.
    msg.mArg[0] = rootChanged || mConfigChanged.load();
    msg.mArg[1] = mNodesChanged.load();
    msg.mArgType = kMsgArgTypeBool;
    // Read and cleared under the lock that raiseConfigChanged and markNodesChanged also take. A
    // change made meanwhile on another thread is thus either in this answer or still raised for
    // the next query.
    mConfigChanged = false;
    mNodesChanged = false;
    return kIOCSuccess;
}

// ---- own sets ----

void CSystemConfig::announceMultiSuites() { notifyMultiSuites(false); }

// Sends the present setting to the resource manager, so a caller must have changed the parameter
// first. The reply's second argument tells whether something changed there; it raises the
// configuration flag only if the caller asked for that. On failure the parameter keeps its new
// value and the caller gets false.
bool CSystemConfig::notifyMultiSuites(bool countChange) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = int16_t(kPIDSuiteMultisuitesOn);
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    msg.mRouteLocal = 1;
    msg.mArg[0] = mMultiSuites.get();
    msg.mArgType = kMsgArgTypeBool;
    CMsgDeliveryIface* router = mRouter.load(std::memory_order_relaxed);
    if (!router || router->deliver(msg) != kIOCSuccess) {
        line("ERROR CSystemConfig::setAbs in updating ResourceMgr with change to mbIsMultisuites");
        return false;
    }
    if (countChange && msg.mArg[1] != 0) raiseConfigChanged();
    return true;
}

// Returns 0 in all cases, also for a PID it does not know, which is merely reported;
// CSuiteDefinition answers 3 there. The frame name goes through changeFrameName, so that the
// chassis store and the system name follow.
uint16_t CSystemConfig::setAbs(CPISetData* setData) {
    if (!setData) return 0;
    if (setData->mPID == kPIDSuiteMultisuitesOn) {
        mMultiSuites.setAbs(setData);
        notifyMultiSuites();
    } else if (setData->mPID == kPIDFrameName) {
        changeFrameName(setData->getString());
    } else {
        line("ERROR:CSystemConfig.setAbs call with device " + didText(setData->mDeviceID) +
             " PID=" + std::to_string(setData->mPID));
    }
    return 0;
}

uint16_t CSystemConfig::setRel(CPISetData* setData) {
    if (!setData) return 0;
    if (setData->mPID == kPIDSuiteMultisuitesOn) {
        mMultiSuites.setRel(setData);
        notifyMultiSuites();
    } else {
        line("ERROR:CSystemConfig.setRel call with device " + didText(setData->mDeviceID) +
             " PID=" + std::to_string(setData->mPID));
    }
    return 0;
}

uint16_t CSystemConfig::setToFactoryDefault(CPISetData*) {
    line("ERROR:CSystemConfig.setToFactoryDefault call not yet supported");
    return 0;
}

uint16_t CSystemConfig::setToggle(CPISetData*) {
    line("ERROR:CSystemConfig.setToggle call not yet supported");
    return 0;
}

// ---- change tracking ----

void CSystemConfig::raiseConfigChanged() {
    CSyncGuard guard(mMutex, INFINITE);
    mConfigChanged = true;
}

void CSystemConfig::markNodesChanged() {
    CSyncGuard guard(mMutex, INFINITE);
    mNodesChanged = true;
}

void CSystemConfig::raiseSuiteDefinitionChangeCount() {
    // The count wraps: 65535 + 1 is cast back to 0. A reader should therefore test it for being
    // different and not for being larger.
    mSuiteDefinitionChangeCount.set(uint16_t(mSuiteDefinitionChangeCount.get() + 1));
}

CSuiteDefinition* CSystemConfig::getSuiteDefinition(int index) {
    return index >= 0 && index < CSuiteDefinition::kNumNodes ? mNodes[index].get() : nullptr;
}

// ---- panels ----

uint32_t CSystemConfig::getSuiteConnectInfo(uint32_t ipAddress) const {
    // With one suite the address does not matter: any panel is suite 1 surface A.
    if (!mMultiSuites.get()) return kSuite1SurfaceA;
    for (const auto& node : mNodes) {
        if (ws::ntohl(node->getIPAddressParam().get()) != ipAddress) continue;
        const uint16_t suite = node->getSuiteNumberParam().get();
        const uint16_t surface = node->getCtrlSurfaceNumberParam().get();
        // Suites and surfaces count from 0. Only surfaces 0 and 1 lead to a connection; suite 0
        // with surface 2 is reported and answered as not defined.
        if (suite == 0 && surface <= 1) return surface == 0 ? kSuite1SurfaceA : kSuite1SurfaceB;
        if (suite == 1 && surface <= 1) return surface == 0 ? kSuite2SurfaceA : kSuite2SurfaceB;
        if (suite == 0)
            line("ERROR CSystemConfig::getSuiteConnectInfo Control Surface doesn't match Suite1");
        else if (suite == 1)
            line("ERROR CSystemConfig::getSuiteConnectInfo Control Surface doesn't match Suite2");
        else
            line("ERROR CSystemConfig::getSuiteConnectInfo SuiteID out of range");
        // The first node with the address decides. A later node with the same address is not
        // tried, even if this one's settings led nowhere.
        return kNotDefinedCP;
    }
    return kNotDefinedCP;
}

// The sources' TD assignability, then the serial devices start, then the
// P-Bus II devices. Counted.
void CSystemConfig::notifyDevicesOfConfig() {
    for (auto& source : mSources) source->updateTDAssignable();
    mDeviceNotices.fetch_add(1, std::memory_order_relaxed);
    mPeripheralSetup.startSerialDevices();
    for (auto& device : mPBus2Devices) device->startPBus2Device();
}

void CSystemConfig::setRouterSourceName(uint16_t source, const char* name) {
    // Source 0 has to be turned away before the subtraction, which would make it position 65535.
    if (source >= 1) {
        CListGuard guard(mEngSources);
        if (auto* item = dynamic_cast<CListItemEngSource*>(mEngSources.itemAt(uint16_t(source - 1)))) {
            item->setText2(name ? name : "");
            // The item was edited in place, so the list is told of the change explicitly. The
            // guard ends with this block, before findRouterSourceDevice takes the one of the other
            // list, so that the two are not held together here.
            mEngSources.touch();
        }
    }
    uint16_t deviceID = 0, deviceType = 0;
    const bool found = findRouterSourceDevice(name ? name : "", deviceID, deviceType);
    // Passed on also when the name was not found, then with both numbers 0 and found false, so
    // that the source learns of a name without a device too.
    if (CSources* config = sourceOrNull(source))
        config->getSourceInputType().assignMachine(name ? name : "", deviceID, int16_t(deviceType), found);
}

bool CSystemConfig::findRouterSourceDevice(const char* name, uint16_t& deviceID, uint16_t& deviceType) {
    // Cleared first, so the caller has defined values even when the answer is false. If a name
    // occurs twice, the entry nearer to the start of the list wins.
    deviceID = 0;
    deviceType = 0;
    const std::string wanted = name ? name : "";
    CListGuard guard(mRouterSources);
    for (CListItem* item = mRouterSources.first(); item; item = mRouterSources.next(item)) {
        auto* entry = dynamic_cast<CListItemRtrSrcAndExtDev*>(item);
        if (!entry || entry->getRouterSrcName() != wanted) continue;
        deviceID = entry->mDeviceID;
        deviceType = entry->mDeviceType;
        return true;
    }
    return false;
}

// ---- names ----

void CSystemConfig::makeSourceNames(uint32_t source, char (&longName)[25], char (&shortName)[20]) {
    const std::string number = std::to_string(source);
    std::string l, s;
    if (source >= 1 && source <= 96) {
        l = "Source " + number;
        s = "Src" + number;
    } else if (source >= 97 && source <= 126) {
        // Six parts to each M/E: source 109 gives 12 / 6 = 2, hence M/E 3, and part 0, so "M/E 3
        // A" and "M3 A". Source 126 gives row 4 and part 5: "M/E 50 Pvw2" and "M50p2".
        const int me = kMENumbers[(source - 97) / 6], part = int(source - 97) % 6;
        l = "M/E " + std::to_string(me) + " " + kMELetters[part];
        s = "M" + std::to_string(me) + kMEShort[part];
    } else if (source >= 127 && source <= 134) {
        l = kDpmLong[source - 127];
        s = kDpmShort[source - 127];
    } else if (source >= 135 && source <= 139) {
        static const char* const kLong[5] = {"Test", "Black", "White", "Bkgd 1", "Bkgd 2"};
        static const char* const kShort[5] = {"Test", "Blk", "Wht", "Bg 1", "Bg 2"};
        l = kLong[source - 135];
        s = kShort[source - 135];
    } else if (source == 140) {
        l = s = "   ";
    } else if (source >= 141 && source <= 148) {
        l = "iStore " + std::to_string(source - 140);
        s = "IS " + std::to_string(source - 140);
    } else if (source >= 149 && source <= 152) {
        l = s = kOutputNames[source - 149];
    } else {
        l = "Unused " + number;
        s = "Undf" + number;
    }
    fill(longName, l);
    fill(shortName, s);
}

// A third naming beside the long and short names of makeSourceNames, and not equal to either:
// source 5 is plainly "5", and source 101 is "M1 pA", where the short name reads "M1pA".
void CSystemConfig::makeDefaultSourceName(uint32_t source, char (&name)[25]) {
    std::string text;
    if (source >= 1 && source <= 96) {
        text = std::to_string(source);
    } else if (source >= 97 && source <= 126) {
        text = "M" + std::to_string(kMENumbers[(source - 97) / 6]) + kMEDefault[(source - 97) % 6];
    } else if (source >= 127 && source <= 134) {
        text = kDpmLong[source - 127];
    } else if (source >= 135 && source <= 139) {
        static const char* const kNames[5] = {"Test", "Black", "White", "Bg 1", "Bg 2"};
        text = kNames[source - 135];
    } else if (source == 140) {
        text = "   ";
    } else if (source >= 141 && source <= 148) {
        text = "IS " + std::to_string(source - 140);
    } else if (source >= 149 && source <= 152) {
        text = kOutputNames[source - 149];
    } else {
        text = "Unused " + std::to_string(source);
    }
    fill(name, text);
}

void CSystemConfig::renameMatchDefInput(uint16_t input) {
    for (uint16_t n = 1; n <= CSources::kNumSources; ++n) {
        CSources& source = *mSources[n - 1];
        // An input can belong to several sources, as video or as key signal. The lowest source
        // number gives the name and ends the search; if no source uses the input, the scaler keeps
        // the name it had.
        if (source.getVideoInput(this) == input || source.getKeyInput(this) == input) {
            makeInputName(input, n);
            return;
        }
    }
}

void CSystemConfig::makeInputName(uint16_t input, uint16_t source) {
    const int index = indexOf(kMatchDefInputs, input);
    // Inputs that feed no match-definition scaler end here, so a caller need not check the input
    // first.
    if (index < 0) return;
    std::string name = getSource(source)->getSourceNameParam().get();
    // Keeps the scaler from showing a blank: an unnamed source 21 appears as "in 21".
    if (name.empty()) name = "in " + std::to_string(source);
    mMatchDefScalers[index]->setSourceName(name, true);
}

void CSystemConfig::refreshSetDefScalerSource(int index) {
    // Goes through the output number, which refreshSetDefSourceName turns back into the same
    // index, so that both entries share one way of building the name.
    if (index >= 0 && index < kNumSetDefs) refreshSetDefSourceName(kSetDefOutputs[index]);
}

void CSystemConfig::refreshSetDefSourceName(uint16_t output) {
    const int index = indexOf(kSetDefOutputs, output);
    if (index < 0) return;
    const CMappedOutput& mapped = *getMappedOutput(output);
    const int32_t value = mapped.getOriginValue();
    const uint16_t suite = mapped.getOriginSuite();
    std::string name;
    switch (mapped.getOutputOrigin()) {
        case CMappedOutput::kOutputSource: {
            // The origin is a logical source of its suite; before the
            // profiles exist it names nothing.
            ResourceMgr* manager = ResourceMgr::instance();
            CSuiteProfile* profile = manager ? manager->getSuiteProfile(suite) : nullptr;
            const uint32_t physical = profile ? profile->getSourceAliases().mapLogicalToPhysical(uint32_t(value)) : 0;
            // 0 means that the logical source maps to nothing. The upper bound matters too:
            // getSource would replace a number beyond the table by its no-source entry, and the
            // scaler would show that entry's name.
            if (physical > 0 && physical <= CSources::kNumSources)
                name = getSource(physical)->getSourceNameParam().get();
            break;
        }
        // Origin values count aux buses from 0, the names from 1: value 0 reads "Aux 1", and as
        // the first side of a pair "Aux 1A".
        case CMappedOutput::kOutputAuxBus: name = "Aux " + std::to_string(value + 1); break;
        case CMappedOutput::kOutputAuxBusPair:
            name = "Aux " + std::to_string(value + 1) + (mapped.isSideA() ? "A" : "B");
            break;
        case CMappedOutput::kOutputPreview: name = "Preview"; break;
        default: break;
    }
    CSetDefScaler& scaler = *mSetDefScalers[index];
    // Set even when the name stayed empty, so that a scaler does not go on showing the source of
    // an origin the output no longer has.
    scaler.setSourceName(name, true);
    scaler.getSuiteNumberParam().set(suite);
}

std::string CSystemConfig::getMatchDefSourceName(int index) const {
    return index >= 0 && index < kNumMatchDefs ? mMatchDefScalers[index]->getSourceParam().get() : std::string();
}

std::string CSystemConfig::getSetDefSourceName(int index) const {
    return index >= 0 && index < kNumSetDefs ? mSetDefScalers[index]->getSourceParam().get() : std::string();
}

CMatchDefSrc* CSystemConfig::getMatchDefSrc(int index) {
    return index >= 0 && index < kNumMatchDefs ? mMatchDefScalers[index].get() : nullptr;
}

CSetDefScaler* CSystemConfig::getSetDefScaler(int index) {
    return index >= 0 && index < kNumSetDefs ? mSetDefScalers[index].get() : nullptr;
}

void CSystemConfig::linkMatchDef(int index, CFrFeatureMatchDef* matchDef, CParamBaseTemplate<bool>* override) {
    if (index < 0 || index >= kNumMatchDefs) return;
    // The pointer is kept for getMatchDef and also given to the scaler, so both must be changed
    // together. Nothing here deletes it: whoever links a feature has to keep it alive while it is
    // linked.
    mMatchDefs[index] = matchDef;
    mMatchDefScalers[index]->setMatchDefFeature(matchDef, override);
}

void CSystemConfig::linkSetDef(int index, CFrFeatureSetDef* setDef, CParamBaseTemplate<bool>* override) {
    if (index < 0 || index >= kNumSetDefs) return;
    mSetDefs[index] = setDef;
    mSetDefScalers[index]->setSetDefFeature(setDef, override);
}

CFrFeatureMatchDef* CSystemConfig::getMatchDef(int index) const {
    return index >= 0 && index < kNumMatchDefs ? mMatchDefs[index] : nullptr;
}

CFrFeatureSetDef* CSystemConfig::getSetDef(int index) const {
    return index >= 0 && index < kNumSetDefs ? mSetDefs[index] : nullptr;
}

// The partner's own operations do not couple back: no re-entry.
void CSystemConfig::syncSetDefPair(int index) {
    const int partner = getSetDefPartner(index);
    if (partner < 0) return;
    CSetDefScaler& self = *mSetDefScalers[index];
    CSetDefScaler& other = *mSetDefScalers[partner];
    const int16_t lineRate = self.getLineRateParam().get();
    // The line rate goes to the partner only if it differs, and through setPartnerLineRate,
    // whereas the enable is copied on each call.
    if (other.getLineRateParam().get() != lineRate) other.setPartnerLineRate(lineRate);
    other.setEnable(self.getEnableParam().get());
}

// The strict lookup: a number outside the table gives null and the caller decides what to do.
// getSource is the lenient one, which puts the no-source entry in its place.
CSources* CSystemConfig::sourceOrNull(uint32_t source) {
    return source >= 1 && source <= CSources::kNumSources ? mSources[source - 1].get() : nullptr;
}

// Number of a source whose creation the constructor skips, so that it takes the path of a failed
// allocation. Sources count from 1, so 0 stands for none.
std::atomic<uint16_t> CSystemConfig::sFailSourceNew{0};

uint32_t CSystemConfig::CConfigSourceLinks::deliverToTree(CFrameMsg& msg) {
    // The router is read at each call and not kept, because the sources receive these links while
    // the configuration is still being built.
    CMsgDeliveryIface* router = mOwner.mRouter.load(std::memory_order_relaxed);
    return router ? router->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

bool CSystemConfig::isIOCReady() const {
    // An installed query takes precedence and its answer is final. Otherwise the resource manager
    // is asked, and as long as there is none the answer is not ready.
    if (const IOCReadyQuery query = mIOCReadyQuery.load()) return query();
    const ResourceMgr* resources = ResourceMgr::instance();
    return resources && resources->isIOCReady();
}

uint16_t CSystemConfig::getSourceMachineControl(uint16_t source) {
    CSources* config = sourceOrNull(source);
    if (!config) return 0;
    CSourceInputType& type = config->getSourceInputType();
    const int16_t input = type.getInputType();
    // A source has a machine when its input type is 1, or when it is 0 and its router entry is an
    // external device. getSourceMachineNumber repeats this test; if the two drifted apart, a
    // source could have a control mode without a machine number.
    if (input != 1 && !(input == 0 && type.getRouterType().isExternalDevice())) return 0;
    return uint16_t(type.getMachineControlType().getMachineControlParam().get());
}

uint16_t CSystemConfig::getSourceMachineNumber(uint16_t source) {
    CSourceInputType& type = getSource(source)->getSourceInputType();
    const int16_t input = type.getInputType();
    if (input != 1 && !(input == 0 && type.getRouterType().isExternalDevice())) return 0;
    return type.getMachineControlType().getMachineNumber();
}

uint16_t CSystemConfig::findSourceOfMachine(uint16_t machine) {
    // Machine 0 must not get through: sources without a machine report 0, so the first of those
    // would be returned as its source. The walk gives the lowest source number when several share
    // a machine.
    if (machine < 1 || machine > CPeripheralSetup::kNumSrcMachines) return 0;
    for (uint16_t s = 1; s <= CSources::kNumSources; ++s)
        if (getSourceMachineNumber(s) == machine) return s;
    return 0;
}

int16_t CSystemConfig::getSourceInputType(uint32_t source) {
    CSources* config = sourceOrNull(source);
    // -1 keeps an unknown source apart from input type 0, which is a real type.
    return config ? config->getSourceInputType().getInputType() : int16_t(-1);
}

bool CSystemConfig::getFixedLinearClip(uint32_t source, float* hi, float* lo) {
    // Source 0 is refused before getSource can put the no-source entry in its place. hi and lo are
    // then not written, so a caller has to check the result before using them.
    return source != 0 && getSource(source)->getFixedLinearClip(hi, lo);
}

bool CSystemConfig::isSourceOnAir(uint32_t source) {
    CSources* config = sourceOrNull(source);
    return config && config->getOnAir();
}

void CSystemConfig::setSourceOnAir(uint32_t source, bool onAir) {
    if (CSources* config = sourceOrNull(source)) config->setOnAir(onAir);
}

void CSystemConfig::setSourceMachineDeviceStatus(uint32_t source, const std::string& text) {
    if (CSources* config = sourceOrNull(source)) config->setMachineDeviceStatus(text);
}

uint16_t CSystemConfig::toggleSourceGangSelect(uint32_t source) {
    CSources* config = sourceOrNull(source);
    return config ? config->toggleGangSelect() : 0;
}

void CSystemConfig::setSourceNotInGang(uint32_t source) {
    if (CSources* config = sourceOrNull(source)) config->setNotInGang();
}

void CSystemConfig::clearSourceGangSelect(uint32_t source) {
    if (CSources* config = sourceOrNull(source)) config->clearGangSelect();
}

void CSystemConfig::releaseSourceMachineControl(uint32_t source) {
    if (CSources* config = sourceOrNull(source)) config->releaseMachineControl();
}

void CSystemConfig::setSourceKeyInputAndType(uint32_t source, uint16_t keyInput, uint8_t flag) {
    if (CSources* config = sourceOrNull(source)) config->setKeyInputAndType(keyInput, flag);
}

CParamString& CSystemConfig::getSourceNameParam(uint32_t source) {
    CSources* config = sourceOrNull(source);
    // A reference cannot be null, so a number outside the table yields the parameter of source 1,
    // not that of the no-source entry which getSource would choose. A caller that means to write
    // has to check its number first.
    return (config ? config : mSources[0].get())->getSourceNameParam();
}

uint32_t CSystemConfig::getMachineControlDelay(uint16_t machine) {
    if (machine < 1 || machine > CPeripheralSetup::kNumSrcMachines) return 0;
    // The slot is typed as the base class. The cast gives null for an empty slot as well as for
    // another kind of object, and both are answered with a delay of 0.
    auto* config = dynamic_cast<CSrcMachineConfig*>(mPeripheralSetup.getSrcMachine(machine));
    return config ? config->getControlDelay() : 0;
}

bool CSystemConfig::isExtDevEnabled(uint16_t machine) {
    if (machine < 1 || machine > CPeripheralSetup::kNumSrcMachines) return false;
    auto* config = dynamic_cast<CSrcMachineConfig*>(mPeripheralSetup.getSrcMachine(machine));
    return config && config->isExtDevEnabled();
}

CSources* CSystemConfig::getSource(uint32_t source) {
    // The replacement keeps the result usable without a check, which callers in this class rely on
    // when they chain straight into the source.
    if (source < 1 || source > CSources::kNumSources) source = xptbus::kNoSource;
    return mSources[source - 1].get();
}

CAuxBus* CSystemConfig::getAuxBus(int auxBus) {
    return auxBus >= 0 && auxBus < CAuxBus::kNumAuxBuses ? mAuxBuses[auxBus].get() : nullptr;
}

CMappedOutput* CSystemConfig::getMappedOutput(uint32_t output) {
    if (output < 1 || output > CMappedOutput::kNumOutputs) output = 1;
    // Output 1 stands in twice: for a number outside the range and for an entry that was not
    // created.
    return mMappedOutputs[output - 1] ? mMappedOutputs[output - 1].get() : mMappedOutputs[0].get();
}

// Searches the outputs in rising order for the first that carries the given side of the aux bus in
// the given suite; 0 means none, as outputs count from 1. buildAuxBusOutputIndex applies the same
// conditions to fill its table, so a change to one belongs in the other.
uint32_t CSystemConfig::walkAuxBusOutputs(uint32_t auxBus, bool sideA, uint32_t suite) const {
    for (const auto& held : mMappedOutputs) {
        if (!held) continue;
        const CMappedOutput& mapped = *held;
        const int16_t origin = mapped.getOutputOrigin();
        if (origin != CMappedOutput::kOutputAuxBus && origin != CMappedOutput::kOutputAuxBusPair) continue;
        if (mapped.getOriginSuite() != suite || uint32_t(mapped.getOriginValue()) != auxBus) continue;
        if (mapped.isSideA() == sideA) return mapped.getOutputNumber();
    }
    return 0;
}

// Rare (after a change of the mapping); the mutex keeps two builders from
// interleaving their stores.
void CSystemConfig::buildAuxBusOutputIndex(uint32_t generation) {
    std::lock_guard<std::mutex> lock(mAuxBusOutputsMutex);
    // Looked at again under the lock: while this thread waited, another may have built the index
    // for the same generation.
    if (mAuxBusOutputsGeneration.load(std::memory_order_acquire) == generation) return;
    // Filled locally first, so that the shared entries are each written once with their final
    // value and do not pass through a cleared state.
    uint8_t index[kIndexedSuites][kIndexedAuxBuses][2] = {};
    for (const auto& held : mMappedOutputs) {
        if (!held) continue;
        const CMappedOutput& mapped = *held;
        const int16_t origin = mapped.getOutputOrigin();
        if (origin != CMappedOutput::kOutputAuxBus && origin != CMappedOutput::kOutputAuxBusPair) continue;
        const uint32_t suite = mapped.getOriginSuite();
        const uint32_t bus = uint32_t(mapped.getOriginValue());
        // Beyond the table's bounds. Such a suite or bus is not lost: findAuxBusOutput sends it to
        // the walk.
        if (suite >= kIndexedSuites || bus >= kIndexedAuxBuses) continue;
        uint8_t& entry = index[suite][bus][mapped.isSideA() ? 1 : 0];
        // The first output wins, as in the walk: if outputs 5 and 9 both carry side A of bus 2 in
        // suite 0, index[0][2][1] stays 5. 0 marks a free entry and later means that no output
        // carries it.
        if (entry == 0) entry = uint8_t(mapped.getOutputNumber());
    }
    for (uint32_t suite = 0; suite < kIndexedSuites; ++suite)
        for (uint32_t bus = 0; bus < kIndexedAuxBuses; ++bus)
            for (int side = 0; side < 2; ++side)
                mAuxBusOutputs[suite][bus][side].store(index[suite][bus][side], std::memory_order_relaxed);
    // Stored last and with release order: a reader that loads this generation with acquire also
    // sees the entries stored before it.
    mAuxBusOutputsGeneration.store(generation, std::memory_order_release);
}

uint32_t CSystemConfig::findAuxBusOutput(uint32_t auxBus, bool sideA, uint32_t suite) {
    if (suite >= kIndexedSuites || auxBus >= kIndexedAuxBuses) return walkAuxBusOutputs(auxBus, sideA, suite);
    // Read before the build and passed to it. If the generation moves on while the index is being
    // built, the index carries the older number, and the next call builds it again.
    const uint32_t generation = CMappedOutput::getGeneration();
    if (mAuxBusOutputsGeneration.load(std::memory_order_acquire) != generation) buildAuxBusOutputIndex(generation);
    return mAuxBusOutputs[suite][auxBus][sideA ? 1 : 0].load(std::memory_order_relaxed);
}

bool CSystemConfig::findMappedOutputOfAuxBus(uint32_t auxBus, uint32_t side, uint32_t suite, uint32_t& out) {
    // Side 1 is A, any other value is B. out is written only when an output was found.
    const uint32_t output = findAuxBusOutput(auxBus, side == 1, suite);
    if (output == 0) return false;
    out = output;
    return true;
}

bool CSystemConfig::isAuxBusDveControlled(int32_t auxBus, uint32_t& dve, uint32_t& channel) {
    // Only the upper end is tested here; getAuxBus answers a negative number with null.
    if (auxBus > kLastDveAuxBus) return false;
    const CAuxBus* bus = getAuxBus(auxBus);
    int32_t index = 0;
    int32_t held = 0;
    if (!bus || !bus->getDveChannel(index, held)) return false;
    // Both results are written as soon as the bus names a channel, so they can be filled in
    // although the answer below turns out false, for a device without a serial port or of the type
    // that is not controlled.
    dve = uint32_t(index);
    channel = uint32_t(held);
    const CDveDevice* device = mPeripheralSetup.getDveDevice(index);
    if (!device || device->getSerialPortNum() == -1) return false;
    return device->getDveType() != CDveDevice::kDveTypeNotControlled;
}

void CSystemConfig::setSourceRMemPreviewName(uint32_t source, const std::string& text) {
    CSources* config = sourceOrNull(source);
    if (!config) return;
    CRouterType& router = config->getSourceInputType().getRouterType();
    // Compared first, so that repeating the same text causes no set.
    if (router.getRMemSourcePreview() != text) router.setRMemSourcePreview(text);
}

void CSystemConfig::setSourceDestinationError(uint32_t source, bool error) {
    CSources* config = sourceOrNull(source);
    if (!config) return;
    CParamBool& flag = config->getSourceInputType().getRouterType().getDestinationErrorParam();
    flag.set(error);
    // Counted on each call, also when the flag already had this value, so a repeated error is
    // still noticed as a change.
    flag.countChange();
}

CSources* CSystemConfig::findRouterSource(const std::string& name) {
    // One guard spans the whole walk instead of one for each name, and equalsHeld is the compare
    // that goes with it. It is released on return, before a caller such as
    // setDestinationErrorByName changes the source found.
    paramkind::CTextGuard<std::string> guard;
    for (uint32_t s = 1; s <= kLastRouterSource; ++s) {
        CSources* config = mSources[s - 1].get();
        if (!config) continue;
        CSourceInputType& type = config->getSourceInputType();
        // The destination name counts only for input type 0. A name left in a source that has
        // since changed to another type does not match.
        if (type.getInputType() == 0 && type.getRouterType().getDestinationNameParam().equalsHeld(name))
            return config;
    }
    return nullptr;
}

uint16_t CSystemConfig::findRouterSourceByDestination(const std::string& name) {
    const CSources* found = findRouterSource(name);
    return found ? uint16_t(found->getSourceNumber()) : 0;
}

void CSystemConfig::refreshMappedOutputs() {
    for (auto& output : mMappedOutputs)
        if (output) output->refreshNameFromSource();
}

void CSystemConfig::setDestinationErrorByName(const std::string& name, bool error) {
    if (CSources* found = findRouterSource(name)) setSourceDestinationError(found->getSourceNumber(), error);
}

std::string CSystemConfig::getSourceNameString(uint32_t source) {
    // An unknown source has type -1 and also ends here, so getSource below does not get to put in
    // its no-source entry.
    if (getSourceInputType(source) != 0) return std::string();
    return getSource(source)->getSourceInputType().getRouterType().getDestinationName();
}

std::string CSystemConfig::getRouterPrimaryIPAddress() const {
    const CRouterDevice* router = mPeripheralSetup.getRouterDevice();
    return router ? router->getPrimaryIPAddress() : std::string();
}

std::string CSystemConfig::getRouterSecondaryIPAddress() const {
    const CRouterDevice* router = mPeripheralSetup.getRouterDevice();
    return router ? router->getSecondaryIPAddress() : std::string();
}

// Takes channel numbers that start at 2, as getPBus2DeviceConfig does: channel 2 is entry 0. The
// address and serial port getters further down take the entry's index from 0 instead, so the two
// kinds of number must not be mixed.
CSerialPortParams* CSystemConfig::getPBus2PortParams(int channel) {
    return channel >= 2 && channel < 2 + kNumPBus2Devices ? mPBus2PortParams[channel - 2].get() : nullptr;
}

CPBus2DeviceConfig* CSystemConfig::getPBus2DeviceConfig(int index) {
    return index >= 2 && index < 2 + kNumPBus2Devices ? mPBus2Devices[index - 2].get() : nullptr;
}

uint16_t CSystemConfig::getPBus2DeviceAddress(int index) const {
    return index >= 0 && index < kNumPBus2Devices ? mPBus2Devices[index]->getAddress() : 0;
}

uint16_t CSystemConfig::getPBus2SerialPort(int index) const {
    // 0xFFFF answers for an index outside the table, whereas the address getter answers 0 there.
    return index >= 0 && index < kNumPBus2Devices ? uint16_t(mPBus2Devices[index]->getPort()) : 0xFFFF;
}

// ---- persistence ----

void CSystemConfig::installCacheBackFactory(CacheBackFactory factory) { gCacheBackFactory.store(factory); }

CCacheBackConfigBase* CSystemConfig::getCacheBackConfig(int index) const {
    return index >= 0 && index < kNumCacheBacks ? mCacheBacks[index].get() : nullptr;
}

namespace {

const char kRouterSourceListName[] = "RouterSourceAndExtDeviceList";

// An "Item" ID as the writer makes it: decimal digits without a sign or a
// leading zero, 1 or more; anything else names no item.
bool itemNumber(const char* text, uint32_t& number) {
    if (!text || text[0] < '1' || text[0] > '9') return false;
    uint64_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + uint64_t(*c - '0');
        // Tested after each digit, so value stays at or below 0xFFFFFFFF before the next
        // multiplication and the 64-bit sum cannot overflow however long the text is. "4294967295"
        // passes, "4294967296" fails at its last digit, and number is left as it was.
        if (value > 0xFFFFFFFFu) return false;
    }
    number = uint32_t(value);
    return true;
}

}  // namespace

// Lets another object of the system write or read its own section inside the same element. The
// options travel along in the first argument. writeXml and readXml do not look at the result, so a
// target that cannot be reached costs its own section and not the rest of the file.
uint32_t CSystemConfig::sendFileMessage(const CDeviceID& target, bool save, CNVXmlNodeRef element) {
    // An operator's file too goes to them as an NV file's message.
    CFrameMsg msg;
    msg.mOpType = save ? kIOCOpTypeNVSave : kIOCOpTypeNVLoad;
    msg.mTargetDID = target;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    msg.mArg[0] = mLoadOptions;
    msg.mArgType = kMsgArgTypeRequest;
    // Points at this function's own parameter, so the receiver has to finish its work within
    // deliver and must not keep the pointer.
    msg.mXmlElement = &element;
    CMsgDeliveryIface* router = mRouter.load(std::memory_order_relaxed);
    return router ? router->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

void CSystemConfig::writeXml(CNVXmlNodeRef element) {
    // The suite nodes have a file of their own, chosen by this exact value of the options and not
    // by a bit. Nothing else is written to that file, and the nodes are not written to the other
    // one.
    if (mLoadOptions == kNodesFileOptions) {
        saveNodes(element);
        return;
    }
    saveParamNode(element, mStillStoreName);
    saveParamNode(element, *mSuiteNames[0]);
    saveParamNode(element, *mSuiteNames[1]);
    writeBoolParamXML(element, mEICLoginRestricted);
    xmlBeginObject(element, mPeripheralSetup);
    for (int i = 0; i < kNumPBus2Devices; ++i) {
        mPBus2Devices[i]->setIDText(std::to_string(i));
        xmlBeginObject(element, *mPBus2Devices[i]);
    }
    for (auto& params : mPBus2PortParams) xmlBeginObject(element, *params);
    for (int i = 0; i < CGpiOutputsConfig::kNumOutputs; ++i) {
        mGpiOutputs[i]->setIDText(std::to_string(i));
        xmlBeginObject(element, *mGpiOutputs[i]);
    }
    // Only sources 1 to 96 are stored; the ones above are left as the constructor made them. Their
    // IDs are the source numbers from 1, whereas the mapped outputs below count from 0, so output
    // 11 has the ID "10". readXml has to use the same numbering.
    for (uint16_t n = 1; n <= 96; ++n) xmlBeginObject(element, *mSources[n - 1], "Source", std::to_string(n));
    // Outputs 49 to 54 are the image store's own: never stored.
    for (uint16_t n = 1; n < CMappedOutput::kFirstReadOnlyOutput; ++n)
        if (mMappedOutputs[n - 1]) xmlBeginObject(element, *mMappedOutputs[n - 1], "MappedOutput", std::to_string(n - 1));
    for (int i = 0; i < kNumSetDefs; ++i) xmlBeginObject(element, *mSetDefScalers[i], "SetDefScaler", std::to_string(i));
    for (int k = 0; k < CAuxBus::kNumAuxBuses; ++k)
        if (mAuxBuses[k]) xmlBeginObject(element, *mAuxBuses[k], "AuxBus", std::to_string(k));
    xmlBeginObject(element, mSystemOptions);
    xmlBeginObject(element, mEmergencyBypass);
    for (int i = 0; i < kNumCacheBacks; ++i) {
        if (!mCacheBacks[i]) continue;
        mCacheBacks[i]->setIDText(std::to_string(i));
        xmlBeginObject(element, *mCacheBacks[i]);
    }
    for (int i = 0; i < kNumMatchDefs; ++i)
        xmlBeginObject(element, *mMatchDefScalers[i], "MatchDefSrc", std::to_string(i));
    // The tally and, at the end, the resource manager add their parts here, in the same order in
    // which readXml asks for them.
    sendFileMessage(CDeviceID(kDIDTallyCalc, 0, 0), true, element);
    saveRouterSourceList(element);
    sendFileMessage(CDeviceID(kDIDSystem, 7, 0, 0), true, element);
}

void CSystemConfig::readXml(CNVXmlNodeRef element) {
    if (mLoadOptions == kNodesFileOptions) {
        loadNodes(element);
        return;
    }
    line("System configuration load started ");
    loadParamNode(element, mStillStoreName);
    loadParamNode(element, *mSuiteNames[0]);
    loadParamNode(element, *mSuiteNames[1]);
    readBoolParamXML(element, mEICLoginRestricted);
    // Raised directly, since the names just read did not come through setParamMsg, which otherwise
    // raises it.
    raiseSuiteDefinitionChangeCount();
    // Visited whatever the skip bits say. The setup holds the address of mLoadOptions from its
    // construction and can look at them itself.
    xmlFindObject(element, mPeripheralSetup);
    if ((mLoadOptions & kSkipPeripherals) == 0) {
        // The devices take their loaded ports once the ports' settings are in.
        for (int i = 0; i < kNumPBus2Devices; ++i) {
            mPBus2Devices[i]->setIDText(std::to_string(i));
            xmlFindObject(element, *mPBus2Devices[i]);
        }
        for (auto& params : mPBus2PortParams) xmlFindObject(element, *params);
        for (auto& device : mPBus2Devices) device->assignPort();
        // Then the suites' GPI outputs are let go, as a full load brings
        // its own.
        if (gNVLoadMode == 1 && mMultiSuites.get()) {
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeOpActionCustom;
            msg.mCustomAction = 15;
            msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
            msg.mRouteLocal = 1;
            CMsgDeliveryIface* router = mRouter.load(std::memory_order_relaxed);
            const uint32_t result = router ? router->deliver(msg) : uint32_t(kIOCTargetNotResolved);
            // A failure is only reported, and the load goes on with the GPI outputs below. The
            // message has to go out ahead of them, or it would let go of outputs that had just
            // been loaded.
            if (result != kIOCSuccess) line("CSystemConfig::doLoad() deliver() failed with result " + std::to_string(result));
        }
        for (int i = 0; i < CGpiOutputsConfig::kNumOutputs; ++i) {
            mGpiOutputs[i]->setIDText(std::to_string(i));
            xmlFindObject(element, *mGpiOutputs[i]);
        }
    }
    if ((mLoadOptions & kSkipSources) == 0)
        for (uint16_t n = 1; n <= 96; ++n) xmlFindObject(element, *mSources[n - 1], "Source", std::to_string(n));
    if ((mLoadOptions & kSkipMappedOutputs) == 0)
        for (uint16_t n = 1; n < CMappedOutput::kFirstReadOnlyOutput; ++n)
            if (mMappedOutputs[n - 1])
                xmlFindObject(element, *mMappedOutputs[n - 1], "MappedOutput", std::to_string(n - 1));
    if ((mLoadOptions & kSkipScalers) == 0)
        for (int i = 0; i < kNumSetDefs; ++i) xmlFindObject(element, *mSetDefScalers[i], "SetDefScaler", std::to_string(i));
    // The aux buses, the system options and the emergency bypass have no skip bit: they are read
    // in any load other than that of the nodes file.
    for (int k = 0; k < CAuxBus::kNumAuxBuses; ++k)
        if (mAuxBuses[k]) xmlFindObject(element, *mAuxBuses[k], "AuxBus", std::to_string(k));
    xmlFindObject(element, mSystemOptions);
    xmlFindObject(element, mEmergencyBypass);
    if ((mLoadOptions & kSkipCacheBack) == 0) {
        for (int i = 0; i < kNumCacheBacks; ++i) {
            if (!mCacheBacks[i]) continue;
            mCacheBacks[i]->setIDText(std::to_string(i));
            xmlFindObject(element, *mCacheBacks[i]);
        }
    }
    if ((mLoadOptions & kSkipScalers) == 0)
        for (int i = 0; i < kNumMatchDefs; ++i)
            xmlFindObject(element, *mMatchDefScalers[i], "MatchDefSrc", std::to_string(i));
    if ((mLoadOptions & kSkipTally) == 0) sendFileMessage(CDeviceID(kDIDTallyCalc, 0, 0), false, element);
    if ((mLoadOptions & kSkipRouterSourceList) == 0) loadRouterSourceList(element);
    if ((mLoadOptions & kSkipResources) == 0) sendFileMessage(CDeviceID(kDIDSystem, 7, 0, 0), false, element);
    line("System configuration load ended");
    // An operator's file: the next NV query writes it to the NV copy.
    if (gNVLoadMode == 1) mChangeListener.changed();
}

void CSystemConfig::saveNodes(CNVXmlNodeRef element) {
    SectionXML section{"Nodes", "1", "obj", {}};
    xmlWriteSection(element, section);
    if (section.node.isNull()) return;
    for (auto& node : mNodes) xmlBeginObject(section.node, *node);
}

void CSystemConfig::loadNodes(CNVXmlNodeRef element) {
    SectionXML section{"Nodes", "1", "obj", {}};
    if (!element.isNull()) xmlReadSection(element, section);
    // A missing section reaches each node as a null parent: kept, or its
    // defaults in a full load.
    for (auto& node : mNodes) xmlFindObject(section.node, *node);
    // What the file holds is what is stored: nothing to write back.
    if (!section.node.isNull()) {
        CSyncGuard guard(mMutex, INFINITE);
        // Cleared only if the section was there. Without it a change that is still waiting stays
        // raised and gets written later.
        mNodesChanged = false;
    }
}

void CSystemConfig::saveRouterSourceList(CNVXmlNodeRef element) {
    CListGuard guard(mRouterSources);
    ListXML list;
    list.name = kRouterSourceListName;
    // The number is capped at 65535 to fit its type, while the text holds the full count. The
    // loader goes by the text.
    list.count = uint16_t(std::min<int32_t>(mRouterSources.count(), 0xFFFF));
    list.countText = std::to_string(mRouterSources.count());
    xmlWriteList(element, list);
    if (list.node.isNull()) return;
    uint32_t number = 0;
    for (CListItem* item = mRouterSources.first(); item; item = mRouterSources.next(item)) {
        auto* entry = dynamic_cast<CListItemRtrSrcAndExtDev*>(item);
        if (!entry) continue;
        // The values in the braces are evaluated from left to right, so the text and the number
        // are both the raised one: the first item gets "1" and 1. Counting here and not by list
        // position keeps the IDs free of gaps when an entry of another kind is skipped.
        ListNodeXML node{"Item", std::to_string(++number), number, {}};
        xmlWriteListNode(list.node, node);
        entry->writeXml(node.node);
    }
}

// The items are read in one walk: those numbered 1 to Count, in the order
// of their numbers, the first of a repeated number only. A Count far above
// the items costs nothing.
void CSystemConfig::loadRouterSourceList(CNVXmlNodeRef element) {
    ListXML list;
    list.name = kRouterSourceListName;
    if (!element.isNull()) xmlReadList(element, list);
    // Without the section the present list is kept. This differs from a section with a missing or
    // unreadable count, which becomes 0, admits no item and so empties the list.
    if (list.node.isNull()) {
        std::cout << "FileOps Error: " << getFileOpsResultText(1006) << std::endl;
        std::cout << " error Message: " << " List RouterSourceAndExtDeviceList" << std::endl;
        return;
    }
    uint32_t count = 0;
    if (!list.countText.empty() && !nvxml::parseUInt32(list.countText, count)) count = 0;
    std::map<uint32_t, pugi::xml_node> items;
    for (pugi::xml_node child = list.node.node().child("Item"); child; child = child.next_sibling("Item")) {
        uint32_t number = 0;
        // The map sorts by number, and emplace keeps the first of two equal ones. With a count of
        // 3 and the IDs 3, 1, 3, 7 in the file, item 1 is loaded and then the first item 3.
        if (itemNumber(child.attribute("ID").value(), number) && number <= count) items.emplace(number, child);
    }
    // Taken after the file has been searched and held until the new entries are in, so that
    // whoever takes the guard sees the old list or the new one and not the cleared state between
    // them.
    CListGuard guard(mRouterSources);
    const uint32_t before = mRouterSources.getChangeCount();
    mRouterSources.clear();
    for (const auto& found : items) {
        CListItemRtrSrcAndExtDev item;
        item.readXml(CNVXmlNodeRef(found.second));
        mRouterSources.insert(0, &item);
    }
    // The clear and the inserts are to show as one change, measured from the count taken before
    // them. The touch below covers a load that moved the count not at all, so that a reader
    // comparing counts still learns of it.
    mRouterSources.touchOnceSince(before);
    if (mRouterSources.getChangeCount() == before) mRouterSources.touch();
}
