/*
 * Writes routing, output processing, colour correction and format conversion settings into windows
 * on the register images, and asks the installed board port for status. The constructor opens the
 * windows, the destructor closes them, and reopenWindows has to follow a change of port. The
 * setters turn an output or unit number into a window and a word, and a number out of range writes
 * nothing. The port and the set-definition overrides are shared by all instances;
 * setSetDefConversion stores an override that the next setOutputProcessing of the matching output
 * picks up.
 */
#include "hal/MeRegisterBlock.h"

#include <atomic>
#include <cmath>

#include "hal/RegisterWord.h"

namespace {

// Null while no port is installed, so each user loads it once and checks it; this code never
// deletes it.
std::atomic<IMeBoardPort*> gPort{nullptr};
// Raised with every installation: a port made where an earlier one was has
// its address, not its windows.
std::atomic<uint32_t> gPortGeneration{0};

// Indexed by EBoardWindow, so the order must follow that enum.
constexpr int kBoardServices[CMeRegisterBlock::kNumBoardWindows] = {18, 19, 21, 22, 23, 25, 20};
constexpr int kCpuService = 13;
constexpr int kImageStoreInputService = 15;

// Written and read on the field task's thread only.
struct SetDefOverride {
    bool enabled = false;
    uint32_t format = 0;
};
// One set for the whole program, so an override outlives the CMeRegisterBlock that set it.
SetDefOverride gSetDefOverrides[CMeRegisterBlock::kNumSetDefUnits];

// The picture sizes by row format and column format 1 to 6.
constexpr float kWidths[6][6] = {
    {720, 720, 720, 720, 960, 1440},  {720, 720, 720, 720, 1280, 1920}, {720, 720, 720, 720, 960, 1440},
    {720, 720, 720, 720, 1280, 1920}, {720, 720, 720, 720, 1280, 1920}, {720, 720, 720, 720, 1280, 1920},
};
// As in kWidths, the first index is the row format and the second the column format, each less 1.
// Rows 5 and 6 differ from the others in columns 1 and 3, with 360 and 430 lines.
constexpr float kHeights[6][6] = {
    {486, 486, 576, 576, 720, 1080}, {486, 486, 576, 576, 720, 1080}, {486, 486, 576, 576, 720, 1080},
    {486, 486, 576, 576, 720, 1080}, {360, 486, 430, 576, 720, 1080}, {360, 486, 430, 576, 720, 1080},
};

// The outputs whose aux input is fed by a set-definition unit, by unit.
constexpr uint32_t kSetDefOutputs[CMeRegisterBlock::kNumSetDefUnits] = {11, 12, 23, 24, 35, 36, 47, 48};

// Indexed by output - 49; the CPU table below is indexed by output - 119.
constexpr uint16_t kImageStoreSelectWords[6] = {3, 5, 4, 6, 7, 8};
constexpr uint16_t kCpuSelectWords[16] = {7, 13, 8, 14, 9, 15, 10, 16, 11, 17, 12, 18, 19, 20, 21, 22};

// The set's opens or closes as one run of the port's.
class CWindowRun {
public:
    // The pointer is kept for the whole run, so begin and end reach the same port even if
    // setBoardPort swaps it midway; the old port must live until the run ends.
    CWindowRun() : mPort(gPort.load())
    {
        if (mPort) mPort->beginWindowRun();
    }
    ~CWindowRun()
    {
        if (mPort) mPort->endWindowRun();
    }
    // A copy would end the run twice.
    CWindowRun(const CWindowRun&) = delete;
    CWindowRun& operator=(const CWindowRun&) = delete;

private:
    IMeBoardPort* mPort;
};

}  // namespace

void CMeRegisterBlock::setBoardPort(IMeBoardPort* port)
{
    // The pointer goes in before the generation is raised, so whoever reads the new generation
    // also finds the new port. The other way round, reopenWindows could note the new generation
    // while the old port was still in place and later see no change to act on.
    gPort.store(port);
    gPortGeneration.fetch_add(1);
}

IMeBoardPort* CMeRegisterBlock::getBoardPort() { return gPort.load(); }

