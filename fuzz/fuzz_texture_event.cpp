// A background generator's texture memory from any panel event bytes: the
// bytes decoded by the event reader (the first byte chooses the generator's
// identifier or the bytes' own), then delivered as the generator's op-8
// event. The wipe generator's texture values must stay in their ranges.
#include <cstdint>
#include <iostream>
#include <sstream>

#include "features/subfeatures/BackgroundGen.h"
#include "features/subfeatures/FrFeatureTextureMem.h"
#include "fuzz/QuietReports.h"
#include "nv/PIEventData.h"

namespace {

template <class P>
void checkRange(const P& param)
{
    const auto v = param.get();
    if (!(v >= param.getMin() && v <= param.getMax())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietReports();
    static BackgroundGen* gen = [] {
        std::ostringstream sink;
        std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
        BackgroundGen* made = new BackgroundGen(CDeviceID(kDIDBkgdGen, 0, 0), CFrameID());
        std::cout.rdbuf(saved);
        return made;
    }();
    if (size == 0) return 0;
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    CpiEventData event;
    event.streamDataIn(data + 1, uint32_t(size - 1));
    if (data[0] & 1) event.mDeviceID = gen->CFrFeatureBase::getDID();
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mDataType = kMsgDataEventData;
    msg.mEventData = &event;
    gen->processMsg(msg);
    // Something to recall next time round.
    if (data[0] & 2) gen->getWipeGen().getSource().set(int16_t(data[0]));
    std::cout.rdbuf(saved);
    CFrFeatureBkgdWipeGen& wipe = gen->getWipeGen();
    checkRange(wipe.getSource());
    checkRange(wipe.getMixRatio());
    checkRange(wipe.getLengthA());
    checkRange(wipe.getHStretch());
    checkRange(wipe.getVMode());
    return 0;
}
