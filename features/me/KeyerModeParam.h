// A keyer's key mode (kPIDKeyerMode, 0 to 4, wrapping). Mode 3 keys with
// the keyer's chroma keyer, a counted resource of the whole frame: the
// parameter takes a unit of the chroma-key pool (index 0) whenever its value
// becomes 3 and gives it back whenever the value leaves 3, on every road by
// which the value changes, and publishes the new count each time.
#pragma once

#include <cstdint>

#include "emem/RegParamLeaves.h"

class CFrFeatureKeyer;
class PermissionPool;
class ResourceMgr;

class CKeyerModeParam : public CRegRangeParamTemplate<int16_t> {
public:
    static constexpr int16_t kChromaKey = 3;
    enum eCheck { kUnchanged = 0, kAllowed = 1, kRefused = 2 };

    // pool: the chroma-key pool (null: the resource manager's, looked up at
    // use; none there: chroma keying is not counted).
    CKeyerModeParam(PermissionPool* pool, CFrFeatureKeyer* keyer, uint16_t pid, int16_t def, int16_t minimum,
                    int16_t maximum);

    void setPool(PermissionPool* pool) { mPool = pool; }
    PermissionPool* getPool() const;

    // Takes or gives back a unit for the change from old to new.
    eCheck poolCheck(int16_t oldMode, int16_t newMode, bool force);

    // Always 0; a refused change leaves the mode.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    // Stores the key-mode state, sets the mode, restores the state with
    // the last key source; a mode the pool refuses leaves the mode.
    void setMode(int16_t mode);
    // The value the keyer is built with: no pool step.
    void setInitialValue(int16_t mode);

    void recallFromRequest(const CEMemRecallRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int code) override;

    // The keyer's suite: mode 3 takes its unit (none free: back to the
    // factory default), and gives it back on release.
    void assignSuitePool();
    void releaseSuitePool();

private:
    // The value as a change stores it: wrapped, then clamped.
    int16_t target(int16_t value) const;
    void notifyUse() const;

    PermissionPool* mPool;
    CFrFeatureKeyer* mKeyer;
};
