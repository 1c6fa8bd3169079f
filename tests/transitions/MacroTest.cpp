/*
 * Checks how one macro is kept as a text file: two header lines, then one line of hexadecimal
 * numbers per step. Recording goes from startNewRecording() or openForAppend() through
 * writeStepLine() and appendMacroSteps() to closeMacro(), playback from openForReading() through
 * readNextStep() to closeMacro(). The tests write files directly and compare what the macro
 * reports, or let the macro write and compare the bytes. Opening a file for reading is also what
 * gives a macro the name and size of a file written behind its back, so many tests open and close
 * first. The later tests block or kill replacements and expect the old file, or the new one,
 * complete.
 */
#include "transitions/Macro.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "nv/PIData.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/fileapi.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestSupport.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

// The same folder the macros reach as C:\NV\suite1\macros, written relative to the temporary
// drive.
constexpr const char* kDir = "NV/suite1/macros/";
// Kind 7 with b, that is 11, payload bytes. The bytes 0 7c are event 124, 77 0 0 0 is the device
// ID 0x77000000, and the last three, 0 1e 2, are the event's data.
const std::string kStep = "7 b 0 7c 0 0 77 0 0 0 0 1e 2\n";

class MacroFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(makeDirectoryPath("C:\\NV\\suite1\\macros"));
        // The index in the device ID selects the file: macros[0] is bound to macro001.nva.
        for (int i = 0; i < 3; ++i) macros[i].bindMacro(nullptr, nullptr, CDeviceID(kDIDMacroMgr, 0, 0, uint32_t(i), 0));
    }
    std::string file(int n) const { return drive.read(kDir + name(n)); }
    void write(int n, const std::string& text) const { drive.write(kDir + name(n), text); }
    static std::string name(int n) {
        char text[32];
        std::snprintf(text, sizeof text, "macro%03d.nva", n + 1);
        return text;
    }

    // Declared before the macros, so the drive outlives them.
    testsupport::TempDrive drive;
    CMacro macros[3];
};

TEST_F(MacroFile, RecordingWritesTheFormatAndPlaybackReadsTheEventBack) {
    CMacro& m = macros[0];
    EXPECT_EQ(m.getMacroPath(), "C:\\NV\\suite1\\macros\\macro001.nva");
    ASSERT_TRUE(m.startNewRecording());
    const uint8_t payload[] = {0, 0x7c, 0, 0, 0x77, 0, 0, 0, 0, 0x1e, 2};
    m.writeStepLine(7, sizeof payload, payload);
    m.closeMacro();
    EXPECT_EQ(file(0), "#MACRO:V1\nM001\n" + kStep);
    EXPECT_EQ(m.getSize(), file(0).size());
    // "#MACRO:V1" and "M001" with their line ends: 10 + 5 = 15 bytes.
    EXPECT_EQ(m.getHeaderLength(), 15u);

    ASSERT_TRUE(m.openForReading());
    uint32_t kind = 0;
    std::unique_ptr<CpiData> data;
    ASSERT_TRUE(m.readNextStep(kind, data));
    EXPECT_EQ(kind, 7u);
    auto* event = dynamic_cast<CpiEventData*>(data.get());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->mEventID, 124);
    EXPECT_EQ(event->mDeviceID.getIDValue(), 0x77000000u);
    ASSERT_EQ(event->getDataSize(), 3u);
    EXPECT_EQ(event->getData()[1], 0x1e);
    // The end of the file is reported as false, the same result as for a step that cannot be
    // parsed.
    EXPECT_FALSE(m.readNextStep(kind, data));
    m.closeMacro();
}

