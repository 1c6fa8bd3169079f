/*
 * Parameters are turned into text and back here in two forms: named XML elements that leave out
 * default values, and tab-separated records in which only position tells the fields apart. The XML
 * tests share a fixture that starts a fresh document and a record at its defaults for each test.
 * The last test streams a group of parameters whose records go to the current values or to a
 * register, as the global gRegStreamContext says. That context must be set before a write or read
 * and put back afterwards, because it outlives the test.
 */
#include "emem/AdtParam.h"

#include <gtest/gtest.h>

#include <sstream>

#include "emem/DRegParam.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/PIDDictionary.h"
#include "emem/RegParamLeaves.h"
#include "emem/RotationParam.h"
#include "tests/support/TestSupport.h"

namespace {

std::string text(CNVXmlNodeRef node)
{
    // Raw format adds no indentation or line breaks, so whole elements can be compared as exact
    // strings.
    std::ostringstream out;
    node.node().print(out, "", pugi::format_raw);
    return out.str();
}

// A small state record as the colour corrector keeps one.
class ColorState : public CXmlStateIface {
public:
    // Each call returns the parent node, which lets the calls nest. The innermost runs first, so
    // the elements appear as gain, enable, level.
    void writeXml(CNVXmlNodeRef e) override { writeParamXML(writeParamXML(writeParamXML(e, gain), enable), level); }
    void readXml(CNVXmlNodeRef e) override { readParamXML(readParamXML(readParamXML(e, gain), enable), level); }

    std::string typeName = "RgbColorCorrectState";
    std::string version = "1";
    AdtParam<float> gain{1.0f, "Red_Gain"};
    AdtParam<bool> enable{true, "Blue_HW_Enable"};
    AdtParam<uint16_t> level{0, "Level"};
};

class StateFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The document is a process-wide instance; replacing it keeps elements of an earlier test
        // out of this one.
        CNVXmlDoc::instance().newDocument("Config");
        element = CNVXmlNodeRef(CNVXmlDoc::instance().getRoot().node().append_child("CC"));
    }
    CNVXmlNodeRef element;
    ColorState state;
};

TEST_F(StateFields, DefaultsAreNotWritten)
{
    state.writeXml(element);
    EXPECT_EQ(text(element), "<CC/>");
    // Floats are written with six significant digits, so 0.333333333 becomes 0.333333 and would
    // not read back to exactly the same value.
    state.gain.value = 0.333333333f;
    state.enable.value = false;
    state.level.value = 65535;
    state.writeXml(element);
    EXPECT_EQ(text(element), "<CC><param name=\"Red_Gain\" datatype=\"adtParam\">0.333333</param>"
                             "<param name=\"Blue_HW_Enable\" datatype=\"adtParam\">false</param>"
                             "<param name=\"Level\" datatype=\"adtParam\">65535</param></CC>");

    testsupport::StdoutCapture capture;
    // gain still differs from its default here, so there is something to write; with a null node
    // the failure is a console line that names the parameter.
    writeParamXML(CNVXmlNodeRef(), state.gain);
    EXPECT_EQ(capture.text(), "error writing paramNode - Red_Gain\n");
}

