// An E-MEM or eDPM register file from any bytes: written to drive C, opened
// through the NV XML loader and loaded as either kind into a register the
// input's size picks (1001, the user defaults, among them) of a master
// E-MEM built once with one E-MEM and one eDPM sublevel; then read as the
// level-names list. No register other than the loaded one changes, and a
// load of one kind leaves the other kind's sublevel untouched.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/TempDrive.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/ListItemsResources.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "platform/settings.h"
#include "tests/emem/EMemTestOwner.h"

namespace {

struct Objects {
    CFrFeatureMasterEMem master{CFrFeatureMasterEMem::masterDID(0), CFrameID()};
    ObjMap registry;
    RecordingOwner owner;
    RecordingOwner edpmOwner;
    CEMemSublevelByMap plain{CDeviceID(0x84000010u), CFrameID(), registry, &owner};
    CEMemSublevelByMap edpm{CDeviceID(0x84000020u), CFrameID(), registry, &edpmOwner};
    Objects()
    {
        setEMemLogicalDIDMapper([](uint32_t did, uint32_t& logical) {
            logical = did;
            return true;
        });
        edpmOwner.kind = 2;
        for (CEMemSublevel* s : {static_cast<CEMemSublevel*>(&plain), static_cast<CEMemSublevel*>(&edpm)}) {
            CFrFeatureMasterEMem::registerSublevel2(s);
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeSuiteAssignment;
            msg.mSenderDID = s->getDID();
            msg.mArg[0] = 1;
            master.processMsg(msg);
        }
    }
};

uint64_t mix(uint64_t sum, uint64_t value) { return (sum ^ value) * 1099511628211ull; }

// A float value summed by its bits: a loaded value may be negative, huge or
// not a number, none of which converts to an integer.
uint64_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t textSum(const std::string& text) { return std::hash<std::string>{}(text); }

// What each register holds, as one sum per register: the master's own
// values, a level's header, the names and the enables; and each kind's
// sublevel. Taken once after each load, the last one stands for the state
// before the next: nothing but a load changes the objects, and one pass over
// the registers per load costs a quarter of a sum before and after.
struct Snapshot {
    std::vector<uint64_t> common = std::vector<uint64_t>(kRegCount);
    std::vector<uint64_t> plain = std::vector<uint64_t>(kRegCount);
    std::vector<uint64_t> edpm = std::vector<uint64_t>(kRegCount);
};

// The owner's values register by register, walked beside the registers
// (its map is in key order), rather than a look-up for each.
void ownerSums(const RecordingOwner& owner, std::vector<uint64_t>& sums)
{
    auto value = owner.values.begin();
    for (uint16_t r = 0; r < kRegCount; ++r) {
        const uint32_t key = RecordingOwner::key(CEMemReg{r, 0});
        while (value != owner.values.end() && value->first < key) ++value;
        sums[r] = mix(sums[r], value != owner.values.end() && value->first == key ? textSum(value->second) : 0);
    }
}

// Without coverage: the fuzzer learns from the loaders, not from this walk.
__attribute__((no_sanitize("coverage"))) void take(Objects& o, Snapshot& s)
{
    CFrFeatureMasterEMem& m = o.master;
    CEMemLevel& level = *m.levelAt(3);
    // Looked up once: each lookup takes the enables' lock, and the walk
    // would spend most of an input's time on them.
    auto* const firstEnable = m.getEnableParam(1, 0);
    auto* const storedEnable = m.getEnableParam(213, 0);
    for (uint16_t r = 0; r < kRegCount; ++r) {
        const CEMemReg reg{r, 0};
        uint64_t sum = 1469598103934665603ull;
        sum = mix(sum, bitsOf(m.getSeqDelayParam().registerValue(reg)));
        sum = mix(sum, m.getSeqNextRegisterParam().registerValue(reg));
        sum = mix(sum, m.getRegLockedParam().registerValue(reg));
        sum = mix(sum, firstEnable->registerValue(reg));
        sum = mix(sum, storedEnable->registerValue(reg));
        sum = mix(sum, m.getEmptyBits().test(r));
        sum = mix(sum, level.getSeqNextRegister().registerValue(reg));
        sum = mix(sum, bitsOf(level.getForcedDurScalerParam().registerValue(reg)));
        sum = mix(sum, level.isRegisterLocked(reg));
        if (const CListItemEMEMNames* item = m.getNameItem(r)) sum = mix(sum, textSum(item->getName()));
        s.common[r] = sum;
        s.plain[r] = mix(1469598103934665603ull, o.plain.isRegisterEmpty(reg));
        s.edpm[r] = mix(1469598103934665603ull, o.edpm.isRegisterEmpty(reg));
    }
    ownerSums(o.owner, s.plain);
    ownerSums(o.edpmOwner, s.edpm);
}

// Every register but the loaded one kept its master values and its
// sublevel of the loaded kind; the other kind's sublevel kept every one.
bool othersKept(const Snapshot& before, const Snapshot& after, uint16_t loaded, bool edpm)
{
    const auto kind = edpm ? &Snapshot::edpm : &Snapshot::plain;
    const auto other = edpm ? &Snapshot::plain : &Snapshot::edpm;
    for (uint16_t r = 0; r < kRegCount; ++r) {
        if ((before.*other)[r] != (after.*other)[r]) return false;
        if (r == loaded) continue;
        if (before.common[r] != after.common[r] || (before.*kind)[r] != (after.*kind)[r]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Objects* objects = [] {
        makeTempDrive("emem-file");
        auto* made = new Objects();
        // Something stored in a few registers, so that a change shows.
        for (uint16_t r : {0, 5, 999, 1001}) {
            const CEMemReg reg{r, 0};
            made->master.getSeqDelayParam().setRegisterValue(reg, 1.5f);
            made->master.getEnableParam(213, 0)->setRegisterValue(reg, true);
            made->owner.values[RecordingOwner::key(reg)] = "stored";
            made->plain.markRegisterLoaded(reg);
            made->edpmOwner.values[RecordingOwner::key(reg)] = "dpm";
            made->edpm.markRegisterLoaded(reg);
        }
        return made;
    }();
    Objects& o = *objects;
    static Snapshot snapshots[2];
    static Snapshot* before = [&] {
        take(o, snapshots[0]);
        return &snapshots[0];
    }();
    Snapshot* after = before == &snapshots[0] ? &snapshots[1] : &snapshots[0];
    std::FILE* f = crt::fopen("C:\\fuzz_emem_file.xml", "wb");
    if (f == nullptr) __builtin_trap();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const uint16_t reg = uint16_t(size % 1002);
    for (int kind : {0, 2}) {
        const bool edpm = kind == 2;
        {
            CNVFile file("C:\\fuzz_emem_file.xml");
            gNVLoadMode = size % 2 == 0 ? 1 : 0;
            gRegisterTarget = CRegisterTarget();
            gRegisterTarget.set(reg, 0, 0);
            if (edpm) {
                o.master.loadEdpmFile(file.getRoot());
            } else {
                o.master.loadEMemFile(file.getRoot());
            }
            o.master.loadLevelNames(file.getRoot());
            gNVLoadMode = 0;
        }
        take(o, *after);
        if (!othersKept(*before, *after, reg, edpm)) __builtin_trap();
        std::swap(before, after);
        if (o.master.isRegisterLoading(CEMemReg{reg, 0}, kind)) __builtin_trap();
    }
    gRegisterTarget = CRegisterTarget();
    o.owner.ops.clear();
    o.owner.reads.clear();
    o.edpmOwner.ops.clear();
    o.edpmOwner.reads.clear();
    return 0;
}