template <class F>
void CMeRegisterBlock::forEachWindow(F f)
{
    // This is the one list of windows and keys for opening, closing and reopening, so a window
    // added here is covered by all three. The key is the board number, or 0 for the CPU and image
    // store windows; board 4 has three windows only.
    const CWindowRun run;
    for (int b = 0; b < kNumBoards; ++b)
        for (int i = 0; i < kNumBoardWindows; ++i) f(mBoard[b][i], kBoardServices[i], static_cast<uint16_t>(b));
    f(mCpu, kCpuService, 0);
    f(mImageStoreInput, kImageStoreInputService, 0);
    f(mBoard4Auto1, kBoardServices[kAuto1], 4);
    f(mBoard4Auto2, kBoardServices[kAuto2], 4);
    f(mBoard4Mixer, kBoardServices[kMixer], 4);
}

CMeRegisterBlock::CMeRegisterBlock()
{
    // Read before the windows are opened: a port installed during the opening then counts as a
    // change at the next reopenWindows.
    mPortGeneration = gPortGeneration.load();
    forEachWindow([](Window& w, int service, uint16_t key) { w.open(service, key); });
}

CMeRegisterBlock::~CMeRegisterBlock()
{
    forEachWindow([](Window& w, int, uint16_t) { w.close(); });
}

void CMeRegisterBlock::reopenWindows()
{
    const uint32_t generation = gPortGeneration.load();
    const bool portChanged = generation != mPortGeneration;
    mPortGeneration = generation;
    forEachWindow([portChanged](Window& w, int service, uint16_t key) {
        // Windows of an earlier port are given up with abandon, not close, as they do not belong
        // to the port now installed. With an unchanged port, only windows that are not open are
        // tried again.
        if (portChanged) w.abandon();
        if (!w.isOpen()) w.open(service, key);
    });
}

uint16_t* CMeRegisterBlock::boardWindow(int board, EBoardWindow window, uint16_t* count) const
{
    if (board < 0 || board >= kNumBoards || window < 0 || window >= kNumBoardWindows) {
        // count may be null; otherwise it becomes 0, so the null answer comes with an empty range.
        if (count) *count = 0;
        return nullptr;
    }
    return get(mBoard[board][window], count);
}

// Splits the outputs into ranges: 1 to 48 are the aux inputs, 49 to 54 the image store, 55 to 118
// sixteen for each of four boards, 119 to 134 the CPU image, and the rest board 4.
void CMeRegisterBlock::selectSource(uint32_t output, uint16_t value)
{
    if (output < 1 || output > kNumSelectOutputs) return;
    if (output <= 48) {
        uint32_t input = 0;
        const Window* aux = auxInput(output, input);
        // aux cannot be null, since output is 1 to 48 here. Output 20 is board 1, second window,
        // input 1, so its word is 22.
        put(*aux, 21 + input, value);
    } else if (output <= 54) {
        put(mImageStoreInput, kImageStoreSelectWords[output - 49], value);
    } else if (output <= 118) {
        // The four outputs of an auto group go to words 0, 2, 1 and 3 in turn: output 76 gives
        // board 1 and j 5, so word 2 of that board's kAuto2 window.
        static constexpr uint16_t kQuad[4] = {0, 2, 1, 3};
        const uint32_t board = (output - 55) / 16;
        const uint32_t j = (output - 55) % 16;
        const Window* auto1 = &mBoard[board][kAuto1];
        const Window* auto2 = &mBoard[board][kAuto2];
        if (j < 4) put(*auto1, kQuad[j], value);
        else if (j < 8) put(*auto2, kQuad[j - 4], value);
        else if (j < 12) put(mBoard[board][kMixer], 2 + (j - 8), value);
        else if (j < 14) put(*auto1, 4 + (j - 12), value);
        else put(*auto2, 4 + (j - 14), value);
    } else if (output <= 134) {
        put(mCpu, kCpuSelectWords[output - 119], value);
    } else {
        struct Place {
            bool second;
            uint16_t word;
        };
        static constexpr Place kPlaces[8] = {{false, 0}, {false, 2}, {false, 1}, {false, 3},
                                             {false, 4}, {true, 2},  {true, 1},  {false, 5}};
        // The eight places cover outputs 135 to 142, so kNumSelectOutputs must not exceed 142
        // unless kPlaces grows with it.
        const Place& p = kPlaces[output - 135];
        put(p.second ? mBoard4Auto2 : mBoard4Auto1, p.word, value);
    }
}

