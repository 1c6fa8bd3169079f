/*
 * Builds one transform engine's packets in its image block, from which the transfer to the
 * hardware reads. buildEngine finds the block and the armed trace request, then a short-lived
 * EngineBuild converts the record's colours and writes first the video channel's packets, then the
 * key channel's. Engine n owns channels 2n (video) and 2n + 1 (key). Colours pass through
 * per-engine memos that outlive the build, so unchanged colours are not converted again. Each
 * packet writer stores its words first and prints them only if the request matches, mostly reading
 * them back from the block so that the print shows what was stored.
 */
#include "features/transform/TEPackets.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "features/transform/TEChannelRecord.h"
#include "frame/api/HardwareSupport/TEPacketControl.h"
#include "frame/api/vorstBoards/MatteLimit.h"

namespace {

using namespace tepackets;

// The DMA reads the images while the next field is built: every word is
// stored as two relaxed 16-bit halves, low first, as the transfer reads
// them.
void putU(uint8_t* block, uint32_t offset, uint32_t value) {
    // Offsets are in bytes and must be even, since the word is written through a 16-bit pointer.
    // For example 0x12345678 is stored as 0x5678 at the offset and 0x1234 two bytes later. Each
    // half is atomic but the pair is not, so a concurrent reader can meet a new low half beside an
    // old high one.
    auto* half = reinterpret_cast<uint16_t*>(block + offset);
    __atomic_store_n(&half[0], static_cast<uint16_t>(value), __ATOMIC_RELAXED);
    __atomic_store_n(&half[1], static_cast<uint16_t>(value >> 16), __ATOMIC_RELAXED);
}

// Stores the bit pattern of the float, not its numeric value: 1.0f becomes 0x3F800000, so the
// halves are 0x0000 and 0x3F80. The memcpy gets at the bits without breaking the aliasing rules.
void putF(uint8_t* block, uint32_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU(block, offset, bits);
}

// The inverse of putU, used by the traces. The upper half is widened to 32 bits before the shift;
// as a promoted int, a half of 0x8000 or more would be shifted into the sign bit.
uint32_t getU(const uint8_t* block, uint32_t offset) {
    const auto* half = reinterpret_cast<const uint16_t*>(block + offset);
    return __atomic_load_n(&half[0], __ATOMIC_RELAXED) |
           static_cast<uint32_t>(__atomic_load_n(&half[1], __ATOMIC_RELAXED)) << 16;
}

// Returns double because the values go straight to printf's %f; the widening from float is exact,
// so the print shows the stored single-precision value.
double getF(const uint8_t* block, uint32_t offset) {
    const uint32_t bits = getU(block, offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Takes `bits` bits of the word, starting at bit `low`; with 0x17000000, field(word, 26, 2) gives
// 1. The result is unsigned long to match the %lx formats of the traces.
unsigned long field(uint32_t word, int low, int bits) { return (word >> low) & ((1ul << bits) - 1); }

// A colour of the state as the packets carry it: the signed 16-bit values.
struct Yuv {
    // Held as floats because most packets carry colours as float words; the page-turn packet is
    // the exception and takes the integers directly from yuvWords.
    float y = 0.0f, cb = 0.0f, cr = 0.0f;
};

// Gives the raw bits of a float, so that the colour memo can compare inputs exactly.
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The cast through int16_t restores the sign before the conversion to float: the word 0xFFFF
// becomes -1.0, not 65535.0.
Yuv toYuv(const uint16_t out[3]) {
    return {static_cast<float>(static_cast<int16_t>(out[0])), static_cast<float>(static_cast<int16_t>(out[1])),
            static_cast<float>(static_cast<int16_t>(out[2]))};
}

// Fills three consecutive words, 12 bytes, in the order luma, Cb, Cr; callers must place the next
// field at offset + 12.
void putYuv(uint8_t* block, uint32_t offset, const Yuv& c) {
    putF(block, offset, c.y);
    putF(block, offset + 4, c.cb);
    putF(block, offset + 8, c.cr);
}

// Turns a condition into a mask for one position of a control word, so the writers can join their
// flags with |.
uint32_t bit(bool on, int position) { return on ? 1u << position : 0u; }
// Masks the value to its width before shifting, so that an oversized value is cut and cannot spill
// into the neighbouring field: bits(9, 1, 3) keeps 9 & 7 = 1 and gives 2. The width must be below
// 32.
uint32_t bits(uint32_t value, int position, int width) { return (value & ((1u << width) - 1)) << position; }

// The last memo slot of an engine. Slots 0 to 4 hold the five single colours, light i uses 5 + 2i
// and 6 + 2i, and the page back follows the last light. A new colour needs its own slot here and
// in kNumColours, otherwise two colours would share a memo and push each other out on each build.
constexpr int kPageBackColour = 5 + 2 * CWarpRecord::kNumLights;
static_assert(kPageBackColour + 1 == CTEPackets::kNumColours, "a memo per colour of a build");

// These three tables are indexed by 2-bit fields of the mode word, so each needs four entries; the
// codes come from modeBits, and the order here must follow them.
const char* const kRefNames[] = {" 525", " 625", " 720", "1080"};
const char* const kScanNames[] = {"prog", "interlaced", "seg frame", "unknown"};
const char* const kFpsNames[] = {"29.94/30/59.94/60", "25/50", "23.94/24/48", "unknown"};

// One engine's build: the block, the record, the timing codes and the
// trace armed for this build.
class EngineBuild {
public:
    // Keeps the record by reference and the block and memo row by pointer, so all three must
    // outlive the build. buildEngine uses the object as a temporary within one statement, which
    // meets this.
    EngineBuild(uint8_t* block, const CTEChannelRecord& r, uint32_t referenceType, int32_t videoChannel,
                int32_t armed, CTEPackets::CColourMemo* colours)
        : b(block), r(r), ref(referenceType), video(videoChannel), armed(armed), colours(colours) {}

    // Writes the whole block once. It converts the colours first, since the packet writers read
    // the converted members.
    void run(uint32_t scan, uint32_t frameRate);

private:
    // Whether a packet of the kind on the channel is printed; a print for
    // a kind other than "all" serves the request.
    bool traced(Kind kind, int32_t channel);
    // For the packets that exist once per engine: a request for either of the engine's two
    // channels prints them.
    bool tracedEngineWide(Kind kind);

    void system(uint32_t scan, uint32_t frameRate);
    void utility();
    void xform(int32_t channel, uint32_t offset, const CMatrix4& m, uint8_t freeze);
    void crop(int32_t channel, uint32_t offset, const float* lrtb, const float* softs);
    void border(int32_t channel, uint32_t offset);
    void picture();
    void matte();
    void warp(int32_t channel, uint32_t offset);
    void splits(int32_t channel, uint32_t offset);
    void filter(int32_t channel, uint32_t offset, bool key);
    void lighting(int32_t channel, uint32_t offset);
    void recursive(int32_t channel, uint32_t offset);

    // Prints eight consecutive floats starting at `at`: left, right, top, bottom, then the four
    // softnesses in the same order. Crop and border share this layout, at different starting
    // offsets.
    void printCropLines(std::FILE* out, uint32_t at);
    // Colour number `slot` of the engine as bsh2yuv gives it (luma, first,
    // second), converted only when its inputs changed since the last build.
    const uint16_t* yuvWords(int slot, float hue, float saturation, float brightness);
    Yuv convert(int slot, float hue, float saturation, float brightness) {
        return toYuv(yuvWords(slot, hue, saturation, brightness));
    }

    uint8_t* b;
    const CTEChannelRecord& r;
    uint32_t ref;
    int32_t video;
    // The build's own copy of the request, coded as channel * 100 + kind, with 0 for none. Working
    // on a copy means that a request armed while the build runs does not start printing halfway
    // through it.
    int32_t armed;
    CTEPackets::CColourMemo* colours;
    // Taken at the first conversion, held to the end of the build.
    CBsh2yuvBatch conversions;
    // Set by system() and read by utility(), so system() has to run first; the utility packet has
    // no trace kind of its own here and is printed together with the system packet.
    bool systemPrinted = false;
    // Converted once per engine: both channels carry the same colours.
    Yuv matteColour, glow, nam, lightShadow, trail;
    Yuv highlight[CWarpRecord::kNumLights], flare[CWarpRecord::kNumLights];
};

bool EngineBuild::traced(Kind kind, int32_t channel) {
    if (armed == 0) return false;
    // For example 702 asks for kind 2 on channel 7, which is the key channel of engine 3. Channel
    // 0 needs no special case: its codes are simply below 100.
    const int32_t k = armed % 100;
    if ((k != kind && k != kAll) || armed / 100 != channel) return false;
    // A request for one kind is used up by its first print, both in the shared state and in this
    // build's copy. A request for all kinds has to stay armed for the packets that follow;
    // buildEngine ends it after the build.
    if (k != kAll) {
        disarm();
        armed = 0;
    }
    return true;
}

bool EngineBuild::tracedEngineWide(Kind kind) {
    if (armed == 0) return false;
    // Offers traced() the key channel if the request names it, and the video channel in every
    // other case. A request for another engine still fails, because traced() compares the channel
    // again. With engine 3, requests on 6 and on 7 both print the packet.
    const int32_t channel = armed / 100;
    return traced(kind, channel == video + 1 ? video + 1 : video);
}

const uint16_t* EngineBuild::yuvWords(int slot, float hue, float saturation, float brightness) {
    CTEPackets::CColourMemo& m = colours[slot];
    const int32_t colorimetry = static_cast<int32_t>(ref);
    // Compares bit patterns instead of float values: a NaN then matches itself and does not force
    // a conversion on each build, while 0.0 and -0.0 count as different, which costs no more than
    // one extra conversion.
    const uint32_t inputs[3] = {bitsOf(brightness), bitsOf(saturation), bitsOf(hue)};
    // The colorimetry is part of the key, so a change of reference type reconverts the colours
    // even when hue, saturation and brightness are unchanged.
    if (m.mValid && m.mColorimetry == colorimetry && std::memcmp(m.mInputs, inputs, sizeof inputs) == 0) return m.mOut;
    uint16_t out[3] = {};
    // A conversion that could not take the mutex leaves zeros and is tried
    // again at the next build.
    const bool converted = conversions.convert(out, colorimetry, brightness, saturation, hue);
    // The result is stored even after a failed conversion, because the caller gets a pointer into
    // the memo. Only mValid decides whether a later call may reuse it. The pointer stays good
    // across builds, but the words behind it change when the same slot is converted again.
    std::memcpy(m.mOut, out, sizeof out);
    m.mValid = converted;
    m.mColorimetry = colorimetry;
    std::memcpy(m.mInputs, inputs, sizeof inputs);
    return m.mOut;
}

// The colours are converted before any packet is written, as several packets need them and both
// channels share them. The slot numbers must stay distinct and fixed, because the memo of one
// build is looked up by slot in the next. The page back's slot is missing here: warp() converts it
// only for the page warps.
void EngineBuild::run(uint32_t scan, uint32_t frameRate) {
    matteColour = convert(0, r.mShadowHue, r.mShadowSat, r.mShadowBright);
    glow = convert(1, r.mGlowHue, r.mGlowSat, r.mGlowBright);
    nam = convert(2, r.mDefocusNAMHue, r.mDefocusNAMSat, r.mDefocusNAMBright);
    lightShadow = convert(3, r.mLightHue, r.mLightSat, r.mLightBright);
    trail = convert(4, r.mRecursionMatteHue, r.mRecursionMatteSat, r.mRecursionMatteBright);
    for (int i = 0; i < CWarpRecord::kNumLights; ++i) {
        const CTEChannelLight& l = r.mLights[i];
        // The light's colour arrays are ordered brightness, hue, saturation, while convert() takes
        // hue, saturation, brightness; hence the indices 1, 2, 0.
        highlight[i] = convert(5 + 2 * i, l.mColour1[1], l.mColour1[2], l.mColour1[0]);
        flare[i] = convert(6 + 2 * i, l.mColour2[1], l.mColour2[2], l.mColour2[0]);
    }
    // The order left, right, top, bottom is the order of the words in the crop packet and of the
    // labels in printCropLines.
    const float videoCrop[4] = {r.mCropLeft, r.mCropRight, r.mCropTop, r.mCropBottom};
    const float videoSofts[4] = {r.mCropSoftLeft, r.mCropSoftRight, r.mCropSoftTop, r.mCropSoftBottom};
    const float keyCrop[4] = {r.mShadowCropLeft, r.mShadowCropRight, r.mShadowCropTop, r.mShadowCropBottom};
    const float keySofts[4] = {r.mShadowCropSoftLeft, r.mShadowCropSoftRight, r.mShadowCropSoftTop,
                               r.mShadowCropSoftBottom};

    // system() comes before utility(), which looks at systemPrinted. The other packets go to fixed
    // offsets, so their order affects the order of the trace output but not the block's final
    // content.
    system(scan, frameRate);
    utility();
    xform(video, CTEPackets::kVideoXFormOffset, r.mVideoMatrix, r.mFreezeFlag1);
    crop(video, CTEPackets::kVideoCropOffset, videoCrop, videoSofts);
    border(video, CTEPackets::kVideoBorderOffset);
    picture();
    warp(video, CTEPackets::kVideoWarpOffset);
    splits(video, CTEPackets::kVideoSplitsOffset);
    filter(video, CTEPackets::kVideoFilterOffset, false);
    lighting(video, CTEPackets::kVideoLightingOffset);
    recursive(video, CTEPackets::kVideoRecursiveOffset);

    // The key channel takes the record's shadow matrix, shadow crop and second freeze flag.
    // Border, warp, splits, lighting and recursive effects get the same record values as on the
    // video channel.
    const int32_t key = video + 1;
    xform(key, CTEPackets::kKeyXFormOffset, r.mShadowMatrix, r.mFreezeFlag2);
    crop(key, CTEPackets::kKeyCropOffset, keyCrop, keySofts);
    border(key, CTEPackets::kKeyBorderOffset);
    matte();
    warp(key, CTEPackets::kKeyWarpOffset);
    splits(key, CTEPackets::kKeySplitsOffset);
    filter(key, CTEPackets::kKeyFilterOffset, true);
    lighting(key, CTEPackets::kKeyLightingOffset);
    recursive(key, CTEPackets::kKeyRecursiveOffset);
}

// Three words: the packet's identifier, a format version of 1 and the mode word from modeBits. The
// trace takes the mode word apart by bit position, with the position given in brackets in each
// label, so a change in modeBits must be repeated here.
void EngineBuild::system(uint32_t scan, uint32_t frameRate) {
    const uint32_t o = CTEPackets::kSystemOffset;
    const uint32_t mode = CTEPackets::modeBits(r, ref, scan, frameRate);
    putU(b, o, CTEPackets::kSystemId);
    putU(b, o + 4, 1);
    putU(b, o + 8, mode);
    if (!tracedEngineWide(kSystem)) return;
    systemPrinted = true;
    TraceOutput t;
    std::FILE* f = t.stream();
    std::fprintf(f, "(%d)System (control) packet: System ID: 0x%08lx Format Version: 0x%08lx\n", video,
                 static_cast<unsigned long>(getU(b, o)), static_cast<unsigned long>(getU(b, o + 4)));
    std::fprintf(f, "  Mode: 0x%08lx\n", static_cast<unsigned long>(mode));
    std::fprintf(f, "  Full Raster En (14): 0x%02lx          Aspect Mode (3): 0x%02lx\n", field(mode, 14, 1),
                 field(mode, 3, 1));
    std::fprintf(f, "  V Crop En (4): 0x%02lx                K Crop En (5): 0x%02lx\n", field(mode, 4, 1),
                 field(mode, 5, 1));
    std::fprintf(f, "  V Interp Mode (6): 0x%02lx            K Interp Mode (8): 0x%02lx\n", field(mode, 6, 2),
                 field(mode, 8, 2));
    std::fprintf(f, "  Eff Send En (10): 0x%02lx             VV or VK Mode (13): 0x%02lx\n", field(mode, 10, 3),
                 field(mode, 13, 1));
    std::fprintf(f, "  V force offscreen (16): 0x%02lx       K force offscreen (17): 0x%02lx\n", field(mode, 16, 1),
                 field(mode, 17, 1));
    std::fprintf(f, "  Channel Type (18): 0x%02lx            Drop Shadow (19): 0x%02lx\n", field(mode, 18, 1),
                 field(mode, 19, 1));
    std::fprintf(f, "  V Freeze (20): 0x%02lx                K Freeze (21): 0x%02lx\n", field(mode, 20, 1),
                 field(mode, 21, 1));
    std::fprintf(f, "  Freeze Type (22): 0x%02lx\n", field(mode, 22, 2));
    std::fprintf(f, "  Ref Type (24): 0x%02lx (%s)         Scan Type (26): 0x%02lx (%s)\n", field(mode, 24, 2),
                 kRefNames[field(mode, 24, 2)], field(mode, 26, 2), kScanNames[field(mode, 26, 2)]);
    std::fprintf(f, "  FPS (28): 0x%02lx (%s)\n", field(mode, 28, 2), kFpsNames[field(mode, 28, 2)]);
    std::fprintf(f, "  Xforms update dis (30): 0x%02lx       Hw update dis (31): 0x%02lx\n", field(mode, 30, 1),
                 field(mode, 31, 1));
}

// The selector is fetched anew for each engine's block on each build, so a changed selection shows
// in a block the next time that engine is built.
void EngineBuild::utility() {
    const uint32_t selector = timingSelector();
    putU(b, CTEPackets::kUtilityOffset, selector);
    if (!systemPrinted) return;
    TraceOutput t;
    std::fprintf(t.stream(), "(*)Utility packet:\n");
    std::fprintf(t.stream(), "  Timing Measurement Selector: %ld\n", static_cast<long>(selector));
}

void EngineBuild::xform(int32_t channel, uint32_t o, const CMatrix4& m, uint8_t freeze) {
    // Keeps the three divisions below from dividing by zero when there is no perspective. The
    // substitute is used for the divisions alone; the word at 0x40 still carries the real value,
    // zero included.
    const double d = r.mPerspective == 0.0 ? 0.000001 : r.mPerspective;
    double e[16];
    // Row by row: i = 6 reads get(1, 2), the value the trace prints as g.
    for (int i = 0; i < 16; ++i) e[i] = m.get(i / 4, i % 4);
    // The first, second and fourth elements of the third row are derived from the last row and the
    // perspective, replacing the matrix's own; e[10] is kept. With a perspective of 0.06, a last
    // row starting with 0.12 and ending with 1.3 gives e[8] = 2 and e[11] = 0.3 / 0.06 = 5. A last
    // row of 0, 0, x, 1 gives zeros, even with the substitute divisor.
    e[8] = e[12] / d;
    e[9] = e[13] / d;
    e[11] = (e[15] - 1.0) / d;
    for (int i = 0; i < 16; ++i) putF(b, o + 4u * static_cast<uint32_t>(i), static_cast<float>(e[i]));
    putF(b, o + 0x40, static_cast<float>(r.mPerspective));
    putF(b, o + 0x44, 1.0f);
    putF(b, o + 0x48, 0.6f);
    // Bit 4 carries the channel's freeze flag and bit 8 is set on every build, which the trace
    // prints as upper field dominant. Bits 0 and 1, printed as the dim/fade enable and select,
    // stay 0.
    const uint32_t flags = bit(freeze != 0, 4) | bit(true, 8);
    putU(b, o + 0x4C, flags);
    if (!traced(kXForm, channel)) return;
    TraceOutput t;
    std::FILE* f = t.stream();
    std::fprintf(f, "(%d)XForm packet:\n", channel);
    static const char* const kRows[] = {" a: %f  b: %f  c: %f  d: %f\n", " e: %f  f: %f  g: %f  h: %f\n",
                                        " i: %f  j: %f  k: %f  l: %f\n", " m: %f  n: %f  o: %f  p: %f\n"};
    for (uint32_t row = 0; row < 4; ++row)
        std::fprintf(f, kRows[row], getF(b, o + 16 * row), getF(b, o + 16 * row + 4), getF(b, o + 16 * row + 8),
                     getF(b, o + 16 * row + 12));
    std::fprintf(f, " dim/fade offset: %f  gain  : %f   persp: %f\n", getF(b, o + 0x44), getF(b, o + 0x48),
                 getF(b, o + 0x40));
    std::fprintf(f, " dim/fade enable: %ld  select: %ld\n", static_cast<long>(field(flags, 0, 1)),
                 static_cast<long>(field(flags, 1, 1)));
    std::fprintf(f, " simple freeze %sabled, %ser field dominant for segmented frame\n",
                 field(flags, 4, 1) ? "en" : "dis", field(flags, 8, 1) ? "upp" : "low");
}

void EngineBuild::printCropLines(std::FILE* f, uint32_t at) {
    std::fprintf(f, " Left: %f  Right : %f     LSoft: %f  RSoft: %f\n", getF(b, at), getF(b, at + 4),
                 getF(b, at + 16), getF(b, at + 20));
    std::fprintf(f, " Top : %f  Bottom: %f     TSoft: %f  BSoft: %f\n", getF(b, at + 8), getF(b, at + 12),
                 getF(b, at + 24), getF(b, at + 28));
}

// Four edges at 0x00, four softnesses at 0x10 and a control word of 0 at 0x20. Both arrays must
// have four elements in the order left, right, top, bottom.
void EngineBuild::crop(int32_t channel, uint32_t o, const float* lrtb, const float* softs) {
    for (uint32_t i = 0; i < 4; ++i) {
        putF(b, o + 4 * i, lrtb[i]);
        putF(b, o + 16 + 4 * i, softs[i]);
    }
    putU(b, o + 0x20, 0);
    if (!traced(kCrop, channel)) return;
    TraceOutput t;
    std::fprintf(t.stream(), "(%d)Crop%s packet:\n", channel, channel == video ? "" : "/Drop Shadow");
    printCropLines(t.stream(), o);
}

void EngineBuild::border(int32_t channel, uint32_t o) {
    // The control word, edges and softnesses are constants: 3.0 for left and right, 4.0 for top
    // and bottom, no softness. Only the matte colour depends on the record.
    putU(b, o, 0);
    putF(b, o + 0x04, 3.0f);
    putF(b, o + 0x08, 3.0f);
    putF(b, o + 0x0C, 4.0f);
    putF(b, o + 0x10, 4.0f);
    for (uint32_t i = 0; i < 4; ++i) putF(b, o + 0x14 + 4 * i, 0.0f);
    putYuv(b, o + 0x24, matteColour);
    if (!traced(kBorder, channel)) return;
    TraceOutput t;
    std::fprintf(t.stream(), "(%d)Border packet:   Control: 0x%08lx\n", channel,
                 static_cast<unsigned long>(getU(b, o)));
    // The edges start after the control word, hence o + 4; the crop packet has its control word at
    // the end and passes o itself.
    printCropLines(t.stream(), o + 4);
    std::fprintf(t.stream(), "Matte Y: %f, Cb: %f, Cr: %f\n", getF(b, o + 0x24), getF(b, o + 0x28),
                 getF(b, o + 0x2C));
}

void EngineBuild::picture() {
    const uint32_t o = CTEPackets::kPictureOffset;
    // Element 1 of each threshold pair is stored before element 0; the trace names the first word
    // the field threshold and the second the frame threshold.
    putF(b, o + 0x00, r.mLumMotionThreshold[1]);
    putF(b, o + 0x04, r.mLumMotionThreshold[0]);
    putF(b, o + 0x08, r.mKeyMotionThreshold[1]);
    putF(b, o + 0x0C, r.mKeyMotionThreshold[0]);
    putF(b, o + 0x10, r.mVideoBlur);
    putF(b, o + 0x14, r.mKeyBlur);
    putF(b, o + 0x18, r.mShadowBlur);
    putF(b, o + 0x1C, 0.5f);
    if (!tracedEngineWide(kPicture)) return;
    TraceOutput t;
    std::FILE* f = t.stream();
    std::fprintf(f, "(%d)Picture packet:\n", video);
    std::fprintf(f, "  V Field Threshold: %f  V Frame Threshold: %f\n", getF(b, o), getF(b, o + 4));
    std::fprintf(f, "  K Field Threshold: %f  K Frame Threshold: %f\n", getF(b, o + 8), getF(b, o + 12));
    std::fprintf(f, "  V Blur     : %f        K Blur           : %f\n", getF(b, o + 16), getF(b, o + 20));
    std::fprintf(f, "  Shadow Blur: %f        Intersection soft: %f\n", getF(b, o + 24), getF(b, o + 28));
}

// Exists once per engine although it is built among the key channel's packets, and its trace is
// labelled with the key channel. Its colour is the one in both border packets.
void EngineBuild::matte() {
    const uint32_t o = CTEPackets::kMatteOffset;
    putF(b, o, r.mShadowOpacity);
    putYuv(b, o + 4, matteColour);
    if (!tracedEngineWide(kMatte)) return;
    TraceOutput t;
    std::fprintf(t.stream(), "(%d)Matte packet:\n", video + 1);
    std::fprintf(t.stream(), " Y: %f  Cb: %f  Cr: %f\n", getF(b, o + 4), getF(b, o + 8), getF(b, o + 12));
    std::fprintf(t.stream(), " Opacity: %f\n", getF(b, o));
}

void EngineBuild::warp(int32_t channel, uint32_t o) {
    const CWarpBlock& w = r.mWarp;
    const uint32_t type = w.mWarpCode;
    auto f = [&](uint32_t at, float v) { putF(b, o + at, v); };
    // The warp code selects the layout of the words after the type word, so the same offset means
    // different things: the control word is at 0x2C for the page warps, 0x30 for modulation, 0x24
    // for ripple and 0x28 for slits, and the sphere has none. The trace switch below must follow
    // the same layouts.
    switch (type) {
        case 1:
        case 2: {
            putU(b, o, type);
            f(0x04, w.mPageRadius);
            f(0x08, w.mPageAngle);
            f(0x0C, w.mPageOffset);
            f(0x10, w.mPageFactor[0]);
            f(0x14, w.mPageFactor[1]);
            // Both channels' packets ask for this colour, so the second call normally finds the
            // memo that the first one filled.
            const uint16_t* back = yuvWords(kPageBackColour, w.mPageBackHue, w.mPageBackSat, w.mPageBackBright);
            // Unlike the other colours, these are stored as sign-extended 32-bit integers and not
            // as floats: the word 0xFF00 becomes 0xFFFFFF00. That is why the trace prints them in
            // hexadecimal.
            for (uint32_t i = 0; i < 3; ++i)
                putU(b, o + 0x18 + 4 * i, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(back[i]))));
            f(0x24, w.mPageSplitAxisPosH);
            f(0x28, w.mPageSplitAxisPosV);
            // Bit 0 is inverted: it is set when the direction is 0.
            putU(b, o + 0x2C, bit(w.mPageDirection == 0, 0) | bit(w.mPageSplitAxisHor != 0, 1) |
                                  bit(w.mPageSplitAxisVert != 0, 2) | bit(w.mPageBackIsMatte != 0, 3) |
                                  bits(w.mPageShowSides, 4, 2));
            break;
        }
        case 3:
        case 4: {
            putU(b, o, type);
            const float v[] = {w.mModAngle,       w.mModHorAmplitude,  w.mModHorFreq,  w.mModSizeCenterX,
                               w.mModHorPhase,    w.mModHorPhaseSpeed, w.mModVertAmplitude, w.mModVertFreq,
                               w.mModSizeCenterY, w.mModVertPhase,     w.mModVertPhaseSpeed};
            // The order of the array is the order of the packet's words, 0x04 to 0x2C, which puts
            // the control word at 0x30. A value inserted in the middle would shift all later ones
            // and their trace labels.
            for (uint32_t i = 0; i < 11; ++i) f(4 + 4 * i, v[i]);
            // When the vertical part follows the horizontal one, both vertical mode bits stay 0,
            // whatever mModVertMode holds. Otherwise mode 2 sets bit 18, mode 1 sets bit 19 and
            // other modes set neither.
            const bool override = w.mModVertFollowsHor != 0;
            putU(b, o + 0x30,
                 bit(w.mModHorPhaseLocked == 0, 0) | bits(w.mModHorPattern, 1, 3) | bit(w.mModHorPlusOnly != 0, 4) |
                     bit(w.mModHorCycleLimitEnable != 0, 5) | bits(w.mModHorCycleCount, 6, 7) |
                     bit(w.mModVertPhaseLocked == 0, 13) | bits(w.mModVertPattern, 14, 3) |
                     bit(w.mModVertPlusOnly != 0, 17) | bit(!override && w.mModVertMode == 2, 18) |
                     bit(!override && w.mModVertMode == 1, 19) | bit(w.mModVertCycleLimitEnable != 0, 20) |
                     bits(w.mModVertCycleCount, 21, 7));
            break;
        }
        case 5: {
            putU(b, o, type);
            const float v[] = {w.mRippleAmp,    w.mRippleFreq,    w.mRipplePhase,    w.mRipplePhaseSpeed,
                               w.mRipplePosHor, w.mRipplePosVert, w.mRipplePosAngle, w.mRipplePosAspect};
            for (uint32_t i = 0; i < 8; ++i) f(4 + 4 * i, v[i]);
            // The low 13 bits are laid out like the horizontal part of the modulation control
            // word: inverted phase lock, pattern, plus only, cycle limit and cycle count.
            putU(b, o + 0x24, bit(w.mRipplePhaseLocked == 0, 0) | bits(w.mRipplePattern, 1, 3) |
                                  bit(w.mRipplePlusOnly != 0, 4) | bit(w.mRippleCycleLimitEnable != 0, 5) |
                                  bits(w.mRippleCycleCount, 6, 7));
            break;
        }
        case 6: {
            putU(b, o, type);
            const float v[] = {w.mSlitsAmp,    w.mSlitsFreq,  w.mSlitsPhase,  w.mSlitsPhaseSpeed,     w.mSlitsOffset,
                               w.mSlitsAngle, w.mSlitsHor,   w.mSlitsNumber, w.mSlitsWidthRandomness};
            for (uint32_t i = 0; i < 9; ++i) f(4 + 4 * i, v[i]);
            // The same low 13 bits as for the ripple, and bit 13, which is set for every slits
            // packet.
            putU(b, o + 0x28, bit(w.mSlitsPhaseLocked == 0, 0) | bits(w.mSlitsPattern, 1, 3) |
                                  bit(w.mSlitsPlusOnly != 0, 4) | bit(w.mSlitsCycleLimitEnable != 0, 5) |
                                  bits(w.mSlitsCycleCount, 6, 7) | bit(true, 13));
            break;
        }
        case 7: {
            putU(b, o, type);
            const float v[] = {w.mSphereHorWrap, w.mSphereVertWrap, w.mSphereSize,
                               w.mSphereAspect,  w.mSpherePosHor,   w.mSpherePosVert};
            for (uint32_t i = 0; i < 6; ++i) f(4 + 4 * i, v[i]);
            break;
        }
        default:
            f(0x10, w.mPageFactor[0]);
            f(0x14, w.mPageFactor[1]);
            break;
    }
    if (!traced(kWarp, channel)) return;
    TraceOutput t;
    std::FILE* out = t.stream();
    auto g = [&](uint32_t at) { return getF(b, o + at); };
    auto u = [&](uint32_t at) { return static_cast<unsigned long>(getU(b, o + at)); };
    switch (type) {
        case 1:
        case 2:
            std::fprintf(out, "(%d)Page turn/roll packet:\n", channel);
            std::fprintf(out, " Mode: 0x%lx\n", u(0x2C));
            std::fprintf(out, " Radius      : %f     Angle       : %f     Offset: %f\n", g(4), g(8), g(12));
            std::fprintf(out, " Base Opacity: %f     Fold Opacity: %f\n", g(16), g(20));
            std::fprintf(out, " Back Y      : 0x%lx  Back Cb     : 0x%lx  Back Cr 0x%lx\n", u(24), u(28), u(32));
            std::fprintf(out, " Hor axis    : %f     Vert axis   : %f\n", g(36), g(40));
            break;
        case 3:
        case 4:
            std::fprintf(out, "(%d)Pos/Size Mod packet (0x%lx):\n", channel, static_cast<unsigned long>(type));
            std::fprintf(out, " Control: 0x%lx    Angle     : %f\n", u(0x30), g(4));
            std::fprintf(out, " Hor Amp   : %f   Hor Freq  : %f   Hor Size Mod Center: %f\n", g(8), g(12), g(16));
            std::fprintf(out, " Hor Phase : %f   Hor Speed : %f\n", g(20), g(24));
            std::fprintf(out, " Vert Amp  : %f   Vert Freq : %f   Vert Size Mod Center: %f\n", g(28), g(32), g(36));
            std::fprintf(out, " Vert Phase: %f   Vert Speed: %f\n", g(40), g(44));
            break;
        case 5:
            std::fprintf(out, "(%d)Ripple packet:\n", channel);
            std::fprintf(out, " Mode: 0x%lx\n", u(0x24));
            std::fprintf(out, " Amp  : %f    Freq  : %f    Phase: %f    Speed: %f\n", g(4), g(8), g(12), g(16));
            std::fprintf(out, " Pos H: %f    Pos Y : %f\n", g(20), g(24));
            std::fprintf(out, " Angle: %f    Aspect: %f\n", g(28), g(32));
            break;
        case 6:
            std::fprintf(out, "(%d)Slits packet:\n", channel);
            std::fprintf(out, " Mode: 0x%lx\n", u(0x28));
            std::fprintf(out, " Amp   : %f  Freq      : %f  Phase    : %f  Speed: %f\n", g(4), g(8), g(12), g(16));
            std::fprintf(out, " Offset: %f  Angle     : %f  SlitPhase: %f\n", g(20), g(24), g(28));
            std::fprintf(out, " Num   : %f  Randomness: %f\n", g(32), g(36));
            break;
        case 7:
            std::fprintf(out, "(%d)Sphere packet:\n", channel);
            std::fprintf(out, " Hor Wrap : %f  Hor Pos : %f\n", g(4), g(20));
            std::fprintf(out, " Vert Wrap: %f  Vert Pos: %f\n", g(8), g(24));
            std::fprintf(out, " Size     : %f  Aspect  : %f\n", g(12), g(16));
            break;
        default:
            std::fprintf(out, "Warps off (0x%lx)\n", static_cast<unsigned long>(type));
            std::fprintf(out, " Base Opacity: %f  Fold Opacity: %f\n", g(16), g(20));
            break;
    }
}

void EngineBuild::splits(int32_t channel, uint32_t o) {
    const float v[] = {r.mSplitsLeft, r.mSplitsRight, r.mSplitsTop, r.mSplitsBottom, r.mSplitsHorAxis,
                       r.mSplitsVerAxis};
    for (uint32_t i = 0; i < 6; ++i) putF(b, o + 4 * i, v[i]);
    // One bit per flag; the source fields are tested against 0, so any nonzero value sets its bit
    // and no value can disturb a neighbour.
    const uint32_t mode = bit(r.mSplitsMode != 0, 0) | bit(r.mSplitsDoubleImage != 0, 1) |
                          bit(r.mSplitsMirrorLeft != 0, 2) | bit(r.mSplitsMirrorRight != 0, 3) |
                          bit(r.mSplitsMirrorTop != 0, 4) | bit(r.mSplitsMirrorBottom != 0, 5);
    putU(b, o + 0x18, mode);
    if (!traced(kSplits, channel)) return;
    TraceOutput t;
    std::FILE* f = t.stream();
    std::fprintf(f, "(%d)Splits packet:\n", channel);
    std::fprintf(f, " Mode: 0x%lx\n", static_cast<unsigned long>(mode));
    std::fprintf(f, " Left sep: %f    Right sep : %f\n", getF(b, o), getF(b, o + 4));
    std::fprintf(f, " Top sep : %f    Bottom sep: %f\n", getF(b, o + 8), getF(b, o + 12));
    std::fprintf(f, " Hor axis: %f    Vert axis : %f\n", getF(b, o + 16), getF(b, o + 20));
}

void EngineBuild::filter(int32_t channel, uint32_t o, bool key) {
    const bool luma = r.mDefocusVideoOn != 0, second = r.mDefocusChromaOn != 0;
    uint32_t mode = bits(r.mGlowMode, 0, 2) | bit(luma, 4) | bit(second, 5) | bit(true, 16);
    // Bits 6 and 7 depend on the channel. On the video channel they repeat bits 4 and 5; on the
    // key channel a nonzero shadow blur sets both. With glow mode 1 and only the video defocus on,
    // the bits set up to here are 0x10051 for video and, with a shadow blur, 0x100D1 for key.
    mode |= key ? bit(r.mShadowBlur != 0.0f, 6) | bit(r.mShadowBlur != 0.0f, 7) : bit(luma, 6) | bit(second, 7);
    mode |= bit(r.mDefocusKeyOn != 0, 10) | bit(r.mDefocusMaskEnable != 0, 11) | bit(r.mDefocusMaskInvert != 0, 12) |
            bit(r.mDefocusModeActive != 0, 13) | bit(r.mDefocusMode2 != 0, 14);
    putU(b, o, mode);
    putF(b, o + 0x04, r.mGlowWidth);
    putF(b, o + 0x08, r.mGlowSoftness);
    putF(b, o + 0x0C, r.mGlowAspect);
    putF(b, o + 0x10, r.mGlowOpacity);
    putYuv(b, o + 0x14, glow);
    putF(b, o + 0x20, r.mDefocusVideoAmount);
    putF(b, o + 0x24, r.mDefocusVideoAspect);
    // The second amount, printed as chroma, is the shadow blur on the key channel, in step with
    // bits 6 and 7 of the mode word. The first amount and both aspects are the same on both
    // channels.
    putF(b, o + 0x28, key ? r.mShadowBlur : r.mDefocusVideoAmount);
    putF(b, o + 0x2C, r.mDefocusVideoAspect);
    putF(b, o + 0x30, r.mDefocusNAMRatio);
    putYuv(b, o + 0x34, nam);
    if (!traced(kFilterFx, channel)) return;
    TraceOutput t;
    std::FILE* f = t.stream();
    auto g = [&](uint32_t at) { return getF(b, o + at); };
    std::fprintf(f, "(%d)Filter Effects packet:\n", channel);
    std::fprintf(f, " Mode: 0x%lx\n", static_cast<unsigned long>(mode));
    std::fprintf(f, " Width: %f Softness: %f Aspect: %f Opacity: %f\n", g(4), g(8), g(12), g(16));
    std::fprintf(f, " Luma Amount  : %f, Luma Aspect  : %f\n", g(0x20), g(0x24));
    std::fprintf(f, " Chroma Amount: %f, Chroma Aspect: %f\n", g(0x28), g(0x2C));
    std::fprintf(f, " Glow Matte Y: %f, Cb: %f, Cr: %f\n", g(0x14), g(0x18), g(0x1C));
    std::fprintf(f, " NAM  Matte Y: %f, Cb: %f, Cr: %f, Ratio: %f\n", g(0x34), g(0x38), g(0x3C), g(0x30));
}

// Translates the record's light type to the packet's code: 2 and 3 change places, 1 stays, and
// other values give 0.
uint32_t lightType(uint16_t type) {
    switch (type) {
        case 1: return 1;
        case 2: return 3;
        case 3: return 2;
        default: return 0;
    }
}

void EngineBuild::lighting(int32_t channel, uint32_t o) {
    putU(b, o, 4);
    putF(b, o + 0x04, static_cast<float>(r.mVanishX));
    putF(b, o + 0x08, static_cast<float>(r.mVanishY));
    putF(b, o + 0x0C, r.mLightShadowIntensity);
    putYuv(b, o + 0x10, lightShadow);
    for (uint32_t i = 0; i < CWarpRecord::kNumLights; ++i) {
        const CTEChannelLight& l = r.mLights[i];
        // A light takes 72 bytes: a control word, 11 floats from +4, the highlight colour at +0x30
        // and the flare colour at +0x3C. The first starts after the 0x1C bytes of common words, so
        // light 1 begins at 0x1C + 72 = 0x64.
        const uint32_t s = o + 0x1C + 72 * i;
        // The type codes go up to 3 and fill bits 0 and 1, so bit 4 is free for the separate halo.
        putU(b, s, lightType(l.mType) | (l.mSeparateSpotHalo ? 0x10u : 0u));
        const float v[] = {l.mPosX,          l.mPosY,      l.mPosZ,           l.mDirX,          l.mDirY,
                           l.mDirZ,          l.mSpecIntensity, l.mSpecGloss, l.mFlareIntensity, l.mFlareSoftness,
                           l.mFlareGlare};
        for (uint32_t k = 0; k < 11; ++k) putF(b, s + 4 + 4 * k, v[k]);
        putYuv(b, s + 0x30, highlight[i]);
        putYuv(b, s + 0x3C, flare[i]);
    }
    if (!traced(kLighting, channel)) return;
    TraceOutput t;
    std::FILE* f = t.stream();
    std::fprintf(f, "(%d)Lighting Effects packet:\n", channel);
    std::fprintf(f, " Control: 0x%lx\n", static_cast<unsigned long>(getU(b, o)));
    std::fprintf(f, " Eye XPos: %f  YPos: %f\n", getF(b, o + 4), getF(b, o + 8));
    std::fprintf(f, " Shadow Intensity: %f\n", getF(b, o + 12));
    std::fprintf(f, " Shadow Matte Y: %f, Cb: %f, Cr: %f\n", getF(b, o + 16), getF(b, o + 20), getF(b, o + 24));
    for (uint32_t i = 0; i < CWarpRecord::kNumLights; ++i) {
        const CTEChannelLight& l = r.mLights[i];
        const uint32_t s = o + 0x1C + 72 * i;
        auto g = [&](uint32_t at) { return getF(b, s + at); };
        std::fprintf(f, " Source %d  Position x : %f  y: %f  z: %f    Control 0x%lx\n", static_cast<int>(i), g(4),
                     g(8), g(12), static_cast<unsigned long>(getU(b, s)));
        std::fprintf(f, "           Direction x: %f  y: %f  z: %f\n", g(16), g(20), g(24));
        std::fprintf(f, "           Intensity: %f  Gloss: %f    Sep Halo: %s\n", g(28), g(32),
                     l.mSeparateSpotHalo ? "true" : "false");
        std::fprintf(f, "           Flare Intensity: %f  Softness: %f  Glare:  %f\n", g(36), g(40), g(44));
        std::fprintf(f, "           Highlight Matte Y: %f, Cb: %f, Cr: %f\n", g(48), g(52), g(56));
        // Hue, saturation and brightness come from the record, because the packet holds only the
        // converted colour. Printed next to it, they let the conversion be checked.
        std::fprintf(f, "           Highlight Matte H: %f,  S: %f,  B: %f\n", static_cast<double>(l.mColour1[1]),
                     static_cast<double>(l.mColour1[2]), static_cast<double>(l.mColour1[0]));
        std::fprintf(f, "           Flare     Matte Y: %f, Cb: %f, Cr: %f\n", g(60), g(64), g(68));
        std::fprintf(f, "           Flare     Matte H: %f,  S: %f,  B: %f\n", static_cast<double>(l.mColour2[1]),
                     static_cast<double>(l.mColour2[2]), static_cast<double>(l.mColour2[0]));
    }
}

// Translates the record's recursion mode to the packet's code: 2 becomes 4, 3 becomes 2, 4 becomes
// 3, 1 stays and other values give 0. The result fits in bits 0 to 2, below the loop flag at bit
// 3.
uint32_t recursionType(uint16_t mode) {
    switch (mode) {
        case 1: return 1;
        case 2: return 4;
        case 3: return 2;
        case 4: return 3;
        default: return 0;
    }
}

void EngineBuild::recursive(int32_t channel, uint32_t o) {
    const uint16_t wind = r.mRecursionStrobeType;
    // The matte modes 1 and 2 have separate bits, 4 and 10, so at most one of them is set. A
    // strobe type other than 1 or 2 is stored as 0. For example recursion mode 3 with the loop on,
    // strobe type 2 and strobe mode 1 gives 2 + 8 + 0x80 + 0x4000 = 0x408A, when the other flags
    // are off.
    const uint32_t mode = recursionType(r.mRecursionMode) | bit(r.mRecursionLoopOn != 0, 3) |
                          bit(r.mRecursionMatteMode == 1, 4) | bit(r.mRecursionMatteMode == 2, 10) |
                          bits(wind == 1 || wind == 2 ? wind : 0u, 6, 2) | bit(r.mRecursionKeyframeReset != 0, 11) |
                          bit(r.mRecursionForceStrobe != 0, 12) | bit(r.mRecursionShowPicture != 0, 13) |
                          bit(r.mRecursionStrobeMode == 1 || r.mRecursionStrobeMode == 2, 14);
    putU(b, o, mode);
    putF(b, o + 0x04, r.mRecursionPictureDecay);
    putF(b, o + 0x08, r.mRecursionStarDecay);
    putF(b, o + 0x0C, r.mRecursionBlur);
    putF(b, o + 0x10, static_cast<float>(r.mRecursionPeriod));
    putF(b, o + 0x14, r.mRecursionOnTime);
    // The record gives the direction in turns and the packet takes degrees, with whole turns
    // removed: 1.25 becomes 450 and then 90. fmod keeps the sign, so -0.25 is stored as -90, not
    // 270.
    putF(b, o + 0x18, std::fmod(r.mRecursionWindDirection * 360.0f, 360.0f));
    putF(b, o + 0x1C, r.mRecursionWindSpeed);
    putYuv(b, o + 0x20, trail);
    if (!traced(kRecursive, channel)) return;
    TraceOutput t;
    std::FILE* f = t.stream();
    auto g = [&](uint32_t at) { return getF(b, o + at); };
    std::fprintf(f, "(%d)Recursive Effects packet:\n", channel);
    std::fprintf(f, " Mode: 0x%lx\n", static_cast<unsigned long>(mode));
    std::fprintf(f, " Decay Amount: %f Startrail Amount: %f\n", g(4), g(8));
    std::fprintf(f, " Blur   : %f\n", g(12));
    std::fprintf(f, " Strobe Period  : %f, Duty Cycle  : %f\n", g(16), g(20));
    std::fprintf(f, " Wind Direction: %f, Speed: %f\n", g(24), g(28));
    std::fprintf(f, " Trail Matte Y: %f, Cb: %f, Cr: %f\n", g(32), g(36), g(40));
}

}  // namespace

