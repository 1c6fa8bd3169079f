// A suite's eight P-Bus II device profiles: whether each is enabled and
// which configuration device it stands for. The manager keeps the mapping
// one-to-one and tells the P-Bus II bus every mapping; an enable change is
// written through to the device's trigger.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class ObjMap;
class Pbus2ProfileMgr;

// What the profiles ask of the rest of the frame.
class IPBus2ProfileHost {
public:
    virtual ~IPBus2ProfileHost() = default;
    virtual bool isMultiSuitesOn() = 0;
    // Profile device k stands for configuration device m (-1 none).
    virtual void mapPBus2Device(int k, int m) = 0;
    virtual uint32_t deliver(CFrameMsg& msg) = 0;
};

class CFrFeaturePBus2DeviceProfile : public CFrFeatureXmlBase {
public:
    static constexpr int kChildren = 16;

    CFrFeaturePBus2DeviceProfile(int k, ObjMap& registry, Pbus2ProfileMgr& manager, int16_t surface);
    ~CFrFeaturePBus2DeviceProfile() override;

    int getDeviceIndex() const { return int(getDID().getIDValue() & 0xFu); }
    int getMapping() const { return mMapping.get(); }
    bool isEnabled() const { return mEnable.get(); }
    bool isReady() const { return mReady.load(std::memory_order_acquire); }
    void setReady() { mReady.store(true, std::memory_order_release); }
    void setMapping(int m);
    // Stands for no configuration device; tells nobody.
    void clearMapping() { mMapping.set(-1); }
    void sendDeviceEnabledVal();

    uint16_t setAbs(CPISetData* set) override;
    uint16_t setRel(CPISetData* set) override;
    uint16_t setToFactoryDefault(CPISetData* set) override;
    uint16_t setDetent(CPISetData*) override { return 0; }
    uint16_t setToggle(CPISetData*) override { return 0; }

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    ObjMap& mRegistry;
    Pbus2ProfileMgr& mManager;
    const int16_t mSurface;
    std::atomic<bool> mReady{false};
    CParamBool mEnable;
    CParamState mMapping;
    std::unique_ptr<CFrFeatureBase> mChildren[kChildren];
};

class Pbus2ProfileMgr : public CFrFeatureXmlBase {
public:
    static constexpr int kDevices = 8;

    Pbus2ProfileMgr(ObjMap& registry, int16_t surface, IPBus2ProfileHost& host);
    ~Pbus2ProfileMgr() override;

    void applyMapping(int k, int m);
    void reapplyAllMappings();
    int findDeviceMappedTo(int m) const;
    int getMapping(int k) const;
    // Every device becomes ready and is given its mapping again.
    void start();
    CFrFeaturePBus2DeviceProfile* getDevice(int k) const {
        return k >= 0 && k < kDevices ? mDevices[k].get() : nullptr;
    }
    IPBus2ProfileHost& getHost() { return mHost; }

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    IPBus2ProfileHost& mHost;
    std::unique_ptr<CFrFeaturePBus2DeviceProfile> mDevices[kDevices];
};
