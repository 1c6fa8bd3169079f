// Any bytes as a macro file (as one edited over FTP may be): the header is
// read and every step to the end, each step's data at most 65536 bytes;
// then the same bytes as the user-file section of a macro, loaded and saved
// again through the manager.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/TempDrive.h"
#include "nv/PIData.h"
#include "platform/crt.h"
#include "platform/settings.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

void fileMessage(CFrFeatureMacroMgr& manager, uint32_t op, void* stream)
{
    CFrameMsg msg;
    msg.mOpType = op;
    msg.mDataType = kMsgDataTextStream;
    msg.mCustomData = stream;
    msg.mArg[0] = 1;
    manager.processMsg(msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFrFeatureMacroMgr* manager = [] {
        makeTempDrive("macro-file");
        return new CFrFeatureMacroMgr(CDeviceID(kDIDMacroMgr, 0, 0, 0), CFrameID());
    }();
    CMacro& macro = manager->getMacro(0);
    std::FILE* f = crt::fopen(macro.getMacroPath().c_str(), "wb");
    if (f == nullptr) {
        __builtin_trap();
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (macro.openForReading()) {
        if (macro.getName().size() > 99 || macro.getName().find_first_of("\r\n") != std::string::npos) {
            __builtin_trap();
        }
        uint32_t kind = 0;
        std::unique_ptr<CpiData> step;
        for (size_t n = 0; macro.readNextStep(kind, step); ++n) {
            if (step == nullptr || step->getPayloadSize() > 65536 + 65536 || n > size) {
                __builtin_trap();
            }
        }
        macro.closeMacro();
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::ostringstream out;
    fileMessage(*manager, kIOCOpTypeUserFileLoad, static_cast<std::istream*>(&in));
    fileMessage(*manager, kIOCOpTypeUserFileSave, static_cast<std::ostream*>(&out));
    return 0;
}
