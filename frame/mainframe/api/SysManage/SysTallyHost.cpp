/*
 * Answers the tally calculation's questions from the objects behind the resource manager and
 * passes on-air states back through it. beginField() has to run before the other calls of a field:
 * it wraps the current M/Es in mMEs and takes a new mPass, from which getOutputSource() reads. The
 * configuration and aux bus methods look their object up on each call, and an absent one gives
 * null, -1 or false, or leaves a setter without effect.
 */
#include "frame/mainframe/api/SysManage/SysTallyHost.h"

#include "config/SystemConfig.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

namespace {

// M/E numbers 0 to 4 are their own slots in mMEs; number 10 sits in slot 5, and getME() answers
// null for 5 to 9.
constexpr int kExtDpm = 10, kExtDpmSlot = 5;

}  // namespace

CSysTallyHost::CSysTallyHost(CSysResourceMgr* resourceMgr)
    : mResourceMgr(resourceMgr),
      mMEs{CTallyFeatureME(nullptr), CTallyFeatureME(nullptr), CTallyFeatureME(nullptr),
           CTallyFeatureME(nullptr), CTallyFeatureME(nullptr), CTallyFeatureME(nullptr)} {}

// The M/Es are made after the tally manager: looked up each field.
void CSysTallyHost::beginField() {
    for (int m = 0; m < 5; ++m) mMEs[m] = CTallyFeatureME(mResourceMgr->getME(int16_t(m)));
    mMEs[kExtDpmSlot] = CTallyFeatureME(mResourceMgr->getME(kExtDpm));
    mPass = CDestinationTablePass();
}

CTallyMEView* CSysTallyHost::getME(int me) {
    if (me >= 0 && me < 5) return &mMEs[me];
    return me == kExtDpm ? &mMEs[kExtDpmSlot] : nullptr;
}

const CMappedOutput* CSysTallyHost::getMappedOutput(uint32_t output) {
    CSystemConfig* config = mResourceMgr->getSystemConfig();
    return config ? config->getMappedOutput(output) : nullptr;
}

int CSysTallyHost::getSourceInputType(uint16_t source) {
    CSystemConfig* config = mResourceMgr->getSystemConfig();
    return config ? config->getSourceInputType(source) : -1;
}

bool CSysTallyHost::isAuxBusVideoKey(int auxBus) {
    if (auxBus < 0 || auxBus > 45) return false;
    // The cast gives null both for no bus and for a feature of another type, so either counts as
    // no video key.
    auto* bus = dynamic_cast<CFrFeatureAuxVVKBus*>(mResourceMgr->hcGetAuxVVKBus(auxBus, 0));
    return bus && bus->isVideoKey();
}

int CSysTallyHost::getAuxBusExtDpmChannel(int auxBus) {
    int32_t channel = -1;
    return mResourceMgr->isAuxFedByExternalDpm(auxBus, channel) ? channel : -1;
}

void CSysTallyHost::setAuxBusOnAir(int auxBus, int suite, bool on) {
    if (auxBus < 0 || auxBus > 45 || suite < 0 || suite > 1) return;
    auto* bus = dynamic_cast<CFrFeatureAuxVVKBus*>(mResourceMgr->hcGetAuxVVKBus(auxBus, uint32_t(suite)));
    // Written only on a change, so repeating a state leaves the parameter untouched.
    if (bus && bus->getOnAirParam().get() != on) bus->getOnAirParam().set(on);
}

bool CSysTallyHost::isMultiSuitesOn() {
    CSysDirectory* directory = mResourceMgr->getSysDirectory();
    return directory && directory->isMultiSuites();
}

void CSysTallyHost::setSourceOnAir(uint16_t source, bool onAir, int suite) {
    mResourceMgr->setSourceOnAir(source, onAir, suite);
}

CFrFeatureImageStoreChannelPair* CSysTallyHost::getChannelPair(int pair) { return mResourceMgr->getChannelPair(pair); }

void CSysTallyHost::getSourceNames(uint16_t source, std::string& own, char (&longName)[25], char (&shortName)[20]) {
    own.clear();
    CSystemConfig::makeSourceNames(source, longName, shortName);
    CSystemConfig* config = mResourceMgr->getSystemConfig();
    // Sources count from 1. For 0 or a number above kNumSources the two made names are already
    // filled and only own stays empty.
    if (!config || source < 1 || source > CSources::kNumSources) return;
    if (CSources* s = config->getSource(source)) own = s->getSourceNameParam().get();
}
