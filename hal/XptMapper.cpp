/*
 * Turns logical routing requests into words of a shared routing image through two fixed lookup
 * tables. The constructor opens the image and the destructor closes it; in between, routing all
 * outputs gathers one source per output and passes each pair through the single-output route. That
 * route records the request, looks up both physical numbers, sets the source select and stores the
 * word. Without an open image the lookups, selects and records still run, and only the store is
 * skipped.
 */
#include "hal/XptMapper.h"

#include "hal/CrosspointInputs.h"

namespace {

constexpr uint16_t N = CXptMapper::kNoInput;

// Indexed by logical source. Physical input 0 is a real input (source 131), so a missing input
// needs the separate marker N.
constexpr uint16_t kSourceInputs[CXptMapper::kNumLogicalSources] = {
    10,  48,  68,  108, 97,  69,  53,  52,  76,  112,  // 0-9
    85,  67,  25,  60,  64,  100, 111, 77,  49,  84,   // 10-19
    88,  114, 87,  51,  17,  46,  72,  116, 99,  63,   // 20-29
    35,  62,  90,  120, 113, 47,  5,   58,  78,  104,  // 30-39
    125, 75,  23,  106, 96,  122, 71,  61,  13,  54,   // 40-49
    94,  101, 123, 83,  39,  66,  102, 93,  107, 79,   // 50-59
    19,  82,  80,  105, 127, 95,  45,  121, 117, 81,   // 60-69
    103, 59,  9,   56,  92,  124, 115, 55,  27,  74,   // 70-79
    98,  89,  73,  43,  1,   70,  86,  118, 119, 91,   // 80-89
    15,  110, 109, 126, 65,  57,  7,   142, 138, N,    // 90-99
    N,   N,   132, 134, 130, 135, 131, 133, 129, 4,    // 100-109
    20,  44,  36,  14,  32,  18,  22,  50,  34,  2,    // 110-119
    30,  6,   8,   38,  42,  10,  26,  12,  16,  40,   // 120-129
    28,  0,   24,  137, 139, 143, 136, 141, 140, 128,  // 130-139
    41,  11,  37,  21,  31,  3,   29,  33,             // 140-147
};

// Indexed by logical output, counted from 1. Entry 0 only fills the place and names physical
// output 0, which belongs to output 141.
constexpr uint16_t kOutputs[CXptMapper::kNumLogicalOutputs + 1] = {
    0,   86,  62,  30,  70,  46,  16,  94,  66,  34,   // 0-9
    74,  54,  22,  82,  58,  44,  76,  42,  32,  96,   // 10-19
    64,  48,  84,  56,  18,  100, 13,  40,  80,  5,    // 20-29
    24,  108, 72,  52,  88,  1,   36,  92,  9,   26,   // 30-39
    68,  3,   14,  90,  60,  38,  78,  50,  28,  138,  // 40-49
    120, 134, 126, 122, 130, 51,  19,  39,  63,  87,   // 50-59
    79,  75,  99,  113, 110, 118, 102, 47,  67,  103,  // 60-69
    111, 25,  17,  11,  31,  89,  73,  65,  97,  41,   // 70-79
    33,  21,  112, 45,  61,  101, 119, 49,  23,  37,   // 80-89
    57,  85,  77,  81,  93,  117, 29,  109, 104, 53,   // 90-99
    69,  115, 105, 27,  15,  7,   35,  83,  71,  59,   // 100-109
    91,  116, 114, 106, 98,  43,  55,  95,  107, 125,  // 110-119
    129, 121, 135, 139, 124, 127, 140, 141, 128, 123,  // 120-129
    132, 133, 131, 137, 143, 20,  6,   10,  2,   4,    // 130-139
    8,   0,   12,  142, 136,                          // 140-144
};

}  // namespace

uint16_t CXptMapper::physicalInput(uint16_t source)
{
    return source < kNumLogicalSources ? kSourceInputs[source] : kNoInput;
}

uint16_t CXptMapper::physicalOutput(uint16_t output)
{
    // The out-of-range result is one past the last physical output, so take() refuses it.
    return output <= kNumLogicalOutputs ? kOutputs[output] : kNumPhysical;
}

CXptMapper::CXptMapper()
{
    if (IMeBoardPort* port = CMeRegisterBlock::getBoardPort()) {
        uint16_t* words = nullptr;
        uint16_t count = 0;
        // The handle is kept even when no words come back, so that the destructor still closes the
        // window.
        mHandle = port->openWindow(kRoutingService, 0, words, count);
        if (mHandle && words) {
            mWords = words;
            mCount = count;
        }
    }
}

CXptMapper::~CXptMapper()
{
    if (mHandle) {
        if (IMeBoardPort* port = CMeRegisterBlock::getBoardPort()) port->closeWindow(mHandle);
    }
}

bool CXptMapper::take(uint16_t physicalInput, uint16_t physicalOutput)
{
    if (physicalInput == kNoInput) physicalInput = kDefaultInput;
    if (physicalOutput >= kNumPhysical) return false;
    // A whole-word store: the DMA reads the image while the field routes.
    if (mWords && physicalOutput < mCount) __atomic_store_n(&mWords[physicalOutput], physicalInput, __ATOMIC_RELAXED);
    // True means the output number was in range; it is also returned when no image is open or the
    // window is too short to hold the word.
    return true;
}

void CXptMapper::route(uint16_t source, uint16_t output)
{
    // Keeps the source as requested, not the input used: after source 100, routedSource() gives
    // 100 though the image word holds 132.
    if (output <= kNumLogicalOutputs) __atomic_store_n(&mRouted[output], source, __ATOMIC_RELAXED);
    const uint16_t input = physicalInput(source);
    const uint16_t physical = physicalOutput(output);
    if (input != kNoInput) {
        mBlock.selectSource(output, 0);
        take(input, physical);
        return;
    }
    // Sources 99, 100 and 101 give selects 1, 2 and 3; 0 selects the crosspoint.
    if (source >= 99 && source <= 101) mBlock.selectSource(output, static_cast<uint16_t>(source - 98));
    else mBlock.selectSource(output, 0);
    take(kNoInput, physical);
}

void CXptMapper::routeAllOutputs(ICrosspointDestinations& destinations)
{
    destinations.readCrosspointInputs(mSources, 1, kNumLogicalOutputs - 2);
    // Set after the table read, which is asked for outputs 1 to 142 only.
    mSources[143] = destinations.referenceInputNumber();
    mSources[144] = destinations.analyzerSourceInputNumber();
    // Starts at 1, since routing output 0 would write output 141's word.
    for (uint16_t n = 1; n <= kNumLogicalOutputs; ++n) route(mSources[n], n);
}
