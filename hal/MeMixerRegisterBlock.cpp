/*
 * Packs opacities, bus sources, layer settings, ramp curves, flags and matte colours into 16-bit
 * words and writes them to the register images opened by the constructor. A board M/E uses two
 * mixer images, the half M/E a single one at other offsets, and mHalfMe picks the path. Several
 * words are shared between indexes or layers, so their methods replace only their own bits and
 * keep the rest. The held state, the stored opacity and the unshaped flag live in the object, not
 * in the images, and shape later opacity writes.
 */
#include "hal/MeMixerRegisterBlock.h"

#include "hal/KeyerRegisterBlock.h"
#include "hal/MeBoardIndex.h"
#include "hal/MeRegisterBlock.h"
#include "hal/RegisterWord.h"

namespace {

constexpr int kMixerService = 23;
constexpr int kMixer2Service = 24;
constexpr int kHalfMeService = 13;

// The program (mixer image) and preview (second mixer image) word pairs of
// a board M/E's keyers; the half M/E's are evenly spaced.
constexpr uint16_t kProgramWords[6][2] = {{160, 152}, {162, 154}, {164, 156}, {166, 158}, {168, 172}, {170, 174}};
// In both tables the row is the keyer position and the values are byte offsets; both words of a
// row get the same opacity.
constexpr uint16_t kPreviewWords[6][2] = {{132, 124}, {134, 126}, {136, 128}, {138, 130}, {140, 144}, {142, 146}};

// The half M/E's bus word holds a code per source 0 to 5.
constexpr uint16_t kHalfMeSourceCodes[6] = {0, 1, 2, 3, 7, 6};

}  // namespace

// Places one index's two bus words. word1 is in the first mixer image for every index and is
// shared by two indexes, each owning its lower or upper four bits as upper tells; word2 belongs to
// one index and may be in the second image.
struct CMeMixerRegisterBlock::SBusPlace {
    uint16_t word1;
    bool word2InSecond;
    uint16_t word2;
    bool upper;
};

// Places one index's layer words: pair holds two bits per layer, and words lists the four field
// words in the order w1 to w4 that packLayerField takes, which on the half M/E is not ascending.
struct CMeMixerRegisterBlock::SLayerPlace {
    bool second;
    uint16_t pair;
    uint16_t words[4];
};

CMeMixerRegisterBlock::CMeMixerRegisterBlock(uint32_t meId) : mMeId(meId), mBoard(meIdToBoardIndex(meId))
{
    // Every identifier without a board index lands here, not just 4, and is handled as the half
    // M/E from then on.
    if (mBoard == kNoMEBoardIndex) {
        mHalfMeImage.open(kHalfMeService, 0);
        mHalfMe = true;
        return;
    }
    mMixer.open(kMixerService, mBoard);
    mMixer2.open(kMixer2Service, mBoard);
    // The external DPM's mixer has no sample reads.
    mHasMixerIO = meId <= 3;
}

void CMeMixerRegisterBlock::readSampledColour(uint16_t& a, uint16_t& b, uint16_t& c) const
{
    // The port is loaded once, so the three reads go to the same port even if another is installed
    // meanwhile.
    IMeBoardPort* port = CMeRegisterBlock::getBoardPort();
    if (!mHasMixerIO || !port) return;
    a = port->readStatus(IMeBoardPort::kMixer, mBoard, 1);
    b = port->readStatus(IMeBoardPort::kMixer, mBoard, 2);
    c = port->readStatus(IMeBoardPort::kMixer, mBoard, 3);
}

// ---- keyer opacities ----

void CMeMixerRegisterBlock::setKeyerOpacity(uint32_t position, float value, uint32_t target)
{
    if (position >= kNumKeyers) return;
    // Stored even while held, and once per keyer rather than per target: after a call with target
    // 0, a hold and release writes that value to the preview words as well.
    mOpacity[position] = value;
    writeOpacity(position, mHeld[position] ? 0.0f : value, target);
}

void CMeMixerRegisterBlock::holdKeyer(uint32_t position)
{
    if (position >= kNumKeyers) return;
    mHeld[position] = true;
    writeOpacity(position, 0.0f, 2);
}

