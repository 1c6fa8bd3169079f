// The messages that features, sublevels, M/E groups and the sublevel map
// send to their suite's master E-MEM: one custom-action message each (op
// type 9), delivered at once on the caller's thread. Failures are handed
// back; the queries answer null (0) when the delivery failed.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "api/cpi/MsgDeliveryIface.h"

class CEMemLevel;
class CEMemTimelineLevel;

class CMasterEMemPost {
public:
    // The result word of a query: data type 11.
    static constexpr uint32_t kResultWordType = 11;
    enum eAction : int16_t {
        kLevelMap0 = 0,
        kSublevelAssign = 1,
        kSublevelRelease = 2,
        kMELevel6 = 6,
        kMELevel7 = 7,
        kFindLevel = 8,
        kLevelMap10 = 10,
        kLevelMap11 = 11,
        kMEGroupAssign = 12,
        kMEGroupRelease = 13,
        kMELevel14 = 14,
        kMELevel15 = 15,
        kMappedSublevels16 = 16,
        kME17 = 17,
        kME18 = 18,
    };

    // Through the resource manager facade (none: every post fails with
    // kIOCTargetNotResolved).
    explicit CMasterEMemPost(uint32_t suite);
    CMasterEMemPost(CMsgDeliveryIface* target, uint32_t suite) : mTarget(target), mSuite(suite) {}

    uint32_t postLevelMapAction0(uint16_t value, bool first, bool second);
    uint32_t postSublevelAssign(const CDeviceID& sublevel);
    uint32_t postSublevelRelease(const CDeviceID& sublevel);
    uint32_t postMELevelAction6(const CDeviceID& me);
    uint32_t postMELevelAction7(const CDeviceID& me);
    // The master's level for the identifier; null for identifiers beyond
    // 30 (the master is not asked) and when the delivery failed.
    CEMemLevel* findLevelForSublevel(uint32_t levelID, const CDeviceID& feature);
    uint32_t postLevelMapAction10(uint16_t value);
    uint32_t postLevelMapAction11(uint16_t value);
    uint32_t postMEGroupAction12(CEMemTimelineLevel* group);
    uint32_t postMEGroupAction13(CEMemTimelineLevel* group);
    uint32_t postMELevelAction14(const CDeviceID& me);
    uint32_t postMELevelAction15(const CDeviceID& me);
    uint32_t postMappedSublevelsAction16(const CDeviceID& definition);
    uint32_t postMEAction17(uint16_t value);
    uint32_t postMEAction18(uint16_t value);
    // The master's handler status of the last delivered post: 0 when it did
    // the action, 1 when it refused it (a delivery that failed leaves 1).
    uint32_t getHandlerStatus() const { return mHandlerStatus; }

private:
    uint32_t post(int16_t action, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0,
                  void* data = nullptr, void* result = nullptr);

    CMsgDeliveryIface* mTarget;
    uint32_t mSuite;
    uint32_t mHandlerStatus = 1;
};
