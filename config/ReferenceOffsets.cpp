/*
 * Turns the two reference offsets into genlock timing values and stores the limited or rounded
 * result back in the parameter. A set runs the base class's operation first, then
 * applyToGenlock(), and for absolute, relative and default sets the listeners come last. Control
 * runs one way: the horizontal offset writes its own timing, then pushes the value it kept into
 * the vertical partner, which works out its timing again. Each class reads the video standard
 * through its own table, under its own mutex.
 */
#include "config/ReferenceOffsets.h"

#include <cmath>
#include <mutex>

#include "frame/api/HardwareSupport/VideoStandardTable.h"

namespace {

// One table per class follows the reference for the program's life. Sets
// arrive on both suites' scheduler threads and loads on the file task, and
// a table's refresh writes its own members: one caller at a time.
template <class Owner>
struct CStandard {
    // The lock goes back through the parameter so that it outlives this call; the caller may use
    // the table only while holding it.
    static CVideoStandardTable& table(std::unique_lock<std::mutex>& lock) {
        static std::mutex sMutex;
        lock = std::unique_lock<std::mutex>(sMutex);
        static CVideoStandardTable* sTable = new CVideoStandardTable();
        return *sTable;
    }
};

}  // namespace

// ---- vertical ----

CParamRefVOffset::CParamRefVOffset(uint16_t pid, int16_t def, int16_t minimum, int16_t maximum)
    : CParamInt16(pid, false, def, minimum, maximum) {}

void CParamRefVOffset::setHorizontalOffset(float microseconds) {
    // Stored first, because applyToGenlock() reads it back. The vertical listeners are not told.
    mHorizontalOffset.store(microseconds, std::memory_order_relaxed);
    applyToGenlock();
}

void CParamRefVOffset::applyToGenlock() {
    std::unique_lock<std::mutex> lock;
    CVideoStandardTable& standard = CStandard<CParamRefVOffset>::table(lock);
    const int32_t lines = standard.getLinesPerFrame();
    int32_t value = get();
    if (value > lines) value = lines;
    if (value < -lines) value = -lines;
    // The value held is always inside the current frame; not a change.
    mCurrent = int16_t(value);
    // A positive horizontal offset moves the line count on by one.
    int32_t m = value + (getHorizontalOffset() > 0.0f ? 1 : 0);
    uint16_t reg;
    // Zero and negative counts go out as their size, positive ones count back from the end of the
    // frame. With 1125 lines, -3 gives 3, 0 gives 0, 1 gives 1125 and 1125 gives 1. The line added
    // above can take m to 1126, hence the second limit.
    if (m > 0) {
        if (m > lines) m = lines;
        reg = uint16_t(lines - m + 1);
    } else {
        if (m < -lines) m = -lines;
        reg = uint16_t(-m);
    }
    standard.setVerticalTiming(reg);
}

uint16_t CParamRefVOffset::setAbs(CPISetData* setData) {
    // mPlain is true while a detent or toggle runs its base operation; that caller applies once
    // afterwards. Otherwise the phase is applied before the listeners are told, so they read the
    // limited value.
    if (mPlain) return CParamInt16::setAbs(setData);
    const uint16_t result = CParamInt16::setAbs(setData);
    applyToGenlock();
    notifyListeners();
    return result;
}

uint16_t CParamRefVOffset::setRel(CPISetData* setData) {
    if (mPlain) return CParamInt16::setRel(setData);
    const uint16_t result = CParamInt16::setRel(setData);
    applyToGenlock();
    notifyListeners();
    return result;
}

uint16_t CParamRefVOffset::setToFactoryDefault(CPISetData* setData) {
    if (mPlain) return CParamInt16::setToFactoryDefault(setData);
    const uint16_t result = CParamInt16::setToFactoryDefault(setData);
    applyToGenlock();
    notifyListeners();
    return result;
}

uint16_t CParamRefVOffset::setDetent(CPISetData* setData) {
    const uint16_t result = plainly([&] { return CParamInt16::setDetent(setData); });
    applyToGenlock();
    return result;
}

uint16_t CParamRefVOffset::setToggle(CPISetData* setData) {
    const uint16_t result = plainly([&] { return CParamInt16::setToggle(setData); });
    applyToGenlock();
    return result;
}

// ---- horizontal ----

CParamRefHOffset::CParamRefHOffset(CParamRefVOffset* partner, uint16_t pid, float def, float minimum, float maximum)
    : CParamFloat(pid, false, def, minimum, maximum), mPartner(partner) {
    if (mPartner) mPartner->setHorizontalOffset(get());
}

void CParamRefHOffset::applyToGenlock() {
    float kept;
    {
        // This block ends the lock before the partner is called, so the two classes' mutexes are
        // not held together here.
        std::unique_lock<std::mutex> lock;
        CVideoStandardTable& standard = CStandard<CParamRefHOffset>::table(lock);
        const int32_t last = int32_t(standard.getSamplesPerLine()) - 1;
        const float period = standard.getSamplePeriod();
        const double exact = double(get()) / double(period);
        // Halves away from zero.
        int64_t n = int64_t(exact >= 0.0 ? exact + 0.5 : exact - 0.5);
        uint16_t reg;
        // With last at 2199, n = 10 gives 2191 and n = -10 gives 10.
        if (n > 0) {
            if (n > last) n = last;
            reg = uint16_t(n == 1 ? last : last - n + 2);
        } else {
            if (n < -last) n = -last;
            reg = uint16_t(-n);
        }
        standard.setHorizontalTiming(reg);
        // Whole samples inside the line; not a change.
        kept = float(n) * period;
        mCurrent = kept;
    }
    // The partner gets the rounded value: 0.3 of a sample has become 0 and moves no line there.
    if (mPartner) mPartner->setHorizontalOffset(kept);
}

uint16_t CParamRefHOffset::setAbs(CPISetData* setData) {
    if (mPlain) return CParamFloat::setAbs(setData);
    const uint16_t result = CParamFloat::setAbs(setData);
    applyToGenlock();
    notifyListeners();
    return result;
}

uint16_t CParamRefHOffset::setRel(CPISetData* setData) {
    if (mPlain) return CParamFloat::setRel(setData);
    const uint16_t result = CParamFloat::setRel(setData);
    applyToGenlock();
    notifyListeners();
    return result;
}

uint16_t CParamRefHOffset::setToFactoryDefault(CPISetData* setData) {
    if (mPlain) return CParamFloat::setToFactoryDefault(setData);
    const uint16_t result = CParamFloat::setToFactoryDefault(setData);
    applyToGenlock();
    notifyListeners();
    return result;
}

uint16_t CParamRefHOffset::setDetent(CPISetData* setData) {
    const uint16_t result = plainly([&] { return CParamFloat::setDetent(setData); });
    applyToGenlock();
    return result;
}

uint16_t CParamRefHOffset::setToggle(CPISetData* setData) {
    const uint16_t result = plainly([&] { return CParamFloat::setToggle(setData); });
    applyToGenlock();
    return result;
}
