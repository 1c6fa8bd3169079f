// The effects send's outside inputs: any bytes as an E-MEM file on drive C
// loaded as its register XML (into a register and into the current values,
// where the bus rules run), as its copy/swap section, and as a run of panel
// set commands (PID 4212-4218, any command and value). Values must stay in
// their ranges and the owner table must only name sends that exist.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "emem/EMemPage.h"
#include "emem/EMemXml.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "fuzz/RegisterXmlFuzz.h"
#include "fuzz/TempDrive.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/NVTextFile.h"
#include "nv/PISetData.h"
#include "platform/crt.h"
#include "platform/settings.h"

namespace {

// Takes every request and delivers every text.
struct AcceptingLinks : CEfxSendLinks {
    void requestEngine(uint32_t, CDeviceID, uint32_t) override {}
    void queueRelease(CDeviceID, uint32_t) override {}
    uint32_t setTELock(bool, CDeviceID) override { return 0; }
    uint32_t deliver(CFrameMsg&) override { return kIOCSuccess; }
};

struct Objects {
    AcceptingLinks links;
    ObjMap registry;
    CEMemPageStore pages;
    CFrFEffectsSend keyer{CDeviceID(kDIDMEKeyer, 1, 2, 0), &links, registry};
    CFrFEffectsSend bkgd{CDeviceID(kDIDMEBkgd, 1, 2, 0), &links, registry};
    Objects()
    {
        keyer.attachRegisterParams(pages);
        bkgd.attachRegisterParams(pages);
    }
};

template <class P>
void checkRange(const P& param)
{
    const auto v = param.get();
    if (!(v >= param.getMin() && v <= param.getMax())) __builtin_trap();
}

void check(Objects& o)
{
    for (CFrFEffectsSend* send : {&o.keyer, &o.bkgd}) {
        checkRange(send->getSignalParam());
        checkRange(send->getExternalBusParam());
        // Engine reports may name any engine: bus up to 20.
        if (send->getInternalBus() < 0 || send->getInternalBus() > 20) __builtin_trap();
        for (int n = 0; n < CFrFEffectsSend::kNumExtDpm; ++n) {
            checkRange(send->getExtDpm(n).getDevice());
            checkRange(send->getExtDpm(n).getChannel());
        }
    }
    for (int16_t bus = 1; bus <= CFrFEffectsSend::kNumExternalBuses; ++bus) {
        CFrFEffectsSend* owner = CFrFEffectsSend::externalBusOwner(bus);
        if (owner != nullptr && owner != &o.keyer && owner != &o.bkgd) __builtin_trap();
    }
}

void panelSets(Objects& o, const uint8_t* data, size_t size)
{
    static constexpr uint32_t kCommands[] = {kSetCmdAbs, kSetCmdRel, kSetCmdDetent, kSetCmdFactoryDefault,
                                             kSetCmdToggle};
    for (size_t i = 0; i + 4 <= size; i += 4) {
        CFrFEffectsSend& send = data[i] & 0x80 ? o.bkgd : o.keyer;
        const uint16_t pid = uint16_t(4212 + data[i] % 7);
        const CDeviceID did = pid <= 4216 ? send.getDID() : send.getExtDpm(data[i + 1] % 4).getDID();
        CPISetData set(pid, did.getIDValue(), kCommands[data[i + 1] % 5], true);
        set.setInt16(int16_t(data[i + 2] | data[i + 3] << 8));
        o.registry.processSetMessage(&set);
        if ((data[i + 1] & 0x40) != 0) send.engineReport((data[i + 1] & 0x20) != 0, data[i + 2] % 21);
        check(o);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Objects* objects = [] {
        makeTempDrive("effects-send");
        return new Objects();
    }();
    Objects& o = *objects;
    loadFuzzRegisterXml("C:\\fuzz_effects_send.xml", data, size, [&](CNVXmlNodeRef root) {
        for (CFrFEffectsSend* send : {&o.keyer, &o.bkgd}) {
            send->readRegisterXml(root);
            loadObjNode(root, *send);
            send->recallRegister(CEMemReg(size % 1004, 0));
        }
    });
    check(o);

    const CRegisterTarget saved = gRegStreamContext;
    gRegStreamContext.mLive = 1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (CFrFEffectsSend* send : {&o.keyer, &o.bkgd}) {
        std::istringstream in(text);
        copySwapLoad(in, CopySwapItem{send, 0, 2, 0, 0});
        check(o);
        std::ostringstream out;
        copySwapSave(out, CopySwapItem{send, 0, 1, 0, 0});
    }
    gRegStreamContext = saved;

    panelSets(o, data, size);
    return 0;
}
