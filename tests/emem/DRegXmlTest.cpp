/*
 * Parameters are saved to and loaded from XML elements here, and the results are checked as exact
 * text, stored values and console output. For the two-range parameter, the global gRegisterTarget
 * must name the register before a save or load; the working buffer then gives a pair of numbers,
 * another register a single one. The fixture resets that target after each test. The last test
 * covers a plain named number, which needs no register.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "emem/DRegParam.h"
#include "api/cpi/PIDDictionary.h"
#include "emem/RegParamXml.h"
#include "api/cpi/SimpleParamXml.h"
#include "tests/support/TestSupport.h"

namespace {

std::string text(pugi::xml_node node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// The two ranges have different defaults, 4 and 16, so the tables can be told apart after a reset.
class Crop : public CDRegIntrpParamTemplate<float> {
public:
    Crop() : CDRegIntrpParamTemplate<float>(kPIDBoxGenHorzPositioner, false, 4.0f, -4.0f, 4.0f, 16.0f, -16.0f, 16.0f)
    {
        mValueType = kParamTypeFloat;
    }
};

class DRegXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        crop.attach(holder);
        CNVXmlDoc::instance().newDocument("EMem");
        element = CNVXmlNodeRef(CNVXmlDoc::instance().getRoot().node().append_child("F"));
    }
    void TearDown() override { gRegisterTarget = CRegisterTarget(); }
    CNVXmlNodeRef root() { return element; }
    // Reads either table directly, whichever one is selected at the moment.
    float table(bool b) { return crop.tableRecord(gEMemRegWorkingBuffer, b).mValue; }

    CNVXmlNodeRef element;
    CEMemPageStore holder;
    Crop crop;
};

TEST_F(DRegXml, WorkingBufferRoundTrip)
{
    gRegisterTarget.set(kRegWorkingBuffer, 0, 0);
    saveRegParam<CDRegIntrpTag>(root(), crop);
    EXPECT_EQ(text(root().node()), "<F/>");  // both tables at their defaults
    // Only the selected table moves from 4 to 2, yet the element holds both numbers: one table off
    // its default is enough to write the pair.
    crop.setRegisterValue(gEMemRegWorkingBuffer, 2.0f);
    saveRegParam<CDRegIntrpTag>(root(), crop);
    EXPECT_EQ(text(root().node()), "<F><DRegIntrp name=\"BoxGenHorzPositioner\" datatype=\"Float\">2\t16</DRegIntrp></F>");

    crop.setWorkingBufferToDefault();
    // Selecting the second table and spoiling it with -7.5 shows that a load fills both tables,
    // not just the selected one.
    crop.selectWorkingBufferTable(true);
    crop.setRegisterValue(gEMemRegWorkingBuffer, -7.5f);
    loadRegParam<CDRegIntrpTag>(root(), crop);
    EXPECT_EQ(table(false), 2.0f);
    EXPECT_EQ(table(true), 16.0f);

    // No element: both tables back to their defaults.
    crop.setRegisterValue(gEMemRegWorkingBuffer, 1.0f);
    pugi::xml_document empty;
    empty.load_string("<F/>");
    loadRegParam<CDRegIntrpTag>(CNVXmlNodeRef(empty.child("F")), crop);
    EXPECT_EQ(table(false), 4.0f);
    EXPECT_EQ(table(true), 16.0f);
}

TEST_F(DRegXml, BadTextsLoadAsTheDefault)
{
    struct Case {
        uint16_t reg;
        const char* value;
        float a;
        // Compared only in the working buffer rows; register 7 has a single value, held in a.
        float b;
        const char* output;
    };
    // A number out of range is replaced alone and reported, so 1e9 becomes 4 while the 6 beside it
    // is kept. A wrong count or an unreadable number drops the whole text silently, and both
    // tables get their defaults.
    const Case cases[] = {
        {7, "20", 4.0f, 0, "PID 4049 Outranger 20->4\n"},
        {7, "-1.5", -1.5f, 0, ""},
        {7, "garbage", 4.0f, 0, ""},
        {kRegWorkingBuffer, "1.5\t6", 1.5f, 6.0f, ""},
        {kRegWorkingBuffer, "1.5", 4.0f, 16.0f, ""},
        {kRegWorkingBuffer, "1.5 6 7", 4.0f, 16.0f, ""},
        {kRegWorkingBuffer, "nan\t6", 4.0f, 16.0f, ""},
        {kRegWorkingBuffer, "1e9\t6", 4.0f, 6.0f, "PID 4049 Outranger 1e+09->4\n"},
    };
    for (const Case& c : cases) {
        pugi::xml_document d;
        ASSERT_TRUE(d.load_string(
            (std::string("<F><DRegIntrp name=\"BoxGenHorzPositioner\">") + c.value + "</DRegIntrp></F>").c_str()));
        gRegisterTarget.set(c.reg, 0, 0);
        crop.setRegisterValue(CEMemReg{7, 0}, 0.0f);
        // This clears the selected table only. The second one still holds 6 from the row before
        // when the lone 1.5 is loaded, so the 16 expected there is a real fallback.
        crop.setRegisterValue(gEMemRegWorkingBuffer, 0.0f);
        testsupport::StdoutCapture capture;
        loadRegParam<CDRegIntrpTag>(CNVXmlNodeRef(d.child("F")), crop);
        EXPECT_EQ(capture.text(), c.output) << c.value;
        if (c.reg == kRegWorkingBuffer) {
            EXPECT_EQ(table(false), c.a) << c.value;
            EXPECT_EQ(table(true), c.b) << c.value;
        } else {
            EXPECT_EQ(crop.registerValue(CEMemReg{7, 0}), c.a) << c.value;
        }
    }
}

TEST(SimpleParamXml, WritesAndReadsOneNumber)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<F/>"));
    CNVXmlNodeRef parent(doc.child("F"));
    SimpleParamXML alias("aliasID", 250);
    // The write hands back the parent, not the new element, so that calls can be chained.
    EXPECT_EQ(writeSimpleParamXML(parent, alias).node(), parent.node());
    EXPECT_TRUE(alias.done);
    EXPECT_EQ(text(doc.child("F")), "<F><aliasID>250</aliasID></F>");

    SimpleParamXML back("aliasID", 7);
    readSimpleParamXML(parent, back);
    EXPECT_EQ(back.value, 250);
    EXPECT_FALSE(back.node.isNull());
    // Without a matching element the value stays as constructed, here 7.
    SimpleParamXML missing("index", 7);
    readSimpleParamXML(parent, missing);
    EXPECT_EQ(missing.value, 7);

    testsupport::StdoutCapture capture;
    // The failed inner write returns a null node, so the outer one fails as well and the message
    // appears twice. done, true since the first write, turns false again.
    CNVXmlNodeRef none = writeSimpleParamXML(writeSimpleParamXML(CNVXmlNodeRef(), alias), alias);
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(alias.done);
    EXPECT_EQ(capture.text(), "error writing SimpleParamXML - aliasID\nerror writing SimpleParamXML - aliasID\n");
}

}  // namespace
