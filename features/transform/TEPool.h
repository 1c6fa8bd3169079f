// The transform-engine pool, its allocation table and the engine manager.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "frame/mainframe/api/SysManage/PermissionPool.h"

class CTEImageCalc;
class ResourceMgr;

class CTEPool : public PermissionPool {
public:
    CTEPool() : PermissionPool("TEPoolMutex") {}

    // Engines per suite that the allocation table has handed out.
    uint16_t mSuiteEngines[2] = {0, 0};
    uint16_t mSuiteRequests[2] = {0, 0};
};

// Decides which keyer each engine serves.
class CResourceAllocator {
public:
    CResourceAllocator(ResourceMgr* router, CTEPool* pool);
    // Gives the engines of an M/E (0 to 4, 10 the external DPM) to a suite
    // index.
    void assignME(int16_t me, int suiteIndex);

    // Test hook: creation fails.
    static bool sFailCreate;
};

class TEManager {
public:
    static constexpr int kNumEngines = 20;

    TEManager(CTEImageCalc* calc, CResourceAllocator* allocator);
    ~TEManager();
    // The per-field engine update.
    void fieldRoutine() {}

    // Engine requests. No engine is computed yet (the image calculator
    // drives none), so no request is granted: each answers 0 and nothing
    // is assigned.
    uint32_t requestTE(uint32_t, uint32_t) { return 0; }
    uint32_t requestEffectsSendTE(uint32_t, CDeviceID, uint32_t) { return 0; }
    uint32_t releaseEffectsSendTE(uint32_t, CDeviceID, uint32_t) { return 0; }
    // The flag chooses the allocator's assign (set) or release.
    uint32_t selectEffectsSendTE(uint32_t, CDeviceID, uint32_t, uint8_t) { return 0; }
    void assignKeyerTE(CDeviceID, uint32_t, uint32_t) {}
    void releaseKeyerTE(CDeviceID, uint32_t, uint32_t) {}

private:
    struct EngineRecord {
        int16_t engine = -1;
    };
    EngineRecord* mEngines[kNumEngines] = {};
};
