// A crosspoint bus, a background bus and a background fed streamed panel
// event and set data addressed to them: any bytes leave both sides of every
// bus within 1 to 250. A complex wipe takes the same events (its wipe
// memories, 135 and 136) and keeps its 16-bit values within their ranges.
#include <cstdint>
#include <cstring>

#include "api/cpi/ObjMap.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureBus.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

struct Buses {
    Buses()
        : root(new CSysResourceMgr()),
          aux(CDeviceID((uint32_t(kDIDAuxVVKBus) << 24) | (1u << 8) | 3u), CFrameID(), registry, nullptr, 0),
          bkgd(CDeviceID((uint32_t(kDIDMEBkgd) << 24) | 1u), CFrameID(), nullptr, registry, nullptr, 0),
          background(nullptr, CDeviceID((uint32_t(kDIDMEBkgd) << 24) | (1u << 4) | 2u), CFrameID(), nullptr,
                     &registry),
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
    CFrFeatureComplexWipe wipe;
    CFrFeatureComplexWipeGen wipeGen;
};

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
