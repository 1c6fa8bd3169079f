// The engines' packet blocks: the layout the DSPs read, built from the
// channel record, and the trace that prints the packets asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "features/transform/TEChannelRecord.h"
#include "features/transform/TEPackets.h"
#include "frame/api/HardwareSupport/DSPDevice.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/TEPacketControl.h"
#include "frame/api/vorstBoards/MatteLimit.h"
#include "frame/runtime/MenuTree.h"
#include "sim/FrameHardware.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/Resends.h"
#include "tests/support/TestSupport.h"

namespace {

uint32_t u32(const uint8_t* block, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, block + offset, 4);
    return v;
}

float f32(const uint8_t* block, uint32_t offset) {
    float v;
    std::memcpy(&v, block + offset, 4);
    return v;
}

// The M/E boards' TE dual-port RAM images (the chassis makes them at its
// construction) and a fresh block table and trace state.
struct Packets : ::testing::Test {
    CTEChannelRecord record;
    std::FILE* trace = nullptr;

    void SetUp() override {
        static const bool made = [] {
            testsupport::StdoutCapture quiet;
            for (uint16_t id = 2; id <= 6; ++id)
                for (int unit = 0; unit < 2; ++unit) CFiMeDPRamIO::createImages(id, unit);
            return true;
        }();
        (void)made;
        CTEPackets::instance();  // its creation fills the table once
        tepackets::resetForTest();
        tepackets::initializeImages();
        for (uint32_t e = 0; e < tepackets::kNumEngines; ++e) ASSERT_NE(tepackets::engineBlock(e), nullptr) << e;
        // The images live for the program: a test before this one in the
        // process may have built packets into them.
        for (uint32_t e = 0; e < tepackets::kNumEngines; ++e)
            std::memset(tepackets::engineBlock(e), 0, tepackets::kBlockSize);
        trace = std::tmpfile();
        ASSERT_NE(trace, nullptr);
        tepackets::setTraceOutput(trace);
    }
    void TearDown() override {
        tepackets::resetForTest();
        if (trace) std::fclose(trace);
    }
    void build(uint32_t engine, uint32_t ref = 2, uint32_t scan = 1, uint32_t rate = 60) {
        CTEPackets::instance().buildEngine(engine, record, ref, scan, rate);
    }
    // One field: every engine built.
    void field() {
        for (uint32_t e = 0; e < tepackets::kNumEngines; ++e) build(e);
    }
    // What the trace printed since the last call.
    std::string traced() {
        std::fflush(trace);
        std::string text;
        std::rewind(trace);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, trace)) > 0;) text.append(buffer, n);
        std::fclose(trace);
        trace = std::tmpfile();
        tepackets::setTraceOutput(trace);
        return text;
    }
};

// Engine e's block is the window of service 49 + (e mod 4) of the board in
// slot 3, 4, 5, 2 or 6: distinct for every engine, and engine 5's is the
// second window of slot C's first TE image.
TEST_F(Packets, EachEngineHasItsOwnWindow) {
    EXPECT_EQ(tepackets::slotOf(5), 4);
    EXPECT_EQ(tepackets::serviceOf(5), 50);
    EXPECT_EQ(tepackets::slotOf(12), 2);
    EXPECT_EQ(tepackets::slotOf(19), 6);
    EXPECT_EQ(tepackets::engineBlock(20), nullptr);
    for (uint32_t a = 0; a < tepackets::kNumEngines; ++a)
        for (uint32_t b = a + 1; b < tepackets::kNumEngines; ++b)
            EXPECT_GE(std::abs(tepackets::engineBlock(a) - tepackets::engineBlock(b)), 1400) << a << " " << b;
    EXPECT_EQ(tepackets::engineBlock(5) - tepackets::engineBlock(4), 1400);
    build(5);
    EXPECT_EQ(u32(tepackets::engineBlock(5), 0), CTEPackets::kSystemId);
    EXPECT_EQ(u32(tepackets::engineBlock(5), 4), 1u);
    EXPECT_EQ(u32(tepackets::engineBlock(4), 0), 0u);
}

