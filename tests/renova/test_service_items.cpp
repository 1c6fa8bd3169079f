// The update program's CPU service items over a scripted session and the
// simulated chassis EEPROMs: the confirmation words, what each item writes,
// the identity EEPROM's dump and the password that is never shown.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/network/IPConfig.h"
#include "frame/runtime/MenuTree.h"
#include "renova/ServiceItems.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ConsoleScript;

uint32_t dotted(const char* text) {
    uint32_t v = 0;
    EXPECT_TRUE(parseDottedQuad(text, &v)) << text;
    return v;
}

struct ServiceItems : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    CMenuTree tree;
    ConsoleScript script;
    void SetUp() override {
        hw.install();
        testsupport::freshChassisMemory(hw);
        storage();
    }
    void TearDown() override { CCorvantaNVConfigurationStorage::forgetForRestart(); }
    CNVConfigurationStorage& storage() { return *CCorvantaNVConfigurationStorage::getInstance(); }
    sim::I2CEepromChip& chip(uint32_t cache) {
        sim::I2CEepromChip* chips[3] = {hw.i2c.identityEeprom[1].get(), hw.i2c.identityEeprom[0].get(),
                                        hw.i2c.controllerEeprom.get()};
        return *chips[cache];
    }
    int writeCycles() { return chip(0).writeCycles() + chip(1).writeCycles() + chip(2).writeCycles(); }
    // Runs an item over the given answers; its session output.
    std::string run(bool (*item)(CConsoleIO*, intptr_t), std::vector<std::string> answers) {
        script = ConsoleScript();
        script.lines = std::move(answers);
        CConsoleIO io(ConsoleScript::print, ConsoleScript::read, ConsoleScript::read, script.context(), 0, &tree);
        io.mSecretRead = ConsoleScript::read;
        EXPECT_TRUE(item(&io, 0));
        return script.out;
    }
    std::vector<uint8_t> bytes(uint32_t cache) {
        sim::Eeprom* part = testsupport::chassisParts(hw, cache);
        std::vector<uint8_t> b(part->size());
        part->read(0, b.data(), b.size());
        return b;
    }
};

// Only the exact word writes: other case, blanks, a longer answer, nothing
// or the end of input change no EEPROM and say so.
TEST_F(ServiceItems, ConfirmationWordsAreExact) {
    struct Item {
        bool (*item)(CConsoleIO*, intptr_t);
        const char* word;
        const char* refused;
    } items[] = {
        {serviceitems::initEEProms, "dnfqp UN", "\nEEProm initialization NOT confirmed\n\n"},
        {serviceitems::fixEEPromChecksum, "dooRi", "\nEEProm Checksum setting NOT confirmed\n\n"},
    };
    for (const Item& item : items) {
        const std::string word = item.word;
        std::string lower = word;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::vector<std::vector<std::string>> wrong = {
            {lower}, {word + " "}, {" " + word}, {""}, {word + word + word}, {}};
        for (const auto& answers : wrong) {
            SCOPED_TRACE(word + " answered " + (answers.empty() ? "<end of input>" : "\"" + answers[0] + "\""));
            const int before = writeCycles();
            EXPECT_EQ(run(item.item, answers), item.refused);
            EXPECT_EQ(writeCycles(), before);
        }
        SCOPED_TRACE(word);
        const int before = writeCycles();
        EXPECT_EQ(run(item.item, {word}).find("NOT confirmed"), std::string::npos) << script.out;
        EXPECT_GT(writeCycles(), before);
    }
}

// "Init EEProms" writes default records, the three interfaces' factory
// addresses, an empty password and reference selection 1, and says so; with
// EEPROM 0 unreachable it says which failed and still writes the rest.
TEST_F(ServiceItems, InitEEPromsWritesTheDefaults) {
    CChassisInfoServices chassis;
    ASSERT_TRUE(chassis.setEICPassword("letmein"));
    ASSERT_TRUE(chassis.setSystemName("Studio 7"));
    CMainControllerIPStore frame;
    CGigabitIPStore gigabit;
    CImageStoreIPStore image;
    frame.saveIPAddress(dotted("10.0.0.9"));

    EXPECT_EQ(run(serviceitems::initEEProms, {"dnfqp UN"}),
              "Read/Write EEProm initialized\nRead/Write EEProm default values set\n\n");
    EXPECT_EQ(run(serviceitems::getEICPassword, {}), "No EIC password is set\n");
    struct Expect {
        CIPConfigStore* store;
        const char *ip, *mask, *gateway;
    } expects[] = {{&frame, "192.168.0.170", "255.255.255.0", "192.168.0.1"},
                   {&gigabit, "192.168.0.172", "255.255.255.0", "192.168.0.1"},
                   {&image, "192.168.0.171", "255.255.255.0", "192.168.0.1"}};
    // As the next boot reads them: from the chips.
    CCorvantaNVConfigurationStorage::forgetForRestart();
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.store->interfaceName());
        uint32_t ip = 0, mask = 0, gateway = 0;
        e.store->retrieveIPAddress(&ip);
        e.store->retrieveSubnetMask(&mask);
        e.store->retrieveGateway(&gateway);
        EXPECT_EQ(ip, dotted(e.ip));
        EXPECT_EQ(mask, dotted(e.mask));
        EXPECT_EQ(gateway, dotted(e.gateway));
    }
    uint16_t selection = 0;
    ASSERT_TRUE(chassis.getVideoModeWord(selection));
    EXPECT_EQ(selection, 1);
    char name[CChassisInfoServices::kTextBufferSize];
    chassis.getSystemName(name, sizeof name);
    EXPECT_STRNE(name, "Studio 7");  // the record went back to its defaults
    for (uint32_t c = 0; c < 3; ++c) EXPECT_TRUE(storage().isDeviceChecksumValid(c)) << c;

    chip(0).setAbsent(true);
    EXPECT_EQ(run(serviceitems::initEEProms, {"dnfqp UN"}),
              "Read/Write EEProm0 not initialized\nRead/Write EEProm default values set\n\n");
    chip(0).setAbsent(false);
    chip(1).setAbsent(true);
    const std::string both = run(serviceitems::initEEProms, {"dnfqp UN"});
    EXPECT_EQ(both, "Read/Write EEProm1 not initialized\nRead/Write EEProm default values set\n\n");
}

