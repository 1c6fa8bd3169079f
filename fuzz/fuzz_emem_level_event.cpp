// A master E-MEM level from any panel bytes: the first byte picks the way
// in (a panel event at the level's event entry, or each set kind on the
// level's name, mnemonic, register name and timeline-delegate group), the
// rest is the panel data as its reader takes it. After every event the
// command status is the handler's answer, not 19, and the master's command
// mutex is free again.
#include <cstdint>
#include <iostream>
#include <sstream>

#include "api/cpi/ObjMap.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "fuzz/QuietReports.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

struct Objects {
    ObjMap registry;
    CFrFeatureMasterEMem master{CFrFeatureMasterEMem::masterDID(0), CFrameID()};
    CEMemLevel fixed{&master, 0, CDeviceID(kDIDEMemLevels, 1, 0, 0), CFrameID(), nullptr, &registry};
    CEMemLevel free{&master, 12, CDeviceID(kDIDEMemLevels, 1, 12, 0), CFrameID(), nullptr, &registry};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietReports();
    static Objects* objects = new Objects();
    if (size == 0) return 0;
    std::ostringstream sink;
    std::streambuf* const saved = std::cout.rdbuf(sink.rdbuf());
    CEMemLevel& level = data[0] & 1 ? objects->free : objects->fixed;
    const uint8_t way = data[0] >> 1;
    if (way % 2 == 0) {
        CpiEventData event;
        event.streamDataIn(data + 1, uint32_t(size - 1));
        event.mSource = size > 2 ? uint16_t(data[1] << 8 | data[2]) : 0;
        level.enjoyEvent(&event);
        if (level.getCmdStatus().get(event.mSource) == 19) __builtin_trap();
        if (!objects->master.getCmdMutex().wait(0)) __builtin_trap();
        objects->master.getCmdMutex().unlock();
    } else {
        CPISetData set;
        set.streamDataIn(data + 1, uint32_t(size - 1));
        CParam* params[] = {&level.getNameParam(), &level.getMnemonicParam(), &level.getRegNameParam(),
                            &level.getTimelineDelegateGroup()};
        CParam* param = params[(way / 2) % 4];
        param->setAbs(&set);
        param->setRel(&set);
        param->setDetent(&set);
        param->setToggle(&set);
        param->setToFactoryDefault(&set);
    }
    std::cout.rdbuf(saved);
    return 0;
}
