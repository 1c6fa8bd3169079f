// The M/E register-block set: where its writers put their words, their
// encodings, and the routed-source queries over the boards' status words.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <tuple>

#include "hal/MeRegisterBlock.h"
#include "tests/support/FakeMeBoardPort.h"

namespace {

using Place = std::tuple<int, uint16_t, int>;  // service, key, word

constexpr int kServices[] = {13, 15, 18, 19, 20, 21, 22, 23, 25};

// Every non-zero word of every window the set opened.
std::map<Place, uint16_t> written(FakeMeBoardPort& port)
{
    std::map<Place, uint16_t> out;
    for (int service : kServices)
        for (uint16_t key = 0; key < 5; ++key) {
            const std::vector<uint16_t> w = port.window(service, key);
            for (size_t i = 0; i < w.size(); ++i)
                if (w[i]) out[Place{service, key, int(i)}] = w[i];
        }
    return out;
}

TEST(MeRegisterBlock, OpensItsWindowsAndClosesThem) {
    FakeMeBoardPort port;
    {
        CMeRegisterBlock block;
        EXPECT_EQ(port.openCount(), 5 * 7 + 5);
        EXPECT_NE(block.boardWindow(4, CMeRegisterBlock::kScaler), nullptr);
    }
    EXPECT_EQ(port.openCount(), 0);
    // Without boards nothing opens and nothing is written.
    CMeRegisterBlock::setBoardPort(nullptr);
    CMeRegisterBlock none;
    EXPECT_EQ(none.boardWindow(0, CMeRegisterBlock::kAux1to6), nullptr);
    none.selectSource(1, 1);
    none.setVideoProcessorBypass(1, false);
    CMeRegisterBlock::setBoardPort(&port);
}

TEST(MeRegisterBlock, SourceSelectPlaces) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    const struct {
        uint32_t output;
        Place place;
    } cases[] = {
        {1, {18, 0, 21}},   {6, {18, 0, 26}},   {7, {19, 0, 21}},   {13, {18, 1, 21}},  {48, {19, 3, 26}},
        {49, {15, 0, 3}},   {50, {15, 0, 5}},   {54, {15, 0, 8}},   {55, {21, 0, 0}},   {56, {21, 0, 2}},
        {57, {21, 0, 1}},   {59, {22, 0, 0}},   {63, {23, 0, 2}},   {66, {23, 0, 5}},   {67, {21, 0, 4}},
        {70, {22, 0, 5}},   {71, {21, 1, 0}},   {118, {22, 3, 5}},  {119, {13, 0, 7}},  {120, {13, 0, 13}},
        {134, {13, 0, 22}}, {135, {21, 4, 0}},  {139, {21, 4, 4}},  {140, {22, 4, 2}},  {141, {22, 4, 1}},
        {142, {21, 4, 5}},
    };
    for (const auto& c : cases) {
        port.clearWindows();
        block.selectSource(c.output, 3);
        EXPECT_EQ(written(port), (std::map<Place, uint16_t>{{c.place, 3}})) << c.output;
    }
    port.clearWindows();
    for (uint32_t output : {0u, 143u, 144u, 1000u}) block.selectSource(output, 2);
    EXPECT_TRUE(written(port).empty());
}

