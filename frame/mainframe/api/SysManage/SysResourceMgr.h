// The system resource manager: the root of the switcher's object tree and
// the owner of every long-lived switcher object.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "frame/ReferenceStatus.h"
#include "frame/SyncObjects.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"

class CFrFeatureSuiteState;
class CFrFeatureSysState;
class CSystemConfig;
class CTaskHandshake;
class CVersionInformation;

class CSysResourceMgr : public CFrFeatureBase {
public:
    // readyHandshake: the start-up object's, signalled when the system may
    // run (not owned; may be null).
    explicit CSysResourceMgr(CTaskHandshake* readyHandshake = nullptr);
    ~CSysResourceMgr() override;

    // Tier 1 of the target picks the child (0 the root itself). A message
    // that asks for its target to be resolved gets the frame identifier of
    // the child with its target device identifier first.
    uint32_t deliver(CFrameMsg& msg) override;
    // The root's own operations: registration and custom action 125 (the
    // stored configuration is loaded: release the start-up object). Anything
    // else is not resolved yet.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The second start phase, once the stored configuration is loaded:
    // sets the IOC-ready flag.
    void startSystem();
    bool isIOCReady() const { return mIOCReady.load(); }

    // Raised once the application has finished an NV drain (event 600).
    bool isNVDrained() const { return mNVDrained.load(); }

    CSystemConfig* getSystemConfig() { return mSystemConfig; }
    CFrFeatureSysState* getSysState() { return mSysState; }
    // Null outside 0 and 1.
    CFrFeatureSuiteState* getSuiteState(int suite);
    CChassisInfoServices& getChassisInfo() { return mChassisInfo; }
    // Entry index of the system state's version table; null when absent.
    CVersionInformation* getVersionInformation(int index);

    // ---- from the frame's status monitor ----
    // One record per chassis slot.
    void setSlotTable(const CSlotStatus* slots);
    void setPowerSupplyStatus(uint16_t status);
    void setEnvironmentWords(uint16_t first, uint16_t second);
    void setReferenceStatus(CReferenceStatus status);
    // Mode 1 puts "! " and mode 2 "* " before the text (the caller's text
    // changes); target 0 or 1 shows it on that suite's status line, 2 on
    // both, anything else nowhere. Answers the target.
    int setStatusMessage(int target, std::string& text, int64_t seconds, int mode);
    // Panel message timing of both suites' hubs.
    void showMessageTiming();
    void showCplTiming() { showMessageTiming(); }

private:
    CTaskHandshake* mReadyHandshake;
    std::atomic<bool> mNVDrained{false};
    std::atomic<bool> mIOCReady{false};
    CChassisInfoServices mChassisInfo;
    CFrFeatureSysState* mSysState = nullptr;
    CSystemConfig* mSystemConfig = nullptr;
    CFrFeatureSuiteState* mSuiteState[2] = {nullptr, nullptr};
    // Children by tier (entry 0 unused).
    static constexpr uint16_t kNumTiers = 97;
    CIOCMailBox* mChildren[kNumTiers] = {};
    CFrFeatureBase* mChildObjects[kNumTiers] = {};

    void addChild(CFrFeatureBase* child);
};
