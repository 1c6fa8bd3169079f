// One remote aux panel slot of the peripheral set-up: whether it is
// configured, a serial or a network panel, its addresses, name, destination
// type, the control surface it is assigned to and whether it is online. It
// keeps references to its button maps, which the remote aux mapping pool
// owns and hands over when the system is built and started. The remote aux
// controllers read the slot from their own tasks without a lock (texts
// under gCParamStringMutex).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "api/cpi/ParamTypes.h"
#include "config/HostParams.h"
#include "config/PeripheralSetup.h"

class CMutex;
class CRemAuxButtonToBusPrefs;
class CRemAuxButtonToSourceMappingPrefs;
class CRemAuxJsoToSourceMappingPrefs;

// One panel's button maps as the pool hands them over (the pool's map set
// implements it; the connect message carries a pointer to this interface).
class CRemAuxMapSet {
public:
    virtual CRemAuxButtonToSourceMappingPrefs* getButtonToSourceMap() const = 0;
    virtual CRemAuxJsoToSourceMappingPrefs* getJsoToSourceMap() const = 0;
    // Null outside 0 to 34.
    virtual CRemAuxButtonToBusPrefs* getButtonBusMap(int button) const = 0;

protected:
    ~CRemAuxMapSet() = default;
};

class CRemAuxDevice : public CRemAuxDeviceBase {
public:
    static constexpr int kButtons = 35;
    // The custom actions: the mapping pool's connect and the resource
    // manager's control-surface assignment.
    static constexpr int16_t kActionConnectMaps = 0;
    static constexpr int16_t kActionAssignSurface = 4504;
    static constexpr uint32_t kTypeMapSet = 11;
    static constexpr uint16_t kLoadKeepRemAux = 0x0008;

    CRemAuxDevice(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CPeripheralSetup* setup, uint16_t slot,
                  const uint16_t* loadOptions);
    ~CRemAuxDevice() override;
    CRemAuxDevice(const CRemAuxDevice&) = delete;
    CRemAuxDevice& operator=(const CRemAuxDevice&) = delete;

    // The panel's device identifier of slot i (what the resource manager
    // assigns to a surface).
    static CDeviceID panelID(uint16_t slot) { return CDeviceID(kDIDRemAuxPnl, 0u, uint32_t(slot)); }
    static CDeviceID slotID(uint16_t slot) { return CDeviceID(kDIDExternalIF, 7u, uint32_t(slot)); }

    // The control surface only through the resource manager; configured
    // forces the panel offline and re-sends (or, when it goes off, resets).
    uint16_t setAbs(CPISetData* setData) override;
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;

    // Asks the resource manager to assign the panel to the surface; the
    // delivery's result. Reply status 0 takes the surface it returns.
    uint32_t assignRemoteAuxInstance(uint16_t surface);
    // Back to unconfigured, then surface 0; shift-bus flag and maps stay.
    void resetPanel();

    // The path the assignment goes; ResourceMgr::deliver by default.
    using Sender = std::function<uint32_t(CFrameMsg&)>;
    void setSender(Sender sender) { mSender = std::move(sender); }

    // ---- the remote aux controllers' read access ----
    // The aux bus of button 0 to 34; 0 for any other button and before the
    // maps are connected.
    uint16_t getButtonBus(uint16_t button) const;
    CRemAuxButtonToSourceMappingPrefs* getButtonToSourceMapping() const {
        return mButtonToSource.load(std::memory_order_acquire);
    }
    CRemAuxJsoToSourceMappingPrefs* getJsoToSourceMapping() const {
        return mJsoToSource.load(std::memory_order_acquire);
    }
    bool isCtrlSurface1() const { return mCtrlSurface.get() == 1; }
    std::string getIPAddress() const { return mIPAddr.get(); }
    void setPanelOnline(bool online) { mPanelOnline.set(online); }
    bool isPanelOnline() const { return mPanelOnline.get(); }
    bool isShiftBusPrefsOn() const { return mShiftBusPrefsOn.get(); }
    uint16_t getCtrlSurface() const { return mCtrlSurface.get(); }
    uint16_t getSlot() const { return mSlot; }
    CHostParams& getHostParams() { return mHostParams; }

    // ---- the set-up's lookups ----
    bool isRemAuxConfigured() const override { return mConfigured.get(); }
    int16_t getRemAuxPanelType() const override { return mPanelType.get(); }
    int16_t getRemAuxPanelID() const override { return mPanelID.get(); }
    std::string getRemAuxIPAddr() const override { return mIPAddr.get(); }
    bool isSerialPanelAt(uint16_t panelAddress) const override {
        return mConfigured.get() && mPanelType.get() == 0 && int32_t(mPanelID.get()) == int32_t(panelAddress);
    }
    bool isNetworkPanelAt(const std::string& address) const override {
        return mConfigured.get() && mPanelType.get() == 1 && mIPAddr.equalsHeld(address);
    }

    CParamState& getPanelTypeParam() { return mPanelType; }
    CParamString& getPanelNameParam() { return mPanelName; }
    CParamInt16& getPanelIDParam() { return mPanelID; }
    CParamString& getIPAddrParam() { return mIPAddr; }
    CParamUInt16& getDestinationTypeParam() { return mDestinationType; }
    CParamBool& getConfiguredParam() { return mConfigured; }
    CParamUInt16& getCtrlSurfaceParam() { return mCtrlSurface; }

    void writeXml(CNVXmlNodeRef element) override;
    // Nothing while the load options keep the remote aux slots.
    void readXml(CNVXmlNodeRef element) override;

private:
    uint16_t setConfigured(CPISetData* setData);
    void connectMaps(const CRemAuxMapSet* maps);

    const uint16_t mSlot;
    CHostParams mHostParams;
    CParamState mPanelType;
    CParamString mPanelName;
    CParamInt16 mPanelID;
    CParamString mIPAddr;
    CParamUInt16 mDestinationType;
    CParamBool mConfigured;
    CParamUInt16 mCtrlSurface;
    CParamBool mShiftBusPrefsOn;
    CParamBool mPanelOnline;
    // Owned by the mapping pool; read by the controllers' tasks.
    std::atomic<CRemAuxJsoToSourceMappingPrefs*> mJsoToSource{nullptr};
    std::atomic<CRemAuxButtonToSourceMappingPrefs*> mButtonToSource{nullptr};
    std::atomic<CRemAuxButtonToBusPrefs*> mButtonBus[kButtons] = {};
    std::atomic<const CRemAuxMapSet*> mMapSet{nullptr};
    std::unique_ptr<CMutex> mMutex;
    const uint16_t* mLoadOptions;
    ObjMap& mRegistry;
    CPeripheralSetup* mSetup;
    Sender mSender;
};
