// One of the 54 mapped outputs of the system configuration: what it shows
// (a source, an aux bus, the preview, an aux bus pair), for which suite, and
// which side of an aux bus.
#pragma once

#include <atomic>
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

    void setOutputOrigin(int16_t origin) { mOrigin = origin; changed(); }
    void setOutputSource(uint16_t source) { mSource = source; changed(); }
    void setOutputAuxBus(int16_t auxBus) { mAuxBus = auxBus; changed(); }
    void setOutputAuxBusPair(int16_t auxBus) { mAuxBusPair = auxBus; changed(); }
    void setOutputIsSideA(bool sideA) { mSideA = sideA; changed(); }
    void setOutputIsSideAOfPair(bool sideA) { mSideAOfPair = sideA; changed(); }
    void setOutputOriginSuite(uint16_t suite) { mOriginSuite = suite; changed(); }

    // Counts every change of any mapped output, so that indexes built from
    // them know when to build again.
    static uint32_t getGeneration() { return sGeneration.load(std::memory_order_acquire); }

private:
    static void changed() { sGeneration.fetch_add(1, std::memory_order_acq_rel); }
    inline static std::atomic<uint32_t> sGeneration{0};

    uint16_t mOutput;
    int16_t mOrigin = kOutputSource;
    bool mSideA = true;
    bool mSideAOfPair;
    uint16_t mSource = 201;
    int16_t mAuxBus = 0;
    int16_t mAuxBusPair = 0;
    uint16_t mOriginSuite = 0;
};
