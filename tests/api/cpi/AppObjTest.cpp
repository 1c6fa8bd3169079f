/*
 * Pins down what a bare CAppObj does when a derived class overrides nothing: its name, its empty
 * query answers, and the neutral result and printed line of each default handler. The printed text
 * is compared as one string, so wording and call order both count.
 */
#include "api/cpi/AppObj.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

class CNamedObj : public CAppObj {
public:
    // The base has no name argument in use here; a derived class sets the inherited mName itself.
    explicit CNamedObj(const char* name) { mName = name; }
};

TEST(AppObj, NameStartsEmptyAndNeverNull)
{
    CAppObj obj;
    ASSERT_NE(obj.getName(), nullptr);
    EXPECT_STREQ(obj.getName(), "");
    CNamedObj named("CFrFeatureME");
    EXPECT_STREQ(named.getName(), "CFrFeatureME");
}

TEST(AppObj, ReservedQueriesAnswerEmpty)
{
    CAppObj obj;
    EXPECT_EQ(obj.reservedQueryA(7), "");
    EXPECT_EQ(obj.reservedQueryB(), "");
    EXPECT_EQ(obj.reservedQueryC(0xFFFFFFFFu), "");
    EXPECT_FALSE(obj.reservedTest(1));
    EXPECT_EQ(obj.reservedQueryD(2), "");
    EXPECT_EQ(obj.reservedQueryE(3), "");
}

TEST(AppObj, DefaultsReportEachCallAndAnswerNeutral)
{
    CNamedObj obj("x");
    CAppObj* base = &obj;
    // Has to exist before the first handler call, or that call's line would be absent from the
    // compared text.
    testsupport::StdoutCapture capture;
    EXPECT_EQ(base->setAbs(nullptr), 0);
    EXPECT_EQ(base->setRel(nullptr), 0);
    EXPECT_EQ(base->setDetent(nullptr), 0);
    EXPECT_EQ(base->setToFactoryDefault(nullptr), 0);
    EXPECT_EQ(base->setToggle(nullptr), 0);
    base->getValue(nullptr);
    base->enjoyEvent(nullptr);
    EXPECT_FALSE(base->setList(nullptr, nullptr));
    // A repeat of the first call: its line must appear again at the end, which shows that the
    // report is not limited to once per handler.
    EXPECT_EQ(base->setAbs(nullptr), 0);
    EXPECT_EQ(capture.text(),
              "Error: CAppObj::setAbs called\n"
              "Error: CAppObj::setRel called\n"
              "Error: CAppObj::setDetent called\n"
              "Error: CAppObj::setToFactoryDefault called\n"
              "Error: CAppObj::setToggle called\n"
              "Error: CAppObj::getValue called\n"
              "ERROR CAppObj::enjoyEvent() call not defined for this class\n"
              "ERROR CAppObj::setList() call not defined for this class\n"
              "Error: CAppObj::setAbs called\n");
    EXPECT_STREQ(obj.getName(), "x");
}

}  // namespace
