// One machine command as it waits in a suite's machine-control queue: kept
// by value, so that a pass copies it out and dispatches it without a lock or
// an allocation.
#pragma once

#include <cstdint>
#include <cstring>

struct MachineEvent {
    // Kinds: 1 a barrier that holds its queue until value3 events stand
    // behind it; 2 to 28 physical machine operations.
    enum eKind : uint32_t {
        kNone = 0,
        kBarrier = 1,
        kSetGangId = 2,
        kPlay = 3,
        kVarPlay = 4,
        kShuttle = 5,
        kLoadClip = 6,
        kStop = 7,
        kEject = 8,
        kFastForward = 9,
        kRewind = 10,
        kJogForward = 11,
        kJogReverse = 12,
        // Marks travel only as gang commands.
        kMarkIn = 13,
        kMarkOut = 14,
        kSetOutPoint = 15,
        kCue = 16,
        kCueToMarkIn = 17,
        // Queued for machine 0 where a channel has no device: dropped.
        kNoDevice = 18,
        kRecord = 19,
        kSetRecordDuration = 20,
        kTakeControl = 21,
        kReleaseControl = 22,
        kSetFolder = 23,
        kLoadClipToTime = 24,
        kSetRecordData = 25,
        kSetLoopMode = 26,
        kRefreshAll = 27,
        kRefreshClipList = 28,
    };
    // mCustomDataType of a message that carries an event (MachineEvent*).
    static constexpr uint32_t kMsgDataType = 14;
    static constexpr size_t kTextSize = 258;
    static constexpr size_t kMaxText = kTextSize - 1;

    uint32_t kind = kNone;
    uint16_t machine = 0;
    char text[kTextSize] = " ";
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint16_t value3 = 0;
    uint8_t flag = 0;
    uint16_t value4 = 0;

    MachineEvent() = default;
    MachineEvent(uint32_t k, uint16_t id) : kind(k), machine(id) {}

    // Every producer's names pass here: a longer one is cut at 257
    // characters rather than written past the field.
    void setText(const char* name) {
        if (!name) name = "";
        size_t n = std::strlen(name);
        if (n > kMaxText) n = kMaxText;
        std::memcpy(text, name, n);
        text[n] = '\0';
    }
    float speed() const {
        float f;
        std::memcpy(&f, &value2, sizeof f);
        return f;
    }
    void setSpeed(float f) { std::memcpy(&value2, &f, sizeof f); }
};
