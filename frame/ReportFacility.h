// The report interface: the null reporter, which discards every report.
#pragma once

class CReportInterface {
public:
    virtual ~CReportInterface() = default;
    virtual void report(int level, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        (void)level;
        (void)format;
    }
    virtual void setName(const char* name) { (void)name; }
    virtual void reservedOperation(int value) { (void)value; }
    virtual const char* getGroupName(int index) {
        (void)index;
        return "";
    }
};
