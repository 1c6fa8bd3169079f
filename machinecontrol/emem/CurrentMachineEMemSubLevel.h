// The machine E-MEM sublevel of a suite's cue ("Cue", type 12): per E-MEM
// register the machine settings of its base for whatever machine a panel
// has selected, and which cue register of the cue to recall with it. It
// has no machine of its own: the mapper that attached last (mapper 7 of
// the suite's first panel manager, through custom action 5) is the
// machine, and every machine operation goes to that mapper's selected
// machine under the mapper's selection mutex.
//
// No lock of its own: the mapper pointer is atomic, as the device
// selection task moves it while E-MEM work runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "machinecontrol/emem/MachineControlEMemSubLevel.h"
#include "machinecontrol/panel/MapperSublevel.h"

class CCue;

class CCurrentMachineEMemSubLevel : public CMachineControlEMemSubLevel, public CMapperSublevel {
public:
    static constexpr uint16_t kSublevelType = 12;
    static constexpr int16_t kNoRegister = 1023;

    // cueDID and fid: the cue's identifier and its frame identifier with
    // tier 33; registry: the cue's map.
    CCurrentMachineEMemSubLevel(const CDeviceID& cueDID, const CFrameID& fid, CCue& cue, ObjMap& registry);
    ~CCurrentMachineEMemSubLevel() override;

    // The cue's mailbox child at its tier 33.
    CIOCMailBox* mailbox() { return this; }
    int16_t getCurrentRegister() const { return mCurRegNum.get(); }
    // The cue's learn and recall: both the current register and the
    // register's cue register take it.
    void setCurrentRegister(int16_t reg);

    // ---- the attaching mapper's ----
    void setMachine(CMachineControlMapper* mapper) override { mMapper.store(mapper); }
    void setCurrentSourceMachine(uint16_t device) override;
    void setCurrentFolder(const std::string& folder) override;
    CMachineControlMapper* getMapper() const { return mMapper.load(); }
    std::string getCurrentFolder() const { return mCurrentFolder.get(); }

    // ---- E-MEM ----
    uint16_t getSublevelType() override { return kSublevelType; }
    uint16_t getSublevelInstance() override { return 0; }
    void getLabel(std::string& label) override { label = "Cue"; }
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;

    // ---- the machine: the mapper's ----
    void resetParams() override;
    bool getMachineClipName(std::string& clip) override;
    bool getMachineTimecode(uint32_t& timecode) override;
    int getMachineTimecodeMode() override;
    bool isMachineAttached() override { return mMapper.load() != nullptr; }
    void loadClip(const std::string& clip) override;
    void cueClip(const std::string& clip, uint32_t timecode) override;
    void cueToTimecode(uint32_t timecode) override;
    void setLoop(int on) override;
    void variablePlay(float speed, int flag) override;
    void play(int flag) override;
    void stop() override;
    void selectClip(const std::string& clip) override;
    void recallToMachine(bool selectClipToo) override;
    uint16_t getMachineNumber() override { return 0; }

    // ---- object ----
    // The folder to the mapper (3 without one); the cue-register enable
    // clears Play and Stop; the rest as the base.
    uint16_t setAbs(CPISetData* setData) override;

    CRegParamShort& getCueRegNum() { return mCueRegNum; }
    CRegParamBool& getCueRegEnable() { return mCueRegEnable; }
    CParamUInt16& currentSourceMachine() { return mCurrentSourceMachine; }

private:
    template <class Op>
    void forEachCueParam(Op&& op);

    std::atomic<CMachineControlMapper*> mMapper{nullptr};
    CCue& mCue;
    ObjMap& mRegistry;
    CParamInt16 mCurRegNum;
    CParamUInt16 mCurrentSourceMachine;
    CParamString mCurrentFolder;
    CRegParamShort mCueRegNum;
    CRegParamBool mCueRegEnable;
};
