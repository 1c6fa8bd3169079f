// The facade's services for the crosspoint buses: the re-entry check, the
// suite's hold and linking settings, and where aux buses go.
#include "config/MappedOutput.h"
#include "config/SystemConfig.h"
#include "features/me/MEFeedCountTable.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "suite/SuiteProfile.h"

bool ResourceMgr::checkReentrySource(uint32_t me, uint32_t currentSource, uint32_t newSource) const {
    // An unchanged source passes before the feed count table is asked, so this holds even while
    // there is no root manager.
    if (currentSource == newSource) return true;
    // Loaded once into a local, so the null test and the call use the same pointer. Without a root
    // a changed source is refused.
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
    // Without a root the depth reads 4, which a caller cannot tell from a counted depth of 4.
    return root ? root->getFeedCountTable().downstreamDepth(me) : 4;
}

bool ResourceMgr::doesBusHoldInhibitLinking(int suite) const {
    CSuiteProfile* profile = getSuiteProfile(suiteOrFirst(suite));
    return profile && profile->getDoesBusHoldInhibitBusLinking().get();
}

bool ResourceMgr::isAuxBusOnMappedOutput(uint32_t auxBus, uint32_t side, uint32_t suite, uint32_t* output) const {
    CSystemConfig* config = getSystemConfig();
    // Output 0 stands for "not mapped", also without a configuration. Side 1 is matched exactly:
    // sides 0 and 2 both pass false.
    const uint32_t found = config ? config->findAuxBusOutput(auxBus, side == 1, suite) : 0;
    if (found == 0) return false;
    // After a false answer the caller's value is unchanged; a null pointer asks just for the yes
    // or no.
    if (output) *output = found;
    return true;
}

bool ResourceMgr::isAuxBusFeedingDve(int32_t auxBus, uint32_t& dve, uint32_t& channel) const {
    CSystemConfig* config = getSystemConfig();
    return config && config->isAuxBusFeedingDve(auxBus, dve, channel);
}

int ResourceMgr::getDveChannelSuite(int channel) const {
    CSysResourceMgr* root = mRoot.load();
    CSysDirectory* directory = root ? root->getSysDirectory() : nullptr;
    // Without a root or directory the caller gets suite number 2, not an error.
    return directory ? int(directory->getDveSuite(uint32_t(channel))) : 2;
}