TEST(MeRegisterBlock, OutputProcessingByPictureFormatAndOverride) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    SOutputProcessing p{{true, false, true}, {0, 0, 0, 0, 0, 0}};
    // Output 23: board 1, inputs 7-12, input 4.
    const struct {
        uint32_t format;
        uint16_t hw, hq;
    } formats[] = {{1, 360, 121}, {2, 360, 121}, {3, 360, 144}, {4, 360, 144}, {5, 640, 360}, {6, 960, 270}};
    for (const auto& f : formats) {
        block.setOutputProcessing(23, p, f.format);
        const std::vector<uint16_t> w = port.window(19, 1);
        EXPECT_EQ(w[51 + 4], f.hw) << f.format;
        EXPECT_EQ(w[63 + 4], f.hq) << f.format;
        EXPECT_EQ(w[45 + 4], 0x5);
    }
    // The values move each word from its half size.
    p = SOutputProcessing{{false, true, false}, {0.5f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f}};
    block.setOutputProcessing(1, p, 6);
    std::vector<uint16_t> w = port.window(18, 0);
    EXPECT_EQ(w[51], 480);
    EXPECT_EQ(w[57], 1920);
    EXPECT_EQ(w[63], 540);
    EXPECT_EQ(w[69], static_cast<uint16_t>(-270));
    EXPECT_EQ(w[75], 1440);
    EXPECT_EQ(w[81], 135);
    EXPECT_EQ(w[45], 0x2);
    // A picture format outside 1-6 leaves the words.
    for (uint32_t bad : {0u, 7u, 0xFFFFFFFFu}) block.setOutputProcessing(1, SOutputProcessing{{true, true, true}, {}}, bad);
    EXPECT_EQ(port.window(18, 0), w);
    block.clearOutputProcessing(1);
    EXPECT_EQ(port.window(18, 0)[45], 0);

    // Unit 2 feeds output 23: its override wins while enabled.
    CMeRegisterBlock::setSetDefOverride(2, true, 6);
    p = SOutputProcessing{{false, false, false}, {}};
    block.setOutputProcessing(23, p, 1);
    w = port.window(19, 1);
    EXPECT_EQ(w[51 + 4], 960);
    EXPECT_EQ(w[63 + 4], 270);
    block.setOutputProcessing(24, p, 1);  // unit 3: not overridden
    EXPECT_EQ(port.window(19, 1)[51 + 5], 360);
    CMeRegisterBlock::setSetDefOverride(2, false, 6);
    block.setOutputProcessing(23, p, 1);
    EXPECT_EQ(port.window(19, 1)[51 + 4], 360);
}

TEST(MeRegisterBlock, ColourCorrectorWords) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    // Output 4: board 0, inputs 1-6, input 3 (odd, second pair of inputs).
    const float values[6] = {2.0f, 0.5f, 1.0f, -0.25f, 1.999f, std::numeric_limits<float>::quiet_NaN()};
    block.setColourCorrector(4, values);
    std::map<Place, uint16_t> expected{{{18, 0, 90}, 2047}, {{18, 0, 96}, 512},  {{18, 0, 104}, 1024},
                                       {{18, 0, 116}, static_cast<uint16_t>(-256)}, {{18, 0, 106}, 2046}};
    EXPECT_EQ(written(port), expected);
    block.resetColourCorrector2(4);
    expected = {{{18, 0, 90}, 0x400}, {{18, 0, 104}, 0x400}, {{18, 0, 106}, 0x400}};
    EXPECT_EQ(written(port), expected);
    // A gain out of every range saturates instead of wrapping at random.
    const float huge[6] = {1e10f, -1e10f, 0, 0, 0, 0};
    block.setColourCorrector2(1, huge);
    EXPECT_EQ(port.window(18, 0)[87], 0xFFFF);
    EXPECT_EQ(port.window(18, 0)[93], 0);
}

