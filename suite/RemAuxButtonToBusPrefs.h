// The aux bus that one remote aux button selects. The pool's map set owns
// one per button, registers its parameter in the set's registry and saves
// it on the set's own element: the parameters of all buttons stand side by
// side there, told apart by their names.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ParamTypes.h"
#include "nv/NVXmlDoc.h"

class CAppObj;
class ObjMap;

class CRemAuxButtonToBusPrefs {
public:
    static constexpr int16_t kMinBus = -1, kMaxBus = 255;

    // With a registry, "ButtonAuxBusID_<button>" is registered in it under
    // the object's identifier, so a set addressed there reaches it.
    CRemAuxButtonToBusPrefs(const CDeviceID& did, ObjMap* registry, CAppObj* owner, uint16_t button);
    ~CRemAuxButtonToBusPrefs();
    CRemAuxButtonToBusPrefs(const CRemAuxButtonToBusPrefs&) = delete;
    CRemAuxButtonToBusPrefs& operator=(const CRemAuxButtonToBusPrefs&) = delete;

    // Read by the remote aux service on its own threads: one relaxed cell.
    int16_t getAuxBusID() const { return mBus.get(); }
    // Clamped to -1 .. 255; counts the set, tells nobody.
    bool setAuxBusID(int32_t bus);

    const CDeviceID& getDID() const { return mDID; }
    CParamInt16& getParam() { return mBus; }

    // On the owner's element; nothing at the default.
    void save(CNVXmlNodeRef element) const;
    void load(CNVXmlNodeRef element);

private:
    CDeviceID mDID;
    ObjMap* mRegistry;
    mutable CParamInt16 mBus;
};
