// The pool of logical source machines: which machine serves which source,
// and the 38 logical machines as its children. No machine protocol runs
// yet: a logical machine keeps the configuration its source machine
// configuration hands it and creates no machine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"

class CLogicalSrcMachine : public CFrFeatureBase {
public:
    // Machine n (1 to 38): kDIDMachine (2, n, 0) at tier n of the pool.
    CLogicalSrcMachine(uint16_t machine, const CFrameID& poolFID);

    uint32_t deliver(CFrameMsg& msg) override;
    // Register; op 2 and custom actions 0 to 2 answer 1; others 7, silently.
    uint32_t processMsg(CFrameMsg& msg) override;
    // What the last custom action 0 to 2 handed over (null none).
    void* getConfiguration() const { return mConfiguration.load(); }
    // The last custom action 0 to 2 and the bool of its second value (the
    // partial-load flag, or the enable of action 2); -1 before any.
    int16_t getLastAction() const { return mLastAction.load(); }
    bool getLastValue() const { return mLastValue.load(); }
    uint32_t getActionCount() const { return mActions.load(); }

private:
    std::atomic<void*> mConfiguration{nullptr};
    std::atomic<int16_t> mLastAction{-1};
    std::atomic<bool> mLastValue{false};
    std::atomic<uint32_t> mActions{0};
};

class CFrFeatureSrcMachinePool : public CFrFeatureBase {
public:
    static constexpr uint16_t kNumMachines = 38;

    CFrFeatureSrcMachinePool(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureSrcMachinePool() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Register, and custom action 0: machine m (first value) now serves
    // source n (second value, 0 none).
    uint32_t processMsg(CFrameMsg& msg) override;

    // The source machine 1 to 38 serves; 0 none or another number.
    uint16_t getMachineSource(uint16_t machine) const;
    CLogicalSrcMachine* getMachine(uint16_t machine) const;

private:
    std::unique_ptr<CLogicalSrcMachine> mMachines[kNumMachines + 1];
    CIOCMailBox* mTiers[kNumMachines + 1] = {};
    std::atomic<uint16_t> mMachineSource[kNumMachines + 1] = {};
};
