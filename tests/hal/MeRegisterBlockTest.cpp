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

// A write to a service missing from this list would go unseen by the tests that compare the whole
// map, so a service the set starts to use must be added here.
constexpr int kServices[] = {13, 15, 18, 19, 20, 21, 22, 23, 25};

// Every non-zero word of every window the set opened.
std::map<Place, uint16_t> written(FakeMeBoardPort& port)
{
    // The map is built afresh from all the windows on each call, so two calls can be compared and
    // a word that went back to zero drops out of the second.
    std::map<Place, uint16_t> out;
    for (int service : kServices)
        for (uint16_t key = 0; key < 5; ++key) {
            // The key is the board number, 0 to 4, for the services that have one window per
            // board.
            const std::vector<uint16_t> w = port.window(service, key);
            // A zero word is left out, so a written 0 looks the same as no write. Tests that look
            // for a place therefore write a non-zero value.
            for (size_t i = 0; i < w.size(); ++i)
                if (w[i]) out[Place{service, key, int(i)}] = w[i];
        }
    return out;
}

// The inner scope destroys the block while the port is still alive, so the second count can show
// that the destructor closed all 40 windows the constructor opened.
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
    // A block made while the port is null must still take calls: its windows are null and the two
    // setters return without effect.
    CMeRegisterBlock none;
    EXPECT_EQ(none.boardWindow(0, CMeRegisterBlock::kAux1to6), nullptr);
    none.selectSource(1, 1);
    none.setVideoProcessorBypass(1, false);
    // The port pointer is static and outlives the block, so it is put back before the test's
    // objects are destroyed.
    CMeRegisterBlock::setBoardPort(&port);
}

// Outputs 1 to 48 go twelve to a board and six to a service. Output 48 is (48 - 1) / 12 = board 3
// with remainder 11, so it is the sixth input of service 19, word 21 + 5 = 26. From 55 the outputs
// go sixteen to a board: 70 and 118 share a word, 22/5, on boards 0 and 3, and 135 starts board 4.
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
        // Without the clearing, the word of the case before would still be in the map and the
        // comparison below would fail.
        port.clearWindows();
        block.selectSource(c.output, 3);
        // Comparing the whole map proves two things at once: the value is at its place, and no
        // other word was touched.
        EXPECT_EQ(written(port), (std::map<Place, uint16_t>{{c.place, 3}})) << c.output;
    }
    port.clearWindows();
    // 142 is the last output with a place. 0 and everything from 143 must be ignored, and the
    // value 2 is non-zero so that a stray write would show.
    for (uint32_t output : {0u, 143u, 144u, 1000u}) block.selectSource(output, 2);
    EXPECT_TRUE(written(port).empty());
}

// Output 23 is 22 / 12 = board 1, remainder 10, hence the second aux service and input 4. Each
// quantity has six consecutive words, one per input, so an input's word is the base (45, 51, 63
// and so on) plus the input.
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
    // Format 6 has the sizes 960 and 270, and each word is its size times one plus or minus a
    // value. 960 gives 480, 1920 and 1440; 270 gives 540, 135 and, for the value 2.0, 270 x (1 -
    // 2) = -270, held as two's complement.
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
    // The whole window is compared, flag word included: the rejected calls asked for all three
    // flags, yet 0x2 must remain.
    EXPECT_EQ(port.window(18, 0), w);
    block.clearOutputProcessing(1);
    EXPECT_EQ(port.window(18, 0)[45], 0);

    // Unit 2 feeds output 23: its override wins while enabled.
    CMeRegisterBlock::setSetDefOverride(2, true, 6);
    p = SOutputProcessing{{false, false, false}, {}};
    // The call names format 1, which would give 360 and 121. The sizes of format 6 show that the
    // override's format replaced it.
    block.setOutputProcessing(23, p, 1);
    w = port.window(19, 1);
    EXPECT_EQ(w[51 + 4], 960);
    EXPECT_EQ(w[63 + 4], 270);
    block.setOutputProcessing(24, p, 1);  // unit 3: not overridden
    EXPECT_EQ(port.window(19, 1)[51 + 5], 360);
    // The override is static state shared by all blocks, so it has to be switched off here, or it
    // would also size output 23 in later tests.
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
    // The reset writes a gain of one (0x400 = 1024) to three words and must also bring the other
    // words back to zero. The map shows this because the windows are not cleared in between.
    block.resetColourCorrector2(4);
    expected = {{{18, 0, 90}, 0x400}, {{18, 0, 104}, 0x400}, {{18, 0, 106}, 0x400}};
    EXPECT_EQ(written(port), expected);
    // A gain out of every range saturates instead of wrapping at random.
    const float huge[6] = {1e10f, -1e10f, 0, 0, 0, 0};
    block.setColourCorrector2(1, huge);
    EXPECT_EQ(port.window(18, 0)[87], 0xFFFF);
    EXPECT_EQ(port.window(18, 0)[93], 0);
}

