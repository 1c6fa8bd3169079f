// The transform-engine image calculator: one per program, made on first
// use. The transform-engine manager sets the video format and asks it, once
// per field, for the images of each active engine's channel pair.
#pragma once

#include <cstdint>

// The calculator's interface: every operation does nothing.
class CTEImageCalcBase {
public:
    virtual ~CTEImageCalcBase() = default;
    virtual void setVideoFormat(uint32_t, uint32_t, uint32_t) {}
    virtual void setFourValues(uint32_t, uint32_t, uint32_t, uint32_t) {}
    virtual void computeChannelPair(const void*, int) {}
    virtual bool isChannelEnabled(int) const { return false; }
};

class CTEImageCalc : public CTEImageCalcBase {
public:
    static constexpr int kNumChannels = 20;

    // The one calculator, created on the first call; null when it cannot be
    // allocated.
    static CTEImageCalc* getInstance();

    // standard 0 525, 1 625, 2 720, 3 1080; scan 0 progressive, 1
    // interlaced, 2 segmented frame; the whole frame rate.
    void setVideoFormat(uint32_t standard, uint32_t scan, uint32_t frameRate) override;
    // The images of channels 2i and 2i + 1 from the engine's data and the
    // stored format.
    void computeChannelPair(const void* engineData, int engineIndex) override;
    // True for channels 0 to 19 that are enabled; false outside them.
    bool isChannelEnabled(int channel) const override;

    uint32_t getStandard() const { return mStandard; }
    uint32_t getScan() const { return mScan; }
    uint32_t getFrameRate() const { return mFrameRate; }

    // Test hooks: creation fails; forget the calculator.
    static bool sFailCreate;
    static void resetInstance();

private:
    CTEImageCalc();
    uint32_t mStandard = 0;
    uint32_t mScan = 0;
    uint32_t mFrameRate = 0;
};
