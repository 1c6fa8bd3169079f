// Functors of the frame: periodic monitor callbacks and console menu items.
#pragma once

#include <atomic>
#include <cstdint>

class CVirtualFrame;
class CConsoleIO;

class CFunctorIface {
public:
    virtual ~CFunctorIface() = default;
    virtual void invoke() = 0;
};

// A periodic callback of the frame's monitor loop.
class CMonitorCallback : public CFunctorIface {
public:
    typedef void (CVirtualFrame::*Method)();
    CMonitorCallback() = default;
    CMonitorCallback(uint16_t periodMs, CVirtualFrame* object, Method method) { setup(periodMs, object, method); }
    void setup(uint16_t periodMs, CVirtualFrame* object, Method method) {
        mPeriod = periodMs;
        mRemaining = periodMs;
        mObject = object;
        mMethod = method;
    }
    void invoke() override;

    // Calls a method of the frame. The frame installs it when it is made: the
    // runtime knows the frame by name only.
    typedef void (*FrameCall)(CVirtualFrame* object, Method method);
    static std::atomic<FrameCall> sFrameCall;

    uint16_t mPeriod = 0;
    uint16_t mRemaining = 0;
    CVirtualFrame* mObject = nullptr;
    Method mMethod = nullptr;
};

class CMenuFunctorIface {
public:
    virtual ~CMenuFunctorIface() = default;
    virtual bool invoke(CConsoleIO* context) = 0;
};

// The functor behind a console menu item: a plain function with the
// console context and an argument, or a frame operation on the argument.
class CMenuCallback : public CMenuFunctorIface {
public:
    typedef void (CVirtualFrame::*Method)(intptr_t);
    typedef bool (*Function)(CConsoleIO* context, intptr_t argument);
    CMenuCallback() = default;
    CMenuCallback(Function f, intptr_t argument) : mArgument(argument), mFunction(f) {}
    CMenuCallback(CVirtualFrame* object, Method method, intptr_t argument)
        : mObject(object), mArgument(argument), mMethod(method) {}
    bool invoke(CConsoleIO* context) override;

    // As CMonitorCallback::sFrameCall, for a menu item's frame operation.
    typedef void (*FrameCall)(CVirtualFrame* object, Method method, intptr_t argument);
    static std::atomic<FrameCall> sFrameCall;

    CVirtualFrame* mObject = nullptr;
    intptr_t mArgument = 0;
    Method mMethod = nullptr;
    Function mFunction = nullptr;
};