TEST_F(MacroFile, HeaderRules) {
    // The version digit is not checked, but the word before it must be exact. Carriage returns are
    // stripped and names are cut to 99 characters. A refused file reports an empty name and size
    // 0, even if it has content.
    struct Case {
        std::string text;
        bool valid;
        std::string name;
    } cases[] = {
        {"#MACRO:V7\nSeven\n" + kStep, true, "Seven"},
        {"#MACR:V1\nShort\n" + kStep, false, ""},
        {"#MACRO:V1\r\nDos\r\n" + kStep, true, "Dos"},
        {"#MACRO:V1\n" + std::string(150, 'n') + "\n" + kStep, true, std::string(99, 'n')},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        write(0, c.text);
        CMacro& m = macros[0];
        EXPECT_EQ(m.openForReading(), c.valid) << c.text;
        EXPECT_EQ(m.getName(), c.name);
        EXPECT_EQ(m.getSize(), c.valid ? c.text.size() : 0u);
        if (c.valid) {
            // The rest of an over-long name line is no step.
            uint32_t kind = 0;
            std::unique_ptr<CpiData> data;
            // A reader that stopped after 99 characters of the long name would take the remaining
            // 51 as the next line and fail here.
            EXPECT_TRUE(m.readNextStep(kind, data));
            EXPECT_EQ(kind, 7u);
        }
        m.closeMacro();
        EXPECT_EQ(file(0), c.text) << "the file is left as it was";
    }
}

TEST_F(MacroFile, HostileStepsAreSkippedOrZeroFilled) {
    // The first four lines are skipped whole: 10001 is 65537, one above the limit, and the long
    // count does not fit a number. In the fifth, 1ff stops the byte list after the first 0 and the
    // rest is zero-filled, so it still comes back as a step, with event 0.
    write(0, "#MACRO:V1\nx\n"
             "5 3 1 2 3\n"          // other kind
             "7 0\n"                // count 0
             "7 10001 1\n"          // count above 65536
             "3 ffffffffffffffffffff 1\n"
             "7 3 0 1ff\n"          // a number above ff ends the bytes
             "7 c 0 7c 0 0 77");   // short at the end: zero-filled
    CMacro& m = macros[0];
    ASSERT_TRUE(m.openForReading());
    uint32_t kind = 0;
    std::unique_ptr<CpiData> data;
    ASSERT_TRUE(m.readNextStep(kind, data));
    auto* event = dynamic_cast<CpiEventData*>(data.get());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->mEventID, 0);
    ASSERT_TRUE(m.readNextStep(kind, data));
    event = dynamic_cast<CpiEventData*>(data.get());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->mEventID, 124);
    EXPECT_EQ(event->mDeviceID.getIDValue(), 0x77000000u);
    // The count c promises 12 bytes and 5 are there. Eight go to the identifiers, so four data
    // bytes remain, all zero-filled.
    EXPECT_EQ(event->getDataSize(), 4u);
    EXPECT_EQ(event->getData()[0], 0);
    EXPECT_FALSE(m.readNextStep(kind, data));
    m.closeMacro();

    // Unlike a skipped step, text that is no number ends playback: the valid step after it is not
    // reached.
    write(0, "#MACRO:V1\nx\nzz 3\n" + kStep);
    ASSERT_TRUE(m.openForReading());
    EXPECT_FALSE(m.readNextStep(kind, data)) << "fields that are no numbers end the playback";
    m.closeMacro();
}

TEST_F(MacroFile, RenameRewritesOnlyTheNameLine) {
    const std::string steps = kStep + "3 4 1 2 3 4\n";
    write(0, "#MACRO:V1\nOld\n" + steps);
    CMacro& m = macros[0];
    // Opening once makes the macro read the name and size of the file written above, so the rename
    // starts from known values.
    ASSERT_TRUE(m.openForReading());
    m.closeMacro();
    CPISetData set(kPIDMacroName, 0, kSetCmdAbs, true);
    set.setString("A much longer name");
    // Setting the name parameter is enough to rewrite the file; the steps behind the name line
    // must come through unchanged although the header grows.
    m.getNameParam().setAbs(&set);
    EXPECT_EQ(file(0), "#MACRO:V1\nA much longer name\n" + steps);
    EXPECT_EQ(m.getSize(), file(0).size());
    // Reading a missing file gives an empty string, so this shows that no working file is left
    // behind.
    EXPECT_EQ(drive.read(kDir + std::string("macro001.nvX")), "");
}

