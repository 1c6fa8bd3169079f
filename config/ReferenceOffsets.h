// The reference-offset pair of a keyer's bus: the horizontal offset (a
// float, linked to its vertical partner) and the vertical offset (Int16).
// Both tell their listeners when a set changed their value.
#pragma once

#include <cstdint>

#include "api/cpi/ParamTypes.h"
#include "config/ChangeNotifier.h"

// A parameter class P whose panel sets notify the listeners when the value
// changed.
template <class P>
class CParamNotifying : public P {
public:
    using P::P;
    void addListener(CChangeListener* listener) { mNotifier.addListener(listener); }
    const CChangeNotifier& getNotifier() const { return mNotifier; }

    // The class's own operations, called by name (a pointer to a virtual
    // member would dispatch back here).
    uint16_t setAbs(CPISetData* setData) override
    {
        return notifyAfter([&] { return P::setAbs(setData); });
    }
    uint16_t setRel(CPISetData* setData) override
    {
        return notifyAfter([&] { return P::setRel(setData); });
    }
    // Without a detent step the detent is the factory-default set, which
    // notifies (once).
    uint16_t setDetent(CPISetData* setData) override
    {
        if (this->getDetentStep() == 0.0f) {
            return setToFactoryDefault(setData);
        }
        return notifyAfter([&] { return P::setDetent(setData); });
    }
    uint16_t setToFactoryDefault(CPISetData* setData) override
    {
        return notifyAfter([&] { return P::setToFactoryDefault(setData); });
    }

private:
    template <class Operation>
    uint16_t notifyAfter(Operation&& operation)
    {
        const auto before = this->get();
        const uint16_t result = operation();
        if (this->get() != before) {
            mNotifier.notifyListeners();
        }
        return result;
    }

    CChangeNotifier mNotifier;
};

class CParamShortMirror : public CParamNotifying<CParamInt16> {
public:
    using CParamNotifying::CParamNotifying;
};

class CParamFloatMirror : public CParamNotifying<CParamFloat> {
public:
    CParamFloatMirror(uint16_t pid, bool readOnly, float def, float minimum, float maximum, CParamShortMirror* partner)
        : CParamNotifying<CParamFloat>(pid, readOnly, def, minimum, maximum), mPartner(partner)
    {
    }
    CParamShortMirror* getPartner() const { return mPartner; }

private:
    CParamShortMirror* mPartner;
};
