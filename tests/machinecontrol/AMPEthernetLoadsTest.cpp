// The AMP Ethernet client's loads, play range, steps, loop, recording,
// striping, copying and ganging against a channel model, in memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machinecontrol/amp/AMPClipName.h"
#include "peers/AmpEthernetMemory.h"

namespace {

using amptest::AmpEthernetMemory;
using amptest::hexOf;
using amptest::word;
using Texts = std::vector<std::string>;

// On the wire this is 05100000: two digits each for frames, seconds, minutes and hours, in that
// order.
constexpr uint32_t kTenSecondsFive = 10 * 30 + 5;  // 00:00:10:05 at 30

// The outer count covers the inner two-byte length as well as the name, so "news" gives A20E,
// 0006, 0004 and its four bytes.
std::string folderCommand(const std::string& folder) { return "A20E" + word(folder.size() + 2) + word(folder.size()) + hexOf(folder); }
std::string loadCommand(const std::string& clip) { return "4A14" + word(clip.size() + 2) + word(clip.size()) + hexOf(clip); }
// The data part that both time requests of the refresh, A217 and A225, share.
std::string timeRequests(const std::string& clip) {
    return word(clip.size() + 2) + word(clip.size()) + hexOf(clip);
}

class AmpEthernetLoads : public AmpEthernetMemory {
protected:
    // With no busy polls the first status request already reports completion, so each wait shows
    // up as exactly one 6120 command in the expected lists.
    void SetUp() override { model->busyPolls = 0; }
    // The end step's refresh: folder, clip and, with a clip, its times.
    static Texts refresh(const std::string& clip) {
        // The second A016 of a load comes from here; the first belongs to the name check that
        // follows the status wait.
        Texts r = {"A00F", "A016"};
        if (!clip.empty()) {
            r.push_back("A217" + timeRequests(clip));
            r.push_back("A225" + timeRequests(clip));
        }
        return r;
    }
};

TEST_F(AmpEthernetLoads, NamesSelectTheFolderAndLoadTheClipPart) {
    const std::string longName(250, 'x'), cut(199, 'x');
    // Only the first two parts of a name count: "a/b/c" selects folder a and loads b. A leading
    // slash is dropped, so "/story" names a folder and no clip, and like "news/" it stops after
    // the folder command. A clip of 250 characters is cut to 199.
    const struct {
        std::string name;
        Texts commands;
        bool armed;  // the end step ran
    } cases[] = {
        {"news/story", {folderCommand("news"), "612001", "4041", loadCommand("story"), "612003", "A016"}, true},
        {"story", {"4041", loadCommand("story"), "612003", "A016"}, true},
        {"a/b/c", {folderCommand("a"), "612001", "4041", loadCommand("b"), "612003", "A016"}, true},
        {longName, {"4041", loadCommand(cut), "612003", "A016"}, true},
        {"news/", {folderCommand("news"), "612001"}, false},
        {"/story", {folderCommand("story"), "612001"}, false},
    };
    for (const auto& c : cases) {
        model->folder.clear();
        client->setCurrentFolder("");
        // In point 7, out point 9 and field count 40 are markers: a load whose end step runs
        // replaces them with zeros, and one that stops after the folder must leave them alone.
        client->setArmed(7, 9, false, 2, 40);
        // Reading the sent commands also consumes them, so this call discards what came before and
        // the comparison below sees the load alone.
        sent();
        client->sendLoadClipToBeginning(c.name.c_str());
        Texts expected = c.commands;
        if (c.armed) {
            // The refresh asks about the clip as it was split and cut, not about the name passed
            // in; the long name therefore appears with 199 characters here too.
            const std::string clip = ampSplitClipName(c.name.c_str()).clip;
            for (const std::string& r : refresh(clip)) expected.push_back(r);
        }
        EXPECT_EQ(sent(), expected) << c.name.substr(0, 12);
        EXPECT_TRUE(client->clipReportEnabled()) << c.name.substr(0, 12);
        EXPECT_EQ(client->inPoint(), c.armed ? 0u : 7u) << c.name.substr(0, 12);
        EXPECT_EQ(client->outPoint(), c.armed ? 0u : 9u);
        EXPECT_EQ(client->cuePending(), c.armed);
        EXPECT_EQ(client->currentTimecode().mFieldCount, c.armed ? 0 : 40);
    }
    EXPECT_TRUE(client->posts().empty());
    // To a position: the lengths and the time in front of the name.
    sent();
    client->sendLoadClipToTime("ab", kTenSecondsFive);
    // Entry 0 is the 4041 that goes ahead of every load, so the load itself is entry 1. Its count
    // 0009 covers one byte for 0E, two for the name's length, four for the time and two for the
    // name.
    EXPECT_EQ(sent()[1], "4E1400090E0002051000006162");
    EXPECT_EQ(client->inPoint(), kTenSecondsFive);
    // The timecode counts fields, two to a frame: frame 305 is field 610.
    EXPECT_EQ(client->currentTimecode().mFieldCount, int32_t(2 * kTenSecondsFive));
}

TEST_F(AmpEthernetLoads, AWaitsOutcomeLeavesThePlayRangeArmedAndTheNameChecked) {
    amptest::SteppedFields fields;
    enum Outcome { kCompletes, kTimesOut, kPollFails, kAnotherClip, kOtherFolder };
    for (bool toTime : {true, false})
        for (Outcome outcome : {kCompletes, kTimesOut, kPollFails, kAnotherClip, kOtherFolder}) {
            const std::string what = std::to_string(toTime) + " " + std::to_string(outcome);
            // Each combination gets its own model, since the poll counter, queued replies and
            // folder of the last one would otherwise carry over. The client is made after it so
            // that it talks to the new model.
            model = std::make_shared<amptest::AmpChannelModel>();
            model->busyPolls = outcome == kTimesOut ? 1 << 30 : 0;
            // Poll 1 is the set folder's.
            model->failPollAt = outcome == kPollFails ? 2 : 0;
            if (outcome == kAnotherClip) model->loadsInstead = "other";
            client = make();
            client->fields = &fields;
            // Time passes only through pauses: ten fields each let the endless busy status run
            // into its timeout, while zero keeps the timeout out of the other outcomes.
            client->fieldsPerPause = outcome == kTimesOut ? 10 : 0;
            if (outcome == kOtherFolder) {
                // The queued answer serves the first A016, the name check. It holds the clip's
                // name without a folder, and is accepted although the client's folder was set to
                // "sport" before the load.
                model->queue("A016", "8216" + word(7) + word(5) + hexOf("story"));
                client->setCurrentFolder("sport");
            }
            amptest::RecordingReport texts;
            client->setReport(&texts);
            if (toTime)
                client->sendLoadClipToTime("news/story", kTenSecondsFive);
            else
                client->sendLoadClipToBeginning("news/story");
            const Texts commands = model->commands();
            // Two requests mean that both the name check and the refresh asked for the clip. After
            // a timeout or a failed poll the check is skipped and only the refresh's request
            // remains.
            const bool asked = std::count(commands.begin(), commands.end(), "A016") == 2;
            EXPECT_EQ(asked, outcome != kTimesOut && outcome != kPollFails) << what;
            // From here to the timer check the expectations are the same for all five outcomes:
            // once the load command has been sent, a failed wait or a wrong clip doesn't stop the
            // end step.
            EXPECT_TRUE(client->clipReportEnabled()) << what;
            EXPECT_TRUE(client->cuePending()) << what;
            EXPECT_EQ(client->inPoint(), toTime ? kTenSecondsFive : 0u) << what;
            EXPECT_FALSE(client->waitTimerPending()) << what;
            const std::string kind = toTime ? "Clip Time" : "Clip Begin";
            Texts posts, reports;
            // The wrong clip is the one outcome that is both posted and reported. A failed poll is
            // only reported, and a timeout passes silently.
            if (outcome == kAnotherClip) {
                posts = {"Error loading clip 'news/story'"};
                reports = {"4 AMP Ethernet Client (5): " + kind + " 3 - Error loading clip:'news/story'"};
            }
            if (outcome == kPollFails)
                reports = {std::string("4 AMP Ethernet Client (5): ") + (toTime ? "Status 1" : "Clip Status") +
                           " - Error executing command ErrNo:'-5'"};
            EXPECT_EQ(client->posts(), posts) << what;
            EXPECT_EQ(texts.texts(), reports) << what;
        }
    // The recording report of the last pass has gone out of scope, so the client is given the
    // fixture's own again.
    client->setReport(&report);
}

TEST_F(AmpEthernetLoads, ALoadThatCannotBeSentLeavesTheClipReportsOff) {
    const struct {
        bool toTime;
        const char* failing;
        const char* error;
    } cases[] = {
        {true, "4041", "Clip Time 1"},
        {true, "4E14", "Clip Time 2"},
        {false, "4041", "Clip Begin 1"},
        {false, "4A14", "Clip Begin 2"},
    };
    for (const auto& c : cases) {
        // The expected text must match the client's command digit for digit, as the model's queued
        // reply is tied to it. For "z" the count is 1 + 2 + 4 + 1 = 8 with a time and 2 + 1 = 3
        // without.
        const std::string command = std::string(c.failing) == "4041" ? "4041"
                                    : c.toTime                      ? "4E1400080E0001051000007a"
                                                                    : "4A140003000" "17a";
        model->queue(command, "");
        sent();
        if (c.toTime)
            client->sendLoadClipToTime("z", kTenSecondsFive);
        else
            client->sendLoadClipToBeginning("z");
        EXPECT_FALSE(client->clipReportEnabled()) << c.error;
        EXPECT_EQ(errors().back(), std::string("4 AMP Ethernet Client (5): ") + c.error +
                                       " - Error executing command ErrNo:'-5'");
        // The failing command is also the last one: no status wait, name check or refresh follows
        // it.
        EXPECT_EQ(sent().back(), command);
    }
    // No name: the clip reports off, nothing sent.
    client->sendLoadClipToBeginning("");
    EXPECT_TRUE(sent().empty());
    // The previous and next clip skip the name check.
    model->loadsInstead = "other";
    client->sendPreviousClip();
    client->sendNextClip();
    EXPECT_TRUE(client->posts().empty());
    // The load without a name left the reports off, so this shows that the previous and next clip
    // commands turn them on again.
    EXPECT_TRUE(client->clipReportEnabled());
}

TEST_F(AmpEthernetLoads, StepsCueFirstAtTheEndsOfAnArmedRange) {
    client->sendOutPreset(100);
    // Frame 100 is 3 seconds and 10 frames at 30, sent frames first as 10030000.
    EXPECT_EQ(sent(), (Texts{"441510030000", "612004"}));
    EXPECT_EQ(client->outPoint(), 100u);
    // A forward step cues first when the position is the last frame before the out point: 99 for
    // an out point of 100, but not 98. A reverse step does so on the in point itself: at 50, not
    // at 51. The cue goes to the current frame, so 99 is sent as 09030000, and its status is
    // awaited before the step.
    const struct {
        bool forward;
        uint32_t in, out;
        int32_t frame;
        Texts commands;
    } cases[] = {
        {true, 0, 100, 99, {"243109030000", "612003", "241100000002"}},
        {true, 0, 100, 98, {"241100000002"}},
        {false, 50, 0, 50, {"243120010000", "612003", "242100000002"}},
        {false, 50, 0, 51, {"242100000002"}},
        // An out preset at frame 0 switches the forward rule off.
        {true, 0, 0, 99, {"241100000002"}},
    };
    for (const auto& c : cases) {
        // The position is passed in fields, hence twice the frame.
        client->setArmed(c.in, c.out, true, 2, 2 * c.frame);
        if (c.out == 0 && c.forward) {
            client->sendOutPreset(0);
            // Taking the preset's commands here leaves only those of the step for the comparison
            // below.
            EXPECT_EQ(sent().front(), "441500000000");
        }
        if (c.forward)
            client->sendStepForward();
        else
            client->sendStepReverse();
        EXPECT_EQ(sent(), c.commands) << c.forward << " " << c.frame;
    }
    model->queue("241100000002", "");
    model->queue("242100000002", "");
    client->sendStepForward();
    client->sendStepReverse();
    const Texts e = errors();
    EXPECT_EQ(Texts(e.end() - 2, e.end()),
              (Texts{"4 AMP Ethernet Client (5): Step Fwd - Error executing command ErrNo:'-5'",
                     "4 AMP Ethernet Client (5): Setp Rev - Error executing command ErrNo:'-5'"}));
    // An out preset not answered leaves the out point.
    model->queue("441500030000", "");
    client->sendOutPreset(90);
    // The 0 was left by the last case of the table; the failed preset must not replace it with 90.
    EXPECT_EQ(client->outPoint(), 0u);
}

TEST_F(AmpEthernetLoads, LoopModeSendsOneOrZero) {
    trace = 0xC0;
    client->sendLoopMode(true);
    client->sendLoopMode(false);
    // The mode is the command's last byte, 01 for on and 00 for off, and no status wait follows.
    EXPECT_EQ(sent(), (Texts{"414201", "414200"}));
    EXPECT_EQ(report.texts(), (Texts{"2 AMP Ethernet Client (5): Set Loop Mode :ON.",
                                     "2 AMP Ethernet Client (5): Set Loop Mode :OFF."}));
}

TEST_F(AmpEthernetLoads, RecordingAndStriping) {
    const std::string digits = "05100000";
    client->sendRecordData("news/take1", kTenSecondsFive);
    // The count 000b is 11: four bytes of time, two of name length and five of name. The folder is
    // selected and awaited before the record command, as for a load.
    EXPECT_EQ(sent(), (Texts{folderCommand("news"), "612001", "4041", "AE02000b" + digits + "0005" + hexOf("take1"),
                             "612021"}));
    EXPECT_TRUE(client->clipReportEnabled());
    const std::string longName(250, 'r');
    client->sendRecordData(longName.c_str(), kTenSecondsFive);
    // Without a folder the record command is entry 1, after 4041. The name is cut to 199
    // characters, c7 in hex, which makes the count 4 + 2 + 199 = 205, or cd.
    EXPECT_EQ(sent()[1], "AE0200cd" + digits + "00c7" + hexOf(std::string(199, 'r')));
    client->sendRecordDuration(kTenSecondsFive);
    EXPECT_EQ(sent(), Texts{"A41D05100000"});
    client->sendStripeTimecode("ab", kTenSecondsFive);
    EXPECT_EQ(sent(), (Texts{"AA2D00090510000000026162", "612001"}));

    // A record whose status never completes: 300 fields, then the reports back on.
    amptest::SteppedFields fields;
    client->fields = &fields;
    // At ten fields a pause the 300 fields are over after some thirty pauses, with no real
    // waiting.
    client->fieldsPerPause = 10;
    model->busyPolls = 1 << 30;
    model->failPollAt = 0;
    const size_t before = report.texts().size();
    client->sendRecordData("take2", kTenSecondsFive);
    EXPECT_TRUE(client->clipReportEnabled());
    EXPECT_FALSE(client->waitTimerPending());
    // Running out of time is not reported as an error, unlike a command that fails.
    EXPECT_EQ(report.texts().size(), before);
    model->queue("4041", "");
    client->sendRecordData("take3", 0);
    // A failure at 4041 ends the recording before its wait, so the clip reports stay off, in
    // contrast to the timeout above.
    EXPECT_FALSE(client->clipReportEnabled());
    EXPECT_EQ(errors().back(), "4 AMP Ethernet Client (5): Record w Data - Error executing command ErrNo:'-5'");
}

// A copy within one folder: the folder, the copy command with the mode's
// letter and both clips, then the status until the server is no longer
// busy. Anything else sends nothing.
TEST_F(AmpEthernetLoads, CopyingAClipWithinItsFolder) {
    // One busy answer means every wait asks twice, which is why 612001 appears in pairs.
    model->busyPolls = 1;
    const Texts folder = {folderCommand("news"), "612001", "612001"};
    // Not answered, the copy has no status wait.
    auto copied = [&](const std::string& command, bool answered = true) {
        Texts all = folder;
        all.push_back(command);
        if (answered) all.insert(all.end(), {"612001", "612001"});
        return all;
    };
    const std::string refused = "Copy Clip - Error executing command ErrNo:'-6'";
    // Modes 0, 1 and 2 put the letters S, D and M (53, 44, 4d) in front of the clips; other modes
    // are refused with -6. A third name part and a leading slash are dropped, so "news/clip1/x"
    // copies clip1 and "/news/copy22" stays within news. Differing or absent folders and empty
    // clip names end the copy silently.
    const struct {
        const char* source;
        const char* destination;
        int mode;
        const char* reply;  // to the copy command; null: the model's
        Texts commands;
        std::string error;
    } cases[] = {
        {"news/a", "news/b", 0, nullptr, copied("AA19000800005301610162"), ""},
        {"news/a", "news/b", 1, nullptr, copied("AA19000800004401610162"), ""},
        {"news/a", "news/b", 2, nullptr, copied("AA19000800004d01610162"), ""},
        {"news/clip1/x", "/news/copy22", 0, nullptr,
         copied("AA19001100005305" + hexOf("clip1") + "06" + hexOf("copy22")), ""},
        {"news/a", "news/b", 0, "", copied("AA19000800005301610162", false),
         "Stripe Timecode - Error executing command ErrNo:'-5'"},
        {"news/a", "news/b", 3, nullptr, {}, refused},
        {"news/a", "news/b", -1, nullptr, {}, refused},
        {"news/a", "sport/b", 0, nullptr, {}, ""},
        {"news/a", "b", 0, nullptr, {}, ""},
        {"a", "b", 0, nullptr, {}, ""},
        {"news/", "news/b", 0, nullptr, {}, ""},
        {"news/a", "news/", 0, nullptr, {}, ""},
        {"news/a", "news/", 7, nullptr, {}, ""},
    };
    // The last case shows the order of the checks: mode 7 is invalid, yet the empty destination
    // clip ends the call first and no error is reported.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.destination + " " + std::to_string(c.mode));
        // Index 3 is the copy command, behind the three folder entries; a case that sets a reply
        // must therefore list its commands.
        if (c.reply) model->queue(c.commands.at(3), c.reply);
        amptest::RecordingReport texts;
        client->setReport(&texts);
        client->sendCopyClip(c.source, c.destination, c.mode);
        client->setReport(&report);
        EXPECT_EQ(sent(), c.commands);
        Texts expected;
        if (!c.error.empty()) expected.push_back("4 AMP Ethernet Client (5): " + c.error);
        EXPECT_EQ(texts.texts(), expected);
        EXPECT_FALSE(client->waitTimerPending());
    }
}

