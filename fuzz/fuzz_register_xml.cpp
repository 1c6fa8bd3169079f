// The register XML of the backgrounds and their buses: any bytes as an
// E-MEM file on drive C, opened through the NV XML loader and loaded into a
// background of an M/E (its source hold, bus, sub-features, path group and
// register header) and into the bus as its own object, as a register and as
// current values, with the object load mode on and off; the same bytes as
// the bus's copy/swap text. Bus sources stay within 1 to 250. The same
// file and text reach a complex wipe (register node, header, copy/swap
// text by mask and mode), whose 16-bit values stay within their ranges,
// and a partition (its register node and its copy/swap text).
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "fuzz/TempDrive.h"
#include "emem/EMemPage.h"
#include "emem/EMemXml.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "platform/settings.h"

namespace {

struct Objects {
    CFrFeatureME me{CDeviceID(0x02000001u), CFrameID()};
    CEMemPageStore pages;
    ObjMap auxRegistry;
    CFrFeatureAuxVVKBus aux{CDeviceID(kDIDAuxVVK, 3, 0, 0), CFrameID(), auxRegistry, 0, true};
    CEMemPageStore auxPages;
    Objects()
    {
        CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
        attach.mStoreArg.mStore = &pages;
        for (int b = 0; b < 4; ++b) me.getBkgd(b)->learnRegister(attach);
        attach.mStoreArg.mStore = &auxPages;
        aux.learnRegister(attach);
    }
};

void checkSource(uint16_t source)
{
    if (source < 1 || source > 250) {
        __builtin_trap();
    }
}

void checkBus(CFrFeatureBus& bus, const CEMemReg& reg)
{
    checkSource(bus.getFrontSource());
    checkSource(bus.getBackSource());
    checkSource(bus.getFrontSourceParam().registerValue(reg));
    checkSource(bus.getBackSourceParam().registerValue(reg));
}

void checkWipe(CFrFeatureComplexWipe& wipe, const CEMemReg& reg)
{
    for (int p = 0; p < CFrFeatureComplexWipe::kNumParams; ++p) {
        if (auto* s = wipe.shortParam(CFrFeatureComplexWipe::eParam(p))) {
            for (int16_t v : {s->get(), s->registerValue(reg)})
                if (v < s->getMin() || v > s->getMax()) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Objects* objects = [] {
        makeTempDrive("register-xml");
        return new Objects();
    }();
    CFrFeatureBkgd& bkgd = *objects->me.getBkgd(int(size % 4));
    CFrFeatureBus& bus = bkgd.getBus();
    std::FILE* f = crt::fopen("C:\\fuzz_register.xml", "wb");
    if (f == nullptr) {
        __builtin_trap();
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        CNVFile file("C:\\fuzz_register.xml");
        gNVLoadMode = size % 2 == 0 ? 1 : 0;
        const CRegisterTarget saved = gRegisterTarget;
        gRegisterTarget = CRegisterTarget();
        gRegisterTarget.set(size % 7 == 0 ? kRegNone : uint16_t(size % 1004), 0, 0);
        gRegisterTarget.mLive = size % 3 == 0 ? 1 : 0;
        CFrFeatureComplexWipe& wipe = *objects->me.getComplexWipe(int(size % 4));
        wipe.readRegisterXml(file.getRoot());
        wipe.loadRegisterHeader(file.getRoot());
        wipe.recallRegister(gRegisterTarget.getRegRef());
        checkWipe(wipe, gRegisterTarget.getRegRef());
        CFrFeaturePartition& partition = *objects->me.getPartition(uint32_t(size % 2));
        partition.readRegisterXml(file.getRoot());
        partition.recallRegister(gRegisterTarget.getRegRef());
        bkgd.readRegisterXml(file.getRoot());
        bkgd.loadRegisterHeader(file.getRoot());
        bus.readRegisterXml(file.getRoot());
        loadObjNode(file.getRoot(), bus);
        checkBus(bus, gRegisterTarget.getRegRef());
        // A recall of what was loaded reaches no register beyond 1003.
        bkgd.recallRegister(gRegisterTarget.getRegRef());
        bkgd.applyPendingRegister();
        checkBus(bus, gRegisterTarget.getRegRef());
        // An aux bus takes the file as its register node and its fill
        // lists: its buses' sources and every fill-list entry stay within
        // 1 to 250.
        CFrFeatureAuxVVKBus& aux = objects->aux;
        aux.readRegisterXml(file.getRoot());
        loadObjNode(file.getRoot(), aux);
        aux.recallRegister(gRegisterTarget.getRegRef());
        aux.loadFillLists(file.getRoot());
        aux.load(file.getRoot());
        for (CFrFeatureBus* b : {&aux.getFillBus(), &aux.getCutBus(), &aux.getVideo2Bus()})
            checkBus(*b, gRegisterTarget.getRegRef());
        for (int s = 1; s <= CFrFeatureAuxVVKBus::kNumFillSources; ++s) {
            checkSource(aux.getFrontFill(s));
            checkSource(aux.getBackFill(s));
        }
        gRegisterTarget = saved;
        gNVLoadMode = 0;
    }

    const CRegisterTarget saved = gRegStreamContext;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (uint8_t live : {1, 0}) {
        gRegStreamContext = CRegisterTarget();
        gRegStreamContext.set(uint16_t(size % 1004), 0, 0);
        gRegStreamContext.mLive = live;
        std::istringstream in(text);
        bus.readText(in);
        checkBus(bus, gRegStreamContext.getRegRef());
        std::ostringstream out;
        bus.writeText(out);

        CFrFeatureComplexWipe& wipe = *objects->me.getComplexWipe(int(size % 4));
        std::istringstream wipeText(text);
        wipe.mValueA = uint16_t(size % 4);
        wipe.mValueB = size % 5 == 0 ? 23u : 0u;
        wipe.readText(wipeText);
        checkWipe(wipe, gRegStreamContext.getRegRef());
        std::ostringstream wipeOut;
        wipe.writeText(wipeOut);

        CFrFeaturePartition& partition = *objects->me.getPartition(uint32_t(size % 2));
        std::istringstream partitionText(text);
        partition.readText(partitionText);
        std::ostringstream partitionOut;
        partition.writeText(partitionOut);
    }
    gRegStreamContext = saved;
    return 0;
}
