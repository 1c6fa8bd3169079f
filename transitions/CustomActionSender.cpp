/*
 * Builds custom-action messages, hands them to a router and reads the reply out of the same
 * message once deliver returns. The three senders share prepare for the addressing fields and then
 * add their own argument type, values and check of the answer. With no router to be had they give
 * up before building a message.
 */
#include "transitions/CustomActionSender.h"

#include "api/cpi/FrameMsg.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace {

// The M/E's "do you use that M/E's output" question.
constexpr int16_t kActionReentryQuery = 5;

// Sets neither argument type nor values: a sender that carries values adds both after this call.
void prepare(CFrameMsg& msg, const CDeviceID& target, const CopySwapContext& context, int16_t surface,
             int16_t action, const CDeviceID& sender)
{
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mTargetDID = target;
    msg.mSenderDID = sender;
    msg.mLogicalSenderDID = CDeviceID();
    msg.mCPID = surface;
    msg.mCustomAction = action;
    msg.mCustomData = context.data;
    msg.mCustomDataType = context.type;
    msg.mResolveTarget = 1;
}

}  // namespace

CMsgDeliveryIface* CCustomActionSender::router() const
{
    // Looked up at each send, so a resource manager created after this object is still found.
    return mRouter != nullptr ? mRouter : ResourceMgr::instance();
}

CFrFeatureBase* CCustomActionSender::deliverCustomActionMsg(const CDeviceID& target, const CopySwapContext& context,
                                                            int16_t surface, uint32_t value1, uint32_t value3,
                                                            uint32_t value2, int16_t action) const
{
    CMsgDeliveryIface* to = router();
    if (to == nullptr) return nullptr;
    CFrameMsg msg;
    prepare(msg, target, context, surface, action, CDeviceID(0xFFFFFFFFu));
    msg.mArgType = kMsgArgTypeRequest;
    msg.mArg[0] = value1;
    // Value 2 is split into 16-bit halves: 0x00012345 goes out as 0x2345 in slot 1 and 0x0001 in
    // slot 2, which puts value 3 in slot 3.
    msg.mArg[1] = value2 & 0xFFFFu;
    msg.mArg[2] = value2 >> 16;
    msg.mArg[3] = value3;
    // The routing result says nothing the answer does not.
    (void)to->deliver(msg);
    if (msg.mHandlerStatus != 0 || msg.mReturnType != kMsgReturnFeature) return nullptr;
    return static_cast<CFrFeatureBase*>(msg.mReturnData);
}

bool CCustomActionSender::queryReentry(uint32_t meIndexA, uint16_t meIndexB, int16_t surface) const
{
    CMsgDeliveryIface* to = router();
    if (to == nullptr) return false;
    CFrameMsg msg;
    prepare(msg, CDeviceID(kDIDME, meIndexA & 0xFu, 0, 0, 0), CopySwapContext{}, surface, kActionReentryQuery,
            CDeviceID(0xFFFFFFFFu));
    msg.mArgType = kMsgArgTypeQuery;
    msg.mArg[0] = meIndexB;
    (void)to->deliver(msg);
    // Nobody answered unless the handler marked its answer.
    if (msg.mHandlerStatus != 0 || msg.mArgType != kMsgArgTypeBool) return false;
    // The M/E answers whether it does use the output, so the result is inverted: a low byte of 0
    // gives true.
    return (msg.mArg[0] & 0xFFu) == 0;
}

void CCustomActionSender::deliverCustomActionMsgFrom(const CDeviceID& target, const CopySwapContext& context,
                                                     int16_t surface, int16_t action, const CDeviceID& sender) const
{
    CMsgDeliveryIface* to = router();
    if (to == nullptr) return;
    CFrameMsg msg;
    prepare(msg, target, context, surface, action, sender);
    (void)to->deliver(msg);
}
