// The sub-features: one keyer's three matte generators' colours (six), two
// washes, two masks, the preset pattern, the borderline and the key store
// recalled from a register through their member lists against the same
// parameters recalled one by one, a colour's copy/swap save and load, a
// coupled video-processing set against a plain parameter's, a
// video-processing record captured and applied, a matte generator's mode-3
// copy, a transition wipe's masked and plain copies and two recalls of the
// eight format-conversion channels, each as a
// share of a
// 59.94 Hz field (16.683 ms).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <sstream>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemPage.h"
#include "emem/EMemXml.h"
#include "features/subfeatures/BackgroundGen.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "features/subfeatures/FrFPresetPattern.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFeatureSetDef.h"
#include "config/SystemConfig.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureBorderline.h"
#include "features/subfeatures/FrFeatureKeyStore.h"
#include "features/subfeatures/FrFeatureMaskGen.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "features/subfeatures/FrFeatureVideoProc.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "nv/NVTextFile.h"
#include "nv/PISetData.h"
#include "transitions/CustomActionSender.h"

namespace {

const CDeviceID kKeyer(0x08000021u);

void fieldShare(benchmark::State& state)
{
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct KeyerParts {
    KeyerParts()
    {
        for (uint32_t g = 0; g < 3; ++g) {
            for (uint32_t c = 0; c < 2; ++c) {
                colours.push_back(std::make_unique<CFrFeatureMatteColor>(
                    CDeviceID::makeColorID(CDeviceID::makeMatteID(kKeyer, g), c), CFrameID(), registry));
                colours.back()->attachRegisters(pages);
            }
        }
        for (uint32_t w = 0; w < 2; ++w) {
            washes.push_back(
                std::make_unique<CFrFWashGen>(CDeviceID::makeWashGenID(kKeyer, w), CFrameID(), registry, 3, 8));
            washes.back()->attachRegisters(pages);
        }
        for (CFrFeatureMaskGen& mask : masks) mask.attachRegisters(pages);
        pattern.attachRegisters(pages);
        line.attachRegisters(pages);
        store.attachRegisters(pages);
    }
    ObjMap registry;
    CFrFeatureMaskGen masks[2] = {{CDeviceID::makeMaskID(kKeyer, 0), CFrameID(), registry},
                                  {CDeviceID::makeMaskID(kKeyer, 1), CFrameID(), registry}};
    CFrFPresetPattern pattern{kKeyer, nullptr, registry};
    CFrFeatureBorderline line{kKeyer, nullptr, registry};
    CFrFeatureKeyStore store{kKeyer, CFrameID(), registry};
    CEMemPageStore pages;
    std::vector<std::unique_ptr<CFrFeatureMatteColor>> colours;
    std::vector<std::unique_ptr<CFrFWashGen>> washes;
};

void BM_SubFeaturesRecallThroughTables(benchmark::State& state)
{
    KeyerParts parts;
    const CEMemReg reg{5, 0};
    for (auto _ : state) {
        for (auto& colour : parts.colours) colour->recallRegister(reg);
        for (auto& wash : parts.washes) wash->recallRegister(reg);
        for (CFrFeatureMaskGen& mask : parts.masks) mask.recallRegister(reg);
        parts.pattern.recallRegister(reg);
        parts.line.recallRegister(reg);
        parts.store.recallRegister(reg);
    }
    fieldShare(state);
}
BENCHMARK(BM_SubFeaturesRecallThroughTables);

void BM_SubFeaturesRecallDirect(benchmark::State& state)
{
    KeyerParts parts;
    const CEMemReg reg{5, 0};
    for (auto _ : state) {
        for (auto& colour : parts.colours) {
            colour->getPathGroup().recallRegister(reg);
            colour->getHue().recallRegister(reg);
            colour->getSaturation().recallRegister(reg);
            colour->getBrightness().recallRegister(reg);
            colour->getFillSource().recallRegister(reg);
        }
        for (auto& wash : parts.washes) {
            wash->getPathGroup().recallRegister(reg);
            wash->getClipSize().recallRegister(reg);
            wash->getGainSoftness().recallRegister(reg);
            wash->getWashSource().recallRegister(reg);
        }
        for (CFrFeatureMaskGen& mask : parts.masks) {
            mask.getPathGroup().recallRegister(reg);
            mask.getClipSize().recallRegister(reg);
            mask.getGainSoftness().recallRegister(reg);
            mask.getInvertOn().recallRegister(reg);
            mask.getOpacity().recallRegister(reg);
            mask.getSource().recallRegister(reg);
            mask.getSourceOn().recallRegister(reg);
        }
        CFrFPresetPattern& p = parts.pattern;
        p.getPathGroup(0).recallRegister(reg);
        p.getPathGroup(1).recallRegister(reg);
        p.getDirection().recallRegister(reg);
        p.getSoftnessOn().recallRegister(reg);
        p.getGainSoftness().recallRegister(reg);
        p.getSource().recallRegister(reg);
        p.getClipSize().recallRegister(reg);
        p.getBorderSoftnessSymmetry().recallRegister(reg);
        p.getBorderOpacity().recallRegister(reg);
        p.getBorderWidth().recallRegister(reg);
        p.getBorderOn().recallRegister(reg);
        p.getBorderOffset().recallRegister(reg);
        CFrFeatureBorderline& l = parts.line;
        l.getPathGroup().recallRegister(reg);
        l.getSize().recallRegister(reg);
        l.getOpacity().recallRegister(reg);
        l.getAngle().recallRegister(reg);
        l.getKeyBorderType().recallRegister(reg);
        CFrFeatureKeyStore& k = parts.store;
        k.getLoadFill().recallRegister(reg);
        k.getLoadCut().recallRegister(reg);
        k.getSaveFill().recallRegister(reg);
        k.getSaveCut().recallRegister(reg);
    }
    fieldShare(state);
}
BENCHMARK(BM_SubFeaturesRecallDirect);

void BM_MatteColorCopySwap(benchmark::State& state)
{
    ObjMap registry;
    CFrFeatureMatteColor from(CDeviceID::makeColorID(CDeviceID::makeMatteID(kKeyer, 0), 0), CFrameID(), registry);
    CFrFeatureMatteColor to(CDeviceID::makeColorID(CDeviceID::makeMatteID(kKeyer, 0), 1), CFrameID(), registry);
    for (auto _ : state) {
        std::stringstream stream;
        copySwapSave(stream, CopySwapItem{&from, 3});
        copySwapLoad(stream, CopySwapItem{&to, 3});
        benchmark::DoNotOptimize(stream.good());
    }
    fieldShare(state);
}
BENCHMARK(BM_MatteColorCopySwap);

// Counts what the generators send (the wash, both wipes and the keyer on
// each save and load, the colours' notifications) and answers nothing.
struct RecordingRouter : CMsgDeliveryIface {
    uint32_t deliver(CFrameMsg&) override
    {
        ++sent;
        return 1;
    }
    uint64_t sent = 0;
};

// A matte generator's save and load with mode 3 (wash-on, both colours and
// the four partner requests), then its scratch recall.
void BM_MatteGenCopySwapMode3(benchmark::State& state)
{
    ObjMap registry;
    CEMemPageStore pages;
    RecordingRouter router;
    CFrFMatteGen from(CDeviceID::makeMatteID(kKeyer, 0), CFrameID(), registry, &router);
    CFrFMatteGen to(CDeviceID::makeMatteID(kKeyer, 1), CFrameID(), registry, &router);
    from.attachRegisters(pages);
    to.attachRegisters(pages);
    for (auto _ : state) {
        std::stringstream stream;
        CFrameMsg save;
        save.mOpType = kIOCOpTypeOpActionCustom;
        save.mCustomAction = 1;
        save.mArg[3] = 3;
        save.mCustomData = static_cast<std::iostream*>(&stream);
        save.mCustomDataType = kMsgCustomTextStream;
        CFrameMsg load = save;
        load.mCustomAction = 2;
        from.processMsg(save);
        to.processMsg(load);
        to.recallFromScratch();
        benchmark::DoNotOptimize(stream.good());
    }
    benchmark::DoNotOptimize(router.sent);
    fieldShare(state);
}
BENCHMARK(BM_MatteGenCopySwapMode3);

// The eight format-conversion channels recalled from a register, each with
// its mode computation and crop ranges (the register holds another format,
// so the ranges switch every time).
void BM_SetDefRecallEight(benchmark::State& state)
{
    ObjMap registry;
    std::vector<std::unique_ptr<CSetDefScaler>> scalers;
    std::vector<std::unique_ptr<CFrFeatureSetDef>> channels;
    const CEMemReg narrow{5, 0}, wide{6, 0};
    for (uint32_t i = 0; i < 8; ++i) {
        scalers.push_back(
            std::make_unique<CSetDefScaler>(CDeviceID(kDIDSetDefConfig, i), CFrameID(), registry, nullptr));
        channels.push_back(
            std::make_unique<CFrFeatureSetDef>(CDeviceID(kDIDSetDef, i, 0), CFrameID(), scalers.back().get()));
        channels.back()->getFormat().setRegisterValue(narrow, 2);
    }
    for (auto _ : state) {
        for (auto& channel : channels) channel->recallRegister(narrow);
        for (auto& channel : channels) channel->recallRegister(wide);
    }
    fieldShare(state);
}
BENCHMARK(BM_SetDefRecallEight);

// A background generator's panel set of a path type: op 3 under the
// generator's mutex with the summary of its three path groups, against the
// container's setParamValue alone (the ratio of the two is the price of the
// mutex and the summary).
struct BkgdGenPathSet {
    BkgdGenPathSet() : set(kPIDPathType, gen.getWipeGen().getPathGroup().getDID().getIDValue(), kSetCmdAbs, true)
    {
        set.setInt16(2);
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &set;
        msg.mTargetDID = set.getDeviceID();
    }
    BackgroundGen gen{CDeviceID(kDIDBkgdGen, 0, 0), CFrameID()};
    CPISetData set;
    CFrameMsg msg;
};

void BM_BkgdGenPathTypeSetWithSummary(benchmark::State& state)
{
    BkgdGenPathSet s;
    for (auto _ : state) benchmark::DoNotOptimize(s.gen.processMsg(s.msg));
    fieldShare(state);
}
BENCHMARK(BM_BkgdGenPathTypeSetWithSummary);

void BM_BkgdGenPathTypeSetParamValueAlone(benchmark::State& state)
{
    BkgdGenPathSet s;
    for (auto _ : state) benchmark::DoNotOptimize(s.gen.setParamValue(s.msg));
    fieldShare(state);
}
BENCHMARK(BM_BkgdGenPathTypeSetParamValueAlone);

// Effects sends: the engine calls and texts go nowhere.
struct QuietLinks : CEfxSendLinks {
    void requestEngine(uint32_t, CDeviceID, uint32_t) override {}
    void queueRelease(CDeviceID, uint32_t) override {}
    uint32_t setTELock(bool, CDeviceID) override { return 0; }
    uint32_t deliver(CFrameMsg&) override { return 1; }
};

QuietLinks gQuietLinks;

uint16_t chooseExternalBus(CFrFEffectsSend& send, int16_t bus)
{
    CPISetData data(kPIDEfxSendExternalBus, send.getDID().getIDValue(), kSetCmdAbs, true);
    data.setInt16(bus);
    return send.setAbs(&data);
}

// A claim of an external bus and its release (choosing bus 0 gives it up;
// its refusal text goes nowhere), by one thread against two at once on the
// one owner table: the time per pair of the two-thread run over the
// one-thread run is the price of sharing the table's mutex.
void BM_EfxSendClaimAndRelease(benchmark::State& state)
{
    ObjMap registry;
    CEMemPageStore pages;
    CFrFEffectsSend send(CDeviceID(kDIDMEBkgd, uint32_t(state.thread_index()), 0, 0), &gQuietLinks, registry);
    send.attachRegisterParams(pages);
    CPISetData off(kPIDEfxSendOn, send.getDID().getIDValue(), kSetCmdAbs, true);
    off.setBool(false);
    const int16_t bus = int16_t(state.thread_index() % CFrFEffectsSend::kNumExternalBuses + 1);
    for (auto _ : state) {
        chooseExternalBus(send, bus);
        send.setAbs(&off);
        chooseExternalBus(send, 0);
    }
    fieldShare(state);
}
BENCHMARK(BM_EfxSendClaimAndRelease)->Threads(1)->Threads(2);

// A recall of one send through the bus rules: the recalled pair differs
// from the present one every time (external bus 2 on, then off).
void BM_EfxSendGuardedRecall(benchmark::State& state)
{
    ObjMap registry;
    CEMemPageStore pages;
    CFrFEffectsSend send(CDeviceID(kDIDMEKeyer, 4, 5, 0), &gQuietLinks, registry);
    send.attachRegisterParams(pages);
    const CEMemReg on{5, 0};
    const CEMemReg off{6, 0};
    send.getOnParam().setRegisterValue(on, true);
    send.getExternalBusParam().setRegisterValue(on, 2);
    send.getExternalBusParam().setRegisterValue(off, 2);
    for (auto _ : state) {
        send.recallRegister(on);
        send.recallRegister(off);
    }
    fieldShare(state);
}
BENCHMARK(BM_EfxSendGuardedRecall);

// Video processing: a chroma-gain set (both gains follow) with one
// listener, against a plain parameter's set of the same value.
struct Bystander : CChangeListener {
    void changed() override { ++mCount; }
    int mCount = 0;
};

void BM_VideoProcCoupledChromaSet(benchmark::State& state)
{
    ObjMap registry;
    CFrFeatureVideoProc vp(kKeyer, nullptr, registry);
    Bystander owner;
    vp.addListener(&owner);
    CPISetData up(kPIDVideoProcChromaGain, kKeyer.getIDValue(), kSetCmdAbs, true);
    up.setFloat(1.5f);
    CPISetData down(kPIDVideoProcChromaGain, kKeyer.getIDValue(), kSetCmdAbs, true);
    down.setFloat(0.5f);
    for (auto _ : state) {
        vp.setAbs(&up);
        vp.setAbs(&down);
    }
    benchmark::DoNotOptimize(owner.mCount);
    fieldShare(state);
}
BENCHMARK(BM_VideoProcCoupledChromaSet);

void BM_PlainParamSet(benchmark::State& state)
{
    CParamPercent gain(kPIDVideoProcChromaGain, false, 1.0f, 0.0f, 2.0f);
    CPISetData up(kPIDVideoProcChromaGain, kKeyer.getIDValue(), kSetCmdAbs, true);
    up.setFloat(1.5f);
    CPISetData down(kPIDVideoProcChromaGain, kKeyer.getIDValue(), kSetCmdAbs, true);
    down.setFloat(0.5f);
    for (auto _ : state) {
        gain.setAbs(&up);
        gain.setAbs(&down);
    }
    fieldShare(state);
}
BENCHMARK(BM_PlainParamSet);

// A source change: the 29 values captured into the old source's record
// and applied from the new one's, each under the feature's mutex.
void BM_VideoProcCaptureApply(benchmark::State& state)
{
    ObjMap registry;
    CFrFeatureVideoProc vp(kKeyer, nullptr, registry);
    VidProcState old, next;
    next.mLumaGain = 1.5f;
    next.mVideoProcEnable = true;
    for (auto _ : state) {
        vp.captureState(old);
        vp.applyState(next);
    }
    fieldShare(state);
}
BENCHMARK(BM_VideoProcCaptureApply);

// A transition wipe's masked save and load (mask 0x0001: the wipe source
// converted and six values) against its plain save and load (the nine
// values, wash, path groups, matte), each with its recall from the scratch
// register.
void transWipeCopy(benchmark::State& state, int16_t saveAction, uint32_t mask)
{
    ObjMap registry;
    CEMemPageStore pages;
    const std::array<uint32_t, 3> first{0, 0, 0}, second{0, 1, 1};  // M/E, partition, wipe
    CFrFeatureTransWipe from(CDeviceID(CDeviceID::encode(kDIDMEPartitionTransWipe, first.data(), 3)), CFrameID(),
                             nullptr, registry);
    CFrFeatureTransWipe to(CDeviceID(CDeviceID::encode(kDIDMEPartitionTransWipe, second.data(), 3)), CFrameID(),
                           nullptr, registry);
    from.attachRegisters(pages);
    to.attachRegisters(pages);
    for (auto _ : state) {
        std::stringstream stream;
        CFrameMsg save;
        save.mOpType = kIOCOpTypeOpActionCustom;
        save.mCustomAction = saveAction;
        save.mArg[3] = mask;
        save.mCustomData = static_cast<std::iostream*>(&stream);
        save.mCustomDataType = kMsgCustomTextStream;
        CFrameMsg load = save;
        load.mCustomAction = int16_t(saveAction + 1);
        from.processMsg(save);
        to.processMsg(load);
        to.recallFromScratch();
        benchmark::DoNotOptimize(stream.good());
    }
    fieldShare(state);
}

void BM_TransWipeMaskedSaveLoad(benchmark::State& state) { transWipeCopy(state, 16, 0x0001); }
BENCHMARK(BM_TransWipeMaskedSaveLoad);

void BM_TransWipePlainSaveLoad(benchmark::State& state) { transWipeCopy(state, 1, 0); }
BENCHMARK(BM_TransWipePlainSaveLoad);

}  // namespace
