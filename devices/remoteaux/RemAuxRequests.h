// What the serial and the network remote aux panels share: the aux bus a
// panel's request goes to, the crosspoint whose source a panel shows, the
// special source buttons and the panel's one request (held or pending) on
// an aux bus. The aux-bus operations never call back into the panels.
#pragma once

#include <cstdint>

class CFrFeatureAuxVVKBus;
class CFrFeatureBus;
class CRemAuxDevice;
class ResourceMgr;

namespace remaux {

constexpr uint16_t kMaxAuxBus = 45;
// The four special source buttons, first and second bank.
constexpr uint16_t kSpecialFirst[4] = {201, 207, 213, 225};
constexpr uint16_t kSpecialSecond[4] = {203, 209, 215, 227};

// The aux bus of the panel's suite; null above bus 45 or without one.
CFrFeatureAuxVVKBus* findAuxBus(ResourceMgr* manager, uint16_t bus, const CRemAuxDevice& device);
// With the selector the Fill (primary) crosspoint; else the video-and-key
// crosspoint of a pair, otherwise the second output's.
CFrFeatureBus& shownCrosspoint(CFrFeatureAuxVVKBus& aux, bool selector);
// The crosspoint's source on its selected side.
uint16_t currentSource(const CFrFeatureBus& xpt);

// A panel's request: none (0), held (1) or pending (2), on its active bus.
struct Request {
    uint32_t state = 0;
    uint16_t activeBus = 0;
};

// Releases a held request or applies a pending one on the active bus.
void endRequest(Request& r, ResourceMgr* manager, const CRemAuxDevice& device, uint16_t requester);
// Holds the source on the bus (the caller ends what came before).
void holdSource(Request& r, ResourceMgr* manager, const CRemAuxDevice& device, uint16_t requester, uint16_t bus,
                uint8_t selector, uint16_t source, int mode);
// A pending selection of the source on the bus. A held request is released
// first and a pending one on another bus applied; one on the same bus is
// replaced.
void pendSource(Request& r, ResourceMgr* manager, const CRemAuxDevice& device, uint16_t requester, uint16_t bus,
                uint8_t selector, uint16_t source);

}  // namespace remaux
