#include "features/subfeatures/SubFeature.h"

#include <cstdio>
#include <iostream>

#include "api/cpi/FrameMsg.h"

namespace {

std::string lowerHex(const CDeviceID& did)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(did.getIDValue()));
    return text;
}

}  // namespace

CFrSubFeature::CFrSubFeature(const char* name, const char* regName, const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid), CRegMemberList(did, regName), mTextSection{regName, lowerHex(did), 0}
{
    mName = name;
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
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType != kIOCOpTypeOpActionCustom) return framemsg::reportUnsupportedOpType(getName());
    if (msg.mCustomAction == 1) return copySwap(msg, false);
    if (msg.mCustomAction == 2) return copySwap(msg, true);
    return kIOCFail;
}

CopySwapItem CFrSubFeature::copySwapItem(const CFrameMsg& msg)
{
    return CopySwapItem{this, uint16_t(msg.mArg[3]), uint32_t(uint16_t(msg.mCustomAction)), uint16_t(msg.mArg[0]),
                        uint16_t(msg.mArg[1])};
}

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
    msg.mReturnData = static_cast<CFrFeatureBase*>(this);
    msg.mReturnType = kMsgReturnFeature;
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}
