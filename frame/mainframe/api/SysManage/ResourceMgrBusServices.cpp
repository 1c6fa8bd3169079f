// The facade's services for the crosspoint buses: the re-entry check, the
// suite's hold and linking settings, and where aux buses go.
#include "config/MappedOutput.h"
#include "config/SystemConfig.h"
#include "features/me/MEFeedCountTable.h"
#include "frame/mainframe/api/SysManage/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "suite/SuiteProfile.h"

bool ResourceMgr::checkReentrySource(uint32_t me, uint32_t currentSource, uint32_t newSource) const {
    if (currentSource == newSource) return true;
    CSysResourceMgr* root = mRoot.load();
    return root && root->getFeedCountTable().checkReentry(me, currentSource, newSource);
}

bool ResourceMgr::isReentrySourceAllowed(uint32_t me, uint32_t currentSource, uint32_t newSource) const {
    if (currentSource == newSource) return true;
    CSysResourceMgr* root = mRoot.load();
    return root && root->getFeedCountTable().allowsReentry(me, currentSource, newSource);
}

uint16_t ResourceMgr::getDownstreamDepth(uint32_t me) const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->getFeedCountTable().downstreamDepth(me) : 4;
}

bool ResourceMgr::doesBusHoldInhibitLinking(int suite) const {
    CSuiteProfile* profile = getSuiteProfile(suiteOrFirst(suite));
    return profile && profile->getDoesBusHoldInhibitBusLinking().get();
}

bool ResourceMgr::isAuxBusOnMappedOutput(uint32_t auxBus, uint32_t side, uint32_t suite, uint32_t* output) const {
    CSystemConfig* config = getSystemConfig();
    if (!config) return false;
    for (uint32_t n = 1; n <= CMappedOutput::kNumOutputs; ++n) {
        const CMappedOutput* mapped = config->getMappedOutput(n);
        const int16_t origin = mapped->getOutputOrigin();
        if (origin != CMappedOutput::kOutputAuxBus && origin != CMappedOutput::kOutputAuxBusPair) continue;
        if (mapped->getOriginSuite() != suite || uint32_t(mapped->getOriginValue()) != auxBus) continue;
        if (mapped->isSideA() != (side == 1)) continue;
        if (output) *output = n;
        return true;
    }
    return false;
}

bool ResourceMgr::isAuxBusFeedingDve(int32_t auxBus, uint32_t& dve, uint32_t& channel) const {
    CSystemConfig* config = getSystemConfig();
    return config && config->isAuxBusFeedingDve(auxBus, dve, channel);
}

int ResourceMgr::getDveChannelSuite(int channel) const {
    CSysResourceMgr* root = mRoot.load();
    CSysDirectory* directory = root ? root->getSysDirectory() : nullptr;
    return directory ? int(directory->getDveSuite(uint32_t(channel))) : 2;
}
