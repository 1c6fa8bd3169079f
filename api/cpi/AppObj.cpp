#include "api/cpi/AppObj.h"

#include <iostream>

namespace {

// Misuse reports: one line each, flushed at once, never gated.
void reportMisuse(const char* text)
{
    std::cout << text << std::endl;
}

}  // namespace

std::string CAppObjBase::reservedQueryA(uint32_t) { return std::string(); }
std::string CAppObjBase::reservedQueryB() { return std::string(); }
std::string CAppObjBase::reservedQueryC(uint32_t) { return std::string(); }
bool CAppObjBase::reservedTest(uint32_t) { return false; }
std::string CAppObjBase::reservedQueryD(uint32_t) { return std::string(); }
std::string CAppObjBase::reservedQueryE(uint32_t) { return std::string(); }
const char* CAppObjBase::getName() const { return ""; }

const char* CAppObj::getName() const
{
    return mName.c_str();
}

CAppObj::~CAppObj() = default;

uint16_t CAppObj::setAbs(CPISetData*)
{
    reportMisuse("Error: CAppObj::setAbs called");
    return 0;
}

uint16_t CAppObj::setRel(CPISetData*)
{
    reportMisuse("Error: CAppObj::setRel called");
    return 0;
}

uint16_t CAppObj::setDetent(CPISetData*)
{
    reportMisuse("Error: CAppObj::setDetent called");
    return 0;
}

uint16_t CAppObj::setToFactoryDefault(CPISetData*)
{
    reportMisuse("Error: CAppObj::setToFactoryDefault called");
    return 0;
}

uint16_t CAppObj::setToggle(CPISetData*)
{
    reportMisuse("Error: CAppObj::setToggle called");
    return 0;
}

void CAppObj::getValue(CPISetData*)
{
    reportMisuse("Error: CAppObj::getValue called");
}

void CAppObj::enjoyEvent(CpiEventData*)
{
    reportMisuse("ERROR CAppObj::enjoyEvent() call not defined for this class");
}

bool CAppObj::setList(CListObj*, CListChange*)
{
    reportMisuse("ERROR CAppObj::setList() call not defined for this class");
    return false;
}
