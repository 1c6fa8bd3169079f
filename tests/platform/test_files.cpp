/*
 * Checks the Windows-style file calls against a temporary host folder that stands in for drive C.
 * The tests act through one side, a Windows path given to the crt, Win32, XML or fault-file calls,
 * and look at the result from the other, the host files reached through the drive member or
 * host(). The current directory, the last error, errno and the settings are state shared between
 * calls, so error checks come straight after the call they concern and setting changes are held in
 * guards that end with their scope.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/drive.h"
#include "platform/faultfile.h"
#include "platform/fileapi.h"
#include "platform/settings.h"
#include "tests/support/TestSupport.h"

#include "platform/sanitizers.h"
#ifdef FRAME_ASAN_BUILD
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The drive member is constructed before SetUp runs, so root is the host folder behind C: for this
// test, and host() turns a path relative to it into the absolute one that toHost should answer.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { root = platform::drive::hostRoot(); }
    // The current directory outlives a test, and some tests move into a subfolder; without this a
    // later test would resolve its relative paths from there.
    void TearDown() override { SetCurrentDirectoryA("C:\\"); }

    std::string host(const std::string& relative) const { return root + "/" + relative; }

    // A failed open gives a marker text, so the caller's comparison fails and shows the reason.
    // The default mode translates line ends; pass "rb" to see the bytes as stored.
    std::string readText(const char* path, const char* mode = "rt") {
        std::FILE* f = crt::fopen(path, mode);
        if (!f) return "<open failed>";
        std::string s;
        char buf[1000];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
        return s;
    }

    void writeText(const char* path, const char* mode, const std::string& text) {
        std::FILE* f = crt::fopen(path, mode);
        // A failed ASSERT returns from this helper only; the calling test goes on and meets the
        // absent or unchanged file in its own checks.
        ASSERT_NE(f, nullptr) << path << " " << mode;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }

    // Names come back in the order the search delivers them, and the callers compare that order
    // too. No match gives an empty list.
    std::vector<std::string> find(const char* pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA(pattern, &d);
        if (h == INVALID_HANDLE_VALUE) return names;
        // FindFirstFileA has already filled in the first entry, so it is stored before the first
        // FindNextFileA.
        do names.push_back(d.cFileName);
        while (FindNextFileA(h, &d));
        // Read before FindClose, which may set the last error itself. It tells a search that ran
        // to its end from one that broke off.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return names;
    }

    testsupport::TempDrive drive;
    std::string root;
};

// ---- Mapping -------------------------------------------------------------------

TEST_F(FilesTest, HostilePathsStayOnDriveCOrFail) {
    struct Case {
        const char* path;
        const char* host;  // relative to the drive folder; null: must fail
        DWORD error;
    };
    // A ".." at the root has nowhere to go and is dropped: in C:\a\..\..\b the first one leaves a,
    // the second stays at the root, and b lands directly in the drive folder. Names are checked
    // before ".." removes them, so C:\a\<x>\.. fails although <x> would not be in the result. The
    // \x01 literal is split because the b after it would otherwise be read as a third hex digit.
    const Case cases[] = {
        {"C:\\..\\..\\etc\\passwd", "etc/passwd", 0},
        {"c:/logs/../../x", "x", 0},
        {"C:\\a\\..\\..\\b", "b", 0},
        {"\\..\\..\\..\\x", "x", 0},
        {"..\\..\\y", "y", 0},
        {"C:\\a\\.\\b\\\\c\\", "a/b/c", 0},
        {"C:\\name. .", "name", 0},
        {"Q:\\x", nullptr, ERROR_PATH_NOT_FOUND},
        {"q:x", nullptr, ERROR_PATH_NOT_FOUND},
        {"\\\\server\\share\\x", nullptr, ERROR_PATH_NOT_FOUND},
        {"", nullptr, ERROR_PATH_NOT_FOUND},
        {"1:\\x", nullptr, ERROR_INVALID_NAME},
        {"C:\\a:b", nullptr, ERROR_INVALID_NAME},
        {"C:\\a|b", nullptr, ERROR_INVALID_NAME},
        {"C:\\a*b", nullptr, ERROR_INVALID_NAME},
        {"C:\\a\x01" "b", nullptr, ERROR_INVALID_NAME},
        {"C:\\a\\<x>\\..", nullptr, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string h;
        DWORD err = 0;
        bool ok = platform::drive::toHost(c.path, &h, &err);
        if (c.host) {
            ASSERT_TRUE(ok) << err;
            EXPECT_EQ(h, host(c.host));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(err, c.error);
        }
    }
    // A NUL inside a name is refused; the char* form ends the path there.
    std::string h;
    DWORD err = 0;
    // The explicit length carries the NUL into the string; built from the bare literal, the string
    // would end after C:\a and the path would be accepted, as the char* call below shows.
    EXPECT_FALSE(platform::drive::toHost(std::string("C:\\a\0\\..\\..\\b", 12), &h, &err));
    EXPECT_EQ(err, ERROR_INVALID_NAME);
    ASSERT_TRUE(platform::drive::toHost("C:\\a\0b", &h));
    EXPECT_EQ(h, host("a"));

    // The calls map the same way.
    writeText("C:\\..\\..\\escape.txt", "wt", "x");
    // Both ".." were dropped at the root, so the file lies in the drive folder and not above it.
    EXPECT_EQ(drive.read("escape.txt"), "x");
    EXPECT_EQ(CreateFileA("Q:\\x", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, SymlinksLeadingOutsideAreRefused) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char tmpl[] = "/tmp/frame-outside-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string outside = tmpl;
    drive.write("logs/in.txt", "in");
    { std::FILE* f = std::fopen((outside + "/secret.txt").c_str(), "w"); std::fputs("secret", f); std::fclose(f); }
    ASSERT_EQ(symlink(outside.c_str(), host("out").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), host("secret.txt").c_str()), 0);
    // The target does not exist, so a creating call that followed this link would make a new file
    // outside the drive.
    ASSERT_EQ(symlink((outside + "/none").c_str(), host("dangling").c_str()), 0);
    ASSERT_EQ(symlink(host("logs").c_str(), host("inner").c_str()), 0);

    // The paths cover a link to a folder, a file behind it reached in another case, a new name
    // behind it, a link to a file and a link to nothing. Each has to fail in the mapping, in
    // crt::fopen and in CreateFileA.
    for (const char* p : {"C:\\out", "C:\\OUT\\secret.txt", "C:\\out\\new.txt", "C:\\secret.txt", "C:\\dangling"}) {
        SCOPED_TRACE(p);
        DWORD err = 0;
        EXPECT_FALSE(platform::drive::toHost(p, nullptr, &err));
        EXPECT_EQ(err, ERROR_ACCESS_DENIED);
        EXPECT_EQ(crt::fopen(p, "r+b"), nullptr);
        EXPECT_EQ(CreateFileA(p, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // A refusal must come before anything is created. These are the two names that CREATE_ALWAYS
    // could have made, through C:\out\new.txt and C:\dangling.
    EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));
    EXPECT_FALSE(std::filesystem::exists(outside + "/none"));

    // A link that stays inside works; the outside ones are not listed.
    EXPECT_EQ(readText("C:\\inner\\IN.TXT"), "in");
    // The root listing has no "." and ".." entries, unlike that of a subfolder.
    EXPECT_EQ(find("C:\\*"), (std::vector<std::string>{"inner", "logs"}));
    std::filesystem::remove_all(outside);
}

TEST_F(FilesTest, ExistingNamesIgnoreCaseNewNamesKeepSpelling) {
    drive.write("logs/current.log", "idx");
    std::string h, w;
    // Names that exist are matched without regard to case, and the answer takes the spelling on
    // disk, since the host path has to name the real file.
    ASSERT_TRUE(platform::drive::toHost("C:\\LOGS\\Current.LOG", &h));
    EXPECT_EQ(h, host("logs/current.log"));
    ASSERT_TRUE(platform::drive::fullPath("c:/LOGS/Current.LOG", &w));
    EXPECT_EQ(w, "C:\\logs\\current.log");
    // The two rules meet in one path: LOGS exists and becomes logs, while NewDir and Log1.TXT do
    // not exist and stay as the caller wrote them.
    ASSERT_TRUE(platform::drive::toHost("C:\\LOGS\\NewDir\\Log1.TXT", &h));
    EXPECT_EQ(h, host("logs/NewDir/Log1.TXT"));

    EXPECT_TRUE(CreateDirectoryA("C:\\Logs\\Html", nullptr));
    writeText("c:\\LOGS\\HTML\\Index.Htm", "wb", "page");
    EXPECT_EQ(drive.read("logs/Html/Index.Htm"), "page");
    EXPECT_EQ(readText("C:\\logs\\html\\INDEX.HTM", "rb"), "page");
    EXPECT_TRUE(platform::drive::toWindows(host("logs/Html"), &w));
    EXPECT_EQ(w, "C:\\logs\\Html");
    // The reverse mapping has no answer for a host path outside the drive folder.
    EXPECT_FALSE(platform::drive::toWindows("/etc/passwd", &w));
}

TEST_F(FilesTest, CurrentDirectoryStartsAtRootAndGuidesRelativePaths) {
    char buf[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 3u);
    EXPECT_STREQ(buf, "C:\\");
    drive.write("logs/a.txt", "");

    EXPECT_FALSE(SetCurrentDirectoryA("missing"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(SetCurrentDirectoryA("Q:\\"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A file cannot become the current directory. The three failed calls leave it at the root,
    // which is why the relative LOGS below still resolves.
    EXPECT_FALSE(SetCurrentDirectoryA("logs\\a.txt"));

    ASSERT_TRUE(SetCurrentDirectoryA("LOGS"));
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 7u);
    EXPECT_STREQ(buf, "C:\\logs");
    EXPECT_EQ(GetCurrentDirectoryA(5, buf), 8u);  // too small: the size needed
    // With C:\logs as the current directory, a plain name and the drive-relative C:w start in
    // logs, while a leading backslash starts at the root. For ..\..\y the first ".." reaches the
    // root and the second has no effect.
    const std::pair<const char*, const char*> cases[] = {
        {"x.txt", "logs/x.txt"}, {"..\\..\\y", "y"}, {"\\z", "z"}, {"C:w", "logs/w"}, {".", "logs"},
    };
    for (const auto& c : cases) {
        std::string h;
        ASSERT_TRUE(platform::drive::toHost(c.first, &h)) << c.first;
        EXPECT_EQ(h, host(c.second)) << c.first;
    }
    EXPECT_NE(GetFileAttributesA("A.TXT"), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(SetCurrentDirectoryA(".."));
    EXPECT_EQ(platform::drive::currentDirectory(), "C:\\");
}

// The drive folder is remembered between paths; it must still follow the
// setting, be made again once removed, and follow a link that is repointed.
TEST_F(FilesTest, TheDriveFolderFollowsItsSettingAndIsMadeAgainWhenRemoved) {
    char tmpl[] = "/tmp/frame-drives-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // hostRoot answers with links resolved, so the base is made canonical too; otherwise the
    // comparisons below would fail on a host where /tmp is itself a link.
    const std::string base = std::filesystem::canonical(tmpl).string();
    auto put = [&](const char* path) {
        HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    };
    put("C:\\first.txt");
    EXPECT_TRUE(drive.exists("first.txt"));
    {
        // Neither other nor other/c exists yet; the first file made under the new setting has to
        // bring both into being. The guard ends with this block, and back.txt then lands in the
        // fixture's drive again.
        testsupport::SettingsGuard g{{"drive_c", (base + "/other/c").c_str()}};
        put("C:\\second.txt");
        EXPECT_TRUE(std::filesystem::exists(base + "/other/c/second.txt"));
        // Removed while the setting stays the same, so a remembered folder that is not checked
        // again would make the next create fail.
        std::filesystem::remove_all(base + "/other");
        put("C:\\third.txt");
        EXPECT_TRUE(std::filesystem::exists(base + "/other/c/third.txt"));
        EXPECT_EQ(platform::drive::hostRoot(), base + "/other/c");

        std::filesystem::create_directories(base + "/a");
        std::filesystem::create_directories(base + "/b");
        std::filesystem::create_symlink(base + "/a", base + "/link");
        g.set("drive_c", base + "/link");
        put("C:\\in-a.txt");
        std::filesystem::remove(base + "/link");
        // The setting's text is unchanged and only the link's target differs. Comparing the
        // setting alone would not notice this, and in-b.txt would go to a.
        std::filesystem::create_symlink(base + "/b", base + "/link");
        put("C:\\in-b.txt");
        EXPECT_TRUE(std::filesystem::exists(base + "/a/in-a.txt"));
        EXPECT_TRUE(std::filesystem::exists(base + "/b/in-b.txt"));
        EXPECT_EQ(platform::drive::hostRoot(), base + "/b");
    }
    put("C:\\back.txt");
    EXPECT_TRUE(drive.exists("back.txt"));
    std::filesystem::remove_all(base);
}

// ---- C runtime text mode -----------------------------------------------------------

TEST_F(FilesTest, TextModeTranslatesLineEnds) {
    // Each \n becomes \r\n on disk, so 4 characters make 6 bytes. Reading with "rt" or plain "r"
    // undoes it, as text is the default, and "rb" shows the bytes as they are.
    writeText("C:\\t.txt", "wt", "a\nb\n");
    EXPECT_EQ(drive.read("t.txt"), "a\r\nb\r\n");
    EXPECT_EQ(readText("C:\\t.txt", "rt"), "a\nb\n");
    EXPECT_EQ(readText("C:\\t.txt", "r"), "a\nb\n");
    EXPECT_EQ(readText("C:\\t.txt", "rb"), "a\r\nb\r\n");

    // The + and the t may come in either order, and appended text is translated like the rest.
    writeText("C:\\t.txt", "a+t", "c\n");
    writeText("C:\\t.txt", "at+", "d\n");
    EXPECT_EQ(drive.read("t.txt"), "a\r\nb\r\nc\r\nd\r\n");
    writeText("C:\\w.txt", "w", "e\n");
    writeText("C:\\b.txt", "wb", "e\n");
    EXPECT_EQ(drive.read("w.txt"), "e\r\n");
    EXPECT_EQ(drive.read("b.txt"), "e\n");

    // A lone CR stays; a CR LF pair split by the stream's read-ahead is one line end.
    drive.write("cr.txt", "x\ry\r\n\r");
    // Only a CR followed directly by an LF is dropped. The CR before y stays, and so does the last
    // one, which has no byte after it and must still be delivered at the end of the file.
    EXPECT_EQ(readText("C:\\cr.txt"), "x\ry\n\r");
    // 4095 letters put the CR at offset 4095, the last byte of a 4096-byte block, and its LF at
    // the start of the next. A reader that looked at one block alone would let the CR through.
    std::string longLine(4095, 'a');
    drive.write("long.txt", longLine + "\r\nz");
    EXPECT_EQ(readText("C:\\long.txt"), longLine + "\nz");
}

#ifdef FRAME_ASAN_BUILD
// A leak check while a text file is open (the fuzzer runs one after an input
// that opened the report log) must find nothing lost.
TEST_F(FilesTest, AnOpenTextFileIsNoLeak) {
    std::FILE* f = crt::fopen("C:\\open.txt", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("x\n", f);
    // The recoverable form reports and returns instead of ending the process; 0 means no leak. It
    // has to run before fclose, because the memory of the open stream is what it is to find
    // reachable.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    std::fclose(f);
}
#endif

TEST_F(FilesTest, TextModePositionsAreFileBytes) {
    drive.write("p.txt", "a\r\nb\r\nc\r\n");
    std::FILE* f = crt::fopen("C:\\p.txt", "r+t");
    ASSERT_NE(f, nullptr);
    char line[16];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "a\n");
    // fgets gave two characters, but the file moved on by three bytes: a, CR and LF. Positions
    // count what is on disk, so offset 6 is the start of the third line and the end is 9.
    EXPECT_EQ(std::ftell(f), 3);
    ASSERT_EQ(std::fseek(f, 6, SEEK_SET), 0);
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "c\n");
    // C requires a positioning call between reading and writing on one update stream; this seek
    // serves the switch to fputs, and the rewind below the switch back. The added line takes 3
    // bytes, from 9 to 12.
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(f), 9);
    std::fputs("d\n", f);
    EXPECT_EQ(std::ftell(f), 12);
    std::rewind(f);
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "a\n");
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(drive.read("p.txt"), "a\r\nb\r\nc\r\nd\r\n");
}

TEST_F(FilesTest, FopenFailuresSetErrno) {
    drive.write("dir/f.txt", "");
    // Bad modes are an empty one, an unsupported letter, and t together with b. An unknown drive
    // or absent folder becomes ENOENT and a forbidden character EINVAL. A folder gives EACCES even
    // for reading, where the host's own fopen on Linux would succeed.
    const struct {
        const char* path;
        const char* mode;
        int err;
    } cases[] = {
        {"C:\\f.txt", "", EINVAL},          {"C:\\f.txt", "x", EINVAL},
        {"C:\\f.txt", "rtb", EINVAL},       {"C:\\f.txt", "wq", EINVAL},
        {"C:\\missing.txt", "rt", ENOENT},  {"C:\\nodir\\f.txt", "wt", ENOENT},
        {"Q:\\f.txt", "wt", ENOENT},        {"C:\\dir", "rb", EACCES},
        {"C:\\", "rb", EACCES},             {"C:\\a|b", "wt", EINVAL},
    };
    for (const auto& c : cases) {
        // A successful call need not clear errno, so a value left by the case before could
        // otherwise pass for this one.
        errno = 0;
        EXPECT_EQ(crt::fopen(c.path, c.mode), nullptr) << c.path << " " << c.mode;
        EXPECT_EQ(errno, c.err) << c.path << " " << c.mode;
    }
}

TEST_F(FilesTest, CrtNamesAndStat) {
    writeText("C:\\s.txt", "wt", "1\n");
    crt::FileStat st{};
    ASSERT_EQ(crt::stat("C:\\S.TXT", &st), 0);
    // Two characters were written in text mode; the size is that of the stored bytes 1, CR and LF.
    EXPECT_EQ(st.size, 3u);
    EXPECT_FALSE(st.isDirectory);
    EXPECT_GT(st.mtime, 0);
    EXPECT_EQ(crt::mkdir("C:\\d"), 0);
    EXPECT_EQ(crt::mkdir("C:\\D"), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(crt::stat("C:\\d", &st), 0);
    EXPECT_TRUE(st.isDirectory);
    EXPECT_EQ(crt::rename("C:\\s.txt", "C:\\d\\t.txt"), 0);
    EXPECT_EQ(crt::stat("C:\\s.txt", &st), -1);
    EXPECT_EQ(errno, ENOENT);
    // crt::remove takes files and refuses folders. The folder goes with rmdir at the end, after
    // its file has been deleted.
    EXPECT_EQ(crt::remove("C:\\d"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(crt::remove("C:\\d\\T.TXT"), 0);
    EXPECT_EQ(crt::rmdir("C:\\d"), 0);
}

// ---- Win32 calls -------------------------------------------------------------------

TEST_F(FilesTest, ThreadFilesAreFoundAndDeletedOneByOne) {
    for (const char* n : {"DUMP0/THRED1.TXT", "DUMP0/thred2.txt", "DUMP0/Thred10", "DUMP0/OTHER.TXT"})
        drive.write(n, "x");
    ASSERT_TRUE(SetCurrentDirectoryA("\\DUMP0"));
    // The ? stands for a single character, so Thred10, with two after the prefix, is left out. The
    // THRED* search below finds it.
    EXPECT_EQ(find("THRED?.*"), (std::vector<std::string>{"THRED1.TXT", "thred2.txt"}));
    int deleted = 0;
    WIN32_FIND_DATAA d;
    // Searches afresh after each deletion instead of continuing one search over a changing folder.
    // It ends when nothing matches, and that failing call leaves the error checked after the loop.
    for (HANDLE h; (h = FindFirstFileA("THRED*", &d)) != INVALID_HANDLE_VALUE; ++deleted) {
        FindClose(h);
        ASSERT_TRUE(DeleteFileA(d.cFileName)) << d.cFileName;
        // Stops the loop if a deletion reports success but the name keeps being found.
        ASSERT_LT(deleted, 5);
    }
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(deleted, 3);
    // The Windows wildcard rules apply: *.* also matches names without a dot, as n*.* does with
    // NOEXT below, and *. matches only names that have no extension.
    EXPECT_EQ(find("*.*"), (std::vector<std::string>{".", "..", "OTHER.TXT"}));
    drive.write("DUMP0/NOEXT", "");
    EXPECT_EQ(find("*."), (std::vector<std::string>{".", "..", "NOEXT"}));
    EXPECT_EQ(find("n*.*"), (std::vector<std::string>{"NOEXT"}));
    ASSERT_TRUE(DeleteFileA("noext"));
    EXPECT_EQ(find("C:\\*"), (std::vector<std::string>{"DUMP0"}));

    HANDLE h = FindFirstFileA("C:\\*", &d);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    // The root holds the one folder DUMP0, so the first FindNextFileA already reaches the end.
    EXPECT_FALSE(FindNextFileA(h, &d));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    h = FindFirstFileA("OTHER.TXT", &d);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(d.nFileSizeLow, 1u);
    FindClose(h);

    // A folder that does not exist gives a different error from a folder in which nothing matches,
    // which was ERROR_FILE_NOT_FOUND above.
    EXPECT_EQ(FindFirstFileA("C:\\nodir\\*", &d), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirstFileA("Q:\\*", &d), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, DiskFreeSpaceFollowsTheSetting) {
    DWORD spc = 0, bps = 0, freeC = 0, totalC = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &spc, &bps, &freeC, &totalC));
    EXPECT_GT(uint64_t(spc) * bps * totalC, 0u);
    testsupport::SettingsGuard setting;  // the next test sees the disk as it was
    // The product of the three figures must give the set amount exactly. 40000 is no multiple of
    // 512 (78 sectors make 39936), so fixed 512-byte sectors could not express it. The uint64_t
    // cast keeps the product from wrapping at 32 bits.
    for (uint64_t bytes : {40000ull, 49152ull, 1024ull, 0ull}) {
        setting.set("disk_free_bytes", std::to_string(bytes));
        ASSERT_TRUE(GetDiskFreeSpaceA(nullptr, &spc, &bps, &freeC, &totalC));
        EXPECT_EQ(uint64_t(spc) * bps * freeC, bytes);
        EXPECT_GE(totalC, freeC);
    }
    EXPECT_FALSE(GetDiskFreeSpaceA("Q:\\", &spc, &bps, &freeC, &totalC));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, CreateFileDispositions) {
    // One row for each disposition with the file absent and present. Null contents mean that no
    // file may exist afterwards. OPEN_ALWAYS and CREATE_ALWAYS on an existing file succeed and
    // still set ERROR_ALREADY_EXISTS, so the last error alone does not tell success from failure.
    const struct {
        DWORD disposition;
        bool exists;
        bool ok;
        DWORD error;
        const char* contents;  // afterwards
    } cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.disposition << (c.exists ? " existing" : " missing"));
        std::filesystem::remove(host("f.bin"));
        // The host may treat the two spellings as separate files, and the case before may have
        // left either one.
        std::filesystem::remove(host("F.BIN"));
        if (c.exists) drive.write("f.bin", "old");
        // A value that no row expects: the ERROR_SUCCESS rows pass only if CreateFileA sets the
        // last error on success too.
        SetLastError(12345);
        HANDLE h = CreateFileA("C:\\F.BIN", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, c.disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
        EXPECT_EQ(GetLastError(), c.error);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        std::string name = c.exists ? "f.bin" : "F.BIN";  // a new file keeps the caller's spelling
        EXPECT_EQ(std::filesystem::exists(host(name)), c.contents != nullptr);
        if (c.contents) {
            EXPECT_EQ(drive.read(name), c.contents);
        }
    }
    EXPECT_EQ(CreateFileA("C:\\nodir\\f", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(CreateFileA("C:\\", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FilesTest, ReadWriteAndPosition) {
    HANDLE h = CreateFileA("C:\\rw.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    // Reads and writes share one position, which stands at 11 after the write; without the move
    // the read would find nothing.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    char buf[32] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "world");
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, nothing
    EXPECT_EQ(n, 0u);
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 11u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    // The high and low halves together form the distance: both -1 make a 64-bit -1, so position 6
    // becomes 5. The high half of the new position comes back in hi.
    LONG hi = -1;  // the 64-bit move -1
    EXPECT_EQ(SetFilePointer(h, -1, &hi, FILE_CURRENT), 5u);
    EXPECT_EQ(hi, 0);
    // A move to before the start fails and leaves the position at 5. SetEndOfFile then cuts there,
    // and hello is what remains of the 11 bytes.
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(drive.read("rw.bin"), "hello");
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    h = CreateFileA("C:\\rw.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The rights asked for at the open decide, not those of the file.
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FilesTest, DirectoriesAndNames) {
    drive.write("d/f.txt", "data");
    EXPECT_FALSE(CreateDirectoryA("C:\\D", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA("C:\\x\\y", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(RemoveDirectoryA("C:\\d"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryA("C:\\"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileA("C:\\d"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A missing last name gives FILE_NOT_FOUND, a missing folder on the way PATH_NOT_FOUND.
    EXPECT_FALSE(DeleteFileA("C:\\d\\none"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA("C:\\none\\none"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A read-only file stays, even for a process that could unlink it.
    drive.write("r/ro.txt", "kept");
    // On the host, unlink depends on the folder's permissions and not the file's, so DeleteFileA
    // has to look at the file's mode itself.
    ASSERT_EQ(chmod(drive.host("r/ro.txt").c_str(), 0444), 0);
    EXPECT_FALSE(DeleteFileA("C:\\r\\ro.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(drive.read("r/ro.txt"), "kept");

    EXPECT_EQ(GetFileAttributesA("c:\\D"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("c:\\D\\F.TXT"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("c:\\D\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(CopyFileA("C:\\d\\f.txt", "C:\\d\\g.txt", TRUE));
    EXPECT_FALSE(CopyFileA("C:\\d\\f.txt", "C:\\d\\G.TXT", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // Source and target differ only in case and are one file. Opening the target for writing first
    // would empty the source, so the contents are checked as well.
    EXPECT_FALSE(CopyFileA("C:\\d\\f.txt", "C:\\D\\F.TXT", FALSE));  // onto itself
    EXPECT_EQ(drive.read("d/f.txt"), "data");
    EXPECT_FALSE(MoveFileA("C:\\d\\f.txt", "C:\\d\\g.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The target name is found to exist, but it is the source itself, so this is a plain renaming
    // and not the conflict of the call before.
    EXPECT_TRUE(MoveFileA("C:\\d\\f.txt", "C:\\d\\F.TXT"));  // only the case changes
    EXPECT_EQ(drive.read("d/F.TXT"), "data");
    EXPECT_TRUE(MoveFileA("C:\\d", "C:\\e"));
    EXPECT_EQ(drive.read("e/g.txt"), "data");
    EXPECT_TRUE(DeleteFileA("C:\\e\\g.txt"));
    EXPECT_TRUE(DeleteFileA("C:\\e\\f.txt"));
    EXPECT_TRUE(RemoveDirectoryA("C:\\E"));
}

TEST_F(FilesTest, MoveFileExReplacesFilesOnly) {
    drive.write("d/New.tmp", "new");
    drive.write("d/Old.xml", "old");
    drive.write("d/sub/x", "x");
    EXPECT_FALSE(MoveFileExA("C:\\d\\new.tmp", "C:\\d\\old.xml", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The replace flag covers files only; a folder as target is refused.
    EXPECT_FALSE(MoveFileExA("C:\\d\\new.tmp", "C:\\d\\sub", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // An unsupported flag fails the call, and new.tmp stays where it is for the moves below.
    EXPECT_FALSE(MoveFileExA("C:\\d\\new.tmp", "C:\\d\\old.xml", 0x2));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(MoveFileExA("C:\\d\\none", "C:\\d\\old.xml", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // The existing name keeps its spelling; no second file of another case.
    EXPECT_TRUE(MoveFileExA("C:\\d\\new.tmp", "C:\\d\\OLD.XML",
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(drive.read("d/Old.xml"), "new");
    EXPECT_EQ(GetFileAttributesA("C:\\d\\new.tmp"), INVALID_FILE_ATTRIBUTES);
    // The replace flag does not need a target to replace.
    EXPECT_TRUE(MoveFileExA("C:\\d\\old.xml", "C:\\d\\fresh.xml", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(drive.read("d/fresh.xml"), "new");
}

TEST_F(FilesTest, XmlDocumentsGoThroughTheMapping) {
    ASSERT_TRUE(CreateDirectoryA("C:\\NV", nullptr));
    pugi::xml_document doc;
    doc.append_child("SysConfg").append_attribute("v") = 3;
    ASSERT_TRUE(platform::drive::saveXml(doc, "C:\\NV\\SysConfg.nv"));
    // Only the text flag gives CR LF line ends; the first document, saved without it, keeps the
    // bare LF.
    ASSERT_TRUE(platform::drive::saveXml(doc, "C:\\NV\\Text.nv", "\t", pugi::format_default | pugi::format_save_file_text));
    EXPECT_NE(drive.read("NV/Text.nv").find("\r\n"), std::string::npos);
    EXPECT_EQ(drive.read("NV/SysConfg.nv").find("\r\n"), std::string::npos);

    pugi::xml_document back;
    ASSERT_TRUE(platform::drive::loadXml(back, "c:\\nv\\SYSCONFG.NV"));
    EXPECT_EQ(back.child("SysConfg").attribute("v").as_int(), 3);
    // The mapping's refusal is passed on as a pugi status, so callers have one kind of result to
    // check.
    EXPECT_EQ(platform::drive::loadXml(back, "Q:\\x.xml").status, pugi::status_file_not_found);
    EXPECT_FALSE(platform::drive::saveXml(doc, "C:\\..\\..\\a|b"));
}

// The fault handler's calls: the folder is resolved first, then files are
// made, written and removed in it by name alone.
TEST_F(FilesTest, FaultFileCallsWorkInAFolderResolvedBefore) {
    platform::faultfile::Folder folder;
    EXPECT_FALSE(platform::faultfile::prepare("Q:\\dump", &folder));
    // Resolving a folder does not need it to exist: neither Dump nor Sub is there yet, and
    // attributes() reports that.
    ASSERT_TRUE(platform::faultfile::prepare("C:\\Dump\\Sub", &folder));
    EXPECT_EQ(platform::faultfile::attributes(folder), INVALID_FILE_ATTRIBUTES);
    // Starts non-empty so that the check below shows the buffer being cleared: the call failed on
    // the folder, with no file to name.
    char failed[64] = "x";
    EXPECT_FALSE(platform::faultfile::removeFilesStartingWith(folder, "THRED", failed, sizeof failed));
    EXPECT_STREQ(failed, "");
    EXPECT_FALSE(platform::faultfile::makeFolder(folder));  // its parent is missing
    ASSERT_TRUE(CreateDirectoryA("C:\\Dump", nullptr));
    ASSERT_TRUE(platform::faultfile::makeFolder(folder));
    EXPECT_EQ(platform::faultfile::attributes(folder), DWORD(FILE_ATTRIBUTE_DIRECTORY));

    for (const char* name : {"THRED1.bin", "thred2.BIN", "other.txt"}) {
        int fd = platform::faultfile::create(folder, name);
        ASSERT_GE(fd, 0) << name;
        // Writes the first three characters of the file's own name, so other.txt holds oth.
        EXPECT_TRUE(platform::faultfile::writeAll(fd, name, 3));
        platform::faultfile::close(fd);
    }
    // A folder whose name has the prefix too: the call leaves it alone and still reports success.
    ASSERT_TRUE(CreateDirectoryA("C:\\Dump\\Sub\\THREDS", nullptr));
    EXPECT_TRUE(platform::faultfile::removeFilesStartingWith(folder, "THRED", failed, sizeof failed));
    // A set, because directory_iterator gives no fixed order.
    std::set<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(host("Dump/Sub"))) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"THREDS", "other.txt"}));
    EXPECT_EQ(readText("C:\\Dump\\Sub\\other.txt"), "oth");

    uint64_t bytes = 0;
    ASSERT_TRUE(platform::faultfile::freeBytes(folder, &bytes));
    EXPECT_GT(bytes, 0u);
    testsupport::SettingsGuard setting{{"disk_free_bytes", "49999"}};
    // Prepared again after the setting has changed. The odd figure 49999 must come back as it is,
    // not rounded to sectors or clusters.
    ASSERT_TRUE(platform::faultfile::prepare("C:\\Dump\\Sub", &folder));
    ASSERT_TRUE(platform::faultfile::freeBytes(folder, &bytes));
    EXPECT_EQ(bytes, 49999u);
}

}  // namespace
