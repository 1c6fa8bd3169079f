// The system configuration's NV files: any bytes as SysConfg.nv or
// Nodes.nv, loaded into a built tree in either load mode with the options
// 0, 0x0110 or 0x8000. Whatever loaded saves, loads back and saves to the
// same bytes (one input in sixteen, in every load mode and with every option).
#include <cstdint>
#include <cstdio>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "fuzz/TempDrive.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "platform/settings.h"

namespace {

void send(CSystemConfig& config, uint32_t opType, uint16_t options, CNVXmlNodeRef root) {
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mArg[0] = options;
    msg.mXmlElement = &root;
    config.processMsg(msg);
}

// The configuration's file as a save with these options writes it.
std::string save(CSystemConfig& config, uint16_t options) {
    {
        CNVFile file(options == CSystemConfig::kNodesFileOptions ? 8 : 0);
        if (file.getRoot().isNull()) __builtin_trap();
        send(config, kIOCOpTypeNVSave, options, file.getRoot());
        if (!nvSaveXmlDocument("C:\\saved.nv")) __builtin_trap();
    }
    return readDriveFile("C:\\saved.nv");
}

bool load(CSystemConfig& config, const char* path, uint16_t options) {
    CNVFile file(path);
    if (file.getRoot().isNull()) return false;
    send(config, kIOCOpTypeNVLoad, options, file.getRoot());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string drive = makeTempDrive("system-config");
    (void)drive;
    // Built once: the tree is what a frame runs with.
    static CSysResourceMgr* root = new CSysResourceMgr();
    CSystemConfig* config = root->getSystemConfig();
    if (config == nullptr) __builtin_trap();
    static const uint16_t kOptions[] = {0, 0x0110, CSystemConfig::kNodesFileOptions};
    const uint16_t options = kOptions[size % 3];
    writeDriveFile("C:\\fuzz.nv", data, size);
    gNVLoadMode = (size / 3) % 2;
    const bool loaded = load(*config, "C:\\fuzz.nv", options);
    gNVLoadMode = 0;
    if (!loaded) return 0;
    // The round trip costs two saves and a load of a whole configuration,
    // nearly as much as the input's own load. One input in sixteen keeps the
    // rate up; the size picks it apart from the options and the mode.
    if ((size / 6) % 16 != 0) return 0;
    const std::string first = save(*config, options);
    writeDriveFile("C:\\first.nv", first.data(), first.size());
    if (!load(*config, "C:\\first.nv", options)) __builtin_trap();
    if (save(*config, options) != first) __builtin_trap();
    return 0;
}
