// The NV configuration storage over the simulated I2C EEPROMs: loading,
// repair with its dumps, the write path, the fields, the device operations
// and the one-time reading of the earlier layout's chassis memory.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/I2CDevices.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "platform/crc32.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestSupport.h"

namespace {

// Reads a 16-bit word with its low byte first: bytes 0x00, 0x01 at offset 0 give 0x0100. There is
// no range check, so at + 1 must lie inside the vector.
uint16_t wordOf(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// The storage is a process-wide instance, while the simulated hardware belongs to one test.
// TearDown makes the process forget that instance before hw is destroyed, because fixture members
// go after TearDown; without this the next test would start with the caches of the last one.
struct NVStorage : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    void SetUp() override {
        hw.install();
        testsupport::freshChassisMemory(hw);
    }
    void TearDown() override { CCorvantaNVConfigurationStorage::forgetForRestart(); }
    // Copies the bytes straight out of the simulated part, bypassing the storage and its RAM
    // caches, so a test can tell what reached the chip from what is merely cached.
    std::vector<uint8_t> chip(uint32_t cache) {
        sim::Eeprom* part = testsupport::chassisParts(hw, cache);
        std::vector<uint8_t> b(part->size());
        part->read(0, b.data(), b.size());
        return b;
    }
    // Cache numbers and chip indexes are crossed: cache 0 (options) lives on identityEeprom[1] and
    // cache 1 on identityEeprom[0], with cache 2 on the controller's chip. The index is not
    // checked, so cache must be 0 to 2.
    sim::I2CEepromChip& chipModel(uint32_t cache) {
        sim::I2CEepromChip* chips[3] = {hw.i2c.identityEeprom[1].get(), hw.i2c.identityEeprom[0].get(),
                                        hw.i2c.controllerEeprom.get()};
        return *chips[cache];
    }
    // The first call after a forgetForRestart() also loads the caches, so tests that check
    // start-up messages begin their capture before calling this.
    CNVConfigurationStorage& storage() { return *CCorvantaNVConfigurationStorage::getInstance(); }
};

TEST_F(NVStorage, InvalidOptionsRecordIsRepairedKeepingItsBytesAndDumpedWithoutThePassword) {
    // Each case names one byte that the repair must leave alone. Erasing leaves 0xFF at offset
    // 100; flipping bit 0x10 of that 0xFF gives 0xEF, so finding 0xEF afterwards shows that the
    // repair kept the odd byte instead of resetting the record.
    struct Case {
        const char* what;
        void (*spoil)(sim::Eeprom&);
        size_t keptAt;
        uint8_t kept;
    } cases[] = {
        {"erased", [](sim::Eeprom& e) { e.erase(); }, 100, 0xFF},
        {"one data byte flipped",
         [](sim::Eeprom& e) {
             uint8_t b = 0;
             e.read(100, &b, 1);
             b ^= 0x10;
             e.write(100, &b, 1);
         },
         100, 0xEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::freshChassisMemory(hw);
        sim::Eeprom& options = hw.i2c.identityStorage[1];
        c.spoil(options);
        const char password[] = "s3cret";
        // Written after the spoiling, since erasing would wipe it. Six bytes go in, without the
        // terminating zero.
        options.write(170, reinterpret_cast<const uint8_t*>(password), 6);
        // The write counts of the other two chips are taken before loading, to show below that
        // repairing the options record costs them nothing.
        const int otherWrites = chipModel(1).writeCycles() + chipModel(2).writeCycles();

        testsupport::StdoutCapture out;
        storage();
        const std::string text = out.text();
        EXPECT_NE(text.find("Options(A4) EEPROM cache contents invalid, initializing\n"), std::string::npos);
        EXPECT_NE(text.find("EEPROM cache saved to \"C:\\Options(A4).inv\"\n"), std::string::npos);
        EXPECT_NE(text.find("EEPROM cache saved to \"C:\\Options(A4).new\"\n"), std::string::npos);
        for (const char* dump : {"Options(A4).inv", "Options(A4).new"}) {
            SCOPED_TRACE(dump);
            const std::string d = drive.read(dump);
            // The 256-byte record is dumped as 128 groups of two bytes, each taking four
            // characters and a separator: 128 * 5 = 640. A masked group is as wide as a plain one,
            // so hiding the password does not change the size.
            EXPECT_EQ(d.size(), 128u * 5);
            EXPECT_EQ(d.find("7333"), std::string::npos);  // "s3"
            // Eight masked groups cover 16 bytes, more than the six characters stored, so the dump
            // does not give away the password's length either.
            EXPECT_NE(d.find("**** **** **** **** **** **** **** **** "), std::string::npos);
        }
        const std::vector<uint8_t> b = chip(0);
        EXPECT_EQ(wordOf(b, 0), 0x0100);
        EXPECT_EQ(wordOf(b, 2), 0x00C0);
        // The record's last two bytes hold the low 16 bits of the CRC-32 over the 254 bytes before
        // them. The checksum does not cover itself.
        EXPECT_EQ(wordOf(b, 254), static_cast<uint16_t>(platform::crc32(b.data(), 254)));
        EXPECT_EQ(b[c.keptAt], c.kept);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[170]), 6), password);  // the chip keeps it
        EXPECT_EQ(chipModel(1).writeCycles() + chipModel(2).writeCycles(), otherWrites);
        // In the erased case no name was left on the chip, so "SystemA" can only have come from
        // the repair.
        char name[CChassisInfoServices::kTextBufferSize];
        EXPECT_TRUE(CChassisInfoServices().getSystemName(name, sizeof name));
        EXPECT_STREQ(name, "SystemA");
    }
}

