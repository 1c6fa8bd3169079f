// The keyer's copy/swap text and its message processing, in the resource
// manager's tree.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamTemplates.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "sim/FrameHardware.h"
#include "tests/features/me/KeyerTestSupport.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Keeps the custom actions sent to matte generators instead of delivering
// them.
class MatteRoot : public CSysResourceMgr {
public:
    // The top byte of a device ID tells its kind. Messages for other kinds go on to the real
    // manager, so the tree works as usual, and a kept message is answered with success so that its
    // sender carries on.
    uint32_t deliver(CFrameMsg& msg) override {
        if ((msg.mTargetDID.getIDValue() >> 24) != kDIDMEKeyerMatte) return CSysResourceMgr::deliver(msg);
        mSent.push_back(msg);
        return kIOCSuccess;
    }
    std::vector<CFrameMsg> mSent;
};

class TestME : public CFrFeatureME {
public:
    // The M/E number goes into the low bits of the ID: M/E 1 becomes 0x02000001.
    explicit TestME(uint32_t me) : CFrFeatureME(CDeviceID(0x02000000u | me), CFrameID()) {}
};

using teregtest::StreamTarget;

// Builds one M/E with its keyers under a resource manager on simulated hardware. The static
// helpers call a keyer's text methods directly, and the tests further down reach the same methods
// through processMsg().
class KeyerTextTest : public ::testing::Test {
protected:
    // The order matters: the hardware is installed before the manager is built, and the manager
    // exists before the M/E that lives in its tree.
    KeyerTextTest() {
        mHardware.install();
        StdoutCapture build;
        mRoot.reset(new MatteRoot());
        mME.reset(new TestME(1));
    }
    // The members would be destroyed in this order anyway, M/E first. Resetting them here does it
    // while the output is still captured, since the members outlive the body of the destructor.
    ~KeyerTextTest() override {
        StdoutCapture out;
        mME.reset();
        mRoot.reset();
    }
    CFrFeatureKeyer& keyer(int k) { return *mME->getKeyer(k); }
    template <typename T>
    CParamBaseTemplate<T>& param(CFrFeatureKeyer& k, uint16_t pid) {
        return keyertest::param<T>(k, pid);
    }
    // writeText() takes its operands from these four members, which processMsg() would otherwise
    // fill: the code in mValueB and the copy argument in mValueA. They stay set after the call, so
    // each helper sets all four and nothing is left over from an earlier copy.
    static std::string write(CFrFeatureKeyer& k, uint32_t code, uint16_t arg = 0) {
        StreamTarget live(true);
        std::stringstream text;
        k.mValueA = arg;
        k.mValueB = code;
        k.mValueC = 0;
        k.mValueD = 0;
        k.writeText(text);
        return text.str();
    }
    // The code is the reader's, one above the one the text was written with. The read runs with a
    // scratch target where the write had a live one.
    static bool read(CFrFeatureKeyer& k, const std::string& text, uint32_t code, std::string* rest = nullptr,
                     uint16_t arg = 0) {
        StreamTarget scratch(false);
        std::stringstream in(text);
        k.mValueA = arg;
        k.mValueB = code;
        k.mValueC = 0;
        k.mValueD = 0;
        const bool good = k.readText(in);
        // Hands back what the reader left in the stream, whitespace included. Callers append
        // "tail" to the text: exactly "tail" coming back means the reader stopped right after its
        // own part, neither short of it nor beyond.
        if (rest) {
            in.clear();
            *rest = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return good;
    }
    // Values the copy carries, away from their defaults.
    void adjust(CFrFeatureKeyer& k) {
        param<float>(k, kPIDKeyerOpacity).set(0.25f);
        param<float>(k, kPIDKeyerGain).set(1.5f);
        param<bool>(k, kPIDKeyerVideoKey).set(true);
        param<int16_t>(k, kPIDKeyerShapingmode).set(1);
        param<int16_t>(k, kPIDKeyerMode).set(2);
        param<int16_t>(k, kPIDKeyerFrgdBkgdMode).set(5);
        param<int16_t>(k, kPIDMESplitAssign).set(1);
        k.getPathGroup(1).getPathType()->set(1);
    }
    struct Seen {
        float opacity, gain;
        bool videoKey;
        int16_t shaping, mode, frgdBkgd, split, pathType;
    };
    // The values go in by position, so their order has to follow Seen's declaration. The int16_t
    // members at its end could change places without a compile error.
    Seen seen(CFrFeatureKeyer& k) {
        return {param<float>(k, kPIDKeyerOpacity).get(),      param<float>(k, kPIDKeyerGain).get(),
                param<bool>(k, kPIDKeyerVideoKey).get(),      param<int16_t>(k, kPIDKeyerShapingmode).get(),
                param<int16_t>(k, kPIDKeyerMode).get(),       param<int16_t>(k, kPIDKeyerFrgdBkgdMode).get(),
                param<int16_t>(k, kPIDMESplitAssign).get(),   k.getPathGroup(1).getPathType()->get()};
    }

    // Declared first and so destroyed last: the manager and the M/E below must not outlive the
    // hardware.
    sim::FrameHardware mHardware;
    testsupport::TempDrive mDrive;
    std::unique_ptr<MatteRoot> mRoot;
    std::unique_ptr<TestME> mME;
};

// A newline at the end of the text adds no empty entry, so back() is the last line written.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST_F(KeyerTextTest, FullStateTextOfAFullKeyer) {
    const std::vector<std::string> l = lines(write(keyer(0), CFrFeatureKeyer::kCopyFull));
    // An assertion, not an expectation, because the lines below index into the vector.
    ASSERT_GT(l.size(), 8u);
    EXPECT_EQ(l[0], "SECTION\tKey_Type\t\"FullKeyer\"");
    EXPECT_EQ(l[1], "1");
    EXPECT_EQ(l[2], "<BEGIN>");
    // The values of a keyer nobody has touched. A changed default or a changed field order breaks
    // this line.
    EXPECT_EQ(l[3], "false\tfalse\t1\tfalse\tfalse\t2\t0\tfalse\t1\t0.5");
    EXPECT_EQ(l[4].rfind("SECTION\tKeyerBusGrp\t", 0), 0u) << l[4];
    std::vector<std::string> sections;
    // 8 is the length of "SECTION" and its tab. For the Key_Type header the next tab is at 16, so
    // substr(8, 8) gives "Key_Type".
    for (const std::string& line : l)
        if (line.rfind("SECTION\t", 0) == 0) sections.push_back(line.substr(8, line.find('\t', 8) - 8));
    // Each part at its place; a part's own nested sections may follow it.
    const std::vector<std::string> order = {
        "Key_Type",   "KeyerBusGrp", "KF_PathGrp",      "KF_PathGrp",    "KF_PathGrp",    "KeyRamp",
        "MatteGen",   "MatteGen",    "WashGen",         "WashGen",       "MatteGen",      "RgbColorCorrect",
        "FullKeyerParams", "EffectSend", "ChromaKeyer", "BoxGen",        "PresetPattern", "SimpleWipe",
        "TE_Transform"};
    size_t at = 0;
    // Matches the list as a subsequence: at moves on only when the next expected name turns up,
    // and sections in between are passed over. If a part is missing or too late, at stops there
    // and the message names it.
    for (const std::string& s : sections)
        if (at < order.size() && s == order[at]) ++at;
    EXPECT_EQ(at, order.size()) << "stopped before " << (at < order.size() ? order[at] : "");
    EXPECT_EQ(l.back(), "<END>");
    EXPECT_EQ(l[l.size() - 2], "<END>") << "the inner section closes first";
}

