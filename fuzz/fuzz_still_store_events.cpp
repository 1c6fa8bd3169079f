// Still-store cache events, any bytes: read as a panel's event data, the
// first byte picking one of the cache manager's events, and given to a
// manager whose cache holds a fixed set of clips; then the two field
// updates that hand the edit over and apply it. Every cached and reserved
// image keeps a number within 0 to 9999, and the walk stays bounded
// whatever range the texts name.
#include <cstdint>
#include <cstdlib>

#include "fuzz/QuietReports.h"
#include "nv/PIEventData.h"
#include "stillstore/CacheManager.h"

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
    if (size == 0) return 0;
    fixture(*manager);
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
