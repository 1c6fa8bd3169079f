// An M/E's copy/swap text over any bytes: the first byte picks the reading
// M/E (full, half or external DPM). The reader answers, the mode stays in
// range, the source type is one of the three and the recall hold is 0 or 4.
#include <cstdint>
#include <sstream>
#include <string>

#include "emem/RegParamTemplates.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureME.h"

namespace {

CFrFeatureME* makeME(uint32_t did, uint32_t avatar)
{
    CFrFeatureME* me = new CFrFeatureME(CDeviceID(did), CFrameID());
    if (avatar != 0) me->setAvatar(avatar);
    return me;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFrFeatureME* mes[3] = {makeME(0x02000001u, 0), makeME(0x02000004u, 1), makeME(0x0200000Au, 2)};
    if (size < 1) return 0;
    CFrFeatureME& me = *mes[data[0] % 3];
    me.mValueA = 0;
    me.mValueB = 2;
    gRegStreamContext = CRegisterTarget{};
    gRegStreamContext.mLive = 0;
    gRegStreamContext.set(kRegScratch, 0, 0);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    me.readText(in);
    const int16_t mode = me.getModeParam().get();
    const int32_t hold = me.getRecallHold().load();
    if (mode < 0 || mode > 4 || me.getCopySourceType() > 2 || (hold != 0 && hold != 4)) __builtin_trap();
    me.getRecallHold().store(0);
    return 0;
}
