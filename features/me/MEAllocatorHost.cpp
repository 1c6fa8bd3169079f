/*
 * Carries the suite resource allocator's requests to the M/Es: each call names an M/E and mostly a
 * partition, keyer or bus, which is looked up here and then read, set or copied. An index that
 * names no partition or keyer leaves the M/E untouched. The calls that work on a main ramp take
 * the M/E's mutex before they look up the partition, while the other calls take no lock here. A
 * single object without state, installed by the function at the end, answers for whichever M/E is
 * passed in.
 */
#include "features/me/MEAllocatorHost.h"

#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureBus.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "frame/runtime/SyncObjects.h"
#include "suite/SuiteResourceAllocator.h"

namespace {

// The ramp has no lock of its own: its callers hold the M/E's mutex.
constexpr DWORD kMEWaitMs = 1000;

class CMEAllocatorHost : public CAllocatorMEHost {
public:
    bool isAvatar(CFrFeatureME& me) override { return me.getAvatarParam().get() == 1; }
    void setSplitMode(CFrFeatureME& me) override { me.setModeIfChanged(3); }
    // A missing partition reads as allocation 0, so a caller can't tell it from a partition whose
    // allocation is 0.
    int16_t getPartitionAllocation(CFrFeatureME& me, uint32_t p) override {
        CFrFeaturePartition* partition = part(me, p);
        return partition ? partition->getAppAllocation().get() : int16_t(0);
    }
    void setPartitionAllocation(CFrFeatureME& me, uint32_t p, int16_t allocation) override {
        if (CFrFeaturePartition* partition = part(me, p)) partition->getAppAllocation().set(allocation);
    }
    // The bound is tested while the index is still unsigned, so a huge value can't turn into a
    // negative int on its way to getKeyer.
    void setKeyerAllocation(CFrFeatureME& me, uint32_t keyer, int16_t allocation) override {
        if (CFrFeatureKeyer* k = keyer < 6 ? me.getKeyer(int(keyer)) : nullptr) k->getAppAllocation().set(allocation);
    }
    void assignKeyer(CFrFeatureME& me, uint32_t keyer, uint32_t p) override {
        if (CFrFeatureKeyer* k = keyer < 6 ? me.getKeyer(int(keyer)) : nullptr) k->setLevelAndSplitAssign(int32_t(p));
    }
    void setArcConfiguration(CFrFeatureME& me, uint32_t p, int16_t c) override {
        if (CFrFeaturePartition* partition = part(me, p)) partition->setArcConfiguration(c);
    }
    void copyPartition(CFrFeatureME& from, uint32_t fromP, CFrFeatureME& to, uint32_t toP) override {
        CFrFeaturePartition* source = part(from, fromP);
        CFrFeaturePartition* target = part(to, toP);
        // The same M/E with the same index gives the same pointer twice; that copy onto itself is
        // skipped.
        if (source && target && source != target) target->copyFrom(*source);
    }
    void cancelRamp(CFrFeatureME& me, uint32_t p) override {
        CSyncGuard lock(me.getMutex(), kMEWaitMs);
        if (CFrFeaturePartition* partition = part(me, p)) partition->getMainRamp().cancel();
    }
    void setRampRate(CFrFeatureME& me, uint32_t p, float rate) override {
        CSyncGuard lock(me.getMutex(), kMEWaitMs);
        CFrFeaturePartition* partition = part(me, p);
        if (!partition) return;
        CRateRegParam& param = partition->getMainRamp().getRateParam();
        param.set(rate);
        // Latches what the parameter reads back after the set, not the argument, so the two agree
        // even where the set adjusts the value.
        param.latch(param.get());
    }
    void setPairFronts(CFrFeatureME& me, uint32_t p, uint16_t a, uint16_t b) override {
        // Partition p has backgrounds 2p and 2p + 1: 0 and 1 for partition 0, 2 and 3 for
        // partition 1.
        if (p > 1) return;
        if (CFrFeatureBkgd* x = me.getBkgd(int(2 * p))) x->getBus().selectFrontSource(a, false, false);
        if (CFrFeatureBkgd* y = me.getBkgd(int(2 * p + 1))) y->getBus().selectFrontSource(b, false, false);
    }
    void setTransitionType(CFrFeatureME& me, uint32_t p, int16_t type) override {
        CSyncGuard lock(me.getMutex(), kMEWaitMs);
        if (CFrFeaturePartition* partition = part(me, p)) partition->getMainRamp().setTransitionType(uint16_t(type));
    }
    void startRamp(CFrFeatureME& me, uint32_t p) override {
        CSyncGuard lock(me.getMutex(), kMEWaitMs);
        CFrFeaturePartition* partition = part(me, p);
        if (!partition) return;
        CMainRamp& ramp = partition->getMainRamp();
        ramp.autoTransInput();
        // The lever arm is given the value the ramp has after the input, so this line must stay
        // behind it.
        ramp.getLeverArm().updateRampStatus(ramp.getValue());
    }
    void setRunningAuxTransition(CFrFeatureME& me, uint32_t p, CAuxTransition* transition) override {
        if (CFrFeaturePartition* partition = part(me, p)) partition->setRunningAuxTransition(transition);
    }
    void finishAuxTransition(CFrFeatureME& me, uint32_t p, CAuxTransition& transition) override {
        // Without a partition to finish it, a transition still running is ended directly; one that
        // has stopped is left alone.
        if (CFrFeaturePartition* partition = part(me, p)) partition->finishAuxTransition(transition);
        else if (transition.isRunning()) transition.transitionDone();
    }
    // The bus's side is stored directly: the aux bus's set that starts the
    // transition holds the bus's store lock.
    void setBusSource(CXptBus& bus, bool front, uint16_t source) override {
        // A bus of another class gives null here and the call is ignored.
        if (auto* feature = dynamic_cast<CFrFeatureBus*>(&bus))
            (front ? feature->getFrontSourceParam() : feature->getBackSourceParam()).setCurrentConstrained(source);
    }
    void setAuxTransitionFlag(CXptBus& bus, bool on) override {
        if (auto* feature = dynamic_cast<CFrFeatureBus*>(&bus)) feature->setOwnerTransInProcess(on);
    }

private:
    static CFrFeaturePartition* part(CFrFeatureME& me, uint32_t p) { return p < 2 ? me.getPartition(p) : nullptr; }
};

}  // namespace

void installMEAllocatorHost() {
    // Built on the first call and kept until the program ends, so the installed pointer stays
    // valid.
    static CMEAllocatorHost host;
    if (CSuiteResourceAllocator::getMEHost() != &host) CSuiteResourceAllocator::installMEHost(&host);
}
