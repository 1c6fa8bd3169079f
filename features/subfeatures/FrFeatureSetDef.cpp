#include "features/subfeatures/FrFeatureSetDef.h"

#include "features/subfeatures/SubFeature.h"

CFrFeatureSetDef::CFrFeatureSetDef(const CDeviceID& did, const CFrameID& fid, CSetDefConfig* scaler)
    : CFrFeatureBase(did, fid), mScaler(scaler) {
    mName = "CFrFeatureSetDef";
}

CFrFeatureSetDef::~CFrFeatureSetDef() = default;

uint32_t CFrFeatureSetDef::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureSetDef::processMsg(CFrameMsg& msg) {
    return processSubFeatureMsg(*this, msg, CSubFeatureMsgForm{});
}
