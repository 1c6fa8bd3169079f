// The master E-MEM's choice of what takes part in its recalls and learns:
// "MasterEMem", one per-register enable per level, and "Sublevel Enables",
// one per sublevel instance. Each map carries a group parameter that reads
// true while every entry is enabled and that a panel sets to switch all of
// them at once.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ParamTemplates.h"
#include "emem/EMemLevel.h"
#include "emem/EMemReg.h"
#include "emem/LevelEnablesOwner.h"

class CAppObj;
class ObjMap;
class CMasterLevelEnables;

// The group parameter (5028): a panel's set reaches every entry. A bool's
// relative and toggle sets change nothing, so they reach no entry either.
class CEnableGroupParam : public CParamBool2 {
public:
    explicit CEnableGroupParam(CMasterLevelEnables& enables);
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    // Range check, current value, set counter + 1.
    void setBoolValue(bool value);

private:
    uint16_t applied(uint16_t result);
    CMasterLevelEnables& mEnables;
};

class CMasterLevelEnables : public CDefEMemStatusObj {
public:
    // The group parameter is registered in objMap under groupDID, owned by
    // appOwner (lookups yield the parameter); none without a map.
    CMasterLevelEnables(CLevelEnablesOwner* owner, const std::string& name, uint32_t suite, ObjMap* objMap,
                        const CDeviceID& groupDID, CAppObj* appOwner);
    ~CMasterLevelEnables() override;

    void setAll(bool enabled) override;
    void setEnableQuietById(uint32_t id, bool value) override;
    void setEnableById(uint32_t id, bool value) override;
    void entryChanged(uint32_t id, bool value, bool fromRecall) override;
    void linkedEnableChanged(uint32_t id, bool value) override;
    void linkEnables(uint32_t firstId, uint32_t secondId) override;
    void unlinkEnable(uint32_t id) override;

    // With the request's level settings asked for: every entry learns its
    // current value into the request's register, in key order, the request
    // marked as a group learn meanwhile.
    void learnLevelEnables(const CEMemLearnRequest& request);
    // Every entry's stored enable of the user registers first..last (wrapping
    // after 999) becomes false, except in registers the owner holds locked.
    void clearRegisterRange(uint32_t first, uint32_t last);
    // Bit n: level n (0 to 30) is enabled; higher keys are left out.
    void getEnabledLevels(CBitset<31>& out) const;

    CEnableGroupParam& getGroupParam() { return mGroup; }
    CLevelEnablesOwner* getOwner() const { return mOwner; }
    bool isSettingAll() const { return mSettingAll; }

protected:
    void mirrorGroup();
    void tellIfOnlyEnabled(uint32_t id, bool value);

private:
    CLevelEnablesOwner* mOwner;
    CEnableGroupParam mGroup;
    bool mSettingAll = false;
    ObjMap* mObjMap;
    CDeviceID mGroupDID;
};

// "Sublevel Enables": keyed by (type, instance); a change of any entry goes
// to the master, which passes it on to the sublevel.
class CMasterSublevelEnables : public CMasterLevelEnables {
public:
    using CMasterLevelEnables::CMasterLevelEnables;

    void sublevelEnableChanged(uint32_t type, uint16_t instance, bool value) override;
    // The entry only: the group follows, the master is not told.
    void setSublevelEnableQuiet(uint32_t type, uint16_t instance, bool value);
    void setSublevelEnable(uint32_t type, uint16_t instance, bool value);
};
