// The machine-control objects a suite hub holds as its children 3 to 5: the
// cue and the two machine-control panel managers. Neither is built yet:
// they answer registration; a panel manager takes a logical machine into
// its table when a control point acquires it (custom action 3) and gives
// it up on its release (4), answers whether its table holds a logical
// machine (custom action 26), refuses its other custom actions quietly (7),
// and its start has no task to start and answers true.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"

class CLogicalSrcMachine;
class CSystemConfig;

class CCue : public CFrFeatureBase {
public:
    CCue(const CDeviceID& did, const CFrameID& fid);
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
};

class CMachineControlPanelManager : public CFrFeatureBase {
public:
    CMachineControlPanelManager(const CDeviceID& did, const CFrameID& fid, CSystemConfig* config);
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    bool start() { return true; }
    // Which logical machines the manager holds.
    void setMachineHeld(uint16_t machine, bool held);
    bool isMachineHeld(uint16_t machine) const;
    // Whether held machine n's channel has its gang enabled.
    bool isGangEnabled(uint16_t machine) const;

    // A channel's status changes. The mappers that show them are not built
    // yet: the manager keeps only the last PID and machine and a count.
    void machineControlModeChanged(uint16_t machine, uint16_t mode);
    void variablePlaySpeedChanged(uint16_t machine, float speed);
    void shuttlePlaySpeedChanged(uint16_t machine, float speed);
    void recordEnableChanged(uint16_t machine, bool on);
    void recordCapableChanged(uint16_t machine, bool capable);
    void currentFolderChanged(uint16_t machine, const std::string& folder);
    uint16_t getLastStatusPID() const { return mLastStatusPID.load(); }
    uint16_t getLastStatusMachine() const { return mLastStatusMachine.load(); }
    uint32_t getStatusCount() const { return mStatusCount.load(); }

private:
    void statusChanged(uint16_t pid, uint16_t machine);
    std::atomic<uint16_t> mLastStatusPID{0};
    std::atomic<uint16_t> mLastStatusMachine{0};
    std::atomic<uint32_t> mStatusCount{0};
    std::atomic<uint64_t> mHeld{0};
    std::atomic<CLogicalSrcMachine*> mMachines[39] = {};
};
