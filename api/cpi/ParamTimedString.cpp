#include "api/cpi/ParamTimedString.h"

CParamTimedString::CParamTimedString(uint16_t pid, const std::string& def) : CParamString(pid, true, def, "") {}

CParamTimedString& CParamTimedString::operator=(const std::string& text)
{
    // The restart is under the mutex as well, so that the poller never
    // sees the new text with the old start.
    CSyncGuard guard(gCParamStringMutex, INFINITE);
    mCurrent = constrain(text);
    mExpired = false;
    mSinceSet.start();
    return *this;
}

void CParamTimedString::setTimed(const std::string& text, int64_t holdMicroseconds)
{
    CSyncGuard guard(gCParamStringMutex, INFINITE);
    mHoldTime = CStopwatch(holdMicroseconds);
    mCurrent = constrain(text);
    ++mChangeCount;
    mExpired = false;
    mSinceSet.start();
}

void CParamTimedString::setDefaultText(const std::string& text)
{
    CSyncGuard guard(gCParamStringMutex, INFINITE);
    setDefault(text);
}

void CParamTimedString::fallBackWhenHeld()
{
    CSyncGuard guard(gCParamStringMutex, INFINITE);
    mSinceSet.stop();
    // Equal is not enough.
    if (mExpired || mSinceSet.getElapsed() <= mHoldTime.getElapsed()) {
        return;
    }
    mCurrent = mFactoryDefault;
    ++mChangeCount;
    mExpired = true;
}

uint16_t CParamTimedString::buildServiceRqst(CParamServiceRqst& rqst, bool force)
{
    fallBackWhenHeld();
    return CParamString::buildServiceRqst(rqst, force);
}
