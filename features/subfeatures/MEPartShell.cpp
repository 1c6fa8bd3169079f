/*
 * Answers the frame messages of an M/E part and reports what the part is told to one trace hook
 * shared by all parts.
 */
#include "features/subfeatures/MEPartShell.h"

#include <atomic>

namespace {

std::atomic<CMEPartShell::TraceFn> gTrace{nullptr};
std::atomic<void*> gTraceContext{nullptr};

}  // namespace

void CMEPartShell::setTrace(TraceFn fn, void* context)
{
    // Stored before the function, so a trace that loads the new function finds its context already
    // in place.
    gTraceContext = context;
    gTrace = fn;
}

void CMEPartShell::trace(eTrace what) const
{
    if (TraceFn fn = gTrace.load()) fn(*this, what, gTraceContext.load());
}

uint32_t CMEPartShell::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeIOCReadySet:
        trace(kTraceReady);
        return kIOCSuccess;
    case kIOCOpTypeAspectRatioChange:
        return kIOCSuccess;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}
