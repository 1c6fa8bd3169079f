// Any data block as event 325 to one of the five copy/swap features, whose
// requests fakes answer. The first byte picks the feature and whether the
// fakes refuse; after the next field's service no completion is left
// pending and the busy value stays in its range.
#include <cstdint>
#include <iostream>
#include <sstream>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "nv/PIEventData.h"
#include "transitions/FrFeatureCopySwap.h"

namespace {

struct Answering : CFrFeatureBase {
    Answering() : CFrFeatureBase(CDeviceID(kDIDME, 1, 0, 0, 0)) {}
};

struct FakeSender : CCustomActionSender {
    mutable Answering feature;
    bool refuse = false;
    CFrFeatureBase* sendSaveRequest(const CDeviceID&, const CopySwapContext& c, int16_t, uint32_t, uint32_t, uint32_t,
                                    int16_t) const override
    {
        *static_cast<std::iostream*>(c.data) << "STATE\n";
        return refuse ? nullptr : &feature;
    }
    CFrFeatureBase* sendLoadRequest(const CDeviceID&, const CopySwapContext& c, int16_t, uint32_t, uint32_t, uint32_t,
                                    int16_t) const override
    {
        std::string line;
        std::getline(*static_cast<std::iostream*>(c.data), line);
        return refuse ? nullptr : &feature;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::ostringstream sink;
    static CCopySwapMgr* container = [] {
        std::cout.rdbuf(sink.rdbuf());
        return new CCopySwapMgr(CDeviceID(kDIDSystem, 3, 0, 0), CFrameID(CFrameID(), 66), nullptr, nullptr, 0);
    }();
    static FakeSender* sender = new FakeSender();
    if (size < 1) return 0;
    sink.str(std::string());
    CFrFeatureCopySwap* feature = container->getFeature(1 + data[0] % 5);
    sender->refuse = (data[0] & 0x80) != 0;
    feature->setSender(sender);
    CpiEventData event(kEIDCopySwapCommand, feature->getDID());
    event.setData(data + 1, size - 1);
    event.mControlPoint = uint16_t(data[0]);
    feature->enjoyEvent(&event);
    container->service();
    if (feature->isCompletionPending()) __builtin_trap();
    if (feature->getBusy() < kCopySwapIdle || feature->getBusy() > kCopySwapComplete) __builtin_trap();
    return 0;
}
