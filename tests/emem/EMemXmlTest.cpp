/*
 * Checks how E-MEM objects, levels and sublevels are saved as XML elements and matched up again on
 * load. Each test first builds a Document, which opens the process-wide CNVXmlDoc and installs
 * mapLogical; the save functions then add elements under its root, and the load functions hand
 * elements to stubs that record them. Levels and sublevels pass through two writers, the plain one
 * and the external DPM's wrapper, and the tests pin down which of the two takes which item. The
 * document, the mapper, gNVLoadMode and the register target are global state shared by the tests.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "emem/EMemSublevel.h"
#include "emem/EMemXml.h"
#include "nv/NVParamXml.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// The directory knows the owners 0x03000010 (logical 0x2b) and 0x08000012
// (logical 0x1c8); nothing else.
bool mapLogical(uint32_t did, uint32_t& logical)
{
    switch (did) {
    case 0x03000010u: logical = 0x2b; return true;
    case 0x08000012u: logical = 0x1c8; return true;
    default: return false;
    }
}

// Ties the global document and mapper to a test's scope. It is declared first in each test, so it
// is destroyed last, after the stubs whose recorded nodes refer into the document.
struct Document {
    Document()
    {
        setEMemLogicalDIDMapper(mapLogical);
        CNVXmlDoc::instance().newDocument("EMem");
    }
    ~Document()
    {
        CNVXmlDoc::instance().close();
        setEMemLogicalDIDMapper(nullptr);
        // The lookup test leaves the mode at 1, and a failed ASSERT can return early; resetting
        // here keeps either from changing what the next test loads.
        gNVLoadMode = 0;
    }
    CNVXmlNodeRef root() const { return CNVXmlDoc::instance().getRoot(); }
};

// An object that records what it is given to load.
class Object : public CRegXmlNode {
public:
    Object(uint32_t did, const char* name) : CRegXmlNode(CDeviceID(did), name) {}
    void writeRegisterXml(CNVXmlNodeRef element) override { element.node().append_child("Saved"); }
    // An empty node is recorded as well, so the size of loads counts the calls and a null entry
    // means a load without an element.
    void readRegisterXml(CNVXmlNodeRef element) override { loads.push_back(element.node()); }
    std::vector<pugi::xml_node> loads;
};

// A level with two identifiers: its own, made from the level number (30 gives 0x3500001e) and
// written as "ID", and its owner's, which decides whether a logical identifier exists.
class Level : public CEMemFeatureLevelOps {
public:
    Level(uint32_t levelID, uint32_t owner)
        : CEMemFeatureLevelOps(CDeviceID(0x35000000u | levelID), "MasterEMemLevel"), mLevelID(levelID),
          mOwner(owner)
    {
    }
    CDeviceID getXmlOwnerDID() const override { return mOwner; }
    bool isOfKind(int kind) override { return isLevelOfKind(mLevelID, kind); }
    void writeRegisterXml(CNVXmlNodeRef element) override { element.node().append_child("Saved"); }
    void readRegisterXml(CNVXmlNodeRef element) override { loads.push_back(element.node()); }
    uint32_t mLevelID;
    CDeviceID mOwner;
    std::vector<pugi::xml_node> loads;
};

TEST(EMemXml, IdentifierTextsAndObjectLookup)
{
    Document doc;
    // The mapper does not know 200 and 43, so they appear as their own hex digits; 0x03000010
    // appears as its logical 2b. 0x05000001 is unmapped too and is written without its leading
    // zero.
    const struct {
        uint32_t did;
        const char* text;
    } ids[] = {{200, "c8"}, {43, "2b"}, {0x03000010u, "2b"}, {0x08000012u, "1c8"}, {0x05000001u, "5000001"}};
    for (const auto& c : ids) EXPECT_EQ(eMemObjIdText(CDeviceID(c.did)), c.text) << c.did;
    EXPECT_EQ(getLogicalDID(CDeviceID(0x03000010u)), 0x2bu);
    // With no mapping the lookup answers the none value, whereas the text above falls back on the
    // identifier itself.
    EXPECT_EQ(getLogicalDID(CDeviceID(0x05000001u)), kDIDNoneValue);
    EXPECT_FALSE(hasLogicalDID(CDeviceID(0x05000001u)));

    // Two children of one name: the one with the object's "ID"; "nType" is
    // not compared.
    Object object(200, "Thing");
    pugi::xml_node root = doc.root().node();
    // The decoy comes first and has the "nType" this object is saved with, so a match by name
    // alone or by "nType" would pick it instead of the second element.
    pugi::xml_node other = root.append_child("Thing");
    other.append_attribute("ID") = "c9";
    other.append_attribute("nType") = "obj";
    pugi::xml_node mine = root.append_child("Thing");
    mine.append_attribute("ID") = "c8";
    mine.append_attribute("nType") = "ESL";
    loadObjNode(doc.root(), object);
    ASSERT_EQ(object.loads.size(), 1u);
    EXPECT_EQ(object.loads[0], mine);

    // A missing element: nothing in load mode 0, a load with no element in
    // mode 1 (a null parent likewise).
    Object missing(202, "Thing");
    // 202 is ca in hex, which neither "Thing" carries.
    loadObjNode(doc.root(), missing);
    loadObjNode(CNVXmlNodeRef(), missing);
    EXPECT_TRUE(missing.loads.empty());
    gNVLoadMode = 1;
    loadObjNode(doc.root(), missing);
    loadObjNode(CNVXmlNodeRef(), missing);
    ASSERT_EQ(missing.loads.size(), 2u);
    EXPECT_FALSE(missing.loads[0]);
    EXPECT_FALSE(missing.loads[1]);

    // The identifier set after construction is the one written.
    object.setXmlNodeDID(CDeviceID(0x03000010u));
    // The object was built with 200, so "c8" here would mean the identifier had been fixed at
    // construction.
    saveObjNode(doc.root(), object);
    EXPECT_STREQ(root.last_child().attribute("ID").value(), "2b");
    EXPECT_STREQ(root.last_child().attribute("nType").value(), "obj");
    EXPECT_TRUE(root.last_child().child("Saved"));
}

TEST(EMemXml, LevelElementsByFileKind)
{
    Document doc;
    Level primary(3, 0x03000010u), edpm(5, 0x03000010u), edpmSecondary(30, 0x03000010u), unknown(4, 0x05000001u);
    StdoutCapture out;
    // Every level is offered to both writers, so an element written twice or by neither would show
    // in the list below.
    for (Level* level : {&primary, &edpm, &edpmSecondary, &unknown}) {
        CEMemFeatureLevelOps::save(doc.root(), *level);
        CEMemEdpmLevelWrapper wrapper(level);
        CEMemEdpmLevelWrapper::save(doc.root(), wrapper);
    }
    // The E-MEM file takes level 3, the external DPM's wrapper 5 and 30;
    // an owner without a logical identifier is skipped by both.
    std::vector<std::string> written;
    for (pugi::xml_node e : doc.root().node().children()) {
        written.push_back(std::string(e.attribute("ID").value()) + " " + e.attribute("nType").value());
    }
    EXPECT_EQ(written, (std::vector<std::string>{"35000003 EL", "35000005 EL", "3500001e EL"}));
    EXPECT_EQ(out.sofar(),
              "saving CEMemFeatureLevelOps. Logical Device ID for '35000004' does not exist.\n"
              "saving CEMemEdpmLevelWrapper. Logical Device ID for '35000004' does not exist.\n");

    // Load: the level's element, or no element when the file has none; the
    // load mode plays no part; the other kind is not loaded.
    CEMemFeatureLevelOps::load(doc.root(), primary);
    // This call must add nothing to edpm.loads: the single load checked below comes from the
    // wrapper.
    CEMemFeatureLevelOps::load(doc.root(), edpm);
    Level absent(7, 0x03000010u);
    CEMemFeatureLevelOps::load(doc.root(), absent);
    CEMemFeatureLevelOps::load(CNVXmlNodeRef(), absent);
    CEMemFeatureLevelOps::load(doc.root(), unknown);
    CEMemEdpmLevelWrapper edpmWrapper(&edpm);
    CEMemEdpmLevelWrapper::load(doc.root(), edpmWrapper);
    ASSERT_EQ(primary.loads.size(), 1u);
    EXPECT_EQ(primary.loads[0], doc.root().node().first_child());
    // One empty node for level 7, which was never saved, and one for the null parent, both with
    // the load mode at 0, where loadObjNode would have skipped them.
    EXPECT_EQ(absent.loads, (std::vector<pugi::xml_node>{pugi::xml_node(), pugi::xml_node()}));
    ASSERT_EQ(edpm.loads.size(), 1u);
    EXPECT_STREQ(edpm.loads[0].attribute("ID").value(), "35000005");
    EXPECT_TRUE(unknown.loads.empty());
    // A failed element prints the section writer's line and the
    // write-problem text.
    out.text();
    StdoutCapture failed;
    // A null parent makes the element fail; the two writers share the section line but differ in
    // the write-problem text.
    CEMemFeatureLevelOps::save(CNVXmlNodeRef(), primary);
    CEMemEdpmLevelWrapper::save(CNVXmlNodeRef(), edpmWrapper);
    EXPECT_EQ(failed.text(),
              "error writing section - MasterEMemLevel, tag - 35000003\n"
              "Problem writing 'MasterEMemLevel: DID 35000003\n"
              "error writing section - MasterEMemLevel, tag - 35000005\n"
              "Problem writing eDPM level'MasterEMemLevel: DID 35000005\n");
    // The earlier load of this level printed after out had been compared, so it is repeated under
    // a fresh capture to check its line.
    StdoutCapture loads;
    CEMemFeatureLevelOps::load(doc.root(), unknown);
    EXPECT_EQ(loads.text(), "loading CEMemFeatureLevelOps. Logical Device ID for '35000004' does not exist.\n");
}

TEST(EMemXml, SublevelElementsAndTheirKinds)
{
    Document doc;
    ObjMap registry;
    RecordingOwner owner, edpmOwner, stranger;
    // Kind 2 sends this owner's sublevel to the external DPM's wrapper when saving.
    edpmOwner.kind = 2;
    stranger.setXmlNodeDID(CDeviceID(0x05000001u));
    CEMemSublevelKfsByMap plain(CDeviceID(0x84000010u), CFrameID(), registry, &owner);
    CEMemSublevelKfsByMap edpm(CDeviceID(0x84000020u), CFrameID(), registry, &edpmOwner);
    CEMemSublevelKfsByMap unmapped(CDeviceID(0x84000030u), CFrameID(), registry, &stranger);
    // Document does not manage this global, so it is set here before the first save.
    gRegisterTarget.set(kRegWorkingBuffer, 0, 0);
    StdoutCapture out;
    for (CEMemSublevel* s : {static_cast<CEMemSublevel*>(&plain), static_cast<CEMemSublevel*>(&edpm),
                             static_cast<CEMemSublevel*>(&unmapped)}) {
        CEMemFeatureSubLevelOps::save(doc.root(), *s);
        CEMemEdpmSublevelWrapper wrapper(s);
        CEMemEdpmSublevelWrapper::save(doc.root(), wrapper);
    }
    std::vector<std::string> written;
    for (pugi::xml_node e : doc.root().node().children()) {
        written.push_back(std::string(e.name()) + " " + e.attribute("ID").value() + " " +
                          e.attribute("nType").value() + " " + e.first_child().name());
    }
    // "EmemSublevel" elements, told apart by their "ID".
    EXPECT_EQ(written, (std::vector<std::string>{"EmemSublevel 84000010 ESL Recorder",
                                                 "EmemSublevel 84000020 ESL Recorder"}));
    // The printed bytes must be readable by the Latin-1 parser; just the success of the parse is
    // checked, not the content.
    std::ostringstream bytes;
    doc.root().node().print(bytes);
    pugi::xml_document reread;
    EXPECT_TRUE(nvxml::parseLatin1(reread, bytes.str().data(), bytes.str().size()));
    EXPECT_EQ(out.text(),
              "saving CEMemFeatureSubLevelOps. Logical Device ID for '84000030' does not exist.\n"
              "saving CEMemEdpmSublevelWrapper. Logical Device ID for '84000030' does not exist.\n");

    // The E-MEM file hands every sublevel its element whatever its kind; the
    // external DPM's wrapper only the sublevels of kind 2.
    pugi::xml_node element = doc.root().node().first_child();
    // Unlike the level loads, which get the parent and search it, a sublevel load gets the element
    // itself. The "ID" is not compared: this element is 84000010's, yet 84000020 reads it.
    CEMemFeatureSubLevelOps::load(CNVXmlNodeRef(element), edpm);
    CEMemEdpmSublevelWrapper plainWrapper(&plain), edpmWrapper(&edpm), unmappedWrapper(&unmapped);
    CEMemEdpmSublevelWrapper::load(CNVXmlNodeRef(element), plainWrapper);
    CEMemEdpmSublevelWrapper::load(CNVXmlNodeRef(element), edpmWrapper);
    EXPECT_TRUE(owner.reads.empty());
    // One read from the plain load and one from the wrapper; the wrapper around the plain sublevel
    // passed nothing on.
    EXPECT_EQ(edpmOwner.reads.size(), 2u);
    StdoutCapture missing;
    CEMemFeatureSubLevelOps::load(CNVXmlNodeRef(element), unmapped);
    CEMemEdpmSublevelWrapper::load(CNVXmlNodeRef(element), unmappedWrapper);
    EXPECT_EQ(missing.text(),
              "loading CEMemFeatureSubLevelOps. Logical Device ID for '84000030' does not exist.\n"
              "loading CEMemEdpmSublevelWrapper. Logical Device ID for '84000030' does not exist.\n");
    // The missing logical identifier stops both loads before the owner is asked to read, even
    // though a valid element was given.
    EXPECT_TRUE(stranger.reads.empty());
}

}  // namespace