TEST_F(MacroFile, NamesWithLineEndsOrTooLongStayOneLine) {
    CMacro& m = macros[0];
    // If the line end were kept, the text after it would be a well-formed step and would be
    // played.
    m.getNameParam().setMacroName("Evil\n7 b 0 7c 0 0 77 0 0 0 0 1e 2");
    ASSERT_TRUE(m.startNewRecording());
    m.closeMacro();
    macros[1].getNameParam().setMacroName(std::string(150, 'L'));
    ASSERT_TRUE(macros[1].startNewRecording());
    macros[1].closeMacro();

    ASSERT_TRUE(m.openForReading());
    uint32_t kind = 0;
    std::unique_ptr<CpiData> data;
    EXPECT_FALSE(m.readNextStep(kind, data)) << "no step hides in the name";
    EXPECT_EQ(m.getName(), "Evil7 b 0 7c 0 0 77 0 0 0 0 1e 2");
    m.closeMacro();
    ASSERT_TRUE(macros[1].openForReading());
    // Writing cuts a name to 98 characters, one fewer than the 99 that reading accepts, so a
    // written name is read back whole.
    EXPECT_EQ(macros[1].getName(), std::string(98, 'L'));
    EXPECT_FALSE(macros[1].readNextStep(kind, data));
    macros[1].closeMacro();
}

TEST_F(MacroFile, CopySwapAndClear) {
    write(0, "#MACRO:V1\nA\n" + kStep);
    write(1, "#MACRO:V1\nB\n3 1 0\n4 1 0\n");
    // Loads names and sizes from the files, which the swap and the copies then have to carry over.
    for (CMacro& m : macros)
        if (m.openForReading()) m.closeMacro();
    const std::string a = file(0), b = file(1);

    macros[1].swapMacroFiles(macros[0]);
    EXPECT_EQ(file(0), b);
    EXPECT_EQ(file(1), a);
    EXPECT_EQ(macros[0].getName(), "B");
    EXPECT_EQ(macros[1].getSize(), a.size());
    // The swap goes through a temporary file named after the macro it is called on, here macro002,
    // and has to remove it.
    EXPECT_EQ(drive.read(kDir + std::string("macro002.tmp")), "");

    macros[2].copyMacroFrom(macros[1]);
    EXPECT_EQ(file(2), a);
    EXPECT_EQ(macros[2].getName(), "A");

    macros[2].clearMacro();
    EXPECT_EQ(file(2), "");
    EXPECT_EQ(macros[2].getSize(), 0u);
    EXPECT_EQ(macros[2].getName(), "");
    macros[0].copyMacroFrom(macros[2]);
    EXPECT_EQ(file(0), "") << "copying an empty macro empties the destination";
}

TEST_F(MacroFile, AppendStepsAndTheFullMark) {
    write(1, "#MACRO:V1\nB\n3 1 0\n");
    ASSERT_TRUE(macros[1].openForReading());
    macros[1].closeMacro();
    CMacro& m = macros[0];
    ASSERT_TRUE(m.startNewRecording());
    // Only the source's steps are added; its header stays out, so the result keeps a single header
    // with its own name.
    m.appendMacroSteps(macros[1]);
    m.closeMacro();
    EXPECT_EQ(file(0), "#MACRO:V1\nM001\n3 1 0\n");

    // A source that claims 4 MiB of steps marks the recording full.
    ASSERT_TRUE(m.openForAppend());
    // Raises the size kept in memory without touching the file, so steps of exactly the limit are
    // claimed while the real file stays small. The append must then mark the recording full and
    // add nothing.
    macros[1].getSizeParam().set(kMacroStepLimit + macros[1].getHeaderLength());
    m.appendMacroSteps(macros[1]);
    EXPECT_TRUE(m.isFull());
    m.closeMacro();
    EXPECT_EQ(file(0), "#MACRO:V1\nM001\n3 1 0\n");
}

