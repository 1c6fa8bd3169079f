// The chassis: its boards, their monitoring and the control-processor start.
#pragma once

#include <mutex>
#include <vector>

#include "hal/ReferenceStatus.h"

class CVirtualBoard;

class CVirtualChassis {
public:
    virtual ~CVirtualChassis() = default;
    // Under the chassis lock: every board's monitoring, then the chassis'.
    void monitorBoards();
    // Under the chassis lock: keeps a copy and hands it to every board.
    void setReferenceStatus(const CReferenceStatus* status);
    CReferenceStatus getReferenceStatus() const;
    int monitorPasses() const { return mMonitorPasses; }

protected:
    virtual void monitorChassis() {}
    mutable std::recursive_mutex mLock;
    std::vector<CVirtualBoard*> mBoards;
    CReferenceStatus mReference;
    int mMonitorPasses = 0;
};

class CCorvantaChassis : public CVirtualChassis {
public:
    // The chassis object, or null.
    static CCorvantaChassis* createInstance();
    // PCI scan, board detection and FPGA loading; true on success.
    bool startControlProcessor();

    // Test hooks.
    static bool sFailCreate;
    static bool sFailControlProcessor;

private:
    CCorvantaChassis();
};