// Finds the window of an aux output, twelve per board in two windows of six; input is set only
// when a window is returned. Settings such as those at words 45, 51 and 57 take six successive
// words, one per input, so callers add input to the first.
const CMeRegisterBlock::Window* CMeRegisterBlock::auxInput(uint32_t output, uint32_t& input) const
{
    if (output < 1 || output > 48) return nullptr;
    const uint32_t board = (output - 1) / 12;
    const uint32_t half = ((output - 1) % 12) / 6;
    input = (output - 1) % 6;
    return &mBoard[board][half == 0 ? kAux1to6 : kAux7to12];
}

void CMeRegisterBlock::clearOutputProcessing(uint32_t output)
{
    uint32_t i = 0;
    // Zeroes the whole word, whereas setOutputProcessing changes only its bits 0 to 2.
    if (const Window* w = auxInput(output, i)) put(*w, 45 + i, 0);
}

void CMeRegisterBlock::setSetDefOverride(int unit, bool enabled, uint32_t pictureFormat)
{
    if (unit < 0 || unit >= kNumSetDefUnits) return;
    // Only stored here: the output's words change at its next setOutputProcessing.
    gSetDefOverrides[unit].enabled = enabled;
    gSetDefOverrides[unit].format = pictureFormat;
}

void CMeRegisterBlock::setOutputProcessing(uint32_t output, const SOutputProcessing& p, uint32_t k)
{
    uint32_t i = 0;
    const Window* w = auxInput(output, i);
    if (!w) return;
    // An enabled override on the unit feeding this output replaces the caller's k. This comes
    // before the range check, so an override outside 1 to 6 also leaves the output as it was.
    for (int unit = 0; unit < kNumSetDefUnits; ++unit)
        if (kSetDefOutputs[unit] == output && gSetDefOverrides[unit].enabled) k = gSetDefOverrides[unit].format;
    // A format outside the size tables leaves the output as it was.
    if (k < 1 || k > 6) return;
    // The diagonal entry is the format's own size. Values from -1 to 1 span the full width, but
    // only half the height except for format 5, which uses all of it. For k 6, hw is 960 and hq
    // 270, so a value of 0 gives 960 across and 270 down.
    const double hw = kWidths[k - 1][k - 1] * 0.5;
    const double hq = kHeights[k - 1][k - 1] * (k == 5 ? 0.5 : 0.25);
    const float* a = p.values;
    put(*w, 51 + i, registerWord(hw * (a[2] + 1.0)));
    put(*w, 57 + i, registerWord(hw * (a[3] + 1.0)));
    // The vertical axis is turned round: 1 gives 0 and -1 the largest value, 540 for k 6.
    put(*w, 63 + i, registerWord(hq * (1.0 - a[4])));
    put(*w, 69 + i, registerWord(hq * (1.0 - a[5])));
    put(*w, 75 + i, registerWord(hw * (a[0] + 1.0)));
    put(*w, 81 + i, registerWord(hq * (1.0 - a[1])));
    uint16_t set = 0;
    for (int bit = 0; bit < 3; ++bit)
        if (p.switches[bit]) set = static_cast<uint16_t>(set | (1u << bit));
    // The mask keeps bits 3 and up of the word as they were.
    edit(*w, 45 + i, 0x7, set);
}

namespace {

// The words of the three gains and three offsets of an aux input.
void correctorWords(uint32_t i, uint32_t gains[3], uint32_t offsets[3])
{
    // The first gain and offset lie in runs of six words, the other two are grouped by pairs of
    // inputs. Input 3 has base 104, so its gains are at 90, 104 and 106 and its offsets at 96, 116
    // and 118.
    const uint32_t base = (i < 2 ? 99 : i < 4 ? 103 : 107) + (i & 1u);
    gains[0] = 87 + i;
    offsets[0] = 93 + i;
    gains[1] = base;
    gains[2] = base + 2;
    offsets[1] = base + 12;
    offsets[2] = base + 14;
}

}  // namespace

void CMeRegisterBlock::resetColourCorrector(uint32_t output)
{
    uint32_t i = 0;
    const Window* w = auxInput(output, i);
    if (!w) return;
    uint32_t gains[3], offsets[3];
    correctorWords(i, gains, offsets);
    for (int c = 0; c < 3; ++c) {
        put(*w, gains[c], 0x400);
        put(*w, offsets[c], 0);
    }
}

