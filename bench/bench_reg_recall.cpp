// Recall during an effect: every interpolated parameter of every sublevel
// moves once per field.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "emem/RegIntrpParam.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"

namespace {

class BenchIntrp : public CRegIntrpParamTemplate<float> {
public:
    BenchIntrp() : CRegIntrpParamTemplate<float>(4008, false, 0.0f, -1000.0f, 1000.0f) {}
};

// Register 7 with two keyframe pages, as the timeline makes them.
void makeKeyframePages(CEMemPageStore& store)
{
    for (uint16_t page = store.getPageCount(7); page < 2; ++page) {
        store.holder(7).addPage(CEMemReg{7, page}, store.getDefaultPage());
    }
}

void BM_RecallInterpolated10000(benchmark::State& state)
{
    constexpr int kParams = 10000;
    constexpr int kPerSublevel = 100;
    std::vector<std::unique_ptr<CEMemPageStore>> holders;
    std::vector<std::unique_ptr<BenchIntrp>> params;
    const CEMemReg source{7, 0}, target{7, 1};
    for (int i = 0; i < kParams; ++i) {
        if (i % kPerSublevel == 0) {
            holders.push_back(std::make_unique<CEMemPageStore>());
            makeKeyframePages(*holders.back());
        }
        params.push_back(std::make_unique<BenchIntrp>());
        params.back()->attach(*holders.back());
    }
    for (int i = 0; i < kParams; ++i) {
        params[i]->setRegisterValue(source, static_cast<float>(i % 50));
        params[i]->setRegisterValue(target, static_cast<float>(i % 70));
        params[i]->setRegisterValue(gEMemRegWorkingBuffer, 0.0f);
    }
    CEMemRecallRequest request;
    request.mWeights[0] = 0.5f;
    request.mWeights[1] = 0.125f;
    request.mWeights[2] = 0.5f;
    request.mWeights[3] = -0.125f;
    request.mTransition = true;
    request.mSource = source;
    request.mTarget = target;
    for (auto _ : state) {
        for (auto& p : params) {
            p->copyFromRequestSource(gEMemRegWorkingBuffer, request);
            p->recallRegister(gEMemRegWorkingBuffer);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_RecallInterpolated10000);

}  // namespace

// One field of the recall step over 10,000 register parameters of every
// kind (100 sublevels of 100, mixed as features hold them: mostly
// interpolated and page-stored floats, then 16-bit values, bools, 32-bit
// values and a few strings, with some level settings of their own): its
// share of the 16.683 ms field period (target below 5 %) and the
// allocations it makes (target 0). Argument 0: mid-segment of an effect;
// 1: a register recalled from its keyframe.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include "emem/RegParamLeaves.h"
#include "bench/AllocationCount.h"
#include "bench/BenchSublevelOwner.h"
#include "emem/EMemSublevel.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "features/transform/FrFeatureTEKeyerTransform.h"
#include "features/transform/FrFeatureTELight.h"
#include "nv/PISetData.h"
#include "tests/features/me/ModeRecallSupport.h"
#include "features/transform/FrFeatureTETransform.h"


namespace {

// Runs one field's work per iteration and reports it as a share of the
// field period ("field_pct") with the allocations it made ("allocs_per_field").
template <typename Work>
void measureFields(benchmark::State& state, Work&& work)
{
    constexpr double kFieldNs = 16.683e6;
    double totalNs = 0.0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = benchThreadAllocations();
        const auto start = std::chrono::steady_clock::now();
        work();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        allocations += benchThreadAllocations() - before;
        benchmark::ClobberMemory();
    }
    const double fields = static_cast<double>(state.iterations());
    state.counters["field_pct"] = totalNs / fields / kFieldNs * 100.0;
    state.counters["allocs_per_field"] = static_cast<double>(allocations) / fields;
}

void BM_RecallStepMixed10000(benchmark::State& state)
{
    constexpr int kParams = 10000;
    constexpr int kPerSublevel = 100;
    const CEMemReg source{7, 0}, target{7, 1};
    std::vector<std::unique_ptr<CEMemPageStore>> holders;
    std::vector<std::unique_ptr<CRegOpsIface>> params;
    for (int i = 0; i < kParams; ++i) {
        if (i % kPerSublevel == 0) {
            holders.push_back(std::make_unique<CEMemPageStore>());
            makeKeyframePages(*holders.back());
        }
        CEMemPageStore& h = *holders.back();
        const std::string name = "Name " + std::to_string(i % 13);
        // Out of each 100: 45 interpolated floats, 20 floats, 12 16-bit,
        // 10 bools, 5 32-bit, 2 strings, 6 level settings.
        static constexpr int kKinds[100] = {
            5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
            5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1,
            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 4, 4, 7, 7, 8, 9, 9, 10};
        switch (kKinds[i % kPerSublevel]) {
        case 0: {
            auto p = std::make_unique<CRegParamLinkedTemplate<bool>>(4008, false, false);
            p->attach(h);
            p->setRegisterValue(source, true);
            params.push_back(std::move(p));
            break;
        }
        case 1: {
            auto p = std::make_unique<CRegParamTemplate<uint16_t>>(4008, false, 0, 0, 1000);
            p->attach(h);
            p->setRegisterValue(target, static_cast<uint16_t>(i % 1000));
            params.push_back(std::move(p));
            break;
        }
        case 2: {
            auto p = std::make_unique<CRegParamLinkedTemplate<uint32_t>>(4008, false, 0, 0, 100000);
            p->attach(h);
            p->setRegisterValue(source, static_cast<uint32_t>(i));
            params.push_back(std::move(p));
            break;
        }
        case 3: {
            auto p = std::make_unique<CRegRangeParamTemplate<float>>(4008, false, 0.0f, -1000.0f, 1000.0f);
            p->attach(h);
            p->setRegisterValue(source, static_cast<float>(i % 50));
            params.push_back(std::move(p));
            break;
        }
        case 4: {
            auto p = std::make_unique<CRegParamLinkedTemplate<std::string>>(0, false, std::string(), "Clip");
            p->attach(h);
            p->setRegisterValue(source, name);
            params.push_back(std::move(p));
            break;
        }
        case 5:
        case 6: {
            auto p = std::make_unique<BenchIntrp>();
            p->attach(h);
            p->setRegisterValue(source, static_cast<float>(i % 50));
            p->setRegisterValue(target, static_cast<float>(i % 70));
            params.push_back(std::move(p));
            break;
        }
        case 7: {
            auto p = std::make_unique<CRegParamLevelTemplate<bool>>(4008, false, false);
            p->setRegisterValue(source, true);
            params.push_back(std::move(p));
            break;
        }
        case 8: {
            auto p = std::make_unique<CRegParamLevelTemplate<uint32_t>>(4008, false, 0, 0, 100000);
            p->setRegisterValue(source, static_cast<uint32_t>(i));
            params.push_back(std::move(p));
            break;
        }
        case 9: {
            auto p = std::make_unique<CRegParamLevelTemplate<float>>(4008, false, 0.0f, -1000.0f, 1000.0f);
            p->setRegisterValue(source, static_cast<float>(i % 50));
            params.push_back(std::move(p));
            break;
        }
        default: {
            auto p = std::make_unique<CRegParamLevelTemplate<std::string>>(0, false, std::string(), "RegName");
            p->setRegisterValue(source, name);
            params.push_back(std::move(p));
            break;
        }
        }
    }
    CEMemRecallRequest request;
    request.mSource = source;
    request.mTarget = target;
    if (state.range(0) == 0) {
        request.mTransition = true;
        request.dissolveStep(0.25f);
        request.dissolveStep(0.5f);
    }
    // The first field takes the values; the fields measured hold them.
    for (auto& p : params) {
        p->recallFromRequest(request);
    }
    measureFields(state, [&] {
        for (auto& p : params) {
            p->recallFromRequest(request);
        }
    });
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_RecallStepMixed10000)->Arg(0)->Arg(1);

// One field of an effect over 48 TE transforms (35 members each) and 144
// TE lights (16 members each, every light on): its share of the field
// period and its allocations (target 0).
struct BenchTEOwner {
    ObjMap registry;
    CFrFeatureME me{CDeviceID(0x02000000u), CFrameID()};
    CEMemSublevelKfsByMap ownerSublevel{CDeviceID(0x03000010u), CFrameID(), registry, nullptr};
    CFrFeatureTETransform te{CDeviceID(), CDeviceID(0x03000010u), CFrameID(), nullptr, registry, &me,
                             &ownerSublevel.getLookup()};
    CEMemPageStore lightPages;
    std::vector<std::unique_ptr<CFrFeatureTELight>> lights;
};

void BM_TETransformInterpolate48(benchmark::State& state)
{
    constexpr int kTransforms = 48;
    constexpr int kLightsEach = 3;
    const CEMemReg source{7, 0}, target{7, 1};
    // Built once and kept for the process: the features' own allocations
    // are not all made through this file's operators, so they are not freed
    // through them either.
    static auto* kept = new std::vector<std::unique_ptr<BenchTEOwner>>();
    std::vector<std::unique_ptr<BenchTEOwner>>& owners = *kept;
    for (int t = static_cast<int>(owners.size()); t < kTransforms; ++t) {
        owners.push_back(std::make_unique<BenchTEOwner>());
        BenchTEOwner& o = *owners.back();
        makeKeyframePages(*o.te.getSize().getOwner());
        makeKeyframePages(o.lightPages);
        o.te.getSize().setRegisterValue(target, 2.0f);
        o.te.getRotate().setRegisterValue(target, CVector4(0.0f, 0.0f, 0.6f, 0.8f));
        CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
        attach.mStoreArg.mStore = &o.lightPages;
        for (int l = 0; l < kLightsEach; ++l) {
            o.lights.push_back(std::make_unique<CFrFeatureTELight>(
                CDeviceID::makeTELightID(CDeviceID(0x08000012u), l), CFrameID(CFrameID(), 3), nullptr, o.registry));
            o.lights.back()->learnRegister(attach);
            o.lights.back()->getLightType().setRegisterValue(source, 1);
            o.lights.back()->getLightType().setRegisterValue(target, 1);
            o.lights.back()->getFloat(0).setRegisterValue(target, 4.0f);
        }
    }
    CEMemRecallRequest request;
    request.mSource = source;
    request.mTarget = target;
    request.mTransition = true;
    request.dissolveStep(0.25f);
    request.dissolveStep(0.5f);
    measureFields(state, [&] {
        for (auto& o : owners) {
            o->te.recallFromRequest(request);
            for (auto& light : o->lights) {
                light->recallFromRequest(request);
            }
        }
    });
}
BENCHMARK(BM_TETransformInterpolate48);

// One field of an effect over 36 keyer transforms that pass the guard, warp
// mode 2 with the drop shadow and the splits on: the most an interpolation
// visits. Its share of the field period and its allocations (target 0).
struct BenchKeyerUsingTransform : CKeyerPartitionIface {
    bool usesInternalTransform() const override { return true; }
    int16_t getLevelAssign() const override { return 0; }
};

void BM_TEKeyerInterpolate36(benchmark::State& state)
{
    constexpr int kTransforms = 36;
    const CEMemReg source{7, 0}, target{7, 1};
    static BenchKeyerUsingTransform keyer;
    static ObjMap registry;
    // Kept for the process, as above.
    static auto* kept = new std::vector<std::unique_ptr<CFrFeatureTEKeyerTransform>>();
    std::vector<std::unique_ptr<CFrFeatureTEKeyerTransform>>& transforms = *kept;
    for (int t = static_cast<int>(transforms.size()); t < kTransforms; ++t) {
        // Each under a keyer identifier of its own (M/E t / 6, keyer t % 6).
        const uint32_t me = uint32_t(t / 6), k = uint32_t(t % 6);
        transforms.push_back(std::make_unique<CFrFeatureTEKeyerTransform>(
            CDeviceID(0x90000000u | (k << 4) | me), CDeviceID(0x08000000u | (k << 4) | me),
            CFrameID(CFrameID(), 11), nullptr, registry, nullptr, nullptr, &keyer, nullptr));
        CFrFeatureTEKeyerTransform& te = *transforms.back();
        makeKeyframePages(*te.getSize().getOwner());
        for (const CEMemReg& r : {source, target}) {
            static_cast<CRegParamBaseTemplate<int16_t>*>(te.findParam(kPIDTEWarpMode))->setRegisterValue(r, 2);
            static_cast<CRegParamBaseTemplate<bool>*>(te.findParam(kPIDTEShadowOn))->setRegisterValue(r, true);
            static_cast<CRegParamBaseTemplate<bool>*>(te.findParam(kPIDTESplitsMode))->setRegisterValue(r, true);
        }
        te.getSize().setRegisterValue(target, 2.0f);
    }
    CEMemRecallRequest request;
    request.mSource = source;
    request.mTarget = target;
    request.mTransition = true;
    request.dissolveStep(0.25f);
    request.dissolveStep(0.5f);
    measureFields(state, [&] {
        for (auto& te : transforms) te->recallFromRequest(request);
    });
}
BENCHMARK(BM_TEKeyerInterpolate36);

// One field of an effect through the sublevels: 200 sublevels, each
// preparing and applying the step over an owner of 50 interpolated
// parameters: its share of the field period (target below 5 %) and its
// allocations (target 0). Argument 0: interpolating between two
// registers; 1: on the timeline.
class BenchStepOwner : public BenchSublevelOwner {
public:
    BenchStepOwner() : BenchSublevelOwner(CDeviceID(0x03000010u), "Bench") {}
    void recallFromRequest(const CEMemRecallRequest& request) override
    {
        for (auto& p : params) {
            p->recallFromRequest(request);
        }
    }

    std::vector<std::unique_ptr<BenchIntrp>> params;
};

void BM_SublevelSteps200(benchmark::State& state)
{
    constexpr int kSublevels = 200;
    constexpr int kParamsEach = 50;
    const CEMemReg source{7, 0}, target{7, 1};
    static ObjMap registry;
    std::vector<std::unique_ptr<BenchStepOwner>> owners;
    std::vector<std::unique_ptr<CEMemSublevelKfsByMap>> sublevels;
    for (int s = 0; s < kSublevels; ++s) {
        owners.push_back(std::make_unique<BenchStepOwner>());
        sublevels.push_back(std::make_unique<CEMemSublevelKfsByMap>(CDeviceID(0x84000000u + uint32_t(s)),
                                                                    CFrameID(), registry, owners.back().get()));
        makeKeyframePages(sublevels.back()->getPages());
        for (int i = 0; i < kParamsEach; ++i) {
            auto p = std::make_unique<BenchIntrp>();
            p->attach(sublevels.back()->getPages());
            p->setRegisterValue(source, static_cast<float>(i % 50));
            p->setRegisterValue(target, static_cast<float>(i % 70));
            owners.back()->params.push_back(std::move(p));
        }
    }
    CStepCmd step;
    step.mRegister = source;
    step.mInterpolating = state.range(0) == 0;
    step.mValid = true;
    float fraction = 0.0f;
    measureFields(state, [&] {
        fraction = fraction >= 1.0f ? 0.0f : fraction + 0.01f;
        step.mFraction = fraction;
        step.mEffectTime = fraction;
        for (auto& sublevel : sublevels) {
            step.apply(*sublevel);
            step.apply2(*sublevel);
        }
    });
}
BENCHMARK(BM_SublevelSteps200)->Arg(0)->Arg(1);

// One field of the recall step through the page store over 10,000
// interpolated, 1,000 plain and 200 string parameters (100 to a store):
// its share of the field period (target below 5 %) and its allocations
// (target 0). Argument 0: between two keyframes; 1: a dissolve step.
void BM_RecallFromRequestPaged(benchmark::State& state)
{
    constexpr int kIntrp = 10000;
    constexpr int kPlain = 1000;
    constexpr int kStrings = 200;
    constexpr int kPerStore = 100;
    const CEMemReg a{7, 0}, b{7, 1};
    std::vector<std::unique_ptr<CEMemPageStore>> stores;
    std::vector<std::unique_ptr<CRegOpsIface>> params;
    for (int i = 0; i < kIntrp + kPlain + kStrings; ++i) {
        if (i % kPerStore == 0) {
            stores.push_back(std::make_unique<CEMemPageStore>());
            makeKeyframePages(*stores.back());
        }
        CEMemPageStore& store = *stores.back();
        if (i < kIntrp) {
            auto p = std::make_unique<BenchIntrp>();
            p->attach(store);
            p->setRegisterValue(a, static_cast<float>(i % 50));
            p->setRegisterValue(b, static_cast<float>(i % 70));
            params.push_back(std::move(p));
        } else if (i < kIntrp + kPlain) {
            auto p = std::make_unique<CRegRangeParamTemplate<float>>(4008, false, 0.0f, -1000.0f, 1000.0f);
            p->attach(store);
            p->setRegisterValue(a, static_cast<float>(i % 50));
            p->setRegisterValue(b, static_cast<float>(i % 70));
            params.push_back(std::move(p));
        } else {
            auto p = std::make_unique<CRegParamLinkedTemplate<std::string>>(4008, false, std::string());
            p->attach(store);
            p->setRegisterValue(a, "Keyframe " + std::to_string(i % 7));
            p->setRegisterValue(b, "Keyframe " + std::to_string(i % 11));
            params.push_back(std::move(p));
        }
    }
    CEMemRecallRequest request;
    if (state.range(0) == 0) {
        request.setKeyframes(a, b);
        request.keyframeWeights(0.5f);
    } else {
        request.reset(b);
        request.mCut1 = false;
        request.dissolveStep(0.25f);
    }
    for (auto& p : params) {
        p->recallFromRequest(request);
    }
    measureFields(state, [&] {
        for (auto& p : params) {
            p->recallFromRequest(request);
        }
    });
    state.SetItemsProcessed(state.iterations() * (kIntrp + kPlain + kStrings));
}
BENCHMARK(BM_RecallFromRequestPaged)->Arg(0)->Arg(1);

// One field of an effect over the 24 backgrounds of six M/Es: each
// background's recall (its forecast and six members) and its bus's recall
// with the two re-entry checks, against the resource manager's feed counts.
// Argument 0: mid-dissolve; 1: a register recalled from its keyframe.
struct BenchBkgdOwner {
    ObjMap registry;
    CEMemPageStore pages;
    std::vector<std::unique_ptr<CFrFeatureBkgd>> backgrounds;
};

// Halfway from source to target: a dissolve, or between two keyframes.
CEMemRecallRequest halfwayRequest(const CEMemReg& source, const CEMemReg& target, bool dissolve)
{
    CEMemRecallRequest request;
    request.mSource = source;
    request.mTarget = target;
    request.mTransition = dissolve;
    request.dissolveStep(0.5f);
    return request;
}

void BM_BkgdRecall24(benchmark::State& state)
{
    const CEMemReg source{7, 0}, target{7, 1};
    // The tree (the backgrounds' buses take the suite routing while one
    // exists) lives for this run only: a tree kept for the process would
    // share the suites' masters, the facade's tree and named objects with
    // every tree the later benchmarks build.
    CSysResourceMgr root;
    // Made after the tree: they go before it.
    std::vector<std::unique_ptr<BenchBkgdOwner>> kept;
    for (uint32_t me : {0u, 1u, 2u, 3u, 4u, 10u}) {
        kept.push_back(std::make_unique<BenchBkgdOwner>());
        BenchBkgdOwner& o = *kept.back();
        makeKeyframePages(o.pages);
        CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
        attach.mStoreArg.mStore = &o.pages;
        for (uint32_t b = 0; b < 4; ++b) {
            const CDeviceID did((uint32_t(kDIDMEBkgd) << 24) | (b << 4) | me);
            o.backgrounds.push_back(std::make_unique<CFrFeatureBkgd>(nullptr, did, CFrameID(), nullptr, &o.registry));
            CFrFeatureBkgd& bkgd = *o.backgrounds.back();
            bkgd.learnRegister(attach);
            bkgd.getBus().getFrontSourceParam().setRegisterValue(source, uint16_t(10 + b));
            bkgd.getBus().getFrontSourceParam().setRegisterValue(target, uint16_t(20 + b));
        }
    }
    const CEMemRecallRequest request = halfwayRequest(source, target, state.range(0) == 0);
    measureFields(state, [&] {
        for (auto& o : kept) {
            for (auto& bkgd : o->backgrounds) {
                bkgd->recallFromRequest(request);
                bkgd->getBus().recallFromRequest(request);
            }
        }
    });
}
BENCHMARK(BM_BkgdRecall24)->Arg(0)->Arg(1);

// The 24 complex wipes (four on M/Es 0-4 and the eDPM) each field of a
// running effect: every wipe's 38 parameters and six path groups recalled
// from its generator's pages, mid-dissolve (0) or between keyframes (1).
void BM_ComplexWipeRecall24(benchmark::State& state)
{
    const CEMemReg source{7, 0}, target{7, 1};
    struct Pair {
        std::unique_ptr<CFrFeatureComplexWipe> wipe;
        std::unique_ptr<CFrFeatureComplexWipeGen> gen;
    };
    static auto* registry = new ObjMap();
    static auto* pairs = new std::vector<Pair>();
    if (pairs->empty()) {
        for (uint32_t me : {0u, 1u, 2u, 3u, 4u, 10u}) {
            for (uint32_t w = 0; w < 4; ++w) {
                const CDeviceID meDID(0x02000000u | me);
                Pair pair;
                pair.wipe = std::make_unique<CFrFeatureComplexWipe>(CDeviceID::makeWipeGenID(meDID, w), CFrameID(),
                                                                    nullptr, *registry, nullptr, w);
                pair.gen = std::make_unique<CFrFeatureComplexWipeGen>(CDeviceID::makeComplexWipeGenID(meDID, w),
                                                                      CFrameID(), nullptr, *registry,
                                                                      pair.wipe.get());
                makeKeyframePages(pair.gen->getSublevel().getPages());
                auto* ratio = pair.wipe->floatParam(CFrFeatureComplexWipe::kAspectRatio);
                ratio->setRegisterValue(source, -0.5f);
                ratio->setRegisterValue(target, 0.5f);
                pair.wipe->positioner(0).setRegisterValue(target, 20.0f);
                pairs->push_back(std::move(pair));
            }
        }
    }
    const CEMemRecallRequest request = halfwayRequest(source, target, state.range(0) == 0);
    measureFields(state, [&] {
        for (Pair& pair : *pairs) pair.gen->getEMemPart().recallFromRequest(request);
    });
}
BENCHMARK(BM_ComplexWipeRecall24)->Arg(0)->Arg(1);

// One field of an effect over the 92 aux buses of both suites: six source
// recalls and four link checks each (every field another register, so the
// link follow-up is asked every time): its share of the field period
// (target below 1 %) and its allocations (none).
void BM_AuxBusRecall92(benchmark::State& state)
{
    constexpr int kBusesPerSuite = 46;
    struct AuxOwner {
        ObjMap registry;
        CEMemPageStore pages;
        std::vector<std::unique_ptr<CFrFeatureAuxVVKBus>> buses;
    };
    static auto* kept = new std::vector<std::unique_ptr<AuxOwner>>();
    const CEMemReg regs[2] = {{7, 0}, {8, 0}};
    for (int suite = static_cast<int>(kept->size()); suite < 2; ++suite) {
        kept->push_back(std::make_unique<AuxOwner>());
        AuxOwner& o = *kept->back();
        CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
        attach.mStoreArg.mStore = &o.pages;
        for (uint32_t n = 0; n < kBusesPerSuite; ++n) {
            o.buses.push_back(std::make_unique<CFrFeatureAuxVVKBus>(
                CDeviceID(kDIDAuxVVK, n, 0, uint32_t(suite)), CFrameID(CFrameID(), uint16_t(n + 1)), o.registry,
                suite, true));
            CFrFeatureAuxVVKBus& aux = *o.buses.back();
            aux.learnRegister(attach);
            for (CFrFeatureBus* bus : {&aux.getFillBus(), &aux.getCutBus(), &aux.getVideo2Bus()}) {
                bus->getFrontSourceParam().setRegisterValue(regs[0], 12);
                bus->getFrontSourceParam().setRegisterValue(regs[1], 14);
            }
        }
    }
    CEMemRecallRequest request;
    int field = 0;
    measureFields(state, [&] {
        request.mSource = regs[++field & 1];
        for (auto& o : *kept)
            for (auto& aux : o->buses) aux->recallFromRequest(request);
    });
}
BENCHMARK(BM_AuxBusRecall92);

// Each partition's transition recalled once per field through the M/E's
// program-output mode: the flags of the next field step, the main ramp's
// recall and the background sources. Six M/Es in split mode, so both
// partitions of each take the mode's whole recall.
// Argument 0: a cut between keyframes whose registers changed, both
// backgrounds differing from their last register (four source selections
// per partition); 1: mid-dissolve with option B (the same four).
void BM_TransitionRecallThroughMode12(benchmark::State& state)
{
    const CEMemReg recalled{4, 0}, target{5, 0};
    CSysResourceMgr root;
    struct Half {
        CFrFeatureTransition* transition;
        CFrFeatureBkgd* bkgds[2];
    };
    std::vector<Half> halves;
    std::vector<std::unique_ptr<ObjMap>> registries;
    std::vector<std::unique_ptr<RecordingOwner>> owners;
    std::vector<std::unique_ptr<ActiveLevelSublevel>> sublevels;
    std::vector<std::pair<CFrFeatureBkgd*, CEMemSublevel*>> pairSublevels;
    for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 10u}) {
        CFrFeatureME* me = root.getME(int16_t(n));
        if (me == nullptr) continue;
        CPISetData set(kPIDMEMode, me->getDID().getIDValue(), kSetCmdAbs, false);
        set.setInt16(3);
        me->getModeParam().setAbs(&set);
        for (uint32_t p = 0; p < 2; ++p) {
            Half half{me->getTransition(p), {me->getBkgd(int(2 * p)), me->getBkgd(int(2 * p + 1))}};
            for (CFrFeatureBkgd* bkgd : half.bkgds) {
                registries.push_back(std::make_unique<ObjMap>());
                owners.push_back(std::make_unique<RecordingOwner>());
                sublevels.push_back(std::make_unique<ActiveLevelSublevel>(*registries.back(), *owners.back(), target));
                pairSublevels.emplace_back(bkgd, bkgd->mSublevel);
                bkgd->mSublevel = sublevels.back().get();
                bkgd->mSublevelEnabled = true;
                bkgd->getBus().getFrontSourceParam().setRegisterValue(recalled, 12);
                bkgd->getBus().getFrontSourceParam().setRegisterValue(target, 13);
            }
            halves.push_back(half);
        }
    }
    CEMemRecallRequest request;
    request.mSource = recalled;
    request.mTarget = target;
    request.mTransition = state.range(0) == 1;
    request.mOptionB = true;
    request.dissolveStep(0.5f);

    measureFields(state, [&] {
        for (Half& h : halves) {
            // What the backgrounds' own recalls leave (a few stores).
            for (CFrFeatureBkgd* bkgd : h.bkgds) {
                bkgd->mPendingRecall = request;
                bkgd->mRegisterChanged = true;
                bkgd->mFrontDiffersFromLast = true;
            }
            h.transition->getEMemPart().recallFromRequest(request);
        }
    });
    for (auto& [bkgd, sublevel] : pairSublevels) bkgd->mSublevel = sublevel;
}
BENCHMARK(BM_TransitionRecallThroughMode12)->Arg(0)->Arg(1);

}  // namespace