TEST_F(Packets, SystemModeBitsFollowTheTimingAndTheConsole) {
    struct Case {
        uint32_t ref, scan, rate;
        bool transforms, version;
        uint32_t refCode, scanCode, fpsCode;
    } cases[] = {
        {0, 0, 30, true, false, 0, 0, 0},  {1, 1, 25, true, false, 1, 1, 1}, {2, 2, 24, true, false, 2, 2, 2},
        {7, 1, 50, true, false, 2, 1, 1},  {3, 5, 60, false, true, 3, 0, 0}, {2, 1, 59, false, false, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ref) + "/" + std::to_string(c.scan) + "/" + std::to_string(c.rate));
        tepackets::setTransformsEnabled(c.transforms);
        tepackets::setVersionRequest(c.version);
        build(3, c.ref, c.scan, c.rate);
        const uint32_t mode = u32(tepackets::engineBlock(3), 8);
        EXPECT_EQ(mode >> 24 & 3, c.refCode);
        EXPECT_EQ(mode >> 26 & 3, c.scanCode);
        EXPECT_EQ(mode >> 28 & 3, c.fpsCode);
        EXPECT_EQ(mode >> 30 & 1, c.transforms ? 0u : 1u);
        EXPECT_EQ(mode & 1, c.version ? 1u : 0u);
    }
    // The record's flags.
    tepackets::setTransformsEnabled(true);
    tepackets::setVersionRequest(false);
    record.mAspectWord = 1;
    record.mWarpPresent = 1;
    record.mLumInterpolationMode = 2;
    record.mKeyInterpolationMode = 1;
    record.mFullRaster = 1;
    record.mCubeFlipped = 1;
    record.mShadowOn = 1;
    build(3, 0, 0, 30);
    EXPECT_EQ(u32(tepackets::engineBlock(3), 8), 0x000B4000u | 0x8u | 0x30u | 0x80u | 0x100u);
}

// With a distance of 0 the three perspective elements are divided by
// 0.000001 and persp stays 0; otherwise by the distance.
TEST_F(Packets, XFormReplacesThePerspectiveElements) {
    for (int i = 0; i < 16; ++i) record.mVideoMatrix.set(i / 4, i % 4, 0.25 * (i + 1));
    record.mShadowMatrix = record.mVideoMatrix;
    record.mFreezeFlag2 = 1;
    for (double d : {0.0, 2.0}) {
        SCOPED_TRACE(d);
        record.mPerspective = d;
        build(0);
        const double divisor = d == 0.0 ? 0.000001 : d;
        for (uint32_t base : {uint32_t(CTEPackets::kVideoXFormOffset), uint32_t(CTEPackets::kKeyXFormOffset)}) {
            const uint8_t* x = tepackets::engineBlock(0) + base;
            EXPECT_FLOAT_EQ(f32(x, 0), 0.25f);                                    // a
            EXPECT_FLOAT_EQ(f32(x, 4 * 8), static_cast<float>(3.25 / divisor));  // i := m / d
            EXPECT_FLOAT_EQ(f32(x, 4 * 9), static_cast<float>(3.5 / divisor));   // j := n / d
            EXPECT_FLOAT_EQ(f32(x, 4 * 10), 2.75f);                               // k kept
            EXPECT_FLOAT_EQ(f32(x, 4 * 11), static_cast<float>((4.0 - 1.0) / divisor));
            EXPECT_FLOAT_EQ(f32(x, 0x40), static_cast<float>(d));
            EXPECT_FLOAT_EQ(f32(x, 0x44), 1.0f);
            EXPECT_FLOAT_EQ(f32(x, 0x48), 0.6f);
        }
        EXPECT_EQ(u32(tepackets::engineBlock(0), CTEPackets::kVideoXFormOffset + 0x4C), 0x100u);
        EXPECT_EQ(u32(tepackets::engineBlock(0), CTEPackets::kKeyXFormOffset + 0x4C), 0x110u);
    }
}