// Prepares the image blocks, so instance() must have been called once before the blocks are used.
CTEPackets::CTEPackets() { tepackets::initializeImages(); }

CTEPackets& CTEPackets::instance() {
    // The first call constructs the object, and the language makes this happen once even if
    // several threads arrive together. Being a plain pointer, it brings no destructor at exit that
    // could remove the memos while a build still uses them.
    static CTEPackets* packets = new CTEPackets();  // lives for the program
    return *packets;
}

// Reduces the timing inputs to 2-bit codes and joins them with the record's flags. Values outside
// the known ones fall back: a reference type other than 0, 1 or 3 becomes 2, a scan other than 1
// or 2 becomes 0, and a frame rate other than 24, 25 or 50 becomes 0. Reference 3, scan 1 and 50
// frames give 0x17000000 before the flags.
uint32_t CTEPackets::modeBits(const CTEChannelRecord& r, uint32_t referenceType, uint32_t scan, uint32_t frameRate) {
    const uint32_t refCode = referenceType <= 1 || referenceType == 3 ? referenceType : 2;
    const uint32_t scanCode = scan == 1 || scan == 2 ? scan : 0;
    const uint32_t fpsCode = frameRate == 24 ? 2 : (frameRate == 25 || frameRate == 50 ? 1 : 0);
    // Both crop bits follow this one flag, and both force-offscreen bits follow the next, so the
    // two channels always agree in them.
    const bool crop = r.mWarpPresent != 0;
    const bool offscreen = r.mCubeFlipped != 0;
    // Bit 30 is a disable bit and therefore inverted: it is set while the transforms are switched
    // off.
    return bit(tepackets::versionRequested(), 0) | bit((r.mAspectWord & 1) != 0, 3) | bit(crop, 4) | bit(crop, 5) |
           bits(r.mLumInterpolationMode, 6, 2) | bits(r.mKeyInterpolationMode, 8, 2) | bit(r.mFullRaster != 0, 14) |
           bit(offscreen, 16) | bit(offscreen, 17) | bit(r.mReserved1 != 0, 18) | bit(r.mShadowOn != 0, 19) |
           refCode << 24 | scanCode << 26 | fpsCode << 28 | bit(!tepackets::transformsEnabled(), 30);
}

