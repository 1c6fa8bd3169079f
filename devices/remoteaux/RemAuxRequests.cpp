/*
 * Carries out a panel's request by looking up its aux bus and calling the matching begin or end
 * operation there. The Request keeps only a state and a bus number, so the bus object is looked up
 * afresh each time and may have become null in between.
 */
#include "devices/remoteaux/RemAuxRequests.h"

#include "config/RemAuxDevice.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace remaux {

CFrFeatureAuxVVKBus* findAuxBus(ResourceMgr* manager, uint16_t bus, const CRemAuxDevice& device) {
    if (bus > kMaxAuxBus || !manager) return nullptr;
    return dynamic_cast<CFrFeatureAuxVVKBus*>(manager->hcGetAuxVVKBus(bus, device.isCtrlSurface1() ? 1 : 0));
}

CFrFeatureBus& shownCrosspoint(CFrFeatureAuxVVKBus& aux, bool selector) {
    if (selector) return aux.getFillBus();
    return aux.isVideoKey() ? aux.getCutBus() : aux.getVideo2Bus();
}

uint16_t currentSource(const CFrFeatureBus& xpt) {
    return xpt.isBackSourceSelected() ? xpt.getBackSource() : xpt.getFrontSource();
}

void endRequest(Request& r, ResourceMgr* manager, const CRemAuxDevice& device, uint16_t requester) {
    CFrFeatureAuxVVKBus* bus = findAuxBus(manager, r.activeBus, device);
    if (bus && r.state == 1) bus->remAuxReleaseHold(requester);
    if (bus && r.state == 2) bus->remAuxEndMomentary(requester);
    // Cleared even when the bus is not found, so a request cannot outlive its bus.
    r.state = 0;
}

void holdSource(Request& r, ResourceMgr* manager, const CRemAuxDevice& device, uint16_t requester, uint16_t bus,
                uint8_t selector, uint16_t source, int mode) {
    if (CFrFeatureAuxVVKBus* aux = findAuxBus(manager, bus, device))
        aux->remAuxHoldSource(source, requester, selector, mode);
    r.activeBus = bus;
    r.state = 1;
}

void pendSource(Request& r, ResourceMgr* manager, const CRemAuxDevice& device, uint16_t requester, uint16_t bus,
                uint8_t selector, uint16_t source) {
    // With bus 5 pending, a new source for bus 5 goes straight on, while one for bus 6 first ends
    // the request on bus 5. This must run before activeBus is overwritten.
    if (r.state == 1 || (r.state == 2 && bus != r.activeBus)) endRequest(r, manager, device, requester);
    if (CFrFeatureAuxVVKBus* aux = findAuxBus(manager, bus, device))
        aux->remAuxMomentarySource(source, requester, selector);
    r.activeBus = bus;
    r.state = 2;
}

}  // namespace remaux
