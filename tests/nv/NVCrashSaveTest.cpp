// A save killed at any moment leaves the old file or the new one, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "nv/NVFile.h"
#include "platform/fileapi.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestSupport.h"

namespace {

// Large enough that a kill lands inside the write as often as between saves.
bool saveVersion(char version)
{
    CNVFile file(0);
    for (int i = 0; i < 3000; ++i) {
        SimpleStringXML text{"Entry", std::string(40, version) + std::to_string(i), false};
        xmlWriteSimpleString(file.getRoot(), text);
    }
    return nvSaveXmlDocument("C:\\NV\\SysSrc.zve");
}

TEST(NVCrashSave, KilledSavesNeverTearTheFile)
{
    testsupport::TempDrive drive;
    ASSERT_TRUE(CreateDirectoryA("C:\\NV", nullptr));
    const testsupport::StoredFileKind nvXml{"NV XML", {"NV/SysSrc.zve"}, [](int version) { return saveVersion(version == 0 ? 'A' : 'B'); }};
    testsupport::expectKillsLeaveOldOrNew(drive, nvXml, {50, 300, 15, 12345});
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
        const bool afterwards = nvFinishFileJobs(30000);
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
