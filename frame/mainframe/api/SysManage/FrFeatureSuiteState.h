// A suite's state feature: what the suite's panels display and act on that
// no other feature owns: the progress of the suite's file operations (one
// disk status per kind of stored file), the status of the suite's last
// resource request, the hold-inputs switch and two texts, the status message
// and the disk status message. The texts are kept per connected control
// point, so a text can go to every panel of the suite or to one; each
// returns to the empty text by itself after its display time. The suite
// state also owns the suite's preview bus, its only child.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamCPIDString.h"
#include "api/cpi/ParamStateCounted.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/services/CPIDParam.h"

class CFrFeaturePreviewBus;

class CFrFeatureSuiteState : public CFrFeatureBase {
public:
    static constexpr int kNumDiskStatuses = 14;
    // A disk status set to this by a panel aborts that kind of file
    // operation.
    static constexpr int16_t kDiskStatusAbort = 5;
    static constexpr int16_t kDiskStatusIdle = 4;
    // No file kind: the status aborts nothing.
    static constexpr int32_t kNoFileKind = -1;

    // One disk status: its PID, the custom action that sets it, the file
    // kind whose queued jobs a panel's abort drops, and whether custom
    // action 0 sets it.
    struct DiskStatusRow {
        uint16_t pid;
        int16_t action;
        int32_t fileKind;
        bool inActionZero;
    };
    // In construction order.
    static const DiskStatusRow kDiskStatusRows[kNumDiskStatuses];

    // did: kDIDSystem sub-kind 2 with the suite field (0 suite 1, 1 suite 2).
    // The text copies follow the connections of the resource manager's
    // registry (the facade's when none is given; none without a facade).
    CFrFeatureSuiteState(const CDeviceID& did, const CFrameID& fid);
    CFrFeatureSuiteState(const CDeviceID& did, const CFrameID& fid, CConnectionListenerRegistry* registry);
    ~CFrFeatureSuiteState() override;

    // Tier routing over two children: 0 this object, 1 the preview bus.
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;

    // ---- set commands: 0xFFFF when the PID is not handled here ----
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;
    // Dispatches by the set command: 1 handled, 0 not (an unknown command
    // is reported).
    uint32_t setParamValue(CPISetData* setData);

    // The parameter of that PID as that control point sees it; null for a
    // PID that is not answered here.
    CParam* getParamObject(uint16_t pid, uint32_t deviceValue, int16_t cpid);

    // kPIDSuiteAssignStatus: the outcome of the suite's last resource
    // request, wrapped into its range.
    void setSuiteAssignStatus(uint16_t status);
    uint16_t getSuiteAssignStatus() const;

    // The texts. A duration above 0 seconds gives the copies that display
    // time; 0 or less keeps the display time each copy has.
    void setStatusMessageForAll(const std::string& text, int64_t seconds);
    void setStatusMessageForCPID(int16_t cpid, const std::string& text, int64_t seconds);
    void setDiskStatusMessageForAll(const std::string& text, int64_t seconds);
    void setDiskStatusMessageForCPID(int16_t cpid, const std::string& text, int64_t seconds);

    // Custom action 0: the value into every disk status marked for it.
    void setAllDiskStatus(int16_t value);
    // Tells the suite's hub to abort its file transfer and has the file
    // operations manager drop its queued jobs of that kind for this suite.
    void abortFileOperations(int32_t fileKind);

    // The file operations manager's posts, by message to suite 1's state.
    static void postDiskStatusMessage(const CDeviceID& sender, const std::string& text, uint32_t durationLow,
                                      uint32_t durationHigh);
    static void postDiskStatusMessageForCPID(int16_t cpid, const std::string& text, uint32_t durationLow,
                                             uint32_t durationHigh);

    // ---- reading ----
    // 0 suite 1, 1 suite 2.
    uint32_t getSuite() const { return mSuite; }
    bool getHoldInputs() const { return mHoldInputs.get(); }
    // The disk status of that PID; -1 for another PID.
    int16_t getDiskStatus(uint16_t pid) const;
    CFrFeaturePreviewBus* getPreviewBus() const { return mPreviewBus.get(); }
    CPIDParam<CParamCPIDString>& getStatusMessageParam() { return mStatusMessage; }
    CPIDParam<CParamCPIDString>& getDiskStatusMessageParam() { return mDiskStatusMessage; }
    CMutex& getMutex() { return mMutex; }
    // The text and duration last posted for every panel (what the status
    // line shows on a panel that has been connected since).
    std::string getStatusMessage() const;
    int64_t getStatusSeconds() const;
    // The frame identifiers that descendants registered with.
    size_t getSubMapSize() const { return mSubMap.size(); }

private:
    // Index into kDiskStatusRows of a PID or custom action; -1 when none.
    static int diskStatusIndexOfPID(uint16_t pid);
    static int diskStatusIndexOfAction(int16_t action);

    uint32_t processCustomAction(CFrameMsg& msg);
    uint32_t routeBySubMap(CFrameMsg& msg);
    // An identifier already present keeps its first frame identifier.
    void addSubMapEntry(const CDeviceID& did, const CFrameID& fid);
    void setText(CPIDParam<CParamCPIDString>& member, bool forAll, int16_t cpid, const std::string& text,
                 int64_t seconds);

    uint32_t mSuite = 0;
    CPIDParam<CParamCPIDString> mDiskStatusMessage;
    CPIDParam<CParamCPIDString> mStatusMessage;
    std::unique_ptr<CParamStateCounted> mDiskStatus[kNumDiskStatuses];
    CParamStateCounted mSuiteAssignStatus;
    CParamBool mHoldInputs;
    std::unique_ptr<CFrFeaturePreviewBus> mPreviewBus;
    // Index 0 is this object; index 1 the preview bus (null when it could
    // not be made).
    CIOCMailBox* mChildren[2] = {nullptr, nullptr};
    std::map<uint32_t, CFrameID> mSubMap;
    CMutex mMutex;
    // The file kind whose abort a panel set asked for; carried out once the
    // mutex is released.
    int32_t mPendingAbort = kNoFileKind;
    std::string mLastTextForAll;
    int64_t mLastSecondsForAll = 0;
};