TEST_F(MacroFile, QueuedStepsReachTheFileInOrderBeforeAnInsertAndTheClose) {
    // Many small steps, an inserted macro between them, more large steps
    // than the writer's queue holds at once (the recording waits for it),
    // and a close right after the last: every line, in order.
    CMacro& source = macros[1];
    ASSERT_TRUE(source.startNewRecording());
    const uint8_t inserted[] = {0x10, 0x0F, 0xFF};
    source.writeStepLine(3, sizeof inserted, inserted);
    source.closeMacro();
    const std::string insertedLine = "3 3 10 f ff\n";
    ASSERT_EQ(file(1), "#MACRO:V1\nM002\n" + insertedLine);

    CMacro& m = macros[0];
    ASSERT_TRUE(m.startNewRecording());
    std::string expected = "#MACRO:V1\nM001\n";
    // Builds the expected text separately from the macro: kinds alternate between 3 and 4, lengths
    // run from 1 to 20 and byte values shift with i, so a line out of place or cut short shows up
    // in the comparison.
    auto record = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            uint8_t bytes[20];
            const uint32_t count = 1 + uint32_t(i % 20);
            char part[16];
            std::snprintf(part, sizeof part, "%x %x", 3 + i % 2, count);
            expected += part;
            for (uint32_t j = 0; j < count; ++j) {
                bytes[j] = uint8_t(i * 7 + int(j));
                std::snprintf(part, sizeof part, " %x", bytes[j]);
                expected += part;
            }
            expected += "\n";
            m.writeStepLine(3 + uint32_t(i % 2), count, bytes);
        }
    };
    record(0, 30000);
    // The inserted steps must land between step 29999 and step 30000, so the queued lines have to
    // be written out before the source is copied in.
    m.appendMacroSteps(source);
    expected += insertedLine;
    record(30000, 40000);
    std::vector<uint8_t> large(40000);
    for (int i = 0; i < 20; ++i) {
        // Values below 16 take one digit, so a line is 6 + 40000 * 2 + 1 = 80007 characters.
        // Twenty of them add about 1.6 MB.
        for (size_t j = 0; j < large.size(); ++j) large[j] = uint8_t((i + j) % 16);
        m.writeStepLine(3, uint32_t(large.size()), large.data());
        expected += "3 9c40";
        for (uint8_t b : large) expected += std::string(" ") + "0123456789abcdef"[b];
        expected += "\n";
    }
    // Checked before the close as well: the size already counts steps that may still be in the
    // queue.
    EXPECT_EQ(m.getSize(), expected.size());
    m.closeMacro();
    EXPECT_EQ(file(0), expected);
    EXPECT_EQ(m.getSize(), expected.size());
}

TEST_F(MacroFile, StreamFormRoundTrip) {
    write(0, "#MACRO:V1\r\nStream\n" + kStep);
    CMacro& m = macros[0];
    ASSERT_TRUE(m.openForReading());
    m.closeMacro();
    std::stringstream text;
    EXPECT_TRUE(m.doSave(text));
    // Saving copies the file as it is, carriage return included, and adds the end mark. It is
    // loading that drops the carriage return.
    EXPECT_EQ(text.str(), "#MACRO:V1\r\nStream\n" + kStep + "#END\n");
    text.str(text.str() + "next line\n");
    ASSERT_TRUE(macros[1].doLoad(text));
    EXPECT_EQ(file(1), "#MACRO:V1\nStream\n" + kStep) << "byte for byte, minus CR";
    std::string rest;
    std::getline(text, rest);
    // Loading consumes the end mark and its line end and nothing more, so the next reader of a
    // shared stream starts at its own line.
    EXPECT_EQ(rest, "next line");

    std::stringstream unended("#MACRO:V1\nCut\n3 1 0\n4 1 abc");
    // A missing end mark does not make the load fail, but the last three characters before the end
    // of the stream, here abc, are not written.
    ASSERT_TRUE(macros[2].doLoad(unended));
    EXPECT_EQ(file(2), "#MACRO:V1\nCut\n3 1 0\n4 1 ") << "the last three characters are lost";

    testsupport::StdoutCapture capture;
    macros[2].clearMacro();
    std::stringstream out;
    EXPECT_FALSE(macros[2].doSave(out));
    // Even a failed save writes the end mark, so whoever loads the stream still finds where this
    // macro stops.
    EXPECT_EQ(out.str(), "#END\n");
    EXPECT_NE(capture.text().find("Error:CMacro::doSave() failed to open file C:\\NV\\suite1\\macros\\macro003.nva\n"),
              std::string::npos);
}

}  // namespace

