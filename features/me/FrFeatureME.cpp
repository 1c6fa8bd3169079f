#include "features/me/FrFeatureME.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "features/me/FrFeatureKeyer.h"

namespace {

std::string mutexName(const CDeviceID& did) {
    char name[32];
    std::snprintf(name, sizeof name, "MEMutex%x", did.getIDValue());
    return name;
}

}  // namespace

// Keyer k: identifier from the M/E's, frame tier k + 1.
CFrFeatureKeyer CFrFeatureME::makeKeyer(int k) {
    const CDeviceID did = getDID();
    return CFrFeatureKeyer(CDeviceID::makeKeyerID(did, uint32_t(k)), CFrameID(getFrameID(), uint16_t(k + 1)), this,
                           did.getIDValue() & 0xFu, uint32_t(k), mObjMap);
}

CFrFeatureME::CFrFeatureME(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid),
      mMutex(false, mutexName(did).c_str()),
      mKeyers{makeKeyer(0), makeKeyer(1), makeKeyer(2), makeKeyer(3), makeKeyer(4), makeKeyer(5)} {
    mName = "CFrFeatureME";
    for (int b = 0; b < kNumBkgds; ++b)
        mBkgds[b] = new (std::nothrow) CFrFeatureBkgd(CDeviceID::makeBkgdID(did, uint32_t(b)), fid);
}

CFrFeatureME::~CFrFeatureME() {
    for (CFrFeatureBkgd*& bkgd : mBkgds) {
        delete bkgd;
        bkgd = nullptr;
    }
}

CFrFeatureKeyer* CFrFeatureME::getKeyer(int index) const {
    return index >= 0 && index < kNumKeyers ? const_cast<CFrFeatureKeyer*>(&mKeyers[index]) : nullptr;
}

CFrFeatureBkgd* CFrFeatureME::getBkgd(int index) const {
    return index >= 0 && index < kNumBkgds ? mBkgds[index] : nullptr;
}

uint32_t CFrFeatureME::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureME::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == kIOCOpTypeKeyerFloat) {
        // First value the PID, second the float's bits.
        CConnectCodeRecord record;
        record.mOpType = CConnectCodeRecord::kSetKeyerFloatPID;
        record.mPID = uint16_t(msg.mArg[0]);
        std::memcpy(&record.mValue, &msg.mArg[1], sizeof record.mValue);
        doOp(record);
        return kIOCSuccess;
    }
    return framemsg::reportUnsupportedOpType(getName());
}

void CFrFeatureME::doOp(const CConnectCodeRecord& record) {
    if (record.mOpType != CConnectCodeRecord::kSetKeyerFloatPID) {
        std::cout << "CFrFeatureME::doOp called with unknown operation type" << std::endl;
        return;
    }
    for (CFrFeatureKeyer& keyer : mKeyers) keyer.doOp(record);
}
