// A router memory learn of 96 router-fed sources and the register's section
// saved into an in-memory NV document, as a share of a 16,683 us field.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "devices/router/FrFeatureLogicalRouter.h"
#include "emem/EMemReg.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "nv/NVXmlDoc.h"

namespace {

constexpr double kFieldNs = 16683000.0;

// Answers 0 as the input type for each source and gives each its own name, so source 7 reads as D7
// and the learned texts differ. The other overrides return fixed neutral answers, and deliver
// always fails.
class AllRouterFed : public CRouterConfigLinks {
public:
    virtual ~AllRouterFed() = default;
    std::string getPrimaryAddress() override { return ""; }
    std::string getSecondaryAddress() override { return ""; }
    int16_t getInputType(uint32_t) override { return 0; }
    std::string getDestinationName(uint32_t source) override { return "D" + std::to_string(source); }
    bool isOnAir(uint32_t) override { return false; }
    void setDestinationError(uint32_t, bool) override {}
    uint16_t findSourceByDestination(const std::string&) override { return 0; }
    void setRouterSourceName(uint16_t, const std::string&) override {}
    bool isMultiSuitesOn() override { return false; }
    void setRMemSourcePreview(uint32_t, const std::string&) override {}
    void notifyFileChanged(uint32_t, uint32_t, uint32_t) override {}
    uint32_t deliver(CFrameMsg&) override { return kIOCFail; }
};

void BM_RMemLearnAndSave(benchmark::State& state) {
    // The item factory is process-wide and the library may run this function several times while
    // it settles the iteration count, so prototypes are registered only when absent.
    if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
    AllRouterFed links;
    // The router is handed the address of the local links object, so destroyInstance has to run
    // before this function returns.
    CFrFeatureLogicalRouter::createInstance(CDeviceID(kDIDRouter, 0, 0), &links, CFrameID(CFrameID(), 68));
    CFrFeatureLogicalRouter* router = CFrFeatureLogicalRouter::instance();
    for (uint32_t i = 1; i <= CConnectionList::kSources; ++i)
        router->getSourceList().setSourceName("SRC" + std::to_string(i), i);
    CConnectionList& list = *router->getConnectionList(0);
    gRegisterTarget.set(5, 0, 0);
    // The console lines of each save go nowhere while it runs.
    std::fflush(stdout);
    // Keeps a second descriptor on the real stdout so it can be put back afterwards. The flush
    // before it sends text already buffered to the console rather than to /dev/null.
    const int console = ::dup(1);
    const int nowhere = ::open("/dev/null", O_WRONLY);
    if (nowhere >= 0) ::dup2(nowhere, 1);
    double ns = 0;
    for (auto _ : state) {
        // A fresh document for each pass keeps sections from piling up in one tree. It is made
        // before the clock starts, so its cost stays out of the counter.
        CNVXmlDoc::instance().newDocument("Reg");
        const auto t0 = std::chrono::steady_clock::now();
        list.learnConnections(5);
        list.saveSection(CNVXmlDoc::instance().getRoot());
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    CNVXmlDoc::instance().close();
    // Text still buffered from the saves must leave while descriptor 1 points at /dev/null, or it
    // would appear on the restored console.
    std::fflush(stdout);
    if (console >= 0) ::dup2(console, 1);
    for (int fd : {console, nowhere})
        if (fd >= 0) ::close(fd);
    // Mean nanoseconds per learn and save. A mean of 166,830 ns would give a counter of 1 percent.
    const double perLearn = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perLearn / kFieldNs;
    gRegisterTarget = CRegisterTarget();
    CFrFeatureLogicalRouter::destroyInstance();
}
BENCHMARK(BM_RMemLearnAndSave);

}  // namespace