void CMeMixerRegisterBlock::releaseKeyer(uint32_t position)
{
    if (position >= kNumKeyers) return;
    mHeld[position] = false;
    writeOpacity(position, mOpacity[position], 2);
}

void CMeMixerRegisterBlock::setKeyerUnshaped(uint32_t position, bool unshaped)
{
    // Changes no image by itself: writeOpacity reads the flag at the next opacity write, and only
    // on the half M/E.
    if (position < kNumKeyers) mUnshaped[position] = unshaped;
}

// Looks at neither mHeld nor mOpacity, so a direct call changes even a held keyer's words, and the
// next hold or release overwrites the value. Targets above 2 write nothing.
void CMeMixerRegisterBlock::writeOpacity(uint32_t position, float value, uint32_t target)
{
    if (position >= kNumKeyers || target > 2) return;
    const uint16_t word = registerWord(value * 1024.0);
    const bool program = target != 1;
    const bool preview = target != 0;
    if (mHalfMe) {
        // A shaped keyer's first word stays 1024 even at opacity 0 and only the second follows the
        // value: position 2 at 0.5 gets 1024 at offset 314 and 512 at 326.
        const uint16_t first = mUnshaped[position] ? word : 1024;
        const uint32_t p = 2 * position;
        if (program) {
            mHalfMeImage.write(310 + p, first);
            mHalfMeImage.write(322 + p, word);
        }
        if (preview) {
            mHalfMeImage.write(334 + p, first);
            mHalfMeImage.write(346 + p, word);
        }
        return;
    }
    if (program)
        for (uint16_t byte : kProgramWords[position]) mMixer.write(byte, word);
    if (preview)
        for (uint16_t byte : kPreviewWords[position]) mMixer2.write(byte, word);
}

void CMeMixerRegisterBlock::setPreviewWindow(bool on, uint32_t which, uint16_t x, uint16_t y, uint16_t width,
                                             uint16_t height, int8_t e)
{
    if (mHalfMe || (which != 1 && which != 4)) return;
    const uint16_t lane = which == 1 ? 0 : 1;
    const uint32_t select = which == 1 ? 256 : 258;
    if (!on) {
        // Off clears this output's select word only. The box words written below are shared by
        // both outputs, so they hold the box of the last call that was on.
        mMixer.write(select, 0);
        return;
    }
    mMixer.write(select, 1024);
    mMixer.write(18, x);
    mMixer.write(20, y);
    mMixer.write(16, width);
    mMixer.write(22, height);
    // Widened through int16_t to keep the sign: -1 becomes 65535, not 255.
    mMixer.write(14, static_cast<uint16_t>(static_cast<int16_t>(e)));
    mMixer.write(12, lane);
}

// ---- keyer bus words ----

void CMeMixerRegisterBlock::packBusWords(uint16_t& word1, uint16_t& word2, uint16_t src, uint16_t a, uint16_t b,
                                         bool flag1, bool flag2, bool upper)
{
    // The fields are not masked, so src and a must be below 8 and b below 32 or they run into
    // their neighbours: src 2, a 1 and b 3 give 0x48CA.
    word2 = static_cast<uint16_t>(0x4800u | (uint32_t(b) << 6) | (uint32_t(a) << 3) | src);
    // Keeps the other index's four bits and clears bits 8 to 15: 0x000D with upper and only flag2
    // set becomes 0x00ED.
    if (upper)
        word1 = static_cast<uint16_t>((word1 & 0x0Fu) | 0xC0u | (flag1 ? 16u : 0u) | (flag2 ? 32u : 0u));
    else
        word1 = static_cast<uint16_t>((word1 & 0xF0u) | 0x0Cu | (flag1 ? 1u : 0u) | (flag2 ? 2u : 0u));
}

