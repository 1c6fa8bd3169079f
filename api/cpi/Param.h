// The parameter part of every typed parameter: its identity (PID, read-only
// flag, value type code, change counter, name) and the operations that the
// registry and the issue manager call on any parameter.
//
// A typed parameter is one object with two bases: its value holder
// CParamValue<T> first, then CParam (see ParamTemplates.h).
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/AppObj.h"
#include "api/cpi/RelaxedValue.h"
#include "frame/runtime/SyncObjects.h"

class CParamServiceRqst;

// Guards the texts of every text parameter. Held only while a text is
// copied or compared, never around a wait or an output.
extern CMutex gCParamStringMutex;

class CParam : public CAppObj {
public:
    // name null or empty: the PID's name (its identifier without "kPID").
    // The value type is Undefined (19) until the leaf class sets its own.
    CParam(uint16_t pid, bool readOnly, const char* name);
    ~CParam() override;

    // The issue test: when force is set or the value (or, for some families,
    // the change counter) differs from what the request remembers, the
    // request remembers it and the value is encoded into it. Answers the
    // bytes written, 0 when nothing was issued.
    virtual uint16_t buildServiceRqst(CParamServiceRqst& rqst, bool force) = 0;
    // The typed parameters answer their PID; this base reports the misuse
    // (while "CPI Errors" is on) and answers 0.
    virtual uint16_t getPID() const;
    // Bytes of the stored value: 1, 2, 4 or 8; 16 for text.
    virtual uint16_t getDataSize() const = 0;
    virtual uint32_t getDataType() const { return mValueType; }
    // The parameter itself; the control point is not looked at.
    virtual CParam* getParam(uint32_t controlPoint);
    virtual uint32_t isReadOnly() const { return mReadOnly; }
    // Once set, the flag is never cleared.
    virtual void setReadOnly() { mReadOnly = 1; }

    // The parameter's own name; its CAppObj name stays empty.
    const std::string& getParamName() const { return mParamName; }
    uint16_t getChangeCount() const { return mChangeCount; }
    // One more change, whatever the value did: subscribed panels issue it.
    void countChange() { ++mChangeCount; }

protected:
    CParam(const CParam&) = default;
    CParam& operator=(const CParam&) = default;

    // Copies PID, read-only flag, value type, change counter and, when
    // withName, the name.
    void copyIdentity(const CParam& other, bool withName);
    // The name given to a constructor, or the PID's name when it is empty.
    static const char* nameOrPIDName(uint16_t pid, const char* name);

    uint16_t mPID;
    uint32_t mReadOnly;
    uint32_t mValueType;
    // Counts changes of the current value; wraps at 65,536.
    paramkind::CRelaxed<uint16_t> mChangeCount = 0;
    std::string mParamName;
};
