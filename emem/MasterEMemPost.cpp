/*
 * Packs each request into a CFrameMsg and hands it to the delivery target. The named methods only
 * choose an action number and lay out its arguments; all of them go through post(). Two outcomes
 * come back separately: the return value tells whether the message was delivered, and
 * mHandlerStatus whether the handler did the action. A caller that needs the second reads
 * getHandlerStatus() before its next post overwrites it.
 */
#include "emem/MasterEMemPost.h"

#include "api/cpi/FrameMsg.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

CMasterEMemPost::CMasterEMemPost(uint32_t suite) : mTarget(ResourceMgr::instance()), mSuite(suite) {}

uint32_t CMasterEMemPost::post(int16_t action, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, void* data,
                               void* result)
{
    // Reset first, so a post that fails cannot show the status of an earlier one that succeeded.
    mHandlerStatus = 1;
    if (mTarget == nullptr) return kIOCTargetNotResolved;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CFrFeatureMasterEMem::masterDID(mSuite);
    msg.mResolveTarget = 1;
    // The master's place in the tree when it is known: the resource manager
    // hands the message straight to it instead of resolving the identifier.
    if (const CFrFeatureMasterEMem* master = CFrFeatureMasterEMem::forSuite(mSuite)) msg.mTargetFID = master->getFrameID();
    msg.mArgType = 1;
    msg.mArg[0] = a0;
    msg.mArg[1] = a1;
    msg.mArg[2] = a2;
    msg.mArg[3] = a3;
    msg.mCustomData = data;
    if (data != nullptr) msg.mCustomDataType = kResultWordType;  // pointer data
    if (result != nullptr) {
        msg.mDataType = kResultWordType;
        // The handler writes its answer through this pointer, so the caller's variable must live
        // until deliver() returns.
        msg.mReturnData = result;
    }
    const uint32_t delivered = mTarget->deliver(msg);
    if (delivered == kIOCSuccess) mHandlerStatus = msg.mHandlerStatus;
    return delivered;
}

uint32_t CMasterEMemPost::postLevelMapAction0(uint16_t value, bool first, bool second)
{
    // The third word stays 0: value 5 with only second set is sent as 5, 0, 0, 1.
    return post(kLevelMap0, value, first ? 1 : 0, 0, second ? 1 : 0);
}

uint32_t CMasterEMemPost::postSublevelAssign(const CDeviceID& sublevel)
{
    return post(kSublevelAssign, sublevel.getIDValue());
}

uint32_t CMasterEMemPost::postSublevelRelease(const CDeviceID& sublevel)
{
    return post(kSublevelRelease, sublevel.getIDValue());
}

uint32_t CMasterEMemPost::postMELevelAction6(const CDeviceID& me) { return post(kMELevel6, me.getIDValue()); }
uint32_t CMasterEMemPost::postMELevelAction7(const CDeviceID& me) { return post(kMELevel7, me.getIDValue()); }

CEMemLevel* CMasterEMemPost::findLevelForSublevel(uint32_t levelID, const CDeviceID& feature)
{
    if (levelID >= CFrFeatureMasterEMem::kLevelCount) return nullptr;
    // Starts as null, so a handler that is reached but writes no level also gives null.
    CEMemLevel* level = nullptr;
    if (post(kFindLevel, levelID, feature.getIDValue(), 0, 0, nullptr, &level) != kIOCSuccess) return nullptr;
    return level;
}

uint32_t CMasterEMemPost::postLevelMapAction10(uint16_t value) { return post(kLevelMap10, value); }
uint32_t CMasterEMemPost::postLevelMapAction11(uint16_t value) { return post(kLevelMap11, value); }

uint32_t CMasterEMemPost::postMEGroupAction12(CEMemTimelineLevel* group)
{
    // The group travels as the data pointer and the four argument words stay 0.
    return post(kMEGroupAssign, 0, 0, 0, 0, group);
}

uint32_t CMasterEMemPost::postMEGroupAction13(CEMemTimelineLevel* group)
{
    return post(kMEGroupRelease, 0, 0, 0, 0, group);
}

uint32_t CMasterEMemPost::postMELevelAction14(const CDeviceID& me) { return post(kMELevel14, me.getIDValue(), 2, 0, 6); }
uint32_t CMasterEMemPost::postMELevelAction15(const CDeviceID& me) { return post(kMELevel15, me.getIDValue()); }

uint32_t CMasterEMemPost::postMappedSublevelsAction16(const CDeviceID& definition)
{
    // The words after the identifier are fixed here; callers cannot choose them.
    return post(kMappedSublevels16, definition.getIDValue(), 3, 6, 3);
}

uint32_t CMasterEMemPost::postMEAction17(uint16_t value) { return post(kME17, value); }
uint32_t CMasterEMemPost::postMEAction18(uint16_t value) { return post(kME18, value); }
