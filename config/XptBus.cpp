/*
 * Binds a crosspoint to a suite's tables and answers source questions through them.
 * setSourceAliasSuite publishes the two table pointers, and each lookup loads the pointer it needs
 * once, falling back to a neutral answer while that is null. The per-thread link chain at the top
 * is a stack that CLinkChainScope pushes and pops, and contains() searches it.
 */
#include "config/XptBus.h"

#include <iostream>

#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "suite/SuiteSourceRemapping.h"
#include "nv/PISetData.h"
#include "suite/SourceAliases.h"
#include "suite/SuiteProfile.h"

std::atomic<uint16_t> gMachineControlSource{0};

namespace {

struct LinkChain {
    const CXptBus* masters[CLinkChainScope::kMaxDepth];
    int depth = 0;
};
thread_local LinkChain tLinkChain;

}  // namespace

// A 17th nested scope finds the chain full and pushes nothing. mEntered remembers that, so the
// destructor pops only what this scope pushed; scopes must therefore end in reverse order on the
// thread that opened them.
CLinkChainScope::CLinkChainScope(const CXptBus* master) : mEntered(tLinkChain.depth < kMaxDepth) {
    if (mEntered) tLinkChain.masters[tLinkChain.depth++] = master;
}

CLinkChainScope::~CLinkChainScope() {
    if (mEntered) --tLinkChain.depth;
}

bool CLinkChainScope::contains(const CXptBus* bus) {
    for (int i = 0; i < tLinkChain.depth; ++i)
        if (tLinkChain.masters[i] == bus) return true;
    return false;
}

CXptBus::CXptBus(int suite) : mXptSuite(suite) {
    // During construction the virtual setXptSuite behind this call resolves to the base version,
    // not to a subclass override.
    if (suite != kNoSuite) setSourceAliasSuite(suite);
}

bool CXptBus::applyLinkedSourceSet(CPISetData, int) { return false; }

void CXptBus::setSourceAliasSuite(int suite) {
    setXptSuite(suite);
    if (suite == 0 || suite == 1) {
        ResourceMgr* router = ResourceMgr::instance();
        CSuiteProfile* profile = router ? router->getSuiteProfile(suite) : nullptr;
        // The release store pairs with the acquire load in the getter, so a reader that sees the
        // pointer also sees the table as it was filled before.
        mpSourceAliases.store(profile ? &profile->getSourceAliases() : nullptr, std::memory_order_release);
        mpSuiteSourceRemapping.store(router ? router->getSuiteSourceRemapping(uint32_t(suite)) : nullptr,
                                     std::memory_order_release);
    } else {
        std::cout << "ERR: CXptBus::setSourceAliasSuite suiteID= " << suite << std::endl;
    }
    if (!getSourceAliases()) std::cout << "ERR: CXptBus::setSourceAliasSuite set mpSourceAliases to 0" << std::endl;
    if (!getSuiteSourceRemapping())
        std::cout << "ERR: CXptBus::setSourceAliasSuite set mpSuiteSourceRemapping to 0" << std::endl;
}

uint32_t CXptBus::remapSource(uint16_t logical) const {
    const CSuiteSourceRemapping* remapping = getSuiteSourceRemapping();
    return remapping ? remapping->getSource(logical) : 0;
}

uint16_t CXptBus::physicalToLogical(uint16_t physical) const {
    const CSourceAliases* aliases = getSourceAliases();
    return aliases ? uint16_t(aliases->findLogicalForPhysical(physical)) : xptbus::kNoSource;
}

std::string CXptBus::getSourceName(uint16_t logical) const {
    const CSourceAliases* aliases = getSourceAliases();
    return aliases ? aliases->getSourceName(logical) : std::string();
}

int16_t CXptBus::getSourceVideoAspect(uint16_t logical) const {
    ResourceMgr* router = ResourceMgr::instance();
    const CSources* source = router ? router->getSource(remapSource(logical)) : nullptr;
    return source ? source->getVideoAspect() : 0;
}

bool CXptBus::needsAspectConversion(uint16_t logical) const {
    const int16_t aspect = getSourceVideoAspect(logical);
    if (aspect == 0) return false;
    ResourceMgr* router = ResourceMgr::instance();
    CSystemConfig* config = router ? router->getSystemConfig() : nullptr;
    // A system option of 0 becomes code 2, so a source with aspect 1 needs conversion and one with
    // aspect 2 does not. A missing configuration counts as code 1.
    const int16_t systemCode = config && config->getSystemOptions().getVideoAspect() == 0 ? 2 : 1;
    return aspect != systemCode;
}
