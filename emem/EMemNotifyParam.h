// Bool settings of the E-MEM that tell their owner the moment a panel sets
// them, not at the next field: a level's kPIDTimelineDelegateGroup and a
// sublevel's kPIDTimelineDelegate.
#pragma once

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTemplates.h"

class CEMemLevel;
class CEMemSublevel;

// Tells the level after every set, refused ones too (a read-only refusal
// hands over the unchanged value).
class CLevelNotifyParam : public CParamBool2 {
public:
    explicit CLevelNotifyParam(CEMemLevel* level)
        : CParamBool2(kPIDTimelineDelegateGroup, false, false), mOwner(level)
    {
    }
    CEMemLevel* getOwner() const { return mOwner; }

    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;

private:
    uint16_t notify(uint16_t result);
    CEMemLevel* mOwner;
};

// Tells the sublevel: setAbs only when the value changed, the other four
// sets every time. setQuiet never tells.
class CSublevelNotifyParam : public CParamBool2 {
public:
    explicit CSublevelNotifyParam(CEMemSublevel* sublevel)
        : CParamBool2(kPIDTimelineDelegate, false, false), mOwner(sublevel)
    {
    }
    CEMemSublevel* getOwner() const { return mOwner; }

    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;
    // The sublevel's own change of the setting: set and counted, not told.
    void setQuiet(bool value);

private:
    uint16_t notify(uint16_t result);
    CEMemSublevel* mOwner;
};
