// What tally reads of the rest of the frame, and the few things it sets.
// The resource manager installs its implementation when it makes the tally
// manager; tests give a scripted one.
#pragma once

#include <cstdint>
#include <string>

class CFrFeatureImageStoreChannelPair;
class CMappedOutput;

// One M/E bank (or the external DPM) as tally sees it. Buses: 2k and 2k + 1
// the fill and key bus of keyer k (0 to 5), 12 to 15 backgrounds A, B, U1,
// U2. Outputs 0 to 3 are A to D. Tally states: 2 is visible.
class CTallyMEView {
public:
    // Which utility bus a keyer's generators read: what the keyer's use bits
    // are computed from.
    struct KeyerUse {
        float opacity = 0.0f;
        bool matteFillOn = false;
        bool videoKey = false;
        int16_t mode = 0;  // 0 to 3 key modes, 4 the preset pattern
        bool maskSourceOn[2] = {};
        int16_t maskSource[2] = {};
        int16_t borderType = 0;
        // Matte generators 1 to 3: the colours' fill sources and the wash.
        int16_t matteFillSource[3][2] = {};
        bool matteWashOn[3] = {};
        int16_t washSource[2] = {};
        int16_t presetPatternSource = 0;
        bool presetBorderOn = false;
    };

    virtual ~CTallyMEView() = default;
    // Held while tally reads or sets the bank in a field: panels change it
    // on their own threads, under the bank's own lock.
    virtual void lockState() {}
    virtual void unlockState() {}
    virtual bool isActive() const = 0;
    virtual uint16_t getBusSource(int bus) = 0;
    // The keyer's transform: assigned, visible, full raster.
    virtual bool isTransformAssigned(int keyer) = 0;
    virtual bool isTransformVisible(int keyer) = 0;
    virtual bool isFullRaster(int keyer) = 0;
    virtual uint16_t getKeyerTally(int keyer, int output) = 0;
    virtual uint16_t getKeyerLookAhead(int keyer, int output) = 0;
    virtual uint16_t getBkgdTally(int bkgd, int output) = 0;
    virtual uint16_t getBkgdLookAhead(int bkgd, int output) = 0;
    virtual int16_t getSecondPreview() = 0;
    virtual void getKeyerUse(int keyer, KeyerUse& use) = 0;
    // kPIDBusOnAir of the bus (keyer buses share their bus group's flag).
    virtual bool getBusOnAir(int bus) = 0;
    virtual void setBusOnAir(int bus, bool on) = 0;
};

// The bank's state held for a scope.
class CTallyMEHold {
public:
    explicit CTallyMEHold(CTallyMEView& view) : mView(view) { mView.lockState(); }
    ~CTallyMEHold() { mView.unlockState(); }
    CTallyMEHold(const CTallyMEHold&) = delete;
    CTallyMEHold& operator=(const CTallyMEHold&) = delete;

private:
    CTallyMEView& mView;
};

class CTallyHost {
public:
    virtual ~CTallyHost() = default;
    // M/E 0 to 4, 10 the external DPM; null when absent.
    virtual CTallyMEView* getME(int me) = 0;
    // Called first in each field: the output sources below come from one
    // destination table for the whole field.
    virtual void beginField() = 0;
    // The source tally counts on mapped output 1 to 48.
    virtual uint16_t getOutputSource(uint32_t output) = 0;
    virtual const CMappedOutput* getMappedOutput(uint32_t output) = 0;
    // The input type of a source (6 an external-DPM output).
    virtual int getSourceInputType(uint16_t source) = 0;
    // kPIDAuxBusIsVideoKey of aux bus 0 to 45 of suite 0.
    virtual bool isAuxBusVideoKey(int auxBus) = 0;
    // The external-DPM channel 0 to 3 an aux bus takes, or -1.
    virtual int getAuxBusExtDpmChannel(int auxBus) = 0;
    // kPIDBusOnAir of the suite's aux bus, written only when it differs.
    virtual void setAuxBusOnAir(int auxBus, int suite, bool on) = 0;
    // kPIDSuiteMultisuitesOn.
    virtual bool isMultiSuitesOn() = 0;
    virtual void setSourceOnAir(uint16_t source, bool onAir, int suite) = 0;
    // Still-store channel pair 0 to 2; null when absent.
    virtual CFrFeatureImageStoreChannelPair* getChannelPair(int pair) = 0;
    // The source's own name (empty when it has none) and its default long
    // and short names, zero-filled.
    virtual void getSourceNames(uint16_t source, std::string& own, char (&longName)[25], char (&shortName)[20]) {
        (void)source;
        own.clear();
        longName[0] = shortName[0] = '\0';
    }
};
