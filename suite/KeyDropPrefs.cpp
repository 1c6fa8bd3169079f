/*
 * Keeps one key-drop value per M/E, registers each in the profile's map so that it can be reached
 * by parameter and device, and saves them as numbered elements. Loading looks for a numbered
 * element first and falls back to the single older name only when there is none.
 */
#include "suite/KeyDropPrefs.h"

#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "suite/PreferenceFrame.h"

namespace {

// The name every M/E's value was once stored under.
const char* const kSingleName = "KeyToDrop";

CDeviceID meDevice(int me) { return CDeviceID(kDIDSuiteProfileForDevice, CDeviceID(kDIDME, uint32_t(me), 0, 0, 0)); }

// The text of a "param" element with that name, when there is one.
bool findParamText(CNVXmlNodeRef element, const std::string& name, std::string& text) {
    if (element.isNull()) return false;
    ParamBasicXML xml("param", name, "", "", {});
    if (!CNVXmlDoc::instance().readParamNode(element, xml)) return false;
    text = xml.value;
    return true;
}

}  // namespace

CKeyDropPrefs::CKeyDropPrefs(const CDeviceID& did, ObjMap& profileMap)
    : CFrFeatureXmlBase(did, "KEY_DROP_PREFS", "1"), mMap(profileMap) {
    mName = "CKeyDropPrefs";
    for (int m = 0; m < kNumMEs; ++m) {
        // Names count from 1 and devices from 0: M/E 0 is stored with suffix 1 and registered
        // under device 0.
        const std::string name = preferences::elementName(kPIDKeyToDrop, std::to_string(m + 1));
        mValues[m].reset(new CKeyDropValue(kPIDKeyToDrop, name.c_str()));
        mMap.registerObj(meDevice(m), mValues[m].get(), this);
    }
}

CKeyDropPrefs::~CKeyDropPrefs() {
    // The map was given plain pointers to the values, so they are taken out before mValues frees
    // them.
    for (int m = 0; m < kNumMEs; ++m) mMap.unregisterObj(kPIDKeyToDrop, meDevice(m));
}

uint16_t CKeyDropPrefs::getValue(uint32_t me) const { return me < kNumMEs ? uint16_t(mValues[me]->get()) : 0; }

void CKeyDropPrefs::writeXml(CNVXmlNodeRef element) {
    for (auto& value : mValues) writeInt16ParamXML(element, *value);
}

void CKeyDropPrefs::readXml(CNVXmlNodeRef element) {
    std::string text;
    bool numbered = false;
    for (auto& value : mValues) numbered = numbered || findParamText(element, value->getParamName(), text);
    int16_t single = 0;
    // One numbered element is enough to make the single one ignored, even for M/Es without their
    // own. A single value that does not parse falls through to the numbered reads.
    if (!numbered && findParamText(element, kSingleName, text) && nvxml::parseInt16(text, single)) {
        for (auto& value : mValues) value->set(single);
        return;
    }
    for (auto& value : mValues) readInt16ParamXML(element, *value);
}