namespace {

TEST_F(MacroFile, AFailedSwapCopyLosesNeitherMacro) {
    write(0, "#MACRO:V1\nA\n" + kStep);
    write(1, "#MACRO:V1\nB\n3 1 0\n");
    for (CMacro& m : macros)
        if (m.openForReading()) m.closeMacro();
    const std::string a = file(0), b = file(1);
    // A folder in the place of a file the swap writes makes that write
    // fail: the temporary copy, then the new macro002, then the new
    // macro001 (written through a file beside it).
    for (const char* blocked : {"macro002.tmp", "macro002.nva.~nv", "macro001.nva.~nv"}) {
        SCOPED_TRACE(blocked);
        const std::string folder = "C:\\NV\\suite1\\macros\\" + std::string(blocked);
        ASSERT_TRUE(makeDirectoryPath(folder));
        macros[1].swapMacroFiles(macros[0]);
        EXPECT_EQ(file(0), a);
        EXPECT_EQ(file(1), b);
        EXPECT_EQ(macros[0].getName(), "A");
        EXPECT_EQ(macros[1].getName(), "B");
        // Windows removes only an empty folder, so this also shows that the swap put nothing in
        // it. It clears the way for the next case.
        ASSERT_TRUE(RemoveDirectoryA(folder.c_str()));
    }
    EXPECT_EQ(drive.read(kDir + std::string("macro002.tmp")), "");
}

}  // namespace