void CMeMixerRegisterBlock::busWords(const SBusPlace* board, const uint16_t* half, uint32_t index, uint16_t src,
                                     uint16_t a, uint16_t b, bool flag1, bool flag2)
{
    if (index > 3) return;
    if (mHalfMe) {
        // The half M/E has one word per index holding just the source code; a, b and the flags are
        // dropped. Sources above 5 write nothing, nor does set C, which passes no table.
        if (half && src < 6) mHalfMeImage.write(half[index], kHalfMeSourceCodes[src]);
        return;
    }
    const SBusPlace& p = board[index];
    const CImageWindow& second = p.word2InSecond ? mMixer2 : mMixer;
    // word1 must be read first because indexes 0 and 2 share it, as do 1 and 3; word2 is built
    // whole and needs no read.
    uint16_t word1 = mMixer.read(p.word1);
    uint16_t word2 = 0;
    packBusWords(word1, word2, src, a, b, flag1, flag2, p.upper);
    mMixer.write(p.word1, word1);
    second.write(p.word2, word2);
}

void CMeMixerRegisterBlock::setBusWordsA(uint32_t index, uint16_t src, uint16_t a, uint16_t b, bool flag1, bool flag2)
{
    static constexpr SBusPlace kBoard[4] = {
        {128, false, 132, false}, {130, false, 134, false}, {128, true, 76, true}, {130, true, 78, true}};
    static constexpr uint16_t kHalf[4] = {422, 424, 430, 432};
    busWords(kBoard, kHalf, index, src, a, b, flag1, flag2);
}

void CMeMixerRegisterBlock::setBusWordsB(uint32_t index, uint16_t src, uint16_t a, uint16_t b, bool flag1, bool flag2)
{
    static constexpr SBusPlace kBoard[4] = {
        {136, false, 140, false}, {138, false, 142, false}, {136, true, 80, true}, {138, true, 82, true}};
    static constexpr uint16_t kHalf[4] = {426, 428, 434, 436};
    busWords(kBoard, kHalf, index, src, a, b, flag1, flag2);
}

void CMeMixerRegisterBlock::setBusWordsC(uint32_t index, uint16_t src, uint16_t a, uint16_t b, bool flag1, bool flag2)
{
    static constexpr SBusPlace kBoard[4] = {
        {144, false, 148, false}, {146, false, 150, false}, {144, true, 84, true}, {146, true, 86, true}};
    busWords(kBoard, nullptr, index, src, a, b, flag1, flag2);
}

// ---- layer words ----

void CMeMixerRegisterBlock::packPairBits(uint16_t& word, uint32_t layer, bool x, bool y)
{
    if (layer > 5) return;
    // Layer 0 gets bits 10 and 11 and layer 5 bits 0 and 1; layer 3 has x in bit 4 and y in bit 5.
    // All other bits are kept.
    const unsigned bx = 10 - 2 * layer, by = 11 - 2 * layer;
    uint32_t w = word & ~((1u << bx) | (1u << by));
    if (x) w |= 1u << bx;
    if (y) w |= 1u << by;
    word = static_cast<uint16_t>(w);
}

void CMeMixerRegisterBlock::packLayerField(uint16_t& w1, uint16_t& w2, uint16_t& w3, uint16_t& w4, uint32_t layer,
                                           uint16_t keyer, uint16_t v, bool halfMe)
{
    if (layer > 5) return;
    // Layers 0 and 1 go to w3 and w4, layers 2 to 5 to w1 and w2, the first layer of each group in
    // the highest bits. Keyer 5 on layer 3 becomes 0x140 in w1 on a board and 0x500 on the half
    // M/E.
    static constexpr unsigned kBoardShifts[6] = {3, 0, 9, 6, 3, 0};
    static constexpr unsigned kHalfShifts[6] = {4, 0, 12, 8, 4, 0};
    const unsigned shift = halfMe ? kHalfShifts[layer] : kBoardShifts[layer];
    const uint32_t mask = (halfMe ? 0xFu : 0x7u) << shift;
    auto put = [&](uint16_t& word, uint16_t value) {
        // A value too wide loses its upper bits instead of spilling into the next layer: keyer 9
        // is stored as 1 on a board.
        word = static_cast<uint16_t>((word & ~mask) | ((uint32_t(value) << shift) & mask));
    };
    put(layer < 2 ? w3 : w1, keyer);
    put(layer < 2 ? w4 : w2, v);
}

