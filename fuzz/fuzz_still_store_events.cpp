// Still-store cache events, any bytes: read as a panel's event data, the
// first byte picking one of the cache manager's events, and given to a
// manager whose cache holds a fixed set of clips; then the two field
// updates that hand the edit over and apply it. Every cached and reserved
// image keeps a number within 0 to 9999, and the walk stays bounded
// whatever range the texts name.
//
// A first byte with its top bit set sends the rest to a still-store output
// of that cache's suite instead: as an event 1260 to 1270 (the second byte
// picks it) or as a panel's parameter set (read by the set data's own
// reader, addressed to the output), then a few field steps with their layer
// records. The output's numbers stay within their ranges, its position
// within the item and its record's crop within the raster.
//
// A first byte 0x40 to 0x7F sends the rest to a channel pair of that
// cache's suite: the second byte picks one of the input's events (1250 to
// 1254), the pair's own (1277 to 1281) or its cache-back recorder's (1292
// to 1295), the rest is the event's data, and a few field updates follow,
// the pair's output 1 showing the input when the first byte's low bit is
// set. The input's state, the image numbers of its item and records, the
// outputs' key offsets and the recorder's mode stay within their ranges.
#include <cstdint>
#include <cstdlib>

#include <cmath>

#include "fuzz/QuietReports.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "stillstore/FrFeatureImageStoreOutput.h"
#include "stillstore/ImageStoreLink.h"
#include "stillstore/ImageStoreTovelBack.h"

