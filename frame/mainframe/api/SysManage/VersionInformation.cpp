/*
 * Holds three build texts as string parameters of one feature, whose identifier cpuTypeDID() forms
 * from the CPU type, and finds them again by parameter identifier.
 */
#include "frame/mainframe/api/SysManage/VersionInformation.h"

#include "api/cpi/PIDs.h"

CDeviceID CVersionInformation::cpuTypeDID(uint16_t cpuType) { return CDeviceID(kDIDCpuType, cpuType); }

CVersionInformation::CVersionInformation(const CDeviceID& did, const std::string& time, const std::string& version,
                                         const std::string& date)
    : CFrFeatureXmlBase(did, "VersionInfo", ""),
      mDateStamp(kPIDDateStamp, false, date),
      mTimeStamp(kPIDTimeStamp, false, time),
      mVersionNumber(kPIDVersionNumber, false, version) {
    mName = "CVersionInformation";
}

CVersionInformation::~CVersionInformation() = default;

CParamString* CVersionInformation::findParam(uint16_t pid) {
    // Pointers to the members, so the caller gets the live parameter and not a copy.
    CParamString* const params[] = {&mDateStamp, &mTimeStamp, &mVersionNumber};
    for (CParamString* p : params)
        if (p->getPID() == pid) return p;
    return nullptr;
}