TEST_F(KeyerTextTest, CopiesRoundTripByCode) {
    const struct {
        uint32_t code;
        int fromAvatar, toAvatar;
        bool assignments;
    } cases[] = {
        {CFrFeatureKeyer::kCopyFull, 0, 0, false},
        {CFrFeatureKeyer::kCopyFullAssigned, 0, 0, true},
        {CFrFeatureKeyer::kCopyFull, 2, 2, false},
        {CFrFeatureKeyer::kCopyFullAssigned, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.fromAvatar << "->" << c.toAvatar);
        {
            StdoutCapture quiet;
            // The old M/E has to go before the new one is built. A single reset(new TestME(1))
            // would construct the second while the first, with the same device ID, still existed.
            // Starting afresh also keeps one case's values from passing for the next one's.
            mME.reset();
            mME.reset(new TestME(1));
        }
        CFrFeatureKeyer& from = keyer(1);
        CFrFeatureKeyer& to = keyer(3);
        // The avatar decides which parameters a keyer has, so it is set before adjust() and before
        // the text is written.
        from.setKeyerAvatar(c.fromAvatar);
        to.setKeyerAvatar(c.toAvatar);
        adjust(from);
        const std::string text = write(from, c.code);
        std::string rest;
        ASSERT_TRUE(read(to, text + "tail", c.code + 1, &rest));
        EXPECT_EQ(rest, "tail") << "the reader ends after the keyer's own end";
        const Seen got = seen(to);
        EXPECT_FLOAT_EQ(got.opacity, 0.25f);
        EXPECT_FLOAT_EQ(got.gain, 1.5f);
        EXPECT_TRUE(got.videoKey);
        EXPECT_EQ(got.shaping, 1);
        EXPECT_EQ(got.mode, 2);
        EXPECT_EQ(got.pathType, 1);
        EXPECT_EQ(got.frgdBkgd, c.toAvatar == 1 ? 0 : 5) << "a simple keyer has no full-keyer parameters";
        // The split assignment travels only with the assigned code. Otherwise the target keeps the
        // value that goes with its avatar: 2 for avatar 2 and 0 for avatar 0.
        EXPECT_EQ(got.split, c.assignments ? 1 : (c.toAvatar == 2 ? 2 : 0));
        // A simple keyer leaves this section out of its text altogether, and the reader has to
        // manage without it.
        EXPECT_EQ(count(text, "FullKeyerParams"), c.fromAvatar == 1 ? 0u : 1u);
    }
}

