// An E-MEM or eDPM register file from any bytes: written to drive C, opened
// through the NV XML loader and loaded as either kind into a register the
// input's size picks (1001, the user defaults, among them) of a master
// E-MEM built once with one E-MEM and one eDPM sublevel; then read as the
// level-names list. No register other than the loaded one changes, and a
// load of one kind leaves the other kind's sublevel untouched.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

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

uint64_t textSum(const std::string& text) { return std::hash<std::string>{}(text); }

// Every register but the loaded one: the master's own values, a level's
// header, the names, the enables and the sublevel of the kind.
uint64_t registerSum(Objects& o, uint16_t skip, bool edpm)
{
    CFrFeatureMasterEMem& m = o.master;
    CEMemLevel& level = *m.levelAt(3);
    CEMemSublevel& sublevel = edpm ? static_cast<CEMemSublevel&>(o.edpm) : o.plain;
    RecordingOwner& owner = edpm ? o.edpmOwner : o.owner;
    // Looked up once: each lookup takes the enables' lock, and the walk
    // would spend most of an input's time on them.
    auto* const firstEnable = m.getEnableParam(1, 0);
    auto* const storedEnable = m.getEnableParam(213, 0);
    uint64_t sum = 1469598103934665603ull;
    for (uint16_t r = 0; r < kRegCount; ++r) {
        if (r == skip) continue;
        const CEMemReg reg{r, 0};
        sum = mix(sum, uint64_t(m.getSeqDelayParam().registerValue(reg) * 1000.0f));
        sum = mix(sum, m.getSeqNextRegisterParam().registerValue(reg));
        sum = mix(sum, m.getRegLockedParam().registerValue(reg));
        sum = mix(sum, firstEnable->registerValue(reg));
        sum = mix(sum, storedEnable->registerValue(reg));
        sum = mix(sum, m.getEmptyBits().test(r));
        sum = mix(sum, level.getSeqNextRegister().registerValue(reg));
        sum = mix(sum, uint64_t(level.getForcedDurScalerParam().registerValue(reg) * 1000.0f));
        sum = mix(sum, level.isRegisterLocked(reg));
        if (const CListItemEMEMNames* item = m.getNameItem(r)) sum = mix(sum, textSum(item->getName()));
        sum = mix(sum, sublevel.isRegisterEmpty(reg));
        const auto value = owner.values.find(RecordingOwner::key(reg));
        sum = mix(sum, value != owner.values.end() ? textSum(value->second) : 0);
    }
    return sum;
}

// The other kind's sublevel in every register.
uint64_t kindSum(Objects& o, bool edpm)
{
    CEMemSublevel& sublevel = edpm ? static_cast<CEMemSublevel&>(o.edpm) : o.plain;
    RecordingOwner& owner = edpm ? o.edpmOwner : o.owner;
    uint64_t sum = 1469598103934665603ull;
    for (uint16_t r = 0; r < kRegCount; ++r) {
        const CEMemReg reg{r, 0};
        sum = mix(sum, sublevel.isRegisterEmpty(reg));
        const auto value = owner.values.find(RecordingOwner::key(reg));
        sum = mix(sum, value != owner.values.end() ? textSum(value->second) : 0);
    }
    return sum;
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
    std::FILE* f = crt::fopen("C:\\fuzz_emem_file.xml", "wb");
    if (f == nullptr) __builtin_trap();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const uint16_t reg = uint16_t(size % 1002);
    for (int kind : {0, 2}) {
        const bool edpm = kind == 2;
        const uint64_t others = registerSum(o, reg, edpm);
        const uint64_t otherKind = kindSum(o, !edpm);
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
        if (registerSum(o, reg, edpm) != others || kindSum(o, !edpm) != otherKind) __builtin_trap();
        if (o.master.isRegisterLoading(CEMemReg{reg, 0}, kind)) __builtin_trap();
    }
    gRegisterTarget = CRegisterTarget();
    o.owner.ops.clear();
    o.owner.reads.clear();
    o.edpmOwner.ops.clear();
    o.edpmOwner.reads.clear();
    return 0;
}
