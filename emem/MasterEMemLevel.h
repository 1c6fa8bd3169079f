// The level every master E-MEM runs: an E-MEM level with a level base of its
// own over the map "EnabledLevel<level name>" of other levels of the same
// master. A command runs on the level, then on the level base; a group
// operation, a query or a refresh runs on the level, then on each enabled
// level in key order.
#pragma once

#include <cstdint>
#include <memory>

#include "api/cpi/ObjMap.h"
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"

class CMasterEMemLevel : public CEMemLevel {
public:
    CMasterEMemLevel(CFrFeatureMasterEMem* master, uint32_t levelIndex, const CDeviceID& did, const CFrameID& fid,
                     CDefEMemSublevelsStateMachine* definable, ObjMap* registry);
    ~CMasterEMemLevel() override;

    CSublevelEnables& getEnabledLevels() { return *mEnabledLevels; }
    CEMemLevelBase& getLevelBase() { return mBase; }
    ObjMap& getLevelBaseRegistry() { return *mBaseRegistry; }
    const std::string& getEnabledLevelsName() const { return mEnabledLevelsName; }

    void learn(const CEMemReg& reg, bool dissolveOn, float& dissolveDuration) override;
    // The level's own answer; the level base's is dropped.
    uint32_t recall(const CEMemReg& reg, bool sequenceMode, bool forcedDissolve, bool autoRun,
                    uint32_t cause) override;
    void copyCurrentToRegister(const CEMemReg& to) override;
    void copyRegisterToCurrent(const CEMemReg& from, uint8_t& mapping) override;
    void clearWorkingBufferCommand(int32_t mode) override;
    void addSequenceLink(const CEMemReg& reg, const CEMemReg& next, float delay) override;
    void removeSequenceLink(const CEMemReg& reg) override;
    void clearRegisters(const CEMemReg& first, const CEMemReg& last, uint32_t unused) override;
    void removeSequenceLinks(const CEMemReg& first, const CEMemReg& last) override;
    void lockRegisters(const CEMemReg& first, const CEMemReg& last, int32_t mode) override;
    void runEffect(uint32_t arg) override;
    void rewindEffect(uint32_t arg) override;
    void cancelRun() override;
    void cancelSequence() override;
    void cancelEffectsDissolve() override;

    // The enabled levels in key order, without this level, identifiers
    // outside 0 to 30, levels the master does not hold and levels whose
    // forward is already on the way.
    void visitEnabledLevels(CEnabledLevelVisitor& visitor) override;
    // On the level, then on each enabled level.
    void timelineDelegateGroupChanged(bool delegated) override;
    // The level timelines of the enabled levels join its own.
    void mergeFurtherTimelines() override;

private:
    std::unique_ptr<ObjMap> mBaseRegistry;
    std::string mEnabledLevelsName;
    std::unique_ptr<CSublevelEnables> mEnabledLevels;
    CEMemLevelBase mBase;
};
