// A save killed at any moment leaves the old file or the new one, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "nv/NVFile.h"
#include "platform/fileapi.h"
#include "tests/support/TestSupport.h"

namespace {

// Large enough that a kill lands inside the write as often as between saves.
void saveVersion(char version)
{
    CNVFile file(0);
    for (int i = 0; i < 3000; ++i) {
        SimpleStringXML text{"Entry", std::string(40, version) + std::to_string(i), false};
        xmlWriteSimpleString(file.getRoot(), text);
    }
    nvSaveXmlDocument("C:\\NV\\SysSrc.zve");
}

TEST(NVCrashSave, KilledSavesNeverTearTheFile)
{
    testsupport::TempDrive drive;
    ASSERT_TRUE(CreateDirectoryA("C:\\NV", nullptr));
    saveVersion('B');
    const std::string versionB = drive.read("NV/SysSrc.zve");
    saveVersion('A');
    const std::string versionA = drive.read("NV/SysSrc.zve");
    ASSERT_NE(versionA, versionB);

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    int replaced = 0;
    // Until a kill has also landed after a completed save: on a loaded
    // machine a save may take longer than the usual delays, so these grow
    // while none has.
    auto more = [&] {
        auto spent = std::chrono::steady_clock::now() - start;
        return (runs < 300 && spent < std::chrono::seconds(15)) || (replaced == 0 && spent < std::chrono::seconds(120));
    };
    for (; more(); ++runs) {
        const std::string before = drive.read("NV/SysSrc.zve");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) saveVersion(i % 2 == 0 ? 'B' : 'A');
        }
        const int stretch = replaced == 0 ? 1 + runs / 50 : 1;
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random) * stretch));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string after = drive.read("NV/SysSrc.zve");
        ASSERT_TRUE(after == versionA || after == versionB) << "run " << runs << ": " << after.size() << " bytes";
        replaced += after != before ? 1 : 0;
    }
    EXPECT_GT(runs, 50);
    std::printf("%d killed saves, %d replaced the file\n", runs, replaced);
    EXPECT_GT(replaced, 0);  // the kills did land after completed saves too
}

// The program's end waits for the save in progress. In a child process:
// the end keeps the job lock for good.
TEST(NVCrashSave, TheProgramsEndWaitsForTheSaveInProgress)
{
    testsupport::TempDrive drive;
    ASSERT_TRUE(CreateDirectoryA("C:\\NV", nullptr));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic<bool> open{false};
        std::atomic<bool> release{false};
        std::thread saver([&] {
            CNVFile file(0);
            open = true;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            SimpleStringXML text{"Entry", "saved at the end", false};
            xmlWriteSimpleString(file.getRoot(), text);
            nvSaveXmlDocument("C:\\NV\\SysSrc.zve");
        });
        while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool whileOpen = nvFinishFileJobs(50);
        release = true;
        const bool afterwards = nvFinishFileJobs(10000);
        saver.join();
        _exit(whileOpen ? 2 : !afterwards ? 3 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(drive.read("NV/SysSrc.zve").find("saved at the end"), std::string::npos);
}

}  // namespace