TEST(MeRegisterBlock, VideoProcessorWords) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    // Output 2: input 1; flag word 127 + 1 + 54.
    const int flag = 182;
    const struct {
        int channel;
        float gain, level, factor;
        int first, second, third;
        uint16_t first_, second_, third_;
        bool sign;
    } cases[] = {
        {1, 2.0f, 0.5f, 0.0f, 128, 134, 164, 2047, 0, 438, true},
        {2, 1.0f, 0.25f, -0.5f, 140, 146, 170, 512, 512, 219, false},
        {3, 2.0f, 3.0f, 1.5f, 152, 158, 176, 0xFC00, 2047, (2628 & 0x7FF), true},
    };
    for (const auto& c : cases) {
        block.setVideoProcessorChannel(2, c.channel, c.gain, c.level, c.factor);
        const std::vector<uint16_t> w = port.window(18, 0);
        EXPECT_EQ(w[c.first], c.first_) << c.channel;
        EXPECT_EQ(w[c.second], c.second_) << c.channel;
        EXPECT_EQ(w[c.third], c.third_) << c.channel;
        EXPECT_EQ((w[flag] >> (3 - c.channel)) & 1, c.sign ? 1 : 0) << c.channel;
    }
    block.setVideoProcessorBypass(2, false);
    EXPECT_EQ(port.window(18, 0)[flag], 0x8 | 0x4 | 0x1);
    block.setVideoProcessorChannel1(2, 1.0f, 0.0f, -1.0f);
    block.setVideoProcessorBypass(2, true);
    EXPECT_EQ(port.window(18, 0)[flag], 0x1);
}

TEST(MeRegisterBlock, RoutedSourceQueriesReadTheReportedCodes) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    using P = IMeBoardPort;
    for (auto [code, valid] : {std::pair<uint16_t, bool>{0x1001, false}, {0x0001, true}, {0x1002, true}, {0, true}})
        EXPECT_EQ(CMeRegisterBlock::isSourceCodeValid(code), valid) << code;

    // Every read answers invalid until the one the query names says valid.
    const struct {
        const char* what;
        P::EStatusObject object;
        int board, n;
        std::function<bool()> query;
    } cases[] = {
        {"M/E 3 bus 0 mode 1", P::kAuto0, 0, 1, [&] { return block.isKeyerBusSourceValid(3, 0, 1); }},
        {"M/E 0 bus 3 mode 0", P::kAuto1, 1, 4, [&] { return block.isKeyerBusSourceValid(0, 3, 0); }},
        {"eDPM bus 2 mode 1", P::kAuto1, 4, 5, [&] { return block.isKeyerBusSourceValid(10, 2, 1); }},
        {"eDPM bus 3 mode 2", P::kAuto1, 4, 6, [&] { return block.isKeyerBusSourceValid(10, 3, 2); }},
        {"M/E 2 bus 5 mode 0", P::kMixer, 3, 6, [&] { return block.isKeyerBusSourceValid(2, 5, 0); }},
        {"half M/E bus 4 mode 1", P::kHalfMe0, 0, 1, [&] { return block.isKeyerBusSourceValid(4, 4, 1); }},
        {"half M/E bus 2 mode 0", P::kHalfMe1, 0, 5, [&] { return block.isKeyerBusSourceValid(4, 2, 0); }},
        {"background M/E 1 bus 3", P::kAuto1, 2, 6, [&] { return block.isBackgroundBusSourceValid(1, 3); }},
        {"background M/E 4 bus 2", P::kHalfMe1, 0, 3, [&] { return block.isBackgroundBusSourceValid(4, 2); }},
        {"aux output 1", P::kAux, 0, 0, [&] { return block.isAuxSourceValid(1); }},
        {"aux output 24", P::kSetDef, 1, 5, [&] { return block.isAuxSourceValid(24); }},
        {"aux output 50", P::kImageStoreInput, 0, 1, [&] { return block.isAuxSourceValid(50); }},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.query()) << c.what;
        port.setStatus(c.object, c.board, c.n, 0x0001);
        EXPECT_TRUE(c.query()) << c.what;
    }
    for (uint32_t bus = 0; bus < 6; ++bus) EXPECT_FALSE(block.isBackgroundBusSourceValid(10, bus));
    EXPECT_TRUE(block.isKeyerBusSourceValid(0, 6, 1));
    EXPECT_TRUE(block.isBackgroundBusSourceValid(0, 4));
    EXPECT_TRUE(block.isAuxSourceValid(55));
    EXPECT_TRUE(block.isKeyerBusSourceValid(7, 0, 1));
}

}  // namespace