// The key ramp, the mattes, the box generator and the simple wipe travel
// with the full state, as the M/E's copy writes it (copyArg 1) and as a
// keyer's own copy does (copyArg 0: the mattes stay, the simple wipe brings
// its rotation only).
TEST_F(KeyerTextTest, FullStateCarriesRampMattesBoxAndSimpleWipe) {
    for (uint16_t arg : {1, 0}) {
        for (uint32_t code : {uint32_t(CFrFeatureKeyer::kCopyFull), uint32_t(CFrFeatureKeyer::kCopyFullAssigned)}) {
            SCOPED_TRACE(testing::Message() << "arg " << arg << " code " << code);
            {
                StdoutCapture quiet;
                // A new M/E for each combination, or the mattes copied with argument 1 would still
                // be there when argument 0 is checked.
                mME.reset();
                mME.reset(new TestME(1));
            }
            CFrFeatureKeyer& from = keyer(0);
            CFrFeatureKeyer& to = keyer(2);
            from.getKeyRamp().getRateParam().set(2.5f);
            from.getKeyRamp().getAltKeyOnParam().set(true);
            for (int m = 0; m < 3; ++m) {
                from.getMatteGen(m).getWashOn().set(true);
                // Hues 30, 60 and 90, so mattes read into the wrong place would show.
                from.getMatteGen(m).getColour(0).getHue().set(30.0f * float(m + 1));
            }
            from.getBoxGen().getLeft().set(-1.0f);
            from.getSimpleWipe().getPattern().set(12);
            from.getSimpleWipe().getRotationOn().set(true);
            from.getSimpleWipe().getRotationAngle().set(0.125f);
            std::string rest;
            ASSERT_TRUE(read(to, write(from, code, arg) + "tail", code + 1, &rest, arg));
            EXPECT_EQ(rest, "tail");
            EXPECT_FLOAT_EQ(to.getKeyRamp().getRateParam().get(), 2.5f);
            EXPECT_TRUE(to.getKeyRamp().getAltKeyOnParam().get());
            for (int m = 0; m < 3; ++m) {
                SCOPED_TRACE(m);
                EXPECT_EQ(to.getMatteGen(m).getWashOn().get(), arg == 1);
                EXPECT_FLOAT_EQ(to.getMatteGen(m).getColour(0).getHue().get(), arg == 1 ? 30.0f * float(m + 1) : 0.0f);
            }
            EXPECT_FLOAT_EQ(to.getBoxGen().getLeft().get(), -1.0f);
            // The test sets a box size on neither keyer. 24 / 576, about 0.0417, has to come out
            // of the recall itself.
            EXPECT_FLOAT_EQ(to.getBoxGen().getBoxSize().get(), 4.0f * 6.0f / 576.0f) << "derived again";
            EXPECT_TRUE(to.getSimpleWipe().getRotationOn().get());
            EXPECT_FLOAT_EQ(to.getSimpleWipe().getRotationAngle().get(), 0.125f);
            // With argument 0 the target keeps its own pattern 37 although the rotation has
            // arrived, so the two must not be read as one unit.
            EXPECT_EQ(to.getSimpleWipe().getPattern().get(), arg == 1 ? 12 : 37) << "the long form with copyArg 1";
        }
    }
}

TEST_F(KeyerTextTest, SimpleAndFullKeyersCrossOver) {
    CFrFeatureKeyer& full = keyer(0);
    CFrFeatureKeyer& simple = keyer(4);
    simple.setKeyerAvatar(CFrFeatureKeyer::kSimpleKeyer);
    // A starting mode that none of the copied modes equals, so a mode kept and a mode taken can be
    // told apart. The end of the loop puts it back for the next pass.
    param<int16_t>(simple, kPIDKeyerMode).set(1);
    for (int16_t mode : {3, 4, 2}) {
        SCOPED_TRACE(mode);
        adjust(full);
        // Has to follow adjust(), which sets the mode to 2.
        param<int16_t>(full, kPIDKeyerMode).set(mode);
        std::string rest;
        ASSERT_TRUE(read(simple, write(full, 1) + "tail", 2, &rest));
        EXPECT_EQ(rest, "tail") << "FullKeyerParams skipped";
        EXPECT_EQ(param<int16_t>(simple, kPIDKeyerMode).get(), mode == 2 ? 2 : 1) << "3 and 4 kept out";
        EXPECT_FLOAT_EQ(param<float>(simple, kPIDKeyerOpacity).get(), 0.25f);
        // The source has 5 here. A simple keyer passes over that section and stays at 0.
        EXPECT_EQ(param<int16_t>(simple, kPIDKeyerFrgdBkgdMode).get(), 0);
        param<int16_t>(simple, kPIDKeyerMode).set(1);
    }

    // A number that is no mode at all leaves the simple keyer's mode too.
    param<int16_t>(full, kPIDKeyerMode).set(2);
    const std::string text = write(full, 1);
    // The mode is the last line before the FullKeyerParams header, which makes it findable without
    // counting lines.
    const std::string modeLine = "\n2\nSECTION\tFullKeyerParams";
    ASSERT_NE(text.find(modeLine), std::string::npos);
    // 65538 is 65536 + 2: cut down to 16 bits before the check it would become 2, a mode that a
    // simple keyer accepts. The number must be judged at its full width.
    for (const char* bad : {"7", "-1", "65538"}) {
        SCOPED_TRACE(bad);
        std::string edited = text;
        // Replaces just the three characters of newline, 2 and newline. The section header that
        // follows stays whole, so the rest of the text still reads.
        edited.replace(edited.find(modeLine), 3, std::string("\n") + bad + "\n");
        ASSERT_TRUE(read(simple, edited, 2));
        EXPECT_EQ(param<int16_t>(simple, kPIDKeyerMode).get(), 1);
    }

    // A simple keyer's state sets a full keyer up to its mode.
    CFrFeatureKeyer& other = keyer(2);
    param<int16_t>(other, kPIDKeyerFrgdBkgdMode).set(7);
    param<float>(simple, kPIDKeyerGain).set(0.5f);
    // The other direction: the text ends after the mode without a FullKeyerParams section, and a
    // full keyer must accept that as complete.
    ASSERT_TRUE(read(other, write(simple, 1), 2));
    EXPECT_FLOAT_EQ(param<float>(other, kPIDKeyerGain).get(), 0.5f);
    EXPECT_EQ(param<int16_t>(other, kPIDKeyerMode).get(), 1);
}

