// The M/E's mode (kPIDMEMode): 0 normal, 1 program clean feed, 2 mix-minus,
// 3 split, 4 layered split, one value per E-MEM register. A change is
// refused while the M/E may not take the mode or its E-MEM effect is busy;
// every accepted change selects the M/E's program-output mode object and
// runs the M/E's mode side effects. The M/E's sublevel runs the recall,
// swap and working-buffer operations through the mode operations below;
// the generic register slots for them do nothing.
#pragma once

#include <cstdint>

#include "emem/RegParamTemplates.h"

class CFrFeatureME;
class ResourceMgr;

class CMEModeParam : public CRegParamTemplateC<int16_t> {
public:
    static constexpr uint16_t kRefused = 0xFFFF;
    static constexpr int16_t kSplit = 3;

    CMEModeParam(CFrFeatureME* me, ResourceMgr* resourceMgr, uint32_t did);

    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    // Always refused.
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;

    // The M/E's internal change: nothing when refused.
    void changeChecked(int16_t value);
    // The external DPM: range 3 to 3, read-only, factory default 3.
    void fixToSplit();

    // The sublevel's operations.
    void recallModeFromRequest(const CEMemRecallRequest& request);
    // False, changing nothing, when the M/E may not take the register's
    // mode; false without side effects when the mode stays.
    bool recallMode(const CEMemReg& reg);
    void swapModeWithUserDefault();
    // Kinds 0, 1, 2 and 5; the others do nothing.
    void modeWorkingBuffer(int kind);

    // The generic slots the sublevel replaces.
    void recallFromRequest(const CEMemRecallRequest&) override {}
    void recallRegister(const CEMemReg&) override {}
    void swapCurrentWithUserDefault() override {}
    void workingBuffer(int) override {}

    uint32_t getOwnerDID() const { return mDID; }

private:
    // Selects the mode object and runs the M/E's side effects.
    void followMode();

    CFrFeatureME* mME;
    ResourceMgr* mResourceMgr;
    uint32_t mDID;
};
