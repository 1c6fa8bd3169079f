// A still-store output's register record as an E-MEM file holds it: any
// bytes as an NV file on drive C, read into one of the output's registers
// (the input's size picks it, and the object load mode and live flag),
// then that register recalled, copied, stepped to as a keyframe and the
// working buffer cleared by the mode the first byte picks. The output's
// values stay within their ranges, and the image it shows is none or one
// its cache holds.
#include <cmath>
#include <cstdint>

#include "bench/StillStoreOutputLinks.h"
#include "fuzz/QuietReports.h"
#include "fuzz/RegisterXmlFuzz.h"
#include "fuzz/TempDrive.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreOutput.h"

namespace {

template <class P>
bool inRange(P& param) {
    const auto value = param.get();
    return !(value < param.getMin()) && !(param.getMax() < value);
}

bool outputInRange(CFrFeatureImageStoreOutput& o) {
    bool ok = inRange(o.getDisplayImage()) && inRange(o.getEmemFreeze()) && inRange(o.getMarkBegin()) &&
              inRange(o.getMarkEnd()) && inRange(o.getLoopFrom()) && inRange(o.getLoopTo()) &&
              inRange(o.getLoopCount()) && inRange(o.getPosition()) && inRange(o.getPosnVert()) &&
              inRange(o.getPosnHoriz()) && inRange(o.getSpeed());
    for (int i = 0; i < 4; ++i) ok = ok && std::isfinite(o.getCrop(i).get()) && inRange(o.getCrop(i));
    for (int c = 0; c < 3; ++c) ok = ok && inRange(o.getMask(c)) && inRange(o.getKey(c)) && inRange(o.getUnloaded(c));
    // An effect step off a keyframe moves the display image's value without
    // a load, so the image shown is checked, not the value.
    const uint32_t shown = o.getLoadedItem().mItemNumber;
    return ok && shown <= 5;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    static CStandaloneCacheLinks* cacheLinks = new CStandaloneCacheLinks();
    static CacheManager* cache = [] {
        makeTempDrive("still-store-regxml");
        auto* m = new CacheManager(CDeviceID(kDIDCacheManager, 0, 0), CFrameID(CFrameID(), 2), cacheLinks);
        for (uint32_t n = 1; n <= 5; ++n) {
            CListItemImage image(3, 60);
            image.mItemNumber = n;
            image.mG[0] = int16_t(20 * n);
            image.mG[1] = 2;
            image.mG[2] = int16_t(20 * n - 2);
            m->addImage(&image);
        }
        return m;
    }();
    static BenchOutputLinks* links = new BenchOutputLinks(*cache);
    static ObjMap* registry = new ObjMap();
    static CListItemImage* e2e = new CListItemImage(-1, 999);
    static CFrFeatureImageStoreOutput* output = new CFrFeatureImageStoreOutput(
        CDeviceID::makeStillStoreOutputID(CDeviceID(kDIDStillStore, 1), 2), CFrameID(CFrameID(), 10), *registry, e2e,
        links);
    loadFuzzRegisterXml("C:\\fuzz_still_store_output.xml", data, size, [&](CNVXmlNodeRef root) {
        output->readRegisterXml(root);
        const CEMemReg reg(gRegisterTarget.mRegister, 0);
        output->recallRegister(reg);
        if (!outputInRange(*output)) __builtin_trap();
        output->copyRegister(reg, CEMemReg(7, 0));
        CEMemRecallRequest step;
        step.setKeyframes(CEMemReg(7, 0), reg);
        step.keyframeWeights(size > 0 ? float(data[0]) / 255.0f : 0.5f);
        step.mAtKeyframe = size % 5 == 0;
        output->recallFromRequest(step);
        if (!outputInRange(*output)) __builtin_trap();
        output->workingBuffer(size > 0 ? data[0] % 10 : 0);
        output->swapCurrentWithUserDefault();
        if (!outputInRange(*output)) __builtin_trap();
    });
    return 0;
}
