// The program-output mode objects of an M/E: one of each kind, the current
// one chosen by the M/E's mode. The M/E hands them its transition-button
// events; the field task steps the current one. Their per-field steps and
// button handlers come with the program-output modes: the events are
// recorded and the steps do nothing.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeature.h"

class CFrFeatureME;
class CPGMOutput;
class CpiEventData;
class ObjMap;
class ResourceMgr;

class CMEMode : public CFrFeatureBase {
public:
    // keyStacks: the M/E's four composition records, shared by its modes.
    CMEMode(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, CPGMOutput* const* keyStacks,
            CFrFeatureME* me, const char* name);

    virtual void fieldStep() {}
    // Events 67, 68, 70 and 84 of the M/E.
    virtual void autoTransEvent(CpiEventData* eventData) { record(67, eventData); }
    virtual void cutEvent(CpiEventData* eventData) { record(68, eventData); }
    virtual void cancelEvent(CpiEventData* eventData) { record(70, eventData); }
    virtual void presetBlackEvent(CpiEventData* eventData) { record(84, eventData); }

    // The last event handed to the mode (0 none) and how many.
    uint16_t getLastEvent() const { return mLastEvent; }
    uint32_t getEventCount() const { return mEventCount; }
    CFrFeatureME* getME() const { return mME; }
    CPGMOutput* const* getKeyStacks() const { return mKeyStacks; }

private:
    void record(uint16_t event, CpiEventData*)
    {
        mLastEvent = event;
        ++mEventCount;
    }

    CPGMOutput* const* mKeyStacks;
    CFrFeatureME* mME;
    uint16_t mLastEvent = 0;
    uint32_t mEventCount = 0;
};

class CMEModeNormal : public CMEMode {
public:
    CMEModeNormal(const CDeviceID& did, ResourceMgr* rm, ObjMap& registry, CPGMOutput* const* stacks, CFrFeatureME* me)
        : CMEMode(did, rm, registry, stacks, me, "NORMAL_MODE")
    {
    }
};

class CMEModeCleanFeed : public CMEMode {
public:
    CMEModeCleanFeed(const CDeviceID& did, ResourceMgr* rm, ObjMap& registry, CPGMOutput* const* stacks,
                     CFrFeatureME* me)
        : CMEMode(did, rm, registry, stacks, me, "PROG_CLEAN_FEED_MODE")
    {
    }
};

class CMEModeMixMinus : public CMEMode {
public:
    CMEModeMixMinus(const CDeviceID& did, ResourceMgr* rm, ObjMap& registry, CPGMOutput* const* stacks,
                    CFrFeatureME* me)
        : CMEMode(did, rm, registry, stacks, me, "MIX_MINUS_MODE")
    {
    }
};

class CMEModeSplit : public CMEMode {
public:
    CMEModeSplit(const CDeviceID& did, ResourceMgr* rm, ObjMap& registry, CPGMOutput* const* stacks, CFrFeatureME* me)
        : CMEMode(did, rm, registry, stacks, me, "SPLIT_MODE")
    {
    }
};
