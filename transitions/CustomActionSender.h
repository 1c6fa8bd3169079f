// Custom actions one feature sends another: copy/swap saves and loads with
// their values, the re-entry question to an M/E, and notifications without
// values. Delivered through the
// frame's message router (the resource manager facade in the running
// program) on the caller's thread; the directory resolves the target's frame
// identifier from its device identifier.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "api/cpi/MsgDeliveryIface.h"

class CFrameMsg;
class CFrFeatureBase;

// The copy/swap stream of the message being handled, passed on as it came.
struct CopySwapContext {
    void* data = nullptr;
    uint32_t type = 0;
};

class CCustomActionSender {
public:
    // router null: the resource manager facade at the time of sending
    // (nothing is sent while there is none).
    explicit CCustomActionSender(CMsgDeliveryIface* router = nullptr) : mRouter(router) {}
    virtual ~CCustomActionSender() = default;

    // The copy/swap save and load requests; both are deliverCustomActionMsg,
    // the action code makes the difference.
    virtual CFrFeatureBase* sendSaveRequest(const CDeviceID& target, const CopySwapContext& context, int16_t surface,
                                            uint32_t value1, uint32_t value3, uint32_t value2, int16_t action) const
    {
        return deliverCustomActionMsg(target, context, surface, value1, value3, value2, action);
    }
    virtual CFrFeatureBase* sendLoadRequest(const CDeviceID& target, const CopySwapContext& context, int16_t surface,
                                            uint32_t value1, uint32_t value3, uint32_t value2, int16_t action) const
    {
        return deliverCustomActionMsg(target, context, surface, value1, value3, value2, action);
    }

    // Op 9 with values 1, 2 and 3 (data type 1), the context and the
    // surface, sender -1. The answering feature when its reply word is 0 and
    // its result is a feature; otherwise null.
    CFrFeatureBase* deliverCustomActionMsg(const CDeviceID& target, const CopySwapContext& context, int16_t surface,
                                           uint32_t value1, uint32_t value3, uint32_t value2, int16_t action) const;
    // Action 5 to M/E meIndexA: true when it does not use the output of
    // M/E meIndexB. Only an answer marked as a bool by a handler that took
    // the question counts: an undeliverable question is a conflict (false).
    bool queryReentry(uint32_t meIndexA, uint16_t meIndexB, int16_t surface) const;
    // Op 9 without values from the sender; the answer is not looked at.
    void deliverCustomActionMsgFrom(const CDeviceID& target, const CopySwapContext& context, int16_t surface,
                                    int16_t action, const CDeviceID& sender) const;

    void setRouter(CMsgDeliveryIface* router) { mRouter = router; }

private:
    CMsgDeliveryIface* router() const;

    CMsgDeliveryIface* mRouter;
};
