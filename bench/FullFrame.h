// A full frame for the per-field benchmarks: five M/E boards and the
// external DPM fitted, every keyer on at half opacity in modes 0 to 4 by
// position with its wipe rotating, every background processing, correcting
// and sending, every main ramp half way through a wipe and every complex
// wipe rotating.
#pragma once

#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureSimpleWipe.h"
#include "features/subfeatures/FrFeatureVideoProc.h"
#include "features/subfeatures/RGBColorCorrector.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/model/HalCalc.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainAutoSM.h"
#include "transitions/MainRamp.h"

namespace benchframe {

// Answers yes for every M/E id and for the option slot, and no for every input expander. The ids
// are ignored, so it needs no state.
struct AllBoards : IMEBoardConfig {
    bool isMEBoardConfigured(int16_t) override { return true; }
    bool isInputExpanderConfigured(int16_t) override { return false; }
    bool isOptionSlotMEBoardConfigured() override { return true; }
};

// The tree must already hold all six M/Es with their keyers, backgrounds and both main ramps:
// those pointers are used without a test.
inline void setUpFrame(CSysResourceMgr& root) {
    for (int16_t id : {0, 1, 2, 3, 4, 10}) {
        CFrFeatureME* me = root.getME(id);
        for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
            CFrFeatureKeyer* keyer = me->getKeyer(k);
            keyer->getOpacityParam().set(0.5f);
            keyer->getKeyRamp().setValue(1.0f);
            // The remainder keeps the mode within 0 to 4 for any number of keyers; a keyer 5 would
            // start again at mode 0.
            keyer->getModeParam().set(int16_t(k % 5));
            keyer->getMatteFillParam().set(k % 2 == 0);
            CFrFeatureSimpleWipe& wipe = keyer->getSimpleWipe();
            wipe.getRotationOn().set(true);
            wipe.getRotationMode().set(1);
            wipe.getRotationSpeed().set(0.25f);
            keyer->getColorCorrector().getParams().on(kRGBGreen).set(true);
            CFrFeatureVideoProc& vp = keyer->getVideoProc();
            // The enables follow different remainders, so neighbouring keyers carry different
            // loads: keyer 0 has video processing without pseudo colour, keyer 1 the reverse,
            // keyer 2 neither and keyer 3 both. Posterize is on for all of them.
            vp.videoProcEnable().set(k % 3 == 0);
            vp.posterizeEnable().set(true);
            // Starts at 2 levels for keyer 0 and rises by one per keyer, so no two keyers of an
            // M/E ask for the same number.
            vp.posterizeLevels().set(float(k + 2));
            vp.pseudoColorEnable().set(k % 2 == 1);
            // Pseudo colour is on for odd keyers only, yet they still reach different modes:
            // keyers 1, 3 and 5 would get 1, 0 and 2.
            vp.pseudoColorMode().set(int16_t(k % 3));
        }
        // Every background processes its video, corrects its colour and
        // sends to an internal bus.
        for (int b = 0; b < CFrFeatureME::kNumBkgds; ++b) {
            CFrFeatureBkgd* bkgd = me->getBkgd(b);
            CFrFeatureVideoProc& vp = bkgd->getVideoProc();
            vp.videoProcEnable().set(true);
            vp.solarizeEnable().set(true);
            vp.pixelatorEnable().set(true);
            vp.pixelatorSize().set(5.0f);
            vp.pseudoColorEnable().set(true);
            vp.pseudoColorMode().set(int16_t(b % 3));
            bkgd->getColorCorrector().getParams().on(kRGBRed).set(true);
            CFrFEffectsSend& send = bkgd->getEffectsSend();
            send.getOnParam().set(true);
            // The signal alternates between 0 and 1, while the bus number counts up from 1, giving
            // each background of an M/E a bus of its own.
            send.getSignalParam().set(int16_t(b % 2));
            send.getInternalBusParam().set(int16_t(b + 1));
        }
        for (uint32_t p = 0; p < 2; ++p) {
            CMainRamp* ramp = me->getMainRamp(p);
            ramp->setTransitionType(1);
            ramp->getAutoSM().changeState(MainAutoSM::kOutOfSync, "bench");
            // Set last, after the transition type and the state change, so the half-way position
            // is the final thing each ramp is given.
            ramp->setValue(0.5f);
        }
        for (int w = 0; w < CFrFeatureME::kNumComplexWipes; ++w) {
            CFrFeatureComplexWipe* wipe = me->getComplexWipe(w);
            // An M/E may lack some complex wipes; the loop skips the gap and goes on with the next
            // index.
            if (!wipe) continue;
            wipe->boolParam(CFrFeatureComplexWipe::kRotationOn)->set(true);
            wipe->shortParam(CFrFeatureComplexWipe::kRotationMode)->set(1);
            wipe->floatParam(CFrFeatureComplexWipe::kRotationSpeed)->set(0.25f);
        }
    }
}

}  // namespace benchframe
