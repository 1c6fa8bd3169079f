// A background bus pair of an M/E (A/B or U1/U2) as far as its M/E builds
// and calls it: the two backgrounds, the E-MEM level lookup it is given,
// its suite assignment and the re-attachment of its sublevel. The bus-pair
// feature adds the pair's sublevel and register operations.
#pragma once

#include <cstdint>

#include "emem/EMemSublevel.h"
#include "features/subfeatures/MEPartShell.h"

class CFrFeatureBkgd;
class CFrFeatureME;
class ResourceMgr;

class CFrFeatureBkgdBusPair : public CMEPartShell {
public:
    // did: kDIDMEBkgdBusPair (M/E, 0 or 1); first and second as the M/E
    // hands them (B then A, U2 then U1).
    CFrFeatureBkgdBusPair(CFrFeatureME* me, const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                          CFrFeatureBkgd* first, CFrFeatureBkgd* second, CEMemLevelLookup* lookup)
        : CMEPartShell("CFrFeatureBkgdBusPair", did, fid), mME(me), mFirst(first), mSecond(second), mLookup(lookup)
    {
        (void)resourceMgr;
    }

    CFrFeatureME* getME() const { return mME; }
    CFrFeatureBkgd* getFirst() const { return mFirst; }
    CFrFeatureBkgd* getSecond() const { return mSecond; }
    CEMemLevelLookup* getLevelLookup() const { return mLookup; }
    // The pair has no sublevel yet: nothing to re-attach.
    void relinkSublevel() {}

private:
    CFrFeatureME* mME;
    CFrFeatureBkgd* mFirst;
    CFrFeatureBkgd* mSecond;
    CEMemLevelLookup* mLookup;
};
