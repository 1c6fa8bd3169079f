// The machine-control E-MEM sublevel of a suite's cue ("Cue", type 12):
// per E-MEM register, which cue register to recall with it and whether to.
// The current cue register (kPIDCurRegNum) is what panels learn and recall
// through the cue. Mapper 7 of the suite's first panel manager attaches it
// and keeps its current source machine and folder; the settings of that
// machine are not learned or recalled here yet.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "api/cpi/ParamTypes.h"
#include "emem/EMemSublevel.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"
#include "machinecontrol/panel/MapperSublevel.h"

class CCue;

class CCurrentMachineEMemSubLevel : public CSublevelFeatureIface, public CMapperSublevel {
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

    // ---- the attaching mapper's ----
    void setMachine(CMachineControlMapper* mapper) override { mMapper.store(mapper); }
    void setCurrentSourceMachine(uint16_t device) override;
    void setCurrentFolder(const std::string& folder) override;
    CMachineControlMapper* getMapper() const { return mMapper.load(); }
    std::string getCurrentFolder() const;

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
    std::atomic<CMachineControlMapper*> mMapper{nullptr};
    mutable std::mutex mFolderLock;
    std::string mCurrentFolder;
};