TEST_F(KeyerTextTest, KeyCoreHasNoEndAndCompletesAtOnce) {
    CFrFeatureKeyer& from = keyer(0);
    CFrFeatureKeyer& to = keyer(1);
    adjust(from);
    const std::string text = write(from, CFrFeatureKeyer::kCopyKeyCore);
    const std::vector<std::string> l = lines(text);
    // 1 for the bus group, 3 for the path groups, 3 for their curves and 1 for the key ramp make
    // 8. There is one more header than ends, because the keyer's own section is opened but not
    // closed.
    EXPECT_EQ(count(text, "<END>"), 8u)
        << "the bus group's, three path groups' and their curves', and key ramp's ends only";
    EXPECT_EQ(count(text, "SECTION"), 9u);
    EXPECT_EQ(l.back(), "<END>");
    std::string rest;
    ASSERT_TRUE(read(to, text + "tail", CFrFeatureKeyer::kCopyKeyCore + 1, &rest));
    // With no closing line to look for, the reader has to know by itself that the key ramp is the
    // last part. Waiting for an end would eat into the text that follows.
    EXPECT_EQ(rest, "tail");
    // The recall is done within the read itself: the values are live below although
    // copySwapComplete() was not called.
    EXPECT_FALSE(to.isPartialRecallPending());
    const Seen got = seen(to);
    EXPECT_FLOAT_EQ(got.opacity, 0.25f);
    EXPECT_EQ(got.pathType, 1);
    EXPECT_EQ(got.frgdBkgd, 0) << "outside the key core";
}

TEST_F(KeyerTextTest, OtherCodesAndPartsWriteTheFrame) {
    for (uint32_t code : {0u, 3u, uint32_t(CFrFeatureKeyer::kCopyParts)}) {
        SCOPED_TRACE(code);
        // A parts copy selecting nothing writes the frame alone.
        const std::string text = write(keyer(0), code, code == CFrFeatureKeyer::kCopyParts ? 0 : 0x0018);
        // Codes 0 and 3 come with the argument 0x0018, which as a parts mask would select the
        // simple wipe. It adds nothing here, since the argument is a mask for kCopyParts only.
        EXPECT_EQ(text, "SECTION\tKey_Type\t\"FullKeyer\"\n1\n<BEGIN>\n<END>\n");
        EXPECT_TRUE(read(keyer(1), text, code + 1));
    }
    // keyer(0) has only written, so writing a parts copy is enough to mark a recall as pending.
    // The completion then clears both the mark and the mask.
    EXPECT_TRUE(keyer(0).isPartsRecallPending());
    keyer(0).copySwapComplete(CEMemReg(kRegScratch, 0));
    EXPECT_FALSE(keyer(0).isPartsRecallPending());
    EXPECT_EQ(keyer(0).getPartsMask(), 0);
}

TEST_F(KeyerTextTest, BadTextChangesNothingAndFails) {
    CFrFeatureKeyer& from = keyer(0);
    CFrFeatureKeyer& to = keyer(1);
    adjust(from);
    const std::string text = write(from, 1);
    StdoutCapture quiet;
    // In turn: cut halfway, cut inside a section header, another feature's section, no text, and a
    // word where a value belongs.
    const std::string bad[] = {
        text.substr(0, text.size() / 2),
        text.substr(0, text.find("FullKeyerParams")),
        "SECTION\tME_Type\t\"FullME\"\n1\n<BEGIN>\n<END>\n",
        "",
        "SECTION\tKey_Type\t\"FullKeyer\"\n1\n<BEGIN>\nfalse\tnot-a-value\n",
    };
    for (const std::string& t : bad) {
        SCOPED_TRACE(t.size());
        EXPECT_FALSE(read(to, t, 2));
        // The same keyer takes each text in turn, so a value that got through once would fail the
        // later rounds as well.
        EXPECT_FLOAT_EQ(param<float>(to, kPIDKeyerOpacity).get(), 1.0f) << "no recall of a failed read";
    }
}

// ---- source memories ----