TEST_F(StateFields, LoadRules)
{
    struct Case {
        const char* what;
        const char* xml;
        float gain;
        bool enable;
        uint16_t level;
    };
    // Text that does not parse or does not fit gives the default, not the nearest limit: 65536 for
    // the 16-bit field reads as 0, not 65535.
    const Case cases[] = {
        {"missing elements", "", 1.0f, true, 0},
        {"false over a default of true", "<param name=\"Blue_HW_Enable\" datatype=\"adtParam\">false</param>", 1.0f,
         false, 0},
        {"first duplicate wins", "<param name=\"Level\">7</param><param name=\"Level\">8</param>", 1.0f, true, 7},
        {"other datatype read all the same", "<param name=\"Red_Gain\" datatype=\"Float\">2.5e-1</param>", 0.25f,
         true, 0},
        {"garbage", "<param name=\"Red_Gain\">x</param><param name=\"Blue_HW_Enable\">1</param>"
                    "<param name=\"Level\">-1</param>",
         1.0f, true, 0},
        {"beyond 16 bits", "<param name=\"Level\">65536</param>", 1.0f, true, 0},
        {"beyond float", "<param name=\"Red_Gain\">1e999</param>", 1.0f, true, 0},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string((std::string("<CC>") + c.xml + "</CC>").c_str())) << c.what;
        // These values differ from the defaults 1, true and 0. A read that merely skipped a
        // missing element would leave 9 behind and fail the checks.
        state.gain.value = 9.0f;
        state.enable.value = false;
        state.level.value = 9;
        state.readXml(CNVXmlNodeRef(doc.child("CC")));
        EXPECT_EQ(state.gain.value, c.gain) << c.what;
        EXPECT_EQ(state.enable.value, c.enable) << c.what;
        EXPECT_EQ(state.level.value, c.level) << c.what;
    }
    state.level.value = 9;
    // A null node counts as one with no elements: level goes from 9 back to 0.
    state.readXml(CNVXmlNodeRef());
    EXPECT_EQ(state.level.value, 0);
}

// The 32-bit field as the panel profiles and the cue records keep
// identifiers: unsigned decimal both ways; a text that is no such number,
// or an element whose first child is not text, reads as the default.
TEST_F(StateFields, UnsignedWordsRoundTripAndWhatReadsAsTheDefault)
{
    AdtParam<uint32_t> bus{0u, "ActiveMachineControlBusID"};
    writeParamXML(element, bus);
    EXPECT_EQ(text(element), "<CC/>");
    // The largest 32-bit value, which a signed conversion on either side would not carry.
    bus.value = 4294967295u;
    writeParamXML(element, bus);
    EXPECT_EQ(text(element), "<CC><param name=\"ActiveMachineControlBusID\" datatype=\"adtParam\">4294967295</param></CC>");
    bus.value = 1;
    readParamXML(element, bus);
    EXPECT_EQ(bus.value, 4294967295u);

    // Surrounding blanks are accepted, and -1 gives 0 instead of wrapping to 4294967295. In the
    // last row the text 5 comes before the child element, so it is still found.
    const struct {
        const char* xml;
        uint32_t value;
    } cases[] = {
        {"67108883", 67108883u}, {" 12 ", 12u},  {"-1", 0u},          {"4294967296", 0u},
        {"x", 0u},               {"", 0u},       {"<b>5</b>", 0u},    {"5<b/>", 5u},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        const std::string xml = std::string("<CC><param name=\"ActiveMachineControlBusID\">") + c.xml + "</param></CC>";
        ASSERT_TRUE(doc.load_string(xml.c_str())) << c.xml;
        // 9 is neither the default nor an expected result, so a value left over from before the
        // read shows up.
        bus.value = 9;
        readParamXML(CNVXmlNodeRef(doc.child("CC")), bus);
        EXPECT_EQ(bus.value, c.value) << c.xml;
    }
}

TEST_F(StateFields, RecordStreamsAsTabSeparatedValues)
{
    state.gain.value = 0.5f;
    state.enable.value = false;
    state.level.value = 300;
    std::ostringstream out;
    out << toString(state.gain.value) << '\t' << toString(state.enable.value) << '\t' << toString(state.level.value);
    EXPECT_EQ(out.str(), "0.5\tfalse\t300");

    ColorState copy;
    std::istringstream in(out.str());
    in >> std::boolalpha;
    // Fields are taken innermost first, in the order they were written. A stream expects 0 or 1
    // for a bool unless boolalpha is set, hence the flag above.
    readFromStream(readFromStream(readFromStream(in, copy.gain.value), copy.enable.value), copy.level.value);
    // Reaching the end of the text after 300 sets only the end flag, so the stream still tests
    // true.
    EXPECT_TRUE(in);
    EXPECT_EQ(copy.gain.value, 0.5f);
    EXPECT_FALSE(copy.enable.value);
    EXPECT_EQ(copy.level.value, 300);
}

