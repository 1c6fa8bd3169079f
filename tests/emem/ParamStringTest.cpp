// Text parameters: the program's locked setter, the change count of equal
// texts, the read-only rule of panel sets and the text of values.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "emem/AdtParam.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "nv/PISetData.h"

namespace {

TEST(ParamString, LockedSetterCountsChangesAndPassesReadOnly)
{
    CParamString fixed(kPIDName, true, "ME1 Pri");
    EXPECT_EQ(fixed.getParamName(), "Name");
    EXPECT_EQ(fixed.getFactoryDefault(), "ME1 Pri");

    // A panel set of a read-only text is refused; the program's own set is not.
    CPISetData data;
    data.setString("panel");
    EXPECT_EQ(fixed.setAbs(&data), 2);
    EXPECT_EQ(fixed.setToFactoryDefault(&data), 2);
    EXPECT_EQ(fixed.get(), "ME1 Pri");
    const uint16_t changes = fixed.getChangeCount();
    const uint32_t sets = fixed.getSetCount();
    fixed.setValueLocked("Wide");
    fixed.setValueLocked("Wide");
    EXPECT_EQ(fixed.get(), "Wide");
    EXPECT_EQ(fixed.getChangeCount(), uint16_t(changes + 1));
    EXPECT_EQ(fixed.getSetCount(), sets + 2);

    // A text of any length, and the settable form.
    std::unique_ptr<CParamString> text = CParamString::CParamStringFromText(kPIDMnemonic, "M", "Mnemonic_lvl_7");
    EXPECT_EQ(text->isReadOnly(), 0u);
    EXPECT_EQ(text->getParamName(), "Mnemonic_lvl_7");
    const std::string longText(100000, 'x');
    data.setString(longText);
    EXPECT_EQ(text->setAbs(&data), 0);
    EXPECT_EQ(text->get(), longText);
    data.setString("");
    EXPECT_EQ(text->setAbs(&data), 0);
    EXPECT_EQ(text->get(), "");
}

TEST(ParamString, TextOfValues)
{
    EXPECT_EQ(toString(true), "true");
    EXPECT_EQ(toString(false), "false");
    EXPECT_EQ(toString(std::string("BKGD")), "BKGD");
    EXPECT_EQ(toString(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(toString(int16_t(-12)), "-12");
}

// Two writers and a reader: every text read is one that was written whole.
TEST(ParamStringThreads, LockedSetterReadersSeeWholeTexts)
{
    CParamString param(kPIDCurRegName, false, "");
    const std::string a(3000, 'a');
    const std::string b(5000, 'b');
    std::atomic<bool> stop{false};
    auto writer = [&](const std::string& text) {
        while (!stop.load()) param.setValueLocked(text);
    };
    std::thread first(writer, a), second(writer, b);
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string seen = param.get();
        if (!seen.empty() && seen != a && seen != b) ++torn;
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
