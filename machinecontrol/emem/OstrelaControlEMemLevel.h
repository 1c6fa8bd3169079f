// The E-MEM level of one external logical machine (machines 1 to 32,
// sublevel type 4, "Dev <n>"): the machine settings of its base, sent to
// the machine's own open channel, plus per register whether a recall gangs
// the machine to its gang master or takes it out of its gang.
//
// The level also keeps the machine's current gang: the master's number
// (kPIDExtDevEMemGangDevice; a master holds its own) and the set of
// machines ganged together ("GangedDevLMap" machines 1 to 32, "GangedDevHMap"
// 33 to 38). Levels negotiate a gang with two custom actions to the other
// machine: 39 join, 40 leave, delivered synchronously inside the set that
// caused them, so the receiver has finished when the set goes on. The
// master hands the set and its gang flags to the members through its
// channel, which reaches the machines its panel manager holds.
//
// No lock of its own: sets come on the panel scheduler, register work on
// the E-MEM's threads and the field task; the channel pointer is atomic as
// the machine's open and close move it on the configuration's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "machinecontrol/emem/MachineControlEMemSubLevel.h"

class CLogicalChannelControl;
class CMsgDeliveryIface;

// A 16-bit register value without a PID, named for the E-MEM file.
class CRegParamNamedU16 : public CRegParamPageStore<uint16_t, uint16_t, kMemberU16> {
public:
    explicit CRegParamNamedU16(const char* name) : CRegParamPageStore(0, false, 0, 0, 0xFFFF, name)
    {
        mValueType = kParamTypeUInt16;
    }
};

// A 32-bit register value without a PID, named for the E-MEM file.
class CRegParamNamedU32 : public CRegParamLinkedTemplate<uint32_t> {
public:
    explicit CRegParamNamedU32(const char* name) : CRegParamLinkedTemplate(0, false, 0, 0, 0xFFFFFFFFu, name)
    {
        mValueType = kParamTypeUInt32;
    }
};

class COstrelaControlEMemLevel : public CMachineControlEMemSubLevel {
public:
    static constexpr uint16_t kSublevelType = 4;
    static constexpr int16_t kActionJoin = 39;
    static constexpr int16_t kActionLeave = 40;
    // The gang mode a recall links the set in.
    static constexpr uint16_t kRecallGangMode = 4;
    static constexpr uint16_t kHighestMachine = 38;

    // did: the machine's (kDIDMachine 2, n, 0); fid: the machine's frame
    // identifier with tier 2; registry: the machine's map.
    COstrelaControlEMemLevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);
    ~COstrelaControlEMemLevel() override;

    // The machine's open channel, or none when it closes.
    void setMachine(CLogicalChannelControl* channel) { mChannel.store(channel); }
    CLogicalChannelControl* getMachine() const { return mChannel.load(); }
    // Where the joins and leaves go; null for the resource manager.
    void setRouter(CMsgDeliveryIface* router) { mRouter = router; }

    // The flag on; on clears the other flag and the register's Play and Stop.
    void setGangEnable(bool on);
    void setGangDisable(bool on);
    // The machine's gang-map operation: the low 32 bits, no high ones.
    void setGangMap(uint32_t machines);
    // Machines 1 to 38, bit n - 1 for machine n.
    uint64_t getGangSet() const;

    // ---- E-MEM ----
    uint16_t getSublevelType() override { return kSublevelType; }
    uint16_t getSublevelInstance() override;
    void getLabel(std::string& label) override;
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;

    // ---- the machine ----
    void resetParams() override;
    bool getMachineClipName(std::string& clip) override;
    bool getMachineTimecode(uint32_t& timecode) override;
    int getMachineTimecodeMode() override;
    bool isMachineAttached() override { return mChannel.load() != nullptr; }
    void loadClip(const std::string& clip) override;
    void cueClip(const std::string& clip, uint32_t timecode) override;
    void cueToTimecode(uint32_t timecode) override;
    void setLoop(int on) override;
    void variablePlay(float speed, int flag) override;
    void play(int flag) override;
    void stop() override;
    void selectClip(const std::string& clip) override;
    void clearTransportExcept(int keep) override;
    void recallToMachine(bool selectClipToo) override;
    uint16_t getMachineNumber() override { return mMachineNumber; }

    // ---- object ----
    uint16_t setAbs(CPISetData* setData) override;
    // Custom actions 39 and 40; everything else as the base.
    uint32_t processMsg(CFrameMsg& msg) override;

    CRegParamUShort& gangDevice() { return mGangDevice; }
    CRegParamBool& gangEnable() { return mGangEnable; }
    CRegParamBool& gangDisable() { return mGangDisable; }
    CRegParamNamedU16& gangedCount() { return mGangedCount; }
    CRegParamNamedU32& gangedLow() { return mGangedLow; }
    CRegParamNamedU32& gangedHigh() { return mGangedHigh; }

private:
    template <class Op>
    void forEachGangParam(Op&& op);
    void setGangSet(uint64_t machines);
    uint32_t sendGangMessage(int16_t action, uint16_t target);
    // The set's flags to every machine of the set, through the channel.
    void handFlag(uint16_t operation, bool on);
    void handFlags(bool enableFirst);
    uint32_t join(uint16_t from);
    uint32_t leave(uint16_t from);

    std::atomic<CLogicalChannelControl*> mChannel{nullptr};
    CRegParamUShort mGangDevice;
    CRegParamBool mGangEnable;
    CRegParamBool mGangDisable;
    CRegParamNamedU16 mGangedCount;
    CRegParamNamedU32 mGangedLow;
    CRegParamNamedU32 mGangedHigh;
    uint16_t mMachineNumber;
    ObjMap& mRegistry;
    CMsgDeliveryIface* mRouter = nullptr;
};
