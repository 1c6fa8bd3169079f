// The least form of an M/E part that the M/E addresses by tier and tells of
// suite changes: it answers registration, the IOC-ready notice and the
// aspect-ratio change (nothing to rescale yet) with success, and counts the
// suite assignments and releases it is given. The parts' own features
// replace it.
#pragma once

#include <cstdint>

#include "features/subfeatures/KeyerSubFeatures.h"

class CMEPartShell : public CSubFeatureShell {
public:
    CMEPartShell(const char* name, const CDeviceID& did, const CFrameID& fid) : CSubFeatureShell(name, did, fid) {}

    uint32_t processMsg(CFrameMsg& msg) override;

    virtual void assignSuite(uint32_t suite)
    {
        mSuite = int32_t(suite);
        ++mAssignCount;
        trace(kTraceAssign);
    }
    virtual void releaseSuite(uint32_t)
    {
        mSuite = -1;
        trace(kTraceRelease);
    }
    // -1 while released (or never assigned).
    int32_t getSuite() const { return mSuite; }
    uint32_t getAssignCount() const { return mAssignCount; }

    // What a part was told, in the order the parts are told (a test hook;
    // none by default).
    enum eTrace { kTraceAssign, kTraceRelease, kTraceReady };
    using TraceFn = void (*)(const CMEPartShell& part, eTrace what, void* context);
    static void setTrace(TraceFn fn, void* context);

protected:
    void trace(eTrace what) const;

private:
    int32_t mSuite = -1;
    uint32_t mAssignCount = 0;
};
