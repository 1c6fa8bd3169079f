// The master E-MEM's register file: the save of one full register (150
// sublevels holding it, the 31 levels with their headers) and its load from
// the file, against BM_EMemFileParseAndRead, which parses the same bytes and
// reads every element the generic way (BM_NVXmlParseAndRead's work on these
// bytes). Target: save and load each under 3 times that baseline (counter
// "ratio", against the baseline timed on its own after the rounds).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSublevelOwner.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/ListItemsResources.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "platform/settings.h"

namespace {

constexpr int kSublevels = 150;
const CEMemReg kReg{5, 0};

// A feature with one value per register element.
class FileOwner : public BenchSublevelOwner {
public:
    explicit FileOwner(uint32_t did) : BenchSublevelOwner(CDeviceID(did), "Feature") {}
    void writeRegisterXml(CNVXmlNodeRef element) override
    {
        ParamBasicXML param("V", "dAdt", "12345");
        writeParamBasicXML(element, param);
    }
    void readRegisterXml(CNVXmlNodeRef element) override
    {
        ParamBasicXML param("V", "dAdt", "");
        if (!element.isNull()) xmlReadParamNode(element, param);
        benchmark::DoNotOptimize(param.value.data());
    }
};

// Made once: the drive setting keeps naming it after a run.
const std::string& benchDrive()
{
    static const std::string made = [] {
        char dir[] = "/tmp/frame-bench-emem-file-XXXXXX";
        return std::string(mkdtemp(dir) != nullptr ? dir : "/tmp");
    }();
    return made;
}

// One run's master and sublevels. Never kept past the run: the sublevels'
// identifiers are in the process's registry, where another benchmark's
// sublevels of the same identifiers (and its suite's master) would find
// these instead of their own.
struct Fixture {
    std::string drive;
    std::unique_ptr<CFrFeatureMasterEMem> master;
    ObjMap registry;
    std::vector<std::unique_ptr<FileOwner>> owners;
    std::vector<std::unique_ptr<CEMemSublevelByMap>> sublevels;
    std::string bytes;

    Fixture()
    {
        drive = benchDrive();
        platform::settings::set("drive_c", drive);
        setEMemLogicalDIDMapper([](uint32_t did, uint32_t& logical) {
            logical = did;
            return true;
        });
        master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
        for (int i = 0; i < kSublevels; ++i) {
            const uint32_t did = 0x84000100u + uint32_t(i);
            owners.push_back(std::make_unique<FileOwner>(did + 0x1000u));
            sublevels.push_back(std::make_unique<CEMemSublevelByMap>(CDeviceID(did), CFrameID(), registry,
                                                                     owners.back().get()));
            CEMemSublevel& sublevel = *sublevels.back();
            CFrFeatureMasterEMem::registerSublevel2(&sublevel);
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeSuiteAssignment;
            msg.mSenderDID = sublevel.getDID();
            msg.mArg[0] = 1;
            master->processMsg(msg);
            sublevel.markRegisterLoaded(kReg);
        }
        for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) {
            CEMemLevel& level = *master->levelAt(id);
            level.getSeqNextRegister().setRegisterValue(kReg, 6);
            level.getForcedDurScalerParam().setRegisterValue(kReg, 0.5f);
        }
        master->getSeqDelayParam().setRegisterValue(kReg, 2.5f);
        master->getNameItem(5)->setName("Bench");
        gRegisterTarget.set(kReg.mRegister, 0, 0);
        CNVXmlDoc::instance().newDocument("Emem");
        master->saveEMemFile(CNVXmlDoc::instance().getRoot());
        CNVXmlDoc::instance().save(path());
        std::ifstream in(drive + "/bench_emem.zvr", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        bytes = text.str();
    }
    ~Fixture()
    {
        for (auto& sublevel : sublevels) CFrFeatureMasterEMem::unregisterSublevel2(sublevel.get());
    }
    static const char* path() { return "C:\\bench_emem.zvr"; }
};

// The baseline: the same bytes parsed and every element's name, attributes
// and text read.
void parseAndRead(const std::string& bytes)
{
    pugi::xml_document doc;
    nvxml::parseLatin1(doc, bytes.data(), bytes.size());
    size_t seen = 0;
    for (const pugi::xpath_node& found : doc.select_nodes("//*")) {
        const pugi::xml_node e = found.node();
        seen += std::strlen(e.name()) + std::strlen(e.attribute("ID").value()) +
                std::strlen(e.attribute("name").value()) + std::strlen(e.text().get());
    }
    benchmark::DoNotOptimize(seen);
}

void BM_EMemFileParseAndRead(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) parseAndRead(f.bytes);
}
BENCHMARK(BM_EMemFileParseAndRead);

double nsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// The baseline's time per run, warm and on its own, as the benchmark above
// measures it, for the ratio counters.
double baselineNs(const Fixture& f)
{
    constexpr int kRuns = 300;
    parseAndRead(f.bytes);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) parseAndRead(f.bytes);
    return nsSince(start) / kRuns;
}

void BM_EMemFileSave(benchmark::State& state)
{
    Fixture f;
    gRegisterTarget.set(kReg.mRegister, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CNVXmlDoc::instance().newDocument("Emem");
        benchmark::DoNotOptimize(f.master->saveEMemFile(CNVXmlDoc::instance().getRoot()));
    }
    const double saveNs = nsSince(start) / double(state.iterations());
    state.counters["bytes"] = double(f.bytes.size());
    state.counters["ratio"] = saveNs / baselineNs(f);
}
BENCHMARK(BM_EMemFileSave);

void BM_EMemFileLoad(benchmark::State& state)
{
    Fixture f;
    gRegisterTarget.set(kReg.mRegister, 0, 0);
    // The console lines of each load go nowhere while measured.
    std::streambuf* console = std::cout.rdbuf(nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CNVXmlDoc::instance().load(Fixture::path());
        benchmark::DoNotOptimize(f.master->loadEMemFile(CNVXmlDoc::instance().getRoot()));
    }
    const double loadNs = nsSince(start) / double(state.iterations());
    std::cout.rdbuf(console);
    state.counters["ratio"] = loadNs / baselineNs(f);
}
BENCHMARK(BM_EMemFileLoad);


}  // namespace
