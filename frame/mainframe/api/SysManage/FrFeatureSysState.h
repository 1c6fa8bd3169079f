// The system state feature: what the frame publishes about itself to the
// panels (board slots, power supplies, video reference, build versions).
#pragma once

#include <cstdint>
#include <vector>

#include "api/cpi/FrFeature.h"
#include "frame/ReferenceStatus.h"
#include "frame/mainframe/api/SysManage/VersionInformation.h"

class CSysResourceMgr;

class CFrFeatureSysState : public CFrFeatureContainer {
public:
    // Processors 0 to 6.
    static constexpr int kNumVersionInfos = 7;

    CFrFeatureSysState(const CDeviceID& did, const CFrameID& fid, CSysResourceMgr* resourceMgr);
    ~CFrFeatureSysState() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Null outside 0 to 6.
    CVersionInformation* getVersionInformation(int index);

    void setSlotTable(const CSlotStatus* slots, uint16_t count);
    void setPowerSupplyStatus(uint16_t status) { mPowerSupplyStatus = status; }
    void setEnvironmentWords(uint16_t first, uint16_t second);
    void setReferenceStatus(const CReferenceStatus& status) { mReferenceStatus = status; }
    // Chroma keyers and internal DPMs in use by a suite (0 or 1); another
    // suite prints "CFrFeatureSysState::setUsedCK called with invalid suite
    // number <n>" (setUsedIDPM likewise) and changes nothing.
    void setUsedCK(int suite, uint16_t count);
    void setUsedIDPM(int suite, uint16_t count);
    uint16_t getUsedCK(int suite) const { return suite == 0 || suite == 1 ? mUsedCK[suite] : 0; }
    uint16_t getUsedIDPM(int suite) const { return suite == 0 || suite == 1 ? mUsedIDPM[suite] : 0; }
    // Publishes the device identifier of an M/E (0 to 4, 10 the external DPM).
    void publishMEDeviceID(int16_t me, const CDeviceID& did);

    const std::vector<CSlotStatus>& getSlotTable() const { return mSlots; }
    uint16_t getPowerSupplyStatus() const { return mPowerSupplyStatus; }
    uint16_t getEnvironmentWord(int index) const { return mEnvironment[index == 0 ? 0 : 1]; }
    const CReferenceStatus& getReferenceStatus() const { return mReferenceStatus; }

private:
    CVersionInformation mVersions[kNumVersionInfos];
    std::vector<CSlotStatus> mSlots;
    uint16_t mPowerSupplyStatus = 0;
    uint16_t mEnvironment[2] = {0, 0};
    CReferenceStatus mReferenceStatus;
    uint16_t mUsedCK[2] = {0, 0};
    uint16_t mUsedIDPM[2] = {0, 0};
};