class KeyerMemoryTextTest : public KeyerTextTest {
protected:
    // Source 12's front pair is cut 40.
    void pairTwelveWithForty(CFrFeatureKeyer& k) {
        CFrFeatureKeyerBusGrp& bus = k.getBusGrp();
        // Latching turns the current fill and cut selections into the pair for that fill source,
        // so both are set before it.
        bus.getFillFrontParam().set(12);
        bus.getCutFrontParam().set(40);
        bus.latchCutPairs();
        // ASSERT in a helper leaves the helper only. The calling test goes on, and its own checks
        // fail in turn.
        ASSERT_EQ(bus.getFrontCutPair(12), 40);
    }
    // The operands differ from write(): mValueA is the operation and mValueC the memory number. A
    // stream failure comes back as "(failed)", which lets a test check for it like any other text.
    static std::string writeMemories(CFrFeatureKeyer& k, uint16_t op, uint16_t source) {
        std::stringstream text;
        k.mValueA = op;
        k.mValueB = CFrFeatureKeyer::kCopyMemories;
        k.mValueC = source;
        k.mValueD = 0;
        k.writeText(text);
        return text.fail() ? "(failed)" : text.str();
    }
    // Works on the memories without a StreamTarget, unlike read(). The mode goes into mValueD,
    // where 0 is a normal read and 3 resets the memories.
    static bool readMemories(CFrFeatureKeyer& k, const std::string& text, uint16_t op, uint16_t source,
                             uint16_t mode = 0, std::string* rest = nullptr) {
        std::stringstream in(text);
        k.mValueA = op;
        k.mValueB = CFrFeatureKeyer::kCopyMemories + 1;
        k.mValueC = source;
        k.mValueD = mode;
        const bool good = k.readText(in);
        if (rest) {
            in.clear();
            *rest = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return good;
    }
};

TEST_F(KeyerMemoryTextTest, SingleMemoriesReadBackWhatTheyWrote) {
    // Operations 4 and 9 carry the pairs section after the memory: the
    // reader takes it and ends after the keyer's own end.
    for (uint16_t op : {0, 4, 9}) {
        SCOPED_TRACE(op);
        CFrFeatureKeyer& from = keyer(0);
        CFrFeatureKeyer& to = keyer(1);
        pairTwelveWithForty(from);
        const std::string text = writeMemories(from, op, 12);
        EXPECT_EQ(count(text, "SECTION\tKeyerBusGrp"), 1u);
        std::string rest;
        ASSERT_TRUE(readMemories(to, text + "tail", op, 12, 0, &rest));
        EXPECT_EQ(rest, "tail");
        EXPECT_EQ(to.getBusGrp().getFrontCutPair(12), 40);
        // Marks that memories have changed. The failed reads further down must leave it unset.
        EXPECT_TRUE(to.isSrcMemDirty());
    }
}

TEST_F(KeyerMemoryTextTest, OneMemoryIntoAllAndEachInTurn) {
    CFrFeatureKeyer& from = keyer(0);
    CFrFeatureKeyer& to = keyer(1);
    pairTwelveWithForty(from);
    // Operation 5 writes the contents of memory 12 once for each of the 250 memories, so the
    // reader finds one section for each target.
    const std::string intoAll = writeMemories(from, 5, 12);
    EXPECT_EQ(count(intoAll, "SECTION\tKeyerBusGrp"), 250u);
    ASSERT_TRUE(readMemories(to, intoAll, 5, 12));
    for (int s = 1; s <= 250; ++s) ASSERT_EQ(to.getBusGrp().getFrontCutPair(s), 40) << s;
    // Memories are numbered from 1 to 250, and the loop above covers them all.
    EXPECT_EQ(to.getBusGrp().getFrontCutPair(0), 0) << "memory 0 is never read";

    CFrFeatureKeyer& third = keyer(2);
    const std::string each = writeMemories(from, 7, 0);
    EXPECT_EQ(count(each, "SECTION\tKeyerBusGrp"), 250u);
    ASSERT_TRUE(readMemories(third, each, 7, 0));
    EXPECT_EQ(third.getBusGrp().getFrontCutPair(12), 40);
    // This is what sets operation 7 apart from operation 5: each memory brings its own pairs, so
    // source 13, never paired, is cut with itself and not with 40.
    EXPECT_EQ(third.getBusGrp().getFrontCutPair(13), 13);

    // Fill operations carry no pairs.
    EXPECT_EQ(count(writeMemories(from, 8, 0), "KeyerBusGrp"), 0u);
}

TEST_F(KeyerMemoryTextTest, ResetModeReadsNothing) {
    CFrFeatureKeyer& k = keyer(0);
    // The accessor gives a const reference to the keyer's own memory. Casting it away lets the
    // test plant a value in place, which is then seen to go back to 1.
    KeyerState& memory = const_cast<KeyerState&>(k.getSourceMemory(30));
    memory.mOpacity = 0.5f;
    std::string rest;
    const std::string frame = "SECTION\tKey_Type\t\"FullKeyer\"\n1\n<BEGIN>\n<END>\n";
    // Operation 7 would normally expect 250 memories. In mode 3 the empty frame is enough, and the
    // reader still has to consume it up to its end.
    ASSERT_TRUE(readMemories(k, frame + "tail", 7, 0, 3, &rest));
    EXPECT_EQ(rest, "tail");
    EXPECT_FLOAT_EQ(k.getSourceMemory(30).mOpacity, 1.0f);
}

TEST_F(KeyerMemoryTextTest, CutTextsAndBadMemoryNumbersFail) {
    CFrFeatureKeyer& from = keyer(0);
    CFrFeatureKeyer& to = keyer(1);
    pairTwelveWithForty(from);
    const std::string each = writeMemories(from, 7, 0);
    StdoutCapture quiet;
    // Cut in the middle of memory 20: the memories read so far keep theirs.
    size_t at = 0;
    // Each search starts one character further on, so after 20 rounds at stands on the header of
    // the 20th memory. 30 more characters go beyond the 19 of "SECTION", tab and "KeyerBusGrp" and
    // cut the text inside that section.
    for (int i = 0; i < 20; ++i) at = each.find("SECTION\tKeyerBusGrp", at + 1);
    EXPECT_FALSE(readMemories(to, each.substr(0, at + 30), 7, 0));
    // Memory 12 comes before the cut, so it was stored although the read as a whole failed.
    EXPECT_EQ(to.getBusGrp().getFrontCutPair(12), 40);
    EXPECT_FALSE(to.isSrcMemDirty()) << "no restore after a failed read";

    // The numbers just outside 1 to 250, and one well beyond.
    for (uint16_t n : {0, 251, 300}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(writeMemories(from, 0, n), "(failed)");
        CFrFeatureKeyer& other = keyer(2);
        // The text itself is good, being written for memory 12, so the failure comes from the
        // number alone.
        EXPECT_FALSE(readMemories(other, writeMemories(from, 0, 12), 0, n));
        EXPECT_FALSE(other.isSrcMemDirty());
    }
}

// ---- messages ----

CFrameMsg customAction(int16_t action, std::iostream* stream, uint32_t a, uint32_t b, uint32_t part) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mCustomData = stream;
    // Without a stream the type is 0 too, so the message does not claim data it lacks.
    msg.mCustomDataType = stream ? kMsgCustomTextStream : 0;
    msg.mArg[0] = a;
    msg.mArg[1] = b;
    msg.mArg[3] = part;
    // Starts at 1, because a handler that takes the message sets it to 0. An untouched 1 shows
    // that nobody answered.
    msg.mHandlerStatus = 1;
    msg.mCPID = 4;
    return msg;
}

