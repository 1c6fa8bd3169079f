// A panel profile's stored file: any bytes as "PanelPrf.nv", loaded whole
// or with any section mask (in either load mode) into the first panel
// profile of an application object built once. Afterwards every parameter
// of the profile is in its range and the colour list's mutex is free.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ParamTemplates.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "fuzz/TempDrive.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/win32.h"
#include "suite/PanelProfile.h"

namespace {

template <class T>
bool outOfRange(const CParamBaseTemplate<T>* typed) {
    return typed->get() < typed->getMin() || typed->get() > typed->getMax();
}

// The profile's typed parameters, found once: a load changes values, not
// what is registered.
struct RangeChecks {
    std::vector<const CParamBaseTemplate<int16_t>*> i16;
    std::vector<const CParamBaseTemplate<uint16_t>*> u16;
    std::vector<const CParamBaseTemplate<uint32_t>*> u32;
    std::vector<const CParamBaseTemplate<float>*> f32;

    explicit RangeChecks(CPanelProfile& profile) {
        profile.getObjMap().forEachObject([this](uint16_t, uint32_t, CParam* param) {
            if (auto* p = dynamic_cast<const CParamBaseTemplate<int16_t>*>(param)) i16.push_back(p);
            else if (auto* p = dynamic_cast<const CParamBaseTemplate<uint16_t>*>(param)) u16.push_back(p);
            else if (auto* p = dynamic_cast<const CParamBaseTemplate<uint32_t>*>(param)) u32.push_back(p);
            else if (auto* p = dynamic_cast<const CParamBaseTemplate<float>*>(param)) f32.push_back(p);
        });
    }
    template <class T>
    static bool anyOut(const std::vector<const CParamBaseTemplate<T>*>& params) {
        for (const auto* p : params)
            if (outOfRange(p)) return true;
        return false;
    }
    bool anyOut() const { return anyOut(i16) || anyOut(u16) || anyOut(u32) || anyOut(f32); }
};

bool listFree(CPanelProfile& profile) {
    HANDLE mutex = profile.getSourceColorList().getMutex();
    if (WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0) return false;
    ReleaseMutex(mutex);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string drive = makeTempDrive("panel-profile");
    (void)drive;
    // Built once: the tree is what a frame runs with.
    static CSysResourceMgr* root = new CSysResourceMgr();
    CPanelProfile* profile = root->getPanelProfile(0);
    if (profile == nullptr) __builtin_trap();
    static const RangeChecks checks(*profile);
    writeDriveFile("C:\\NV\\PanelPrf.nv", data, size);
    gNVLoadMode = size % 2;
    {
        CNVFile file("C:\\NV\\PanelPrf.nv");
        CNVXmlNodeRef element = file.getRoot();
        if (!element.isNull()) {
            CFrameMsg msg;
            msg.mOpType = size % 3 ? kIOCOpTypeNVLoad : kIOCOpTypeUserFileLoad;
            msg.mTargetDID = profile->getDID();
            msg.mTargetFID = profile->getFrameID();
            // Every mask over the inputs.
            msg.mArg[0] = size > 0 ? data[size - 1] : 0;
            msg.mXmlElement = &element;
            profile->processMsg(msg);
        }
    }
    gNVLoadMode = 0;
    if (checks.anyOut() || !listFree(*profile)) __builtin_trap();
    return 0;
}
