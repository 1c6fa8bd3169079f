// A parameter that records which panel operation reached it, for the
// registry and container tests.
#pragma once

#include <string>

#include "api/cpi/Param.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace testparam {

// Stands in for a real panel parameter: each set, get and event handler appends a short word to
// one shared text, so a test can compare both which operations arrived and in what order. Sets
// leave mValue alone; a get hands it out.
class CRecorder : public CParam {
public:
    explicit CRecorder(uint16_t pid) : CParam(pid, false, "Recorder") {}
    uint16_t buildServiceRqst(CParamServiceRqst&, bool) override { return 0; }
    uint16_t getDataSize() const override { return 2; }
    uint16_t getPID() const override { return mPID; }
    uint16_t setAbs(CPISetData*) override { return note("abs"); }
    uint16_t setRel(CPISetData*) override { return note("rel"); }
    uint16_t setDetent(CPISetData*) override { return note("detent"); }
    uint16_t setToFactoryDefault(CPISetData*) override { return note("default"); }
    uint16_t setToggle(CPISetData*) override { return note("toggle"); }
    void getValue(CPISetData* data) override
    {
        note("get");
        data->setUInt16(mValue);
    }
    void enjoyEvent(CpiEventData* data) override
    {
        note("event");
        // Only the latest event's ID is kept, while mCalls gains an entry for each event.
        mEventID = data->mEventID;
    }

    std::string mCalls;
    uint16_t mValue = 0;
    uint16_t mEventID = 0;

private:
    uint16_t note(const char* what)
    {
        // The comma goes only between entries: setAbs() and then getValue() leave "abs,get".
        if (!mCalls.empty()) mCalls += ",";
        mCalls += what;
        return 7;  // a result that nobody must pass on
    }
};

}  // namespace testparam