// The first two words share the gain by the size of the factor: 1024 x gain x (1 - |factor|) and
// 1024 x gain x |factor|. For channel 3 that is 2048 x -0.5 = -1024, or 0xFC00, and 3072, which
// stops at 2047. The third word is 876 x level cut to eleven bits: 0.5 gives 438, and 3.0 gives
// 2628, which leaves 580.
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
    // The windows are not cleared between the channels, so the flag bits add up for the check
    // after the loop.
    for (const auto& c : cases) {
        block.setVideoProcessorChannel(2, c.channel, c.gain, c.level, c.factor);
        const std::vector<uint16_t> w = port.window(18, 0);
        EXPECT_EQ(w[c.first], c.first_) << c.channel;
        EXPECT_EQ(w[c.second], c.second_) << c.channel;
        EXPECT_EQ(w[c.third], c.third_) << c.channel;
        // Channel 1 has bit 2, channel 2 bit 1 and channel 3 bit 0. The bit is set for a factor of
        // zero or more and clear for a negative one.
        EXPECT_EQ((w[flag] >> (3 - c.channel)) & 1, c.sign ? 1 : 0) << c.channel;
    }
    block.setVideoProcessorBypass(2, false);
    // Bit 3 is set when the bypass is off. Bits 2 and 0 are left from channels 1 and 3 of the
    // loop, so the bypass must change its own bit alone.
    EXPECT_EQ(port.window(18, 0)[flag], 0x8 | 0x4 | 0x1);
    // A negative factor clears channel 1's bit, and turning the bypass on then clears bit 3,
    // leaving channel 3's bit.
    block.setVideoProcessorChannel1(2, 1.0f, 0.0f, -1.0f);
    block.setVideoProcessorBypass(2, true);
    EXPECT_EQ(port.window(18, 0)[flag], 0x1);
}

TEST(MeRegisterBlock, RoutedSourceQueriesReadTheReportedCodes) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    using P = IMeBoardPort;
    // Only the whole code 0x1001 is invalid here: 0x0001 and 0x1002 each share a part of it and
    // are valid.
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
    // Statuses set by earlier cases stay set, and the twelve places all differ. The first
    // expectation therefore also proves that a query does not read a place that belongs to a case
    // before it. M/E n reads board (n + 1) mod 4, so M/E 3 is on board 0.
    for (const auto& c : cases) {
        EXPECT_FALSE(c.query()) << c.what;
        port.setStatus(c.object, c.board, c.n, 0x0001);
        EXPECT_TRUE(c.query()) << c.what;
    }
    // The eDPM has no valid background bus, even though two of its keyer statuses on board 4 were
    // set valid above.
    for (uint32_t bus = 0; bus < 6; ++bus) EXPECT_FALSE(block.isBackgroundBusSourceValid(10, bus));
    // No status was set for these four. A bus, output or M/E beyond the ones with a status answers
    // valid instead of blocking its user.
    EXPECT_TRUE(block.isKeyerBusSourceValid(0, 6, 1));
    EXPECT_TRUE(block.isBackgroundBusSourceValid(0, 4));
    EXPECT_TRUE(block.isAuxSourceValid(55));
    EXPECT_TRUE(block.isKeyerBusSourceValid(7, 0, 1));
}

}  // namespace

