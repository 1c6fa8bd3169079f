// The update program's status pages against the frame program's in the same
// process, on the simulated frame: "frstatus.htm" and "versions.htm" written
// into memory with each program's page data, renova's time as a ratio to
// main's (budget 1.0: renova writes less). main's data runs without an
// application here, so its versions page has every row, each ".".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame/FrameMain.h"
#include "frame/HttpServer.h"
#include "frame/MainPageData.h"
#include "frame/StatusPages.h"
#include "frame/WebPages.h"
#include "platform/settings.h"
#include "renova/RenovaPageData.h"
#include "sim/FrameHardware.h"

namespace {

using Clock = std::chrono::steady_clock;

const CFrameProgram kUpdate = {"ReportLogTask", -15, "software update program", "V1.5.0", "Jul 21 2009",
                               "18:01:16",      true};

// One page written and dropped; its length, so that nothing is optimised out.
size_t writePage(HTTP_PAGE_HANDLER writer) {
    HTTP_REQUEST request{};
    HTTP_RESPONSE response{};
    initResponse(&response);
    writer(&request, &response);
    const size_t n = static_cast<size_t>(response.mEntityLength);
    releaseResponseEntity(&response);
    return n;
}

void BM_RenovaPagesToMainPages(benchmark::State& state) {
    char folder[] = "/tmp/renova-pages-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no drive C");
        return;
    }
    std::filesystem::create_directories(std::string(folder) + "/c");
    platform::settings::set("drive_c", std::string(folder) + "/c");
    {
        sim::FrameHardware hw;
        hw.install();
        initPageHandlerLock();
        CStatusPageData* renova = updateStatusPageData(kUpdate);
        installMainStatusPageData();
        struct Page {
            const char* name;
            HTTP_PAGE_HANDLER writer;
            double renovaNs, mainNs;
        } pages[] = {{"frstatus", writeFrameStatusPage, 0, 0}, {"versions", writeVersionsPage, 0, 0}};
        size_t bytes = 0;
        for (auto _ : state) {
            for (Page& p : pages) {
                installMainStatusPageData();
                const auto t0 = Clock::now();
                bytes += writePage(p.writer);
                const auto t1 = Clock::now();
                setStatusPageData(renova);
                const auto t2 = Clock::now();
                bytes += writePage(p.writer);
                const auto t3 = Clock::now();
                p.mainNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
                p.renovaNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
            }
        }
        benchmark::DoNotOptimize(bytes);
        for (const Page& p : pages)
            state.counters[std::string("ratio_") + p.name] = p.mainNs > 0 ? p.renovaNs / p.mainNs : 0;
        installMainStatusPageData();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RenovaPagesToMainPages);

}  // namespace
