#include <cstring>
#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ObjMap.h"
#include "config/SystemConfig.h"
#include "nv/PISetData.h"

const uint16_t CSystemOptions::kProductionCropPIDs[kNumProductionCrops] = {
    kPIDTEProductionCropLeftPos,      kPIDTEProductionCropRightPos,      kPIDTEProductionCropTopPos,
    kPIDTEProductionCropBottomPos,    kPIDTEProductionCropLeftPos16by9,  kPIDTEProductionCropRightPos16by9,
    kPIDTEProductionCropTopPos16by9,  kPIDTEProductionCropBottomPos16by9,
};

const float CSystemOptions::kProductionCropLimits[16] = {
    4.0677967f, -4.0677967f, 3.0375f, -3.0375f, 16.410257f, -16.410257f, 9.2307692f, -9.2307692f,
    4.0f,       -4.0f,       3.0f,    -3.0f,    16.0f,      -16.0f,      9.0f,       -9.0f,
};

namespace {

// Crop i (table order) lies on the horizontal extent for left and right,
// the vertical one for top and bottom; a crop may reach a little beyond the
// raster, 0.25 in 4:3 and 0.5 in 16:9.
float cropExtent(int i) { return CSystemOptions::kProductionCropLimits[(i / 4) * 4 + ((i % 4) / 2) * 2]; }
float cropMargin(int i) { return i < 4 ? 0.25f : 0.5f; }
// Left and bottom take the negative default.
float cropDefault(int i) {
    const float magnitude = CSystemOptions::kProductionCropLimits[8 + (i / 4) * 4 + ((i % 4) / 2) * 2];
    return (i % 4 == 0 || i % 4 == 3) ? -magnitude : magnitude;
}

int cropIndex(uint16_t pid) {
    for (int i = 0; i < CSystemOptions::kNumProductionCrops; ++i)
        if (CSystemOptions::kProductionCropPIDs[i] == pid) return i;
    return -1;
}

}  // namespace

CSystemOptions::CSystemOptions() {
    for (int i = 0; i < kNumProductionCrops; ++i) {
        const double reach = double(cropExtent(i)) + double(cropMargin(i));
        mProductionCrops[i].reset(
            new CParamFloat(kProductionCropPIDs[i], false, cropDefault(i), float(-reach), float(reach)));
    }
}

CSystemOptions::~CSystemOptions() {
    if (mRegistry == nullptr) return;
    for (uint16_t pid : kProductionCropPIDs) mRegistry->unregisterObj(pid, mRegisteredDID);
}

void CSystemOptions::registerParams(ObjMap& registry, const CDeviceID& did) {
    if (mRegistry != nullptr) return;
    mRegistry = &registry;
    mRegisteredDID = did;
    for (auto& crop : mProductionCrops) registry.registerFeatureObj(did, crop.get(), this);
}

CParamFloat* CSystemOptions::getProductionCropParam(uint16_t pid) {
    const int i = cropIndex(pid);
    return i < 0 ? nullptr : mProductionCrops[i].get();
}

uint16_t CSystemOptions::applyCrop(CPISetData* setData, uint16_t (CAppObj::*op)(CPISetData*)) {
    CParamFloat* crop = setData == nullptr ? nullptr : getProductionCropParam(setData->getPID());
    if (crop == nullptr) return 0;
    (crop->*op)(setData);
    sendFloatToAllKeyers(setData->getPID(), crop->get());
    return 0;
}

uint16_t CSystemOptions::setAbs(CPISetData* setData) { return applyCrop(setData, &CAppObj::setAbs); }

uint16_t CSystemOptions::setRel(CPISetData* setData) { return applyCrop(setData, &CAppObj::setRel); }

uint16_t CSystemOptions::setToFactoryDefault(CPISetData* setData) {
    return applyCrop(setData, &CAppObj::setToFactoryDefault);
}

void CSystemOptions::sendFloatToAllKeyers(uint16_t pid, float value) {
    CMsgDeliveryIface* router = mRouter.load(std::memory_order_relaxed);
    for (uint32_t me = 0; me <= 4; ++me) {
        // A fresh message each time: routing fills in the frame path.
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeKeyerFloat;
        msg.mArg[0] = pid;
        std::memcpy(&msg.mArg[1], &value, sizeof value);
        msg.mResolveTarget = 1;
        msg.mTargetDID = CDeviceID(kDIDME, me, 0, 0, 0);
        if (router != nullptr && router->deliver(msg) == kIOCSuccess) continue;
        std::cout << "IOC deliver Error CSystemOptions::sendFloatToAllKeyers DID = " << std::hex
                  << msg.mTargetDID.getIDValue() << std::dec << std::endl;
    }
}

void CSystemOptions::sendProductionCrops() {
    for (int i = 0; i < kNumProductionCrops; ++i) sendFloatToAllKeyers(kProductionCropPIDs[i], mProductionCrops[i]->get());
}