// ---- format-conversion units ----

namespace {

constexpr int kScalerService = 25, kSetDefService = 20;
constexpr auto kScalers = CMeRegisterBlock::kScalerSet;
constexpr auto kSetDefs = CMeRegisterBlock::kSetDefSet;

// Word w of a unit's window (scaler unit u: board u / 4, first area at
// 16 x (u mod 4); the second area 64 words on).
uint16_t unitWord(FakeMeBoardPort& port, int service, int unit, int w)
{
    // A scaler board holds four units and a set-definition board two. Both place a unit's words 16
    // apart, so scaler unit 5 starts at word 16 of board 1.
    const int perBoard = service == kScalerService ? 4 : 2;
    const std::vector<uint16_t> words = port.window(service, uint16_t(unit / perBoard));
    const size_t at = size_t(16 * (unit % perBoard) + w);
    // A place past the window's end gives a non-zero marker, so a missing window cannot pass for a
    // word that is expected to be 0.
    return at < words.size() ? words[at] : 0xDEAD;
}

}  // namespace

TEST(MeRegisterBlock, ScalerConversionOfEqualAndMissingFormats) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    // Unit 5: board 1, channel 1.
    block.setScalerConversion(5, 3, 3, 1);
    // 6 is the code of input format 3. Word 6 takes the last argument in its low two bits, and bit
    // 6 of word 0 stays clear for equal formats.
    EXPECT_EQ(unitWord(port, kScalerService, 5, 1) & 7, 6);
    EXPECT_EQ(unitWord(port, kScalerService, 5, 6) & 3, 1);
    EXPECT_EQ(unitWord(port, kScalerService, 5, 0) & 0x40, 0);
    for (int w : {0, 2, 8, 9, 10}) EXPECT_EQ(unitWord(port, kScalerService, 5, 64 + w), 0) << w;
    EXPECT_EQ(unitWord(port, kScalerService, 5, 64 + 3), 4);
    EXPECT_EQ(unitWord(port, kScalerService, 5, 64 + 11), 4);
    // No input format: word 1 and the second area stay, word 6 and bit 6 change.
    block.setScalerConversion(5, 0, 6, 2);
    EXPECT_EQ(unitWord(port, kScalerService, 5, 1) & 7, 6);
    EXPECT_EQ(unitWord(port, kScalerService, 5, 6) & 3, 2);
    EXPECT_EQ(unitWord(port, kScalerService, 5, 0) & 0x40, 0x40);
    EXPECT_EQ(unitWord(port, kScalerService, 5, 64 + 3), 4);
}

