// The E-MEM part of a source machine: per E-MEM register a machine setting
// (a clip to load, a cue point, loop on or off, a play speed, a stop, and
// whether to wait for the device). Learning a register stores the current
// settings; recalling one restores them and sends the machine the clip load
// or cue, loop, play or variable play and stop, in that order. The settings
// are parameters of the owner (registered in its map under its identifier),
// so panels edit what a register will do.
//
// Abstract: the subclasses choose the machine and reach it through the
// machine operations below.
//
// No lock of its own: panel sets arrive on the panel scheduler, register
// operations on the E-MEM's threads and the field task, register XML on the
// file operations; the subclasses' machine operations take whatever lock
// their machine needs.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemSublevel.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"
#include "frame/runtime/ReportFacility.h"
#include "machinecontrol/emem/RegStrParam.h"
#include "transitions/TransitionElements.h"

class CMachineControlEMemSubLevel : public CSublevelFeatureIface, public CFrFeatureBase {
public:
    static constexpr uint16_t kResetEvent = 105;
    // The level number while the sublevel is in none.
    static constexpr uint16_t kNoLevel = 32;
    // Panel-status time of the timecode-mode warning.
    static constexpr int16_t kWarningSeconds = 10;

    // did and fid: the object's own (its owner's identifier, a child frame
    // identifier of the owner); registry: the owner's map.
    CMachineControlEMemSubLevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);
    ~CMachineControlEMemSubLevel() override;
    CMachineControlEMemSubLevel(const CMachineControlEMemSubLevel&) = delete;
    CMachineControlEMemSubLevel& operator=(const CMachineControlEMemSubLevel&) = delete;

    // ---- E-MEM ----
    // Hold: nothing; a dissolve recalls its target at the switch; otherwise a
    // keyframe other than the last register sends its commands once.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    // The register's settings, sent to the machine with its clip selected.
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    // Modes 0, 1, 2 and 5 only; then Load and Play are off.
    void workingBuffer(int mode) override;
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    CEMemSublevel* getSublevel() override { return &mSublevel; }
    // The level's number (bits 4 to 11 of its identifier) while a machine is
    // attached and the sublevel is in a level, else 32.
    void levelChanged() override;

    // ---- machine ----
    // Every parameter but the level number back to its reset value.
    virtual void resetParams();
    // The clip loaded on the machine; false when none was obtained.
    virtual bool getMachineClipName(std::string& clip) = 0;
    virtual bool getMachineTimecode(uint32_t& timecode) = 0;
    virtual int getMachineTimecodeMode() = 0;
    virtual bool isMachineAttached() = 0;
    virtual void loadClip(const std::string& clip) = 0;
    virtual void cueClip(const std::string& clip, uint32_t timecode) = 0;
    virtual void cueToTimecode(uint32_t timecode) = 0;
    virtual void setLoop(int on) = 0;
    // speed 1.0 is normal play.
    virtual void variablePlay(float speed, int flag) = 0;
    virtual void play(int flag) = 0;
    virtual void stop() = 0;
    virtual void selectClip(const std::string& clip) = 0;
    // keep: 0, 8 (keep play) or 16 (keep stop).
    virtual void clearTransportExcept(int keep);
    virtual void recallToMachine(bool selectClipToo);
    virtual uint16_t getMachineNumber() = 0;

    // ---- object ----
    // The seven delegated settings; any other PID: nothing, 0.
    uint16_t setAbs(CPISetData* setData) override;
    // Event 105 resets the parameters; others are ignored.
    void enjoyEvent(CpiEventData* eventData) override;
    // Tier 1 is the sublevel.
    uint32_t deliver(CFrameMsg& msg) override;
    // 1 register, 17 suite assignment, 18 release, 20 IOC ready; others 7.
    uint32_t processMsg(CFrameMsg& msg) override;

    uint32_t getSuite() const { return mSuite; }
    bool isReleased() const { return mReleased; }
    const CEMemReg& getLastRegister() const { return mLastRegister; }
    CEMemSublevelKfsByMap& getKfsSublevel() { return mSublevel; }
    CReportFacility& getReport() { return mReport; }

    CParamUInt16& assignedLevel() { return mAssignedLevel; }
    CParamBool& load() { return mLoad; }
    CParamBool& playing() { return mPlay; }
    CRegParamBool& waitForDevice() { return mWaitForDevice; }
    CRegParamBool& stopped() { return mStop; }
    CRegStrParam& clipName() { return mClipName; }
    CRegParamU32Leaf& timecode() { return mTimecode; }
    CRegParamShort& cueTimecodeMode() { return mCueTimecodeMode; }
    CRegParamShort& shuttleRate() { return mShuttleRate; }
    CRegParamBool& cue() { return mCue; }
    CRegParamBool& loopEnable() { return mLoopEnable; }
    CRegParamBool& loopDisable() { return mLoopDisable; }

private:
    // The nine register parameters, in the order every register operation
    // and the files visit them.
    template <class Op>
    void forEachRegisterParam(Op&& op);
    void warnTimecodeModeMismatch();

    CReportFacility mReport;
    uint32_t mSuite = 0;
    bool mReleased = true;
    // The sublevel tells its owner of its level while it is being built,
    // before the parameters and the subclass exist.
    bool mBuilt = false;
    CEMemSublevelKfsByMap mSublevel;
    CParamUInt16 mAssignedLevel;
    CParamBool mLoad;
    CParamBool mPlay;
    CEMemReg mLastRegister;
    CRegParamBool mWaitForDevice;
    CRegParamBool mStop;
    CRegStrParam mClipName;
    CRegParamU32Leaf mTimecode;
    CRegParamShort mCueTimecodeMode;
    CRegParamShort mShuttleRate;
    CRegParamBool mCue;
    CRegParamBool mLoopEnable;
    CRegParamBool mLoopDisable;
    ObjMap& mObjMap;
    CIOCMailBox* mChildren[2];
};
