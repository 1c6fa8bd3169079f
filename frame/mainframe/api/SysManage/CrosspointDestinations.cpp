#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"

#include <atomic>
#include <cstdint>
#include <iostream>
#include <thread>
#include <type_traits>

#include "config/MappedOutput.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureBus.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePreviewBus.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

namespace {

// One entry in one word: the crosspoint's address with the side in bit 0
// and the object's kind in bits 1-2 (objects with a virtual table are
// 8-byte aligned), so no entry is ever read half written.
using Entry = std::atomic<uintptr_t>;
constexpr uintptr_t kSideB = 1;
// An M/E keyer or background bus: a pass calls its own inputs without
// reading its virtual table, in objects whose first cache line lies away
// from what the inputs read (a keyer spans hundreds of kilobytes), so each
// field touches one line or page fewer for each. Both classes are final,
// so that no subclass's inputs are passed over.
constexpr uintptr_t kAnyBus = 0, kKeyer = 2, kBkgdBus = 4;
static_assert(std::is_final_v<CFrFeatureKeyer> && std::is_final_v<CFrFeatureBkgdBus>,
              "a pass calls these classes' own inputs");
constexpr uintptr_t kKindBits = 6;
constexpr uintptr_t kFlagBits = kSideB | kKindBits;
static_assert(alignof(CXptBus) > kFlagBits, "the flags need the low bits of an entry's address");

struct Table {
    Entry entries[kNumCrosspointDestinations + 1];  // entry 0 unused
};

// Two tables: readers use the published one, a rebuild fills the other.
// The sequence count is odd while a rebuild runs (which also keeps a second
// rebuild out) and rises by two with each: a reader that saw it change, or
// odd, reads again, so it never takes entries from a table being refilled,
// whichever thread rebuilds.
Table gTables[2];
std::atomic<int> gPublished{0};
std::atomic<uint32_t> gSequence{0};
std::atomic<CSystemConfig*> gConfig{nullptr};
// The resource manager the published table was built from.
std::atomic<const CSysResourceMgr*> gBuiltFrom{nullptr};

// What a destination without an object shows: source 136.
CSources& noSource() {
    static ObjMap registry;
    static CSources source(CDeviceID(kDIDSource, xptbus::kNoSource), CFrameID(), "", "",
                           CSources::getDefaultInputNumber(xptbus::kNoSource),
                           CSources::getDefaultInputNumber(xptbus::kNoSource), registry);
    return source;
}

// Copies entries first to last (1 to 144) of one whole published table.
void readEntries(uintptr_t* words, uint16_t first, uint16_t last, CSystemConfig*& config) {
    for (;;) {
        const uint32_t before = gSequence.load(std::memory_order_acquire);
        if (before & 1u) {
            std::this_thread::yield();
            continue;
        }
        const Table& table = gTables[gPublished.load(std::memory_order_acquire)];
        for (uint16_t d = first; d <= last; ++d) words[d] = table.entries[d].load(std::memory_order_relaxed);
        config = gConfig.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (gSequence.load(std::memory_order_relaxed) == before) return;
    }
}

CXptBus* objectOf(uintptr_t word, bool& sideB) {
    sideB = (word & kSideB) != 0;
    CXptBus* object = reinterpret_cast<CXptBus*>(word & ~kFlagBits);
    return object ? object : &noSource();
}

uintptr_t kindOf(CXptBus* object) {
    if (dynamic_cast<CFrFeatureKeyer*>(object)) return kKeyer;
    if (dynamic_cast<CFrFeatureBkgdBus*>(object)) return kBkgdBus;
    return kAnyBus;
}

CXptBus* entryObject(uint16_t destination, bool& sideB, CSystemConfig*& config) {
    sideB = false;
    config = gConfig.load(std::memory_order_relaxed);
    if (destination < 1 || destination > kNumCrosspointDestinations) return &noSource();
    uintptr_t words[kNumCrosspointDestinations + 1];
    readEntries(words, destination, destination, config);
    return objectOf(words[destination], sideB);
}

uint16_t sourceOf(CXptBus* object, bool sideB, CSystemConfig* config) {
    return sideB ? object->getKeyInput(config) : object->getVideoInput(config);
}

uint16_t tallySourceOf(CXptBus* object, bool sideB) {
    return sideB ? object->getKeySource() : object->getVideoSource();
}

// Destinations 55 to 142 in bands: {first, last, M/E identifier, M/E
// stride, keyer (true) or background (false)}.
struct Band {
    uint16_t first;
    uint16_t last;
    int16_t me;
    bool keyer;
};

// M/E m = 0 to 3: keyers at 55 + 16m (pairs), backgrounds at 67 + 16m.
// M/E 5: keyers 119 to 130, backgrounds 131 to 134; external DPM keyers
// 135 to 142.
const Band kBands[] = {
    {55, 66, 0, true},    {67, 70, 0, false},   {71, 82, 1, true},    {83, 86, 1, false},
    {87, 98, 2, true},    {99, 102, 2, false},  {103, 114, 3, true},  {115, 118, 3, false},
    {119, 130, 4, true},  {131, 134, 4, false}, {135, 142, 10, true},
};

const Band* bandOf(uint16_t destination) {
    for (const Band& band : kBands)
        if (destination >= band.first && destination <= band.last) return &band;
    return nullptr;
}

// Crosspoint inputs that an M/E's outputs occupy: {first, last, M/E}.
struct InputRange {
    uint16_t first;
    uint16_t last;
    int16_t me;
};

const InputRange kMEInputs[] = {
    {109, 114, 0}, {115, 120, 1}, {121, 126, 2}, {127, 132, 3}, {140, 147, 10},
};

constexpr uint16_t kAbsentMEInput = 99;

CXptBus* previewBusOf(CFrFeatureSuiteState* state) { return state ? state->getPreviewBus() : nullptr; }

}  // namespace

