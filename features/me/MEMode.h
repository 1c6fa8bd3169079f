// The program-output mode objects of an M/E: one of each kind, the current
// one chosen by the M/E's mode. The mode takes the bank's transition
// buttons (auto transition, cut, preset black, cancel) to the main and key
// ramps of the first partition, is stepped once per field by the field
// task (under the M/E mutexes) to finish transitions and rewrite the four
// composition records, and answers the tally, air and key-drop questions.
// It keeps no lock and no state of its own between calls besides its
// avatar, monitor flag and last background-toggle field.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "api/cpi/FrFeature.h"
#include "emem/RegIfaces.h"

class CConsoleIO;
class CFrFeatureME;
class CFrFeatureTransition;
class CKeyRamp;
class CMainRamp;
class CPGMOutput;
class CpiEventData;
class ObjMap;
class ResourceMgr;

// The mode stores nothing in E-MEM registers.
class CMEMode : public CFrFeatureBase, public CRegFeatureNoValues {
public:
    static constexpr uint32_t kNumKeys = 6, kNumOutputs = 4, kNumPartitions = 2;

    // keyStacks: the M/E's four composition records, shared by its modes;
    // the ramps and transitions are the M/E's, looked up once here.
    CMEMode(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, CPGMOutput* const* keyStacks,
            CFrFeatureME* me, const char* name);
    ~CMEMode() override = default;
    CMEMode(const CMEMode&) = delete;
    CMEMode& operator=(const CMEMode&) = delete;

    virtual void setAvatar(uint32_t avatar) { mAvatar = avatar; }
    uint32_t getAvatar() const { return mAvatar; }
    virtual void fieldStep() = 0;
    // Events 67, 68, 84 and 70 of the M/E.
    virtual void autoTransEvent(CpiEventData* eventData);
    virtual void cutEvent(CpiEventData* eventData);
    virtual void presetBlackEvent(CpiEventData* eventData);
    virtual void cancelEvent(CpiEventData* eventData);
    // Key 0-5 (others ignored): the key ramp's cut input.
    virtual void keyCut(uint32_t key, int cutMode);

    // Tallies: 2 on air (or on preview), 1 half way (preset black), 0 off.
    // Keys above 5, outputs above 3 and buses above 1 answer 0.
    virtual uint16_t getKeyProgramTally(uint32_t key, uint32_t output) const;
    virtual uint16_t getKeyAirState(uint32_t key) const;
    virtual uint16_t getKeyPreviewTally(uint32_t key, uint32_t output) const;
    virtual uint16_t getKeyNextState(uint32_t key) const;
    virtual uint16_t getBkgdProgramTally(uint32_t bus, uint32_t output) const;
    virtual uint16_t getBkgdAirState(uint32_t bus) const;
    virtual uint16_t getBkgdPreviewTally(uint32_t bus, uint32_t output) const;
    virtual uint16_t getBkgdNextState(uint32_t bus) const;

    virtual bool isBkgdInNextTransition() const = 0;
    virtual bool isKeyFollowingRecall(uint32_t, uint32_t) const { return false; }
    virtual bool isBkgdSwapSuppressed(uint32_t) const { return false; }
    virtual uint32_t getKeySplitAssign(uint32_t) const { return 0; }
    virtual bool isKeyDropAllowed(uint32_t key, uint32_t bus) const;
    virtual uint32_t getSourceRuleBus(uint32_t) const { return 0; }
    virtual bool isOutputServed(uint32_t, uint32_t partition) const { return partition == 0; }
    virtual bool isKeyServed(uint32_t, uint32_t partition) const { return partition == 0; }
    virtual bool isSplitKind(uint32_t) const { return false; }

    // The composition of the outputs whose keys come from partition p's
    // key-enable lists, then the air states over all four records.
    void rebuildFromEnableLists(uint32_t partition);
    // Each key ramp's air state from the records given (normal: the
    // preview-transition flag holds back the preview side).
    void updateKeyAirStates(CPGMOutput* const* records, uint32_t count, bool normalKind);
    // The same with the main ramp given, for the keys of keyMask only.
    void updateKeyAirStates(const CMainRamp& ramp, CPGMOutput* const* records, uint32_t count, bool normalKind,
                            uint16_t keyMask);

    // The seven register operations of partition p's transition sublevel:
    // the mode decides how they meet a transition in progress and calls
    // the transition's members operations; by default straight through.
    virtual void transitionRecallFromRequest(uint32_t partition, const CEMemRecallRequest& request);
    virtual void transitionLearnRegister(uint32_t partition, const CEMemLearnRequest& request);
    virtual void transitionRecallRegister(uint32_t partition, const CEMemReg& reg);
    virtual void transitionCopyRegister(uint32_t partition, const CEMemReg& from, const CEMemReg& to);
    virtual void transitionSwapWithUserDefault(uint32_t partition, const CEMemReg& reg);
    virtual void transitionSwapCurrentWithUserDefault(uint32_t partition);
    virtual void transitionWorkingBuffer(uint32_t partition, int mode);

