// The suite profile on the panels' path: a panel's set of a member
// parameter (M/E 1's key chain, suite-relative) through the root to the
// sender's suite profile, as a ratio to a register message delivered to a
// child of the root (counter "ratio", aim at most 3); and the HAL's preview
// lookup of ten outputs per field (counter "ns_per_field"); and the load
// of a suite's 96 router protection levels, each told to its router source
// through the root, as a ratio to 96 register messages delivered to the
// root (counter "ratio", aim at most 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <type_traits>
#include <iostream>
#include <sstream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "api/cpi/ParamTemplates.h"
#include "suite/SuiteProfile.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPerRound = 64;
// A local control point of suite 1, surface A.
constexpr int16_t kPanel = 2;

void BM_PanelSetToProfileMemberToDeliverToChild(benchmark::State& state) {
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    CSuiteProfile* profile = root.getSuiteProfile(0);
    const CDeviceID member(kDIDSuiteProfileForDevice, CDeviceID(kDIDME, 0, 0, 0, 0));
    CPISetData sets[2] = {CPISetData(kPIDMEKeyChain, member.getIDValue(), kSetCmdAbs, true),
                          CPISetData(kPIDMEKeyChain, member.getIDValue(), kSetCmdAbs, true)};
    sets[0].setUInt16(3);
    sets[1].setUInt16(5);
    CFrameMsg set;
    set.mOpType = kIOCOpTypeSetParam;
    set.mDataType = kMsgDataSetData;
    set.mCPID = kPanel;
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mTargetFID = CFrameID(CFrameID(), 52);
    double setNs = 0, childNs = 0;
    bool applied = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kPerRound; ++i) {
            set.mTargetDID = member;
            set.mTargetFID = CFrameID();
            set.mSetData = &sets[i & 1];
            applied &= facade->deliver(set) == kIOCSuccess;
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kPerRound; ++i) benchmark::DoNotOptimize(facade->deliver(reg));
        const auto t2 = Clock::now();
        setNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        childNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    if (!applied || !profile || profile->getKeyChain(1)->get() != 5) {
        state.SkipWithError("the set did not reach the profile's key chain");
        return;
    }
    state.counters["ratio"] = childNs > 0 ? setNs / childNs : 0;
    state.SetItemsProcessed(state.iterations() * kPerRound);
}
BENCHMARK(BM_PanelSetToProfileMemberToDeliverToChild);

void BM_PreviewPrefsLookupPerField(benchmark::State& state) {
    CSysResourceMgr root;
    const CSuiteProfile* profile = root.getSuiteProfile(0);
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (uint32_t k = 0; k < 5; ++k) {
            benchmark::DoNotOptimize(profile->getPreviewPrefsForOutput(205 + 6 * k));
            benchmark::DoNotOptimize(profile->getPreviewPrefsForOutput(206 + 6 * k));
        }
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["ns_per_field"] = state.iterations() ? ns / double(state.iterations()) : 0;
}
BENCHMARK(BM_PreviewPrefsLookupPerField);

void BM_RouterPrefsLoadToDeliverToRoot(benchmark::State& state) {
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    CSuiteProfile* profile = root.getSuiteProfile(0);
    for (uint32_t r = 1; r <= CRouterSuitePreference::kSources; ++r)
        profile->getRouterProtect(r)->getLevelParam().set(int16_t(r % 3));
    // The profile's own element as its save writes it, the 96 among all the
    // profile's other members.
    CNVXmlDoc::instance().newDocument("Suite");
    CNVXmlNodeRef doc = CNVXmlDoc::instance().getRoot();
    xmlBeginObject(doc, *profile);
    const CNVXmlNodeRef element(doc.node().first_child());
    for (uint32_t r = 1; r <= CRouterSuitePreference::kSources; ++r)
        profile->getRouterProtect(r)->getLevelParam().set(0);
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mTargetFID = CFrameID();
    double loadNs = 0, rootNs = 0, notifyNs = 0;
    for (auto _ : state) {
        const auto tn = Clock::now();
        for (uint32_t r = 1; r <= CRouterSuitePreference::kSources; ++r)
            profile->getRouterProtect(r)->notifyProtectLevelChange();
        const auto t0 = Clock::now();
        notifyNs += std::chrono::duration<double, std::nano>(t0 - tn).count();
        profile->readRouterProtects(element);
        const auto t1 = Clock::now();
        for (uint32_t r = 1; r <= CRouterSuitePreference::kSources; ++r) benchmark::DoNotOptimize(facade->deliver(reg));
        const auto t2 = Clock::now();
        loadNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        rootNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    if (profile->getRouterProtect(95)->getLevel() != 2 || profile->getRouterProtect(96)->getLevel() != 0) {
        state.SkipWithError("the load did not reach the router preferences");
        return;
    }
    state.counters["ratio"] = rootNs > 0 ? loadNs / rootNs : 0;
    // The notifications alone, without reading the elements.
    state.counters["ratio_notify"] = rootNs > 0 ? notifyNs / rootNs : 0;
    state.SetItemsProcessed(state.iterations() * CRouterSuitePreference::kSources);
}
BENCHMARK(BM_RouterPrefsLoadToDeliverToRoot);

}  // namespace

