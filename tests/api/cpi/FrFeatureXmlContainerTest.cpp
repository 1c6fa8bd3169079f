/*
 * Checks that a container of parameters can be saved to XML and loaded again, together with the
 * document class underneath. A small profile class writes its values as an element chosen by type
 * name and id, and reads back only the element that matches both. Loading is forgiving: a missing
 * element or unreadable number leaves the current value in place. The document is one shared
 * object, so each test that uses it starts its own document before it looks at the root.
 */
#include "api/cpi/FrFeatureXmlContainer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "api/cpi/NumberText.h"
#include "api/cpi/ParamTypes.h"
#include "tests/support/TestSupport.h"

namespace {

const CDeviceID kProfileDID(0x02000000u);

// A stored container as the configuration objects are: parameters
// registered in its registry, saved under <TypeName id="..."> as "param"
// elements and a simple text element.
class CTestProfile : public CFrFeatureXmlContainer {
public:
    explicit CTestProfile(const std::string& id) : CFrFeatureXmlContainer(kProfileDID, CFrameID(), "TestProfile", id)
    {
        mName = "CTestProfile";
        // The registry receives the addresses of member objects, so a profile must not be copied
        // or moved once built. The members have default initializers and therefore exist before
        // this body runs.
        for (CParamInt16& p : mParams) mObjMap.registerObj(mDID, &p, this);
    }

    void writeXml(CNVXmlNodeRef element) override
    {
        if (element.isNull()) return;
        // Appends without looking for an earlier element, so saving twice under one parent leaves
        // two with the same id, and loading would find the first.
        pugi::xml_node node = element.node().append_child(mTypeName.c_str());
        node.append_attribute("id").set_value(mIDText.c_str());
        CNVXmlNodeRef self(node);
        for (CParamInt16& p : mParams) {
            ParamBasicXML xml{"param", p.getParamName(), toDecimalString(p.get()), "Int16", {}};
            xmlWriteParamNode(self, xml);
        }
        NVXmlTextElement label{"Label", mLabel, false};
        CNVXmlDoc::instance().writeSimpleString(self, label);
    }

    void readXml(CNVXmlNodeRef element) override
    {
        if (element.isNull()) return;
        // The search needs both the element name and the id to match. When nothing does, the null
        // check below returns with every value untouched.
        CNVXmlNodeRef self(element.node().find_child_by_attribute(mTypeName.c_str(), "id", mIDText.c_str()));
        if (self.isNull()) return;
        for (CParamInt16& p : mParams) {
            ParamBasicXML xml{"param", p.getParamName(), "", "", {}};
            xmlReadParamNode(self, xml);
            if (xml.node.isNull()) continue;
            // strtol sets errno on overflow but does not clear it, so an old error would make a
            // good number look bad.
            errno = 0;
            char* end = nullptr;
            const long v = std::strtol(xml.value.c_str(), &end, 10);
            // Rejects text with no digits, text with anything after the number, and numbers too
            // large for a long.
            if (end == xml.value.c_str() || *end != '\0' || errno != 0) continue;  // keeps the value
            // Clamps before the cast, since a plain cast of 40000 would wrap to -25536 instead of
            // stopping at 32767.
            p.set(static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)));
        }
        NVXmlTextElement label{"Label", "", false};
        // The label is replaced only when the element was read, so a file without one keeps the
        // present text.
        if (CNVXmlDoc::instance().readSimpleString(self, label)) mLabel = label.text;
    }

    CParamInt16 mParams[2] = {CParamInt16(4000, false, 0, -100, 100), CParamInt16(4001, false, 5, 0, 1000)};
    std::string mLabel = "none";
};

TEST(FrFeatureXmlContainer, IdTextAndEmptyXmlOperations)
{
    const std::string empty;
    CFrFeatureXmlContainer hex(CDeviceID(255u), CFrameID(), "SystemConfig", empty);
    CFrFeatureXmlContainer named(CDeviceID(0x0A000012u), CFrameID(CFrameID(), 3), "SystemConfig", "SysConfig");
    EXPECT_EQ(hex.getIDText(), "ff");
    EXPECT_EQ(named.getIDText(), "SysConfig");
    EXPECT_EQ(named.getTypeName(), "SystemConfig");
    EXPECT_EQ(named.getTierDepth(), 2);
    EXPECT_EQ(named.getObjMap().objectCount(), 0u);

    CNVXmlDoc::instance().newDocument("NVData");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    hex.writeXml(root);
    hex.readXml(root);
    EXPECT_FALSE(root.node().first_child());
}

