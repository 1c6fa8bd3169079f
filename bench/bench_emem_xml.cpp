// One E-MEM register through the register XML: 200 keyframe sublevels of 3
// keyframes, each keyframe's owner element with 50 parameters, saved and
// loaded back, against writing and reading the same 30,000 "param"
// elements under plain object elements ("ratio", target at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSublevelOwner.h"
#include "emem/EMemSublevel.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"

namespace {

// Each iteration times two passes over one Register that is built once and shared by all
// iterations. In the first pass every sublevel saves into its own section node, and then each
// loads from that same node. The second pass skips the sublevels and has a single owner write and
// read its values under plain sections. Both go through the CNVXmlDoc singleton, whose document is
// replaced before each pass, and the global gRegisterTarget tells the owner which page to write,
// so it is set ahead of the writes.
constexpr int kSublevels = 200;
constexpr int kKeyframes = 3;
constexpr int kParams = 50;
constexpr uint16_t kRegister = 12;

const std::vector<std::string>& paramNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int i = 0; i < kParams; ++i) list.push_back("Param" + std::to_string(i));
        return list;
    }();
    return names;
}

// Writes and reads its 50 values of the register page the file context
// names.
class BenchXmlOwner : public BenchSublevelOwner {
public:
    explicit BenchXmlOwner(uint32_t did) : BenchSublevelOwner(CDeviceID(did), "BenchFeature") {}
    void writeRegisterXml(CNVXmlNodeRef element) override
    {
        // The page shifts every value, so pages differ in content: page 2 gives 2.0, 2.5 and so on
        // up to 26.5 for the fiftieth parameter.
        const float base = float(gRegisterTarget.mPage);
        for (int i = 0; i < kParams; ++i) {
            ParamBasicXML param(paramNames()[size_t(i)], "Float", std::to_string(base + 0.5f * float(i)));
            writeParamBasicXML(element, param);
        }
    }
    void readRegisterXml(CNVXmlNodeRef element) override
    {
        for (int i = 0; i < kParams; ++i) {
            ParamBasicXML param(paramNames()[size_t(i)], "Float", "");
            xmlReadParamNode(element, param);
            mRead += param.value.size();
        }
    }
    // Running total of the characters read back, never reset; it gives each read a result that is
    // used.
    size_t mRead = 0;
};

// Sublevels hold raw pointers to their owners, so owners live behind unique_ptr and stay put while
// the vector grows. Member order matters too: sublevels are destroyed first, then owners, then the
// registry.
struct Register {
    ObjMap registry;
    std::vector<std::unique_ptr<BenchXmlOwner>> owners;
    std::vector<std::unique_ptr<CEMemSublevelKfsByMap>> sublevels;
    Register()
    {
        for (int s = 0; s < kSublevels; ++s) {
            owners.push_back(std::make_unique<BenchXmlOwner>(0x03000000u + uint32_t(s)));
            sublevels.push_back(std::make_unique<CEMemSublevelKfsByMap>(CDeviceID(0x84000000u + uint32_t(s)),
                                                                        CFrameID(), registry, owners.back().get()));
            sublevels.back()->learnInto(CEMemReg{kRegister, 0}, false);
            // Starts at 1 because the learn above comes first; the stores follow at times 1.0 and
            // 2.0.
            for (int k = 1; k < kKeyframes; ++k) {
                CStoreCmd store;
                store.mRegister = CEMemReg{kRegister, 0};
                store.mTime = float(k);
                sublevels.back()->store(store);
            }
        }
    }
};

double elapsedNs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_EMemRegisterXmlSaveLoad(benchmark::State& state)
{
    // Static because the library may call this function several times while choosing an iteration
    // count; the set-up is then paid once and stays outside both timings.
    static Register* reg = new Register();
    double ememNs = 0.0;
    double paramNs = 0.0;
    for (auto _ : state) {
        // The E-MEM register: every sublevel's share saved, then loaded.
        CNVXmlDoc::instance().newDocument("EMem");
        CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
        // Started after newDocument, so replacing the previous document is not timed; the second
        // pass does the same.
        auto start = std::chrono::steady_clock::now();
        std::vector<CNVXmlNodeRef> elements;
        for (auto& sublevel : reg->sublevels) {
            gRegisterTarget.set(kRegister, 0, 0);
            SectionXML section{"_" + sublevel->getRegName(), sublevel->getRegName(), "ESL", {}};
            xmlWriteSection(root, section);
            sublevel->saveRegisterXml(section.node);
            elements.push_back(section.node);
        }
        // elements was filled in sublevel order, so index s pairs each sublevel with the node it
        // saved.
        for (size_t s = 0; s < reg->sublevels.size(); ++s) {
            gRegisterTarget.set(kRegister, 0, 0);
            reg->sublevels[s]->doEMemLoad(elements[s]);
        }
        ememNs += elapsedNs(start);

        // The same number of "param" elements under plain objects.
        CNVXmlDoc::instance().newDocument("Plain");
        root = CNVXmlDoc::instance().getRoot();
        start = std::chrono::steady_clock::now();
        std::vector<CNVXmlNodeRef> objects;
        for (int o = 0; o < kSublevels * kKeyframes; ++o) {
            SectionXML section{"BenchFeature", std::to_string(o), "obj", {}};
            xmlWriteSection(root, section);
            // Object 4 gets page 4 % 3 = 1, so its values run from 1.0 to 25.5.
            gRegisterTarget.set(kRegister, uint16_t(o % kKeyframes), 0);
            reg->owners[0]->writeRegisterXml(section.node);
            objects.push_back(section.node);
        }
        for (CNVXmlNodeRef object : objects) reg->owners[0]->readRegisterXml(object);
        paramNs += elapsedNs(start);
    }
    CNVXmlDoc::instance().close();
    const double iterations = double(state.iterations());
    state.counters["emem_ms"] = ememNs / iterations / 1e6;
    state.counters["params_ms"] = paramNs / iterations / 1e6;
    // Both totals cover the same iterations, so the count cancels out; a zero divisor reports 0.
    state.counters["ratio"] = paramNs > 0.0 ? ememNs / paramNs : 0.0;
}
BENCHMARK(BM_EMemRegisterXmlSaveLoad)->Unit(benchmark::kMillisecond);

}  // namespace