// A feature's parameters of several families, streamed in a fixed order.
struct Feature {
    Feature()
    {
        shade.attach(holder);
        hold.attach(holder);
        pos.attach(holder);
        spin.attach(holder);
    }
    std::string write()
    {
        std::ostringstream out;
        writeParamValue(out, size) << '\t';
        writeParamValue(out, shade) << '\t';
        writeParamValue(out, hold) << '\t';
        writeParamValue(out, pos) << '\t';
        writeParamValue(out, spin);
        return out.str();
    }
    // The nesting reads size first and spin last, matching write(); changing one order without the
    // other would put values into the wrong parameters.
    void read(const std::string& state)
    {
        std::istringstream in(state);
        readParamValue(readParamValue(readParamValue(readParamValue(readParamValue(in, size), shade), hold), pos),
                       spin);
    }

    // Declared ahead of the parameters attached to it, so it is constructed before them and
    // destroyed after them.
    CEMemPageStore holder;
    CRegParamTemplate<int16_t> size{kPIDBorderlineSize, false, 5, -10, 100};
    CRegParamLinkedTemplate<int16_t> shade{kPIDBorderlineKeyBorderType, false, 0, -100, 100};
    CRegParamLinkedTemplate<bool> hold{kPIDPathHoldOn, false, true};
    CDRegIntrpParamTemplate<float> pos{kPIDWipePositionerHoriz, false, 0.0f, -4.0f, 4.0f, 0.0f, -16.0f, 16.0f};
    CRegParamTemplate<CVector4> spin{kPIDWipeRotationAngle, false, CVector4()};
};

TEST(ParamStreaming, FeatureStateRoundTripsThroughTheStreamingRecord)
{
    Feature a;
    a.size.set(-7);
    a.shade.set(42);
    a.hold.set(false);
    a.pos.set(1.5f);
    a.spin.set(CVector4(0, 0, 1, 0));

    // With mLive set, the record carries the current values and the read changes only those.
    gRegStreamContext.mLive = 1;
    const std::string state = a.write();
    // Five parameters give eight fields, because the vector takes four of them.
    EXPECT_EQ(state, "-7\t42\tfalse\t1.5\t0\t0\t1\t0");
    Feature b;
    b.read(state);
    gRegStreamContext.mLive = 0;

    EXPECT_EQ(b.size.get(), -7);
    EXPECT_EQ(b.shade.get(), 42);
    EXPECT_FALSE(b.hold.get());
    EXPECT_EQ(b.pos.get(), 1.5f);
    EXPECT_EQ(b.spin.get().z, 1.0f);
    EXPECT_EQ(b.spin.get().w, 0.0f);
    // Registers were not touched.
    EXPECT_EQ(b.size.registerValue(CEMemReg{kRegNone, 0}), 5);
    // Nothing was stored in register 3, so it answers the default true although the current value
    // is now false.
    EXPECT_TRUE(b.hold.registerValue(CEMemReg{3, 0}));

    // Then the same record names the scratch register.
    gRegStreamContext.set(kRegScratch, 0, 0);
    Feature c;
    // The sets on a changed its current values only. Its scratch register still holds defaults, so
    // shade travels as 0 and not as 42.
    c.read(a.write());
    EXPECT_EQ(c.shade.registerValue(gEMemRegScratch), 0);
    c.read("1\t2\ttrue\t3\t0\t0\t0\t1");
    EXPECT_EQ(c.size.registerValue(gEMemRegScratch), 1);
    EXPECT_EQ(c.shade.registerValue(gEMemRegScratch), 2);
    EXPECT_EQ(c.pos.registerValue(gEMemRegScratch), 3.0f);
    gRegStreamContext = CRegisterTarget();
}

}  // namespace
