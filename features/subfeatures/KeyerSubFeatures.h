// The sub-features a keyer builds: wash, matte and mask generators, the
// simple and keyer wipes, the key store, borderline, colour corrector,
// effects send, video processing, preset pattern and box generator. Each
// is addressable by its identifier and answers registration; their
// parameters, register operations and state records come with their own
// features. The wash generator (FrFWashGen.h), the colour corrector
// (RGBColorCorrector.h), the effects send (FrFEffectsSend.h), the mask
// generator (FrFeatureMaskGen.h), the preset pattern (FrFPresetPattern.h),
// the borderline (FrFeatureBorderline.h), the key store
// (FrFeatureKeyStore.h) and the video processing (FrFeatureVideoProc.h) are
// the real ones.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "api/cpi/RegIfaces.h"
#include "features/subfeatures/ChangeNotifier.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "features/subfeatures/FrFPresetPattern.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureBorderline.h"
#include "features/subfeatures/FrFeatureKeyStore.h"
#include "features/subfeatures/FrFeatureMaskGen.h"
#include "features/subfeatures/FrFeatureVideoProc.h"
#include "features/subfeatures/RGBColorCorrector.h"

class CEMemLevelLookup;
class CFrFeatureME;
class CRegOpsIface;
class ResourceMgr;
struct MatteState;

// The common shell: registration only.
class CSubFeatureShell : public CFrFeatureBase {
public:
    CSubFeatureShell(const char* name, const CDeviceID& did);
    CSubFeatureShell(const char* name, const CDeviceID& did, const CFrameID& fid);

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
};

class CFrFMatteGen : public CSubFeatureShell {
public:
    CFrFMatteGen(const CDeviceID& did, const CFrameID& fid, ObjMap&) : CSubFeatureShell("CFrFMatteGen", did, fid) {}
    // The generator's state into a matte slot of a source memory (no
    // settings yet: the slot keeps its values).
    void captureState(MatteState&) const {}
};

class CFrFeatureSimpleWipe : public CSubFeatureShell {
public:
    CFrFeatureSimpleWipe(const CDeviceID& did, ResourceMgr*, ObjMap&) : CSubFeatureShell("CFrFeatureSimpleWipe", did)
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

class CFrFBoxGen : public CSubFeatureShell {
public:
    CFrFBoxGen(const CDeviceID& did, ResourceMgr*, ObjMap&) : CSubFeatureShell("CFrFBoxGen", did) {}
};
