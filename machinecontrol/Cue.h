// A suite's machine cue: per E-MEM register whether recalling it links,
// gangs and plays the source machines and which of the 32 cue devices is
// active. Learning a register has every logical machine learn its cue for
// it; recalling one has them recall it, builds the gangs of the recall and,
// with play on, starts the machines. The cue points themselves live in the
// machines' cue data.
//
// Locks: mStoreLock over the stored values and the empty and changed flags,
// never held across a delivery; "GangStatusMutex" (recursive: a machine may
// acknowledge its gang while the recall that asked it still holds it) over
// the gang records and the masks of a recall.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemReg.h"
#include "emem/RegParamLeaves.h"
#include "frame/runtime/ReportFacility.h"

class CCueAssignment;
class CCurrentMachineEMemSubLevel;
class CpiEventData;

// What the cue reaches outside its own objects; the resource manager's by
// default, a recording one in tests.
class CCueLinks {
public:
    virtual ~CCueLinks() = default;
    virtual uint32_t deliver(CFrameMsg& msg) = 0;
    virtual int surfaceMapID(int16_t controlPoint) = 0;
    virtual void notifyFileChanged(uint32_t fileType, uint32_t variant, uint32_t number) = 0;
    static CCueLinks& resources();
};

class CCue : public CFrFeatureXmlContainer {
public:
    static constexpr uint16_t kAssignments = 32;
    static constexpr uint16_t kSublevelTier = 33;
    static constexpr uint16_t kMachines = 38;
    static constexpr uint16_t kNoRegister = 1023;
    static constexpr uint16_t kLearnEvent = 64;
    static constexpr uint16_t kRecallEvent = 65;
    static constexpr uint16_t kTakeOverEvent = 62;
    static constexpr uint32_t kFileKindCue = 15;

    // A set of logical machines 1 to 38 with a value.
    struct MachineSet {
        uint32_t value = 0;
        uint64_t machines = 0;
        void add(uint16_t m, uint32_t v);
        bool has(uint16_t m) const { return isMachine(m) && (machines >> (m - 1) & 1u) != 0; }
    };
    struct GangRecord {
        MachineSet members;
        MachineSet acknowledged;
        uint16_t leader = 0;
        uint16_t lowest = 0;
        uint8_t allAcknowledged = 0;
    };

    // did: kDIDCue (0, suite, 0). links: null for the resource manager's.
    CCue(const CDeviceID& did, const CFrameID& fid, CCueLinks* links = nullptr);
    ~CCue() override;
    CCue(const CCue&) = delete;
    CCue& operator=(const CCue&) = delete;

    uint16_t setAbs(CPISetData* set) override;
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;
    bool runFeatureTests(CConsoleIO& console) override;
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // The register of gRegisterTarget.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // A register of 1004 and above but 1023 is 999 (the E-MEM's rule).
    static uint32_t normalise(uint32_t reg) { return reg >= kRegCount && reg != kNoRegister ? 999u : reg; }
    static bool isMachine(uint32_t m) { return m >= 1 && m <= kMachines; }
    // Operation type 9 with the action to logical machine m, from the sender.
    static CFrameMsg machineMessage(uint16_t m, int16_t action, const CDeviceID& sender);
    // (surface map number - 2) remainder 4, with the dividend's sign.
    static int32_t panelManagerOf(CCueLinks& links, int16_t controlPoint);
    // A "param" child's text as an unsigned 16-bit decimal; false (and 0)
    // when it is missing or no such number.
    static bool readU16ParamNode(CNVXmlNodeRef node, const char* name, uint16_t& value);

    // 1023 is never empty; 1004 and more throw the bit set's range error.
    bool isRegisterEmpty(uint32_t reg);
    void learnCue(uint32_t reg);
    void recallCue(uint32_t reg);
    void play();
    void gangAcknowledge(uint16_t machine, uint32_t status);
    // The first empty register below 1000 from reg upwards, wrapping once;
    // 1023 when none.
    uint32_t nextEmptyRegister(uint32_t reg);

    // ---- for watchers ----
    CCueAssignment& assignment(uint16_t n) { return *mAssign[n]; }
    CCurrentMachineEMemSubLevel& sublevel() { return *mSublevel; }
    bool getLink() const { return mLink.get(); }
    bool getGang() const { return mGang.get(); }
    bool getPlay() const { return mPlay.get(); }
    uint16_t getActiveDevice() const { return mActiveDevice.get(); }
    uint64_t getGangMask();
    uint64_t getSoloMask();
    GangRecord getGangRecord(uint16_t m);
    uint32_t getSuite() const { return mSuite; }

private:
    struct Stored {
        bool link, gang, play;
        uint16_t active;
    };
    Stored stored(uint32_t reg);
    void store(uint32_t reg, const Stored& values);
    uint16_t gangOwner(uint16_t m, uint32_t reg);
    void sendToMachine(uint16_t m, int16_t action, uint32_t reg, bool gangFlag);
    void sendXmlAction(CNVXmlNodeRef node, bool save);
    void learnOrRecallEvent(CpiEventData* eventData);
    void resetGangLocked();
    uint32_t saveMessage(CFrameMsg& msg);
    uint32_t loadMessage(CFrameMsg& msg);
    uint32_t customAction(CFrameMsg& msg);

    CCueLinks& mLinks;
    uint32_t mSuite;
    CReportFacility mReport;
    CRegParamLevelTemplate<uint16_t> mActiveDevice;
    CRegParamLevelTemplate<bool> mLink;
    CRegParamLevelTemplate<bool> mGang;
    CRegParamLevelTemplate<bool> mPlay;
    CParamUInt16 mModuleID;
    std::mutex mStoreLock;
    CBitset<kRegCount> mEmpty;
    uint8_t mChanged[kRegCount] = {};
    std::recursive_mutex mGangStatusMutex;
    GangRecord mRecords[kMachines + 1];
    uint64_t mGangMask = 0;
    uint64_t mSoloMask = 0;
    std::unique_ptr<CCueAssignment> mAssign[kAssignments + 1];
    std::unique_ptr<CCurrentMachineEMemSubLevel> mSublevel;
    CIOCMailBox* mChildren[kSublevelTier + 1] = {};
};
