#include "frame/mainframe/api/SysManage/ResourceMgr.h"

#include <atomic>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ParamTypes.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"

ResourceMgr& ResourceMgr::facade() {
    static ResourceMgr sFacade;
    return sFacade;
}

ResourceMgr* ResourceMgr::instance() {
    ResourceMgr& f = facade();
    return f.mRoot.load() ? &f : nullptr;
}

void ResourceMgr::attach(CSysResourceMgr* root) { facade().mRoot.store(root); }

// Each operation reads the root once: an application that goes away
// between instance() and the call answers as no application.
uint32_t ResourceMgr::deliver(CFrameMsg& msg) {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->deliver(msg) : kIOCTargetNotResolved;
}

int ResourceMgr::isNVDrained() const {
    CSysResourceMgr* root = mRoot.load();
    return root && root->isNVDrained() ? 1 : 0;
}

CParamString* ResourceMgr::getFrameNameParam() {
    CSysResourceMgr* root = mRoot.load();
    CSystemConfig* config = root ? root->getSystemConfig() : nullptr;
    return config ? &config->getFrameNameParam() : nullptr;
}

// The chassis does not report the M/E size yet.
int ResourceMgr::getFrameSize() const { return 0; }

std::string ResourceMgr::getSoftwareVersion() const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->getVersionNumberParam().get() : std::string();
}
