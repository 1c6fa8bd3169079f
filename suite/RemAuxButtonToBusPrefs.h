// The bus that one remote aux button drives; saved as its own object.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrFeature.h"

class CRemAuxButtonToBusPrefs : public CXmlStateIface {
public:
    explicit CRemAuxButtonToBusPrefs(const CDeviceID& did);
    virtual ~CRemAuxButtonToBusPrefs() = default;

    // Button i drives bus i.
    void setDefault(uint16_t index) { mBus = index; }
    uint16_t getBus() const { return mBus; }
    void setBus(uint16_t bus) { mBus = bus; }

    // <param name="Bus" datatype="uint16">; a malformed value is ignored.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    const std::string& getTypeName() const { return mTypeName; }
    const std::string& getIDText() const { return mIDText; }

private:
    CDeviceID mDID;
    std::string mTypeName = "RemAuxToBusPrefs";
    std::string mIDText;
    uint16_t mBus = 0;
};
