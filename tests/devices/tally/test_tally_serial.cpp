// The serial tally stream on a simulated UART: the channel table's take
// opens the port, each field's serial step queues its records and the
// "TallySerial" task writes them; the far end splits the stream by lead
// byte and checks what each field carried.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/SystemConfig.h"
#include "devices/serial/SerialChannels.h"
#include "devices/tally/FrameTallySerial.h"
#include "hal/InterruptCtrl.h"
#include "sim/FrameHardware.h"
#include "tests/devices/tally/TallyFixture.h"
#include "tests/support/SerialSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using tallytest::FakeHost;

constexpr int kChannel = 4;  // UART 2

struct NamedHost : FakeHost {
    std::map<uint16_t, std::string> own;
    void getSourceNames(uint16_t s, std::string& name, char (&l)[25], char (&sh)[20]) override {
        CSystemConfig::makeSourceNames(s, l, sh);
        auto it = own.find(s);
        name = it == own.end() ? std::string() : it->second;
    }
};

// One record or marker of the stream.
struct Record {
    std::vector<uint8_t> bytes;
    std::string kind() const {
        char text[8];
        std::snprintf(text, sizeof text, "%02X%02X", bytes[0], bytes[1]);
        return text;
    }
};

size_t recordLength(uint8_t lead) {
    switch (lead) {
        case 0xFD: return 2;
        case 0xF8: return 40;
        case 0xF9: return 14;
        case 0xFA: return 10;
        case 0xFB: return 12;
        case 0xFC: return 21;
        default: return 0;
    }
}

class TallySerial : public ::testing::Test {
protected:
    sim::FrameHardware hw;
    std::unique_ptr<CInterruptCtrl> ctrl;
    NamedHost host;
    std::unique_ptr<CFrameTallyMgr> mgr;
    testsupport::SerialSettings settings;
    std::vector<uint8_t> stream;

    void SetUp() override {
        tallytest::makeHostIfImages();
        hw.install();
        hw.fields.stopFreeRunning();
        testsupport::StdoutCapture out;
        ctrl.reset(new CInterruptCtrl());
        ctrl->init(0xA08E0410);
        configureSerialChannels(ctrl.get(), 0xA08F0080, 0xA08E0414, 0);
        mgr.reset(new CFrameTallyMgr(CDeviceID(kDIDTallyCalc, 0, 0), CFrameID(), &host));
        // The port's construction writes one byte of its own, once a process.
        static bool drained = false;
        if (!drained && getSerialPort(kChannel)) far().waitForBytes(1, std::chrono::seconds(30));
        drained = true;
        settings.sendTimeout = settings.recvTimeout = 30000;
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        mgr.reset();
    }
    uint32_t channelAction(int16_t action, CSerialPortSettings* s, int16_t channel, uint32_t dataType = 11) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = action;
        msg.mTargetDID = CDeviceID(kDIDTallyCalc, 0, 0);
        msg.mArg[1] = uint32_t(channel);
        msg.mCustomData = s;
        msg.mCustomDataType = dataType;
        return mgr->processMsg(msg);
    }
    sim::Uart16550::FarEnd& far() { return hw.uarts.uart(kChannel - 2).farEnd(); }
    // One field; the next waits until the task has taken everything queued
    // (a pulse that finds it writing is lost, as on the frame).
    void field() {
        mgr->fieldUpdate();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                if (mgr->getSerialStream().queuedMessages() == 0 && !mgr->getSerialStream().isFlushing()) return true;
                mgr->getSerialStream().pulse();
                return false;
            }));
    }
    // The records that came so far, parsed from the stream; waits until
    // `done` holds for them.
    std::vector<Record> mRecords;
    size_t mParsed = 0;
    template <typename Done>
    const std::vector<Record>& collect(Done done) {
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                const std::vector<uint8_t> more = far().read();
                stream.insert(stream.end(), more.begin(), more.end());
                while (mParsed < stream.size()) {
                    const size_t n = recordLength(stream[mParsed]);
                    if (n == 0) {
                        std::string dump;
                        for (size_t i = mParsed; i < stream.size() && i < mParsed + 24; ++i)
                            dump += " " + std::to_string(stream[i]);
                        ADD_FAILURE() << "a lead byte no record has, at " << mParsed << ":" << dump;
                        return true;
                    }
                    if (mParsed + n > stream.size()) break;
                    mRecords.push_back({std::vector<uint8_t>(stream.begin() + long(mParsed),
                                                             stream.begin() + long(mParsed + n))});
                    mParsed += n;
                }
                return done(mRecords);
            }))
            << mRecords.size() << " records";
        return mRecords;
    }
    const std::vector<Record>& records(size_t count) {
        return collect([count](const std::vector<Record>& rs) { return rs.size() >= count; });
    }
    static std::string kinds(const std::vector<Record>& rs, size_t from, size_t n) {
        std::string s;
        for (size_t i = from; i < from + n && i < rs.size(); ++i) s += (s.empty() ? "" : " ") + rs[i].kind();
        return s;
    }
};

