// The system state feature: what the frame publishes about itself to the
// panels: M/E and external DPM presence, pooled resource counts, video
// reference, alarms, model text, build versions of every processor, the
// network interfaces and connected units, board slots, suite assignments
// and the EIC login of every control point. Almost every parameter is
// read-only to panels; the frame's own code writes them through the
// operations below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ParamTypes.h"
#include "emem/MemoryCheck.h"
#include "hal/ReferenceStatus.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/mainframe/api/SysManage/services/CPIDParam.h"
#include "frame/mainframe/api/SysManage/VersionInformation.h"
#include "hal/FieldTimer.h"

class CListItemPanelConnection;
class CListItemPhysicalResources;
class CSysResourceMgr;

// The EIC password (kPIDEICPassword). Panels read it (they check a login
// themselves); only the EIC password event changes it. Never printed.
extern CParamString gEICPasswordParam;

class CFrFeatureSysState : public CFrFeatureContainer {
public:
    static constexpr int kNumVersionInfos = 7;
    static constexpr uint16_t kNumCPIDs = 100;
    static constexpr int kNumResourceItems = 6;

    // Six words: reference present and locked as the first two bytes of
    // word 0, then image resolution, interlace, frame rate, pixel rate and
    // time code type.
    struct CVideoStatus {
        uint32_t mWords[6] = {0, 0, 0, 0, 0, 0};
    };
    // One chassis slot as the frame's status monitor reports it.
    struct CFrameBoardRecord {
        uint16_t mSlotCode = 0;
        uint8_t mCodeA = 0;
        uint32_t mValueC = 0;
        uint8_t mCodeB = 0;
        std::string mText1;
        std::string mText2;
    };
    // A control point's address and the timer of its EIC login.
    class CConnectionRecord {
    public:
        // Cancels the login timer unless keep is set.
        void endLogin(bool keep) {
            if (!keep) mTimer.cancel();
        }
        CFieldTimer& getTimer() { return mTimer; }
        uint32_t mAddress = 0;

    private:
        CFieldTimer mTimer;
    };

    CFrFeatureSysState(const CDeviceID& did, const CFrameID& fid, CSysResourceMgr* owner);
    ~CFrFeatureSysState() override;

    // Standard leaf routing on tier depth + 1 (tier 2): 0 is this object,
    // anything else answers 4.
    uint32_t deliver(CFrameMsg& msg) override;
    // 1 register, 3 set, 5 parameter, 6 list, 7 event object; else 6.
    uint32_t processMsg(CFrameMsg& msg) override;
    // Called under the state mutex. 8 for a PID that is no parameter here;
    // otherwise the parameter's own answer (2 for a read-only one).
    uint32_t setParamValue(CPISetData& setData);
    using CFrFeatureContainer::setParamValue;
    // The CParam of a PID, or null (Algorithms of the parameter lookup).
    CParam* getParamObject(uint16_t pid, uint32_t did, int16_t cpid);
    // List 2, 8, 9 whatever the number; 5 with number 1 or 2; else null.
    CListObj* getListObject(uint32_t listID, uint16_t listNumber, uint32_t did);
    // Event 307 addressed to this object resets the frame.
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;

    // ---- pool counts: suite 0 or 1 ----
    void setUsedCK(int suite, uint16_t count);
    void setAcquiredCK(int suite, uint16_t count);
    void setUsedTE(int suite, uint16_t count);
    void setAcquiredTE(int suite, uint16_t count);
    void setAvailCK(uint16_t count);
    void setAvailTE(uint16_t count);
    uint16_t getUsedCK(int suite) const;
    // Internal DPMs in use by a suite (0 or 1); kept, not published.
    void setUsedIDPM(int suite, uint16_t count);
    uint16_t getUsedIDPM(int suite) const { return suite == 0 || suite == 1 ? mUsedIDPM[suite] : 0; }
    // Board 1 to 4; other boards are ignored.
    void setTallyRelayBoardStatus(int board, int16_t value);
    // The hardware model's board status of M/E slot 1 to 4 (the slot's
    // board status parameter); slot 0 and others do nothing.
    void setSlotBoardStatus(uint16_t slot, bool present);

