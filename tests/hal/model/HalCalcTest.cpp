// The hardware model's video-standard hand-over, its background generators
// and test pattern from the application's values, and its cascade writes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "hal/VideoStandardSource.h"
#include "tests/hal/ImageWords.h"
#include "tests/support/TestSupport.h"

namespace {

using imagewords::word;
constexpr int kGen = 12;

// The application's side: one background generator (suite 0) and the
// system options, as the test sets them.
struct Inputs : ICrosspointDestinations {
    void buildCrosspointTable() override {}
    void releaseCrosspointTable() override {}
    bool takeRoutingChanged() override { return false; }
    void readCrosspointInputs(uint16_t* inputs, uint16_t first, uint16_t last) override {
        for (uint16_t d = first; d <= last; ++d) inputs[d] = 1;
    }
    void serviceAuxBuses() override {}
    bool readBackgroundGenerator(int g, SBackgroundGenValues& v) override {
        if (g != 0) return false;
        v = values;
        return true;
    }
    uint16_t testPatternTopSignal() override { return top; }
    uint16_t cascadeDepth(uint32_t me) override { return static_cast<uint16_t>(me == 1 ? 3 : 0); }
    SBackgroundGenValues values;
    uint16_t top = 0;
};

CReferenceStatus record(uint32_t standard, uint32_t rate) {
    CReferenceStatus r;
    r.mStandard = standard;
    r.mFrameRate = rate;
    return r;
}

bool isBT601(const CMatteConverter& c) { return dynamic_cast<const CMatteConverterBT601*>(&c) != nullptr; }

TEST(HalCalc, StandardChangesReplaceConvertersOnlyBetweenSdAndHd) {
    HalCalc calc;
    const CMatteConverter* first = &calc.matteConverter(0);
    EXPECT_FALSE(isBT601(*first));
    EXPECT_EQ(calc.getVideoStandardRecord().mStandard, 2u);
    const struct {
        uint32_t standard, rate;
        bool replaced, bt601;
    } steps[] = {{3, 24, false, false}, {1, 25, true, true}, {0, 60, false, true},
                 {2, 50, true, false},  {3, 60, false, false}};
    uint32_t previous = 2;
    for (const auto& s : steps) {
        calc.setVideoStandard(record(s.standard, s.rate));
        EXPECT_EQ(calc.getVideoStandardRecord().mStandard, previous) << "taken at the next field, not before";
        calc.doField();
        previous = s.standard;
        EXPECT_EQ(&calc.matteConverter(0) != first, s.replaced) << s.standard;
        EXPECT_EQ(isBT601(calc.matteConverter(0)), s.bt601);
        EXPECT_EQ(isBT601(calc.matteConverter(1)), s.bt601);
        EXPECT_EQ(calc.getVideoStandardRecord().mStandard, s.standard);
        EXPECT_EQ(calc.getVideoFrameRate(), s.rate);
        EXPECT_EQ(CBkgdGenRegisterBlock::getStandardCode(), s.standard);
        first = &calc.matteConverter(0);
    }
    EXPECT_EQ(calc.videoStandardsTaken(), 5u);

    // Converters that cannot be made: the text, and the old ones stay.
    HalCalc::sFailConverters = true;
    testsupport::StdoutCapture out;
    calc.setVideoStandard(record(0, 60));
    calc.doField();
    HalCalc::sFailConverters = false;
    EXPECT_EQ(out.text(), "HalCalc: Error creating new mattes!  Using wrong Colorimetry!\n");
    EXPECT_EQ(&calc.matteConverter(0), first);
    EXPECT_EQ(calc.getVideoStandardRecord().mStandard, 0u);
    CBkgdGenRegisterBlock::setStandardCode(2);
}

// The status monitor hands standards over while the field task runs fields
// that use the converters: every record is taken whole at a field.
TEST(HalCalc, StandardChangesFromAnotherThreadWhileFieldsRun) {
    FakeMeBoardPort port;
    Inputs inputs;
    inputs.values.hue[1] = 200.0f;
    inputs.values.saturation[1] = 0.5f;
    inputs.values.brightness[1] = 0.5f;
    HalCalc calc(&inputs);
    std::atomic<bool> done{false};
    std::thread monitor([&] {
        for (uint32_t i = 0; i < 400; ++i) calc.setVideoStandard(record(i % 4, 50 + i % 4));
        calc.setVideoStandard(record(1, 25));
        done = true;
    });
    while (!done.load()) {
        calc.doField();
        const CReferenceStatus now = calc.getVideoStandardRecord();
        ASSERT_TRUE(now.mStandard == 2 || now.mFrameRate == 50 + now.mStandard || now.mFrameRate == 25);
    }
    monitor.join();
    calc.doField();
    EXPECT_EQ(calc.getVideoStandardRecord().mStandard, 1u);
    EXPECT_EQ(calc.getVideoFrameRate(), 25u);
    EXPECT_TRUE(isBT601(calc.matteConverter(0)));
    CBkgdGenRegisterBlock::setStandardCode(2);
}

// One field's background generator from the application's values: wash
// off puts the second colour in both triples, texture off sends no texture.
TEST(HalCalc, BackgroundGeneratorAndTestPatternEachField) {
    FakeMeBoardPort port;
    Inputs inputs;
    SBackgroundGenValues& v = inputs.values;
    v.clipSize = 1.0f;
    v.gainSoftness = 0.0f;
    v.hue[0] = 10.0f;
    v.hue[1] = 360.0f;  // taken as 0
    v.saturation[0] = v.saturation[1] = 0.8f;
    v.brightness[0] = 0.3f;
    v.brightness[1] = 0.6f;
    v.rotationOn = false;
    v.rotationDegrees = 90.0f;
    v.textureOn = false;
    v.textureSource = 3;
    v.hStretch = -1;
    v.mixRatio = 0.5f;
    inputs.top = 7;
    HalCalc calc(&inputs);
    calc.doField();

    CMatteConverterBT709 second, first;
    second.mHue = 0.0f;
    second.mSaturation = 0.8f;
    second.mLuminance = 0.6f;
    first.mHue = 10.0f;
    first.mSaturation = 0.8f;
    first.mLuminance = 0.3f;
    uint16_t a[3], b[3];
    ASSERT_TRUE(second.convert(&a[0], &a[1], &a[2], 0, 0));
    ASSERT_TRUE(first.convert(&b[0], &b[1], &b[2], 0, 0));
    auto triple = [&](uint32_t at) {
        return std::vector<uint16_t>{word(port, kGen, 0, at), word(port, kGen, 0, at + 8), word(port, kGen, 0, at + 16)};
    };
    const std::vector<uint16_t> secondColour(a, a + 3), firstColour(b, b + 3);
    EXPECT_EQ(triple(24), secondColour);
    EXPECT_EQ(triple(28), secondColour);
    EXPECT_EQ(word(port, kGen, 0, 72), 16384);
    EXPECT_EQ(word(port, kGen, 0, 76), 41984);
    EXPECT_EQ(word(port, kGen, 0, 64), 16384) << "rotation off: 0 degrees";
    for (uint32_t at : {0u, 4u, 8u, 12u, 16u, 20u}) EXPECT_EQ(word(port, kGen, 0, at), 0) << at;
    // 720's row 7 of the test pattern.
    EXPECT_EQ(word(port, kGen, 1, 96), 386);

    v.washOn = true;
    v.textureOn = true;
    v.rotationOn = true;
    calc.doField();
    EXPECT_EQ(triple(24), secondColour);
    EXPECT_EQ(triple(28), firstColour);
    EXPECT_EQ(word(port, kGen, 0, 0), 3);
    EXPECT_EQ(word(port, kGen, 0, 4), 0xFFFF);
    EXPECT_EQ(word(port, kGen, 0, 20), 64);
    EXPECT_LT(word(port, kGen, 0, 64), 2) << "cos 90 degrees";

    // The cascade: M/E 1 (board 2) three deep at 720/60.
    EXPECT_EQ(word(port, 17, 2, 0), 256 * 3 + 184);
    EXPECT_EQ(word(port, 17, 1, 0), 184);
}

}  // namespace

// The model starts the program at 60 fields per second; the status monitor
// posts a locked reference's rate later.
TEST(HalCalc, ConstructionSetsTheProgramsFieldRate) {
    gReferenceRate.store(50);
    {
        HalCalc calc;
        EXPECT_EQ(fieldsPerSecond(), 60u);
    }
    gReferenceRate.store(60);
}
