// The build identity of one processor of the system (CPU type 0 the frame,
// 5 the image store, 1 to 4 and 6 the others): version, date and time
// texts as panels read them. Messages are not routed here: the system
// state answers these parameters for the record's CPU-type identifier.
#pragma once

#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class CVersionInformation : public CFrFeatureXmlBase {
public:
    // kDIDCpuType with the CPU type in bits 12 to 15.
    static CDeviceID cpuTypeDID(uint16_t cpuType);

    // Each text is the value and the default of its parameter.
    CVersionInformation(const CDeviceID& did, const std::string& time, const std::string& version,
                        const std::string& date);
    ~CVersionInformation() override;

    CParamString& getDateStamp() { return mDateStamp; }
    CParamString& getTimeStamp() { return mTimeStamp; }
    CParamString& getVersionNumber() { return mVersionNumber; }
    // The parameter of kPIDDateStamp, kPIDTimeStamp or kPIDVersionNumber;
    // null for any other PID.
    CParamString* findParam(uint16_t pid);

private:
    CParamString mDateStamp;
    CParamString mTimeStamp;
    CParamString mVersionNumber;
};
