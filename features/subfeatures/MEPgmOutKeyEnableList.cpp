/*
 * Keeps one key mask as a parameter and carries it to and from register XML and a one-line text
 * form. The mask is in the registry from construction to destruction.
 */
#include "features/subfeatures/MEPgmOutKeyEnableList.h"

#include <istream>
#include <limits>
#include <ostream>

#include "emem/AdtParam.h"
#include "api/cpi/ObjMap.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "emem/MemoryCheck.h"

CMEPgmOutKeyEnableList::CMEPgmOutKeyEnableList(const CDeviceID& did, ResourceMgr*, ObjMap& registry, uint16_t pid)
    : CFrFeatureBase(did),
      CRegFeatureIface(did, "MePgmOutKeyEnables"),
      mRegistry(registry),
      mMask(pid, false, kAllKeys, 0, kAllKeys)
{
    mName = "CMEPgmOutKeyEnableList";
    CMemoryCheck::countUShort104B(sizeof mMask);
    registry.registerObj(did, &mMask, nullptr);
}

void CMEPgmOutKeyEnableList::setIdText(const std::string& text)
{
    mSecondText = text;
    mTextSection = TextSection{mRegName, text, 0};
    // Points at the member, not at a temporary, so a later call with another text updates the
    // section in place.
    mSection = &mTextSection;
}

CMEPgmOutKeyEnableList::~CMEPgmOutKeyEnableList() { mRegistry.unregisterObj(mMask.getPID(), getDID()); }

void CMEPgmOutKeyEnableList::writeRegisterXml(CNVXmlNodeRef element) { saveRegParam<CRegParamTag>(element, mMask); }

void CMEPgmOutKeyEnableList::readRegisterXml(CNVXmlNodeRef element) { loadRegParam<CRegParamTag>(element, mMask); }

void CMEPgmOutKeyEnableList::writeText(std::ostream& out) { writeParamValue(out, mMask) << '\n'; }

bool CMEPgmOutKeyEnableList::readText(std::istream& in)
{
    in >> std::boolalpha;
    const bool read = mMask.readRegisterValue(in, gRegStreamContext);
    // Extracts nothing if reading the value has set the stream's fail bit; the rest of the line
    // then stays unread.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return read && !in.fail();
}
