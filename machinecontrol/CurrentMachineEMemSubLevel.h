// The machine-control E-MEM sublevel of a suite's cue ("Cue", type 12):
// per E-MEM register, which cue register to recall with it and whether to.
// The current cue register (kPIDCurRegNum) is what panels learn and recall
// through the cue. The settings of the mapper-selected machine are not kept
// here yet: no mapper attaches.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/ParamTypes.h"
#include "emem/EMemSublevel.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"

class CCue;

class CCurrentMachineEMemSubLevel : public CSublevelFeatureIface {
public:
    static constexpr uint16_t kSublevelType = 12;
    static constexpr uint16_t kResetEvent = 105;
    static constexpr int16_t kNoRegister = 1023;

    // cueDID and cueFID: the cue's; the sublevel sits at the cue's tier 33
    // and registers its parameters in the cue's map.
    CCurrentMachineEMemSubLevel(const CDeviceID& cueDID, const CFrameID& fid, CCue& cue, ObjMap& registry);
    ~CCurrentMachineEMemSubLevel() override;
    CCurrentMachineEMemSubLevel(const CCurrentMachineEMemSubLevel&) = delete;
    CCurrentMachineEMemSubLevel& operator=(const CCurrentMachineEMemSubLevel&) = delete;

    // The cue's mailbox child at its tier 33.
    CIOCMailBox* mailbox() { return &mSublevel; }
    uint32_t processMsg(CFrameMsg& msg) { return mSublevel.processMsg(msg); }
    // Event 105: the parameters return to their reset state.
    void resetParams();
    int16_t getCurrentRegister() const { return mCurRegNum.get(); }
    // Both the current register and the E-MEM cue register take it.
    void setCurrentRegister(int16_t reg);
    uint16_t getMachineNumber() const { return 0; }

    // ---- E-MEM ----
    void recallFromRequest(const CEMemRecallRequest&) override {}
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    CEMemSublevel* getSublevel() override { return &mSublevel; }
    uint16_t getSublevelType() override { return kSublevelType; }
    void getLabel(std::string& label) override { label = "Cue"; }

    CRegParamArrayStore<int16_t>& getCueRegNum() { return mCueRegNum; }
    CRegParamArrayStore<bool>& getCueRegEnable() { return mCueRegEnable; }

private:
    CCue& mCue;
    ObjMap& mRegistry;
    CDeviceID mCueDID;
    CEMemSublevelByMap mSublevel;
    CParamInt16 mCurRegNum;
    CParamUInt16 mCurrentSourceMachine;
    CRegParamArrayStore<int16_t> mCueRegNum;
    CRegParamArrayStore<bool> mCueRegEnable;
};
