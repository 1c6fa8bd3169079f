#include "features/transform/TEPool.h"

#include <new>

bool CResourceAllocator::sFailCreate = false;

CResourceAllocator::CResourceAllocator(ResourceMgr*, CTEPool*) {}

void CResourceAllocator::assignME(int16_t, int) {}

TEManager::TEManager(CTEImageCalc*, CResourceAllocator*) {
    for (EngineRecord*& record : mEngines) record = new (std::nothrow) EngineRecord();
}

TEManager::~TEManager() {
    for (EngineRecord*& record : mEngines) delete record;
}
