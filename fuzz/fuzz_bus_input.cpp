// A crosspoint bus, a background bus, a background and an aux bus (its
// three sub-buses) fed streamed panel event and set data addressed to them:
// any bytes leave both sides of every bus within 1 to 250. The M/E's
// transition buttons (events 67, 68, 70, 84) addressed to its main ramp, a
// key ramp or another part, each followed by a field step: the preset-black
// and activity states stay valid. A complex wipe takes the same events (its
// wipe memories, 135 and 136) and keeps its 16-bit values within their ranges.
// A partition and its background pair take the clear-working-buffer event.
#include <cstdint>
#include <cstring>

#include "api/cpi/ObjMap.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureBus.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "features/me/FrFeatureBkgdBusPair.h"
#include "features/me/FrFeaturePartition.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainRamp.h"

namespace {

struct Buses {
    Buses()
        : root(new CSysResourceMgr()),
          aux(CDeviceID((uint32_t(kDIDAuxVVKBus) << 24) | (1u << 8) | 3u), CFrameID(), registry, nullptr, 0),
          bkgd(CDeviceID((uint32_t(kDIDMEBkgd) << 24) | 1u), CFrameID(), nullptr, registry, nullptr, 0),
          background(nullptr, CDeviceID((uint32_t(kDIDMEBkgd) << 24) | (1u << 4) | 2u), CFrameID(), nullptr,
                     &registry),
          auxBus(CDeviceID(kDIDAuxVVK, 5, 0, 0), CFrameID(), registry, 0, true),
          wipe(CDeviceID::makeWipeGenID(CDeviceID(0x02000001u), 1), CFrameID(), nullptr, registry, nullptr, 1),
          wipeGen(CDeviceID::makeComplexWipeGenID(CDeviceID(0x02000001u), 1), CFrameID(), nullptr, registry, &wipe) {
        aux.bindSuiteProfile(0);
        bkgd.bindSuiteProfile(0);
        background.suiteAssign(0);
    }
    // Kept for the process: the buses ask it on every set.
    CSysResourceMgr* root;
    ObjMap registry;
    CFrFeatureBus aux;
    CFrFeatureBkgdBus bkgd;
    CFrFeatureBkgd background;
    CFrFeatureAuxVVKBus auxBus;
    CFrFeatureComplexWipe wipe;
    CFrFeatureComplexWipeGen wipeGen;
};

// The buttons of an M/E: data[0] bits 4-5 pick the event, bits 6-7 the
// target (main ramp, key ramp, a background, or the streamed identifier).
void pressButton(CFrFeatureME& me, const uint8_t* data, size_t size) {
    static const uint16_t kButtons[4] = {67, 68, 70, 84};
    CpiEventData event;
    event.streamDataIn(data + 1, static_cast<uint32_t>(size - 1));
    event.mEventID = kButtons[(data[0] >> 4) & 3];
    CMainRamp& ramp = *me.getMainRamp(0);
    switch (data[0] >> 6) {
        case 0: event.setDID(ramp.getDID()); break;
        case 1: event.setDID(me.getKeyer(event.getDataSize() % 6)->getDID()); break;
        case 2: event.setDID(me.getBkgd(0)->getDID()); break;
        default: break;
    }
    // Ramps away from rest, as a running transition leaves them.
    if (event.getDataSize() > 1) ramp.setValue(float(event.getData()[1]) / 255.0f);
    me.enjoyEvent(&event);
    me.fieldRoutine();
    const int16_t pstBlk = ramp.getPstBlk().getState();
    if (pstBlk != 0 && pstBlk != 1 && pstBlk != 3) __builtin_trap();
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
        const int16_t activity = me.getKeyer(k)->getKeyRamp().getActivity().get();
        if (activity < 0 || activity > 2) __builtin_trap();
    }
}