TEST_F(NVStorage, AFieldWriteCostsItsBytesAndTheChecksumAndARestartWritesNothing) {
    const char check[] = "123456789";
    // Pins the CRC function to the well-known CRC-32 check value. The record checks use the same
    // function to work out what they expect, so an error in it would otherwise agree with itself
    // and go unseen.
    EXPECT_EQ(platform::crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
    storage();
    const int before = chipModel(0).writeCycles();
    ASSERT_TRUE(CChassisInfoServices().setLocation("Rack 4, row 2"));
    // The text has 13 characters, yet the whole 16-byte field is written, and the checksum adds 2
    // more: 16 + 2 = 18 write cycles, one for each byte.
    EXPECT_EQ(chipModel(0).writeCycles() - before, 18);
    const std::vector<uint8_t> b = chip(0);
    // The explicit length of 14 takes in the terminating zero, which a plain string literal would
    // drop from the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[226]), 14), std::string("Rack 4, row 2\0", 14));
    EXPECT_EQ(wordOf(b, 254), static_cast<uint16_t>(platform::crc32(b.data(), 254)));

    CCorvantaNVConfigurationStorage::forgetForRestart();
    int cycles[3];
    // Counted after forgetting but before the next access, so that writes made while loading would
    // show up as a difference.
    for (uint32_t c = 0; c < 3; ++c) cycles[c] = chipModel(c).writeCycles();
    testsupport::StdoutCapture out;
    char location[CChassisInfoServices::kTextBufferSize];
    EXPECT_TRUE(CChassisInfoServices().getLocation(location, sizeof location));
    EXPECT_STREQ(location, "Rack 4, row 2");
    EXPECT_EQ(out.text(), "");
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(chipModel(c).writeCycles(), cycles[c]) << c;
    for (uint32_t c = 0; c < 3; ++c) EXPECT_TRUE(CCorvantaNVConfigurationStorage::cacheSet()->isValid(c)) << c;
}

// A chip whose reads fail at start-up (a bus glitch) while it still takes
// writes: it must not be written over.
class GlitchingEeprom : public CI2CEeprom {
public:
    GlitchingEeprom() : CI2CEeprom(identityI2CBus(), 0xA0, 256, 0, 8) {}
    bool read(size_t, uint8_t*, size_t) override { return false; }
    bool readByteAt(size_t, uint8_t&) override { return false; }
    // Reports success and counts calls, so a write attempted on this chip shows up in the counter
    // instead of passing for a device failure.
    bool writeBytes(size_t, const uint8_t*, size_t) override {
        ++writes;
        return true;
    }
    int writes = 0;
};

TEST_F(NVStorage, AChipThatCannotBeReadAtStartIsNeverWritten) {
    GlitchingEeprom glitching;
    // The order is that of the cache numbers: options, identity, controller. The first two are the
    // ordinary chips, so just cache 2 meets the failing one.
    CI2CEeprom* devices[3] = {&identityEeprom(1), &identityEeprom(0), &glitching};
    CCorvantaNVConfigurationStorage::forgetForRestart(devices);
    testsupport::StdoutCapture out;
    storage();
    EXPECT_EQ(glitching.writes, 0);
    EXPECT_FALSE(CCorvantaNVConfigurationStorage::cacheSet()->isValid(2));
    EXPECT_FALSE(CCorvantaNVConfigurationStorage::cacheSet()->wasRead(2));
    // The RAM record is an empty one of the controller's layout.
    const uint8_t* cache = CCorvantaNVConfigurationStorage::cacheSet()->cacheBytes(2);
    // Two different questions: isValid(2) above is false because nothing was read from the chip,
    // while the bytes in RAM still form a well-formed record that getters can answer from.
    EXPECT_TRUE(CEepromCacheSet::isRecordValid(2, cache));
    // Filled with ones so that the zeros expected below must have been written by the call.
    uint8_t mac[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_TRUE(storage().getMacAddress(1, mac));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mac), 6), std::string(6, '\0'));
    // An unreadable chip is not treated as an invalid one: no repair is announced and no dump is
    // saved.
    EXPECT_EQ(out.text(), "");
}