// One line per EEPROM; a failing chip does not stop the others, whose
// checksums are set and whose caches are reloaded.
TEST_F(ServiceItems, FixEEPromChecksumSetsEachEEPromItCan) {
    for (uint32_t c = 0; c < 3; ++c) {
        uint8_t spoiled = 0x5A;
        testsupport::chassisParts(hw, c)->write(40, &spoiled, 1);
        ASSERT_FALSE(storage().isDeviceChecksumValid(c));
    }
    chip(1).setAbsent(true);
    EXPECT_EQ(run(serviceitems::fixEEPromChecksum, {"dooRi"}),
              "EEProm 0 Checksum set\nEEProm 1 Checksum _NOT_ set\nEEProm 2 Checksum set\n");
    chip(1).setAbsent(false);
    EXPECT_TRUE(storage().isDeviceChecksumValid(0));
    EXPECT_FALSE(storage().isDeviceChecksumValid(1));
    EXPECT_TRUE(storage().isDeviceChecksumValid(2));
    // The reloaded cache holds the chip's byte.
    uint8_t b = 0;
    ASSERT_TRUE(CCorvantaNVConfigurationStorage::cacheSet()->readField(CEepromCacheSet::kOptions, 40, 1, &b, 1));
    EXPECT_EQ(b, 0x5A);
}

// The identity EEPROM as rows of eight words, first byte low, with the
// text column; a pause after 20 rows; the checksum verdict.
TEST_F(ServiceItems, ShowEEPromDumpsTheIdentityEEProm) {
    sim::Eeprom& part = *testsupport::chassisParts(hw, CEepromCacheSet::kMacAndId);
    const char name[] = "ABCDEFGH";
    part.write(16, reinterpret_cast<const uint8_t*>(name), 8);
    std::vector<uint8_t> record = bytes(CEepromCacheSet::kMacAndId);
    const uint16_t sum = CEepromCacheSet::recordChecksum(record.data());
    const uint8_t sumBytes[2] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)};
    part.write(254, sumBytes, 2);

    const std::string out = run(serviceitems::showEEProm, {""});
    const std::string blanks(16, ' ');
    EXPECT_EQ(out.rfind("MACAndId EEProm  \n"
                        " 0x000 0100 0010 ffff ffff ffff ffff ffff ffff   " + blanks + "\n"
                        " 0x010 4241 4443 4645 4847 ffff ffff ffff ffff   BADCFEHG" + std::string(8, ' ') + "\n"
                        " 0x020 ffff",
                        0),
              0u)
        << out;
    // 32 rows: the pause stands in for the line end before the 20th.
    EXPECT_EQ(testsupport::occurrences(out, "\n 0x"), 31u) << out;
    EXPECT_NE(out.find("   " + blanks + " 0x130 ffff"), std::string::npos) << out;
    EXPECT_EQ(script.next, 1u);  // the pause read its line
    const std::string good = " 0x1f0 ffff ffff ffff ffff ffff ffff ffff ffff   " + blanks +
                             "\n EEProm checksum correct\n\n";
    ASSERT_GE(out.size(), good.size());
    EXPECT_EQ(out.substr(out.size() - good.size()), good);

    uint8_t flipped = 0x47;
    part.write(20, &flipped, 1);
    const std::string bad = run(serviceitems::showEEProm, {""});
    const std::string verdict = "\n EEProm checksum incorrect\n\n";
    ASSERT_GE(bad.size(), verdict.size());
    EXPECT_EQ(bad.substr(bad.size() - verdict.size()), verdict);
    // The end of input at the pause ends the page; the item still returns.
    EXPECT_EQ(run(serviceitems::showEEProm, {}).find(" 0x140 "), std::string::npos);
}

// The password goes to the EEPROM through the read without echo and is
// never printed; "GetEICPassword" says only whether one is set.
TEST_F(ServiceItems, PasswordIsStoredAndNeverShown) {
    EXPECT_EQ(run(serviceitems::getEICPassword, {}), "No EIC password is set\n");
    testsupport::StdoutCapture stdoutText;
    EXPECT_EQ(run(serviceitems::setEICPassword, {"Kl4x-9!"}), "Frame reset required before new password is active\n");
    EXPECT_EQ(run(serviceitems::getEICPassword, {}), "An EIC password is set\n");
    EXPECT_EQ(stdoutText.text().find("Kl4x"), std::string::npos);
    const std::vector<uint8_t> b = bytes(CEepromCacheSet::kOptions);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[170]), 8), std::string("Kl4x-9!\0", 8));

    // A session without a read that hides the answer stores nothing.
    script = ConsoleScript();
    script.lines = {"visible"};
    CConsoleIO plain(ConsoleScript::print, ConsoleScript::read, ConsoleScript::read, script.context(), 0, &tree);
    EXPECT_TRUE(serviceitems::setEICPassword(&plain, 0));
    EXPECT_EQ(script.next, 0u);
    EXPECT_EQ(bytes(CEepromCacheSet::kOptions)[170], 'K');
}

}  // namespace