TEST_F(KeyerTextTest, CustomActionsCopyThroughTheStream) {
    CFrFeatureKeyer& from = keyer(0);
    CFrFeatureKeyer& to = keyer(1);
    adjust(from);
    std::stringstream stream;
    {
        StreamTarget live(true);
        CFrameMsg save = customAction(1, &stream, 0, 0, 0);
        EXPECT_EQ(from.processMsg(save), kIOCSuccess);
        EXPECT_EQ(save.mHandlerStatus, 0);
        EXPECT_EQ(save.mReturnType, kMsgReturnFeature);
        // Compared as a pointer to the base class, since a base part may lie at another address
        // than the whole object.
        EXPECT_EQ(save.mReturnData, static_cast<CFrFeatureBase*>(&from));
        EXPECT_EQ(from.mValueB, uint32_t(CFrFeatureKeyer::kCopyFull));
    }
    {
        StreamTarget scratch(false);
        CFrameMsg load = customAction(2, &stream, 0, 0, 0);
        EXPECT_EQ(to.processMsg(load), kIOCSuccess);
        EXPECT_EQ(to.mValueB, uint32_t(CFrFeatureKeyer::kCopyFull + 1));
    }
    EXPECT_FLOAT_EQ(param<float>(to, kPIDKeyerOpacity).get(), 0.25f);

    // The contexts by part and first value.
    const struct {
        // How action, first value and part choose the code. Action 1 with part 9 gives 18, and
        // with part 3 it gives 1 with copy argument 3. Once the first value is not 0, as with 7
        // and part 5, it gives 20. Action 2 gives the reader's code, one higher in each case.
        int16_t action;
        uint32_t a, part;
        uint32_t code;
        uint16_t copyArg;
    } contexts[] = {
        {1, 0, 9, 18, 0}, {1, 0, 3, 1, 3}, {1, 7, 5, 20, 5}, {2, 0, 9, 19, 0}, {2, 3, 6, 21, 6}, {2, 0, 2, 2, 2},
    };
    for (const auto& c : contexts) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.a << " " << c.part);
        // A new, empty stream for each row. The loads find nothing to read and the message is
        // still answered with success, so the return value does not tell whether the text was
        // good.
        std::stringstream s;
        CFrameMsg msg = customAction(c.action, &s, c.a, 0, c.part);
        StdoutCapture quiet;
        EXPECT_EQ(to.processMsg(msg), kIOCSuccess);
        EXPECT_EQ(to.mValueB, c.code);
        EXPECT_EQ(to.mValueA, c.copyArg);
        // Only the memory codes, 20 and 21, use the first value as a memory number. The others
        // leave mValueC at 0.
        EXPECT_EQ(to.mValueC, c.code >= 20 ? c.a : 0u);
    }

    // Without the stream: nothing answered. The simple wipe's part: the
    // simple wipe answers with its rotation.
    CFrameMsg none = customAction(1, nullptr, 0, 0, 0);
    EXPECT_EQ(to.processMsg(none), kIOCFail);
    EXPECT_EQ(none.mHandlerStatus, 1);
    std::stringstream s;
    CFrameMsg wipe = customAction(1, &s, 0, 0, 12);
    EXPECT_EQ(to.processMsg(wipe), kIOCSuccess);
    EXPECT_EQ(wipe.mReturnData, static_cast<void*>(static_cast<CFrFeatureBase*>(&to.getSimpleWipe())));
    EXPECT_EQ(s.str().find("SECTION\tSimpleWipe\t"), 0u) << s.str();
    // An action number the keyer does not take fails even when a stream comes with it.
    CFrameMsg other = customAction(5, &s, 0, 0, 0);
    EXPECT_EQ(to.processMsg(other), kIOCFail);
}

