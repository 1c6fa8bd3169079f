// A suite's state feature: the status line that the suite's panels show.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"

class CFrFeatureSuiteState : public CFrFeatureContainer {
public:
    CFrFeatureSuiteState(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureSuiteState() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Shows the text on every panel of the suite for the given seconds.
    void setStatusMessageForAll(const std::string& text, int64_t seconds);
    const std::string& getStatusMessage() const { return mStatusText; }
    int64_t getStatusSeconds() const { return mStatusSeconds; }

    // kPIDSuiteAssignStatus: the outcome of the suite's last resource
    // request (a busy code when it was refused as busy).
    void setSuiteAssignStatus(uint16_t status) { mSuiteAssignStatus = status; }
    uint16_t getSuiteAssignStatus() const { return mSuiteAssignStatus; }

private:
    uint16_t mSuiteAssignStatus = 0;
    std::string mStatusText;
    int64_t mStatusSeconds = 0;
};