void CMeRegisterBlock::setColourCorrector(uint32_t output, const float gainOffset[6])
{
    uint32_t i = 0;
    const Window* w = auxInput(output, i);
    if (!w) return;
    uint32_t gains[3], offsets[3];
    correctorWords(i, gains, offsets);
    for (int c = 0; c < 3; ++c) {
        // gainOffset alternates gain and offset for each channel. The two are scaled differently:
        // gains go through coefficientWord, while an offset of 0.5 becomes 512.
        put(*w, gains[c], coefficientWord(gainOffset[2 * c]));
        put(*w, offsets[c], registerWord(gainOffset[2 * c + 1] * 1024.0));
    }
}

void CMeRegisterBlock::setVideoProcessorChannel(uint32_t output, int channel, float a, float b, float c)
{
    uint32_t i = 0;
    const Window* w = auxInput(output, i);
    if (!w || channel < 1 || channel > 3) return;
    static constexpr uint32_t kTriples[3][3] = {{0, 6, 36}, {12, 18, 42}, {24, 30, 48}};
    const uint32_t base = 127 + i;
    // Channels 1, 2 and 3 own bits 2, 1 and 0 of the word at base + 54, so only the one bit is
    // edited. For input 1 and channel 2, base is 128: bit 1 of word 182 changes and words 140, 146
    // and 170 are written.
    const uint16_t sign = static_cast<uint16_t>(1u << (3 - channel));
    const SCorrectorChannel words = correctorChannel(a, b, c);
    edit(*w, base + 54, sign, words.positive ? sign : 0);
    const uint32_t* t = kTriples[channel - 1];
    put(*w, base + t[0], words.first);
    put(*w, base + t[1], words.second);
    put(*w, base + t[2], words.lift);
}

void CMeRegisterBlock::setVideoProcessorBypass(uint32_t output, bool bypass)
{
    uint32_t i = 0;
    // The bit is inverted, set while the processing is not bypassed. It shares its word with the
    // three sign bits of setVideoProcessorChannel, hence the mask.
    if (const Window* w = auxInput(output, i)) edit(*w, 127 + i + 54, 0x8, bypass ? 0 : 0x8);
}

// Gives the same boards as the free function in hal/MeBoardIndex.cpp, but -1 for the rest. The
// half M/E, 4, is among the rest, so the validity checks deal with it before calling this.
int CMeRegisterBlock::meIdToBoardIndex(uint32_t me)
{
    switch (me) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 0;
    case 10: return 4;
    default: return -1;
    }
}

uint16_t CMeRegisterBlock::status(IMeBoardPort::EStatusObject object, int board, int n) const
{
    IMeBoardPort* port = gPort.load();
    // Without a port the code is 0, and the validity answer is whatever isSourceCodeValid makes of
    // 0.
    return port ? port->readStatus(object, board, n) : 0;
}

bool CMeRegisterBlock::isKeyerBusSourceValid(uint32_t me, uint32_t bus, uint32_t mode) const
{
    // Buses above 5, and further down M/Es without a board, count as valid. Every mode other than
    // 1 uses the second of the two tables.
    if (bus > 5) return true;
    using P = IMeBoardPort;
    if (me == 4) {
        struct Read {
            P::EStatusObject object;
            int n;
        };
        static constexpr Read kModeOne[6] = {{P::kHalfMe0, 5}, {P::kHalfMe0, 6}, {P::kHalfMe0, 7},
                                             {P::kHalfMe0, 8}, {P::kHalfMe0, 1}, {P::kHalfMe0, 2}};
        // Buses 2 to 5 read one and the same status, so in this mode they are valid or invalid
        // together.
        static constexpr Read kOther[6] = {{P::kHalfMe0, 3}, {P::kHalfMe0, 4}, {P::kHalfMe1, 5},
                                           {P::kHalfMe1, 5}, {P::kHalfMe1, 5}, {P::kHalfMe1, 5}};
        const Read& r = (mode == 1 ? kModeOne : kOther)[bus];
        return isSourceCodeValid(status(r.object, 0, r.n));
    }
    const int board = meIdToBoardIndex(me);
    if (board < 0) return true;
    const bool dpm = me == 10;
    struct Read {
        P::EStatusObject object;
        int n;
    };
    // Mixer statuses 1 to 3 are the sampled colour that CMeMixerRegisterBlock reads, so the buses
    // begin at 4. The external DPM reads kAuto1 statuses 5 and 6, which on the other board M/Es
    // belong to background buses 2 and 3.
    const Read modeOne[6] = {{P::kAuto0, 1}, {P::kAuto0, 3}, {P::kAuto1, dpm ? 5 : 1},
                             {P::kAuto1, 3}, {P::kMixer, 4}, {P::kMixer, 4}};
    const Read other[6] = {{P::kAuto0, 2}, {P::kAuto0, 4}, {P::kAuto1, 2},
                           {P::kAuto1, dpm ? 6 : 4}, {P::kMixer, 5}, {P::kMixer, 6}};
    const Read& r = (mode == 1 ? modeOne : other)[bus];
    return isSourceCodeValid(status(r.object, board, r.n));
}