namespace {

const uint16_t kEvents[] = {1271, 1272, 1273, 1274, 1275, 1276, 1279, 1290, 1291, 1254};

void fixture(CacheManager& m) {
    m.clearImages();
    {
        CListGuard g(m.getReservations());
        m.getReservations().clear();
    }
    for (uint32_t n : {1u, 2u, 3u, 10u, 11u, 40u, 9998u, 9999u}) {
        CListItemImage image(2, 60);
        image.mItemNumber = n;
        image.mValueB = n % 4;
        image.mG[0] = int16_t(10 * n);
        image.mG[2] = int16_t(5 * n);
        m.addImage(&image);
    }
    m.reserveImage(4, 20, 2, "r");
}

class FuzzOutputLinks : public CImageStoreOutputLinks {
public:
    explicit FuzzOutputLinks(CacheManager& cache) : mCache(cache) {}
    CacheManager* cacheManager(uint32_t suite) override { return suite == 0 ? &mCache : nullptr; }
    int32_t videoStandard() override { return standard; }
    bool isAspect16x9() override { return standard & 1; }
    CImageStoreFieldVideo fieldVideo() override {
        CImageStoreFieldVideo video;
        video.standard = standard;
        video.scan = uint32_t(standard == 2 ? 0 : 1 + (field & 1));
        video.fieldIdentity = (field & 2) != 0;
        return video;
    }
    bool sourceOnAir(uint16_t) override { return (field & 4) != 0; }
    uint32_t logicalStore(uint32_t store) override { return store; }
    void channelAssigned(uint32_t, int, int) override {}
    void channelReleased(int) override {}
    uint32_t deliver(CFrameMsg&) override { return kIOCSuccess; }
    int32_t standard = 3;
    uint32_t field = 0;

private:
    CacheManager& mCache;
};

bool outputInRange(CFrFeatureImageStoreOutput& o) {
    const float p = o.getPosition().get();
    bool ok = o.getDisplayImage().get() <= 9999 && o.getPresetImage().get() <= 9999 && std::isfinite(p) && p >= 1.0f &&
              p <= 9999.0f && o.getOutputStatus().get() >= 0 && o.getOutputStatus().get() <= 4;
    for (int edge = 0; edge < 4; ++edge) ok = ok && std::isfinite(o.getCrop(edge).get());
    if (CListItemImage* item = o.currentItem())
        ok = ok && (item->mItemNumber <= 9999);
    return ok;
}

void toOutput(CFrFeatureImageStoreOutput& output, FuzzOutputLinks& links, const uint8_t* data, size_t size) {
    if (size < 2) return;
    links.standard = data[1] & 3;
    if ((data[0] & 1) == 0) {
        CpiEventData event(uint16_t(1260 + data[1] % 11), output.getDID());
        event.streamDataIn(data + 2, uint32_t(size - 2));
        event.mEventID = uint16_t(1260 + data[1] % 11);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mEventData = &event;
        msg.mDataType = kMsgDataEventData;
        output.processMsg(msg);
    } else {
        CPISetData set;
        set.streamDataIn(data + 1, uint32_t(size - 1));
        set.mDeviceID = output.getDID();
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = output.getDID();
        msg.mSetData = &set;
        msg.mDataType = kMsgDataSetData;
        output.processMsg(msg);
    }
    // A few fields of play and layer records, the field's video from the
    // second byte.
    CImageStoreLayerRecord record;
    for (uint32_t field = 0; field < 3; ++field) {
        links.field = (data[1] >> 2) + field;
        output.fieldStep(field * 37u);
        output.writeLayerRecord(record, (data[1] & 0x80) != 0);
    }
    // A shown image's crop is clamped to the raster (nothing shown keeps
    // the record's defaults).
    const uint32_t lines = imagestore::fieldLines(record.mStandard), pixels = imagestore::fieldPixels(record.mStandard);
    const bool shown = record.mAge == 0;
    if (record.mImageNumber > 9999 || record.mAge < 0 ||
        (shown && (record.mCrop[CImageStoreLayerRecord::kCropTop] > lines ||
                   record.mCrop[CImageStoreLayerRecord::kCropBottom] > lines ||
                   record.mCrop[CImageStoreLayerRecord::kCropLeft] > pixels ||
                   record.mCrop[CImageStoreLayerRecord::kCropRight] > pixels)))
        __builtin_trap();
}

const uint16_t kPairEvents[] = {1250, 1251, 1252, 1253, 1254, 1277, 1278, 1279,
                                 1280, 1281, 1292, 1293, 1294, 1295};

class FuzzInputLinks : public CImageStoreInputLinks {
public:
    explicit FuzzInputLinks(CacheManager& cache) : mCache(cache) {}
    CacheManager* cacheManager(uint32_t suite) override { return suite == 0 ? &mCache : nullptr; }
    CImageStoreInputVideo video() override {
        CImageStoreInputVideo v;
        v.standard = standard;
        v.scan = standard == 2 ? 0 : 1;
        v.fieldBit = (++field & 1) != 0;
        return v;
    }
    int32_t videoStandard() override { return standard; }
    bool isAspect16x9() override { return true; }
    bool sourceShaped(uint16_t source) override { return source % 2 == 0; }
    bool sourceHasKeyType(uint16_t source) override { return source % 3 == 0; }
    int32_t standard = 3;
    uint32_t field = 0;

private:
    CacheManager& mCache;
};

class FuzzPairLinks : public CImageStorePairLinks {
public:
    bool sourceKey(uint16_t, uint16_t& keyInput, bool& isKeyed) override {
        keyInput = input;
        isKeyed = keyed;
        return true;
    }
    void setSourceKey(uint16_t, uint16_t keyInput, bool isKeyed) override {
        input = keyInput;
        keyed = isKeyed;
    }
    uint16_t input = 0;
    bool keyed = false;
};

void toPair(CFrFeatureImageStoreChannelPair& pair, FuzzOutputLinks& outputLinks, FuzzInputLinks& inputLinks,
            const uint8_t* data, size_t size) {
    if (size < 2) return;
    outputLinks.standard = inputLinks.standard = data[1] >> 6;
    const uint16_t id = kPairEvents[data[1] % (sizeof kPairEvents / sizeof kPairEvents[0])];
    const CDeviceID target = id < 1277 ? pair.getInput().getDID() : pair.getDID();
    CpiEventData event(id, target);
    if (size > 2) event.setData(data + 2, size - 2);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mTargetDID = target;
    msg.mTargetFID = pair.getFrameID();
    msg.mEventData = &event;
    msg.mDataType = kMsgDataEventData;
    pair.deliver(msg);
    pair.getOutput(1).getOutputStatus().set((data[0] & 1) ? CFrFeatureImageStoreOutput::kStatusE2E
                                                          : CFrFeatureImageStoreOutput::kStatusOwn);
    CImageStoreInputRecord input;
    CImageStoreLayerRecord a, b;
    for (int field = 0; field < 4; ++field) {
        outputLinks.field = uint32_t(field);
        pair.fieldUpdate(input, a, b);
    }
    const CFrFeatureImageStoreInput& in = pair.getInput();
    bool ok = in.getRecordStatus() <= 3 && pair.getSharedImageItem().mItemNumber <= 9999 &&
              input.mImageNumber <= 9999 && a.mImageNumber <= 9999 && b.mImageNumber <= 9999 && b.mKey <= 1;
    for (int n = 1; n <= 2; ++n) {
        const int16_t offset = pair.getOutput(n).getKeyOffset().get();
        ok = ok && offset >= -9999 && offset <= 9999;
    }
    if (CImageStoreTovelBack* recorder = pair.getTovelBack())
        ok = ok && recorder->getMode().get() <= CImageStoreTovelBack::kModeBackingUp;
    if (!ok) __builtin_trap();
}

bool numbersInRange(CKeyedListObj& list) {
    return !list.visitInOrder([](CListItem& item) { return static_cast<CListItemImage&>(item).mItemNumber > 9999; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    quietConsoleLines();
    static CStandaloneCacheLinks* links = new CStandaloneCacheLinks();
    static CacheManager* manager =
        new CacheManager(CDeviceID(kDIDCacheManager, 0, 0), CFrameID(CFrameID(), 2), links);
    static FuzzOutputLinks* outputLinks = new FuzzOutputLinks(*manager);
    static ObjMap* registry = new ObjMap();
    static CListItemImage* e2e = new CListItemImage(-1, 999);
    static CFrFeatureImageStoreOutput* output = new CFrFeatureImageStoreOutput(
        CDeviceID::makeStillStoreOutputID(CDeviceID(kDIDStillStore, 1), 1), CFrameID(CFrameID(), 10), *registry, e2e,
        outputLinks);
    static FuzzInputLinks* inputLinks = new FuzzInputLinks(*manager);
    static FuzzPairLinks* pairLinks = new FuzzPairLinks();
    static CFrFeatureImageStoreChannelPair* pair = [] {
        auto* p = new CFrFeatureImageStoreChannelPair(CDeviceID(kDIDStillStore, 2), CFrameID(CFrameID(), 11), 1, 2,
                                                      3, outputLinks, inputLinks, pairLinks);
        CFrameMsg ready;
        ready.mOpType = kIOCOpTypeIOCReadySet;
        ready.mArg[1] = 1;
        ready.mArg[2] = 0;
        p->processMsg(ready);
        return p;
    }();
    if (size == 0) return 0;
    fixture(*manager);
    if ((data[0] & 0xC0) == 0x40) {
        toPair(*pair, *outputLinks, *inputLinks, data, size);
        return 0;
    }
    if (data[0] & 0x80) {
        toOutput(*output, *outputLinks, data, size);
        if (!outputInRange(*output)) __builtin_trap();
        return 0;
    }
    CpiEventData event;
    event.streamDataIn(data + 1, uint32_t(size - 1));
    event.mEventID = kEvents[data[0] % (sizeof kEvents / sizeof kEvents[0])];
    manager->enjoyEvent(&event);
    manager->fieldUpdate();
    manager->fieldUpdate();
    while (manager->queuedEdits() > 0) manager->fieldUpdate();
    if (!numbersInRange(manager->getImages()) || !numbersInRange(manager->getReservations())) __builtin_trap();
    return 0;
}