// Warp type 0 writes only the two opacities; a named type writes its own
// words and keeps the ones it does not name.
TEST_F(Packets, WarpWritesOnlyWhatItsTypeNames) {
    uint8_t* block = tepackets::engineBlock(2);
    for (uint32_t o = 0; o < 52; ++o) block[CTEPackets::kVideoWarpOffset + o] = 0xAA;
    record.mWarp.mWarpCode = 0;
    record.mWarp.mPageFactor[0] = 0.25f;
    record.mWarp.mPageFactor[1] = 0.75f;
    record.mWarp.mSphereSize = 9.0f;
    build(2);
    const uint8_t* w = block + CTEPackets::kVideoWarpOffset;
    for (uint32_t o = 0; o < 52; o += 4) {
        if (o == 0x10) EXPECT_FLOAT_EQ(f32(w, o), 0.25f);
        else if (o == 0x14) EXPECT_FLOAT_EQ(f32(w, o), 0.75f);
        else EXPECT_EQ(u32(w, o), 0xAAAAAAAAu) << o;
    }
    record.mWarp.mWarpCode = 7;
    build(2);
    EXPECT_EQ(u32(w, 0), 7u);
    EXPECT_FLOAT_EQ(f32(w, 0x0C), 9.0f);
    EXPECT_EQ(u32(w, 0x1C), 0xAAAAAAAAu);
    EXPECT_FLOAT_EQ(f32(w, 0x10), 0.0f);  // the sphere's aspect now
}

// Colours go through bsh2yuv by the reference type and travel as the
// signed 16-bit values.
TEST_F(Packets, ColoursAreConvertedByTheReferenceType) {
    record.mShadowHue = 120.0f;
    record.mShadowSat = 0.8f;
    record.mShadowBright = 0.6f;
    record.mShadowOpacity = 0.5f;
    for (uint32_t ref : {0u, 3u}) {
        SCOPED_TRACE(ref);
        build(6, ref);
        uint16_t yuv[3];
        ASSERT_TRUE(bsh2yuv(yuv, static_cast<int>(ref), 0.6f, 0.8f, 120.0f));
        const uint8_t* b = tepackets::engineBlock(6);
        EXPECT_FLOAT_EQ(f32(b, CTEPackets::kMatteOffset), 0.5f);
        for (uint32_t i = 0; i < 3; ++i) {
            const float expected = static_cast<float>(static_cast<int16_t>(yuv[i]));
            EXPECT_FLOAT_EQ(f32(b, CTEPackets::kMatteOffset + 4 + 4 * i), expected) << i;
            EXPECT_FLOAT_EQ(f32(b, CTEPackets::kKeyBorderOffset + 0x24 + 4 * i), expected) << i;
        }
    }
}