// A full keyer copy recalls its mattes itself: what their reads marked
// pending ends with it, so a later copy of one matte's wash-on recalls the
// wash-on only and leaves a colour set since then alone.
TEST_F(KeyerTextTest, AMatteCopyAfterAFullCopyRecallsOnlyItsOwn) {
    CFrFeatureKeyer& from = keyer(0);
    CFrFeatureKeyer& to = keyer(2);
    from.getMatteGen(1).getWashOn().set(true);
    from.getMatteGen(1).getColour(0).getHue().set(30.0f);
    // Copy argument 1 is needed here: with 0 the mattes would stay behind and nothing would be
    // left to check.
    ASSERT_TRUE(read(to, write(from, CFrFeatureKeyer::kCopyFull, 1), CFrFeatureKeyer::kCopyFull + 1, nullptr, 1));
    CFrFMatteGen& matte = to.getMatteGen(1);
    ASSERT_FLOAT_EQ(matte.getColour(0).getHue().get(), 30.0f);
    EXPECT_FALSE(matte.isWashOnPending());
    EXPECT_FALSE(matte.areColoursPending());
    // The full copy left hue 30 in scratch. If the colours were still pending, the recall at the
    // end would bring that 30 back over this 77.
    matte.getColour(0).getHue().set(77.0f);
    from.getMatteGen(1).getWashOn().set(false);
    std::stringstream stream;
    {
        StreamTarget live(true);
        // Actions 6 and 7 are the matte's own save and load of the wash-on.
        CFrameMsg save = customAction(6, &stream, 0, 0, 0);
        from.getMatteGen(1).processMsg(save);
    }
    {
        StreamTarget scratch(false);
        CFrameMsg load = customAction(7, &stream, 0, 0, 0);
        matte.processMsg(load);
    }
    // The load only filled the scratch side. This makes live whatever is marked pending, which by
    // now should be the wash-on alone.
    matte.recallFromScratch();
    EXPECT_FALSE(matte.getWashOn().get());
    EXPECT_FLOAT_EQ(matte.getColour(0).getHue().get(), 77.0f);
}

