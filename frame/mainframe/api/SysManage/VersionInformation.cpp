#include "frame/mainframe/api/SysManage/VersionInformation.h"

#include "api/cpi/PIDs.h"

CVersionInformation::CVersionInformation()
    : mVersionNumber(kPIDVersionNumber, true, "Null"),
      mDateStamp(kPIDDateStamp, true, "Null"),
      mTimeStamp(kPIDTimeStamp, true, "Null") {}
