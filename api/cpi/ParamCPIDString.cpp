/*
 * Keeps a status text with a time limit. The setters store a text, clear the expired flag and
 * restart the stopwatch; buildServiceRqst, called by polling, compares the elapsed ticks with the
 * limit, puts the default text back and issues whatever the change counter says is new. Text,
 * limit, stopwatch and flag change together under gCParamStringMutex.
 */
#include "api/cpi/ParamCPIDString.h"

CParamCPIDString::CParamCPIDString(uint16_t pid, bool readOnly, const std::string& text)
    : CParamString(pid, readOnly, text, ""),
      mDisplayTicks(CStopwatch::microsecondsToTicks(kInitialDisplayMicroseconds))
{
}

// The 0 only fills the field until the body reads the other object's timing fields under the
// mutex.
CParamCPIDString::CParamCPIDString(const CParamCPIDString& other)
    : CParamString(other), mDisplayTicks(0)
{
    CSyncGuard guard(gCParamStringMutex, INFINITE);
    mSinceSet = other.mSinceSet;
    mDisplayMicroseconds = other.mDisplayMicroseconds;
    mDisplayTicks = other.mDisplayTicks;
    mExpired = other.mExpired;
}

CParamCPIDString& CParamCPIDString::operator=(const CParamCPIDString& other)
{
    if (&other != this) {
        CSyncGuard guard(gCParamStringMutex, INFINITE);
        CParamString::operator=(other);
        mSinceSet = other.mSinceSet;
        mDisplayMicroseconds = other.mDisplayMicroseconds;
        mDisplayTicks = other.mDisplayTicks;
        mExpired = other.mExpired;
    }
    return *this;
}

// Stores the text as given, without the constrain step of setText, and counts a change
// unconditionally, so a repeated text reaches the panel again.
void CParamCPIDString::setForCPID(const std::string& text, int64_t displayMicroseconds)
{
    // The conversion asks the counter frequency: outside the lock.
    const int64_t ticks = CStopwatch::microsecondsToTicks(displayMicroseconds);
    CSyncGuard guard(gCParamStringMutex, INFINITE);
    mCurrent = text;
    ++mChangeCount;
    mDisplayMicroseconds = displayMicroseconds;
    mDisplayTicks = ticks;
    mExpired = false;
    // Under the mutex, so that a poll never sees the new text with the old
    // start.
    mSinceSet.start();
}

void CParamCPIDString::setText(const std::string& text)
{
    CSyncGuard guard(gCParamStringMutex, INFINITE);
    mCurrent = constrain(text);
    mExpired = false;
    mSinceSet.start();
}

void CParamCPIDString::setDefaultText(const std::string& text)
{
    CSyncGuard guard(gCParamStringMutex, INFINITE);
    setDefault(text);
}

uint16_t CParamCPIDString::buildServiceRqst(CParamServiceRqst& rqst, bool force)
{
    CSyncGuard guard(gCParamStringMutex, INFINITE);
    // Once expired, the clock is left alone until a setter clears the flag, so one set leads to at
    // most one return to the default.
    if (!mExpired) {
        mSinceSet.stop();
        // Equal is not enough.
        if (mSinceSet.getElapsed() > mDisplayTicks) {
            // Into storage the text already has: no allocation.
            mCurrent = mFactoryDefault;
            ++mChangeCount;
            mExpired = true;
        }
    }
    // The request remembers the change counter, not the text: if it holds 7 and the return to the
    // default makes the counter 8, the text is issued.
    const uint32_t item = mChangeCount;
    if (!force && rqst.mValue == item) {
        return 0;
    }
    // Remembered before encoding. If the record does not fit, the counter no longer differs, and
    // it is the force flag set by the encoder that brings the value back.
    rqst.mValue = item;
    rqst.mDataType = mValueType;
    return rqst.encodeString(mCurrent);
}

bool CParamCPIDString::isExpired() const
{
    CSyncGuard guard(gCParamStringMutex, INFINITE);
    return mExpired;
}

int64_t CParamCPIDString::getDisplayMicroseconds() const
{
    CSyncGuard guard(gCParamStringMutex, INFINITE);
    return mDisplayMicroseconds;
}
