/*
 * Takes in frame messages for a named sub-feature: deliver hands routeFrameMsg the tier depth, the
 * name and a callback to the virtual processMsg, so a subclass that overrides processMsg keeps the
 * same routing.
 */
#include "features/subfeatures/KeyerSubFeatures.h"

#include "api/cpi/PIDs.h"

CSubFeatureShell::CSubFeatureShell(const char* name, const CDeviceID& did) : CFrFeatureBase(did)
{
    mName = name;
}

CSubFeatureShell::CSubFeatureShell(const char* name, const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid)
{
    mName = name;
}

uint32_t CSubFeatureShell::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSubFeatureShell::processMsg(CFrameMsg& msg)
{
    return processSubFeatureMsg(*this, msg, CSubFeatureMsgForm{});
}
