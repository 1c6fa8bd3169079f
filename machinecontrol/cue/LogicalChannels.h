// The two channels of the logical machines: the disk-recorder channel of
// an external machine, which hands the panel events it does not take to
// the machine's E-MEM level, and the still-store channel of an internal
// machine, whose clips are the still store's stills.
//
// Both register themselves as the event object of the machine's map, so a
// panel event addressed to the machine reaches them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "machinecontrol/LogicalChannel.h"

class COstrelaControlEMemLevel;
class CStillStoreMachineIface;

class CLogicalOstrelaChannel : public CLogicalChannelControl {
public:
    CLogicalOstrelaChannel(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap* objMap,
                           uint16_t machineNumber, CLogicalSrcMachine* logicalMachine,
                           COstrelaControlEMemLevel* level);
    ~CLogicalOstrelaChannel() override;
    // The channel's own events first; the level takes the rest (it acts
    // only on its reset event).
    void enjoyEvent(CpiEventData* event) override;
    using CFrFeatureXmlBase::enjoyEvent;
    // The machine drops its level before the channel goes.
    void detachLevel() { mLevel = nullptr; }
    COstrelaControlEMemLevel* getLevel() const { return mLevel; }

private:
    COstrelaControlEMemLevel* mLevel;
};

class CLogicalImageStoreChannel : public CLogicalChannelControl {
public:
    CLogicalImageStoreChannel(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap* objMap,
                              uint16_t machineNumber, CLogicalSrcMachine* logicalMachine, uint8_t spare);
    ~CLogicalImageStoreChannel() override;
    void enjoyEvent(CpiEventData* event) override;
    using CFrFeatureXmlBase::enjoyEvent;

    // The still names the two refreshes read, the still's position shown,
    // the machine told; the positions published in any case.
    void refreshClipList() override;
    void refreshAll(const char* arg) override;
    // Loads the still name read last.
    void loadSelected() override;
    // The still store's count; 0 without a machine.
    uint32_t getClipCount() override;
    // Nothing while the machine is ejected.
    void syncCurrentClip(const std::string& name) override;

    std::string getStillName() const;

private:
    // The device as a still-store machine; null when it is none.
    CStillStoreMachineIface* stillStore(std::shared_ptr<CSourceMachineBase>& hold) const;
    bool otherDevice() const;
    void refreshStill(bool displayedQuery);

    mutable std::mutex mStillNameLock;
    std::string mStillName;
};
