// A suite's master E-MEM.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "api/cpi/FrFeature.h"

class CEMemLevel;
class CEMemSublevel;

// How the E-MEM hands a message to the resource manager (which lives above
// the E-MEM and sets it at start-up); the message's result code.
using EMemMessageDeliverer = uint32_t (*)(CFrameMsg& msg);
void setEMemDeliverer(EMemMessageDeliverer deliverer);
// kIOCTargetNotResolved while no deliverer is set.
uint32_t deliverEMemMessage(CFrameMsg& msg);

class CFrFeatureMasterEMem : public CFrFeatureBase {
public:
    CFrFeatureMasterEMem(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureMasterEMem() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration, and the suite assignment and release of sublevels.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The start step of the second start phase.
    void startStep() {}
    // The per-field E-MEM routine.
    void fieldRoutine() {}

    // The master E-MEM of suite index 0 or 1.
    static CDeviceID masterDID(uint32_t suite);
    // The master E-MEM of suite index 0 or 1 that exists now; none.
    static CFrFeatureMasterEMem* forSuite(uint32_t suite);

    // The levels by level identifier (the levels enter themselves as the
    // master's levels are made).
    void addLevel(CEMemLevel* level);
    void removeLevel(CEMemLevel* level);
    // The level of the identifier; "CFrFeatureMasterEMem::lookup(): cannot
    // find '<id>'!" and the level of identifier 0 (none without one) when
    // it is missing.
    CEMemLevel* lookup(uint32_t levelID) const;
    bool isSublevelAssigned(uint32_t sublevelDID) const { return mAssigned.count(sublevelDID) != 0; }

    // The program-wide registry of sublevels by device identifier: false,
    // and "CFrFeatureMasterEMem::registerSublevel2()  FAILED: duplicate
    // device ID '<id>'!", for an identifier taken already.
    static bool registerSublevel2(CEMemSublevel* sublevel);
    // A sublevel that goes leaves the registry.
    static void unregisterSublevel2(CEMemSublevel* sublevel);
    static CEMemSublevel* findRegisteredSublevel(uint32_t did);

private:
    // Sublevels assigned to this suite.
    std::set<uint32_t> mAssigned;
    std::map<uint32_t, CEMemLevel*> mLevels;
    uint32_t mSuite;
};

// The assignment (release) of a sublevel to (from) suite index 0 or 1,
// posted to that suite's master E-MEM; the result of the delivery.
uint32_t postSuiteAssign(const CDeviceID& sublevel, uint32_t suite);
uint32_t postSuiteRelease(const CDeviceID& sublevel, uint32_t suite);
