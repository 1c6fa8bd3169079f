// The query of the message log page (its form fields, the log file named
// in it and the Next/Previous steps): only log files are ever shown.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/runtime/ReportLogTask.h"
#include "frame/StatusPages.h"
#include "frame/WebPages.h"
#include "fuzz/NetworkFuzz.h"

namespace {
const char kSecret[] = "SECRET-NOT-A-LOG";

struct Logs {
    std::string folder = fuzzsupport::makeDrive();
    CReportLogTask* task;
    ~Logs() {
        setStatusPagesLogTask(nullptr);
        delete task;
    }
    Logs() {
        task = new CReportLogTask("FuzzLog", 0, false);
        for (int n : {1, 3, 4}) fuzzsupport::writeFile(folder + "/c/logs/log" + std::to_string(n) + ".txt", "entry\n");
        fuzzsupport::writeFile(folder + "/c/logs/current.log", "c:\\logs\\log3.txt");
        fuzzsupport::writeFile(folder + "/c/sec.txt", kSecret);
        fuzzsupport::writeFile(folder + "/c/logs/sec.txt", kSecret);
        fuzzsupport::writeFile(folder + "/beside.txt", "beside drive C");
        initPageHandlerLock();
        setStatusPagesLogTask(task);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Logs logs;
    const std::string asked(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::string query = asked;
    HTTP_REQUEST request{};
    request.mQuery = &query[0];
    HTTP_RESPONSE response{};
    initResponse(&response);
    writeMessageLogPage(&request, &response);
    // An error line may quote the query; only a secret it did not carry counts.
    if (response.mEntityBody && !fuzzsupport::holds(asked, kSecret) &&
        fuzzsupport::holds(std::string(response.mEntityBody, static_cast<size_t>(response.mEntityLength)), kSecret)) {
        __builtin_trap();
    }
    releaseResponseEntity(&response);
    return 0;
}
