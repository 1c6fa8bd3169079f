// The master's side of its level and sublevel enables (MasterLevelEnables.h).
#pragma once

#include <cstdint>

class CMutex;

// What the enables tell the master that owns them.
class CLevelEnablesOwner {
public:
    virtual ~CLevelEnablesOwner() = default;
    // Recursive; taken by every path that reaches the hooks below from a
    // panel, before the map's own mutex (the recall holds it already).
    virtual CMutex& enablesCommandMutex() = 0;
    virtual void levelEnableChanged(uint32_t level, bool enabled) = 0;
    // The level is now the only enabled one: the master follows it.
    virtual void onlyEnabledLevel(uint32_t level) = 0;
    virtual void setEnablesRefreshEnabled(bool on) = 0;
    virtual void refreshEnablesStatus() = 0;
    virtual bool isEnablesRegisterLocked(uint32_t reg) = 0;
    virtual void sublevelEnableChanged(int type, uint16_t instance, bool enabled) = 0;
};