void initDestinationTable(CSysResourceMgr* resourceMgr, CSystemConfig* config) {
    uint32_t sequence = gSequence.load(std::memory_order_relaxed);
    for (;;) {
        if (!(sequence & 1u) && gSequence.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire))
            break;
        std::this_thread::yield();
        sequence = gSequence.load(std::memory_order_relaxed);
    }
    // Readers' entry loads may not pass the odd count.
    std::atomic_thread_fence(std::memory_order_release);
    Table& table = gTables[1 - gPublished.load(std::memory_order_relaxed)];
    for (uint16_t d = 1; d <= kNumCrosspointDestinations; ++d) {
        uintptr_t word = 0;
        if (resourceMgr) {
            CXptBus* object = resourceMgr->getDestinationObject(d);
            word = reinterpret_cast<uintptr_t>(object);
            if (resourceMgr->isSideB(d)) word |= kSideB;
            if (object) word |= kindOf(object);
        }
        table.entries[d].store(word, std::memory_order_relaxed);
    }
    gConfig.store(config, std::memory_order_relaxed);
    gPublished.store(int(&table - gTables), std::memory_order_release);
    gBuiltFrom.store(resourceMgr);
    gSequence.store(sequence + 2, std::memory_order_release);
}

void releaseDestinationTable(const CSysResourceMgr* resourceMgr) {
    if (resourceMgr && gBuiltFrom.load() == resourceMgr) initDestinationTable(nullptr, nullptr);
}

uint16_t getDestinationSource(uint16_t destination) {
    bool sideB = false;
    CSystemConfig* config = nullptr;
    CXptBus* object = entryObject(destination, sideB, config);
    return sourceOf(object, sideB, config);
}

uint16_t getDestinationTallySource(uint16_t destination) {
    bool sideB = false;
    CSystemConfig* config = nullptr;
    CXptBus* object = entryObject(destination, sideB, config);
    return tallySourceOf(object, sideB);
}

CDestinationTablePass::CDestinationTablePass() { readEntries(mWords, 1, kNumCrosspointDestinations, mConfig); }

uint16_t CDestinationTablePass::getSource(uint16_t destination) const {
    const uintptr_t word = destination >= 1 && destination <= kNumCrosspointDestinations ? mWords[destination] : 0;
    bool sideB = false;
    CXptBus* const object = objectOf(word, sideB);
    switch (word & kKindBits) {
        case kKeyer: {
            CFrFeatureKeyer& keyer = *static_cast<CFrFeatureKeyer*>(object);
            return sideB ? keyer.CFrFeatureKeyer::getKeyInput(mConfig) : keyer.CFrFeatureKeyer::getVideoInput(mConfig);
        }
        case kBkgdBus: {
            CFrFeatureBkgdBus& bus = *static_cast<CFrFeatureBkgdBus*>(object);
            return sideB ? bus.CFrFeatureBkgdBus::getKeyInput(mConfig) : bus.CFrFeatureBkgdBus::getVideoInput(mConfig);
        }
        default:
            return sourceOf(object, sideB, mConfig);
    }
}

uint16_t CDestinationTablePass::getTallySource(uint16_t destination) const {
    bool sideB = false;
    CXptBus* object = entry(destination, sideB);
    return tallySourceOf(object, sideB);
}

