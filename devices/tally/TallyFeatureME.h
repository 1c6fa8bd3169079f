// An M/E feature (or the external DPM) as tally reads it.
#pragma once

#include "devices/tally/TallyHost.h"

class CFrFeatureME;

class CTallyFeatureME : public CTallyMEView {
public:
    explicit CTallyFeatureME(CFrFeatureME* me) : mME(me) {}

    // The M/E's own mutex, which its panel sets hold.
    void lockState() override;
    void unlockState() override;
    // The M/E's active flag: its hardware, as the HAL's field routine last
    // found it. An M/E without it adds nothing to tally.
    bool isActive() const override;
    uint16_t getBusSource(int bus) override;
    bool isTransformAssigned(int keyer) override;
    bool isTransformVisible(int keyer) override;
    bool isFullRaster(int keyer) override;
    uint16_t getKeyerTally(int keyer, int output) override;
    uint16_t getKeyerLookAhead(int keyer, int output) override;
    uint16_t getBkgdTally(int bkgd, int output) override;
    uint16_t getBkgdLookAhead(int bkgd, int output) override;
    int16_t getSecondPreview() override;
    // The keyer's opacity, fill and key settings and its generators' sources.
    void getKeyerUse(int keyer, KeyerUse& use) override;
    bool getBusOnAir(int bus) override;
    void setBusOnAir(int bus, bool on) override;

private:
    CFrFeatureME* mME;
};