bool CMeRegisterBlock::isBackgroundBusSourceValid(uint32_t me, uint32_t bus) const
{
    // Tested before the bus, so the external DPM answers false even for buses above 3, which count
    // as valid elsewhere.
    if (me == 10) return false;
    if (bus > 3) return true;
    if (me == 4) return isSourceCodeValid(status(IMeBoardPort::kHalfMe1, 0, static_cast<int>(bus) + 1));
    const int board = meIdToBoardIndex(me);
    if (board < 0) return true;
    const IMeBoardPort::EStatusObject object = bus < 2 ? IMeBoardPort::kAuto0 : IMeBoardPort::kAuto1;
    return isSourceCodeValid(status(object, board, 5 + static_cast<int>(bus % 2)));
}

bool CMeRegisterBlock::isAuxSourceValid(uint32_t output) const
{
    if (output >= 1 && output <= 48) {
        // The same split as in auxInput, but the second six of a board are read from kSetDef and
        // the statuses count from 0: output 20 reads board 1, kSetDef, status 1.
        const int board = static_cast<int>((output - 1) / 12);
        const bool half = ((output - 1) % 12) / 6 != 0;
        const int input = static_cast<int>((output - 1) % 6);
        return isSourceCodeValid(status(half ? IMeBoardPort::kSetDef : IMeBoardPort::kAux, board, input));
    }
    if (output >= 49 && output <= 54)
        return isSourceCodeValid(status(IMeBoardPort::kImageStoreInput, 0, static_cast<int>(output - 49)));
    return true;
}

// ---- format-conversion units ----

