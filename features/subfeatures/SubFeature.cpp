/*
 * Answers messages for leaf features and turns copy/swap requests into text saves and loads. A
 * message passes from deliver through processMsg to the shared dispatcher, which picks its target
 * from the pointers in the message form; custom actions come back to copySwapAction and copySwap.
 * The constructor names the feature itself as copy/swap target and leaves the sublevel null until
 * a subclass sets it.
 */
#include "features/subfeatures/SubFeature.h"

#include <cstdio>
#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace {

// A 32-bit identifier needs at most eight hex digits and the terminator, so the buffer has room.
// There is no prefix or padding: 0x0A01 becomes a01.
std::string lowerHex(const CDeviceID& did)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(did.getIDValue()));
    return text;
}

}  // namespace

// A type whose pointer in the form is null leaves the switch by break and gets the common answer
// at the end: a plain fail with a container, the unsupported report without one.
uint32_t processSubFeatureMsg(CFrFeatureBase& feature, CFrameMsg& msg, const CSubFeatureMsgForm& form)
{
    CFrFeatureContainer* const container = form.mContainer;
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return feature.processRegister(msg);
    case kIOCOpTypeOpActionCustom:
        if (form.mCopySwap != nullptr) return form.mCopySwap->copySwapAction(msg);
        break;
    case kIOCOpTypeIOCReadySet:
        if (form.mSublevel != nullptr) return form.mSublevel->deliver(msg);
        break;
    case kIOCOpTypeSetParam:
        if (container != nullptr) return container->setParamValue(msg);
        break;
    case kIOCOpTypeSetList:
        if (container != nullptr) return container->setListValue(msg);
        break;
    case kIOCOpTypeGetParamObject:
        if (container != nullptr) {
            msg.mResultParam =
                container->getObjMap().getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
            return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
        }
        break;
    case kIOCOpTypeGetListObject:
        if (container != nullptr) {
            msg.mResultList = container->getObjMap().findList(int16_t(msg.mArg[0]), uint16_t(msg.mArg[1]),
                                                              msg.mTargetDID, uint32_t(msg.mCPID));
            return msg.mResultList != nullptr ? kIOCSuccess : kIOCFail;
        }
        break;
    default:
        break;
    }
    if (container != nullptr) return kIOCFail;
    return framemsg::reportUnsupportedOpType(feature.getName());
}

uint32_t meNumberOf(const CFrFeatureBase& me) { return me.getDID().getIDValue() & 0xFu; }

uint32_t logicalMENumberOf(const CFrFeatureBase& me)
{
    uint32_t logical = 0;
    ResourceMgr* rm = ResourceMgr::instance();
    if (rm && rm->mapToLogicalDID(me.getDID().getIDValue(), logical)) return logical & 0xFu;
    return meNumberOf(me);
}

CFrSubFeature::CFrSubFeature(const char* name, const char* regName, const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid),
      CRegMemberList(did, regName),
      mTextSection{regName, lowerHex(did), 0},
      mMsgForm{this, nullptr, nullptr}
{
    mName = name;
    // The identifier text is held twice, in the section and in mSecondText, so setIdText has to
    // change both.
    mSecondText = mTextSection.description;
    mSection = &mTextSection;
}

void CFrSubFeature::setIdText(const std::string& text)
{
    mTextSection.description = text;
    mSecondText = text;
}

uint32_t CFrSubFeature::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrSubFeature::processMsg(CFrameMsg& msg)
{
    return processSubFeatureMsg(*this, msg, mMsgForm);
}

uint32_t CFrSubFeature::copySwapAction(CFrameMsg& msg)
{
    if (msg.mCustomAction == 1) return copySwap(msg, false);
    if (msg.mCustomAction == 2) return copySwap(msg, true);
    return kIOCFail;
}

CopySwapItem CFrSubFeature::copySwapItem(const CFrameMsg& msg)
{
    // Going through uint16_t keeps a negative action from filling the upper half with ones: -1
    // becomes 65535.
    return CopySwapItem{this, uint16_t(msg.mArg[3]), uint32_t(uint16_t(msg.mCustomAction)), uint16_t(msg.mArg[0]),
                        uint16_t(msg.mArg[1])};
}

// The stream check comes before any hook, so a refused request leaves the feature unchanged. After
// it the order is fixed: build the item, beforeCopySwap, move the text, afterCopySwap, and only
// then the message is given this feature as its answer.
uint32_t CFrSubFeature::copySwap(CFrameMsg& msg, bool load)
{
    // Without its stream the request is not ours to answer.
    if (msg.mCustomDataType != kMsgCustomTextStream || msg.mCustomData == nullptr) return kIOCFail;
    std::iostream& stream = *static_cast<std::iostream*>(msg.mCustomData);
    const CopySwapItem item = copySwapItem(msg);
    beforeCopySwap(msg, load);
    if (load) {
        copySwapLoad(stream, item);
    } else {
        copySwapSave(stream, item);
    }
    afterCopySwap(msg, load);
    // The cast picks the CFrFeatureBase part before the pointer is stored; with several base
    // classes its address may differ from this.
    msg.mReturnData = static_cast<CFrFeatureBase*>(this);
    msg.mReturnType = kMsgReturnFeature;
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}
