// The benchmarks' entry: Google Benchmark's table on the console the program
// was given, and the console of the code it measures routed to nothing. The
// frame prints its start-up texts for every tree and a line for many
// commands; repeated for every iteration they came to millions of lines.
// The measured code still formats and writes them (its standard output is
// /dev/null, not switched off), so what it costs in a run is measured as it
// is; its standard error stays. FRAME_BENCH_CONSOLE=1 keeps its console.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

namespace {

// Writes to a descriptor of its own: a copy of the console, which the
// measured code's standard output no longer is.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : mFd(fd) { setp(mBuffer, mBuffer + sizeof mBuffer); }
    ~DescriptorBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        for (const char* p = pbase(); p < pptr();) {
            const ssize_t n = ::write(mFd, p, size_t(pptr() - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            p += n;
        }
        setp(mBuffer, mBuffer + sizeof mBuffer);
        return 0;
    }

private:
    int mFd;
    char mBuffer[4096];
};

// The --benchmark_format the command line asks for ("console" without one):
// the display reporter is made here, so the library's choice is made here too.
std::string formatAsked(int argc, char** argv) {
    static const char kFlag[] = "--benchmark_format=";
    std::string format = "console";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) format = argv[i] + sizeof kFlag - 1;
    return format;
}

// Console or JSON; the library's CSV display is on its way out (a CSV file
// is still --benchmark_out_format=csv).
std::unique_ptr<benchmark::BenchmarkReporter> reporterFor(const std::string& format, bool colour) {
    if (format == "json") return std::make_unique<benchmark::JSONReporter>();
    if (format != "console") return nullptr;
    return std::make_unique<benchmark::ConsoleReporter>(colour ? benchmark::ConsoleReporter::OO_Color
                                                               : benchmark::ConsoleReporter::OO_None);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string format = formatAsked(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* keep = std::getenv("FRAME_BENCH_CONSOLE");
    if (keep != nullptr && std::strcmp(keep, "1") == 0) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    const bool colour = format == "console" && ::isatty(STDOUT_FILENO) != 0;
    std::unique_ptr<benchmark::BenchmarkReporter> reporter = reporterFor(format, colour);
    if (!reporter) {
        std::fprintf(stderr, "frame_bench: --benchmark_format=%s is not offered (console, json)\n", format.c_str());
        return 1;
    }
    std::fflush(stdout);
    const int console = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (console < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
        std::perror("frame_bench: cannot route the console to /dev/null");
        return 1;
    }
    ::close(null);
    DescriptorBuffer table(console);
    std::ostream out(&table);
    reporter->SetOutputStream(&out);
    benchmark::RunSpecifiedBenchmarks(reporter.get());
    benchmark::Shutdown();
    out.flush();
    return 0;
}
