// The fixture of the Ethernet client's in-memory tests: the test client
// over a channel model, its owner machine (no logical machine), the texts
// it reports and the commands the model has seen.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "machinecontrol/physical/SourceMachine.h"
#include "tests/machinecontrol/peers/AmpChannelModel.h"
#include "tests/machinecontrol/peers/RecordingReport.h"
#include "tests/machinecontrol/peers/TestEthernetClient.h"

namespace amptest {

class AmpEthernetMemory : public ::testing::Test {
protected:
    using Texts = std::vector<std::string>;

    std::atomic<uint32_t> trace{1u << 6};
    RecordingReport report;
    std::shared_ptr<AmpChannelModel> model = std::make_shared<AmpChannelModel>();
    CSourceMachine machine{nullptr, 5, "srv", "Vtr1", "", 0, 4, 6};
    std::unique_ptr<TestEthernetClient> client = make();

    std::unique_ptr<TestEthernetClient> make(const char* server = "srv") {
        return std::make_unique<TestEthernetClient>(&trace, std::make_unique<ModelSocket>(model), &report, &machine,
                                                    server);
    }
    // The commands sent since the last call.
    Texts sent() {
        const Texts all = model->commands();
        Texts fresh(all.begin() + long(mSeen), all.end());
        mSeen = all.size();
        return fresh;
    }
    Texts errors() {
        Texts out;
        for (const std::string& t : report.texts())
            if (t[0] == '4') out.push_back(t);
        return out;
    }
    size_t mSeen = 0;
};

}  // namespace amptest
