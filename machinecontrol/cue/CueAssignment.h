// One cue device of a suite's cue: the logical machine (1 to 38) that the
// device controls, one stored choice per E-MEM register, the learn and
// recall requests it carries to that machine, and the two device maps of
// the panel managers that activate it (selected by the manager number's
// lowest bit).
#pragma once

#include <cstdint>
#include <mutex>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "emem/RegParamLeaves.h"

class CCueLinks;

class CCueAssignment : public CFrFeatureXmlContainer {
public:
    static constexpr uint16_t kNoLeader = 0;
    static constexpr const char* kClassText = "CCueAssignment";

    struct DeviceMap {
        uint32_t firstWord = 0;
        uint64_t machines = 0;
        uint8_t valid = 0;
        uint16_t machine = 0;
    };

    // did: kDIDCueDevice (suite, device).
    CCueAssignment(const CDeviceID& did, const CFrameID& fid, CCueLinks& links);
    ~CCueAssignment() override;

    uint16_t setAbs(CPISetData* set) override;
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // The register of gRegisterTarget: its "MachineID" param.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // The register number goes to the machine as given; the slot is the
    // E-MEM's (1004 and above but 1023 are 999; 1023 has none).
    void learnCue(uint32_t reg, bool link, bool withGang);
    void recallCue(uint32_t reg, bool link, bool withGang);
    // The machine's answer to custom action 36 for the register, the
    // machine itself for 0xFFFF; 0 when no machine is assigned or it does
    // not answer.
    uint16_t getGangLeader(uint32_t reg);
    uint16_t getMachineNumber() const { return mAssignment.get(); }
    // Without notifying anyone (the event-62 take-over and tests).
    void setAssignment(uint16_t machine) { mAssignment.set(machine); }
    void setDeviceMap(uint16_t machine, uint64_t machines, int32_t manager);
    // A negative manager (surface map ids 0 and 1) is none: nothing is sent.
    void updatePanelManager(int32_t manager);
    // The cue's active device is this one for the manager: the selector is
    // marked used and the manager told.
    void selectFor(int32_t manager);
    bool isActiveFor(int32_t manager) const { return mActive[manager & 1]; }
    DeviceMap getDeviceMap(int32_t manager) const { return mMaps[manager & 1]; }
    uint16_t storedMachine(uint32_t reg);

private:
    void sendToMachine(int16_t action, uint32_t reg, bool a, bool b);

    CCueLinks& mLinks;
    std::mutex mSlotLock;
    CRegParamLevelTemplate<uint16_t> mAssignment;
    DeviceMap mMaps[2];
    bool mActive[2] = {false, false};
};
