// The current video standard as the register blocks read it on the field
// task: the hardware side installs its video-standard table at start-up.
// Without one the blocks take 720 (the table's own fallback) and no field
// bit.
#pragma once

#include <cstdint>

class IVideoStandardSource {
public:
    virtual ~IVideoStandardSource() = default;
    // 0 525, 1 625, 2 720, 3 1080.
    virtual uint32_t getStandard() = 0;
    // Interlaced, and the genlock reports the second field.
    virtual bool isFieldBitSet() = 0;
    // The integer frame rate; 60 where the source does not say.
    virtual uint32_t getFrameRate() { return 60; }

    static void install(IVideoStandardSource* source);
    static uint32_t currentStandard();
    static bool currentFieldBit();
    static uint32_t currentFrameRate();

    // While one is open on a thread, that thread's questions are put to
    // the source once each and the answers kept until the scope closes,
    // another source is installed or the settings change in code: the
    // blocks ask hundreds of times a field and the source reads the
    // genlock's registers for each. The field routine opens one per field;
    // without one every question goes to the source.
    class FieldScope {
    public:
        FieldScope();
        ~FieldScope();
        FieldScope(const FieldScope&) = delete;
        FieldScope& operator=(const FieldScope&) = delete;
    };
};
