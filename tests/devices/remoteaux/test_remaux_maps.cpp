// The remote aux source maps: defaults, lookups, the saved form and the
// older saved form.
#include <gtest/gtest.h>

#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "devices/remoteaux/RemAuxSourceMaps.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"

namespace {

const CDeviceID kMapDID(0x46000010u);

int countParams(pugi::xml_node node) {
    int n = 0;
    // Only direct children named param count, so nested ones or other elements don't change the
    // totals.
    for (pugi::xml_node p : node.children("param")) n += p ? 1 : 0;
    return n;
}

TEST(RemAuxSourceMaps, DefaultsAndLookups) {
    CRemAuxButtonToSourceMappingPrefs buttons(kMapDID);
    CRemAuxJsoToSourceMappingPrefs jso(kMapDID);
    // Read before setDefault, while the map is still unfilled: entry 37 gives 0, and gives 37 only
    // once the defaults are in.
    EXPECT_EQ(buttons.getSource(37), 0);
    buttons.setDefault();
    jso.setDefault();
    EXPECT_EQ(buttons.getSource(37), 37);
    EXPECT_EQ(buttons.findEntry(37), 37);
    EXPECT_GT(buttons.getEntry(37)->getSourceParam().getChangeCount(), 0u);
    buttons.setSource(3, 200);
    buttons.setSource(40, 200);
    // Entries 3 and 40 both hold 200 here, and the search gives the lower one. A source that no
    // entry holds gives 0, which is no entry number.
    EXPECT_EQ(buttons.findEntry(200), 3);
    EXPECT_EQ(buttons.findEntry(251), 0);
    const struct {
        uint16_t lookUp;
        // 17 and 30 fold down by 16 to entries 1 and 14, while 15 and 16 fall between the two
        // ranges and give 0.
        uint16_t source;
    } jsoCases[] = {{17, 1}, {14, 14}, {30, 14}, {15, 0}, {16, 0}, {0, 0}};
    for (const auto& c : jsoCases) EXPECT_EQ(jso.getSource(c.lookUp), c.source) << c.lookUp;
    EXPECT_EQ(buttons.getSource(65), 0);
    // Entries run from 1 to 64: setting entry 0 is refused, and reading entry 65 gives 0. A source
    // that is too large is not refused: 300 returns true and is stored as 250.
    EXPECT_FALSE(buttons.setSource(0, 1));
    EXPECT_TRUE(buttons.setSource(64, 300));
    EXPECT_EQ(buttons.getSource(64), 250) << "clamped into the range";
    EXPECT_EQ(buttons.getEntry(64)->getSourceParam().getParamName(), "ButtonSourceID_64");
    EXPECT_EQ(buttons.getEntry(64)->getTypeName(), "RemAuxSrcId");
}

TEST(RemAuxSourceMaps, SavedEntriesLeaveOutZeroAndLoadBack) {
    CRemAuxButtonToSourceMappingPrefs saved(kMapDID);
    saved.setDefault();
    CNVXmlDoc::instance().newDocument("RemAux");
    pugi::xml_node root = CNVXmlDoc::instance().getRoot().node();
    pugi::xml_node all = root.append_child("all");
    saved.writeXml(CNVXmlNodeRef(all));
    EXPECT_EQ(countParams(all), 64);
    saved.setSource(9, 0);
    saved.setSource(10, 123);
    pugi::xml_node one = root.append_child("one");
    saved.writeXml(CNVXmlNodeRef(one));
    // Entry 9 at zero is left out, 64 - 1 = 63; entry 10 only changes its value and is still
    // written.
    EXPECT_EQ(countParams(one), 63);
    EXPECT_FALSE(one.find_child_by_attribute("param", "name", "ButtonSourceID_9"));

    CRemAuxButtonToSourceMappingPrefs loaded(kMapDID);
    loaded.setDefault();
    // The saved node has no param for entry 9, so 77 must be cleared to 0 by the load itself; a
    // load that touched only the params it finds would leave it.
    loaded.setSource(9, 77);
    loaded.readXml(CNVXmlNodeRef(one));
    for (uint16_t n = 1; n <= 64; ++n) EXPECT_EQ(loaded.getSource(n), saved.getSource(n)) << n;
}

TEST(RemAuxSourceMaps, TheOlderFormLoads) {
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("RemAuxBusDelegMap");
    for (int n = 1; n <= 64; ++n) {
        pugi::xml_node p = e.append_child("param");
        // The older form names a param by its bare entry number, without the ButtonSourceID_
        // prefix. pugixml copies the text, so the temporary string may go.
        p.append_attribute("name") = std::to_string(n).c_str();
        p.append_attribute("datatype") = "uint16";
        // Entry 5 carries an explicit zero; the others reach at most 164, below the clamp at 250.
        p.text() = std::to_string(n == 5 ? 0 : n + 100).c_str();
    }
    CRemAuxButtonToSourceMappingPrefs map(kMapDID);
    map.readXml(CNVXmlNodeRef(e));
    EXPECT_EQ(map.getSource(1), 101);
    EXPECT_EQ(map.getSource(5), 0);
    EXPECT_EQ(map.getSource(64), 164);
}

TEST(RemAuxSourceMaps, EntriesAreSetThroughTheOwnersRegistry) {
    ObjMap registry;
    CRemAuxJsoToSourceMappingPrefs jso(kMapDID, &registry, nullptr);
    const CDeviceID entry = CDeviceID::makeMappingButtonID(kMapDID, 3);
    EXPECT_EQ(jso.getEntry(3)->getDID().getIDValue(), entry.getIDValue());
    CParam* param = dynamic_cast<CParam*>(registry.find(kPIDButtonSourceID, entry.getIDValue(), 0));
    ASSERT_NE(param, nullptr);
    // The same object, not a copy: a set through the registry changes the map's own entry.
    EXPECT_EQ(param, &jso.getEntry(3)->getSourceParam());
}

}  // namespace
