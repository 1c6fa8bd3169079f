#include "frame/mainframe/api/SysManage/ApplicationHooks.h"

#include "api/cpi/FrameMsg.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

void installApplicationHooks() {
    // E-MEM files name objects by their logical identifiers.
    setEMemLogicalDIDMapper([](uint32_t did, uint32_t& logical) {
        const ResourceMgr* resources = ResourceMgr::instance();
        return resources != nullptr && resources->mapToLogicalDID(did, logical);
    });
    // E-MEM messages (sublevel suite assignment) go through the resource manager.
    setEMemDeliverer([](CFrameMsg& msg) {
        ResourceMgr* resources = ResourceMgr::instance();
        return resources != nullptr ? resources->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    });
    // The video-standard tables honour the system's reference override.
    CVideoStandardTable::setOverrideQuery([] {
        const ResourceMgr* resources = ResourceMgr::instance();
        return resources != nullptr && resources->hasSystemFlag();
    });
}

void removeApplicationHooks() {
    setEMemLogicalDIDMapper(nullptr);
    setEMemDeliverer(nullptr);
    CVideoStandardTable::setOverrideQuery(nullptr);
}