TEST_F(KeyerTextTest, PartsActionsStoreTheMaskAndAskTheSecondMatte) {
    CFrFeatureKeyer& k = keyer(2);
    for (int16_t action : {16, 17}) {
        // Only the second mask contains 0x4000, the bit that passes the message on to the second
        // matte.
        for (uint32_t mask : {0x0018u, 0x4010u}) {
            SCOPED_TRACE(testing::Message() << action << " " << mask);
            mRoot->mSent.clear();
            // Action 17 reads, so it needs at least an empty frame. Action 16 writes and starts
            // with nothing.
            std::stringstream s(action == 17 ? "SECTION\tKey_Type\t\"FullKeyer\"\n1\n<BEGIN>\n<END>\n" : "");
            CFrameMsg msg = customAction(action, &s, 0, 0, mask);
            EXPECT_EQ(k.processMsg(msg), kIOCFail) << "answered 0 as the copy/swap feature expects";
            EXPECT_EQ(k.getPartsMask(), mask);
            EXPECT_EQ(msg.mReturnType, kMsgReturnFeature);
            EXPECT_EQ(msg.mReturnData, action == 17 ? static_cast<CFrFeatureBase*>(&k) : nullptr);
            EXPECT_EQ(k.mValueB, uint32_t(action));
            ASSERT_EQ(mRoot->mSent.size(), mask & 0x4000 ? 1u : 0u);
            if (mRoot->mSent.empty()) continue;
            const CFrameMsg& m = mRoot->mSent[0];
            EXPECT_EQ(m.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
            // The keyer's parts actions 16 and 17 become the matte's plain actions 1 and 2.
            EXPECT_EQ(m.mCustomAction, action - 15);
            EXPECT_EQ(m.mTargetDID.getIDValue(), CDeviceID::makeMatteID(k.getDID(), 1).getIDValue());
            EXPECT_EQ(m.mArg[3], 15u);
            // The matte gets the same stream, not one of its own, so its text lies in line with
            // the keyer's.
            EXPECT_EQ(m.mCustomData, static_cast<void*>(&s));
            EXPECT_EQ(m.mCPID, 4);
            EXPECT_EQ(m.mLogicalSenderDID.getIDValue(), 0xFFFFFFFFu);
        }
    }
}

// A parts copy writes the parts its mask selects in group order (the first
// group's first match only; the complex wipes are the owning M/E's), reads
// them into register 1003, and its completion makes live those the high
// bits name.
TEST_F(KeyerTextTest, PartsMasksSelectWhatIsWrittenAndRecalled) {
    // A second M/E is needed because the complex wipes belong to the M/E: two keyers of one M/E
    // would share them, and a copy between them would prove nothing.
    std::unique_ptr<TestME> otherME;
    {
        StdoutCapture build;
        otherME.reset(new TestME(2));
    }
    using W = CFrFeatureComplexWipe;
    CFrFeatureKeyer& from = keyer(0);
    CFrFeatureKeyer& to = *otherME->getKeyer(0);
    // One bit for each part, so recalled can name several at once, as the last row does.
    enum Part { kBox = 1, kSimple = 2, kWipe1 = 4, kWipe2 = 8 };
    struct Row {
        uint16_t mask;
        std::vector<Part> written;
        int recalled;
    };
    // The low bits only have a part written, and the high bits have it made live as well: 0x0008
    // writes the box and recalls nothing, 0x0400 writes and recalls it. 0x0018 contains 0x0008 and
    // yet selects the simple wipe alone, so the wider pattern has to be tested before the single
    // bit. The same holds for 0x0C00 and 0x0400.
    const Row rows[] = {
        {0x0008, {kBox}, 0},
        {0x0400, {kBox}, kBox},
        {0x0020, {kWipe1}, 0},
        {0x1000, {kWipe1}, kWipe1},
        {0x0040, {kWipe2}, 0},
        {0x2000, {kWipe2}, kWipe2},
        {0x0018, {kSimple}, 0},
        {0x0C00, {kSimple}, kSimple},
        {0x3000, {kWipe1, kWipe2}, kWipe1 | kWipe2},
    };
    // Takes tag and description from the part itself, so the expected headers follow the features
    // and are not spelled out twice.
    auto sectionOf = [&](Part p) -> const TextSection& {
        CTextStateIface& part = p == kBox      ? static_cast<CTextStateIface&>(from.getBoxGen())
                                : p == kSimple ? static_cast<CTextStateIface&>(from.getSimpleWipe())
                                               : *mME->getComplexWipe(p == kWipe1 ? 0 : 1);
        return *part.mSection;
    };
    auto pattern = [](CFrFeatureME& me, int w) { return me.getComplexWipe(w)->shortParam(W::kPattern)->get(); };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.mask);
        // Source and target are both set again for each row, since an earlier recall may have
        // changed the target. Each source value differs from its target value: -1 and 0.5, 12 and
        // 3, 5 or 6 and 1.
        from.getBoxGen().getLeft().set(-1.0f);
        from.getSimpleWipe().getPattern().set(12);
        for (int w = 0; w < 2; ++w) mME->getComplexWipe(w)->shortParam(W::kPattern)->set(int16_t(5 + w));
        to.getBoxGen().getLeft().set(0.5f);
        to.getSimpleWipe().getPattern().set(3);
        for (int w = 0; w < 2; ++w) otherME->getComplexWipe(w)->shortParam(W::kPattern)->set(int16_t(1));

        std::stringstream stream;
        {
            // As copy/swap does: the destination's own state first (its
            // undo), then the source's.
            StreamTarget live(true);
            std::stringstream undo;
            CFrameMsg own = customAction(16, &undo, 0, 0, row.mask);
            to.processMsg(own);
            CFrameMsg save = customAction(16, &stream, 0, 0, row.mask);
            from.processMsg(save);
        }
        // Collected in stream order, so the comparison checks the order of the parts as well as
        // which were written.
        std::vector<std::string> headers;
        for (const std::string& line : lines(stream.str()))
            for (Part p : {kBox, kSimple, kWipe1, kWipe2})
                if (line == "SECTION\t" + sectionOf(p).tag + "\t\"" + sectionOf(p).description + "\"")
                    headers.push_back(line);
        std::vector<std::string> expected;
        for (Part p : row.written)
            expected.push_back("SECTION\t" + sectionOf(p).tag + "\t\"" + sectionOf(p).description + "\"");
        EXPECT_EQ(headers, expected) << stream.str();
        {
            StreamTarget scratch(false);
            CFrameMsg load = customAction(17, &stream, 0, 0, row.mask);
            to.processMsg(load);
        }
        EXPECT_FALSE(stream.fail());
        // Until here the parts lay in scratch. The completion makes live those the high bits name,
        // so each value below is either the source's or the one set above.
        to.copySwapComplete(CEMemReg(kRegScratch, 0));
        EXPECT_FLOAT_EQ(to.getBoxGen().getLeft().get(), row.recalled & kBox ? -1.0f : 0.5f);
        EXPECT_EQ(to.getSimpleWipe().getPattern().get(), row.recalled & kSimple ? 12 : 3);
        EXPECT_EQ(pattern(*otherME, 0), row.recalled & kWipe1 ? 5 : 1);
        EXPECT_EQ(pattern(*otherME, 1), row.recalled & kWipe2 ? 6 : 1);
        EXPECT_EQ(to.getPartsMask(), 0);
    }
    StdoutCapture out;
    // Reset by hand because otherME was declared before out: at the end of the scope it would be
    // destroyed only after the capture had ended.
    otherME.reset();
}

TEST_F(KeyerTextTest, UnsupportedOpTypeAnswersSeven) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetList;
    StdoutCapture out;
    EXPECT_EQ(keyer(0).processMsg(msg), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(out.text(), "ERROR: CFrFeatureKeyer::processMsg() called with un-supported optype.\n");
}

}  // namespace