// A chip of RAM: field writes without the bus's write cycles.
class RamEeprom : public CI2CEeprom {
public:
    // Starts out as 0xFF throughout, like an erased part, so the first load finds no valid record
    // and has to repair it.
    explicit RamEeprom(size_t size) : CI2CEeprom(identityI2CBus(), 0xA0, size, 0, 8), mBytes(size, 0xFF) {}
    bool read(size_t offset, uint8_t* buffer, size_t length) override {
        // The offset is tested first so that the subtraction cannot wrap, and the sum offset +
        // length, which could overflow, is never formed. With 256 bytes, offset 250 and length 10
        // fail because 10 > 6, while offset 256 with length 0 passes.
        if (offset > mBytes.size() || length > mBytes.size() - offset) return false;
        std::memcpy(buffer, mBytes.data() + offset, length);
        return true;
    }
    bool readByteAt(size_t offset, uint8_t& value) override { return read(offset, &value, 1); }
    bool writeBytes(size_t offset, const uint8_t* buffer, size_t length) override {
        if (offset > mBytes.size() || length > mBytes.size() - offset) return false;
        std::memcpy(mBytes.data() + offset, buffer, length);
        return true;
    }
    std::vector<uint8_t> mBytes;
};

TEST_F(NVStorage, AStopDuringADumpLeavesTheOldOrTheNewDump) {
    RamEeprom options(512), identity(512), controller(256);
    CI2CEeprom* devices[3] = {&options, &identity, &controller};
    CCorvantaNVConfigurationStorage::forgetForRestart(devices);
    testsupport::StdoutCapture quiet;
    storage();  // repairs the erased records, with their dumps
    // The callback makes the content depend on the version, so that old and new dumps can be told
    // apart: version 0 stores "Rack1", version 1 "Rack2". The dump is taken only if the field
    // write succeeded, as otherwise it would show the earlier text.
    const testsupport::StoredFileKind dump{"EEPROM cache dump", {"Options(A4).sav"}, [this](int version) {
        const uint8_t location[] = {'R', 'a', 'c', 'k', static_cast<uint8_t>('1' + version)};
        return storage().setLocation(location, sizeof location) &&
               CCorvantaNVConfigurationStorage::cacheSet()->dumpCache(CEepromCacheSet::kOptions, nullptr);
    }};
    testsupport::expectKillsLeaveOldOrNew(drive, dump);
}