namespace {

// The 16-bit format code and the standard (0 525, 1 625, 2 750, 3 1125
// lines) of picture format 0 to 7 and 0 to 6.
constexpr uint16_t kFormatCodes[8] = {3, 4, 5, 6, 7, 0, 2, 1};
constexpr int kFormatStandards[7] = {2, 0, 0, 1, 1, 2, 3};
constexpr uint16_t kStandardLines[4] = {525, 625, 750, 1125};
// What a unit reports, code 0 to 7, as a picture format.
constexpr uint32_t kReportedFormats[8] = {5, 0, 6, 0, 1, 2, 3, 4};

// A conversion row's second-area words 0, 2, 3, 8, 9, 10 and 11. Which
// holds: 0 for every selector, 1 when the selector is the output format's
// own (1 for outputs 1 and 3, 2 for the others), 2 when it is not.
struct ConversionRow {
    // g is the output format and f the other format of the pair; which tells apart two rows with
    // the same pair.
    uint8_t g, f, which;
    uint16_t words[7];
};
constexpr ConversionRow kConversions[] = {
    {1, 1, 0, {0, 0, 4, 0, 0, 0, 4}},           {1, 2, 1, {0, 0, 4, 2, 0, 0x5555, 5}},
    {1, 2, 2, {0, 0, 3, 0, 0, 0, 4}},           {1, 3, 0, {0, 0, 4, 0, 0, 0xBDA1, 4}},
    {1, 4, 1, {0, 0, 4, 2, 0, 0x5555, 5}},      {1, 4, 2, {0, 0, 3, 0, 0, 0xBDA1, 4}},
    {1, 5, 1, {5, 0x1C72, 7, 6, 0, 0, 8}},      {1, 5, 2, {0, 0x5555, 5, 2, 0, 0xED09, 5}},
    {1, 6, 1, {7, 0xAAAB, 10, 7, 0, 0, 12}},    {1, 6, 2, {7, 0, 8, 7, 0, 0xE38E, 8}},
    {2, 1, 1, {0, 0x5555, 5, 0, 0, 0, 4}},      {2, 1, 2, {0, 0, 4, 0, 960, 0, 3}},
    {2, 2, 0, {0, 0, 4, 0, 0, 0, 4}},           {2, 3, 1, {0, 0x5555, 5, 0, 0, 0xBDA1, 4}},
    {2, 3, 2, {0, 0, 4, 0, 1152, 0, 3}},        {2, 4, 0, {0, 0, 4, 0, 0, 0xBDA1, 4}},
    {2, 5, 0, {5, 0x1C72, 7, 2, 0, 0xED09, 5}}, {2, 6, 0, {7, 0xAAAB, 10, 7, 0, 0xE38E, 8}},
    {3, 1, 0, {0, 0, 4, 0, 0, 0x6000, 3}},      {3, 2, 1, {0, 0, 4, 2, 0, 0x5555, 5}},
    {3, 2, 2, {0, 0, 3, 0, 0, 0x6000, 3}},      {3, 3, 0, {0, 0, 4, 0, 0, 0, 4}},
    {3, 4, 1, {0, 0, 4, 2, 0, 0x5555, 5}},      {3, 4, 2, {0, 0, 3, 0, 0, 0, 4}},
    {3, 5, 1, {5, 0x1C72, 7, 4, 0, 0xAAAB, 6}}, {3, 5, 2, {0, 0x5555, 5, 1, 0, 0, 5}},
    {3, 6, 1, {7, 0xAAAB, 10, 7, 0, 0, 10}},    {3, 6, 2, {7, 0, 8, 7, 0, 0x8000, 7}},
    {4, 1, 1, {0, 0x5555, 5, 0, 0, 0x6000, 3}}, {4, 1, 2, {0, 0, 4, 0, 1152, 0, 3}},
    {4, 2, 0, {0, 0, 4, 0, 0, 0x6000, 3}},      {4, 3, 1, {0, 0x5555, 5, 0, 0, 0, 4}},
    {4, 3, 2, {0, 0, 4, 0, 1152, 0, 3}},        {4, 4, 0, {0, 0, 4, 0, 0, 0, 4}},
    {4, 5, 0, {5, 0x1C72, 7, 2, 0, 0, 5}},      {4, 6, 0, {7, 0xAAAB, 10, 7, 0, 0x8000, 7}},
    {5, 1, 1, {0, 0, 3, 0, 0, 0xB333, 2}},      {5, 1, 2, {0, 0x4000, 2, 0, 960, 0, 2}},
    {5, 2, 0, {0, 0x4000, 2, 0, 0, 0xB333, 2}}, {5, 3, 1, {0, 0, 3, 0, 0, 0x3333, 3}},
    {5, 3, 2, {0, 0x4000, 2, 0, 1152, 0x6666, 2}}, {5, 4, 0, {0, 0x4000, 2, 0, 0, 0x3333, 3}},
    {5, 5, 0, {0, 0, 4, 0, 0, 0, 4}},           {5, 6, 0, {0, 0, 6, 0, 0, 0, 6}},
    {6, 1, 1, {0, 0, 2, 0, 0, 0xCCCD, 1}},      {6, 1, 2, {0, 0x8000, 1, 0, 960, 0x5555, 1}},
    {6, 2, 0, {0, 0x8000, 1, 0, 0, 0xCCCD, 1}}, {6, 3, 1, {0, 0, 2, 0, 0, 0x2222, 2}},
    {6, 3, 2, {0, 0x8000, 1, 0, 1152, 0x9999, 1}}, {6, 4, 0, {0, 0x8000, 1, 0, 0, 0x2222, 2}},
    {6, 5, 0, {0, 0xAAAB, 2, 0, 0, 0xAAAB, 2}}, {6, 6, 0, {0, 0, 4, 0, 0, 0, 4}},
};
// Runs parallel to ConversionRow::words, so entry 4 of a row goes to word 9. The two must change
// together.
constexpr uint32_t kSecondAreaWords[7] = {0, 2, 3, 8, 9, 10, 11};

const ConversionRow* conversionRow(uint32_t f, uint32_t g, uint32_t s)
{
    // The table answers every pair of formats 1 to 6 with any selector, so null means a format
    // outside that range. For g 1 and f 2, s 1 takes the row with which 1, and any other s the row
    // with which 2.
    const uint32_t own = g == 1 || g == 3 ? 1 : 2;
    const uint8_t which = s == own ? 1 : 2;
    for (const ConversionRow& row : kConversions)
        if (row.g == g && row.f == f && (row.which == 0 || row.which == which)) return &row;
    return nullptr;
}

}  // namespace