void CMeMixerRegisterBlock::layerWords(const SLayerPlace* board, const SLayerPlace* half, uint32_t index,
                                       uint32_t layer, uint16_t keyer, uint16_t v, bool x, bool y)
{
    if (index > 3 || layer > 5) return;
    const CImageWindow* image;
    const SLayerPlace* p;
    if (mHalfMe) {
        if (!half) return;
        image = &mHalfMeImage;
        p = &half[index];
        // The caller's y counts only when keyer is 6 or above; otherwise the keyer's own shaped
        // state decides the bit.
        if (keyer < kNumKeyers) y = !CKeyerRegisterBlock::halfMeShapedKey(keyer);
    } else {
        p = &board[index];
        image = p->second ? &mMixer2 : &mMixer;
    }
    uint16_t pair = image->read(p->pair);
    packPairBits(pair, layer, x, y);
    image->write(p->pair, pair);
    uint16_t w[4];
    // All four words are read and written back though packLayerField changes only two of them; the
    // read keeps the other layers' fields.
    for (int i = 0; i < 4; ++i) w[i] = image->read(p->words[i]);
    packLayerField(w[0], w[1], w[2], w[3], layer, keyer, v, mHalfMe);
    for (int i = 0; i < 4; ++i) image->write(p->words[i], w[i]);
}

void CMeMixerRegisterBlock::setLayerWordsA(uint32_t index, uint32_t layer, uint16_t keyer, uint16_t v, bool x, bool y)
{
    static constexpr SLayerPlace kBoard[4] = {{false, 72, {96, 100, 104, 108}},
                                              {false, 74, {98, 102, 106, 110}},
                                              {true, 112, {44, 48, 52, 56}},
                                              {true, 114, {46, 50, 54, 58}}};
    static constexpr SLayerPlace kHalf[4] = {{false, 438, {358, 374, 362, 378}},
                                             {false, 440, {360, 376, 364, 380}},
                                             {false, 446, {390, 406, 394, 410}},
                                             {false, 448, {392, 408, 396, 412}}};
    layerWords(kBoard, kHalf, index, layer, keyer, v, x, y);
}

void CMeMixerRegisterBlock::setLayerWordsB(uint32_t index, uint32_t layer, uint16_t keyer, uint16_t v, bool x, bool y)
{
    static constexpr SLayerPlace kBoard[4] = {{false, 76, {112, 116, 120, 124}},
                                              {false, 78, {114, 118, 122, 126}},
                                              {true, 116, {60, 64, 68, 72}},
                                              {true, 118, {62, 66, 70, 74}}};
    static constexpr SLayerPlace kHalf[4] = {{false, 442, {366, 382, 370, 386}},
                                             {false, 444, {368, 384, 372, 388}},
                                             {false, 450, {398, 414, 402, 418}},
                                             {false, 452, {400, 416, 404, 420}}};
    layerWords(kBoard, kHalf, index, layer, keyer, v, x, y);
}

void CMeMixerRegisterBlock::setLayerWordsC(uint32_t index, uint32_t layer, uint16_t keyer, uint16_t v, bool x, bool y)
{
    static constexpr SLayerPlace kBoard[4] = {{false, 68, {80, 84, 88, 92}},
                                              {false, 70, {82, 86, 90, 94}},
                                              {true, 108, {28, 32, 36, 40}},
                                              {true, 110, {30, 34, 38, 42}}};
    layerWords(kBoard, nullptr, index, layer, keyer, v, x, y);
}

// ---- ramp curve ----

