// The stored container: registers its child parameters, event objects and
// lists like any container and is saved in the NV XML files under a type
// name and an ID text. Configuration objects and feature managers that are
// saved as a whole derive from it and supply the XML contents.
#pragma once

#include <string>

#include "api/cpi/FrFeature.h"

class CFrFeatureXmlContainer : public CFrFeatureContainer, public CXmlStateIface {
public:
    // An empty ID text becomes the device identifier's hexadecimal digits.
    CFrFeatureXmlContainer(const CDeviceID& did, const CFrameID& fid, const std::string& typeName,
                           const std::string& idText);
    ~CFrFeatureXmlContainer() override;

    // Nothing at this level; the derived classes store their contents.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    const std::string& getTypeName() const { return mTypeName; }
    const std::string& getIDText() const { return mIDText; }

protected:
    std::string mTypeName;
    std::string mIDText;
};
