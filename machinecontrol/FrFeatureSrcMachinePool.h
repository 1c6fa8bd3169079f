// The pool of the frame's 38 logical source machines: the one place where a
// machine is found by its number. Machines 1 to 32 are external (a tape or
// disk recorder behind a protocol client), 33 to 38 internal (the still
// store's channels). Each machine owns its logical channel at tier 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"

class CLogicalChannelControl;
class CMsgDeliveryIface;
class CMachineControlPanelManager;
class CSourceMachineBase;
struct MachineEvent;

class CFrFeatureSrcMachinePool : public CFrFeatureBase {
public:
    static constexpr uint16_t kNumMachines = 38;
    static constexpr uint16_t kAllMachines = 0xFFFF;
    // The type code of the machine pointer in a custom action.
    static constexpr uint32_t kTypeObjectPointer = 11;
    // The still store's protocol kind.
    static constexpr uint32_t kInternalProtocol = 5;

    CFrFeatureSrcMachinePool(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureSrcMachinePool() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // The console page: the list, and 1 to 38 to a machine's own page.
    bool runFeatureTests(CConsoleIO& console) override;

    // A control point acquired (action 3) or released (action 4) machine
    // `instance` (0xFFFF: every machine, stopping at the first failure); an
    // instance no machine has is refused with the failure text.
    void assign(uint16_t instance, uint16_t controlPoint);
    void release(uint16_t instance, uint16_t controlPoint);
    // Machine m feeds source s (0 none); a source is fed by one machine.
    void setSourceID(uint16_t machine, uint16_t source);

    // The source machine 1 to 38 feeds; 0 none or another number.
    uint16_t getMachineSource(uint16_t machine) const;
    CLogicalSrcMachine* getMachine(uint16_t machine) const;
    // Every external machine's physical machine closed: their clients let
    // go of their ports, whose settings belong to the configurations.
    void closePhysicalMachines();
    // Where the pool's messages go; the resource manager when none is set.
    void setRouter(CMsgDeliveryIface* router) { mRouter.store(router); }

private:
    uint32_t deliverToTree(CFrameMsg& msg);
    std::atomic<CMsgDeliveryIface*> mRouter{nullptr};
    uint32_t sendAssignment(int16_t action, uint16_t instance, uint16_t controlPoint, bool withMachine);

    std::unique_ptr<CLogicalSrcMachine> mMachines[kNumMachines + 1];
    CIOCMailBox* mTiers[kNumMachines + 1] = {};
};

// Reaches the empty assertion hook when a value's type code is not the one
// expected; the value is used as it is. Tests count the calls.
void machineControlTypeCheck(bool ok);
uint32_t getMachineControlTypeCheckFailures();