TEST_F(TallySerial, EachFieldCarriesItsChangedRecordsRefreshAndNames) {
    settings.baud = 4;  // row 3: refresh and names every 5 fields
    ASSERT_EQ(channelAction(0, &settings, kChannel), uint32_t(kIOCSuccess));
    ASSERT_TRUE(mgr->getSerialStream().isPortOpen());
    EXPECT_FALSE(mgr->openSerialTally(&settings, kChannel));
    for (int f = 0; f < 7; ++f) field();
    // Field 1: the start markers, the first changed M/E, the external DPM,
    // the still store and the first output group, the refresh (M/E 1), its
    // end marker and three names. Fields 2 to 5: the next M/E and output
    // group each, each with an end marker. Field 6: the last group, the
    // refresh of M/E 2 and names 4 to 6. Field 7: nothing changed, none due.
    const std::vector<Record> rs = records(30);
    EXPECT_EQ(kinds(rs, 0, 12), "FDF1 FDF1 FDF1 F8F1 F9F1 FAF1 FBF1 F8F1 FDF2 FCF1 FCF1 FCF1");
    EXPECT_EQ(kinds(rs, 12, 12), "F8F2 FBF2 FDF2 F8F3 FBF3 FDF2 F8F4 FBF4 FDF2 F8F5 FBF5 FDF2");
    EXPECT_EQ(kinds(rs, 24, 6), "FBF6 F8F2 FDF2 FCF1 FCF1 FCF1");
    EXPECT_EQ(rs.size(), 30u);
    EXPECT_EQ(rs[9].bytes[2], 1);
    EXPECT_EQ(rs[29].bytes[2], 6);
    // A quiet field without a refresh: no end marker.
    EXPECT_EQ(far().read().size(), 0u);

    // Closing and opening again does not repeat the start markers.
    ASSERT_EQ(channelAction(1, nullptr, -1), uint32_t(kIOCSuccess));
    EXPECT_FALSE(mgr->getSerialStream().isPortOpen());
    EXPECT_FALSE(mgr->closeSerialTally());
    ASSERT_EQ(channelAction(0, &settings, kChannel), uint32_t(kIOCSuccess));
    for (int f = 0; f < 4; ++f) field();  // fields 8 to 11: the refresh of field 11
    const std::vector<Record>& again = records(rs.size() + 1);
    ASSERT_GT(again.size(), rs.size());
    EXPECT_EQ(kinds(again, rs.size(), 2), "F8F3 FDF2");
}

