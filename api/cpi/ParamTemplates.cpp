#include "api/cpi/ParamTemplates.h"

#include <cstdarg>
#include <iostream>

#include "api/cpi/ParamTypes.h"

namespace paramtrace {

namespace {

// In the order of eSetOp.
const char* const kReadOnlyMessages[] = {
    "tried to setAbs to non writable parameter",
    "tried to setRel to non writable parameter",
    "tried to setDetent to non writable parameter",
    "tried to setToFactoryDefault to non writable parameter",
    "tried to setToggle to non writable parameter",
};

}  // namespace

void printLine(const char* text)
{
    std::cout << text << std::endl;
}

void printText(uint16_t pid, const std::string& text)
{
    char head[16];
    int n = std::snprintf(head, sizeof head, "PID %u->'", static_cast<unsigned>(pid));
    std::cout.write(head, n > 0 ? n : 0);
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout << '\'' << std::endl;
}

void printChecked(uint16_t pid, bool wrapped, int limit, bool same, double value)
{
    CLine line;
    if (wrapped) {
        line.add("[wrap]");
    }
    if (limit < 0) {
        line.add("[min] ");
    } else if (limit > 0) {
        line.add("[MAX] ");
    }
    if (same) {
        line.add("[Same] ");
    }
    line.addf("PID %u->%g", static_cast<unsigned>(pid), value);
    line.print();
}

void reportReadOnly(eSetOp op)
{
    reportError(kReadOnlyMessages[op]);
}

void reportError(const char* text)
{
    if (isSwitchOn(gCpiErrors)) {
        printLine(text);
    }
}

void CLine::add(const char* text)
{
    addf("%s", text);
}

void CLine::addf(const char* format, ...)
{
    if (mLength >= sizeof mText - 1) {
        return;
    }
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(mText + mLength, sizeof mText - mLength, format, args);
    va_end(args);
    if (n > 0) {
        mLength += static_cast<size_t>(n);
        if (mLength > sizeof mText - 1) {
            mLength = sizeof mText - 1;
        }
    }
}

}  // namespace paramtrace

bool CParamBool::setChecked(bool candidate, uint16_t& clamped, bool)
{
    clamped = 0;
    if (isSwitchOn(gCplSetMessages)) {
        paramtrace::CLine line;
        line.addf("PID %u->%s", static_cast<unsigned>(mPID), candidate ? "T" : "F");
        line.print();
    }
    return candidate;
}

template class CParamBaseTemplate<int16_t>;
template class CParamBaseTemplate<uint16_t>;
template class CParamBaseTemplate<int32_t>;
template class CParamBaseTemplate<uint32_t>;
template class CParamBaseTemplate<int64_t>;
template class CParamBaseTemplate<float>;
template class CParamBaseTemplate<bool>;
template class CParamBaseTemplate<std::string>;
template class CParamTemplate<int16_t>;
template class CParamTemplate<uint16_t>;
template class CParamTemplate<int32_t>;
template class CParamTemplate<uint32_t>;
template class CParamTemplate<int64_t>;
template class CParamTemplate<float>;

void CParamString::set(const std::string& value)
{
    {
        paramkind::CTextGuard<std::string> guard;
        mCurrent = constrain(value);
        ++mSetCount;
    }
    // Printed outside the lock: the lock covers the copy of one value only.
    if (isSwitchOn(gNonCplParamSets)) {
        paramtrace::printText(mPID, value);
    }
}
