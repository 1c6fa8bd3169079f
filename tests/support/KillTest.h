// The kill test of stored files: a child process replaces a file kind's
// files again and again and is killed at a random moment; afterwards every
// file must hold its old or its new version whole, never a part and never
// nothing. Every kind of file the program replaces runs through it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class TempDrive;

struct StoredFileKind {
    std::string name;
    // Drive-relative paths of the files one replacement writes.
    std::vector<std::string> files;
    // Writes version 0 or 1 the way the program does; false on failure.
    std::function<bool(int version)> replace;
};

struct KillRounds {
    int least = 60;    // kills at the least
    int most = 200;    // and more up to this many while time is left
    int seconds = 6;
    unsigned seed = 1;
};

// Runs the kills and reports through the test's failures. Every round
// starts from version 1 on the drive; the kills go on, with growing delays,
// until one has also landed after a completed replacement.
void expectKillsLeaveOldOrNew(const TempDrive& drive, const StoredFileKind& kind, const KillRounds& rounds = {});

}  // namespace testsupport