    // ---- physical resources (M/E index 0 to 4, 10 the external DPM) ----
    bool setPhysicalMEPresence(int16_t me, bool present);
    void setPhysicalEDPMPresence(int16_t index, bool present);
    uint32_t isPhysicalEDPMPresent() const { return mEDPM1Present.get() ? 1 : 0; }
    void setPhysicalResourceDID(int16_t me, uint32_t did);
    void setPhysicalResourceState(int16_t me, uint16_t state);
    uint16_t getPhysicalResourceState(int16_t me);
    std::string getPhysicalResourceName(int16_t me);
    uint16_t countPhysicalMEs();
    uint16_t countActiveMEs();
    void updateModelName();
    // Kept name of the resource manager's publication step.
    void publishMEDeviceID(int16_t me, const CDeviceID& did) { setPhysicalResourceDID(me, did.getIDValue()); }
    // The E-MEM memory check (null when it could not be made).
    CMemoryCheck* getMemoryCheck() const { return mMemoryCheck.get(); }

    // ---- from the frame's status monitor ----
    void setVideoStatus(CVideoStatus status);
    void setAlarmStatus(uint32_t word);
    // Low 16 bits power-supply bits, byte 2 all fans OK, byte 3 temperature
    // normal.
    void setFrameHealth(uint32_t word);
    // One record per chassis slot (getNumSlots of them).
    void updateFrameBoardStatus(const CFrameBoardRecord* records);
    // The status monitor's own records, turned into the forms above.
    void setSlotTable(const CSlotStatus* slots, uint16_t count);
    void setPowerSupplyStatus(uint16_t bits, uint8_t allFansOK, uint8_t temperatureNormal);
    void setEnvironmentWords(uint16_t first, uint16_t second);
    void setReferenceStatus(const CReferenceStatus& status);
    // The power-supply bits the first frame interface shows (bits 0 to 5).
    uint16_t getPowerSupplyStatus();
    const CReferenceStatus& getReferenceStatus() const { return mReferenceStatus; }

    // ---- control points ----
    // CPID 0 to 99: the address, and the access map as its login mode.
    void setControlPointAccess(uint16_t cpid, uint32_t address, uint16_t accessMap);
    // Null outside 0 to 99.
    CConnectionRecord* getConnectionRecord(uint16_t cpid) { return cpid < kNumCPIDs ? &mConnections[cpid] : nullptr; }
    // The control point's kPIDEICLoginOn (its copy, or the fallback).
    bool isEICLoggedIn(uint16_t cpid);
    // Login on: kPIDEICLoginOn true and kPIDEICLoginFailed 0; off: false
    // and 5, and the connection record ends the login. Only the control
    // point's own copies are written: the fallback is shared by all.
    void setEICLoginState(uint16_t cpid, bool on);
    // The per-control-point login parameters (for the connection-listener
    // registry until it registers them itself).
    CPIDParam<CParamBool>& getEICLoginOnParam() { return mEICLoginOn; }
    CPIDParam<CParamUInt16>& getEICLoginFailedParam() { return mEICLoginFailed; }
    CPIDParam<CParamState>& getEICLoginModeParam() { return mEICLoginMode; }
    // A connection obtains or releases its CPID: every login parameter
    // follows.
    void connectionOpened(uint16_t cpid);
    void connectionClosed(uint16_t cpid);
    // The text of kPIDEICPassword (set under the string mutex).
    static void setEICPassword(const std::string& text);
    static std::string getEICPassword();

    // Null outside 0 to 6 and for a record that could not be made.
    CVersionInformation* getVersionInformation(int cpuType) const;

    // ---- the lists ----
    void addAcquisitionInfoItem(uint32_t key, uint32_t did, uint32_t access, uint32_t logicalDID,
                                uint32_t assignability);
    void updateAcquisitionInfoItem(uint32_t key, uint32_t did, uint32_t access, uint32_t logicalDID,
                                   uint32_t assignability);
    void acquisitionInfoChanged();
    void addFrameInterfaces();
    void addPanelConnection(uint16_t cpid, uint32_t networkAddress, const char* name);
    void removePanelConnection(uint16_t cpid);

