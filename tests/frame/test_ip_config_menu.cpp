// The "IP Config", "Disk Status" and "Interrupts" console pages, driven
// through scripted sessions.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include "frame/network/IPConfig.h"
#include "frame/IPConfigMenu.h"
#include "frame/runtime/MenuTree.h"
#include "hal/InterruptCtrl.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/TestSupport.h"

namespace {

// Plays console sessions from a list of typed lines, then checks both the printed text and what
// the configuration stores hold. The menu code takes plain functions and an integer context, so
// the static print and read find their Script again through the address that ctx puts in that
// integer; the Script must therefore outlive the session. Prompts, echoed entries and page text
// land in one string in the order they occur. The fixture's sessions go through the menu tree to
// the IP pages, while the last test calls page functions directly.
struct Script {
    std::deque<std::string> lines;
    std::string out;
    uintptr_t ctx() { return reinterpret_cast<uintptr_t>(this); }
    static Script& of(uintptr_t c) { return *reinterpret_cast<Script*>(c); }
    static bool print(const char* text, uintptr_t c) {
        of(c).out += text;
        return true;
    }
    static bool read(const char* prompt, char* buffer, size_t size, uintptr_t c) {
        Script& s = of(c);
        s.out += std::string(prompt) + "> ";
        // The prompt is already in the output here, so an unanswered prompt can still be matched.
        // Running out of lines is what ends a session: most scripts hold no exit entry.
        if (s.lines.empty()) return false;
        snprintf(buffer, size, "%s", s.lines.front().c_str());
        s.out += s.lines.front() + "\n";
        s.lines.pop_front();
        return true;
    }
};

// Copies the four bytes in written order, so the value has a, b, c, d in memory on a host of
// either byte order. On a little-endian host addr(10, 0, 0, 5) is the number 0x0500000A; compare
// such values only with others laid out the same way.
uint32_t addr(int a, int b, int c, int d) {
    uint8_t bytes[4] = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

struct IPConfigMenu : ::testing::Test {
    sim::FrameHardware hw;
    CMenuTree tree;
    CMainControllerIPStore mainStore;
    CImageStoreIPStore imageStore;
    CGigabitIPStore gigabitStore;
    // The index is the store number that ip, gateway and mask take: 0 main, 1 image store, 2
    // gigabit.
    CIPConfigStore* stores[3] = {&mainStore, &imageStore, &gigabitStore};

    void SetUp() override {
        hw.install();
        uint32_t cpu = tree.addSubMenu(0, "", "CPU");
        addIPConfigMenu(tree, cpu);
        reset();
    }
    void reset() {
        testsupport::freshChassisMemory(hw);
        for (CIPConfigStore* s : stores) {
            s->saveIPAddress(addr(1, 1, 1, 1));
            s->saveGateway(addr(1, 1, 1, 2));
            s->saveSubnetMask(addr(255, 0, 0, 0));
        }
    }
    void TearDown() override { CCorvantaNVConfigurationStorage::forgetForRestart(); }
    // CPU, IP Config, then the given selections and entries.
    std::string run(std::vector<std::string> lines) {
        Script s;
        s.lines = {"1", "1"};
        for (auto& l : lines) s.lines.push_back(l);
        // Both input functions are the same read, so all entries come from one queue in script
        // order, whichever of the two a page uses.
        tree.runLocalMenu(Script::print, Script::read, Script::read, s.ctx());
        return s.out;
    }
    uint32_t ip(int n) {
        uint32_t v = 0;
        stores[n]->retrieveIPAddress(&v);
        return v;
    }
    uint32_t gateway(int n) {
        uint32_t v = 0;
        stores[n]->retrieveGateway(&v);
        return v;
    }
    uint32_t mask(int n) {
        uint32_t v = 0;
        stores[n]->retrieveSubnetMask(&v);
        return v;
    }
};

TEST_F(IPConfigMenu, AddressEntries) {
    // All ones is the one mask that the standard conversion cannot tell from
    // bad text: it is a valid mask, but no address.
    const char* const kParseError[] = {"Invalid IP address\n", "Invalid Gateway IP address\n", "Invalid Subnet Mask\n"};
    // Every case states all three fields, so an entry that lands in the wrong field fails too. A
    // null message means that none of the parse errors may appear, as for "x" and an empty entry,
    // which leave the store as it was.
    struct Case {
        std::string page;  // Frame submenu item
        std::string entry;
        uint32_t expectIP, expectGateway, expectMask;
        const char* message;
    } cases[] = {
        {"1", "10.0.0.5", addr(10, 0, 0, 5), addr(1, 1, 1, 2), addr(255, 0, 0, 0), nullptr},
        {"1", "x", addr(1, 1, 1, 1), addr(1, 1, 1, 2), addr(255, 0, 0, 0), nullptr},
        {"1", "", addr(1, 1, 1, 1), addr(1, 1, 1, 2), addr(255, 0, 0, 0), nullptr},
        {"1", "10.0.0.300", addr(1, 1, 1, 1), addr(1, 1, 1, 2), addr(255, 0, 0, 0), "Invalid IP address\n"},
        {"1", "255.255.255.255", addr(1, 1, 1, 1), addr(1, 1, 1, 2), addr(255, 0, 0, 0),
         "255.255.255.255 is the broadcast address, not an IP address\n"},
        {"2", "10.0.0.1", addr(1, 1, 1, 1), addr(10, 0, 0, 1), addr(255, 0, 0, 0), nullptr},
        {"2", "gateway", addr(1, 1, 1, 1), addr(1, 1, 1, 2), addr(255, 0, 0, 0), "Invalid Gateway IP address\n"},
        {"2", "255.255.255.255", addr(1, 1, 1, 1), addr(1, 1, 1, 2), addr(255, 0, 0, 0),
         "255.255.255.255 is the broadcast address, not a Gateway IP address\n"},
        {"3", "255.255.255.255", addr(1, 1, 1, 1), addr(1, 1, 1, 2), addr(255, 255, 255, 255), nullptr},
        {"3", "255.255.255.256", addr(1, 1, 1, 1), addr(1, 1, 1, 2), addr(255, 0, 0, 0), "Invalid Subnet Mask\n"},
        {"3", "mask", addr(1, 1, 1, 1), addr(1, 1, 1, 2), addr(255, 0, 0, 0), "Invalid Subnet Mask\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page + " " + c.entry);
        reset();
        std::string out = run({"1", c.page, c.entry});
        EXPECT_EQ(ip(0), c.expectIP);
        EXPECT_EQ(gateway(0), c.expectGateway);
        EXPECT_EQ(mask(0), c.expectMask);
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
        // A refusal of all ones is not reported as a parse error.
        for (const char* parseError : kParseError) {
            if (!c.message || std::strcmp(parseError, c.message) != 0) {
                EXPECT_EQ(out.find(parseError), std::string::npos) << out;
            }
        }
    }
    std::string out = run({"1", "3", "255.255.255.0", "4"});
    EXPECT_EQ(mask(0), addr(255, 255, 255, 0));
    EXPECT_NE(out.find("  IP Address:  1.1.1.1\n  Gateway:     1.1.1.2\n  SubnetMask:  255.255.255.0\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("MAC Address"), std::string::npos);
}

TEST_F(IPConfigMenu, MacEntriesInThreeFormsAndTheirDisplay) {
    for (const char* form : {"00:1A:2B:3C:4D:5E", "0 1a 2b 3c 4d 5e", "00-1A-2B-3C-4D-5E"}) {
        SCOPED_TRACE(form);
        testsupport::freshChassisMemory(hw);
        // Sets the image store's address, shows the settings with 4, then opens the entry again
        // with 5 to see the current address; the empty line leaves it unchanged.
        std::string out = run({"2", "5", form, "4", "5", ""});
        uint8_t mac[6];
        imageStore.retrieveMACAddress(mac);
        // The length is given because the first byte is zero: without it the expected string would
        // end there and be empty.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(mac), 6), std::string("\x00\x1a\x2b\x3c\x4d\x5e", 6));
        EXPECT_NE(out.find("  MAC Address: 00 1A 2B 3C 4D 5E\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Current Image Store Ethernet MAC address: 00:1A:2B:3C:4D:5E\n"
                           "Enter new Image Store Ethernet MAC address(xx:xx:xx:xx:xx:xx)> "),
                  std::string::npos);
    }
    // Too few groups, a group too large for a byte, and one group too many. The memory is not
    // renewed between them, so a bad address that got stored would also fail the later rounds.
    for (const char* bad : {"00:1A:2B", "100:1:2:3:4:5", "00:1A:2B:3C:4D:5E:6F"}) {
        SCOPED_TRACE(bad);
        std::string out = run({"3", "5", bad});
        EXPECT_NE(out.find(std::string("\"") + bad + "\" is not valid MAC address\n"), std::string::npos) << out;
        uint8_t mac[6];
        gigabitStore.retrieveMACAddress(mac);
        EXPECT_EQ(mac[0], 0xFF);  // erased, unchanged
    }
}

TEST_F(IPConfigMenu, SetAllAndReadAll) {
    // Three addresses, one for each store, then a single gateway and mask that go to all three; 5
    // reads everything back.
    std::string out = run({"4", "10.0.0.5", "10.0.1.5", "10.0.2.5", "10.0.0.1", "255.255.255.0", "5"});
    for (int n = 0; n < 3; ++n) {
        // The store number is the third octet, so swapped stores would be noticed: store 2 must
        // hold 10.0.2.5.
        EXPECT_EQ(ip(n), addr(10, 0, n, 5));
        EXPECT_EQ(gateway(n), addr(10, 0, 0, 1));
        EXPECT_EQ(mask(n), addr(255, 255, 255, 0));
    }
    EXPECT_NE(out.find("Frame Main IP Network:\n  IP Address:  10.0.0.5\n"), std::string::npos);
    EXPECT_NE(out.find("Frame Gigabit IP Network:\n  IP Address:  10.0.2.5\n"), std::string::npos);

    reset();
    out = run({"4", "x", "5"});  // x ends the page at once
    EXPECT_EQ(ip(0), addr(1, 1, 1, 1));
    EXPECT_NE(out.find("Main Frame IP Network:\nIP address> x\n"), std::string::npos);
    // Looks for the entry prompt, not the display that 5 prints, where the address line is
    // indented and spelled "IP Address".
    EXPECT_EQ(out.find("Image Store IP Network:\nIP address"), std::string::npos);

    reset();
    // Empty entries keep the three addresses. Unlike "x", a refused gateway does not end the page:
    // the mask is still asked for and stored.
    out = run({"4", "", "", "", "nonsense", "255.255.0.0"});
    EXPECT_NE(out.find("Invalid Gateway IP address\n"), std::string::npos);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(gateway(n), addr(1, 1, 1, 2));
        EXPECT_EQ(mask(n), addr(255, 255, 0, 0));
    }
}

TEST(ConsolePages, DiskStatusAndInterrupts) {
    testsupport::TempDrive drive;
    // This is 2 to the power 31, one more than a signed 32-bit integer can hold, so the page must
    // carry the count in a wider or unsigned type.
    testsupport::SettingsGuard g{{"disk_free_bytes", "2147483648"}};
    CMenuTree tree;
    Script s;
    CConsoleIO io(Script::print, Script::read, Script::read, s.ctx(), 1, &tree);
    EXPECT_TRUE(diskStatusPage(&io, 0));
    EXPECT_EQ(s.out.rfind("Available = 2,147,483,648 Bytes.\nCapacity = ", 0), 0u) << s.out;
    std::string total, free;
    getDiskSpaceText("C:\\no such dir\\", &total, &free);
    EXPECT_EQ(total, "0 Bytes");
    // Null is accepted and is no exit; only a lone x in either case counts, not a word that begins
    // with one.
    EXPECT_EQ(isExitInput(nullptr), 0);
    EXPECT_EQ(isExitInput("X"), 1);
    EXPECT_EQ(isExitInput("xx"), 0);

    // The checks below match from the start of the output and count its lines, so the disk page's
    // text has to go first.
    s.out.clear();
    EXPECT_TRUE(interruptsPage(&io, 0));
    // The title, then the controller's line, its two run counts and one line
    // per source.
    EXPECT_EQ(s.out.rfind("Interrupt handler activity (see CInterruptCtrl)\nIRQ: ", 0), 0u) << s.out;
    EXPECT_EQ(std::count(s.out.begin(), s.out.end(), '\n'), 9) << s.out;
    for (const char* name : {"    Serial\n", "    VBI\n", "    Power Fail\n", "    XPT Over Temp\n",
                             "    DMA 0 Completion\n", "    DMA 1 Completion\n"})
        EXPECT_NE(s.out.find(name), std::string::npos) << name;
}

}  // namespace
