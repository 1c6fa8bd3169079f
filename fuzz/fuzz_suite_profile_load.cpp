// A suite profile's stored file: any bytes as "SuitePrf.nv", loaded (whole
// and partial, in either load mode) into the first suite's profile of an
// application object built once. Afterwards every parameter of the profile
// is in its range and no bus link's slave has a slave of its own; whatever
// loaded saves, loads back and saves to the same bytes (one input in four).
#include <cstdint>
#include <cstdio>
#include <string>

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

template <class T>
bool outOfRange(CParam* param) {
    auto* typed = dynamic_cast<CParamBaseTemplate<T>*>(param);
    return typed && (typed->get() < typed->getMin() || typed->get() > typed->getMax());
}

void checkProfile(CSuiteProfile& profile) {
    profile.getObjMap().forEachObject([](uint16_t, uint32_t, CParam* param) {
        if (outOfRange<int16_t>(param) || outOfRange<uint16_t>(param) || outOfRange<int32_t>(param) ||
            outOfRange<uint32_t>(param) || outOfRange<float>(param))
            __builtin_trap();
    });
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
    // The round trip costs two saves and a load of the whole profile: one
    // input in four keeps the rate up.
    if (size % 4 != 0) return 0;
    const std::string first = save(*profile);
    writeDriveFile("C:\\first.nv", first.data(), first.size());
    if (!load(*profile, "C:\\first.nv", kIOCOpTypeNVLoad, 0)) __builtin_trap();
    if (save(*profile) != first) __builtin_trap();
    return 0;
}
