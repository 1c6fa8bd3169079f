// The output crosspoint mapper: logical sources 0-147 and logical outputs
// 1-144 to the physical inputs and outputs of the frame's crosspoint,
// written into the CPU board's routing image (word p: the input of output
// p), with the source-select registers of the M/E images choosing between
// the crosspoint and the internal sources 99, 100 and 101.
#pragma once

#include <cstdint>

#include "hal/MeRegisterBlock.h"

class ICrosspointDestinations;

class CXptMapper {
public:
    static constexpr uint16_t kNumPhysical = 144;
    static constexpr uint16_t kNumLogicalOutputs = 144;
    static constexpr uint16_t kNumLogicalSources = 148;
    static constexpr uint16_t kNoInput = 0xFFFF;
    static constexpr uint16_t kDefaultInput = 132;
    static constexpr int kRoutingService = 4;

    CXptMapper();
    ~CXptMapper();
    CXptMapper(const CXptMapper&) = delete;
    CXptMapper& operator=(const CXptMapper&) = delete;

    // kNoInput routes the default input. False, writing nothing, for a
    // physical output above 143.
    bool take(uint16_t physicalInput, uint16_t physicalOutput);
    // A source without a physical input (99-101 select the internal
    // sources; any other, a source past the table among them, routes the
    // default input with the crosspoint selected).
    void route(uint16_t source, uint16_t output);
    // Outputs 1-142 from the destination table, 143 and 144 from the
    // reference and analyzer options.
    void routeAllOutputs(ICrosspointDestinations& destinations);

    // The logical source last routed to output 1-144 (0 before, and
    // outside).
    // Read whole from any thread while the field routes.
    uint16_t routedSource(uint16_t output) const
    {
        return output <= kNumLogicalOutputs ? __atomic_load_n(&mRouted[output], __ATOMIC_RELAXED) : 0;
    }
    // The table lookups; kNoInput for a source without an input.
    static uint16_t physicalInput(uint16_t source);
    static uint16_t physicalOutput(uint16_t output);
    CMeRegisterBlock& registerBlock() { return mBlock; }
    bool isOpen() const { return mWords != nullptr; }

private:
    CMeRegisterBlock mBlock;
    void* mHandle = nullptr;
    uint16_t* mWords = nullptr;
    uint16_t mCount = 0;
    uint16_t mSources[kNumLogicalOutputs + 1] = {};
    uint16_t mRouted[kNumLogicalOutputs + 1] = {};
};
