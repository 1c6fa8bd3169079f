// One of the 54 mapped outputs of the system configuration: what it shows
// (a source, an aux bus, the preview, an aux bus pair), for which suite, and
// which side of an aux bus.
#pragma once

#include <cstdint>

class CMappedOutput {
public:
    static constexpr uint16_t kNumOutputs = 54;
    enum eOutputOrigin : int16_t { kOutputSource = 0, kOutputAuxBus = 1, kOutputPreview = 2, kOutputAuxBusPair = 3 };

    // The factory mapping of output 1 to 54; other numbers get none.
    explicit CMappedOutput(uint16_t output = 1);

    uint16_t getOutputNumber() const { return mOutput; }
    int16_t getOutputOrigin() const { return mOrigin; }
    // Origin 0 the source, 1 the aux bus, 3 the aux bus pair; else 0.
    int32_t getOriginValue() const;
    // Origin 1 its side A flag, 3 its side-A-of-pair flag; else true.
    bool isSideA() const;
    uint16_t getOriginSuite() const { return mOriginSuite; }

    void setOutputOrigin(int16_t origin) { mOrigin = origin; }
    void setOutputSource(uint16_t source) { mSource = source; }
    void setOutputAuxBus(int16_t auxBus) { mAuxBus = auxBus; }
    void setOutputAuxBusPair(int16_t auxBus) { mAuxBusPair = auxBus; }
    void setOutputIsSideA(bool sideA) { mSideA = sideA; }
    void setOutputIsSideAOfPair(bool sideA) { mSideAOfPair = sideA; }
    void setOutputOriginSuite(uint16_t suite) { mOriginSuite = suite; }

private:
    uint16_t mOutput;
    int16_t mOrigin = kOutputSource;
    bool mSideA = true;
    bool mSideAOfPair;
    uint16_t mSource = 201;
    int16_t mAuxBus = 0;
    int16_t mAuxBusPair = 0;
    uint16_t mOriginSuite = 0;
};
