// A suite profile's stored file: any bytes as "SuitePrf.nv", loaded (whole
// and partial, in either load mode) into the first suite's profile of an
// application object built once. Afterwards every parameter of the profile
// is in its range and no bus link's slave has a slave of its own; whatever
// loaded saves, loads back and saves to the same bytes (one input in sixteen).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ParamTemplates.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "fuzz/TempDrive.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "suite/SuiteProfile.h"

namespace {

void send(CSuiteProfile& profile, uint32_t opType, uint16_t mask, CNVXmlNodeRef root) {
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mTargetDID = profile.getDID();
    msg.mArg[0] = mask;
    msg.mXmlElement = &root;
    profile.processMsg(msg);
}

bool load(CSuiteProfile& profile, const char* path, uint32_t opType, uint16_t mask) {
    CNVFile file(path);
    if (file.getRoot().isNull()) return false;
    send(profile, opType, mask, file.getRoot());
    return true;
}

std::string save(CSuiteProfile& profile) {
    {
        CNVFile file(3);
        if (file.getRoot().isNull()) __builtin_trap();
        send(profile, kIOCOpTypeNVSave, 0, file.getRoot());
        if (!nvSaveXmlDocument("C:\\saved.nv")) __builtin_trap();
    }
    return readDriveFile("C:\\saved.nv");
}

// The checks run without coverage: the fuzzer learns from the loader, not
// from a walk over every parameter that costs more than the load.
template <class T>
__attribute__((no_sanitize("coverage"))) bool outOfRange(const CParamBaseTemplate<T>* typed) {
    return typed->get() < typed->getMin() || typed->get() > typed->getMax();
}

// The profile's typed parameters, found once (a load changes values, not
// what is registered): a cast of every parameter per input would cost more
// than the load.
struct RangeChecks {
    std::vector<const CParamBaseTemplate<int16_t>*> i16;
    std::vector<const CParamBaseTemplate<uint16_t>*> u16;
    std::vector<const CParamBaseTemplate<int32_t>*> i32;
    std::vector<const CParamBaseTemplate<uint32_t>*> u32;
    std::vector<const CParamBaseTemplate<float>*> f32;
    size_t count = 0;

    explicit RangeChecks(CSuiteProfile& profile) {
        count = profile.getObjMap().objectCount();
        profile.getObjMap().forEachObject([this](uint16_t, uint32_t, CParam* param) {
            if (auto* p = dynamic_cast<const CParamBaseTemplate<int16_t>*>(param)) i16.push_back(p);
            else if (auto* p = dynamic_cast<const CParamBaseTemplate<uint16_t>*>(param)) u16.push_back(p);
            else if (auto* p = dynamic_cast<const CParamBaseTemplate<int32_t>*>(param)) i32.push_back(p);
            else if (auto* p = dynamic_cast<const CParamBaseTemplate<uint32_t>*>(param)) u32.push_back(p);
            else if (auto* p = dynamic_cast<const CParamBaseTemplate<float>*>(param)) f32.push_back(p);
        });
        // In address order: the parameters are members of a few large
        // objects, and a walk in key order misses the cache on nearly every
        // one of them.
        sortByAddress(i16);
        sortByAddress(u16);
        sortByAddress(i32);
        sortByAddress(u32);
        sortByAddress(f32);
    }
    template <class T>
    static void sortByAddress(std::vector<const CParamBaseTemplate<T>*>& params) {
        std::sort(params.begin(), params.end(), std::less<const CParamBaseTemplate<T>*>());
    }
    template <class T>
    __attribute__((no_sanitize("coverage"))) static bool anyOut(const std::vector<const CParamBaseTemplate<T>*>& params) {
        // The next few fetched while this one is read.
        constexpr size_t kAhead = 8;
        for (size_t i = 0; i < params.size(); ++i) {
            if (i + kAhead < params.size()) __builtin_prefetch(params[i + kAhead]);
            if (outOfRange(params[i])) return true;
        }
        return false;
    }
    bool anyOut() const { return anyOut(i16) || anyOut(u16) || anyOut(i32) || anyOut(u32) || anyOut(f32); }
};

void checkProfile(CSuiteProfile& profile) {
    static std::unique_ptr<RangeChecks> checks;
    // Found again only when a load registered or dropped a parameter.
    if (!checks || profile.getObjMap().objectCount() != checks->count) checks = std::make_unique<RangeChecks>(profile);
    if (checks->anyOut()) __builtin_trap();
    CBusLinkingConfig& links = profile.getBusLinkingConfig();
    for (int32_t bus = 0; bus < CBusLinkingConfig::kNumBuses; ++bus) {
        const CBusLinkingForABus* link = links.getBusLink(bus);
        if (!link) continue;
        const CBusLinkingForABus* slave = links.getBusLink(link->getSlaveBus());
        if (slave && slave->getSlaveBus() < CBusLinkingConfig::kNumBuses) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string drive = makeTempDrive("suite-profile");
    (void)drive;
    // Built once: the tree is what a frame runs with.
    static CSysResourceMgr* root = new CSysResourceMgr();
    CSuiteProfile* profile = root->getSuiteProfile(0);
    if (profile == nullptr) __builtin_trap();
    writeDriveFile("C:\\NV\\SuitePrf.nv", data, size);
    gNVLoadMode = size % 2;
    const bool loaded = load(*profile, "C:\\NV\\SuitePrf.nv", size % 3 ? kIOCOpTypeNVLoad : kIOCOpTypeUserFileLoad,
                             uint16_t(size));
    gNVLoadMode = 0;
    if (!loaded) return 0;
    checkProfile(*profile);
    // The round trip costs two saves and a load of the whole profile (its
    // members look each parameter up by name): one input in sixteen keeps
    // the rate up.
    if (size % 16 != 0) return 0;
    const std::string first = save(*profile);
    writeDriveFile("C:\\first.nv", first.data(), first.size());
    if (!load(*profile, "C:\\first.nv", kIOCOpTypeNVLoad, 0)) __builtin_trap();
    if (save(*profile) != first) __builtin_trap();
    return 0;
}
