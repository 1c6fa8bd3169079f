// The update program at rest: the Release renova, started on a drive C and
// ports of its own, runs 3 s after its start-up while its CPU time is read
// from /proc. Its main thread sleeps and no monitor callback runs, so the
// figure is what its services cost waiting. ratio_cpu_pct is the process's
// CPU time (user and system clock ticks of /proc/<pid>/stat) as a percentage
// of the wall time; ratio_cpu_pct_ns the same from the threads' scheduler
// run times (/proc/<pid>/task/*/schedstat, nanoseconds), which resolves
// what the 10 ms ticks cannot.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/PortSlots.h"

namespace {

long processTicks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t p = stat.rfind(')');  // the name may hold blanks
    long utime = 0, stime = 0;
    if (p == std::string::npos ||
        std::sscanf(stat.c_str() + p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

double runNanoseconds(pid_t pid) {
    double ns = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream f(tasks + entry->d_name + "/schedstat");
            double run = 0;
            if (f >> run) ns += run;
        }
        closedir(dir);
    }
    return ns;
}

// Reads the child's output file until the text shows or the time is up.
bool waitForText(const std::string& path, const std::string& text, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream f(path);
        const std::string out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (out.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void BM_RenovaIdle(benchmark::State& state) {
    char root[] = "/tmp/renova-idle-XXXXXX";
    if (!mkdtemp(root)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string drive = std::string(root) + "/c", eeprom = std::string(root) + "/eeprom";
    // The ports of a slot of the tests' scheme, claimed before the fork.
    const auto ports = testsupport::framePortSettings();
    // A file, not a pipe: output nobody reads must not hold the program up.
    const std::string console = std::string(root) + "/console.txt";
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        testsupport::endWithParent(parent);
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        close(0);
        setenv("FRAME_DRIVE_C", drive.c_str(), 1);
        setenv("FRAME_EEPROM_DIR", eeprom.c_str(), 1);
        testsupport::setSettingsEnvironment(ports);
        unsetenv("FRAME_SETTINGS");
        execl(FRAME_RENOVA_PATH, FRAME_RENOVA_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    // Start-up ends with the network configuration client; the console's
    // and the services' first steps settle meanwhile.
    const bool started = waitForText(console, "Ravelnet Client starting", 60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double pct = 0, pctNs = 0;
    for (auto _ : state) {
        if (!started) break;
        const long ticks0 = processTicks(pid);
        const double ns0 = runNanoseconds(pid);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const long ticks1 = processTicks(pid);
        const double ns1 = runNanoseconds(pid);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        pct = 100.0 * double(ticks1 - ticks0) / double(sysconf(_SC_CLK_TCK)) / wall;
        pctNs = 100.0 * (ns1 - ns0) / 1e9 / wall;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string remove = std::string("rm -rf '") + root + "'";
    if (std::system(remove.c_str()) != 0) state.SkipWithError("temporary folder kept");
    if (!started) {
        state.SkipWithError("renova did not start");
        return;
    }
    state.counters["ratio_cpu_pct"] = pct;
    state.counters["ratio_cpu_pct_ns"] = pctNs;
}
BENCHMARK(BM_RenovaIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