TEST_F(NVStorage, FieldsAtTheirPlaces) {
    // The addresses are built as bytes and copied into the integers, which keeps them in network
    // order in memory whatever the host's byte order.
    uint8_t ipBytes[4] = {10, 1, 2, 3}, maskBytes[4] = {255, 255, 255, 0};
    uint32_t ip, mask;
    std::memcpy(&ip, ipBytes, 4);
    std::memcpy(&mask, maskBytes, 4);
    struct Case {
        uint32_t set;
        // The sets are not evenly spaced in the record (16 bytes apart, then 36), so an offset
        // cannot be worked out from the set number.
        size_t at;
    } sets[] = {{0, 160}, {1, 176}, {2, 212}};
    for (const Case& c : sets) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(storage().setIpAddress(c.set, ip));
        ASSERT_TRUE(storage().setSubnetMask(c.set, mask));
        // The gateway only has to differ from the address. On a little-endian host the 1 is added
        // to the first byte, giving 11.1.2.3.
        ASSERT_TRUE(storage().setGateway(c.set, ip + 1));
        uint32_t readMask = 0, readIp = 0, readGateway = 0;
        ASSERT_TRUE(storage().getSubnetMask(c.set, &readMask));
        ASSERT_TRUE(storage().getIpAddress(c.set, &readIp));
        ASSERT_TRUE(storage().getGateway(c.set, &readGateway));
        EXPECT_EQ(readMask, mask);
        EXPECT_EQ(readIp, ip);
        EXPECT_EQ(readGateway, ip + 1);
        const std::vector<uint8_t> b = chip(1);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + c.at, b.begin() + c.at + 8),
                  (std::vector<uint8_t>{10, 1, 2, 3, 0, 255, 255, 255}));
    }
    // Sets run from 0 to 2. A set past the end is refused, and a refused read leaves the caller's
    // variable as it was.
    EXPECT_FALSE(storage().setIpAddress(3, ip));
    uint32_t untouched = 5;
    EXPECT_FALSE(storage().getGateway(3, &untouched));
    EXPECT_EQ(untouched, 5u);

    const uint8_t mac[6] = {0x00, 0x10, 0xB0, 0x01, 0x02, 0x03};
    ASSERT_TRUE(storage().setMacAddress(2, mac));
    // Setting a MAC address for set 0 reports success although nothing is stored, so the unchanged
    // write count is what proves it. Reading it back also succeeds and gives zeros.
    const int cycles = chipModel(2).writeCycles();
    EXPECT_TRUE(storage().setMacAddress(0, mac));  // set 0 keeps none
    EXPECT_EQ(chipModel(2).writeCycles(), cycles);
    uint8_t read[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(storage().getMacAddress(0, read));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 6), std::string(6, '\0'));
    ASSERT_TRUE(storage().getMacAddress(2, read));
    EXPECT_EQ(std::memcmp(read, mac, 6), 0);
    // The vector returned by chip(2) is a temporary that lives until the end of this full
    // expression, so its address may be used here but must not be kept.
    EXPECT_EQ(std::memcmp(&chip(2)[236], mac, 6), 0);

    // 16-bit words travel in the low half; the high half is the caller's.
    ASSERT_TRUE(storage().setVideoFormat(0xABCD0014));
    // The low half starts at zero and the high half at 0x5555, so the result shows both effects:
    // 0x0014 filled in and 0x5555 preserved. The 0xABCD passed to the setter is dropped.
    uint32_t word = 0x55550000;
    ASSERT_TRUE(storage().getVideoFormat(&word));
    EXPECT_EQ(word, 0x55550014u);
    EXPECT_EQ(wordOf(chip(0), 188), 0x0014);

    // A longer read is cut to the field.
    char text[20];
    // The field holds 16 bytes and the buffer 20. The 20-letter name is cut after P, and the last
    // four x's show that the read neither pads the buffer nor adds a terminating zero.
    std::memset(text, 'x', sizeof text);
    ASSERT_TRUE(CChassisInfoServices().setSystemName("ABCDEFGHIJKLMNOPQRST"));
    ASSERT_TRUE(storage().getSystemName(reinterpret_cast<uint8_t*>(text), sizeof text));
    EXPECT_EQ(std::string(text, 20), "ABCDEFGHIJKLMNOPxxxx");
}

