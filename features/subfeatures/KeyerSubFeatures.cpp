#include "features/subfeatures/KeyerSubFeatures.h"

#include <atomic>

#include "api/cpi/PIDs.h"

namespace {

std::atomic<uint32_t> gLastKeyerWipeSuite{0};

}  // namespace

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

void FrFeatureKeyerWipe::setSuite(uint32_t suite)
{
    mSuite = suite;
    gLastKeyerWipeSuite.store(suite, std::memory_order_relaxed);
}

uint32_t FrFeatureKeyerWipe::getLastSuite()
{
    return gLastKeyerWipeSuite.load(std::memory_order_relaxed);
}
