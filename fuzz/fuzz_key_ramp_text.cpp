// A key ramp's copy/swap text over any bytes: the first byte picks a live or
// register-1003 target and whether the context names the copy/swap feature
// that keeps the on state. The rates stay in range, whatever the text.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "api/cpi/ObjMap.h"
#include "emem/RegParamTemplates.h"
#include "emem/EMemReg.h"
#include "transitions/KeyRamp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjMap* registry = new ObjMap();
    static CKeyRamp* ramp = new CKeyRamp(CDeviceID(0x0A000000u), nullptr, *registry, 0, 0);
    if (size < 1) return 0;
    gRegStreamContext = CRegisterTarget{};
    gRegStreamContext.mLive = data[0] & 1;
    gRegStreamContext.set(kRegScratch, 0, (data[0] & 2) ? 2 : 0);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    ramp->readText(in);
    const float rate = ramp->getRateParam().get();
    if (!(rate >= 0.0f && rate <= 999.0f)) __builtin_trap();
    ramp->doTrans();
    return 0;
}