TEST_F(NVStorage, DeviceOperationsLookAtTheChips) {
    storage();
    EXPECT_TRUE(storage().verifyAllDevices());
    EXPECT_TRUE(storage().allDeviceChecksumsValid());
    EXPECT_EQ(storage().getDeviceSize(0), 512u);
    EXPECT_EQ(storage().getDeviceSize(2), 256u);
    EXPECT_EQ(storage().getCacheCount(), 3u);
    EXPECT_EQ(storage().getAddressSetCount(), 3u);

    const uint8_t byte = 0x42;
    // The device call changes the chip without renewing its checksum, so the stored one no longer
    // fits. writeDeviceChecksum() then works it out from the chip's present bytes, which makes the
    // device verify again with the 0x42 still in place.
    ASSERT_TRUE(storage().writeDevice(1, 50, &byte, 1));  // past the cache
    EXPECT_FALSE(storage().isDeviceChecksumValid(1));
    EXPECT_FALSE(storage().verifyDevice(1));
    EXPECT_FALSE(storage().verifyAllDevices());
    ASSERT_TRUE(storage().writeDeviceChecksum(1));
    EXPECT_TRUE(storage().verifyDevice(1));
    uint8_t read = 0;
    ASSERT_TRUE(storage().readDevice(1, 50, &read, 1));
    EXPECT_EQ(read, 0x42);
    // The chip has 512 bytes, so 511 is the last valid offset and 512 is the first one refused.
    EXPECT_FALSE(storage().readDevice(1, 512, &read, 1));

    const uint8_t marker[2] = {0, 0};
    // The checksum is renewed after the marker is overwritten, to separate two conditions: a
    // matching checksum is enough for isDeviceChecksumValid() but not for verifyDevice().
    ASSERT_TRUE(storage().writeDevice(2, 224, marker, 2));
    ASSERT_TRUE(storage().writeDeviceChecksum(2));
    EXPECT_TRUE(storage().isDeviceChecksumValid(2));
    EXPECT_FALSE(storage().verifyDevice(2));  // the marker is gone

    ASSERT_TRUE(storage().clearCache(0));
    EXPECT_EQ(chip(0)[0], 0x00);
    EXPECT_EQ(chip(0)[255], 0x00);
    EXPECT_FALSE(storage().verifyDevice(0));

    // This is the chip behind cache 1, in the middle of the three. Clearing must report the
    // failure and still go on to cache 2.
    hw.i2c.identityEeprom[0]->setAbsent(true);
    EXPECT_FALSE(storage().verifyDevice(1));
    EXPECT_FALSE(storage().clearAllCaches());
    EXPECT_EQ(chip(2)[230], 0x00);  // the others were cleared all the same
}

TEST_F(NVStorage, ASecondStorageKeepsTheCaches) {
    storage();
    // The cache set is shared by the class, not owned by one object, so constructing another
    // storage must report the error and leave this pointer unchanged.
    CEepromCacheSet* caches = CCorvantaNVConfigurationStorage::cacheSet();
    testsupport::StdoutCapture out;
    CCorvantaNVConfigurationStorage second;
    EXPECT_EQ(out.text(), "ERROR: Second ctor call for CCorvantaNVConfigurationStorage\n");
    EXPECT_EQ(CCorvantaNVConfigurationStorage::cacheSet(), caches);
}

// ---- the earlier layout ----