// In the table f is the input format and g the output format. Rows that share g, f and s but
// differ in setDef, such as 2/3/1, differ only in word 9: 1152 for a scaler and 960 for a set
// definition. Rows that differ only in s, such as 1/2/1 and 1/2/2, show that s selects the row
// too.
TEST(MeRegisterBlock, ConversionRows) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    const struct {
        uint32_t g, f, s;
        bool setDef;
        uint16_t words[7];  // second-area words 0, 2, 3, 8, 9, 10, 11
    } cases[] = {
        {1, 2, 1, false, {0, 0, 4, 2, 0, 0x5555, 5}},     {1, 2, 2, false, {0, 0, 3, 0, 0, 0, 4}},
        {1, 6, 1, false, {7, 0xAAAB, 10, 7, 0, 0, 12}},   {2, 1, 2, false, {0, 0x5555, 5, 0, 0, 0, 4}},
        {2, 3, 1, false, {0, 0, 4, 0, 1152, 0, 3}},       {2, 3, 1, true, {0, 0, 4, 0, 960, 0, 3}},
        {4, 1, 0, false, {0, 0, 4, 0, 1152, 0, 3}},       {4, 1, 0, true, {0, 0, 4, 0, 960, 0, 3}},
        {3, 5, 1, false, {5, 0x1C72, 7, 4, 0, 0xAAAB, 6}}, {3, 5, 3, false, {0, 0x5555, 5, 1, 0, 0, 5}},
        {5, 3, 2, false, {0, 0, 3, 0, 0, 0x3333, 3}},     {5, 3, 1, true, {0, 0x4000, 2, 0, 1152, 0x6666, 2}},
        {6, 1, 7, false, {0, 0x8000, 1, 0, 960, 0x5555, 1}}, {6, 5, 1, true, {0, 0xAAAB, 2, 0, 0, 0xAAAB, 2}},
    };
    constexpr int kWords[7] = {0, 2, 3, 8, 9, 10, 11};
    for (const auto& c : cases) {
        // Most rows contain zeros, which prove nothing if a word of the previous row could remain.
        port.clearWindows();
        // The two calls take the formats in opposite order: output first for a set definition,
        // input first for a scaler.
        if (c.setDef) block.setSetDefConversion(0, true, c.g, c.f, c.s);
        else block.setScalerConversion(0, c.f, c.g, c.s);
        const int service = c.setDef ? kSetDefService : kScalerService;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(unitWord(port, service, 0, 64 + kWords[i]), c.words[i])
                << "g " << c.g << " f " << c.f << " s " << c.s << " word " << kWords[i];
    }
}

// Unit 2 feeds output 23: while on, the output is sized by the unit's
// format, not by the one given; odd units tell their object the standard.
TEST(MeRegisterBlock, SetDefConversionOverridesItsOutput) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    const SOutputProcessing none = {{false, false, false}, {0, 0, 0, 0, 0, 0}};
    // Output 23: board 1's second aux window, input 4.
    const auto size = [&] {
        const std::vector<uint16_t> w = port.window(19, 1);
        return std::make_pair(w[51 + 4], w[63 + 4]);
    };
    block.setSetDefConversion(2, true, 6, 5, 2);
    block.setOutputProcessing(23, none, 1);
    EXPECT_EQ(size(), std::make_pair(uint16_t(960), uint16_t(270)));
    EXPECT_EQ(unitWord(port, kSetDefService, 2, 0) & 1, 1);
    EXPECT_EQ(unitWord(port, kSetDefService, 2, 1), 2);  // code of format 6
    EXPECT_EQ(unitWord(port, kSetDefService, 2, 2), 0);  // code of format 5
    // Turning the conversion off also ends the override, so the next call is sized by its own
    // format 1 again.
    block.setSetDefConversion(2, false, 6, 5, 2);
    block.setOutputProcessing(23, none, 1);
    EXPECT_EQ(size(), std::make_pair(uint16_t(360), uint16_t(121)));
    // Unit 2 is even, so neither of its calls may have told the object a standard.
    EXPECT_TRUE(port.setDefModes.empty());
    // Unit 3 (board 1) off: the standard of its input format 3 (625 lines).
    block.setSetDefConversion(3, false, 6, 3, 2);
    block.setSetDefConversion(3, true, 6, 3, 2);
    // Both calls pass the same formats, yet the standard is 1 with the unit off and 3 with it on.
    EXPECT_EQ(port.setDefModes, (std::vector<std::pair<int, int>>{{1, 1}, {1, 3}}));
    // The overrides are the program's: a later test of the process finds
    // none on.
    CMeRegisterBlock::setSetDefOverride(3, false, 0);
}

TEST(MeRegisterBlock, SetDefVerticalOffset) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    // Unit 5 is on board 2. A positive offset counts back from 625, so 20 gives 605; -20 gives 20,
    // and 0 must give 0 and not 625.
    for (int16_t v : {20, -20, 0}) block.setSetDefVerticalOffset(5, 7.0f, v, 1);
    EXPECT_EQ(port.setDefPairs, (std::vector<std::tuple<int, uint16_t, uint16_t>>{{2, 0, 605}, {2, 0, 20}, {2, 0, 0}}));
}

