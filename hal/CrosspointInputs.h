// What the HAL's calculation needs of the application's crosspoint
// destination table: the application implements it and hands it to the
// calculation when it makes it.
#pragma once

#include <cstdint>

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
    // After them: the M/Es' register calculation, which leaves an M/E alone
    // while a recall's new layout settles. Nothing by default.
    virtual void meRegisterCalc() {}
};
