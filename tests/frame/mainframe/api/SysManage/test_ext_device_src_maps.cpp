/*
 * Exercises the source maps that translate an external device's source number into a switcher
 * source, one for the editor and one for each of two DPMs. The maps are built on a shared object
 * registry, and events and panel sets are sent through it by device identifier, so several tests
 * change one map and check that its neighbour stays as it was. A DPM map starts straight, with
 * each checked entry holding its own index, and takes other values once a mode is set and the
 * default map is applied. The last test saves an editor map to XML and loads it into a second set
 * of maps.
 */
#include "suite/ExtDeviceSrcMaps.h"

#include <gtest/gtest.h>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

// The registry is declared first because the three maps take it in their initializers; members are
// destroyed in reverse order, so it also outlives them.
struct Maps {
    ObjMap registry;
    CEditorSrcMappingPrefs editor{registry};
    CExtDPMSrcMappingPrefs dpm0{0, registry};
    CExtDPMSrcMappingPrefs dpm1{1, registry};
};

// The event is a local object passed by address, and the tests read its effect as soon as this
// returns.
void sendEvent(ObjMap& registry, const CDeviceID& did, uint16_t event) {
    CpiEventData data(event, did);
    registry.processEventMessage(&data);
}

// Counts direct children named param only, and gives 0 for an empty node.
int countParams(pugi::xml_node node) {
    int n = 0;
    for (pugi::xml_node p = node.child("param"); p; p = p.next_sibling("param")) ++n;
    return n;
}

TEST(ExtDeviceSrcMaps, DefaultMapsByClassAndMode) {
    Maps m;
    const struct {
        uint32_t entry;
        uint16_t value;
    } editor[] = {{0, 240}, {1, 1}, {48, 48}, {49, 201}, {50, 207}, {73, 239}, {82, 250}, {84, 240}, {85, 49}, {250, 214}};
    // The sample straddles the point where the map stops being straight: entry 48 still gives 48,
    // while 49 gives 201.
    for (const auto& c : editor) EXPECT_EQ(m.editor.getSwitcherSrc(c.entry), c.value) << c.entry;
    const struct {
        uint32_t mode;
        uint16_t entry0, entry58, entry63, entry64;
    } dpm[] = {{2, 128, 58, 63, 64}, {0, 136, 141, 115, 64}, {3, 136, 141, 115, 64}, {6, 136, 141, 115, 64},
               {1, 0, 58, 63, 64},   {7, 0, 58, 63, 64}};
    EXPECT_EQ(m.dpm0.getEntry(0), 0) << "straight until a mode is applied";
    EXPECT_EQ(m.dpm0.getMappingMode(), 2u);
    // The order of the rows matters, since one map is reused. After mode 6 has left 141 in entry
    // 58, mode 1 must bring back 58, so a default map that wrote only its exceptions would fail
    // here.
    for (const auto& c : dpm) {
        SCOPED_TRACE(c.mode);
        m.dpm0.setMappingMode(c.mode);
        // Setting the mode does not rewrite the entries; the default map has to be applied
        // afterwards for the mode to show.
        m.dpm0.setDefaultMap();
        EXPECT_EQ(m.dpm0.getEntry(0), c.entry0);
        EXPECT_EQ(m.dpm0.getEntry(58), c.entry58);
        EXPECT_EQ(m.dpm0.getEntry(63), c.entry63);
        EXPECT_EQ(m.dpm0.getEntry(64), c.entry64);
        EXPECT_EQ(m.dpm0.getEntry(250), 250);
    }
}

TEST(ExtDeviceSrcMaps, AnEditorByteBeyondTheTableAnswersNoSource) {
    Maps m;
    // Covers the whole range of a byte. The table ends at entry 250, so 251 to 255 must give the
    // fallback 240 instead of reading past it.
    for (uint32_t source = 0; source <= 255; ++source) {
        const uint16_t got = m.editor.getSwitcherSrc(source);
        if (source <= 250)
            EXPECT_EQ(got, m.editor.getEntryParam(source)->get()) << source;
        else
            EXPECT_EQ(got, 240) << source;
    }
}

TEST(ExtDeviceSrcMaps, EventsActOnlyForTheMapsOwnIdentifier) {
    Maps m;
    // Mode 0 is chosen because its default map differs from the straight one at entry 58, 141
    // against 58, which makes an applied event visible.
    m.dpm0.setMappingMode(0);
    m.dpm1.setMappingMode(0);
    sendEvent(m.registry, m.dpm1.getDID(), CExtDevSrcMap::kEventDefaultMap);
    EXPECT_EQ(m.dpm1.getEntry(58), 141);
    EXPECT_EQ(m.dpm0.getEntry(58), 58) << "map 0 untouched";
    sendEvent(m.registry, m.dpm1.getDID(), CExtDevSrcMap::kEventStraightMap);
    EXPECT_EQ(m.dpm1.getEntry(58), 58);
    EXPECT_EQ(m.dpm1.getEntry(0), 136) << "entry 0 left alone";
    sendEvent(m.registry, m.editor.getDID(), CExtDevSrcMap::kEventStraightMap);
    // Entry 49 falls from its default 201 to 49, while entry 0 keeps 240, as the DPM map's entry 0
    // kept 136.
    EXPECT_EQ(m.editor.getSwitcherSrc(49), 49);
    EXPECT_EQ(m.editor.getSwitcherSrc(0), 240);
    // Another event number, or an event handed with another identifier.
    sendEvent(m.registry, m.editor.getDID(), 142);
    CpiEventData other(CExtDevSrcMap::kEventDefaultMap, m.dpm0.getDID());
    // Handing the event straight to the editor bypasses the registry's routing, so the map itself
    // has to compare identifiers. Had it acted, entry 49 would be back at 201.
    m.editor.enjoyEvent(&other);
    EXPECT_EQ(m.editor.getSwitcherSrc(49), 49);
}

