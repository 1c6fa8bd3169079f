// One of the 32 GPI outputs: a register-capable feature whose keyframe
// sublevel ("GPI n") stores per E-MEM register whether the output fires when
// the register is recalled or a running effect passes its keyframe; a panel
// event fires it at once. A fire asks the suite profile whether the output
// is enabled and the system configuration for its pulse length, then hands
// the pulse to the hardware layer, which counts it down on the field task.
//
// Fires run on the caller's thread (the E-MEM's recall and keyframe work,
// the panel scheduler); the pulse count is the HAL's, atomic per output.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "emem/EMemSublevel.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"

// What a fire reaches outside the output: the resource manager's facade
// and the hardware layer, unless a test installs its own.
class CGpiOutputLinks {
public:
    virtual ~CGpiOutputLinks() = default;
    virtual int findCUItem(uint32_t did, uint32_t& logical);
    virtual uint32_t deliver(CFrameMsg& msg);
    virtual void setPulse(int output, uint16_t fields);
};

class CFrFeatureGpiOutput : public CFrFeatureContainer, public CSublevelFeatureIface {
public:
    static constexpr uint16_t kSublevelType = 1;
    static constexpr uint16_t kFireEvent = 2;

    // did: kDIDGPIOut (n, 0), n 0 to 31.
    CFrFeatureGpiOutput(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureGpiOutput() override;
    CFrFeatureGpiOutput(const CFrFeatureGpiOutput&) = delete;
    CFrFeatureGpiOutput& operator=(const CFrFeatureGpiOutput&) = delete;

    // Null: the resource manager and the HAL again.
    static void setLinks(CGpiOutputLinks* links);

    // Tier 1 is the sublevel.
    uint32_t deliver(CFrameMsg& msg) override;
    // 1, 3-7 as any container; 17 and 18 move the sublevel between suites;
    // 20 takes the suite the start-up names; anything else is refused (6).
    uint32_t processMsg(CFrameMsg& msg) override;
    // Event 2 fires whatever the trigger point holds; others are ignored.
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;

    // Enabled for its suite and known to the directory: a pulse of the
    // configured length (16 bits).
    void fireOutput();
    bool getEnableState();
    uint32_t getTriggerDuration();

    // 0 to 31.
    uint32_t getGpiNumber() const { return mGpiNumber; }
    // 0 or 1; meaningless while released.
    int getSuite() const { return mSuite; }
    bool isReleased() const { return mReleased; }
    CRegParamBool& getTriggerPoint() { return mTriggerPoint; }
    const CEMemReg& getLastRegister() const { return mLastRegister; }
    CEMemSublevelKfsByMap& getGpiSublevel() { return mSublevel; }

    // ---- E-MEM ----
    // The keyframe record: skipped (mLeave), a register recall (mTransition,
    // recalling mTarget on a cut), or the keyframe mSource, handled once.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    // Code 3 makes the register the last one.
    void learnRegister(const CEMemLearnRequest& request) override;
    // Fires when the trigger point is now on.
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    // Modes 0, 1, 2 and 5 only.
    void workingBuffer(int mode) override;
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    CEMemSublevel* getSublevel() override { return &mSublevel; }
    uint16_t getSublevelType() override { return kSublevelType; }
    uint16_t getSublevelInstance() override { return uint16_t(mGpiNumber); }
    // "GPI " and the number + 1.
    void getLabel(std::string& label) override;

private:
    void assignSuite(int suite);
    void releaseSuite();

    int mSuite = 0;
    bool mReleased = true;
    uint32_t mGpiNumber = 0;
    CEMemSublevelKfsByMap mSublevel;
    CRegParamBool mTriggerPoint;
    // 1023 (none) until a keyframe or a store.
    CEMemReg mLastRegister;
    CIOCMailBox* mChildren[2];
};
