// A source rules NV file: any bytes as the file, loaded into one rules
// object built once, in either load mode. Afterwards every answer is a
// 12-bit word.
#include <cstdint>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "fuzz/TempDrive.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "suite/SourceRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string drive = makeTempDrive("source-rules");
    (void)drive;
    static ObjMap* registry = new ObjMap();
    static CSourceRules* rules = new CSourceRules(CDeviceID(kDIDSourceRules, 0, 0), CFrameID(), *registry);
    writeDriveFile("C:\\fuzz.nv", data, size);
    if (!CNVXmlDoc::instance().load("C:\\fuzz.nv")) return 0;
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    gNVLoadMode = size % 2;
    CFrameMsg msg;
    msg.mOpType = size % 3 ? kIOCOpTypeNVLoad : kIOCOpTypeUserFileLoad;
    msg.mXmlElement = &root;
    rules->processMsg(msg);
    gNVLoadMode = 0;
    for (uint32_t list = 0; list <= CSourceRules::kLists; ++list)
        for (uint32_t source = 0; source <= CSourceRules::kSources + 1; ++source)
            if (rules->getSourceRules(list, source) > 0x0FFF) __builtin_trap();
    return 0;
}
