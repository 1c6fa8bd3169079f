/*
 * Saves register parameters as XML elements and loads them back, checking the exact text, the
 * values and the messages printed. Which register, page and keyframe take part comes from
 * gRegisterTarget, which each thread has for itself and which must be set before a save or load.
 * Saving skips values equal to the default, so loading has to turn a missing element back into the
 * default. Loading finds an element by tag and name, and text it cannot use also gives the
 * default.
 */
#include "emem/RegParamXml.h"

#include <gtest/gtest.h>

#include "tests/emem/EMemPageSupport.h"

#include <atomic>
#include <sstream>
#include <string>
#include <thread>

#include "api/cpi/PIDDictionary.h"
#include "tests/api/cpi/TestRegParams.h"
#include "tests/support/TestSupport.h"

namespace {

using testreg::RegBool;
using testreg::RegFloat;
using testreg::RegShort;
using testreg::RegU16;

CEMemReg reg(uint16_t r, uint16_t page = 0) { return CEMemReg{r, page}; }

std::string text(CNVXmlNodeRef node)
{
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, so the result can be compared with a one-line
    // string.
    node.node().print(out, "", pugi::format_raw);
    return out.str();
}

// A feature's parameters in one sublevel, saved under one element.
struct Feature {
    // First member, so the store is still alive while the parameters attached to it are destroyed.
    CEMemPageStore holder;
    // Keeps its register values itself, which is why the constructor attaches the other five and
    // not this one.
    RegShort level;
    RegU16 border;
    RegBool hold;
    RegFloat opacity{kPIDBorderlineOpacity, 0.0f, 10.0f};
    RegFloat angle{kPIDBorderlineAngle, -1e7f, 1e7f};
    RegFloat untouched{kPIDPathTension, 0.0f, 1.0f};

    Feature()
    {
        border.attach(holder);
        hold.attach(holder);
        opacity.attach(holder);
        angle.attach(holder);
        untouched.attach(holder);
    }
    void save(CNVXmlNodeRef element)
    {
        loadOrSave(element, true);
    }
    void load(CNVXmlNodeRef element) { loadOrSave(element, false); }

private:
    void loadOrSave(CNVXmlNodeRef e, bool saving)
    {
        if (saving) {
            // Each call returns the element to continue with, so the innermost runs first: level
            // is written first, untouched last. The expected texts depend on this order.
            saveRegParam<CRegParamTag>(
                saveRegParam<CRegParamTag>(
                    saveRegParam<CRegParamTag>(
                        saveRegParam<CRegParamTag>(
                            saveRegParam<CRegParamTag>(saveRegParam<CRegHdrTag>(e, level), border), hold),
                        opacity),
                    angle),
                untouched);
        } else {
            // The reverse of the saving order, which does no harm because elements are looked up
            // by tag and name and not by position.
            loadRegParam<CRegParamTag>(e, untouched);
            loadRegParam<CRegParamTag>(e, angle);
            loadRegParam<CRegParamTag>(e, opacity);
            loadRegParam<CRegParamTag>(e, hold);
            loadRegParam<CRegParamTag>(e, border);
            loadRegParam<CRegHdrTag>(e, level);
        }
    }
};

class RegXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRegisterTarget.set(3, 0, 0);
        gRegisterTarget.mKeyframe = 1;
        CNVXmlDoc::instance().newDocument("EMem");
        // The handle points into the shared document and stops being usable once that document is
        // replaced.
        element = CNVXmlNodeRef(CNVXmlDoc::instance().getRoot().node().append_child("ChromaKeyer"));
    }
    // The target outlives the fixture, so it is reset here to keep register 3 from leaking into
    // later tests.
    void TearDown() override { gRegisterTarget = CRegisterTarget(); }

    void fill()
    {
        // Five values that differ from their defaults, for instance 400 against 3 and false
        // against true. untouched is left alone so that tests can watch a default being skipped.
        f.level.setRegisterValue(reg(3), -5);
        f.border.setRegisterValue(reg(3), 400);
        f.hold.setRegisterValue(reg(3), false);
        f.opacity.setRegisterValue(reg(3), 0.1f);
        f.angle.setRegisterValue(reg(3), 1234567.0f);
    }

    Feature f;
    CNVXmlNodeRef element;
};

