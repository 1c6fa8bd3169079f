#include "stillstore/TovelBackConfig.h"

CTovelBackConfig::CTovelBackConfig(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CCacheBackConfigBase(did, fid, "TovelBack", ""), mRegistry(registry) {
    mName = "CTovelBackConfig";
    (void)mRegistry;  // no parameter to register yet
}

std::unique_ptr<CCacheBackConfigBase> CTovelBackConfig::make(const CDeviceID& did, const CFrameID& fid,
                                                             ObjMap& registry) {
    return std::unique_ptr<CCacheBackConfigBase>(new CTovelBackConfig(did, fid, registry));
}
