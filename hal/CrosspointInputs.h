// What the HAL's calculation needs of the application: its crosspoint
// destination table, its per-field M/E steps, its M/E features and the
// system state's board presence. The application implements it and hands
// it to the calculation when it makes it.
#pragma once

#include <cstdint>

class CFrFeatureAuxVVKBus;
class CFrFeatureME;
class CSuiteProfile;
class CSystemConfig;
class TEManager;

// One background generator's current values as the HAL reads them each
// field: clip size and gain softness, the two matte colours (hue,
// saturation, brightness) and the wash switch, and the wipe's rotation and
// texture.
struct SBackgroundGenValues {
    float clipSize = 0.0f;
    float gainSoftness = 0.0f;
    float hue[2] = {0.0f, 0.0f};
    float saturation[2] = {0.0f, 0.0f};
    float brightness[2] = {0.0f, 0.0f};
    bool washOn = false;
    bool rotationOn = false;
    float rotationDegrees = 0.0f;
    bool textureOn = false;
    int16_t textureSource = 0;
    int16_t hStretch = 0;
    int16_t vMode = 0;
    int16_t lengthA = 0;
    int16_t filterMode = 0;
    float mixRatio = 0.0f;
};

class ICrosspointDestinations {
public:
    virtual ~ICrosspointDestinations() = default;
    // Builds the destination table from the current routing.
    virtual void buildCrosspointTable() = 0;
    // Empties the table when this built it, so that no lookup reaches the
    // objects of an implementation that goes.
    virtual void releaseCrosspointTable() = 0;
    // Whether the routing changed since the last call; clears the flag.
    virtual bool takeRoutingChanged() = 0;
    // The crosspoint input of each destination first to last into
    // inputs[first..last], all from one whole table, absent M/Es hidden.
    virtual void readCrosspointInputs(uint16_t* inputs, uint16_t first, uint16_t last) = 0;
    // The sources of logical outputs 143 and 144: the system options'
    // reference input and analyzer source input (1 when none are kept).
    virtual uint16_t referenceInputNumber() { return 1; }
    virtual uint16_t analyzerSourceInputNumber() { return 1; }
    // The aux buses' per-field service.
    virtual void serviceAuxBuses() = 0;
    // The M/E feed counts checked against the buses and repaired; nothing
    // by default.
    virtual void verifyFeedCounts() {}
    // The transform engines' part of the field, in this order: pass 0, the
    // TE manager's update, pass 1. Nothing by default.
    virtual void fieldPass(int) {}
    virtual void teFieldUpdate() {}
    // Before the transform-engine passes: each M/E refreshes one of its
    // parts. Nothing by default.
    virtual void stepAllMEParts() {}

    // ---- the M/Es and their boards ----
    // The M/E feature of identifier 0 to 4 or 10 (the eDPM); null for any
    // other and by default.
    virtual CFrFeatureME* meFeature(uint32_t) { return nullptr; }
    // The system configuration the keyers' sources and the field dominance
    // are read from; null by default.
    virtual CSystemConfig* systemConfig() { return nullptr; }
    // The transform-engine manager the backgrounds' effects sends ask for
    // engines; null by default.
    virtual TEManager* teManager() { return nullptr; }
    // The M/E's board fitted or gone, to the system state; the answer is
    // whether the M/E can be used (false by default). Either report marks
    // the routing changed for the next field.
    virtual bool reportMEPresence(int16_t, bool) { return false; }
    virtual void reportEDPMPresence(bool) {}
    // The board status of slot 1 to 4 in the system state (nothing by
    // default).
    virtual void setSlotBoardStatus(uint16_t, bool) {}
    // The system options' video aspect (0 4:3) and whether ancillary data
    // goes with the outputs; 0 and false by default.
    virtual uint16_t videoAspect() { return 0; }
    virtual bool selectAncDataOn() { return false; }

    // ---- what the register calculation reads each field ----
    // The background generator of suite 0 or 1; false when the suite has
    // none (the default).
    virtual bool readBackgroundGenerator(int, SBackgroundGenValues&) { return false; }
    // The system options' test-pattern signals (0 to 7) and matte limit
    // mode; 0 by default.
    virtual uint16_t testPatternTopSignal() { return 0; }
    virtual uint16_t testPatternBottomSignal() { return 0; }
    virtual uint32_t matteGenLimiter() { return 0; }
    // How deep M/E 0 to 4 sits in the cascade of M/Es (0 by default).
    virtual uint16_t cascadeDepth(uint32_t) { return 0; }
    // The depths of count M/Es at one moment; by default asked one by one.
    virtual void cascadeDepths(const uint32_t* mes, int count, uint16_t* depths) {
        for (int i = 0; i < count; ++i) depths[i] = cascadeDepth(mes[i]);
    }
    // The profile of suite 0 or 1 and the suite's aux bus 0 to 45, which
    // the mapped outputs' processing follows; null by default.
    virtual CSuiteProfile* suiteProfile(int) { return nullptr; }
    virtual CFrFeatureAuxVVKBus* auxBus(int, int16_t) { return nullptr; }
};
