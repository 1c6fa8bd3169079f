// The two source maps of a remote aux panel: which source each button
// (entries 1 to 64) and each joystick-override button (entries 1 to 14)
// selects. Each saves itself as an object element of numbered entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrFeature.h"

class CRemAuxSourceMapBase : public CXmlStateIface {
public:
    CRemAuxSourceMapBase(const CDeviceID& did, const char* typeName, uint16_t entries);
    virtual ~CRemAuxSourceMapBase() = default;

    // Entries 1 to count hold 1 to count.
    void setDefault();
    uint16_t getEntryCount() const { return static_cast<uint16_t>(mEntry.size() - 1); }
    // 0 outside 1 to count.
    uint16_t getSource(uint16_t entry) const;
    // False outside 1 to count.
    bool setSource(uint16_t entry, uint16_t source);

    // <param name="<entry>" datatype="uint16">source</param> per entry; a
    // read takes only well-formed entries in range and leaves the others.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    const std::string& getTypeName() const { return mTypeName; }
    const std::string& getIDText() const { return mIDText; }
    const CDeviceID& getDID() const { return mDID; }

private:
    CDeviceID mDID;
    std::string mTypeName;
    std::string mIDText;
    std::vector<uint16_t> mEntry;  // index 0 unused
};

class CRemAuxButtonToSourceMappingPrefs : public CRemAuxSourceMapBase {
public:
    explicit CRemAuxButtonToSourceMappingPrefs(const CDeviceID& did)
        : CRemAuxSourceMapBase(did, "RemAuxBusDelegMap", 64) {}
};

class CRemAuxJsoToSourceMappingPrefs : public CRemAuxSourceMapBase {
public:
    explicit CRemAuxJsoToSourceMappingPrefs(const CDeviceID& did) : CRemAuxSourceMapBase(did, "RemAuxJsoSrcMap", 14) {}
};
