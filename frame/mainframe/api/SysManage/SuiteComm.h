// A suite's communications hub: the suite's panel messages, its macro
// manager and its object-access interface.
#pragma once

#include <atomic>

#include "api/cpi/FrFeature.h"

class CFrFeatureMacroMgr;
class CSystemConfig;
class ResourceMgr;

class CSuiteComm : public CFrFeatureBase, public ObjMapBase {
public:
    CSuiteComm(const CDeviceID& did, const CFrameID& fid, ResourceMgr* router, CSystemConfig* config);
    ~CSuiteComm() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration; operation type 16 raises the abort flag of the file
    // transfer (1); custom action 1 (take the message's file-data object,
    // first value bool: taken) and 2 (free to take a file, first value
    // bool): the hub keeps no file queue yet, so it takes none and is never
    // free.
    uint32_t processMsg(CFrameMsg& msg) override;
    // File offers and free queries it was asked (custom actions 1 and 2).
    uint32_t getFileOffers() const { return mFileOffers; }

    // Whether an abort of the file transfer is pending; the hub's file-queue
    // pass takes it.
    bool isAbortRequested() const { return mAbortRequested.load(); }
    bool takeAbortRequest() { return mAbortRequested.exchange(false); }

    // The suite's macro manager; null when it could not be made.
    CFrFeatureMacroMgr* getMacroMgr() const { return mMacroMgr; }
    ObjMapBase* getObjectAccess() { return this; }
    // Starts the issue manager task and announces it; false, and nothing
    // said, while the hub has no issue manager task (none is built yet).
    bool startIssueManagerTask();
    // The two machine-control panel managers; none yet.
    void startMachinePanelManagers() {}
    // Its panel message timing; not measured yet.
    void printCplTiming() {}

private:
    CFrFeatureMacroMgr* mMacroMgr;
    std::atomic<bool> mAbortRequested{false};
    std::atomic<uint32_t> mFileOffers{0};
};
