#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"

#include <iostream>

CFrFeatureSysState::CFrFeatureSysState(const CDeviceID& did, const CFrameID& fid, CSysResourceMgr*)
    : CFrFeatureContainer(did, fid) {
    mName = "CFrFeatureSysState";
}

CFrFeatureSysState::~CFrFeatureSysState() = default;

uint32_t CFrFeatureSysState::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureSysState::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

CVersionInformation* CFrFeatureSysState::getVersionInformation(int index) {
    return index >= 0 && index < kNumVersionInfos ? &mVersions[index] : nullptr;
}

void CFrFeatureSysState::setSlotTable(const CSlotStatus* slots, uint16_t count) {
    if (!slots) return;
    mSlots.assign(slots, slots + count);
}

void CFrFeatureSysState::setEnvironmentWords(uint16_t first, uint16_t second) {
    mEnvironment[0] = first;
    mEnvironment[1] = second;
}

void CFrFeatureSysState::publishMEDeviceID(int16_t, const CDeviceID&) {}

void CFrFeatureSysState::setUsedCK(int suite, uint16_t count) {
    if (suite != 0 && suite != 1) {
        std::cout << "CFrFeatureSysState::setUsedCK called with invalid suite number " << suite << std::endl;
        return;
    }
    mUsedCK[suite] = count;
}

void CFrFeatureSysState::setUsedIDPM(int suite, uint16_t count) {
    if (suite != 0 && suite != 1) {
        std::cout << "CFrFeatureSysState::setUsedIDPM called with invalid suite number " << suite << std::endl;
        return;
    }
    mUsedIDPM[suite] = count;
}
