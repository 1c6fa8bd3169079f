// The reference offset pair: the timing of the frame's output against its
// genlock reference. The horizontal offset (microseconds) is kept as a whole
// number of samples inside the line and hands every new value to its
// vertical partner (lines), because the vertical phase written depends on
// the horizontal offset's sign. Every owner (the system options, keyers,
// backgrounds, aux buses) holds a pair of its own; all pairs write the same
// two genlock registers, so the latest change of any of them is what the
// hardware holds.
//
// The owner builds the vertical offset first: the horizontal one's
// constructor already writes the phases through it.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/ParamTypes.h"
#include "config/ChangeNotifier.h"

class CVideoStandardTable;

// The plain operation of a detent or toggle may run another set operation
// of the class (a detent without a step is the default set): that one
// must neither apply nor tell.
class CRefOffsetPlainOp {
protected:
    template <class Operation>
    uint16_t plainly(Operation&& operation) {
        const bool outer = mPlain;
        mPlain = true;
        const uint16_t result = operation();
        mPlain = outer;
        return result;
    }
    bool mPlain = false;
};

class CParamRefVOffset : public CParamInt16, private CRefOffsetPlainOp {
public:
    CParamRefVOffset(uint16_t pid, int16_t def, int16_t minimum, int16_t maximum);

    // The partner's current value; writes the vertical phase.
    void setHorizontalOffset(float microseconds);
    // Limits the value to the current standard's lines (stored uncounted)
    // and writes the vertical phase.
    void applyToGenlock();

    // A listener added twice is told twice.
    void addListener(CChangeListener* listener) { mListeners.addListener(listener); }
    void clearListeners() { mListeners.clearListeners(); }
    void notifyListeners() const { mListeners.notifyListeners(); }
    const CChangeNotifier& getNotifier() const { return mListeners; }
    int16_t getValue() const { return get(); }
    float getHorizontalOffset() const { return mHorizontalOffset.load(std::memory_order_relaxed); }

    // Absolute, relative and default sets write the phase and tell the
    // listeners; detent and toggle write the phase silently.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;

private:
    // The options' pair is set from both suites' panel threads and the
    // file task.
    std::atomic<float> mHorizontalOffset{0.0f};
    CChangeNotifier mListeners{CChangeNotifier::kEach};
};

class CParamRefHOffset : public CParamFloat, private CRefOffsetPlainOp {
public:
    // Writes both phases once, through the partner.
    CParamRefHOffset(CParamRefVOffset* partner, uint16_t pid, float def, float minimum, float maximum);

    // Quantises the value to whole samples inside the current standard's
    // line (stored uncounted), writes the horizontal phase and hands the
    // result to the partner.
    void applyToGenlock();

    void addListener(CChangeListener* listener) { mListeners.addListener(listener); }
    void clearListeners() { mListeners.clearListeners(); }
    void notifyListeners() const { mListeners.notifyListeners(); }
    const CChangeNotifier& getNotifier() const { return mListeners; }
    float getValue() const { return get(); }
    CParamRefVOffset* getPartner() const { return mPartner; }

    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;

private:
    CParamRefVOffset* mPartner;
    CChangeNotifier mListeners{CChangeNotifier::kEach};
};
