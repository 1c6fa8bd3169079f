// The sub-features a keyer builds: wash, matte and mask generators, the
// simple and keyer wipes, the key store, borderline, colour corrector,
// effects send, video processing, preset pattern and box generator. Each
// is addressable by its identifier and answers registration; their
// parameters, register operations and state records come with their own
// features. The wash generator (FrFWashGen.h), the colour corrector
// (RGBColorCorrector.h), the effects send (FrFEffectsSend.h), the matte
// generator (FrFMatteGen.h), the simple wipe (FrFeatureSimpleWipe.h) and the
// box generator (FrFBoxGen.h) are the real ones.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "api/cpi/RegIfaces.h"
#include "features/subfeatures/ChangeNotifier.h"
#include "features/subfeatures/FrFBoxGen.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureSimpleWipe.h"
#include "features/subfeatures/RGBColorCorrector.h"

class CEMemLevelLookup;
class CFrFeatureME;
class CRegOpsIface;
class ResourceMgr;
struct MatteState;
struct VidProcState;

// The common shell: registration only.
class CSubFeatureShell : public CFrFeatureBase {
public:
    CSubFeatureShell(const char* name, const CDeviceID& did);
    CSubFeatureShell(const char* name, const CDeviceID& did, const CFrameID& fid);

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
};

class CFrFeatureMaskGen : public CSubFeatureShell {
public:
    CFrFeatureMaskGen(const CDeviceID& did, const CFrameID& fid, ObjMap&)
        : CSubFeatureShell("CFrFeatureMaskGen", did, fid)
    {
    }
};

class FrFeatureKeyerWipe : public CSubFeatureShell {
public:
    FrFeatureKeyerWipe(const CDeviceID& did, const CFrameID& fid, ObjMap&, CFrFeatureME* me,
                       CRegOpsIface* simpleWipe, CEMemLevelLookup* lookup)
        : CSubFeatureShell("FrFeatureKeyerWipe", did, fid), mME(me), mSimpleWipe(simpleWipe), mLookup(lookup)
    {
    }
    // Stores the suite, remembered as the last given to any keyer wipe.
    void setSuite(uint32_t suite);
    uint32_t getSuite() const { return mSuite; }
    static uint32_t getLastSuite();
    CFrFeatureME* getME() const { return mME; }
    CRegOpsIface* getSimpleWipe() const { return mSimpleWipe; }
    CEMemLevelLookup* getLookup() const { return mLookup; }

private:
    CFrFeatureME* mME;
    CRegOpsIface* mSimpleWipe;
    CEMemLevelLookup* mLookup;
    uint32_t mSuite = 0;
};

class CFrFeatureKeyStore : public CSubFeatureShell {
public:
    CFrFeatureKeyStore(const CDeviceID& did, const CFrameID& fid, ObjMap&)
        : CSubFeatureShell("CFrFeatureKeyStore", did, fid)
    {
    }
};

class CFrFeatureBorderline : public CSubFeatureShell {
public:
    CFrFeatureBorderline(const CDeviceID& did, ResourceMgr*, ObjMap&) : CSubFeatureShell("CFrFeatureBorderline", did)
    {
    }
};

class CFrFeatureVideoProc : public CSubFeatureShell, public CRegNoValues<> {
public:
    CFrFeatureVideoProc(const CDeviceID& did, ResourceMgr*, ObjMap&)
        : CSubFeatureShell("CFrFeatureVideoProc", did), CRegNoValues<>(did, "VidProc")
    {
    }
    // Any of its effects on (no effects yet: never).
    bool isAnyEffectOn() const { return false; }
    // The settings into a source memory and back (no settings yet: the
    // record keeps its values); capture marks the live settings captured.
    void captureState(VidProcState&) { mVideoStateDirty = true; }
    void applyState(const VidProcState&) {}
    // The keyframe path group (none yet).
    CKfPathGroup* getPathGroup() { return nullptr; }
    void addListener(CChangeListener* listener) { mNotifier.addListener(listener); }
    const CChangeNotifier& getNotifier() const { return mNotifier; }

    // The owner's source-memory bookkeeping: the source whose record is the
    // live one (136 at first) and whether the live settings were captured
    // since the owner last saved.
    uint16_t mVideoStateIndex = 136;
    bool mVideoStateDirty = false;

private:
    CChangeNotifier mNotifier;
};

class CFrFPresetPattern : public CSubFeatureShell {
public:
    // The mask generators whose parameters the pattern resets.
    CFrFPresetPattern(const CDeviceID& did, ResourceMgr*, ObjMap&, CFrFeatureMaskGen* mask1,
                      CFrFeatureMaskGen* mask2)
        : CSubFeatureShell("CFrFPresetPattern", did), mMasks{mask1, mask2}
    {
    }
    CFrFeatureMaskGen* getMask(int index) const { return mMasks[index]; }

private:
    CFrFeatureMaskGen* mMasks[2];
};