    bool isMonitor() const { return mMonitor; }
    void setMonitor(bool on) { mMonitor = on; }
    uint32_t getLastBkgdToggleField() const { return mLastBkgdToggleField; }
    // A recall exchanged or re-applied the background sources in that
    // field: kept, and traced on the console output while monitoring.
    void traceBkgdEMemToggle(uint32_t fieldCount);
    // That field, then each key ramp's last transitions.
    void printLastTransitions(std::ostream& out) const;
    // The monitors of the mode, the key ramps and the main auto machine,
    // on the console that opened the page.
    bool runFeatureTests(CConsoleIO& console) override;

    // The last transition-button event handed to the mode (0 none) and how
    // many (a trace of the M/E's dispatch).
    uint16_t getLastEvent() const { return mLastEvent; }
    uint32_t getEventCount() const { return mEventCount; }
    CFrFeatureME* getME() const { return mME; }
    CPGMOutput* const* getKeyStacks() const { return mKeyStacks; }
    CMainRamp* getMainRamp() const { return mMainRamp; }
    CKeyRamp* getKeyRamp(uint32_t key) const { return key < kNumKeys ? mKeyRamps[key] : nullptr; }

protected:
    // Whether the step has what it drives (a partition that failed to be
    // built leaves the mode without a main ramp).
    bool isLinked() const { return mMainRamp != nullptr && mTransition != nullptr; }
    bool isRecallPending() const;
    void clearRecallPending();
    // The key ramp whose identifier the event names (keys 1-6 in order);
    // -1 none.
    int keyOfTarget(const CpiEventData& eventData) const;
    bool isKeyOn(uint32_t key) const;
    // The background bit answer of the normal and clean-feed kinds.
    bool normalBkgdInNextTransition() const;

    // The steps of the normal kind, shared with the clean-feed kind; the
    // forms with a ramp serve one partition of the split kind (keyMask: the
    // keys whose Key_On the end of the transition may change).
    void stepKeyActivity(uint32_t key, bool masked);
    void stepKeyActivity(const CMainRamp& ramp, uint32_t key, bool masked);
    void stepMainRamp();
    // True when the ramp's transition ended in this field.
    bool stepMainRamp(CMainRamp& ramp, uint16_t keyMask);
    void stepKeyRamp(uint32_t key);
    void stepKeyRamp(const CMainRamp& ramp, uint32_t key);
    void stepKeyFlags(uint32_t key);
    void stepKeyFlags(const CMainRamp& ramp, uint32_t key, bool layered);
    // The preview entry of a key by preset black, its activity and whether
    // it is on (the table of the normal step).
    bool previewEntryActive(const CMainRamp& ramp, const CFrFeatureTransition& transition, uint32_t key,
                            bool recallPending) const;
    // A recall from an effect and a register recall of partition p's
    // transition, with p's backgrounds (A/B, U1/U2), main ramp and
    // transition; split: the split kind's traces.
    void recallEventFor(uint32_t partition, const CEMemRecallRequest& request, bool split);
    void recallRegisterFor(uint32_t partition, const CEMemReg& reg, bool split);
    void record(uint16_t event)
    {
        mLastEvent = event;
        ++mEventCount;
    }
    // Record `output` composed with the keys of the enable mask (63: all);
    // output 0 computes the background selects, the others copy record 0's.
    // flagsStepped: every key's stepKeyFlags ran after the last ramp step of
    // this field, so the key ramps' preview-hold and show-key flags are the
    // main ramp's answers.
    void composeOutput(uint32_t output, bool recallPending, uint16_t enableMask, bool flagsStepped);
    // Records 1-3 of the normal kind: background only.
    void composeBackgroundOnly(uint32_t output);

    CPGMOutput* const* mKeyStacks;
    CKeyRamp* mKeyRamps[kNumKeys] = {};
    CMainRamp* mMainRamp = nullptr;
    CFrFeatureME* mME;
    CFrFeatureTransition* mTransition = nullptr;

private:
    bool mMonitor = false;
    uint32_t mAvatar = 0;
    uint32_t mLastBkgdToggleField = 0;
    uint16_t mLastEvent = 0;
    uint32_t mEventCount = 0;
};

class CMEModeNormal : public CMEMode {
public:
    CMEModeNormal(const CDeviceID& did, ResourceMgr* rm, ObjMap& registry, CPGMOutput* const* stacks, CFrFeatureME* me)
        : CMEMode(did, rm, registry, stacks, me, "NORMAL_MODE")
    {
    }
    void fieldStep() override;
    // Keys reach output 0 only.
    uint16_t getKeyProgramTally(uint32_t key, uint32_t output) const override;
    uint16_t getKeyPreviewTally(uint32_t key, uint32_t output) const override;
    bool isBkgdInNextTransition() const override { return normalBkgdInNextTransition(); }
};

