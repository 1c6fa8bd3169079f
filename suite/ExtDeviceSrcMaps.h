// The source maps of a suite's edit controller and of its two external
// DPMs: each turns an outside device's source number (0 to 250) into the
// switcher source it stands for. Every entry is a parameter of the suite
// profile's registry, so panels see and set it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class ObjMap;

class CExtDevSrcMap : public CFrFeatureXmlBase {
public:
    static constexpr int kEntries = 251;
    static constexpr uint16_t kMaxSource = 250;
    static constexpr uint16_t kEventDefaultMap = 140, kEventStraightMap = 141;

    ~CExtDevSrcMap() override;
    CExtDevSrcMap(const CExtDevSrcMap&) = delete;
    CExtDevSrcMap& operator=(const CExtDevSrcMap&) = delete;

    // The entry of source i; 0 past the table.
    uint16_t getEntry(uint32_t i) const;
    CParamUInt16* getEntryParam(uint32_t i) const { return i < kEntries ? mEntries[i].get() : nullptr; }
    virtual void setDefaultMap() = 0;

    using CFrFeatureBase::enjoyEvent;
    // 140 the default map, 141 the straight map for entries 1 to 250; only
    // for the map's own identifier.
    void enjoyEvent(CpiEventData* eventData) override;
    // The flags, then entries 1 to 250: entry 0 keeps what construction
    // gave it.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // The external interface identifier the map belongs to (interface type
    // in bits 0-3, instance in 4-19), before the profile wraps it.
    static CDeviceID interfaceID(uint32_t type, uint32_t instance);

protected:
    CExtDevSrcMap(uint32_t type, uint32_t instance, ObjMap& registry, const char* className, const char* typeName,
                  const char* idText);
    // Through the entry's range rule, counting the set.
    void setEntry(uint32_t i, uint16_t value);
    void setStraight(uint32_t first);
    void registerAsEventObject();
    virtual void writeFlags(CNVXmlNodeRef element) = 0;
    virtual void readFlags(CNVXmlNodeRef element) = 0;

    ObjMap& mRegistry;

private:
    std::unique_ptr<CParamUInt16> mEntries[kEntries];
    uint32_t mEntryDID[kEntries] = {};
};

class CEditorSrcMappingPrefs : public CExtDevSrcMap {
public:
    static constexpr uint16_t kNoSource = 240;

    explicit CEditorSrcMappingPrefs(ObjMap& registry);
    ~CEditorSrcMappingPrefs() override;

    // An editor command carries the source in one byte: numbers past the
    // table answer "no source" rather than reading beyond it.
    uint16_t getSwitcherSrc(uint32_t source) const { return source <= kMaxSource ? getEntry(source) : kNoSource; }
    void setDefaultMap() override;
    CParamBool& getEditorIfOn() { return mEditorIfOn; }

private:
    void writeFlags(CNVXmlNodeRef element) override;
    void readFlags(CNVXmlNodeRef element) override;

    CParamBool mEditorIfOn;
    CDeviceID mInstanceOneDID;
};

class CExtDPMSrcMappingPrefs : public CExtDevSrcMap {
public:
    CExtDPMSrcMappingPrefs(uint32_t dpm, ObjMap& registry);
    ~CExtDPMSrcMappingPrefs() override;

    // Only kPIDPeripheralSetupDveIfOn is taken.
    uint16_t setAbs(CPISetData* set) override;
    void setDefaultMap() override;
    void setMappingMode(uint32_t mode) { mMode.store(mode, std::memory_order_relaxed); }
    uint32_t getMappingMode() const { return mMode.load(std::memory_order_relaxed); }
    uint32_t getDpm() const { return mDpm; }
    CParamBool& getDveIfOn() { return mDveIfOn; }
    CParamBool& getControllingAuxBuses() { return mControllingAuxBuses; }

private:
    void writeFlags(CNVXmlNodeRef element) override;
    void readFlags(CNVXmlNodeRef element) override;

    const uint32_t mDpm;
    std::atomic<uint32_t> mMode{2};
    CParamBool mDveIfOn;
    CParamBool mControllingAuxBuses;
};