std::string fixture(const char* name) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // not an error, so a wrong fixture name appears later as a failed comparison.
    std::ifstream in(std::string(FRAME_TEST_DATA_DIR) + "/earlier-layout/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds a folder for the files of the earlier layout and points the eeprom_dir setting at it. The
// guard is declared after folder and is therefore destroyed first, so the text passed by c_str()
// outlives it.
struct EarlierLayout : NVStorage {
    std::string folder;
    std::unique_ptr<testsupport::SettingsGuard> settings;
    void SetUp() override {
        // Overriding hides the base SetUp, so it has to be called here. It installs the hardware
        // and prepares the chips that are erased below.
        NVStorage::SetUp();
        folder = drive.hostRoot() + "/eeprom";
        std::filesystem::create_directories(folder);
        settings.reset(new testsupport::SettingsGuard{{"eeprom_dir", folder.c_str()}});
        // Earlier files are read in only where the chips hold no valid record. Without erasing,
        // the fresh records from the base SetUp would be found valid and the files ignored.
        for (sim::Eeprom* part : {&hw.i2c.identityStorage[0], &hw.i2c.identityStorage[1], &hw.i2c.controllerStorage})
            part->erase();  // a frame whose chips the earlier program never used
    }
    // The two names may differ, which lets a damaged fixture stand under the ordinary file name.
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    void place(const char* fixtureName, const char* as) {
        std::ofstream(folder + "/" + as, std::ios::binary) << fixture(fixtureName);
    }
    bool exists(const std::string& name) { return std::filesystem::exists(folder + "/" + name); }
};

// Puts four address bytes in memory in the order written, which is network order. On a
// little-endian host quad(10, 1, 2, 3) is 0x0302010A.
uint32_t quad(int a, int b, int c, int d) {
    uint8_t bytes[4] = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

TEST_F(EarlierLayout, IsReadOnceIntoTheNewRecords) {
    place("nv-configuration.eeprom", "nv-configuration.eeprom");
    place("frame-identity.eeprom", "frame-identity.eeprom");
    testsupport::StdoutCapture out;
    CChassisInfoServices info;
    char text[CChassisInfoServices::kTextBufferSize];
    // The first access loads the storage and with it the files, so they must be placed, and the
    // capture started, before this call.
    ASSERT_TRUE(info.getSystemName(text, sizeof text));
    // Exactly 16 characters: the longer name in the file is cut to the field, and the getter
    // supplies the terminating zero that the field has no room for.
    EXPECT_STREQ(text, "Studio B main sw");
    const std::string said = out.text();
    EXPECT_NE(said.find("Chassis memory of the earlier layout read from " + folder + "/nv-configuration.eeprom\n"),
              std::string::npos);
    EXPECT_NE(said.find("Chassis memory of the earlier layout read from " + folder + "/frame-identity.eeprom\n"),
              std::string::npos);
    EXPECT_NE(said.find("System name may not fit in space set aside for it in EEPROM\n"), std::string::npos);
    EXPECT_NE(said.find("Location may not fit in space set aside for it in EEPROM\n"), std::string::npos);
    EXPECT_EQ(said.find("s3cret"), std::string::npos);

    // Run once after the files are read in and once after a restart. The second run shows that the
    // values were stored on the chips and not just held in RAM.
    auto answers = [&] {
        char t[CChassisInfoServices::kTextBufferSize];
        EXPECT_TRUE(info.getLocation(t, sizeof t));
        EXPECT_STREQ(t, "Building 3, floo");
        EXPECT_TRUE(info.getAssetTag(t, sizeof t));
        EXPECT_STREQ(t, "TAG-0042");
        EXPECT_TRUE(info.getEICPassword(t, sizeof t));
        EXPECT_STREQ(t, "s3cret");
        uint32_t ip = 0, mask = 0, gateway = 0;
        EXPECT_TRUE(info.getFrameIpAddress(ip));
        EXPECT_TRUE(info.getFrameSubnetMask(mask));
        EXPECT_TRUE(info.getFrameGateway(gateway));
        EXPECT_EQ(ip, quad(10, 1, 2, 3));
        EXPECT_EQ(mask, quad(255, 255, 255, 0));
        EXPECT_EQ(gateway, quad(10, 1, 2, 254));
        uint32_t v = 0;
        // Fetched inside the lambda on each run, because the restart between the two runs replaces
        // the instance.
        CNVConfigurationStorage& s = storage();
        EXPECT_TRUE(s.getSubnetMask(1, &v));
        EXPECT_EQ(v, quad(255, 255, 0, 0));
        EXPECT_TRUE(s.getIpAddress(2, &v));
        EXPECT_EQ(v, quad(172, 16, 0, 9));
        uint8_t mac[6];
        EXPECT_TRUE(info.getFrameMacAddress(mac));
        EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), (std::vector<uint8_t>{0x00, 0x10, 0xB0, 0x11, 0x22, 0x33}));
        EXPECT_TRUE(s.getMacAddress(2, mac));
        EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), (std::vector<uint8_t>{0x00, 0x10, 0xB0, 0x44, 0x55, 0x66}));
        // The starting values differ from the expected 1 and 14, so a getter that succeeds without
        // storing anything is noticed.
        uint16_t mode = 0, format = 10;
        EXPECT_TRUE(info.getVideoModeWord(mode));
        EXPECT_TRUE(info.getStoredVideoFormat(format));
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(format, 14);
    };
    answers();
    // Files that were read in get ".imported" added to their names, which leaves the ordinary
    // names free.
    EXPECT_FALSE(exists("nv-configuration.eeprom"));
    EXPECT_FALSE(exists("frame-identity.eeprom"));
    EXPECT_TRUE(exists("nv-configuration.eeprom.imported"));
    EXPECT_TRUE(exists("frame-identity.eeprom.imported"));

    // A second start finds valid records and reads in nothing, even with
    // the files put back.
    place("nv-configuration.eeprom", "nv-configuration.eeprom");
    CCorvantaNVConfigurationStorage::forgetForRestart();
    testsupport::StdoutCapture again;
    answers();
    EXPECT_EQ(again.text(), "");
    // Still under its ordinary name, so it was not taken in a second time.
    EXPECT_TRUE(exists("nv-configuration.eeprom"));
}

