/*
 * Records what each file holds after version 0 and after version 1, then runs rounds that put
 * version 1 back, fork a child that replaces without end, kill it after a random delay and
 * compare. Each file is judged by itself, so a kill between two files may leave one old and one
 * new.
 */
#include "tests/support/KillTest.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/support/TestSupport.h"

namespace testsupport {

void expectKillsLeaveOldOrNew(const TempDrive& drive, const StoredFileKind& kind, const KillRounds& rounds)
{
    SCOPED_TRACE(kind.name);
    std::vector<std::string> versions[2];
    for (int v = 0; v < 2; ++v) {
        ASSERT_TRUE(kind.replace(v)) << "version " << v;
        for (const std::string& f : kind.files) versions[v].push_back(drive.read(f));
    }
    ASSERT_TRUE(versions[0] != versions[1]) << "the two versions must differ";

    std::mt19937 random(rounds.seed);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    int replaced = 0;
    // On a loaded machine one replacement may outlast the usual delays:
    // they grow until a kill has landed after a completed one.
    const auto more = [&] {
        const auto spent = std::chrono::steady_clock::now() - start;
        return runs < rounds.least || (spent < std::chrono::seconds(rounds.seconds) && runs < rounds.most) ||
               (replaced == 0 && spent < std::chrono::seconds(120));
    };
    for (; more(); ++runs) {
        // The child begins with version 0, so a file that differs from version 1 afterwards shows
        // a replacement took effect. A kill after two full replacements finds version 1 again and
        // does not count.
        for (size_t i = 0; i < kind.files.size(); ++i) drive.write(kind.files[i], versions[1][i]);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) kind.replace(i % 2);
        }
        // Runs 0 to 19 keep the factor 1; run 20 takes 2, and run 100 takes 6, a delay of up to
        // 120 ms.
        const int stretch = replaced == 0 ? 1 + runs / 20 : 1;
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random) * stretch));
        kill(child, SIGKILL);
        int status = 0;
        // The child must have ended before the files are read, or it could still be writing them.
        waitpid(child, &status, 0);
        bool changed = false;
        for (size_t i = 0; i < kind.files.size(); ++i) {
            const std::string after = drive.read(kind.files[i]);
            ASSERT_TRUE(after == versions[0][i] || after == versions[1][i])
                << "run " << runs << ", " << kind.files[i] << ": " << after.size() << " bytes, versions of "
                << versions[0][i].size() << " and " << versions[1][i].size();
            changed = changed || after != versions[1][i];
        }
        replaced += changed ? 1 : 0;
    }
    EXPECT_GT(replaced, 0) << "no kill landed after a completed replacement in " << runs << " runs";
}

}  // namespace testsupport
