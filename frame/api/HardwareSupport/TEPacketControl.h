// What the transform-engine DSPs read of the frame each field, and how an
// engineer looks at it: the table of the engines' 1400-byte packet blocks
// in the M/E boards' TE dual-port RAM images, and the process-wide trace
// and request words that the DSP console writes and the field's packet
// builder reads. The console's words are single relaxed stores; only the
// trace output is swapped under a lock, which the builder takes once per
// printed packet.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace tepackets {

constexpr uint32_t kNumEngines = 20;
constexpr uint32_t kBlockSize = 1400;
constexpr int32_t kNumChannels = 2 * static_cast<int32_t>(kNumEngines);
constexpr uint32_t kMaxMissingImageMessages = 32;

// Packet kinds of a trace value (100 × channel + kind).
enum Kind : int32_t {
    kSystem = 1,
    kXForm = 2,
    kCrop = 3,
    kPicture = 4,
    kMatte = 5,
    kWarp = 6,
    kSplits = 7,
    kFilterFx = 8,
    kLighting = 9,
    kBorder = 10,
    kRecursive = 11,
    kAll = 99,
};

// Engine e's block: service 49 + (e mod 4) of the board in slot 3, 4, 5, 2
// or 6 for e div 4 = 0 to 4, opened with the board index as key.
int serviceOf(uint32_t engine);
uint16_t slotOf(uint32_t engine);

// Fills the table on the first call (later calls do nothing); an engine
// whose service cannot be opened keeps no block.
void initializeImages();
// Null for an engine without a block or outside 0 to 19.
uint8_t* engineBlock(uint32_t engine);

// ---- the console's words ----

// Sets the request; false (and the request unchanged) for a negative value
// or a channel above the last engine's, which no build would ever serve.
bool requestTrace(int32_t value);
int32_t requestedTrace();
bool transformsEnabled();
void setTransformsEnabled(bool enabled);
bool versionRequested();
void setVersionRequest(bool on);
uint32_t timingSelector();
void setTimingSelector(uint32_t selector);
const char* traceHelp();

// ---- the builder's side ----

// When nothing is armed, arms the request and clears it; the armed value.
int32_t armRequest();
int32_t armedTrace();
void disarm();
// True while fewer than 32 "No image found" messages have been printed;
// counts this one.
bool takeMissingImageMessage();

// The stream the trace prints to (standard output until one is set); the
// previous one. Returns only when no packet is being printed to it, so the
// caller may close the previous stream at once.
std::FILE* setTraceOutput(std::FILE* stream);

// Held while one packet is printed.
class TraceOutput {
public:
    TraceOutput();
    ~TraceOutput();
    TraceOutput(const TraceOutput&) = delete;
    TraceOutput& operator=(const TraceOutput&) = delete;
    std::FILE* stream() const { return mStream; }

private:
    std::FILE* mStream;
};

// Test hook: the table forgotten (to be filled again) and every word back
// to its start value.
void resetForTest();

}  // namespace tepackets