TEST_F(EarlierLayout, ADamagedFileIsReportedAndLeft) {
    place("nv-configuration.eeprom", "nv-configuration.eeprom");
    place("frame-identity-corrupt.eeprom", "frame-identity.eeprom");
    testsupport::StdoutCapture out;
    CChassisInfoServices info;
    char text[CChassisInfoServices::kTextBufferSize];
    ASSERT_TRUE(info.getSystemName(text, sizeof text));
    // The name would have come from the identity file. As that one is refused, the erased record
    // gets the default name.
    EXPECT_STREQ(text, "SystemA");
    EXPECT_NE(out.text().find("Chassis memory file " + folder +
                              "/frame-identity.eeprom of the earlier layout is damaged; it is left as it is\n"),
              std::string::npos);
    // Compares the file on disk byte for byte with the fixture: a refused file is neither renamed
    // nor altered.
    EXPECT_EQ(fixture("frame-identity-corrupt.eeprom"), [&] {
        std::ifstream in(folder + "/frame-identity.eeprom", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }());
    for (uint32_t c = 0; c < 3; ++c) EXPECT_TRUE(CCorvantaNVConfigurationStorage::cacheSet()->isValid(c)) << c;
    uint16_t format = 0;
    EXPECT_TRUE(info.getStoredVideoFormat(format));
    EXPECT_EQ(format, 14);  // the good file was read all the same
}

}  // namespace

namespace {

// A restart of the chassis memory (the tests' hook) while another thread
// reads fields: the reader keeps the caches it holds.
TEST(NVStorageThreads, ReadersOutliveARestart) {
    // This test has no fixture, so it installs the hardware itself and must forget the storage
    // itself at the end.
    sim::FrameHardware hw;
    hw.install();
    testsupport::freshChassisMemory(hw);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        uint8_t text[16];
        uint32_t word = 0;
        while (!stop.load()) {
            // Fetched anew each round, so the reader moves on to the new instance after a restart.
            // One round may still straddle the restart, with the pointer obtained before it and
            // used after it.
            CNVConfigurationStorage* s = CCorvantaNVConfigurationStorage::getInstance();
            s->getSystemName(text, sizeof text);
            s->getIpAddress(0, &word);
            s->isDeviceChecksumValid(2);  // long: 256 reads on the bus
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 5; ++i) {
        const int before = reads.load();
        CCorvantaNVConfigurationStorage::forgetForRestart();
        CCorvantaNVConfigurationStorage::getInstance();
        // Waits for three more finished rounds: if before is 10, until the count reaches 13. The
        // first of them may have begun before the restart, so a single one would not show that the
        // reader carried on.
        EXPECT_TRUE(testsupport::waitUntil([&] { return reads.load() > before + 2; }));
    }
    stop.store(true);
    // The reader must have ended before the storage is forgotten for the last time and hw goes out
    // of scope, since it uses both. The checks in the loop are EXPECTs, so a failure still reaches
    // this join; returning with the thread joinable would end the process.
    reader.join();
    CCorvantaNVConfigurationStorage::forgetForRestart();
}

}  // namespace