    CKeyedListObj& getPhysicalResourcesList() { return mPhysicalResources; }
    CKeyedListObj& getPanelConnectionsList() { return mPanelConnections; }
    CKeyedListObj& getFrameBoardStatusList() { return mFrameBoardStatus; }
    // Suite-assignment list 1 (every unit) or 2 (assignable units).
    CKeyedListObj* getSuiteAssignmentsList(uint16_t number);
    CMutex& getStateMutex() { return mStateMutex; }

    // The compile stamps of this module ("Dec  4 2009", "09:45:02").
    static const char* const kModuleDate;
    static const char* const kModuleTime;

protected:
    // The chassis' answer for the slot of an M/E; tests replace it.
    virtual bool isInputExpanderConfigured(int16_t me) { return mChassisInfo.isInputExpanderConfigured(me); }
    // Installed memory of at least 0x40000000 bytes carries M/E 5.
    bool hasHalfMECapability() const;

private:
    // Item index of an M/E index; -1 for one without an item.
    int resourceItem(int16_t me) const;
    void writeSuitePair(const char* what, CParamUInt16* pair[2], int suite, uint16_t count);
    // The connection-item update of a unit's setAbs (under the list mutex).
    void updateConnectionItem(CPISetData& setData);
    void registerParams();

    CParamState mVideoFrameRate;
    CParamState mSystemModel;
    CParamBool mME1Present;
    CParamBool mME2Present;
    CParamBool mME3Present;
    CParamBool mME4Present;
    CParamBool mME5Present;
    CKeyedListObj mPhysicalResources;
    CListItemPhysicalResources* mResourceItems[kNumResourceItems] = {};
    int32_t mMEToItem[kNumResourceItems] = {};
    CChassisInfoServices mChassisInfo;
    CParamState mTallyRelayBoard1Status;
    CParamState mTallyRelayBoard2Status;
    CParamState mTallyRelayBoard3Status;
    CParamState mTallyRelayBoard4Status;
    CParamUInt32 mSystemActiveMEs;
    CParamBool mEDPM1Present;
    CParamUInt32 mSystemActiveEDPMs;
    CParamPercent mMemAvail;
    // The E-MEM memory accounting; it writes kPIDMemAvail.
    std::unique_ptr<CMemoryCheck> mMemoryCheck;
    CMutex mStateMutex;
    CKeyedListObj mSuiteAssignments[2];
    CParamBool mRefSignalPresent;
    CParamBool mRefSignalLocked;
    CParamUInt16 mTimeCodeType;
    CParamState mVideoImageResolution;
    CParamState mVideoInterlace;
    CParamState mHDPixelRate;
    CParamFloat mDiagnosticHorizontalOffset;
    CParamInt16 mDiagnosticVerticalOffset;
    CParamString mModelName;
    CKeyedListObj mPanelConnections;
    CKeyedListObj mFrameBoardStatus;
    CParamUInt16 mAlarmEnableState;
    CParamUInt16 mStatusAlarms;
    CParamUInt16 mAlarmActiveLevels;
    CParamUInt16 mCKAcquiredSuite1;
    CParamUInt16 mCKAcquiredSuite2;
    CParamUInt16 mCKUsedSuite1;
    CParamUInt16 mCKUsedSuite2;
    CParamUInt16 mCKAvail;
    CParamUInt16 mTEAcquiredSuite1;
    CParamUInt16 mTEAcquiredSuite2;
    CParamUInt16 mTEUsedSuite1;
    CParamUInt16 mTEUsedSuite2;
    CParamUInt16 mTEAvail;
    CParamUInt16 mIDPMPoolUsed;
    CVersionInformation* mVersions[kNumVersionInfos] = {};
    CSysResourceMgr* mOwner;
    CConnectionRecord mConnections[kNumCPIDs];
    CPIDParam<CParamBool> mEICLoginOn;
    CPIDParam<CParamUInt16> mEICLoginFailed;
    CPIDParam<CParamState> mEICLoginMode;
    CPIDParam<CParamUInt16> mEICLoginTimeLeft;
    CPIDParam<CParamUInt16> mEICLoginTimePerSession;

    // The member parameters by PID, for the lookup.
    struct CParamEntry {
        uint16_t pid;
        CParam* param;
    };
    static constexpr int kNumMemberParams = 38;
    CParamEntry mParamTable[kNumMemberParams] = {};

    uint16_t mUsedIDPM[2] = {0, 0};
    CReferenceStatus mReferenceStatus;
};