TEST(ExtDeviceSrcMaps, PanelSetsReachEntriesAndFlagsThroughTheRegistry) {
    Maps m;
    // Builds an absolute set for one parameter and identifier, lets the caller store the value in
    // the type it needs, and sends it through the registry.
    auto set = [&](uint16_t pid, uint32_t did, auto fill) {
        CPISetData data(pid, did, kSetCmdAbs, true);
        fill(data);
        return m.registry.processSetMessage(&data);
    };
    // Entry 7 of DPM 1: kDIDExtDeviceSource with source 7, instance 1, type 1.
    set(kPIDExtDevSwitcherSrcID, 0x78000711u, [](CPISetData& d) { d.setUInt16(300); });
    EXPECT_EQ(m.dpm1.getEntry(7), 250) << "clamped";
    // Both DPM maps have an entry 7, so the instance in the identifier has to pick the right one.
    EXPECT_EQ(m.dpm0.getEntry(7), 7);
    // Either editor interface instance sets the one flag.
    const CDeviceID instanceOne(kDIDSuiteProfileForDevice, CExtDevSrcMap::interfaceID(2, 1));
    set(kPIDPeripheralSetupEditorIfOn, instanceOne.getIDValue(), [](CPISetData& d) { d.setBool(true); });
    EXPECT_TRUE(m.editor.getEditorIfOn().get());
    set(kPIDPeripheralSetupEditorIfOn, m.editor.getDID().getIDValue(), [](CPISetData& d) { d.setBool(false); });
    EXPECT_FALSE(m.editor.getEditorIfOn().get());
    set(kPIDPeripheralSetupDveIfOn, m.dpm0.getDID().getIDValue(), [](CPISetData& d) { d.setBool(false); });
    EXPECT_FALSE(m.dpm0.getDveIfOn().get());
    // Nothing was set on this map, so the check also shows that the flag is on from construction.
    EXPECT_TRUE(m.dpm1.getDveIfOn().get());
}

TEST(ExtDeviceSrcMaps, SavedEntriesAreOneToTwoHundredFiftyAndEntryZeroNever) {
    Maps m;
    // Entry 0 gets a value other than its index, so its absence from the file cannot be put down
    // to being unchanged. Entries 49 and 250 are set to their own index, which takes them out of
    // the saved set.
    m.editor.getEntryParam(0)->set(3);
    m.editor.getEntryParam(49)->set(49);
    m.editor.getEntryParam(250)->set(250);
    m.editor.getEditorIfOn().set(true);
    CNVXmlDoc::instance().newDocument("Maps");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    CNVXmlNodeRef element = xmlBeginObject(root, m.editor);
    pugi::xml_node node = root.node().child("EditorSrcMappingPrefs");
    ASSERT_TRUE(node);
    EXPECT_STREQ(node.attribute("ID").value(), "1");
    // Entries differing from i: 49 to 250 except the two set back, and the flag.
    const int differing = 250 - 48 - 2;
    // Entries 49 to 250 are 202 in number; less the two set back, 200 remain, and the flag makes
    // 201 params.
    EXPECT_EQ(countParams(node), differing + 1);
    EXPECT_STREQ(node.child("param").attribute("name").value(), "PeripheralSetupEditorIfOn");
    EXPECT_FALSE(node.find_child_by_attribute("param", "name", "ExtDevSwitcherSrcID_0"));
    EXPECT_TRUE(node.find_child_by_attribute("param", "name", "ExtDevSwitcherSrcID_84"));
    (void)element;

    Maps loaded;
    // The 9 tells the outcomes apart: a loaded entry 0 would be 3, and one reset to the default
    // would be 240.
    loaded.editor.getEntryParam(0)->set(9);
    xmlFindObject(root, loaded.editor);
    EXPECT_EQ(loaded.editor.getSwitcherSrc(0), 9) << "entry 0 is not read";
    // Entry 49 has no param in the file, and a new editor map holds 201 there, so loading must put
    // entries missing from the file on their own index.
    EXPECT_EQ(loaded.editor.getSwitcherSrc(49), 49);
    EXPECT_EQ(loaded.editor.getSwitcherSrc(250), 250);
    EXPECT_EQ(loaded.editor.getSwitcherSrc(50), 207);
    EXPECT_TRUE(loaded.editor.getEditorIfOn().get());
}

}  // namespace