namespace {

// The other end of the range from the factory default; false when the
// parameter is not of that kind.
template <class T>
bool awayFromDefault(CParam* param) {
    auto* typed = dynamic_cast<CParamBaseTemplate<T>*>(param);
    if (!typed) return false;
    if constexpr (std::is_same<T, bool>::value) {
        typed->set(!typed->getFactoryDefault());
    } else {
        typed->set(typed->getFactoryDefault() == typed->getMax() ? typed->getMin() : typed->getMax());
    }
    return true;
}

// A whole profile's save to the file's bytes and its load from them, per
// "param" element the file holds, every parameter set away from its
// default (counters "save_ns_per_param" and "load_ns_per_param"): compare
// with BM_NVXmlWriteAndSerialize and BM_NVXmlParseAndRead per parameter
// (1,000 there), aim at most 2x. The
// load is the real one: it reads every member's parameters, missing or
// not, and tells the root what it tells after a load.
void BM_SuiteProfileSaveAndLoad(benchmark::State& state) {
    CSysResourceMgr root;
    CSuiteProfile* profile = root.getSuiteProfile(0);
    // Every registered parameter away from its default, so that each one
    // the save checks is also written and read back.
    profile->getObjMap().forEachObject([](uint16_t, uint32_t, CParam* param) {
        awayFromDefault<int16_t>(param) || awayFromDefault<uint16_t>(param) || awayFromDefault<uint32_t>(param) ||
            awayFromDefault<int32_t>(param) || awayFromDefault<float>(param) || awayFromDefault<bool>(param);
    });
    profile->getKeyMask(5, 4)->set(4);
    profile->getRouterProtect(95)->getLevelParam().set(2);
    const auto saveBytes = [profile] {
        pugi::xml_document doc;
        pugi::xml_node top = doc.append_child("SuiteProfile");
        CNVXmlDoc::instance().newDocument("SuiteProfile");
        xmlBeginObject(CNVXmlNodeRef(top), *profile);
        nvxml::removeEmptyObjects(top);
        return nvxml::serialize(doc);
    };
    const std::string bytes = saveBytes();
    size_t params = 0;
    for (size_t at = bytes.find("<param "); at != std::string::npos; at = bytes.find("<param ", at + 1)) ++params;
    std::ostringstream discard;
    std::streambuf* console = std::cout.rdbuf(discard.rdbuf());
    double saveNs = 0, loadNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(saveBytes());
        const auto t1 = Clock::now();
        pugi::xml_document doc;
        nvxml::parseLatin1(doc, bytes.data(), bytes.size());
        xmlFindObject(CNVXmlNodeRef(doc.document_element()), *profile);
        const auto t2 = Clock::now();
        saveNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        loadNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        discard.str("");
    }
    std::cout.rdbuf(console);
    if (profile->getKeyMask(5, 4)->get() != 4 || profile->getRouterProtect(95)->getLevel() != 2) {
        state.SkipWithError("the load did not reach the profile's members");
        return;
    }
    const double per = state.iterations() && params ? double(state.iterations()) * double(params) : 1;
    state.counters["params"] = double(params);
    state.counters["save_ns_per_param"] = saveNs / per;
    state.counters["load_ns_per_param"] = loadNs / per;
}
BENCHMARK(BM_SuiteProfileSaveAndLoad);

}  // namespace
