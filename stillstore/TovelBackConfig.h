// The still store's cache-back configuration as the system configuration
// keeps it ("TovelBack", two of them). It holds no setting of its own yet:
// its element is written empty (and so dropped from the file) and a load
// changes nothing.
#pragma once

#include <memory>

#include "config/SystemConfig.h"

class CTovelBackConfig : public CCacheBackConfigBase {
public:
    CTovelBackConfig(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);

    // What the system configuration installs to make its two.
    static std::unique_ptr<CCacheBackConfigBase> make(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);

private:
    ObjMap& mRegistry;
};
