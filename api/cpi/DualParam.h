// Dual-range floats: values in screen units whose extent follows the video
// aspect ratio. Each keeps one {minimum, maximum, factory default} triple
// per aspect ratio and a selector; the owner switches the selector when the
// system's aspect ratio changes (selector = aspect code == 1).
//
// The selected triple is mirrored into the holder's own minimum, maximum and
// factory default, so every value rule of the float kind (clamp, traces,
// stored-value checks, panel sets) acts on the selected triple unchanged.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "api/cpi/ParamTemplates.h"

// Aspect codes.
constexpr uint16_t kAspectRatio4X3 = 0;
constexpr uint16_t kAspectRatio16X9 = 1;

struct CDualTriple {
    float mMin = 0.0f;
    float mMax = 0.0f;
    float mDefault = 0.0f;
};

// The selector and both triples over a float holder (Base is CParamValue
// <float> or one of the float templates).
template <class Base>
class CDualRangeMixin : public Base {
public:
    using Base::Base;

    // Triple B (16:9) in force.
    bool selectedRange() const { return sel() != 0; }
    void selectRange(bool tripleB)
    {
        mSelector.store(tripleB ? 1 : 0, std::memory_order_relaxed);
        mirror();
    }
    void selectAspect(uint16_t aspectCode) { selectRange(aspectCode == kAspectRatio16X9); }
    const CDualTriple& getTriple(bool tripleB) const { return mTriples[tripleB ? 1 : 0]; }
    // Current = triple A's default as it is: not limited, not counted.
    void resetToFirstDefault() { this->mCurrent = mTriples[0].mDefault; }
    // Current = the selected triple's default: not counted.
    void resetToSelectedDefault() { this->mCurrent = mTriples[sel()].mDefault; }
    void setTriple(bool tripleB, float def, float minimum, float maximum)
    {
        mTriples[tripleB ? 1 : 0] = CDualTriple{minimum, maximum, def};
        mirror();
    }

protected:
    void mirror()
    {
        const CDualTriple& t = mTriples[sel()];
        this->mMin = t.mMin;
        this->mMax = t.mMax;
        this->mFactoryDefault = t.mDefault;
    }
    // The selected triple's factory default.
    void storeDefault(float value)
    {
        mTriples[sel()].mDefault = value;
        this->mFactoryDefault = value;
    }
    // Clamped into the selected triple (not a number: its minimum).
    float clampToSelected(float value) const
    {
        const CDualTriple& t = mTriples[sel()];
        if (std::isnan(value)) {
            return t.mMin;
        }
        return value < t.mMin ? t.mMin : (value > t.mMax ? t.mMax : value);
    }
    void copyRanges(const CDualRangeMixin& other)
    {
        mSelector.store(other.sel(), std::memory_order_relaxed);
        mTriples[0] = other.mTriples[0];
        mTriples[1] = other.mTriples[1];
    }

    uint8_t sel() const { return mSelector.load(std::memory_order_relaxed); }

    // Panels change the aspect while the field task reads the range in force.
    std::atomic<uint8_t> mSelector{0};
    CDualTriple mTriples[2];
};

template <typename T>
class CParamDualValue;

// The holder built alone: selector false, triples 0, current = latched =
// the default. It clamps into the selected triple.
template <>
class CParamDualValue<float> : public CDualRangeMixin<CParamValue<float>> {
public:
    explicit CParamDualValue(float def = 0.0f) : CDualRangeMixin<CParamValue<float>>(def) {}
    // Clamped into the selected triple, stored as its factory default.
    void setDefault(float value) override { storeDefault(clampToSelected(value)); }
    // Current = the value through constrain; the set counter stays.
    void apply(float value) { mCurrent = constrain(value); }
};

template <typename T>
class CParamDualTemplate;

// The template layer: the float rules on the selected triple; no wrap.
template <>
class CParamDualTemplate<float> : public CDualRangeMixin<CParamBaseTemplate<float>> {
public:
    CParamDualTemplate(uint16_t pid, bool readOnly, float def, const char* name = "")
        : CDualRangeMixin<CParamBaseTemplate<float>>(pid, readOnly, def, name)
    {
    }
    // Clamped into the selected triple, stored as its factory default.
    void setDefault(float value) override { storeDefault(clampToSelected(value)); }
    // Every field, both triples and the selector included.
    void assign(const CParamDualTemplate& other)
    {
        if (&other != this) {
            CParamBaseTemplate<float>::operator=(other);
            copyRanges(other);
        }
    }
};

template <typename T>
class CParamDualRangeTemplate;

// A plain dual-range parameter: both triples from the arguments, triple A in
// force, current = default A.
template <>
class CParamDualRangeTemplate<float> : public CParamDualTemplate<float> {
public:
    CParamDualRangeTemplate(uint16_t pid, bool readOnly, float defA, float minA, float maxA, float defB, float minB,
                            float maxB, const char* name = "")
        : CParamDualTemplate<float>(pid, readOnly, defA, name)
    {
        mTriples[0] = CDualTriple{minA, maxA, defA};
        mTriples[1] = CDualTriple{minB, maxB, defB};
        mirror();
    }
    // Stored unclamped as the selected triple's factory default.
    void setDefault(float value) override { storeDefault(value); }
};
