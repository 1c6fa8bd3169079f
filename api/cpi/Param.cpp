/*
 * Gives typed parameters their shared identity: set at construction, copied by copyIdentity, with
 * the name falling back to the PID dictionary.
 */
#include "api/cpi/Param.h"

#include <iostream>

#include "api/cpi/PIDDictionary.h"
#include "frame/runtime/MsgControl.h"

CMutex gCParamStringMutex(false, "gCParamStringMutex");

CParam::CParam(uint16_t pid, bool readOnly, const char* name)
    : mPID(pid), mReadOnly(readOnly ? 1 : 0), mValueType(kParamTypeUndefined),
      mParamName(nameOrPIDName(pid, name))
{
}

CParam::~CParam() = default;

uint16_t CParam::getPID() const
{
    if (isSwitchOn(gCpiErrors)) {
        std::cout << "Warning: CParam::getPID() called!" << std::endl;
    }
    return 0;
}

CParam* CParam::getParam(uint32_t)
{
    return this;
}

// Without withName the target keeps its old name even though its PID changes.
void CParam::copyIdentity(const CParam& other, bool withName)
{
    mPID = other.mPID;
    mReadOnly = other.mReadOnly;
    mValueType = other.mValueType;
    mChangeCount = other.mChangeCount;
    if (withName) {
        mParamName = other.mParamName;
    }
}

// Never null, so a std::string can be built from it; an unnamed PID outside the dictionary gives
// "".
const char* CParam::nameOrPIDName(uint16_t pid, const char* name)
{
    return name != nullptr && name[0] != '\0' ? name : getPIDName(pid);
}
