// The transform-engine pool, its allocation table and the engine manager.
#pragma once

#include <cstdint>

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

private:
    struct EngineRecord {
        int16_t engine = -1;
    };
    EngineRecord* mEngines[kNumEngines] = {};
};