TEST_F(RegXml, WritesOnlyValuesOtherThanTheDefault)
{
    // Everything still holds its default, so the element stays empty and the second save below can
    // reuse it without producing duplicates.
    f.save(element);
    EXPECT_EQ(text(element), "<ChromaKeyer/>");
    fill();
    f.save(element);
    EXPECT_EQ(text(element),
              "<ChromaKeyer>"
              "<RegHdr name=\"BorderlineSize\" datatype=\"Int16\">-5</RegHdr>"
              "<RegParam name=\"BorderlineKeyBorderType\" datatype=\"UInt16\">400</RegParam>"
              "<RegParam name=\"PathHoldOn\" datatype=\"Bool\">false</RegParam>"
              "<RegParam name=\"BorderlineOpacity\" datatype=\"Float\">0.1</RegParam>"
              "<RegParam name=\"BorderlineAngle\" datatype=\"Float\">1.23457e+06</RegParam>"
              "</ChromaKeyer>");
}

TEST_F(RegXml, RoundTripThroughDriveC)
{
    testsupport::TempDrive drive;
    fill();
    f.untouched.setRegisterValue(reg(4), 0.75f);  // another register: not saved
    f.save(element);
    ASSERT_TRUE(CNVXmlDoc::instance().save("C:\\emem.xml"));

    Feature loaded;
    // Starting values that differ from the expected ones, so the load has to act on both: 99 is
    // replaced by -5 from the file, and 0.25 by the default 0.5 because no element was saved.
    loaded.level.setRegisterValue(reg(3), 99);
    loaded.untouched.setRegisterValue(reg(3), 0.25f);
    // Throws the saved tree away, so what is loaded next can only come from the file.
    CNVXmlDoc::instance().newDocument("Other");
    ASSERT_TRUE(CNVXmlDoc::instance().load("C:\\emem.xml"));
    loaded.load(CNVXmlNodeRef(CNVXmlDoc::instance().getRoot().node().child("ChromaKeyer")));

    EXPECT_EQ(loaded.level.registerValue(reg(3)), -5);
    EXPECT_EQ(loaded.border.registerValue(reg(3)), 400);
    EXPECT_FALSE(loaded.hold.registerValue(reg(3)));
    EXPECT_EQ(loaded.opacity.registerValue(reg(3)), 0.1f);
    EXPECT_EQ(loaded.angle.registerValue(reg(3)), 1234570.0f);  // six significant digits
    EXPECT_EQ(loaded.untouched.registerValue(reg(3)), 0.5f);    // not in the file: the default
    EXPECT_EQ(loaded.untouched.registerValue(reg(4)), 0.5f);
}

struct LoadCase {
    const char* what;
    const char* xml;
    int16_t expected;
    const char* output;
};