CXptBus* CDestinationTablePass::entry(uint16_t destination, bool& sideB) const {
    sideB = false;
    if (destination < 1 || destination > kNumCrosspointDestinations) return &noSource();
    return objectOf(mWords[destination], sideB);
}

// ---- the resource manager's share ----

CFrFeatureKeyer* CSysResourceMgr::getKeyer(CFrFeatureME* me, int keyer) const {
    if (!me) return nullptr;
    if (keyer < 0 || keyer >= CFrFeatureME::kNumKeyers) {
        std::cout << "CFrFeatureME::CFrFeatureKeyer called with illegal argument " << keyer << std::endl;
        keyer = 0;
    }
    return me->getKeyer(keyer);
}

CFrFeatureBkgd* CSysResourceMgr::getBkgd(CFrFeatureME* me, int bkgd) const {
    if (!me) return nullptr;
    if (bkgd < 0 || bkgd >= CFrFeatureME::kNumBkgds) {
        std::cout << "CFrFeatureME::CFrFeatureBkgd called with illegal argument " << bkgd << std::endl;
        bkgd = 0;
    }
    return me->getBkgd(bkgd);
}

bool CSysResourceMgr::isSideB(uint16_t destination) {
    if (destination >= 1 && destination <= CMappedOutput::kNumOutputs)
        return mSystemConfig && !mSystemConfig->getMappedOutput(destination)->isSideA();
    const Band* band = bandOf(destination);
    return band && band->keyer && (destination - band->first) % 2 == 1;
}

CXptBus* CSysResourceMgr::getDestinationObject(uint16_t destination) {
    CSources* none = mSystemConfig ? mSystemConfig->getSource(xptbus::kNoSource) : nullptr;
    if (destination >= 1 && destination <= CMappedOutput::kNumOutputs) {
        if (!mSystemConfig) return nullptr;
        CMappedOutput* output = mSystemConfig->getMappedOutput(destination);
        const uint32_t suite = output->getOriginSuite();
        const int32_t value = output->getOriginValue();
        switch (output->getOutputOrigin()) {
            case CMappedOutput::kOutputSource:
                return mSystemConfig->getSource(getRemappedSource(uint32_t(value), suite));
            case CMappedOutput::kOutputAuxBus:
            case CMappedOutput::kOutputAuxBusPair: {
                if (value >= 46 && value <= 48) return dynamic_cast<CXptBus*>(hcGetStillStoreBus(value - 45));
                uint32_t dve = 0;
                uint32_t channel = 0;
                if (mSystemConfig->isAuxBusDveControlled(value, dve, channel)) {
                    const uint32_t dveSuite = mSysDirectory ? mSysDirectory->getDveSuite(channel) : 2;
                    if (dveSuite > 1) return none;
                    return dynamic_cast<CXptBus*>(hcGetAuxVVKBus(value, dveSuite));
                }
                return dynamic_cast<CXptBus*>(hcGetAuxVVKBus(value, suite));
            }
            case CMappedOutput::kOutputPreview:
                return previewBusOf(getSuiteState(int(suite)));
            default:
                return none;
        }
    }
    const Band* band = bandOf(destination);
    CFrFeatureME* me = band ? getME(band->me) : nullptr;
    if (!me) return none;
    const int index = destination - band->first;
    if (band->keyer) return getKeyer(me, index / 2);
    CFrFeatureBkgd* bkgd = getBkgd(me, index);
    return bkgd ? &bkgd->getBus() : nullptr;
}

void CSysResourceMgr::buildCrosspointTable() { initDestinationTable(this, getSystemConfig()); }

void CSysResourceMgr::releaseCrosspointTable() { releaseDestinationTable(this); }

void CSysResourceMgr::readCrosspointInputs(uint16_t* inputs, uint16_t first, uint16_t last) {
    const CDestinationTablePass table;
    for (uint16_t d = first; d <= last; ++d) inputs[d] = checkMESource(table.getSource(d));
}

uint16_t CSysResourceMgr::referenceInputNumber() {
    CSystemConfig* config = getSystemConfig();
    return config ? config->getSystemOptions().getReferenceInputNumber() : 1;
}

uint16_t CSysResourceMgr::analyzerSourceInputNumber() {
    CSystemConfig* config = getSystemConfig();
    return config ? config->getSystemOptions().getAnalyzerSourceInputNumber() : 1;
}

uint16_t CSysResourceMgr::checkMESource(uint16_t input) const {
    for (const InputRange& range : kMEInputs) {
        if (input < range.first || input > range.last) continue;
        CFrFeatureME* me = getME(range.me);
        return me && me->isPresent() ? input : kAbsentMEInput;
    }
    return input;
}
