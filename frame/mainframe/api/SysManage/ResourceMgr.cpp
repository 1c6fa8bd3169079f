#include "frame/mainframe/api/SysManage/ResourceMgr.h"

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ParamTypes.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/VersionInformation.h"

namespace {

// The singleton and the E-MEM code's copy of it; both null until create.
std::atomic<ResourceMgr*> sInstance{nullptr};
std::atomic<ResourceMgr*> gResourceMgr{nullptr};

}  // namespace

// The facade's storage never goes away: a caller on another thread that
// still holds the pointer after the teardown reaches no root, not freed
// memory.
ResourceMgr& ResourceMgr::facade() {
    static ResourceMgr sFacade;
    return sFacade;
}

bool ResourceMgr::create(CSysResourceMgr* root) {
    if (sInstance.load()) return false;
    ResourceMgr& f = facade();
    f.mRoot.store(root);
    sInstance.store(&f);
    gResourceMgr.store(&f);
    return true;
}

ResourceMgr* ResourceMgr::instance() { return sInstance.load(); }

ResourceMgr* getResourceMgr() { return gResourceMgr.load(); }

void ResourceMgr::destroy(CSysResourceMgr* root) {
    ResourceMgr& f = facade();
    CSysResourceMgr* expected = root;
    if (!f.mRoot.compare_exchange_strong(expected, nullptr)) return;
    sInstance.store(nullptr);
    gResourceMgr.store(nullptr);
}

void ResourceMgr::attach(CSysResourceMgr* root) {
    if (!root) {
        CSysResourceMgr* current = facade().mRoot.load();
        if (current) destroy(current);
        return;
    }
    facade().mRoot.store(root);
    sInstance.store(&facade());
    gResourceMgr.store(&facade());
}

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

CSystemConfig* ResourceMgr::getSystemConfig() const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->getSystemConfig() : nullptr;
}

CParamString* ResourceMgr::getFrameNameParam() {
    CSystemConfig* config = getSystemConfig();
    return config ? &config->getFrameNameParam() : nullptr;
}

// The chassis does not report the M/E size yet.
int ResourceMgr::getFrameSize() const { return 0; }

CVersionInformation* ResourceMgr::getVersionInfo(int index) const {
    CSysResourceMgr* root = mRoot.load();
    return root ? root->getVersionInformation(index) : nullptr;
}

std::string ResourceMgr::getSoftwareVersion() const {
    CVersionInformation* info = getVersionInfo(0);
    return info ? info->getVersionNumber().get() : std::string();
}

void ResourceMgr::setStatusMessage(int target, std::string text, int16_t seconds, int mode) {
    CSysResourceMgr* root = mRoot.load();
    if (root) root->setStatusMessage(target, text, int64_t(seconds), mode);
}
