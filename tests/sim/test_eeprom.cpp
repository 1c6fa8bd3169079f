// The chassis EEPROMs' backing files: kept across a restart (a fresh part
// attached to the same folder), and bad files reported, read as erased and
// left alone until the next change.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/crc32.h"
#include "sim/Eeprom.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestSupport.h"

namespace {

struct EepromFiles : ::testing::Test {
    testsupport::TempDrive folder;  // a fresh host folder
    std::string dir() const { return folder.hostRoot() + "/eeprom"; }
    std::string file() const { return dir() + "/probe.eeprom"; }
    static std::string bytesOf(const sim::Eeprom& part) {
        std::string b(part.size(), '\0');
        EXPECT_TRUE(part.read(0, reinterpret_cast<uint8_t*>(&b[0]), b.size()));
        return b;
    }
    static bool erased(const sim::Eeprom& part) { return bytesOf(part) == std::string(part.size(), '\xFF'); }
    // Attaches a fresh part (a restart) and answers what it printed.
    std::string attach(sim::Eeprom& part) {
        testsupport::StdoutCapture out;
        part.attach(dir());
        return out.text();
    }
};

TEST_F(EepromFiles, ChangesSurviveARestartAndAMissingFileReadsAsErased) {
    sim::Eeprom first(64, "probe");
    EXPECT_EQ(attach(first), "");
    EXPECT_TRUE(erased(first));
    EXPECT_FALSE(std::filesystem::exists(file()));  // nothing written before a change
    EXPECT_EQ(first.path(), file());
    const uint8_t name[] = {'F', 'r', 'a', 'm', 'e', 0};
    ASSERT_TRUE(first.write(10, name, sizeof name));
    struct stat st {};
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 64 + 4);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // holds the EIC password
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);  // no temporary left

    sim::Eeprom second(64, "probe");
    EXPECT_EQ(attach(second), "");
    EXPECT_EQ(bytesOf(second), bytesOf(first));
    EXPECT_EQ(bytesOf(second).substr(10, 5), "Frame");
}

TEST_F(EepromFiles, BadFilesAreReportedReadAsErasedAndLeftUntilTheNextChange) {
    std::string good;
    {
        sim::Eeprom part(64, "probe");
        attach(part);
        const uint8_t b = 0x42;
        ASSERT_TRUE(part.write(0, &b, 1));
        good = folder.read("eeprom/probe.eeprom");
    }
    std::string flipped = good;
    flipped[3] ^= 0x01;
    struct Case {
        const char* what;
        std::string contents;
        const char* report;
    } cases[] = {
        {"short", good.substr(0, 20), "is short (20 of 68 bytes)"},
        {"empty", "", "is short (0 of 68 bytes)"},
        {"flipped bit", flipped, "is corrupt (checksum)"},
        {"too long", good + "x", "is corrupt (too long)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("eeprom/probe.eeprom", c.contents);
        sim::Eeprom part(64, "probe");
        std::string out = attach(part);
        EXPECT_NE(out.find("EEPROM file " + file() + " " + c.report), std::string::npos) << out;
        EXPECT_TRUE(erased(part));
        EXPECT_EQ(folder.read("eeprom/probe.eeprom"), c.contents);
        // The next change keeps the bad bytes beside, says where, and
        // writes the whole part anew; later changes keep nothing more.
        const uint8_t b = 0x17;
        testsupport::StdoutCapture kept;
        ASSERT_TRUE(part.write(1, &b, 1));
        EXPECT_NE(kept.text().find("kept as " + file() + ".bad"), std::string::npos) << kept.text();
        EXPECT_TRUE(folder.exists("eeprom/probe.eeprom.bad"));
        EXPECT_EQ(folder.read("eeprom/probe.eeprom.bad"), c.contents);
        EXPECT_EQ(sim::checkEepromFile(folder.read("eeprom/probe.eeprom"), 64), sim::EepromFileState::Good);
        testsupport::StdoutCapture later;
        ASSERT_TRUE(part.write(2, &b, 1));
        EXPECT_EQ(later.text(), "");
        EXPECT_EQ(folder.read("eeprom/probe.eeprom.bad"), c.contents);
    }
}

// A folder that was there already is made the owner's alone, as a new one is.
TEST_F(EepromFiles, AnExistingFolderBecomesTheOwnersAlone) {
    std::filesystem::create_directories(dir());
    ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
    sim::Eeprom part(64, "probe");
    EXPECT_EQ(attach(part), "");
    struct stat st {};
    ASSERT_EQ(stat(dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(EepromFiles, AFolderThatCannotBeMadeIsReportedAndNothingIsClaimedStored) {
    folder.write("eeprom", "a file where the folder should be");
    sim::Eeprom part(64, "probe");
    std::string out = attach(part);
    EXPECT_NE(out.find("EEPROM folder of " + file() + " cannot be made"), std::string::npos) << out;
    EXPECT_TRUE(erased(part));
    const uint8_t b = 0x17;
    testsupport::StdoutCapture writeOut;
    EXPECT_FALSE(part.write(0, &b, 1));
    EXPECT_NE(writeOut.text().find("EEPROM file " + file() + " cannot be written"), std::string::npos);
    EXPECT_TRUE(erased(part));  // the part keeps what its file holds
}

TEST_F(EepromFiles, AStopDuringAChangeLeavesTheOldOrTheNewFile) {
    sim::Eeprom part(256, "probe");
    attach(part);
    const testsupport::StoredFileKind kind{"simulated EEPROM", {"eeprom/probe.eeprom"}, [&part](int version) {
        const uint8_t bytes[16] = {static_cast<uint8_t>(0x40 + version), 1, 2, 3};
        return part.write(100, bytes, sizeof bytes);
    }};
    testsupport::expectKillsLeaveOldOrNew(folder, kind);
}

// The kept copy of a bad file is replaced whole too.
TEST_F(EepromFiles, AStopWhileABadFileIsKeptLeavesTheOldOrTheNewCopy) {
    std::filesystem::create_directories(dir());
    const testsupport::StoredFileKind kind{"kept bad EEPROM file", {"eeprom/probe.eeprom.bad"}, [this](int version) {
        folder.write("eeprom/probe.eeprom", std::string(40 + version * 100, static_cast<char>('a' + version)));
        // The reports of every round go nowhere.
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, 1);
        sim::Eeprom part(64, "probe");
        part.attach(dir());
        const uint8_t b = 0x17;
        const bool ok = part.write(0, &b, 1);
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(null);
        return ok;
    }};
    testsupport::expectKillsLeaveOldOrNew(folder, kind);
}

TEST(EepromCrc, StandardCheckValue) {
    const char text[] = "123456789";
    EXPECT_EQ(platform::crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
}

}  // namespace