TEST_F(RegXml, BadElementsLoadAsTheDefault)
{
    // A value out of range becomes the default, not the nearest limit: 200 gives 5. The message
    // shows 70000 whole, so the check comes before narrowing to 16 bits, which would have left
    // 4464. Text that is only partly a number, such as 12abc, is refused altogether and without a
    // message.
    const LoadCase cases[] = {
        {"value", R"(<RegHdr name="BorderlineSize" datatype="Int16">-7</RegHdr>)", -7, ""},
        {"wrong tag", R"(<RegParam name="BorderlineSize" datatype="Int16">7</RegParam>)", 5, ""},
        {"datatype ignored", R"(<RegHdr name="BorderlineSize" datatype="Float">9</RegHdr>)", 9, ""},
        {"first wins", R"(<RegHdr name="BorderlineSize">7</RegHdr><RegHdr name="BorderlineSize">8</RegHdr>)", 7,
         ""},
        {"out of range", R"(<RegHdr name="BorderlineSize">200</RegHdr>)", 5, "PID 4000 Outranger 200->5\n"},
        {"beyond 16 bits", R"(<RegHdr name="BorderlineSize">70000</RegHdr>)", 5, "PID 4000 Outranger 70000->5\n"},
        {"not a number", R"(<RegHdr name="BorderlineSize">abc</RegHdr>)", 5, ""},
        {"trailing text", R"(<RegHdr name="BorderlineSize">12abc</RegHdr>)", 5, ""},
        {"empty", R"(<RegHdr name="BorderlineSize" datatype="Int16"/>)", 5, ""},
        {"other name", R"(<RegHdr name="BorderlineSizes">7</RegHdr>)", 5, ""},
    };
    for (const LoadCase& c : cases) {
        pugi::xml_document doc;
        // The wrapper gives each sample a single root, which the case with two sibling elements
        // needs.
        ASSERT_TRUE(doc.load_string((std::string("<F>") + c.xml + "</F>").c_str())) << c.what;
        // 50 is not the expected result of any case, so a load that did nothing would fail.
        f.level.setRegisterValue(reg(3), 50);
        testsupport::StdoutCapture capture;
        loadRegParam<CRegHdrTag>(CNVXmlNodeRef(doc.child("F")), f.level);
        EXPECT_EQ(capture.text(), c.output) << c.what;
        EXPECT_EQ(f.level.registerValue(reg(3)), c.expected) << c.what;
    }
    f.level.setRegisterValue(reg(3), 50);
    // An empty node is treated like a missing element.
    loadRegParam<CRegHdrTag>(CNVXmlNodeRef(), f.level);
    EXPECT_EQ(f.level.registerValue(reg(3)), 5);
}

TEST_F(RegXml, OtherKindsReadTheirOwnTexts)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<F><RegParam name=\"BorderlineKeyBorderType\">-1</RegParam>"
                                "<RegParam name=\"PathHoldOn\">1</RegParam>"
                                "<RegParam name=\"BorderlineOpacity\">1.5e+000</RegParam>"
                                "<RegParam name=\"BorderlineAngle\">nan</RegParam></F>"));
    f.border.setRegisterValue(reg(3), 7);
    // Preset to false because the default is true; otherwise the refused text could not be told
    // from an untouched value.
    f.hold.setRegisterValue(reg(3), false);
    f.angle.setRegisterValue(reg(3), 2.0f);
    testsupport::StdoutCapture capture;
    f.load(CNVXmlNodeRef(doc.child("F")));
    // Only the -1 for the unsigned value is reported. The unusable bool and nan texts fall back to
    // their defaults silently.
    EXPECT_EQ(capture.text(), "PID 4001 Outranger -1->3\n");
    EXPECT_EQ(f.border.registerValue(reg(3)), 3);
    EXPECT_TRUE(f.hold.registerValue(reg(3)));  // "1" is not a bool text
    EXPECT_EQ(f.opacity.registerValue(reg(3)), 1.5f);
    EXPECT_EQ(f.angle.registerValue(reg(3)), 0.5f);
}

TEST_F(RegXml, SelfStoredValuesGoIntoEveryKeyframeAndLoadFromKeyframeOne)
{
    givePages(f.holder, 3, 2);
    fill();
    // fill() wrote page 0 only. On page 1 opacity is therefore the one page-stored value that
    // differs from its default, and the only one of them saved below.
    f.opacity.setRegisterValue(reg(3, 1), 2.0f);
    gRegisterTarget.set(3, 1, 0);
    gRegisterTarget.mKeyframe = 2;
    f.save(element);
    // Page 1 of the page-stored values; the self-stored one in every keyframe.
    EXPECT_EQ(text(element), "<ChromaKeyer><RegHdr name=\"BorderlineSize\" datatype=\"Int16\">-5</RegHdr>"
                             "<RegParam name=\"BorderlineOpacity\" datatype=\"Float\">2</RegParam></ChromaKeyer>");
    f.load(element);
    EXPECT_EQ(f.level.registerValue(reg(3)), -5);
    EXPECT_EQ(f.opacity.registerValue(reg(3, 1)), 2.0f);
    EXPECT_EQ(f.border.registerValue(reg(3, 1)), 3);

    // A file that holds it in keyframe 1 alone: the later keyframe leaves it.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<F/>"));
    // The element is empty, but the target still names keyframe 2, so the self-stored value is
    // left at -5. Resetting it here would wipe what keyframe 1 had loaded, as the same call with
    // keyframe 1 shows.
    f.load(CNVXmlNodeRef(doc.child("F")));
    EXPECT_EQ(f.level.registerValue(reg(3)), -5);
    gRegisterTarget.mKeyframe = 1;
    f.load(CNVXmlNodeRef(doc.child("F")));
    EXPECT_EQ(f.level.registerValue(reg(3)), f.level.getFactoryDefault());

    // Any other mode: neither written nor counted as a value.
    f.level.setRegisterValue(reg(3), -5);
    gRegisterTarget.mMode = 2;
    // The register still holds -5, yet the answer is true, because a self-stored value takes part
    // in mode 1 only.
    EXPECT_TRUE(f.level.isRegisterDefault());
    gRegisterTarget.mMode = 1;
}

