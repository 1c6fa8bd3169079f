// The configuration's operations for router control, machine control and
// the aux buses: their bounds, the router searches over sources 1 to 96, the
// aux buses' DVE control and the mapped-output question.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/AuxBus.h"
#include "config/DveDevice.h"
#include "config/MappedOutput.h"
#include "config/RouterDevice.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "tests/support/TestSupport.h"

namespace {

class SystemConfigServices : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture quiet;
        config.reset(new CSystemConfig(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49)));
    }
    CRouterType& router(uint16_t source) { return config->getSource(source)->getSourceInputType().getRouterType(); }
    // A router source (input type 0) with a destination name.
    void routerSource(uint16_t source, const std::string& name) {
        config->getSource(source)->getSourceInputType().getInputTypeParam().set(0);
        router(source).getDestinationNameParam().setValueLocked(name);
    }

    std::unique_ptr<CSystemConfig> config;
};

TEST_F(SystemConfigServices, NumbersOutsideTheRangesGiveTheNeutralAnswers) {
    for (uint16_t s : {1, 96, 97, 146}) routerSource(s, "D" + std::to_string(s));
    struct Case {
        uint16_t source;
        bool inRange;
    };
    const Case cases[] = {{0, false}, {1, true}, {96, true}, {97, true}, {146, true}, {147, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(config->getSourceInputType(c.source), c.inRange ? 0 : -1);
        EXPECT_EQ(config->getSourceNameString(c.source), c.inRange ? "D" + std::to_string(c.source) : "");
        config->setSourceOnAir(c.source, true);
        EXPECT_EQ(config->isSourceOnAir(c.source), c.inRange);
        config->setSourceDestinationError(c.source, false);
        config->setSourceRMemPreviewName(c.source, "P");
        EXPECT_EQ(config->toggleSourceGangSelect(c.source) != 0, c.inRange);
        EXPECT_EQ(config->getSourceMachineControl(c.source), 0);
    }
    // Source 136 and source 1 stand in elsewhere, and took nothing.
    EXPECT_TRUE(router(136).getDestinationErrorParam().get()) << "its default";
    EXPECT_EQ(router(136).getRMemSourcePreview(), "");
    EXPECT_EQ(&config->getSourceNameParam(0), &config->getSourceNameParam(1));
    EXPECT_EQ(&config->getSourceNameParam(147), &config->getSourceNameParam(1));
    // Machines 1 to 38 only: a source without a machine is no match for 0.
    const std::pair<uint16_t, bool> machines[] = {{0, false}, {1, true}, {38, true}, {39, false}};
    for (const auto& [machine, exists] : machines) {
        SCOPED_TRACE(machine);
        EXPECT_EQ(config->findSourceOfMachine(machine), 0);
        EXPECT_EQ(config->isExtDevEnabled(machine), exists);
    }
}

TEST_F(SystemConfigServices, TheRouterSearchesTakeTheLowestRouterSourceUpTo96) {
    routerSource(5, "VTR");
    routerSource(9, "VTR");
    routerSource(97, "Deck");
    routerSource(12, "Cam");
    config->getSource(12)->getSourceInputType().getInputTypeParam().set(1);
    EXPECT_EQ(config->findRouterSourceByDestination("VTR"), 5);
    EXPECT_EQ(config->findRouterSourceByDestination("Deck"), 0) << "never above 96";
    EXPECT_EQ(config->findRouterSourceByDestination("Cam"), 0) << "not a router source";
    EXPECT_EQ(config->findRouterSourceByDestination("vtr"), 0) << "exact case";
    // Sources start flagged in error.
    const uint32_t before = router(5).getDestinationErrorParam().getSetCount();
    config->setDestinationErrorByName("VTR", false);
    EXPECT_FALSE(router(5).getDestinationErrorParam().get());
    EXPECT_TRUE(router(9).getDestinationErrorParam().get());
    EXPECT_EQ(router(5).getDestinationErrorParam().getSetCount(), before + 1);
    config->setDestinationErrorByName("Nothing", true);
    // An equal preview text is not set again.
    config->setSourceRMemPreviewName(5, "Preview");
    const uint32_t sets = router(5).getRMemSourcePreviewParam().getSetCount();
    config->setSourceRMemPreviewName(5, "Preview");
    EXPECT_EQ(router(5).getRMemSourcePreviewParam().getSetCount(), sets);
}

TEST_F(SystemConfigServices, AnAuxBusIsDveControlledThroughItsDvesPortAndType) {
    struct Case {
        int16_t outputType;
        int16_t port;
        int16_t dveType;
        bool controlled;
    };
    const Case cases[] = {{1, 2, 2, true}, {1, -1, 2, false}, {1, 2, 7, false}, {0, 2, 2, false}};
    CAuxBus* bus = config->getAuxBus(10);
    CDveDevice* dve = config->getPeripheralSetup().getDveDevice(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.outputType) + " " + std::to_string(c.port) + " " + std::to_string(c.dveType));
        bus->getOutputTypeParam().set(c.outputType);
        bus->getDveIndexParam().set(1);
        bus->getChannelParam().set(1);
        dve->getSerialPortNumParam().set(c.port);
        dve->getDveTypeParam().set(c.dveType);
        uint32_t index = 9, channel = 9;
        EXPECT_EQ(config->isAuxBusDveControlled(10, index, channel), c.controlled);
        EXPECT_EQ(index, c.outputType == 1 ? 1u : 9u);
        EXPECT_EQ(channel, c.outputType == 1 ? 1u : 9u);
    }
    // Above 45 the aux bus is not looked at.
    config->getAuxBus(46)->getOutputTypeParam().set(1);
    uint32_t index = 9, channel = 9;
    EXPECT_FALSE(config->isAuxBusDveControlled(46, index, channel));
    EXPECT_EQ(index, 9u);
}

TEST_F(SystemConfigServices, TheMappedOutputOfAnAuxBusBySide) {
    CMappedOutput* a = config->getMappedOutput(3);
    a->setOutputOrigin(CMappedOutput::kOutputAuxBus);
    a->setOutputAuxBus(7);
    a->setOutputIsSideA(true);
    CMappedOutput* b = config->getMappedOutput(5);
    b->setOutputOrigin(CMappedOutput::kOutputAuxBus);
    b->setOutputAuxBus(7);
    b->setOutputIsSideA(false);
    uint32_t out = 99;
    EXPECT_TRUE(config->findMappedOutputOfAuxBus(7, 1, 0, out));
    EXPECT_EQ(out, 3u);
    EXPECT_TRUE(config->findMappedOutputOfAuxBus(7, 0, 0, out));
    EXPECT_EQ(out, 5u);
    out = 99;
    EXPECT_FALSE(config->findMappedOutputOfAuxBus(7, 1, 1, out));
    EXPECT_EQ(out, 99u);
}

}  // namespace