// Each colour is converted again whenever one of its inputs or the
// reference type changed since the engine's last build.
TEST_F(Packets, ColoursFollowTheirInputsFromBuildToBuild) {
    record.mWarp.mWarpCode = 1;  // the page back is converted too
    CTEChannelLight& light = record.mLights[2];
    const struct Case {
        const char* name;
        float *hue, *sat, *bright;
        uint32_t offset;
        // The page back travels as whole words, the others as floats.
        bool words;
    } cases[] = {
        {"shadow matte", &record.mShadowHue, &record.mShadowSat, &record.mShadowBright, CTEPackets::kMatteOffset + 4,
         false},
        {"glow", &record.mGlowHue, &record.mGlowSat, &record.mGlowBright, CTEPackets::kKeyFilterOffset + 0x14, false},
        {"NAM", &record.mDefocusNAMHue, &record.mDefocusNAMSat, &record.mDefocusNAMBright,
         CTEPackets::kVideoFilterOffset + 0x34, false},
        {"light shadow", &record.mLightHue, &record.mLightSat, &record.mLightBright,
         CTEPackets::kVideoLightingOffset + 0x10, false},
        {"trail", &record.mRecursionMatteHue, &record.mRecursionMatteSat, &record.mRecursionMatteBright,
         CTEPackets::kKeyRecursiveOffset + 0x20, false},
        {"highlight", &light.mColour1[1], &light.mColour1[2], &light.mColour1[0],
         CTEPackets::kKeyLightingOffset + 0x1C + 72 * 2 + 0x30, false},
        {"flare", &light.mColour2[1], &light.mColour2[2], &light.mColour2[0],
         CTEPackets::kVideoLightingOffset + 0x1C + 72 * 2 + 0x3C, false},
        {"page back", &record.mWarp.mPageBackHue, &record.mWarp.mPageBackSat, &record.mWarp.mPageBackBright,
         CTEPackets::kKeyWarpOffset + 0x18, true},
    };
    const auto expectColour = [&](uint32_t engine, const Case& c, uint32_t ref) {
        uint16_t yuv[3];
        ASSERT_TRUE(bsh2yuv(yuv, static_cast<int>(ref), *c.bright, *c.sat, *c.hue));
        const uint8_t* b = tepackets::engineBlock(engine) + c.offset;
        for (uint32_t i = 0; i < 3; ++i) {
            const int16_t value = static_cast<int16_t>(yuv[i]);
            if (c.words) {
                EXPECT_EQ(u32(b, 4 * i), static_cast<uint32_t>(static_cast<int32_t>(value))) << i;
            } else {
                EXPECT_FLOAT_EQ(f32(b, 4 * i), static_cast<float>(value)) << i;
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *c.hue = 120.0f, *c.sat = 0.8f, *c.bright = 0.6f;
        build(7);
        expectColour(7, c, 2);
        for (float* input : {c.hue, c.sat, c.bright}) {
            *input = input == c.hue ? 200.0f : 0.3f;
            build(7);
            expectColour(7, c, 2);
        }
        build(7, 0);
        expectColour(7, c, 0);
    }
}

// 303 prints the key channel crop of engine 1 once (a value is 100 ×
// channel + kind); 399 every packet of channel 3 for one field, the
// engine's shared ones included.
TEST_F(Packets, TraceServesOneRequestOncePerAsk) {
    struct Case {
        int32_t value;
        const char* title;
    } cases[] = {{303, "(3)Crop/Drop Shadow packet:\n"}, {203, "(2)Crop packet:\n"}, {305, "(3)Matte packet:\n"},
                 {201, "(2)System (control) packet:"}, {4011, "(40)Recursive"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(tepackets::requestTrace(c.value), c.value < 4000);
        field();
        field();
        const std::string text = traced();
        EXPECT_EQ(testsupport::occurrences(text, c.title), c.value < 4000 ? 1u : 0u) << text;
    }
    // The system packet brings its utility packet along.
    ASSERT_TRUE(tepackets::requestTrace(201));
    field();
    EXPECT_NE(traced().find("(*)Utility packet:\n  Timing Measurement Selector: 0\n"), std::string::npos);

    ASSERT_TRUE(tepackets::requestTrace(399));
    field();
    field();
    std::string text = traced();
    for (const char* title :
         {"(2)System (control) packet:", "(*)Utility packet:", "(2)Picture packet:", "(3)XForm packet:",
          "(3)Crop/Drop Shadow packet:", "(3)Border packet:", "(3)Matte packet:", "Warps off (0x0)",
          "(3)Splits packet:", "(3)Filter Effects packet:", "(3)Lighting Effects packet:",
          "(3)Recursive Effects packet:"})
        EXPECT_EQ(testsupport::occurrences(text, title), 1u) << title << "\n" << text;
    EXPECT_EQ(text.find("(2)XForm"), std::string::npos);
    EXPECT_NE(text.find("  Ref Type (24): 0x02 ( 720)         Scan Type (26): 0x01 (interlaced)\n"), std::string::npos);

    // A channel past the last engine would stay armed for ever: refused, and
    // the next request is served.
    EXPECT_FALSE(tepackets::requestTrace(4005));
    EXPECT_FALSE(tepackets::requestTrace(-1));
    EXPECT_EQ(tepackets::requestedTrace(), 0);
    ASSERT_TRUE(tepackets::requestTrace(303));
    field();
    EXPECT_EQ(testsupport::occurrences(traced(), "(3)Crop/Drop Shadow packet:\n"), 1u);
}

// The field's packing allocates nothing, traced or not.
TEST_F(Packets, AFieldAllocatesNothing) {
    record.mWarp.mWarpCode = 1;
    field();
    std::fputc('\n', trace);  // the stream's own buffer, made on its first write
    const uint64_t before = testsupport::allocations();
    for (int i = 0; i < 10; ++i) field();
    ASSERT_TRUE(tepackets::requestTrace(399));
    field();
    EXPECT_EQ(testsupport::allocations() - before, 0u);
    EXPECT_NE(traced().find("(3)Page turn/roll packet:\n"), std::string::npos);
}

TEST_F(Packets, AnEngineWithoutABlockSaysSoAtMost32Times) {
    tepackets::resetForTest();  // no table filled: no engine has a block
    testsupport::StdoutCapture out;
    for (int i = 0; i < 40; ++i) build(4);
    EXPECT_EQ(testsupport::occurrences(out.text(), "No image found for TE channel 8\n"), 32u);
}

// The console's "Sharc Test" branch holding a DSP's items, for a test's
// span: the tree keeps an emptied submenu, so a run before this one in the
// process may have left the branch. Emptied on every way out, before the
// DSP whose callbacks its items hold goes.
class SharcTestBranch {
public:
    explicit SharcTestBranch(CDSPDevice& dsp) {
        CMenuTree& tree = CMenuTree::instance();
        mBranch = tree.findSubMenu("Sharc Test");
        if (mBranch == 0) mBranch = tree.addSubMenu(0, "Q", "Sharc Test");
        dsp.addMenu(mBranch);
    }
    ~SharcTestBranch() {
        if (mBranch != 0) CMenuTree::instance().deleteBranches(0, "Sharc Test");
    }
    SharcTestBranch(const SharcTestBranch&) = delete;
    SharcTestBranch& operator=(const SharcTestBranch&) = delete;
    uint32_t number() const { return mBranch; }

private:
    uint32_t mBranch = 0;
};

// A thread that builds field after field, each round a look, until it
// goes: stopped and joined on every way out (a round is one field).
class FieldThread {
public:
    explicit FieldThread(const std::function<void()>& field)
        : mThread([this, field] {
              while (!mStop.load()) {
                  mLooks.look();
                  field();
              }
          }) {}
    ~FieldThread() {
        mStop.store(true);
        mThread.join();
    }
    FieldThread(const FieldThread&) = delete;
    FieldThread& operator=(const FieldThread&) = delete;
    const testsupport::Looks& looks() const { return mLooks; }

private:
    std::atomic<bool> mStop{false};
    testsupport::Looks mLooks;
    std::thread mThread;
};

// The console traces to a file while the field thread builds: the swap
// back waits for a packet being printed, so the file holds whole packets
// and is closed while the fields go on.
TEST_F(Packets, TraceToAFileWhileFieldsRun) {
    testsupport::TempDrive drive;
    CDSPDevice dsp({0xA0820000 + 0xC000, 3}, 0);
    const SharcTestBranch branch(dsp);
    ASSERT_NE(branch.number(), 0u);
    // The field thread's period between looks: one field, the median of a
    // few built here (a host's hold lengthens some of them, and is no part
    // of the round), in whole milliseconds up.
    std::array<long long, 7> roundsUs{};
    for (long long& us : roundsUs) {
        const auto start = std::chrono::steady_clock::now();
        field();
        us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    }
    std::nth_element(roundsUs.begin(), roundsUs.begin() + 3, roundsUs.end());
    const int periodMs = int((roundsUs[3] + 999) / 1000);
    // Each trace takes what the fields build during the command's 60 ms
    // wait: engine 1's build after the request, printed before the wait
    // ends. Each round builds it once, so the field thread misses the wait
    // only when held between two of its looks for the wait less a round.
    testsupport::ResendRule rule;
    rule.step = "the trace command";
    rule.pauseMs = std::max(1, 60 - periodMs);
    std::string text;
    size_t served = 0;
    const auto packets = [&] {
        text = drive.read("trace.txt");
        // A text file of drive C: its lines end in CR LF.
        return served = testsupport::occurrences(text, "(3)Recursive Effects packet:\r\n");
    };
    const auto trace = [&](int) {
        testsupport::ConsoleScript script;
        script.lines = {"Q", "P 399 >C:\\trace.txt"};
        CMenuTree::instance().runLocalMenu(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                                            testsupport::ConsoleScript::read, script.context());
        EXPECT_EQ(testsupport::occurrences(script.out, "Appending to \"C:\\trace.txt\"\n"), 1u) << script.out;
    };
    bool traced = true;
    {
        FieldThread fields([this] { field(); });
        rule.peer = &fields.looks();
        for (int command = 0; command < 3 && traced; ++command) {
            const size_t before = served;
            testsupport::SteadyTime tookEffect{};
            traced = testsupport::sendUntil(trace,
                                            [&] {
                                                if (packets() <= before) return false;
                                                tookEffect = std::chrono::steady_clock::now();
                                                return true;
                                            },
                                            rule, 30000, 10);
            // A pause before this command's packet came explains nothing
            // for the next.
            rule.after = tookEffect;
        }
    }
    EXPECT_TRUE(traced) << "with " << rule.pauseMs << " ms that lose a command\n" << text;
    EXPECT_EQ(testsupport::occurrences(text, "(2)System (control) packet:"), served) << text;
    EXPECT_EQ(testsupport::occurrences(text, " Trail Matte Y: "), served);
}

}  // namespace