const CMeRegisterBlock::Window* CMeRegisterBlock::unitWindow(EConversionSet set, int unit, int& board, int& channel,
                                                             uint32_t& base) const
{
    const int perBoard = set == kScalerSet ? 4 : 2;
    const int units = set == kScalerSet ? kNumScalerUnits : kNumSetDefUnits;
    if (unit < 0 || unit >= units) return nullptr;
    // Scaler unit 6 is board 1, channel 2, base 32. base counts 16-bit words, as put and edit take
    // them, while the window's own methods take byte offsets, hence the 2 * base in the callers.
    board = unit / perBoard;
    channel = unit % perBoard;
    base = 16u * static_cast<uint32_t>(channel);
    return &mBoard[board][set == kScalerSet ? kScaler : kSetDef];
}

void CMeRegisterBlock::setUnitEnable(EConversionSet set, int unit, bool on)
{
    int board = 0, channel = 0;
    uint32_t base = 0;
    const Window* w = unitWindow(set, unit, board, channel, base);
    // Scalers only: for a set-definition unit, setSetDefConversion writes bit 0.
    if (w && set == kScalerSet) w->setBit(2 * base, 0, on);
}

void CMeRegisterBlock::setUnitBits4And5(EConversionSet set, int unit, bool on)
{
    int board = 0, channel = 0;
    uint32_t base = 0;
    if (const Window* w = unitWindow(set, unit, board, channel, base)) edit(*w, base, 0x30, on ? 0x30 : 0);
}

void CMeRegisterBlock::setUnitBit6(EConversionSet set, int unit, bool on)
{
    int board = 0, channel = 0;
    uint32_t base = 0;
    const Window* w = unitWindow(set, unit, board, channel, base);
    // Set-definition units only: for a scaler, setScalerConversion derives the same bit from f.
    if (w && set == kSetDefSet) w->setBit(2 * base, 6, on);
}

void CMeRegisterBlock::setUnitMode(EConversionSet set, int unit, uint32_t mode)
{
    int board = 0, channel = 0;
    uint32_t base = 0;
    const Window* w = unitWindow(set, unit, board, channel, base);
    if (!w || mode > 2) return;
    // Both bits are in the mask, so changing from mode 1 to mode 2 clears bit 8 as it sets bit 9;
    // mode 0 clears both.
    edit(*w, base, 0x300, mode == 1 ? 0x100 : mode == 2 ? 0x200 : 0);
}

uint32_t CMeRegisterBlock::getUnitSourceFormat(EConversionSet set, int unit) const
{
    int board = 0, channel = 0;
    uint32_t base = 0;
    IMeBoardPort* port = gPort.load();
    if (!unitWindow(set, unit, board, channel, base) || !port) return 0;
    uint16_t code = 0;
    if (set == kScalerSet) {
        // A scaler's value is read only while its status bit is on; otherwise the unit counts as
        // having no known source format.
        if (!port->readScalerStatusBit(board, channel)) return 0;
        code = port->readScalerStatusValue(board, channel);
    } else {
        code = port->readSetDefLineStatus(board, channel);
    }
    // Undoes kFormatCodes for formats 1 to 6: format 5 is written as code 0, and code 0 comes back
    // as 5. Codes 1 and 3 and those above 7 give 0.
    return code < 8 ? kReportedFormats[code] : 0;
}

void CMeRegisterBlock::setUnitMatteColour(EConversionSet set, int unit, const CMatteConverter* colour)
{
    int board = 0, channel = 0;
    uint32_t base = 0;
    if (const Window* w = unitWindow(set, unit, board, channel, base))
        w->writeColour(2 * (base + 10), 2 * (base + 8), 2 * (base + 9), colour);
}

void CMeRegisterBlock::setUnitSizes(EConversionSet set, int unit, float a1, float a2, float a3, float a4,
                                    uint32_t row, uint32_t column)
{
    int board = 0, channel = 0;
    uint32_t base = 0;
    const Window* w = unitWindow(set, unit, board, channel, base);
    // Format 0 is a unit that reports no input: the size tables have no row
    // for it, so its sizes stay as they were.
    if (!w || row < 1 || row > 6 || column < 1 || column > 6) return;
    // 1 gives 0 and -1 the full size on both axes. Unlike in setOutputProcessing the height counts
    // in full for each format: row and column 6 with all values 0 give 960 and 540.
    const double width = kWidths[row - 1][column - 1] * 0.5;
    const double height = kHeights[row - 1][column - 1] * 0.5;
    put(*w, base + 12, registerWord(width * (1.0 - a1)));
    put(*w, base + 13, registerWord(width * (1.0 - a2)));
    put(*w, base + 14, registerWord(height * (1.0 - a3)));
    put(*w, base + 15, registerWord(height * (1.0 - a4)));
}

