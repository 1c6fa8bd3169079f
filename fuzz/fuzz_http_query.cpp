// The query of the message log page (its form fields, the log file named
// in it and the Next/Previous steps): only log files are ever shown. The
// same query to the update program's frame description page, on simulated
// EEPROMs: a query the page refuses changes none of the identity texts, and
// a stored text is never longer than its 16 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/FrameMain.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/runtime/ReportLogTask.h"
#include "frame/StatusPages.h"
#include "frame/WebPages.h"
#include "fuzz/NetworkFuzz.h"
#include "platform/settings.h"
#include "renova/RenovaPageData.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"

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

const CFrameProgram kUpdate = {"ReportLogTask", -15, "software update program", "V1.5.0", "Jul 21 2009",
                               "18:01:16",      true};

struct Chassis {
    sim::FrameHardware hw;
    Chassis() {
        // The simulated chips need no line timing; with it each form costs
        // milliseconds of waiting.
        platform::settings::set("i2c_line_wait_us", "0");
        hw.install();
        testsupport::freshChassisMemory(hw);
        setStatusPageData(updateStatusPageData(kUpdate));
    }
};

struct Identity {
    std::string name, assetTag, location;
    bool operator==(const Identity& o) const {
        return name == o.name && assetTag == o.assetTag && location == o.location;
    }
};
Identity identity() {
    CChassisInfoServices chassis;
    char text[3][CChassisInfoServices::kTextBufferSize] = {};
    chassis.getSystemName(text[0], sizeof text[0]);
    chassis.getAssetTag(text[1], sizeof text[1]);
    chassis.getLocation(text[2], sizeof text[2]);
    return {text[0], text[1], text[2]};
}

std::string body(const HTTP_RESPONSE& response) {
    return response.mEntityBody ? std::string(response.mEntityBody, static_cast<size_t>(response.mEntityLength)) : "";
}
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

    static Chassis* chassis = new Chassis();  // lives for the process
    (void)chassis;
    const Identity before = identity();
    query = asked;
    HTTP_REQUEST description{};
    description.mQuery = &query[0];
    initResponse(&response);
    writeFrameDescriptionPage(&description, &response);
    const Identity after = identity();
    const bool refused = fuzzsupport::holds(body(response), "Error parsing frame description: ");
    if ((refused && !(after == before)) || after.name.size() > 16 || after.assetTag.size() > 16 ||
        after.location.size() > 16)
        __builtin_trap();
    releaseResponseEntity(&response);
    return 0;
}
