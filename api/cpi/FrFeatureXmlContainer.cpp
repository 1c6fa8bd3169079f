/*
 * Adds a type name and an ID text, both set at construction, to the feature container; its XML
 * operations leave the element untouched.
 */
#include "api/cpi/FrFeatureXmlContainer.h"

CFrFeatureXmlContainer::CFrFeatureXmlContainer(const CDeviceID& did, const CFrameID& fid,
                                               const std::string& typeName, const std::string& idText)
    : CFrFeatureContainer(did, fid), mTypeName(typeName), mIDText(frfeature::idTextOrHex(idText, did))
{
}

CFrFeatureXmlContainer::~CFrFeatureXmlContainer() = default;

void CFrFeatureXmlContainer::writeXml(CNVXmlNodeRef) {}

void CFrFeatureXmlContainer::readXml(CNVXmlNodeRef) {}