namespace {

// Every way a macro file is replaced, killed at any moment, leaves each
// macro file old or new, whole.
TEST_F(MacroFile, KilledReplacementsLeaveEveryMacroWhole) {
    CMacro more[7];
    // more[k] is macro index k + 3, so more[0] is macro004 and more[6] is macro010.
    for (int i = 0; i < 7; ++i) more[i].bindMacro(nullptr, nullptr, CDeviceID(kDIDMacroMgr, 0, 0, uint32_t(i + 3), 0));
    std::string steps[2];
    for (int i = 0; i < 8000; ++i) {
        // kStep is 29 characters, so this content is 232,000 bytes and the other 96,000. A mix of
        // the two versions differs in length as well as in content.
        steps[0] += kStep;
        steps[1] += "3 4 1 2 3 4\n";
    }
    // Reads the header again, since the file may no longer match what the macro in memory last
    // knew.
    const auto refresh = [](CMacro& m) {
        if (m.openForReading()) m.closeMacro();
    };
    // Macros 4 to 10 on the drive; 6 and 7 are copied into 8, 9 and 10 swap.
    write(3, "#MACRO:V1\nRenamed\n" + steps[0]);
    write(5, "#MACRO:V1\nCopied A\n" + steps[0]);
    write(6, "#MACRO:V1\nCopied B\n" + steps[1]);
    write(8, "#MACRO:V1\nSwapped A\n" + steps[0]);
    write(9, "#MACRO:V1\nSwapped B\n" + steps[1]);
    for (CMacro& m : more) refresh(m);
    CMacro recorded;
    recorded.bindMacro(nullptr, nullptr, CDeviceID(kDIDMacroMgr, 0, 0, 10u, 0));

    // Each entry has a label, the files it may change, and a function that performs one
    // replacement for a given version and reports whether it worked.
    const testsupport::StoredFileKind kinds[] = {
        {"rename", {kDir + name(3)}, [&](int version) {
             CPISetData set(kPIDMacroName, 0, kSetCmdAbs, true);
             set.setString(version == 0 ? "First name" : "Second, longer name");
             more[0].getNameParam().setAbs(&set);
             // Equal names mean that the new one has reached the file; after a failed rewrite the
             // stored name stays the old one.
             return more[0].getName() == more[0].getStoredName();
         }},
        {"load", {kDir + name(4)}, [&](int version) {
             std::stringstream text("#MACRO:V1\nLoaded\n" + steps[version] + "#END\n");
             return more[1].doLoad(text);
         }},
        {"copy", {kDir + name(7)}, [&](int version) {
             more[4].copyMacroFrom(more[2 + version]);
             // copyMacroFrom() is not asked for a result, so success is judged by the size. The
             // two sources differ in length.
             return more[4].getSize() == more[2 + version].getSize();
         }},
        {"swap", {kDir + name(8), kDir + name(9)}, [&](int) {
             more[5].swapMacroFiles(more[6]);
             return true;
         }},
        // A recording, new or appended to the macro so far, killed while
        // its steps go out.
        {"record", {kDir + name(10)}, [&](int version) {
             CMacro& m = recorded;
             // Version 0 replaces the macro, version 1 continues it, so the old state to be
             // preserved is the earlier recording in full.
             if (!(version == 0 ? m.startNewRecording() : m.openForAppend())) return false;
             const uint8_t payload[] = {0, 0x7c, 0, 0, 0x77, 0, 0, 0, 0, 0x1e, 2};
             for (int i = 0; i < 3000; ++i) m.writeStepLine(7, sizeof payload, payload);
             m.closeMacro();
             // 3000 steps of 29 bytes are 87,000; the header makes the size greater than that.
             return m.getSize() > 3000 * kStep.size();
         }},
    };
    unsigned seed = 7;
    for (const testsupport::StoredFileKind& kind : kinds) {
        // The seed grows with each kind, so every kind runs with a different one.
        testsupport::expectKillsLeaveOldOrNew(drive, kind, {60, 200, 5, seed++});
        for (CMacro& m : more) refresh(m);
        refresh(recorded);
    }
}

// A rename or a copy whose new file cannot be written in full keeps the old
// file and what the macro knows of it.
TEST_F(MacroFile, AFailedRenameOrCopyKeepsTheOldFile) {
    write(0, "#MACRO:V1\nA\n" + kStep);
    write(1, "#MACRO:V1\nB\n3 1 0\n");
    for (CMacro& m : macros)
        if (m.openForReading()) m.closeMacro();
    const std::string a = file(0);
    // A folder takes the place of the file the new content is written to, so neither the rename
    // nor the copy below can begin writing.
    ASSERT_TRUE(makeDirectoryPath("C:\\NV\\suite1\\macros\\macro001.nva.~nv"));
    CPISetData set(kPIDMacroName, 0, kSetCmdAbs, true);
    set.setString("Renamed");
    macros[0].getNameParam().setAbs(&set);
    EXPECT_FALSE(macros[0].rewriteNameLine());
    EXPECT_EQ(file(0), a);
    // The stored name follows the file, not the requested name, and the size likewise stays that
    // of the old file.
    EXPECT_EQ(macros[0].getStoredName(), "A");
    EXPECT_EQ(macros[0].getSize(), a.size());
    // The destination is still blocked, so the copy fails as well and macro001 keeps its own steps
    // and name rather than being emptied.
    macros[0].copyMacroFrom(macros[1]);
    EXPECT_EQ(file(0), a);
    EXPECT_EQ(macros[0].getStoredName(), "A");
}

}  // namespace
