// What the hardware layer reads of a ramp each field: its level, its kind
// (the main ramp's transition type, a key ramp's show-key hold) and a flag
// (a key ramp's split flag). Reading changes nothing.
#pragma once

class CRampIface {
public:
    virtual ~CRampIface() = default;
    virtual float getRampLevel() const = 0;
    virtual int getRampInfo() const = 0;
    virtual bool getRampFlag() const = 0;
};
