// A keyer's copy/swap text over any bytes: the first byte picks the read
// code (2, 17, 19, 21, 23 or one it does not know) and, for the memories,
// the operation and the reset mode; the second the source number. The
// reader answers, the live clips stay apart, the key mode and the key
// ramp's rate in range.
#include <cstdint>
#include <sstream>
#include <string>

#include "emem/RegParamTemplates.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFrFeatureME* me = new CFrFeatureME(CDeviceID(0x02000001u), CFrameID());
    if (size < 2) return 0;
    static const uint32_t kCodes[] = {2, 17, 19, 21, 23, 5};
    CFrFeatureKeyer& keyer = *me->getKeyer(data[0] % 6);
    keyer.mValueB = kCodes[(data[0] >> 3) % 6];
    keyer.mValueA = uint16_t(3 + (data[0] >> 5) % 10);
    keyer.mValueC = data[1];
    keyer.mValueD = (data[0] & 0x80) ? 3 : 0;
    // Live and register 1003 targets both.
    gRegStreamContext = CRegisterTarget{};
    gRegStreamContext.mLive = data[1] & 1;
    gRegStreamContext.set(kRegScratch, 0, 0);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    keyer.readText(in);
    if (keyer.getKeyMode() < 0 || keyer.getKeyMode() > 4) __builtin_trap();
    const float rate = keyer.getKeyRamp().getRateParam().get();
    if (!(rate >= 0.0f && rate <= 999.0f)) __builtin_trap();
    return 0;
}
