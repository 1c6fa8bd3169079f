#include "emem/EMemNotifyParam.h"

#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "nv/PISetData.h"

namespace {

// The notifying parameter whose set operation runs on this thread: a set
// that the bool parameter makes through another of its own (setDetent
// through setToFactoryDefault) tells the owner once.
thread_local const CParamBool2* tInside = nullptr;

// Runs one of the bool parameter's set operations; outer tells whether it
// was the outermost on this parameter. The owner is told afterwards, outside.
template <typename Op>
uint16_t runSet(const CParamBool2* self, Op op, bool& outer)
{
    const CParamBool2* previous = tInside;
    outer = previous != self;
    tInside = self;
    const uint16_t result = op();
    tInside = previous;
    return result;
}

}  // namespace

#define NOTIFY_SET(Class, Op)                                                            \
    uint16_t Class::Op(CPISetData* setData)                                              \
    {                                                                                    \
        bool outer = false;                                                              \
        const uint16_t result = runSet(this, [&] { return CParamBool2::Op(setData); }, outer); \
        return outer ? notify(result) : result;                                          \
    }

uint16_t CLevelNotifyParam::notify(uint16_t result)
{
    if (mOwner != nullptr) {
        mOwner->timelineDelegateGroupChanged(get());
    }
    return result;
}

NOTIFY_SET(CLevelNotifyParam, setAbs)
NOTIFY_SET(CLevelNotifyParam, setRel)
NOTIFY_SET(CLevelNotifyParam, setDetent)
NOTIFY_SET(CLevelNotifyParam, setToFactoryDefault)
NOTIFY_SET(CLevelNotifyParam, setToggle)

uint16_t CSublevelNotifyParam::notify(uint16_t result)
{
    if (mOwner != nullptr) {
        mOwner->timelineDelegateChanged(get());
    }
    return result;
}

// Only a change of the value tells the sublevel.
uint16_t CSublevelNotifyParam::setAbs(CPISetData* setData)
{
    const bool before = get();
    bool outer = false;
    const uint16_t result = runSet(this, [&] { return CParamBool2::setAbs(setData); }, outer);
    return outer && get() != before ? notify(result) : result;
}
NOTIFY_SET(CSublevelNotifyParam, setRel)
NOTIFY_SET(CSublevelNotifyParam, setDetent)
NOTIFY_SET(CSublevelNotifyParam, setToFactoryDefault)
NOTIFY_SET(CSublevelNotifyParam, setToggle)

#undef NOTIFY_SET

void CSublevelNotifyParam::setQuiet(bool value)
{
    CPISetData data;
    data.setBool(value);
    data.setPID(getPID());
    bool outer = false;
    runSet(this, [&] { return CParamBool2::setAbs(&data); }, outer);
}
