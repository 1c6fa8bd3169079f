// The peripheral set-up: the container of the frame's device-interface
// objects (router, remote aux slots, MIDI, DVE, editors, the automation
// interfaces, source machines, contact tally). It routes messages to the
// addressable ones by tier, saves and loads them group by group, takes the
// panel events addressed to the system configuration and starts the serial
// devices when the system starts.
//
// Each group has its places from construction; a device class fills its
// places with install() (the remote aux slots are built here). A place
// without an object saves, loads and starts nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrFeature.h"
#include "config/SerialBusDevice.h"

class CpiEventData;
class CDveDevice;
class CRemAuxDevice;
class CRouterDevice;

// What the set-up asks of a remote aux slot.
class CRemAuxDeviceBase : public CFrFeatureXmlBase {
public:
    using CFrFeatureXmlBase::CFrFeatureXmlBase;
    virtual bool isRemAuxConfigured() const = 0;
    // 0 a serial panel, 1 a network panel.
    virtual int16_t getRemAuxPanelType() const = 0;
    // The serial panel address; -1 none.
    virtual int16_t getRemAuxPanelID() const = 0;
    virtual std::string getRemAuxIPAddr() const = 0;
    // A configured serial panel (type 0) at the address; the signed value is
    // compared, so -1 never matches.
    virtual bool isSerialPanelAt(uint16_t panelAddress) const {
        return isRemAuxConfigured() && getRemAuxPanelType() == 0 &&
               int32_t(getRemAuxPanelID()) == int32_t(panelAddress);
    }
    // A configured network panel (type 1) whose address is exactly the text.
    // The caller holds gCParamStringMutex (recursive): the lookup takes it
    // once per scan and slots compare in place, as the controllers scan
    // every slot per packet.
    virtual bool isNetworkPanelAt(const std::string& address) const {
        return isRemAuxConfigured() && getRemAuxPanelType() == 1 && getRemAuxIPAddr() == address;
    }
};

// What the set-up asks of a source machine configuration.
class CSrcMachineConfigBase : public CSerialBusDevice {
public:
    using CSerialBusDevice::CSerialBusDevice;
    // External device control on or off, from the surface that asked.
    virtual void setExtDevEnable(bool enable, uint16_t surface) = 0;
};

class CPeripheralSetup : public CFrFeatureXmlBase {
public:
    static constexpr uint16_t kNumTiers = 83;
    static constexpr int kNumSrcMachines = 38;
    static constexpr int kNumRemAux = 40;
    static constexpr int kNumMidi = 16;
    static constexpr int kNumDve = 2;
    static constexpr int kNumEditors = 2;
    // The child table: source machine n at tier n, then these.
    static constexpr uint16_t kTierTally = 39;
    static constexpr uint16_t kTierEditor0 = 40;
    static constexpr uint16_t kTierRemAux0 = 42;
    // The remote aux panels' serial line, after the 40 slots.
    static constexpr uint16_t kTierRemAuxSerial = 82;
    // The panel events it takes.
    static constexpr uint16_t kEventAllExtDevEnable = 117;
    static constexpr uint16_t kEventExtDevEnable = 160;

    // The groups in save order.
    enum eGroup {
        kRouter,
        kRemAux,
        kMidi,
        kDve,
        kEditor,
        kDerozud,        // one per source machine, numbered 1 to 38
        kDerozudSystem,  // the system-wide one
        kSrcMachine,     // numbered 1 to 38
        kTally,
        kRemAuxSerial,   // the serial remote aux panels' line
        kNumGroups
    };

    // did: the system configuration's (the set-up is its event object);
    // loadOptions: the word the configuration keeps from the file message
    // in progress.
    CPeripheralSetup(const CDeviceID& did, const CFrameID& fid, const uint16_t* loadOptions, ObjMap& registry);
    ~CPeripheralSetup() override;
    CPeripheralSetup(const CPeripheralSetup&) = delete;
    CPeripheralSetup& operator=(const CPeripheralSetup&) = delete;

    // Fills a place: position 0 up (a numbered group's number 1 is position
    // 0); the object's id text becomes its number, and an object with a tier
    // enters the child table. False (nothing kept) for a position outside
    // the group or an object of the wrong kind (remote aux slots, serial
    // devices and source machines have their bases).
    bool install(eGroup group, int position, std::unique_ptr<CFrFeatureXmlBase> object);
    CFrFeatureXmlBase* getMember(eGroup group, int position) const;
    static int groupSize(eGroup group);
    // The frame identifier of the child at a tier of this set-up.
    CFrameID childFrameID(uint16_t tier) const { return CFrameID(mFrameID, tier); }

    // The first configured serial panel (type 0) with the address; the
    // parameter's signed value is compared, so -1 never matches.
    CRemAuxDeviceBase* getRemAuxDevice(uint16_t panelAddress) const;
    // The first configured network panel (type 1) whose address text is
    // exactly the text.
    CRemAuxDeviceBase* getRemAuxDeviceByIP(const std::string& address) const;
    CRemAuxDeviceBase* getRemAuxDeviceAt(int index) const;
    // Null where another kind sits (tests fill places of their own).
    CDveDevice* getDveDevice(int index) const;
    CRouterDevice* getRouterDevice() const;
    CSrcMachineConfigBase* getSrcMachine(int number) const;
    // Editor 0, the contact tally, DVE 0, DVE 1 and the remote aux line, in
    // this order.
    void startSerialDevices();

    void enjoyEvent(CpiEventData* eventData) override;
    uint32_t deliver(CFrameMsg& msg) override;
    // Register; the start-up notice is answered 7 quietly; anything else is
    // reported and answered 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    void writeXml(CNVXmlNodeRef element) override;
    // Narrowed by the load options (0x100 keeps the router, 0x10 stops
    // after the remote aux slots); outside a user file a group missing
    // from the document keeps its values.
    void readXml(CNVXmlNodeRef element) override;

private:
    bool isPresent(CNVXmlNodeRef element, eGroup group) const;
    bool isNamedByDve(int16_t port) const;
    void loadGroup(CNVXmlNodeRef element, eGroup group);
    void saveGroup(CNVXmlNodeRef element, eGroup group);
    static int tierOf(eGroup group, int position);

    std::vector<std::unique_ptr<CFrFeatureXmlBase>> mGroups[kNumGroups];
    CIOCMailBox* mTiers[kNumTiers] = {};
    // The places that hold this tree's own slots, for the lookups' scan
    // without a virtual call per slot; null where another kind sits.
    CRemAuxDevice* mRemAuxSlots[kNumRemAux] = {};
    const uint16_t* mLoadOptions;
    ObjMap& mRegistry;
};
