// One peripheral-bus device as the switcher sees it: a register-capable
// feature whose keyframe sublevel ("PBus") stores per E-MEM register which
// commands its peripheral gets when the register is learned or recalled or
// a running effect passes its keyframe: a learn or recall of a peripheral
// register, and up to 16 trigger points. The commands go to the protocol
// task of the channel the device is attached to, carrying the device's bus
// address as the bit of the command's mask.
//
// E-MEM values are learned and recalled whatever the state; commands flow
// only while the suite profile enables the device and it is attached.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemSublevel.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"

class PBus2Protocol;

// The operations the bus's features answer as every container does
// (registration, sets, object and event lookups): true with the result in
// `result`, false for any other operation.
bool pbusContainerOp(CFrFeatureContainer& feature, CFrameMsg& msg, uint32_t& result);

// What the device reaches outside itself: the resource manager's facade,
// unless a test installs its own.
class CPBus2DeviceLinks {
public:
    virtual ~CPBus2DeviceLinks() = default;
    virtual uint32_t deliver(CFrameMsg& msg);
    virtual bool mapToLogicalDID(uint32_t did, uint32_t& logical);
};

// A trigger's enable, a panel setting: a trigger goes out only while it
// is on.
class CPBus2Trigger : public CFrFeatureXmlBase {
public:
    CPBus2Trigger(const CDeviceID& did, ObjMap& registry, CAppObj* owner);
    ~CPBus2Trigger() override;
    CPBus2Trigger(const CPBus2Trigger&) = delete;
    CPBus2Trigger& operator=(const CPBus2Trigger&) = delete;
    void writeXml(CNVXmlNodeRef) override {}
    void readXml(CNVXmlNodeRef) override {}
    CParamBool& getEnable() { return mEnable; }

private:
    ObjMap& mRegistry;
    CParamBool mEnable;
};

class CFrFeaturePBus2 : public CFrFeatureContainer, public CSublevelFeatureIface {
public:
    static constexpr uint16_t kSublevelType = 2;
    static constexpr int kNumTriggers = 16;
    static constexpr uint16_t kFireEvent = 2;
    static constexpr uint16_t kLearnEvent = 142;
    static constexpr uint16_t kRecallEvent = 143;
    static constexpr int16_t kActionDeviceEnable = 5199;

    // did: kDIDPBus2Device (n, 0), n 0 to 7; configID: kDIDPBus2DeviceConfig
    // (n, 0, 0).
    CFrFeaturePBus2(const CDeviceID& did, const CFrameID& fid, const CDeviceID& configID);
    ~CFrFeaturePBus2() override;
    CFrFeaturePBus2(const CFrFeaturePBus2&) = delete;
    CFrFeaturePBus2& operator=(const CFrFeaturePBus2&) = delete;

    // Null: the resource manager again.
    static void setLinks(CPBus2DeviceLinks* links);

    // Tier 1 is the sublevel.
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // 2 fires the triggers that are on, 142 learns and 143 recalls the
    // peripheral register; others are ignored.
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;

    // Null detaches. The task's count of attached devices follows.
    void attachProtocol(PBus2Protocol* task);
    bool isAttached() const { return mProtocol.load() != nullptr; }
    PBus2Protocol* getProtocol() const { return mProtocol.load(); }
    // 0 to 23; a larger address would leave the commands' 24-bit mask: refused
    // (false), the old one stays.
    bool setDeviceAddress(uint16_t address);
    uint16_t getDeviceAddress() const { return mAddress.load(); }
    void fireTrigger(int trigger);

    int getDeviceIndex() const { return mDeviceIndex; }
    bool isEnabled() const { return mEnabled.load(); }
    bool isReleased() const { return mReleased; }
    int getSuite() const { return mSuite; }
    CParamBool& getLearnEnable() { return mLearnEnable; }
    CRegParamBool& getRecallEnable() { return mRecallEnable; }
    CRegParamUShort& getRegisterNumber() { return mRegisterNumber; }
    CRegParamBool& getRecallAtKeyframe() { return mRecallAtKeyframe; }
    CParamBool& getLearnAtKeyframe() { return mLearnAtKeyframe; }
    CParamUInt32& getConfigInfo() { return mConfigInfo; }
    CRegParamBool& getTriggerPoint(int trigger) { return *mTriggerPoints[trigger]; }
    CPBus2Trigger& getTrigger(int trigger) { return *mTriggers[trigger]; }
    const CEMemReg& getLastRegister() const { return mLastRegister; }
    CEMemSublevelKfsByMap& getPBusSublevel() { return mSublevel; }

    // ---- E-MEM ----
    // The keyframe record: skipped (mLeave), a register recall (mTransition,
    // recalling mTarget on a cut), or the keyframe mSource, handled once.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    // Modes 0, 1, 2 and 5 only.
    void workingBuffer(int mode) override;
    void writeRegisterXml(CNVXmlNodeRef element) override;
    // Then the learn enable follows the loaded recall enable.
    void readRegisterXml(CNVXmlNodeRef element) override;
    CEMemSublevel* getSublevel() override { return &mSublevel; }
    uint16_t getSublevelType() override { return kSublevelType; }
    uint16_t getSublevelInstance() override { return uint16_t(mDeviceIndex); }
    // "PBus wb:" device + 1, " log:" logical number + 1.
    void getLabel(std::string& label) override;
    // The first field of the logical identifier the resource manager
    // records for the device; 0 when none.
    uint32_t getLogicalNumber();

private:
    class CNamedRegBool : public CRegParamBool {
    public:
        CNamedRegBool(uint16_t pid, bool def, const std::string& name) : CRegParamBool(pid, def) { mParamName = name; }
    };

    void queueLearn(uint16_t reg);
    void queueRecall(uint16_t reg);
    void fireTriggersOn();
    // Its own three register values, then the trigger points.
    template <typename Op>
    void eachRegValue(Op op);
    void assignSuite(int suite);
    void releaseSuite();
    // The suite profile's enable; false (nothing stored) when it did not answer.
    bool fetchEnable();

    int mDeviceIndex;
    CDeviceID mConfigID;
    int mSuite = 0;
    bool mReleased = true;
    std::atomic<bool> mEnabled{true};
    CParamBool mLearnEnable;
    CRegParamBool mRecallEnable;
    std::atomic<uint16_t> mAddress{0};
    std::unique_ptr<CPBus2Trigger> mTriggers[kNumTriggers];
    std::atomic<PBus2Protocol*> mProtocol{nullptr};
    std::unique_ptr<CNamedRegBool> mTriggerPoints[kNumTriggers];
    CRegParamUShort mRegisterNumber;
    CRegParamBool mRecallAtKeyframe;
    CParamBool mLearnAtKeyframe;
    CParamUInt32 mConfigInfo;
    CEMemSublevelKfsByMap mSublevel;
    // 1023 (none) until a recall, a keyframe or a store.
    CEMemReg mLastRegister;
    CIOCMailBox* mChildren[2];
};