TEST_F(RegXml, WriteFailureIsReportedAndSavingGoesOn)
{
    fill();
    testsupport::StdoutCapture capture;
    // Nothing can be appended to an empty node, so each of the five changed values prints its own
    // message and the chain carries on. untouched is at its default, is never written and so
    // prints nothing.
    f.save(CNVXmlNodeRef());
    EXPECT_EQ(capture.text(),
              "error writing paramNode - BorderlineSize\n"
              "error writing paramNode - BorderlineKeyBorderType\n"
              "error writing paramNode - PathHoldOn\n"
              "error writing paramNode - BorderlineOpacity\n"
              "error writing paramNode - BorderlineAngle\n");
}

}  // namespace

namespace {

// Two save passes at once (a file pass and a copy/swap pass): each thread's
// register target is its own, so neither pass writes the other's register.
TEST(RegXmlThreads, SavePassesOnTwoThreadsKeepTheirTargets)
{
    CNVXmlDoc::instance().newDocument("EMem");
    std::atomic<int> ready{0};
    // Failures are handed back as text, one string per thread, and are read only after both joins,
    // so the strings need no lock.
    auto pass = [&ready](uint16_t r, int16_t level, float opacity, std::string& failure) {
        Feature f;
        f.level.setRegisterValue(reg(r), level);
        f.opacity.setRegisterValue(reg(r), opacity);
        std::ostringstream want;
        want << "<ChromaKeyer><RegHdr name=\"BorderlineSize\" datatype=\"Int16\">" << level
             << "</RegHdr><RegParam name=\"BorderlineOpacity\" datatype=\"Float\">" << opacity
             << "</RegParam></ChromaKeyer>";
        ready.fetch_add(1);
        // Holds each thread until both have finished their setup, so that the two loops really
        // overlap.
        while (ready.load() < 2) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 300 && failure.empty(); ++i) {
            gRegisterTarget = CRegisterTarget();
            gRegisterTarget.set(r, 0, 0);
            // A document of its own for each round, so the threads share no XML tree and the
            // expected text starts from an empty element.
            pugi::xml_document doc;
            CNVXmlNodeRef element(doc.append_child("ChromaKeyer"));
            f.save(element);
            if (text(element) != want.str()) {
                failure = text(element);
            }
            // Cleared so that the load has to bring the level back from the element just saved.
            f.level.setRegisterValue(reg(r), 0);
            f.load(element);
            if (f.level.registerValue(reg(r)) != level) {
                failure = "loaded " + std::to_string(f.level.registerValue(reg(r)));
            }
        }
    };
    std::string failure1, failure2;
    // std::thread copies its arguments; std::ref is needed for the lambda to write into the
    // caller's string.
    std::thread one(pass, 3, -5, 2.5f, std::ref(failure1));
    std::thread two(pass, 4, 7, 6.0f, std::ref(failure2));
    one.join();
    two.join();
    EXPECT_EQ(failure1, "");
    EXPECT_EQ(failure2, "");
    // The test thread's own target was never touched.
    EXPECT_EQ(gRegisterTarget.mRegister, kRegNone);
}

}  // namespace