void CMeMixerRegisterBlock::setRampCurve(uint32_t index, bool on, float x, float a, float b, float g, float c)
{
    struct Place {
        bool second;
        uint16_t enable, offset, gain, last;
    };
    static constexpr Place kPlaces[4] = {
        {false, 196, 200, 204, 208}, {false, 198, 202, 206, 210}, {true, 88, 92, 96, 100}, {true, 90, 94, 98, 102}};
    if (mHalfMe || index > 3) return;
    const Place& p = kPlaces[index];
    const CImageWindow& image = p.second ? mMixer2 : mMixer;
    if (!on) {
        // Off clears the enable word only; the offset, gain and last words keep their values.
        image.write(p.enable, 0);
        return;
    }
    double y;
    // y rises from 0 to c at a, holds c up to b, then climbs to 1 at x = 1. For x from 0 to 1
    // neither division meets zero, as x < a rules out a = 0 and x > b rules out b = 1.
    if (x < a) y = double(x) / a * c;
    else if (x > b) y = c + (double(x) - b) / (1.0 - b) * (1.0 - c);
    else y = c;
    // Once y is scaled by s, 2y - s runs from -s to s. With g 0, s is 16383; x 0.25, a 0.5 and c
    // 0.5 give y 0.25 before scaling and an offset near -8191.
    const double s = double(g) * 8192.0 + 16383.0;
    y *= s;
    image.write(p.enable, 16);
    image.write(p.offset, registerWord(double(registerInt(2.0 * y)) - s));
    image.write(p.gain, CKeyerRegisterBlock::encodeGain(1.0, g));
    image.write(p.last, 1024);
}

// ---- mix flags and output fields ----

void CMeMixerRegisterBlock::setMixFlag(uint32_t index, bool on)
{
    if (index > 3) return;
    // On the half M/E indexes 0 and 2 share one bit, as do 1 and 3, so the last call wins. On a
    // board each index has its own bit.
    if (mHalfMe) mHalfMeImage.setBit(index % 2 ? 464 : 462, 0, on);
    else mMixer.setBit(index % 2 ? 194 : 192, index < 2 ? 0 : 15, on);
}

void CMeMixerRegisterBlock::setMixFlag2(uint32_t index, bool on)
{
    if (mHalfMe || index > 3) return;
    // The same two words carry setMixFlag's bits 0 and 15 and setOutputField's bits 3 to 8, so
    // only the single bit may be changed here.
    mMixer.setBit(index % 2 ? 194 : 192, index < 2 ? 1 : 2, on);
}

void CMeMixerRegisterBlock::setOutputField(uint32_t index, bool on, uint32_t value)
{
    struct Place {
        bool second;
        uint16_t word;
        unsigned shift;
    };
    static constexpr Place kBoard[8] = {{false, 192, 3}, {false, 194, 3}, {true, 172, 0}, {true, 174, 0},
                                        {false, 192, 6}, {false, 194, 6}, {true, 172, 3}, {true, 174, 3}};
    static constexpr uint16_t kHalf[8] = {470, 472, 494, 496, 474, 476, 498, 500};
    // A value above 3 is refused even when on is false, although off ignores the value and stores
    // 4. Index 4, on with value 3, puts 3 in bits 6 to 8 of the word at 192.
    if (index > 7 || value > 3) return;
    const uint32_t field = on ? value : 4;
    if (mHalfMe) {
        mHalfMeImage.setField(kHalf[index], 0, 3, field);
        return;
    }
    const Place& p = kBoard[index];
    (p.second ? mMixer2 : mMixer).setField(p.word, p.shift, 3, field);
}

// ---- mattes ----

void CMeMixerRegisterBlock::setMatteColours(uint32_t index, const CMatteConverter* colourA, uint16_t lo,
                                            const CMatteConverter* colourB, uint16_t hi)
{
    if (mHalfMe || index > 3) return;
    const CImageWindow& image = index < 2 ? mMixer : mMixer2;
    // The two mattes of an image interleave one word apart: index 1 starts at byte 42, with colour
    // A at 46, 50 and 54 and colour B at 58, 62 and 66.
    const uint32_t base = (index < 2 ? 40 : 0) + 2 * (index % 2);
    // lo must be below 32 or it adds into hi: hi 2 and lo 5 give 69.
    image.write(base, static_cast<uint16_t>(hi * 32u + lo));
    image.writeColour(base + 4, base + 8, base + 12, colourA);
    image.writeColour(base + 16, base + 20, base + 24, colourB);
}