void CMeRegisterBlock::setScalerFormat(uint32_t pictureFormat)
{
    IMeBoardPort* port = gPort.load();
    if (!port) return;
    // The mode is set per board, not per unit, so one call covers all the scaler units.
    for (int board = 0; board < 4; ++board) port->setScalerMode(board, static_cast<int>(pictureFormat));
}

void CMeRegisterBlock::setSetDefVerticalOffset(int unit, float, int16_t vertical, uint32_t standard)
{
    int board = 0, channel = 0;
    uint32_t base = 0;
    IMeBoardPort* port = gPort.load();
    if (!unitWindow(kSetDefSet, unit, board, channel, base) || !port || standard > 3) return;
    // A positive offset is counted back from the standard's line total: with 525 lines, 10 becomes
    // 515 and -10 becomes 10.
    const int value = vertical > 0 ? kStandardLines[standard] - vertical : -vertical;
    port->setSetDefPair(board, 0, static_cast<uint16_t>(value));
}

void CMeRegisterBlock::writeConversionTable(const Window& w, uint32_t second, uint32_t f, uint32_t g, uint32_t s,
                                            bool setDef)
{
    const ConversionRow* row = conversionRow(f, g, s);
    // Without a row nothing is written, so the second area keeps the words of the last conversion
    // that had one.
    if (!row) return;
    for (int i = 0; i < 7; ++i) {
        uint16_t value = row->words[i];
        // The set-definition units scale these two from 960 samples.
        if (setDef && kSecondAreaWords[i] == 9 && row->which == 2 && ((g == 2 && f == 3) || (g == 4 && f == 1)))
            value = 960;
        put(w, second + kSecondAreaWords[i], value);
    }
}

void CMeRegisterBlock::setScalerConversion(int unit, uint32_t f, uint32_t g, uint32_t s)
{
    int board = 0, channel = 0;
    uint32_t base = 0;
    const Window* w = unitWindow(kScalerSet, unit, board, channel, base);
    if (!w) return;
    // Format 0 keeps the code already there. Only the low three bits change here, while
    // setSetDefConversion writes the whole word.
    if (f != 0 && f < 8) edit(*w, base + 1, 0x7, kFormatCodes[f]);
    edit(*w, base + 6, 0x3, f == 5 || f == g ? 1 : 2);
    w->setBit(2 * base, 6, !(f == 1 || f == 3));
    // The second areas start after the four 16-word unit areas, so unit 6 with base 32 has its
    // second area at word 96.
    writeConversionTable(*w, 64 + base, f, g, s, false);
}

// Takes the output format g before f, the reverse of setScalerConversion; mixing them up still
// compiles, as both are uint32_t.
void CMeRegisterBlock::setSetDefConversion(int unit, bool on, uint32_t g, uint32_t f, uint32_t s)
{
    int board = 0, channel = 0;
    uint32_t base = 0;
    const Window* w = unitWindow(kSetDefSet, unit, board, channel, base);
    if (!w) return;
    w->setBit(2 * base, 0, on);
    // Ties the fed output to this unit: while unit 0 is on, output 11 is sized by g whatever
    // format the caller of setOutputProcessing passes.
    setSetDefOverride(unit, on, g);
    if (g != 0 && g < 8) put(*w, base + 1, kFormatCodes[g]);
    if (f != 0 && f < 8) put(*w, base + 2, kFormatCodes[f]);
    edit(*w, base + 6, 0x3, f == 5 || f == g ? 1 : 2);
    // The mode belongs to the board, and only its second unit sets it: unit 3, on with g 6, sets
    // board 1 to standard 3. Format 7 has a code but no entry in kFormatStandards, so it leaves
    // the mode alone.
    if (unit % 2 == 1) {
        const uint32_t format = on ? g : f;
        IMeBoardPort* port = gPort.load();
        if (port && format < 7) port->setSetDefMode(board, kFormatStandards[format]);
    }
    writeConversionTable(*w, 64 + base, f, g, s, true);
}
