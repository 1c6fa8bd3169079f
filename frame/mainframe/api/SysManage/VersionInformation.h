// The build identity of one processor of the system (0 the frame, 5 the
// image store): version, date and time texts as the panels read them.
#pragma once

#include "api/cpi/ParamTypes.h"

class CVersionInformation {
public:
    CVersionInformation();

    CParamString& getVersionNumber() { return mVersionNumber; }
    CParamString& getDateStamp() { return mDateStamp; }
    CParamString& getTimeStamp() { return mTimeStamp; }

private:
    CParamString mVersionNumber;
    CParamString mDateStamp;
    CParamString mTimeStamp;
};
