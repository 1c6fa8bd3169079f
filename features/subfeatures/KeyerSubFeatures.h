// The sub-features a keyer builds: wash, matte and mask generators, the
// simple and keyer wipes, the key store, borderline, colour corrector,
// effects send, video processing, preset pattern and box generator. Each
// is addressable by its identifier and answers registration; their
// parameters, register operations and state records come with their own
// features. The wash generator (FrFWashGen.h), the colour corrector
// (RGBColorCorrector.h), the effects send (FrFEffectsSend.h), the mask
// generator (FrFeatureMaskGen.h), the preset pattern (FrFPresetPattern.h),
// the borderline (FrFeatureBorderline.h), the key store
// (FrFeatureKeyStore.h), the video processing (FrFeatureVideoProc.h), the
// matte generator (FrFMatteGen.h), the simple wipe (FrFeatureSimpleWipe.h)
// the box generator (FrFBoxGen.h) and the keyer wipe
// (FrFeatureKeyerWipe.h) are the real ones.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegIfaces.h"
#include "config/ChangeNotifier.h"
#include "features/subfeatures/FrFBoxGen.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "features/subfeatures/FrFPresetPattern.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureBorderline.h"
#include "features/subfeatures/FrFeatureKeyStore.h"
#include "features/subfeatures/FrFeatureKeyerWipe.h"
#include "features/subfeatures/FrFeatureMaskGen.h"
#include "features/subfeatures/FrFeatureSimpleWipe.h"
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

