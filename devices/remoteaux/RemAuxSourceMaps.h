// The two source maps of a remote aux panel: which source each source
// button (entries 1 to 64) and each JSO button (entries 1 to 14) selects.
// Each entry is an object of its own whose source number is a parameter in
// its owner's registry, so a panel sets it like any other parameter; the
// maps save their entries under their own elements.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class CAppObj;
class ObjMap;

class CRemAuxButtonSourceID : public CFrFeatureXmlBase {
public:
    static constexpr uint16_t kMaxSource = 250;

    // With a registry, "ButtonSourceID_<entry>" is registered in it under
    // the entry's identifier.
    CRemAuxButtonSourceID(const CDeviceID& did, ObjMap* registry, CAppObj* owner, uint16_t entry);
    ~CRemAuxButtonSourceID() override;

    CParamUInt16& getSourceParam() { return mSource; }
    uint16_t getSource() const { return mSource.get(); }
    // Nothing at the parameter's default (0).
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    ObjMap* mRegistry;
    mutable CParamUInt16 mSource;
};

class CRemAuxSourceMapBase : public CFrFeatureXmlBase {
public:
    // Entries 1 to entries; the table has slots 0 to slots - 1.
    CRemAuxSourceMapBase(const CDeviceID& did, const char* typeName, const char* className, const char* errorTag,
                         uint16_t entries, uint16_t slots, ObjMap* registry, CAppObj* owner);
    ~CRemAuxSourceMapBase() override;

    // Entry n holds source n, each counted as a change.
    void setDefault();
    uint16_t getEntryCount() const { return mEntries; }
    // The entry a lookup of n reaches; null for an empty slot.
    virtual CRemAuxButtonSourceID* getEntry(uint16_t n) const;
    // The source of getEntry(n); 0 for an empty slot.
    uint16_t getSource(uint16_t n) const;
    // False for an empty slot; the value is clamped into 0 to 250.
    bool setSource(uint16_t n, uint16_t source);

    // Each entry's parameter, by name, on this map's element. The reader
    // also takes the older form (one "param" per entry named by its
    // number), so maps saved that way load.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    uint16_t mEntries;
    std::vector<std::unique_ptr<CRemAuxButtonSourceID>> mSlot;
};

class CRemAuxButtonToSourceMappingPrefs : public CRemAuxSourceMapBase {
public:
    explicit CRemAuxButtonToSourceMappingPrefs(const CDeviceID& did, ObjMap* registry = nullptr,
                                               CAppObj* owner = nullptr)
        : CRemAuxSourceMapBase(did, "RemAuxBusDelegMap", "CRemAuxButtonToSourceMappingPrefs",
                               " RemAuxUserProfile::CButtonToSourceMapping", 64, 65, registry, owner) {}
    // The lowest entry 1 to 64 holding the source; 0 when none does.
    uint16_t findEntry(uint16_t source) const;
};

class CRemAuxJsoToSourceMappingPrefs : public CRemAuxSourceMapBase {
public:
    explicit CRemAuxJsoToSourceMappingPrefs(const CDeviceID& did, ObjMap* registry = nullptr,
                                            CAppObj* owner = nullptr)
        : CRemAuxSourceMapBase(did, "RemAuxJsoSrcMap", "CRemAuxJsoToSourceMappingPrefs",
                               " RemAuxUserProfile::CRemAuxJsoToSourceMappingPrefs", 14, 16, registry, owner) {}
    // n modulo 16: 17 reaches entry 1; slots 0 and 15 are empty.
    CRemAuxButtonSourceID* getEntry(uint16_t n) const override;
};
