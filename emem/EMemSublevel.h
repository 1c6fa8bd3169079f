// The E-MEM part of one E-MEM-able feature: the object through which the
// E-MEM levels reach the feature's register parameters as a whole. The
// feature's register parameters attach to the sublevel's register store.
//
// This is the sublevel as far as the features use it today: it keeps its
// owner, its store and its level lookup, answers the IOC-ready message and
// records its suite assignment and enable state. Levels, the master E-MEM's
// sublevel registry and keyframe timelines do not exist yet, so no sublevel
// finds a level: each lookup answers none.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "emem/EMemPage.h"

class CEMemLevel;
class CSublevelFeatureIface;

// How a sublevel finds the E-MEM level it belongs to.
class CEMemLevelLookup {
public:
    virtual ~CEMemLevelLookup() = default;
    // The level; none while no level exists.
    virtual CEMemLevel* findLevel() = 0;
};

// Asks another sublevel's lookup (a feature inside a feature that has a
// level of its own).
class CEMemLevelLookupByProvider : public CEMemLevelLookup {
public:
    explicit CEMemLevelLookupByProvider(CEMemLevelLookup* provider) : mProvider(provider) {}
    CEMemLevel* findLevel() override { return mProvider != nullptr ? mProvider->findLevel() : nullptr; }
    CEMemLevelLookup* getProvider() const { return mProvider; }

private:
    CEMemLevelLookup* mProvider;
};

// Asks the owner (getEMemLevel).
class CEMemLevelLookupByOwner : public CEMemLevelLookup {
public:
    explicit CEMemLevelLookupByOwner(CSublevelFeatureIface* owner) : mOwner(owner) {}
    CEMemLevel* findLevel() override;

private:
    CSublevelFeatureIface* mOwner;
};

// The level that the suite profile's sublevel map names; the map is not
// read yet, so none.
class CEMemLevelLookupByMap : public CEMemLevelLookup {
public:
    CEMemLevel* findLevel() override { return nullptr; }
};

class CEMemSublevel : public CFrFeatureBase {
public:
    CEMemSublevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CSublevelFeatureIface* owner);
    ~CEMemSublevel() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration, and the IOC-ready message (answered 1): a sublevel with
    // a sublevel type assigns itself to the suite the message names when it
    // says the owner is assigned.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Records the suite (index 0 or 1); the owner's working buffer then
    // takes its values back (mode 2).
    void suiteAssign(uint32_t suite);
    void suiteRelease(uint32_t suite);
    // -1 while assigned to no suite.
    int getAssignedSuite() const { return mAssignedSuite; }
    uint32_t getReleaseCount() const { return mReleaseCount; }

    void setEnable(bool enable) { mEnabled = enable; }
    bool isEnabled() const { return mEnabled; }

    CSublevelFeatureIface* getOwner() const { return mOwner; }
    ObjMap& getObjMap() const { return *mObjMap; }
    CEMemPageHolder& getPages() { return mPages; }
    // The variant's lookup; other sublevels ask it through a provider lookup.
    virtual CEMemLevelLookup& getLookup() = 0;
    CEMemLevel* getLevel() { return getLookup().findLevel(); }

private:
    CSublevelFeatureIface* mOwner;
    ObjMap* mObjMap;
    CEMemPageHolder mPages;
    int mAssignedSuite = -1;
    uint32_t mReleaseCount = 0;
    bool mEnabled = false;
};

// The keyframe sublevel: the sublevel of features whose values move along
// keyframe timelines (the timelines come with the E-MEM levels).
class CEMemSublevelKfs : public CEMemSublevel {
public:
    CEMemSublevelKfs(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CSublevelFeatureIface* owner);
};

class CEMemSublevelKfsByProvider : public CEMemSublevelKfs {
public:
    CEMemSublevelKfsByProvider(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                               CSublevelFeatureIface* owner, CEMemLevelLookup* provider)
        : CEMemSublevelKfs(did, fid, registry, owner), mLookup(provider)
    {
    }
    CEMemLevelLookup& getLookup() override { return mLookup; }
    CEMemLevelLookup* getProvider() const { return mLookup.getProvider(); }

private:
    CEMemLevelLookupByProvider mLookup;
};

class CEMemSublevelKfsByOwner : public CEMemSublevelKfs {
public:
    CEMemSublevelKfsByOwner(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                            CSublevelFeatureIface* owner)
        : CEMemSublevelKfs(did, fid, registry, owner), mLookup(owner)
    {
    }
    CEMemLevelLookup& getLookup() override { return mLookup; }

private:
    CEMemLevelLookupByOwner mLookup;
};

class CEMemSublevelKfsByMap : public CEMemSublevelKfs {
public:
    using CEMemSublevelKfs::CEMemSublevelKfs;
    CEMemLevelLookup& getLookup() override { return mLookup; }

private:
    CEMemLevelLookupByMap mLookup;
};

// A plain (keyframe-less) sublevel placed by the sublevel map.
class CEMemSublevelByMap : public CEMemSublevel {
public:
    using CEMemSublevel::CEMemSublevel;
    CEMemLevelLookup& getLookup() override { return mLookup; }

private:
    CEMemLevelLookupByMap mLookup;
};