namespace {

// A chip set as the factory programs it reads valid, with nothing to
// repair: its address sets, the frame's MAC address, empty texts and no
// stored video mode; only a folder that holds no file yet is a new set.
TEST_F(NVStorage, ChipsProgrammedAsShippedReadValidWithTheirAddresses) {
    const std::string folder = drive.host("chips");
    EXPECT_TRUE(hw.i2c.attachFiles(folder));
    sim::ShippedIdentity id;
    // On a little-endian host the lowest byte comes first in memory: 0x0A02000A is stored as 0A 00
    // 02 0A, which is 10, 0, 2, 10.
    id.ip = 0x0A02000Au;  // 10.0.2.10 in network byte order
    id.mask = 0x00FFFFFFu;  // 255.255.255.0
    id.gateway = 0x0102000Au;  // 10.0.2.1
    // The first address belongs to set 1 and the second to set 2, as set 0 keeps no MAC address.
    const uint8_t mac[2][6] = {{0x02, 0x10, 0xb0, 0, 0, 7}, {0x02, 0x10, 0xb0, 0, 0, 8}};
    std::memcpy(id.mac, mac, sizeof mac);
    hw.i2c.programAsShipped(id);
    // Forgetting after programming makes the next storage() load from the chips as they now are,
    // not from caches filled earlier.
    CCorvantaNVConfigurationStorage::forgetForRestart();

    testsupport::StdoutCapture out;
    CNVConfigurationStorage& s = storage();
    EXPECT_TRUE(s.allDeviceChecksumsValid());
    for (uint32_t set = 0; set < s.getAddressSetCount(); ++set) {
        SCOPED_TRACE(set);
        uint32_t ip = 0, mask = 0, gateway = 0;
        EXPECT_TRUE(s.getIpAddress(set, &ip) && s.getSubnetMask(set, &mask) && s.getGateway(set, &gateway));
        EXPECT_EQ(ip, id.ip);
        EXPECT_EQ(mask, id.mask);
        EXPECT_EQ(gateway, id.gateway);
    }
    uint8_t got[6] = {};
    EXPECT_TRUE(s.getMacAddress(1, got));
    EXPECT_EQ(std::memcmp(got, mac[0], 6), 0);
    EXPECT_TRUE(s.getMacAddress(2, got));
    EXPECT_EQ(std::memcmp(got, mac[1], 6), 0);
    uint32_t mode = 0;
    EXPECT_TRUE(s.getVideoMode(&mode));
    // The word on the chip is 0xFFFF. The upper half stays zero because mode started at zero and
    // the getter fills in the low half alone.
    EXPECT_EQ(mode, 0xFFFFu);
    // Starts as "x" so that an empty result must have been written by the call.
    char name[CChassisInfoServices::kTextBufferSize] = "x";
    EXPECT_TRUE(CChassisInfoServices().getSystemName(name, sizeof name));
    EXPECT_STREQ(name, "");
    EXPECT_EQ(out.text(), "");
    // The files hold the records: the folder is a set now, and a restart
    // of the model reads them again.
    sim::FrameHardware again;
    // The second model is attached to the folder but not installed, so the storage keeps using hw.
    // False means that files were found, and the controller's 256 bytes must then match in both
    // models.
    EXPECT_FALSE(again.i2c.attachFiles(folder));
    std::vector<uint8_t> a(256), b(256);
    hw.i2c.controllerStorage.read(0, a.data(), a.size());
    again.i2c.controllerStorage.read(0, b.data(), b.size());
    EXPECT_EQ(a, b);
}

}  // namespace
