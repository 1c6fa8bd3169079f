#include "features/me/FrFeatureME.h"

#include <cstdio>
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

CFrFeatureME::CFrFeatureME(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid), mMutex(false, mutexName(did).c_str()) {
    mName = "CFrFeatureME";
    const uint32_t meNumber = did.getIDValue() & 0xFu;
    for (int k = 0; k < kNumKeyers; ++k)
        mKeyers[k] = new (std::nothrow) CFrFeatureKeyer(CDeviceID::makeKeyerID(did, uint32_t(k)),
                                                        CFrameID(fid, uint16_t(k + 1)), this, meNumber, uint32_t(k),
                                                        mObjMap);
    for (int b = 0; b < kNumBkgds; ++b)
        mBkgds[b] = new (std::nothrow) CFrFeatureBkgd(CDeviceID::makeBkgdID(did, uint32_t(b)), fid);
}

CFrFeatureME::~CFrFeatureME() {
    for (CFrFeatureKeyer*& keyer : mKeyers) {
        delete keyer;
        keyer = nullptr;
    }
    for (CFrFeatureBkgd*& bkgd : mBkgds) {
        delete bkgd;
        bkgd = nullptr;
    }
}

CFrFeatureKeyer* CFrFeatureME::getKeyer(int index) const {
    return index >= 0 && index < kNumKeyers ? mKeyers[index] : nullptr;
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
    return framemsg::reportUnsupportedOpType(getName());
}