TEST_F(TallySerial, NamesCycleWithTheirOwnOrDefaultTexts) {
    settings.baud = 7;  // row 0: every 2 fields
    host.own[2] = "Camera Two On The Left";
    ASSERT_EQ(channelAction(0, &settings, kChannel), uint32_t(kIOCSuccess));
    for (int f = 0; f < 2 * 49 + 1; ++f) field();
    std::vector<Record> names;
    collect([&](const std::vector<Record>& rs) {
        names.clear();
        for (const Record& r : rs)
            if (r.kind() == "FCF1") names.push_back(r);
        return names.size() >= 150;
    });
    ASSERT_EQ(names.size(), 150u);
    auto text = [](const Record& r, int from, int n) {
        return std::string(r.bytes.begin() + from, r.bytes.begin() + from + n);
    };
    EXPECT_EQ(text(names[1], 3, 12), "Camera Two O");
    EXPECT_EQ(text(names[100], 3, 12), std::string("M/E 1 PvwA\0\0", 12));
    EXPECT_EQ(text(names[100], 15, 6), std::string("M1pA\0\0", 6));
    EXPECT_EQ(names[100].bytes[2], 101);
    EXPECT_EQ(names[145].bytes[2], 146);
    EXPECT_EQ(names[146].bytes[2], 1);
}

TEST_F(TallySerial, RefusedOpensAndActions) {
    struct Case {
        uint16_t baud;
        int16_t channel;
    } refused[] = {{1, kChannel}, {8, kChannel}, {4, 1}, {4, 10}};
    testsupport::StdoutCapture out;
    for (const Case& c : refused) {
        settings.baud = c.baud;
        EXPECT_EQ(mgr->getSerialStream().open(&settings, c.channel), -4) << c.baud << " " << c.channel;
        EXPECT_FALSE(mgr->getSerialStream().isPortOpen());
    }
    EXPECT_EQ(mgr->getSerialStream().close(), -1);
    settings.baud = 4;
    // Without data, or data of another type: answered, nothing opened.
    EXPECT_EQ(channelAction(0, nullptr, kChannel), uint32_t(kIOCSuccess));
    EXPECT_EQ(channelAction(0, &settings, kChannel, 3), uint32_t(kIOCSuccess));
    EXPECT_FALSE(mgr->getSerialStream().isPortOpen());
    EXPECT_EQ(channelAction(2, nullptr, kChannel), uint32_t(kIOCOpTypeNotSupported));
}

// A settings change stops and restarts the task around it, and the new baud
// rate brings its own pacing. The restart waits 60 ms for the task to confirm
// its start: on a busy host that wait may end first, and the product then
// says so while the task runs on. The line may come or not; nothing else
// "could not be" may.
TEST_F(TallySerial, ASettingsChangeRestartsTheTaskWithTheNewPacing) {
    static const std::string kLateRestart =
        "CFrameTallySerial::portRestartedAfterParamUpdate:  Serial tally task could not be restarted\n";
    settings.baud = 7;
    ASSERT_EQ(channelAction(0, &settings, kChannel), uint32_t(kIOCSuccess));
    EXPECT_EQ(mgr->getSerialStream().getPacingRow(), 0u);
    settings.baud = 2;
    testsupport::StdoutCapture out;
    ASSERT_NE(settings.notify, nullptr);
    settings.notify->settingsChanged();
    std::string text = out.text();
    const size_t late = text.find(kLateRestart);
    if (late != std::string::npos) text.erase(late, kLateRestart.size());
    EXPECT_EQ(text.find("could not be"), std::string::npos) << out.text();
    EXPECT_TRUE(mgr->getSerialStream().isPortOpen());
    EXPECT_TRUE(mgr->getSerialStream().isRunning());
    EXPECT_EQ(mgr->getSerialStream().getPacingRow(), 5u);
    EXPECT_EQ(mgr->getSerialStream().getFieldBudget(), 229);
    // The stream still flows after the restart.
    field();
    EXPECT_FALSE(records(1).empty());
    EXPECT_EQ(mRecords.front().kind(), "FDF1");
}

// The manager's end stops its task: the stop reaches a task that waits for
// the field's pulse.
TEST_F(TallySerial, TheTaskStopsWhenAsked) {
    CFrameTallySerial& serial = mgr->getSerialStream();
    ASSERT_TRUE(testsupport::waitUntil([&] { return serial.isRunning(); }));
    testsupport::StdoutCapture out;
    EXPECT_TRUE(serial.stopAndWait());
    EXPECT_TRUE(serial.waitUntilEnded(30000));
}

}  // namespace
