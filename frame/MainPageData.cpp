#include "frame/MainPageData.h"

#include "api/cpi/FrameMsg.h"
#include "frame/RavelnetFrameDevice.h"
#include "frame/StatusPages.h"
#include "frame/mainframe/api/SysManage/CPLConnection.h"
#include "frame/mainframe/api/SysManage/VersionInformation.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace {

class CMainStatusPageData : public CStatusPageData {
public:
    std::string frameName() override {
        ResourceMgr* mgr = ResourceMgr::instance();
        CParamString* name = mgr ? mgr->getFrameNameParam() : nullptr;
        return name ? name->get() : "";
    }
    bool versionOf(int processor, std::string* version, std::string* date, std::string* time) override {
        ResourceMgr* mgr = ResourceMgr::instance();
        CVersionInformation* info = mgr ? mgr->getVersionInfo(processor) : nullptr;
        if (!info) return false;
        *version = info->getVersionNumber().get();
        *date = info->getDateStamp().get();
        *time = info->getTimeStamp().get();
        return true;
    }
    void forEachPanel(const std::function<void(const std::string& name, uint32_t address)>& visit) override {
        CCPLConnectionIterator panels;
        while (CCPLConnection::getNextActiveConnection(panels)) visit(panels.mName, panels.mAddress.sin_addr.s_addr);
    }
    bool renameFrame(const char* name, std::string* why) override {
        ResourceMgr* mgr = ResourceMgr::instance();
        if (!mgr) {
            *why = "no application is running";
            return false;
        }
        uint32_t result = setFrameName(*mgr, name);
        if (result == kIOCSuccess) return true;
        *why = getIOCResultName(result);
        return false;
    }
    bool listsUnknownVersions() override { return true; }
    bool showsChassisSections() override { return true; }
};

}  // namespace

void installMainStatusPageData() {
    static CMainStatusPageData data;
    setStatusPageData(&data);
}
