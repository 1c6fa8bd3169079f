// The resource manager's lookups and services: source remapping, status
// texts, the on-air report, per-field steps and forwarders.
#include <iostream>

#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "suite/SuiteProfile.h"

namespace {

// The suite's source aliases take the remapping's entries 201 to 250.
void syncSourceAliases(const CSuiteSourceRemapping& remap) {
    CSuiteProfile* profile = remap.getSuiteProfile();
    if (!profile) return;
    CSourceAliases& aliases = profile->getSourceAliases();
    for (uint32_t logical = CSuiteSourceRemapping::kFirstLogical; logical <= CSuiteSourceRemapping::kLastLogical;
         ++logical)
        aliases.setAlias(logical, remap.getSource(logical));
}

}  // namespace

// ---- source remapping ----

CSuiteSourceRemapping* CSysResourceMgr::hcSuiteSourceRemapping(uint32_t suite) {
    if (suite >= 2) {
        std::cout << "ERR: CSysResourceMgr::hcSuiteSourceRemapping called with bad arg " << suite << std::endl;
        return &mRemapping[0];
    }
    return &mRemapping[suite];
}

uint32_t CSysResourceMgr::getRemappedSource(uint32_t logical, uint32_t suite) {
    return getSuiteSourceRemapping(suite)->getSource(logical);
}

void CSysResourceMgr::forceWBSource(uint32_t suite, int me, int wbME) {
    CSuiteSourceRemapping* remap = hcSuiteSourceRemapping(suite);
    remap->forceWBSourceForLogicalSourceTable(me, wbME);
    syncSourceAliases(*remap);
}

// The directory keeps no work-buffer ownership of M/Es yet: every M/E
// counts as not assigned and keeps its own group.
void CSysResourceMgr::updateWBSource(uint32_t suite, int me) {
    std::cout << "ERR: CSysResourceMgr::updateWBSo... called for non-assigned M/E " << me << std::endl;
    forceWBSource(suite, me, me);
    markRoutingChanged();
}

bool CSysResourceMgr::setImageStoreOutputSource(uint32_t suite, int slot, int output) {
    CSuiteSourceRemapping* remap = hcSuiteSourceRemapping(suite);
    const bool changed = remap->setImageStoreOutputSource(slot, output);
    syncSourceAliases(*remap);
    markRoutingChanged();
    return changed;
}

bool CSysResourceMgr::setBkgdGenSource(uint32_t suite, int slot, int generator) {
    CSuiteSourceRemapping* remap = hcSuiteSourceRemapping(suite);
    const bool changed = remap->setBkgdGenSource(slot, generator);
    syncSourceAliases(*remap);
    markRoutingChanged();
    return changed;
}

bool CSysResourceMgr::clearImageStoreOutputSource(int output) {
    bool cleared = false;
    for (CSuiteSourceRemapping& remap : mRemapping) {
        cleared = remap.clearImageStoreOutputSource(output);
        syncSourceAliases(remap);
    }
    markRoutingChanged();
    return cleared;
}

bool CSysResourceMgr::clearBkgdGenSource(int generator) {
    bool cleared = false;
    for (CSuiteSourceRemapping& remap : mRemapping) {
        cleared = remap.clearBkgdGenSource(generator);
        syncSourceAliases(remap);
    }
    markRoutingChanged();
    return cleared;
}

void CSysResourceMgr::removeMappingToWBME(int me) {
    for (CSuiteSourceRemapping& remap : mRemapping) {
        remap.removeMappingToWBME(me);
        syncSourceAliases(remap);
    }
    markRoutingChanged();
}

// Suite 2 starts with every M/E group, background generator slot and
// image-store slot at no source.
void CSysResourceMgr::clearSuite2Remapping() {
    for (int me = 0; me < 5; ++me) forceWBSource(1, me, -1);
    for (int slot = 0; slot < 2; ++slot) setBkgdGenSource(1, slot, -1);
    for (int slot = 1; slot <= 6; ++slot) setImageStoreOutputSource(1, slot, CSuiteSourceRemapping::kNoImageStoreOutput);
}
