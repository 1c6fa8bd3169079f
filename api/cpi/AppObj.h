// The root of every switcher object: features, configuration objects, list
// owners and typed parameters.
//
// The registry and the containers call these operations on whatever object
// they find for a message. A class that does not handle one inherits a
// default that reports the misuse on the console and answers a neutral
// result; the caller goes on.
#pragma once

#include <cstdint>
#include <string>

class CPISetData;
class CpiEventData;
class CListChange;
class CListObj;

// A data-less interface: six reserved queries that nothing overrides, kept
// first so that every derived interface continues the same order of
// operations, and the name query.
class CAppObjBase {
public:
    virtual std::string reservedQueryA(uint32_t value);
    virtual std::string reservedQueryB();
    virtual std::string reservedQueryC(uint32_t value);
    virtual bool reservedTest(uint32_t value);
    virtual std::string reservedQueryD(uint32_t value);
    virtual std::string reservedQueryE(uint32_t value);
    // Never null.
    virtual const char* getName() const;

protected:
    CAppObjBase() = default;
    CAppObjBase(const CAppObjBase&) = default;
    CAppObjBase& operator=(const CAppObjBase&) = default;
    // Objects are destroyed through CAppObj.
    ~CAppObjBase() = default;
};

class CAppObj : public CAppObjBase {
public:
    // The name starts empty; derived constructors assign it.
    CAppObj() = default;

    // The name's characters; "" (never null) while it is empty. Valid while
    // the object lives and the name is not reassigned.
    const char* getName() const override;
    virtual ~CAppObj();

    // Panel set operations; the set data arrives as the panel sent it. The
    // result's meaning belongs to the parameter classes.
    virtual uint16_t setAbs(CPISetData* setData);
    virtual uint16_t setRel(CPISetData* setData);
    virtual uint16_t setDetent(CPISetData* setData);
    virtual uint16_t setToFactoryDefault(CPISetData* setData);
    virtual uint16_t setToggle(CPISetData* setData);
    // Writes the current value into the set data.
    virtual void getValue(CPISetData* setData);
    // An event addressed to this object as an event object.
    virtual void enjoyEvent(CpiEventData* eventData);
    // Called before a modify change is applied to a list this object owns;
    // true when the owner handled it and the list must not apply it.
    virtual bool setList(CListObj* list, CListChange* listData);

protected:
    std::string mName;
};