TEST_F(AmpEthernetLoads, GangIdentifiersConfirmedRefusedOrUnanswered) {
    amptest::SteppedFields fields;
    client->fields = &fields;
    client->fieldsPerPause = 10;
    // Joining sends the id with the top bit set, so 5 becomes 85, and is followed by A033 and
    // A034; leaving sends 00 and only A033. Ids above 127 are refused with -6 before anything is
    // sent.
    const struct {
        uint16_t id;
        const char* reply;  // to the gang command; null: the model's
        bool echo;
        Texts commands;
        bool supported;
        uint16_t mask;
        Texts posts;
        std::string error;
    } cases[] = {
        {5, nullptr, true, {"A13285", "A033", "A034"}, true, 5, {}, ""},
        // Leaving a gang leaves the supported flag as it was.
        {0, nullptr, true, {"A13200", "A033"}, false, 0, {}, ""},
        {5, "111201", true, {"A13285"}, false, 0, {"Ganging not supported on AMP Server"}, "Gang ID - Error executing command ErrNo:'-4'"},
        {5, "111200", true, {"A13285"}, false, 0, {"Ganging command returned NAK on AMP Server"},
         "Gang ID - Error executing command ErrNo:'-2'"},
        {5, nullptr, false, {}, false, 0, {"Ganging command not supported on AMP Server"}, "Gang ID - command timeout"},
        {200, nullptr, true, {}, false, 0, {}, "Gang ID - Error executing command ErrNo:'-6'"},
    };
    for (const auto& c : cases) {
        client = make();
        client->fields = &fields;
        client->fieldsPerPause = 10;
        // The model outlives each client here, so the count of commands already seen is moved to
        // its end.
        mSeen = model->commands().size();
        model->gangEcho = c.echo;
        model->gang = 0;
        if (c.reply) model->queue(c.id ? "A13285" : "A13200", c.reply);
        amptest::RecordingReport texts;
        client->setReport(&texts);
        client->sendGangId(c.id);
        const Texts commands = sent();
        // An empty list has two meanings: for id 200 nothing may be sent, while for the missing
        // echo the number of requests isn't fixed and only a minimum is checked next.
        if (!c.commands.empty() || c.id > 127) { EXPECT_EQ(commands, c.commands) << c.id << " " << c.error; }
        if (!c.echo) { EXPECT_GE(commands.size(), 6u) << "asked until the 60 fields passed"; }
        EXPECT_EQ(client->isGangingSupported(), c.supported) << c.id << " " << c.error;
        EXPECT_EQ(client->gangMask(), c.mask);
        EXPECT_EQ(client->posts(), c.posts) << c.error;
        Texts expected;
        if (!c.error.empty()) expected.push_back("4 AMP Ethernet Client (5): " + c.error);
        EXPECT_EQ(texts.texts(), expected);
        if (c.mask) { EXPECT_EQ(client->gangInfo(), 0xFFFF) << "not reported yet"; }
        client->setReport(&report);
    }
}

TEST_F(AmpEthernetLoads, TheStartSequenceEntersFifteenThenLeaves) {
    client->connect();
    // The sequence may still be running when connect() returns, so the test waits for its last
    // command, A02C; comparing sooner could see only part of the list.
    ASSERT_TRUE(amptest::waitFor([&] {
        const Texts c = model->commands();
        return !c.empty() && c.back() == "A02C";
    }));
    EXPECT_EQ(model->commands(), (Texts{"CRAT", "0011", "A1328f", "A033", "A034", "A13200", "A033", "A02C"}));
    // Gang 15 is entered as 8f just to learn whether the server supports ganging: the flag
    // survives the leave, while the mask returns to 0.
    EXPECT_TRUE(client->isGangingSupported());
    EXPECT_EQ(client->gangMask(), 0);
    client->close();
}

}  // namespace
