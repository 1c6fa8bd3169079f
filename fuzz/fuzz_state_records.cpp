// State records from outside bytes: any bytes as a drive-C file, opened by
// the NV XML loader and read as a keyer's source-memory record and as a
// background's source-memory section (object load mode on and off); the
// same bytes as copy/swap text into a record (full and short form) and
// into a background (each memory kind, a reset, the whole state).
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "fuzz/TempDrive.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "features/me/KeyerState.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFrFeatureME* me = [] {
        makeTempDrive("state-records");
        return new CFrFeatureME(CDeviceID(0x02000001u), CFrameID());
    }();
    static KeyerState record;
    CFrFeatureBkgd& bkgd = *me->getBkgd(int(size % 4));

    std::FILE* f = crt::fopen("C:\\fuzz_state_records.xml", "wb");
    if (f == nullptr) __builtin_trap();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        CNVFile file("C:\\fuzz_state_records.xml");
        gNVLoadMode = size % 2 == 0 ? 1 : 0;
        CStateRecordOf<KeyerState> xml(record, "7");
        xmlFindObject(file.getRoot(), xml);
        CFrameMsg load;
        load.mOpType = kIOCOpTypeNVLoad;
        CNVXmlNodeRef root = file.getRoot();
        load.mXmlElement = &root;
        bkgd.processMsg(load);
        gNVLoadMode = 0;
    }

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (uint32_t op : {23u, 19u}) {
        std::istringstream in(bytes);
        in >> std::boolalpha;
        CStateRecordOf<KeyerState> text(record, "7");
        copySwapLoad(in, CopySwapItem{&text, 0, op, 0, 0});
    }
    const uint16_t source = size > 0 ? uint16_t(data[0] | (size > 1 ? data[1] << 8 : 0)) : 0;
    for (uint16_t kind = 3; kind <= 9; ++kind) {
        std::istringstream in(bytes);
        copySwapLoad(in, CopySwapItem{&bkgd, kind, 2, source, uint16_t(kind == 7 ? 3 : 0)});
    }
    std::istringstream whole(bytes);
    copySwapLoad(whole, CopySwapItem{&bkgd, 0, 23, 0, 0});
    return 0;
}
