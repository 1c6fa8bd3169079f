// The output crosspoint mapper: its two tables, the source selects of the
// internal sources and the routing image.
#include <gtest/gtest.h>

#include "hal/CrosspointInputs.h"
#include "hal/XptMapper.h"
#include "tests/support/FakeMeBoardPort.h"

namespace {

constexpr int kRouting = CXptMapper::kRoutingService;

TEST(XptMapper, RoutesThroughBothTablesAndTheSourceSelects) {
    FakeMeBoardPort port;
    CXptMapper mapper;
    ASSERT_TRUE(mapper.isOpen());
    const struct {
        uint16_t source, output;
        uint16_t physicalOutput, input;
        int selectService, selectKey, selectWord;  // -1: none
        uint16_t select;
    } cases[] = {
        {99, 1, 86, 132, 18, 0, 21, 1},
        {100, 1, 86, 132, 18, 0, 21, 2},
        {101, 7, 94, 132, 19, 0, 21, 3},
        {5, 1, 86, 69, 18, 0, 21, 0},
        {102, 119, 125, 132, 13, 0, 7, 0},
        {0, 144, 136, 10, -1, 0, 0, 0},
        {147, 143, 142, 33, -1, 0, 0, 0},
        {200, 2, 62, 132, 18, 0, 22, 0},  // past the source table
    };
    for (const auto& c : cases) {
        if (c.selectService >= 0) {
            // A stale value shows whether the select was written.
            mapper.registerBlock().selectSource(c.output, 7);
        }
        mapper.route(c.source, c.output);
        EXPECT_EQ(port.window(kRouting, 0)[c.physicalOutput], c.input) << c.source << "->" << c.output;
        if (c.selectService >= 0) {
            EXPECT_EQ(port.window(c.selectService, uint16_t(c.selectKey))[c.selectWord], c.select) << c.source;
        }
        EXPECT_EQ(mapper.routedSource(c.output), c.source);
    }
    // Outputs 143 and 144 have no select: nothing but the routing word moves.
    port.clearWindows();
    mapper.route(0, 144);
    for (int service : {13, 15, 18, 19, 21, 22, 23})
        for (uint16_t key = 0; key < 5; ++key)
            for (uint16_t w : port.window(service, key)) ASSERT_EQ(w, 0) << service;

    port.clearWindows();
    EXPECT_TRUE(mapper.take(CXptMapper::kNoInput, 143));
    EXPECT_EQ(port.window(kRouting, 0)[143], 132);
    EXPECT_FALSE(mapper.take(7, 144));
    EXPECT_FALSE(mapper.take(7, 0xFFFF));
    EXPECT_EQ(port.window(kRouting, 0)[144], 0);
}

// A destination table that answers source s + 1 for output s.
struct Destinations : ICrosspointDestinations {
    void buildCrosspointTable() override {}
    void releaseCrosspointTable() override {}
    bool takeRoutingChanged() override { return false; }
    void readCrosspointInputs(uint16_t* inputs, uint16_t first, uint16_t last) override {
        for (uint16_t d = first; d <= last; ++d) inputs[d] = static_cast<uint16_t>(d + 1);
    }
    uint16_t referenceInputNumber() override { return 96; }
    uint16_t analyzerSourceInputNumber() override { return 3; }
    void serviceAuxBuses() override {}
};

TEST(XptMapper, RoutesAllOutputsFromTheTableAndTheOptions) {
    FakeMeBoardPort port;
    CXptMapper mapper;
    Destinations destinations;
    mapper.routeAllOutputs(destinations);
    for (uint16_t n = 1; n <= 142; ++n) {
        ASSERT_EQ(mapper.routedSource(n), n + 1);
        const uint16_t input = CXptMapper::physicalInput(n + 1);
        EXPECT_EQ(port.window(kRouting, 0)[CXptMapper::physicalOutput(n)], input == CXptMapper::kNoInput ? 132 : input);
    }
    EXPECT_EQ(mapper.routedSource(143), 96);
    EXPECT_EQ(port.window(kRouting, 0)[142], 7);
    EXPECT_EQ(mapper.routedSource(144), 3);
    EXPECT_EQ(port.window(kRouting, 0)[136], 108);
    // Source 99 on output 98: its select (board 2's Mixer, word 5) says so.
    EXPECT_EQ(port.window(23, 2)[5], 1);
}

}  // namespace
