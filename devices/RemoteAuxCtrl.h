// The serial remote aux controller.
#pragma once

#include "api/cpi/FrFeature.h"
#include <atomic>

#include "frame/runtime/Thread.h"

class CSystemConfig;

class CRemoteAuxCtrl : public CFrFeatureBase {
public:
    CRemoteAuxCtrl(const CDeviceID& did, const CFrameID& fid, CSystemConfig* config);
    ~CRemoteAuxCtrl() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The per-field routine.
    void fieldRoutine() {}
    // Whether the controller's serial task runs; the field task drives it
    // only then. Off until that task exists.
    bool isEnabled() const { return false; }
    // Wakes the controller's task for a field.
    void pulseEvent() {}

    // "RemoteAuxIO": no serial protocol runs in it yet; it waits for its
    // stop.
    class CRemoteAuxIOTask : public CTask {
    public:
        CRemoteAuxIOTask();
        ~CRemoteAuxIOTask() override;
        void run() override;

    private:
        std::atomic<bool> mQuit{false};
    };
    CTask& getTask() { return mTask; }

private:
    CRemoteAuxIOTask mTask;
};