TEST(MeRegisterBlock, UnitSourceFormat) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    // Scaler unit 6 is board 1's channel 2: no status bit, no value read.
    port.setScalerStatus(1, 2, false, 2);
    // Code 2 would mean format 6. Without the status bit the answer is 0, and the value must not
    // even be read.
    EXPECT_EQ(block.getUnitSourceFormat(kScalers, 6), 0u);
    EXPECT_EQ(port.scalerValueReads(1, 2), 0);
    const struct {
        uint16_t code;
        uint32_t format;
    } cases[] = {{0, 5}, {1, 0}, {2, 6}, {3, 0}, {4, 1}, {7, 4}, {8, 0}, {0xFFFF, 0}};
    for (const auto& c : cases) {
        port.setScalerStatus(1, 2, true, c.code);
        EXPECT_EQ(block.getUnitSourceFormat(kScalers, 6), c.format) << c.code;
        port.setLineStatus(3, 1, c.code);
        EXPECT_EQ(block.getUnitSourceFormat(kSetDefs, 7), c.format) << c.code;
    }
    // The units end at 15, and a number past them answers 0 like a unit without input.
    EXPECT_EQ(block.getUnitSourceFormat(kScalers, 16), 0u);
}

TEST(MeRegisterBlock, UnitControlBits) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    block.setUnitEnable(kScalers, 1, true);
    block.setUnitBits4And5(kScalers, 1, true);
    block.setUnitMode(kScalers, 1, 2);
    // Enable is bit 0, the pair of bits is 0x30 and mode 2 is 0x200. Mode 3 is then ignored, while
    // mode 1 replaces 0x200 with 0x100 and keeps the other bits.
    EXPECT_EQ(unitWord(port, kScalerService, 1, 0), 0x231);
    block.setUnitMode(kScalers, 1, 3);
    EXPECT_EQ(unitWord(port, kScalerService, 1, 0), 0x231);
    block.setUnitMode(kScalers, 1, 1);
    block.setUnitBit6(kScalers, 1, true);  // not a scaler's
    EXPECT_EQ(unitWord(port, kScalerService, 1, 0), 0x131);
    block.setUnitEnable(kSetDefs, 1, true);  // not a set definition's
    block.setUnitBit6(kSetDefs, 1, true);
    block.setUnitMode(kSetDefs, 1, 0);
    // Only bit 6 arrives: the enable call has no effect on this kind of unit, and mode 0 adds no
    // bit.
    EXPECT_EQ(unitWord(port, kSetDefService, 1, 0), 0x40);
}

// A unit that reports no input (format 0) keeps the sizes it had.
TEST(MeRegisterBlock, UnitSizesOfNoFormatKeepTheWords) {
    FakeMeBoardPort port;
    CMeRegisterBlock block;
    // Format 6 has the half sizes 960 and 540. 0.5 takes 960 to 480, 0.25 takes 540 to 405, and
    // the two zeros leave the full halves.
    block.setUnitSizes(kScalers, 0, 0.5f, 0.0f, 0.25f, 0.0f, 6, 6);
    const std::vector<uint16_t> sized = {480, 960, 405, 540};
    const auto sizes = [&] {
        std::vector<uint16_t> out;
        for (int w = 12; w < 16; ++w) out.push_back(unitWord(port, kScalerService, 0, w));
        return out;
    };
    EXPECT_EQ(sizes(), sized);
    // One format outside 1 to 6 is enough to reject the call, whichever of the two it is. The
    // zeros passed would otherwise change 480 and 405.
    for (auto rc : {std::make_pair(0u, 6u), std::make_pair(6u, 0u), std::make_pair(0u, 0u), std::make_pair(7u, 1u)}) {
        block.setUnitSizes(kScalers, 0, 0.0f, 0.0f, 0.0f, 0.0f, rc.first, rc.second);
        EXPECT_EQ(sizes(), sized) << rc.first << " " << rc.second;
    }
}