void CTEPackets::buildEngine(uint32_t engine, const CTEChannelRecord& record, uint32_t referenceType, uint32_t scan,
                             uint32_t frameRate) {
    // Must come before the block lookup and the indexing of mColours, which has one row per
    // engine; an engine number out of range is ignored without a message.
    if (engine >= tepackets::kNumEngines) return;
    const auto videoChannel = static_cast<int32_t>(2 * engine);
    uint8_t* block = tepackets::engineBlock(engine);
    if (!block) {
        if (tepackets::takeMissingImageMessage()) std::printf("No image found for TE channel %d\n", videoChannel);
        return;
    }
    // Read once, before the build, so that all packets of this build are judged against the same
    // request.
    const int32_t armed = tepackets::armRequest();
    static_assert(sizeof mColours / sizeof mColours[0] == tepackets::kNumEngines, "a memo row per engine");
    // The temporary lives to the end of this statement, so its conversion batch is gone before the
    // trace state is looked at again.
    EngineBuild(block, record, referenceType, videoChannel, armed, mColours[engine]).run(scan, frameRate);
    // Ends a request that is still armed for one of this engine's channels, such as one for all
    // kinds or one whose kind matched no packet; otherwise it would print again on each build. For
    // engine 3 these are the codes 600 to 799. Requests for other engines stay armed until their
    // own build.
    const int32_t still = tepackets::armedTrace();
    if (still != 0 && (still / 100 == videoChannel || still / 100 == videoChannel + 1)) tepackets::disarm();
}