class CMEModeCleanFeed : public CMEMode {
public:
    CMEModeCleanFeed(const CDeviceID& did, ResourceMgr* rm, ObjMap& registry, CPGMOutput* const* stacks,
                     CFrFeatureME* me)
        : CMEMode(did, rm, registry, stacks, me, "PROG_CLEAN_FEED_MODE")
    {
    }
    void fieldStep() override;
    // Keys count on an output only where its enable mask allows them.
    uint16_t getKeyProgramTally(uint32_t key, uint32_t output) const override;
    uint16_t getKeyPreviewTally(uint32_t key, uint32_t output) const override;
    uint16_t getBkgdProgramTally(uint32_t bus, uint32_t output) const override;
    uint16_t getBkgdPreviewTally(uint32_t bus, uint32_t output) const override;
    bool isBkgdInNextTransition() const override { return normalBkgdInNextTransition(); }

private:
    bool isEnabled(uint32_t key, uint32_t output) const;
};

class CMEModeMixMinus : public CMEMode {
public:
    CMEModeMixMinus(const CDeviceID& did, ResourceMgr* rm, ObjMap& registry, CPGMOutput* const* stacks,
                    CFrFeatureME* me)
        : CMEMode(did, rm, registry, stacks, me, "MIX_MINUS_MODE")
    {
    }
    // No field work: the records keep what the previous mode wrote.
    void fieldStep() override {}
    bool isBkgdInNextTransition() const override { return true; }
};

// The split kind: two independent halves. Partition 0 (the primary) has
// backgrounds and outputs 0-1 and the M/E's first main ramp, partition 1
// (the secondary) backgrounds and outputs 2-3 and the second main ramp.
// Keys are shared out by their split assignment (0, 1, 2 both) and run
// their transitions on the ramp of their level assignment.
class CMEModeSplit : public CMEMode {
public:
    CMEModeSplit(const CDeviceID& did, ResourceMgr* rm, ObjMap& registry, CPGMOutput* const* stacks,
                 CFrFeatureME* me);

    // The partition of an output or background: 1 for 2 and 3, else 0.
    static uint32_t partitionOf(uint32_t index) { return index == 2 || index == 3 ? 1 : 0; }

    // Partition 0, then partition 1.
    void fieldStep() override;
    void autoTransEvent(CpiEventData* eventData) override;
    void cutEvent(CpiEventData* eventData) override;
    void presetBlackEvent(CpiEventData* eventData) override;
    void cancelEvent(CpiEventData* eventData) override;

    uint16_t getKeyProgramTally(uint32_t key, uint32_t output) const override;
    uint16_t getKeyPreviewTally(uint32_t key, uint32_t output) const override;
    uint16_t getBkgdProgramTally(uint32_t bus, uint32_t output) const override;
    uint16_t getBkgdAirState(uint32_t bus) const override;
    uint16_t getBkgdPreviewTally(uint32_t bus, uint32_t output) const override;
    uint16_t getBkgdNextState(uint32_t bus) const override;

    // The halves ask isPartitionBkgdInNextTransition.
    bool isBkgdInNextTransition() const override { return true; }
    // A layered partition keeps its background buses at the end of its
    // transition.
    bool isBkgdSwapSuppressed(uint32_t partition) const override;
    uint32_t getKeySplitAssign(uint32_t key) const override;
    bool isKeyDropAllowed(uint32_t key, uint32_t bus) const override;
    uint32_t getSourceRuleBus(uint32_t key) const override;
    // Partition 2 takes every output.
    bool isOutputServed(uint32_t output, uint32_t partition) const override;
    // A key assigned 2 is served by both partitions (and by partition 2).
    bool isKeyServed(uint32_t key, uint32_t partition) const override;
    bool isPartitionBkgdInNextTransition(uint32_t partition) const;
    bool isSplitKind(uint32_t) const override { return true; }
    // Each partition's recalls act on its own half.
    void transitionRecallFromRequest(uint32_t partition, const CEMemRecallRequest& request) override;
    void transitionRecallRegister(uint32_t partition, const CEMemReg& reg) override;

    CMainRamp* getSecondaryMainRamp() const { return mSecondaryMainRamp; }

private:
    bool isSplitLinked() const { return isLinked() && mSecondaryMainRamp != nullptr && mSecondaryTransition != nullptr; }
    CMainRamp& rampOf(uint32_t partition) const { return partition == 1 ? *mSecondaryMainRamp : *mMainRamp; }
    CFrFeatureTransition& transitionOf(uint32_t partition) const
    {
        return partition == 1 ? *mSecondaryTransition : *mTransition;
    }
    bool isBlocked(uint32_t partition) const;
    bool isPartitionLayered(uint32_t partition) const { return isBkgdSwapSuppressed(partition); }
    // Preset black armed holds the cut of a key that is off while the ramp
    // has moved.
    bool isKeyCutHeld(uint32_t partition, uint32_t key) const;
    // The ramp of the partition whose identifier the event names; -1 none.
    int partitionOfTarget(const CpiEventData& eventData) const;
    bool isKeyEnabled(uint32_t key, uint32_t output) const;
    void stepPartition(uint32_t partition);
    // served: the keys the partition shows; own: those whose transitions it
    // runs.
    void composeHalfOutput(uint32_t partition, uint32_t output, bool recallPending, bool layered, uint16_t served,
                           uint16_t own);
    void composeFixed(uint32_t partition, uint32_t layout);

    CMainRamp* mSecondaryMainRamp = nullptr;
    CFrFeatureTransition* mSecondaryTransition = nullptr;
};