void checkSides(CFrFeatureBus& bus) {
    for (uint16_t source : {bus.getFrontSource(), bus.getBackSource()})
        if (source < 1 || source > 250) __builtin_trap();
    bus.getNearSource();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Buses* buses = new Buses();
    if (size < 1) return 0;
    if (data[0] & 8) {
        if (data[0] & 4) {
            CFrFeatureComplexWipe& wipe = buses->wipe;
            CpiEventData event;
            event.streamDataIn(data + 1, static_cast<uint32_t>(size - 1));
            // Either event, whatever the stream said.
            event.mEventID = (data[0] & 1) ? CFrFeatureComplexWipe::kEIDWipeMemoryRecall
                                           : CFrFeatureComplexWipe::kEIDWipeMemoryStore;
            event.setDID(wipe.getDID());
            buses->wipeGen.enjoyEvent(&event);
            for (int p = 0; p < CFrFeatureComplexWipe::kNumParams; ++p) {
                auto* s = wipe.shortParam(CFrFeatureComplexWipe::eParam(p));
                if (s && (s->get() < s->getMin() || s->get() > s->getMax())) __builtin_trap();
            }
        } else if (data[0] & 2) {
            static CFrFeatureME* me = new CFrFeatureME(CDeviceID((uint32_t(kDIDME) << 24) | 1u), CFrameID());
            if (data[0] & 1) {
                // A clear-working-buffer event to a partition (bit 4) and
                // its background pair, whatever its mode byte.
                CFrFeaturePartition& partition = *me->getPartition((data[0] >> 4) & 1);
                CpiEventData event;
                event.streamDataIn(data + 1, static_cast<uint32_t>(size - 1));
                event.mEventID = 16;
                event.setDID(partition.getDID());
                partition.enjoyEvent(&event);
                me->getBusPair(int((data[0] >> 4) & 1))->enjoyEvent(&event);
                return 0;
            }
            pressButton(*me, data, size);
        } else {
            CFrFeatureAuxVVKBus& aux = buses->auxBus;
            CFrFeatureBus* const subBuses[] = {&aux.getFillBus(), &aux.getCutBus(), &aux.getVideo2Bus()};
            const unsigned pick = (data[0] >> 4) % 4;
            if (data[0] & 1) {
                CpiEventData event;
                event.streamDataIn(data + 1, static_cast<uint32_t>(size - 1));
                event.setDID(subBuses[pick % 3]->getDID());
                subBuses[pick % 3]->enjoyEvent(&event);
            } else {
                CPISetData set;
                set.streamDataIn(data + 1, static_cast<uint32_t>(size - 1));
                set.setDID(pick == 3 ? aux.getRegistrationDID().getIDValue() : subBuses[pick]->getDID().getIDValue());
                aux.setAbs(&set);
                aux.setRel(&set);
                aux.applyLinkedSourceSet(set, 1);
            }
            for (CFrFeatureBus* bus : subBuses) checkSides(*bus);
        }
        return 0;
    }
    if (data[0] & 4) {
        CFrFeatureBkgd& background = buses->background;
        if (data[0] & 1) {
            CpiEventData event;
            event.streamDataIn(data + 1, static_cast<uint32_t>(size - 1));
            event.setDID(background.getDID());
            background.enjoyEvent(&event);
        } else {
            CPISetData set;
            set.streamDataIn(data + 1, static_cast<uint32_t>(size - 1));
            set.setDID(background.getDID().getIDValue());
            background.setAbs(&set);
            background.setRel(&set);
        }
        checkSides(background.getBus());
        return 0;
    }
    CFrFeatureBus& bus = (data[0] & 2) ? static_cast<CFrFeatureBus&>(buses->bkgd) : buses->aux;
    const uint8_t* payload = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    if (data[0] & 1) {
        CpiEventData event;
        event.streamDataIn(payload, length);
        event.setDID(bus.getDID());
        bus.enjoyEvent(&event);
    } else {
        CPISetData set;
        set.streamDataIn(payload, length);
        set.setDID(bus.getDID().getIDValue());
        bus.setAbs(&set);
        bus.applySet(&set);
        bus.applyUncheckedSet(set, set.getPID());
    }
    checkSides(bus);
    return 0;
}