TEST(FrFeatureXmlContainer, SaveAndLoadRoundTrip)
{
    testsupport::TempDrive drive;
    CNVXmlDoc& doc = CNVXmlDoc::instance();

    // Values reach the parameters through the container's set handler.
    CTestProfile saved("Profile1");
    CPISetData data;
    data.mPID = 4000;
    data.mSetCommand = kSetCmdAbs;
    data.setInt16(-42);
    CFrameMsg msg;
    msg.mTargetDID = kProfileDID;
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &data;
    ASSERT_EQ(saved.setParamValue(msg), kIOCSuccess);
    saved.mParams[1].set(777);
    saved.mLabel = "Studio A";

    doc.newDocument("NVData");
    saved.writeXml(doc.getRoot());
    ASSERT_TRUE(doc.save("C:\\profile.xml"));

    // Replaces the document in memory, so the values checked below can only have come from the
    // file.
    doc.newDocument("Empty");
    ASSERT_TRUE(doc.load("C:\\profile.xml"));
    CTestProfile loaded("Profile1");
    CTestProfile stranger("Profile2");
    loaded.readXml(doc.getRoot());
    stranger.readXml(doc.getRoot());
    EXPECT_EQ(loaded.mParams[0].get(), -42);
    EXPECT_EQ(loaded.mParams[1].get(), 777);
    EXPECT_EQ(loaded.mLabel, "Studio A");
    EXPECT_EQ(stranger.mParams[0].get(), 0);
    EXPECT_EQ(stranger.mLabel, "none");

    // Element order does not matter on load; a bad value keeps the current.
    drive.write("edited.xml",
                "<NVData><TestProfile id=\"Profile1\"><Label>B</Label>"
                "<param name=\"BorderlineKeyBorderType\" datatype=\"Int16\">12</param>"
                "<param name=\"BorderlineSize\" datatype=\"Int16\">abc</param></TestProfile></NVData>");
    ASSERT_TRUE(doc.load("C:\\edited.xml"));
    loaded.readXml(doc.getRoot());
    EXPECT_EQ(loaded.mParams[0].get(), -42);
    EXPECT_EQ(loaded.mParams[1].get(), 12);
    EXPECT_EQ(loaded.mLabel, "B");
}

// One file is malformed and the other does not exist. Both loads fail, and the root still carries
// the name given before them.
TEST(NVXmlDoc, BadFilesKeepTheDocument)
{
    testsupport::TempDrive drive;
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("Kept");
    drive.write("bad.xml", "<NVData><unclosed>");
    testsupport::StdoutCapture capture;
    EXPECT_FALSE(doc.load("C:\\bad.xml"));
    EXPECT_FALSE(doc.load("C:\\missing.xml"));
    const std::string out = capture.text();
    EXPECT_NE(out.find("CNVXmlDoc: cannot load C:\\bad.xml"), std::string::npos) << out;
    EXPECT_STREQ(doc.getRoot().node().name(), "Kept");
}

TEST(NVXmlDoc, ParamNodeWithoutRootOrParent)
{
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("NVData");
    ParamBasicXML xml{"param", "Gain", "1", "Int16", {}};
    testsupport::StdoutCapture capture;
    CNVXmlNodeRef parent = xmlWriteParamNode(CNVXmlNodeRef(), xml);
    EXPECT_TRUE(parent.isNull());
    EXPECT_TRUE(xml.node.isNull());
    xmlReadParamNode(CNVXmlNodeRef(), xml);
    EXPECT_TRUE(xml.node.isNull());
    // The done flag starts as true, so the check below proves that a failed write clears it.
    NVXmlTextElement text{"Label", "x", true};
    EXPECT_FALSE(doc.writeSimpleString(CNVXmlNodeRef(), text));
    EXPECT_FALSE(text.done);
    // One line in all: the failed parameter write reports itself, while the read and the text
    // write without a parent stay silent.
    EXPECT_EQ(capture.text(), "error writing paramNode - Gain\n");

    xmlWriteParamNode(doc.getRoot(), xml);
    ASSERT_FALSE(xml.node.isNull());
    // The writer's handle is the element's text.
    EXPECT_STREQ(xml.node.node().value(), "1");
    // The handle refers to the text inside the element, so the attributes are reached through its
    // parent.
    EXPECT_STREQ(xml.node.node().parent().attribute("datatype").value(), "Int16");
    EXPECT_STREQ(xml.node.node().parent().first_attribute().name(), "name");
}

}  // namespace
