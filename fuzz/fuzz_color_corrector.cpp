// The RGB colour corrector's ways in from outside: any bytes as the
// sending surface's coupling and mode, then as panel set data and event
// data streamed through their readers into the registry (and straight to
// the corrector under its own identifier), then as its text line, read as
// current values and into a register. After each step every value lies in
// its range and every white level is its gain plus its lift.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/TempDrive.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "emem/RegParamTemplates.h"
#include "emem/EMemPage.h"
#include "features/subfeatures/RGBColorCorrector.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/settings.h"

namespace {

const CDeviceID kDID(0x0800012au);

// Answers the preference queries with the input's first bytes.
class PrefsRoot : public CSysResourceMgr {
public:
    uint32_t deliver(CFrameMsg& msg) override
    {
        if (msg.mOpType != kIOCOpTypeGetParamValue) return CSysResourceMgr::deliver(msg);
        const unsigned item = msg.mPID - 6115u;
        if (item >= 4) return kIOCParamPIDNotInFeature;
        msg.mArg[0] = mPrefs[item];
        return mFail ? kIOCTargetNotResolved : kIOCSuccess;
    }
    uint16_t mPrefs[4] = {};
    bool mFail = false;
};

struct Objects {
    PrefsRoot root;
    ObjMap registry;
    CEMemPageStore pages;
    CFrFeatureRGBColorCorrector corrector{kDID, registry};
    Objects()
    {
        corrector.attachRegisterParams(pages);
        registry.registerEvent(kDID.getIDValue(), &corrector);
    }
};

template <class P>
void checkRange(const P& param)
{
    const float v = param.get();
    if (!(v >= param.getMin() && v <= param.getMax())) __builtin_trap();
}

void check(CFrFeatureRGBColorCorrector& c)
{
    for (int ch = 0; ch < kRGBChannels; ++ch) {
        const CRGBColorCorrectorParams& p = c.getParams();
        checkRange(p.gain(ch));
        checkRange(p.lift(ch));
        checkRange(p.gamma(ch));
        checkRange(c.white(ch));
        if (c.white(ch).get() != p.gain(ch).get() + p.lift(ch).get()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Drive C is set before the root is built (the targets' shared
    // initialisation hands the fatal signals back to libFuzzer).
    static Objects* objects = [] {
        makeTempDrive("color-corrector");
        return new Objects();
    }();
    Objects& o = *objects;
    for (size_t i = 0; i < 4; ++i) {
        o.root.mPrefs[i] = i < size ? uint16_t(data[i] & 0x0F) : 0;
    }
    o.root.mFail = size > 4 && (data[4] & 0x80) != 0;
    std::vector<uint8_t> bytes(data, data + size);

    CPISetData set;
    set.streamIn(bytes.data(), uint32_t(bytes.size()));
    o.registry.processSetMessage(&set);
    check(o.corrector);
    set.setDID(kDID.getIDValue());
    o.registry.processSetMessage(&set);
    check(o.corrector);
    o.corrector.setRel(&set);
    check(o.corrector);

    CpiEventData event;
    event.streamIn(bytes.data(), uint32_t(bytes.size()));
    o.registry.processEventMessage(&event);
    event.setDID(kDID);
    event.mEventID = CFrFeatureRGBColorCorrector::kEventResetChannel;
    o.corrector.enjoyEvent(&event);
    check(o.corrector);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const CRegisterTarget saved = gRegStreamContext;
    gRegStreamContext = CRegisterTarget();
    gRegStreamContext.mLive = 1;
    {
        std::istringstream in(text);
        o.corrector.readText(in);
        check(o.corrector);
    }
    gRegStreamContext.mLive = 0;
    gRegStreamContext.set(uint16_t(size % 1004), 0, 0);
    {
        std::istringstream in(text);
        o.corrector.readText(in);
    }
    gRegStreamContext = saved;
    o.corrector.recallRegister(CEMemReg{uint32_t(size % 1004), 0});
    check(o.corrector);
    return 0;
}
