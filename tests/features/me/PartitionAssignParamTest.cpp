#include "features/me/PartitionAssignParam.h"

#include <gtest/gtest.h>

#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "emem/MemoryCheck.h"
#include "features/me/FrFeatureME.h"
#include "nv/PISetData.h"

namespace {

// An M/E whose busy answer the test sets and whose refreshes it counts.
class SpyME : public CFrFeatureME {
public:
    SpyME() : CFrFeatureME(CDeviceID(0x02000000u), CFrameID()) {}
    bool isEMemBusy() const override { return mBusy; }
    bool refreshMEState() override
    {
        ++mRefreshes;
        return false;
    }
    bool mBusy = false;
    int mRefreshes = 0;
};

struct Fixture {
    SpyME me;
    CPartitionAssignParam split{kPIDMESplitAssign, false, 0, 0, 2};
    Fixture() { split.setOwnerME(&me); }
};

CPISetData setData(int16_t value)
{
    CPISetData data;
    data.setInt16(value);
    return data;
}

TEST(PartitionAssignParam, Construction)
{
    const uint32_t before = CMemoryCheck::get(CMemoryCheck::kShort104B).mObjects;
    CPartitionAssignParam level(kPIDMELevelAssign, false, 1, 0, 1);
    EXPECT_EQ(CMemoryCheck::get(CMemoryCheck::kShort104B).mObjects, before + 1);
    EXPECT_EQ(level.getDataType(), uint32_t(kParamTypeState));
    EXPECT_EQ(level.get(), 1);
    for (uint16_t r : {0, 500, 999, 1000, 1001, 1002, 1003}) {
        EXPECT_EQ(level.registerValue(CEMemReg{r, 0}), 1) << r;
    }
    // The range wraps for the program's own writes.
    CPartitionAssignParam split(kPIDMESplitAssign, false, 0, 0, 2);
    split.set(-1);
    EXPECT_EQ(split.get(), 2);
}

enum class Op { Abs, Rel, Detent, Default, Toggle };

TEST(PartitionAssignParam, SetsWaitWhileTheMEIsBusy)
{
    const struct {
        Op op;
        bool busy;
        int16_t start, arg;
        uint16_t result;
        int16_t after;
        int refreshes;
    } cases[] = {
        {Op::Abs, false, 0, 1, 0, 1, 1},
        {Op::Abs, true, 0, 1, 0xFFFF, 0, 0},
        {Op::Abs, false, 1, 5, 1, 2, 1},  // panel setAbs clamps (the generic rule)
        {Op::Rel, false, 0, -1, 0, 2, 1},  // setRel wraps
        {Op::Rel, true, 0, 1, 0, 1, 1},    // never refused
        {Op::Detent, false, 2, 0, 0, 0, 1},
        {Op::Detent, true, 2, 0, 0xFFFF, 2, 0},
        {Op::Default, false, 2, 0, 0, 0, 1},
        {Op::Default, true, 2, 0, 0xFFFF, 2, 0},
        {Op::Toggle, false, 1, 0, 0, 1, 1},  // the generic refusal, refreshed all the same
        {Op::Toggle, true, 1, 0, 0xFFFF, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.op) << " busy " << c.busy << " start " << c.start);
        Fixture f;
        f.split.set(c.start);
        const uint32_t sets = f.split.getSetCount();
        f.me.mBusy = c.busy;
        CPISetData data = setData(c.arg);
        uint16_t result = 0;
        switch (c.op) {
        case Op::Abs: result = f.split.setAbs(&data); break;
        case Op::Rel: result = f.split.setRel(&data); break;
        case Op::Detent: result = f.split.setDetent(&data); break;
        case Op::Default: result = f.split.setToFactoryDefault(&data); break;
        case Op::Toggle: result = f.split.setToggle(&data); break;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(f.split.get(), c.after);
        EXPECT_EQ(f.me.mRefreshes, c.refreshes);
        if (c.result == 0xFFFF) {
            EXPECT_EQ(f.split.getSetCount(), sets);
        }
    }
}

TEST(PartitionAssignParam, RegisterOperationsRefreshTheME)
{
    Fixture f;
    const CEMemReg r7{7, 0}, scratch{kRegScratch, 0};
    f.split.setRegisterValue(r7, 0);
    f.split.set(0);
    f.split.recallRegister(r7);  // holds the current value
    EXPECT_EQ(f.me.mRefreshes, 0);
    EXPECT_EQ(f.split.getSetCount(), 0u);
    f.split.setRegisterValue(r7, 2);
    f.split.recallRegister(r7);
    EXPECT_EQ(f.split.get(), 2);
    EXPECT_EQ(f.me.mRefreshes, 1);
    f.split.setRegisterValue(scratch, 2);
    f.split.recallRegister(scratch);  // same value: counted, not refreshed
    EXPECT_EQ(f.split.getSetCount(), 1u);
    EXPECT_EQ(f.me.mRefreshes, 1);

    // The swap with register 1000 always refreshes.
    f.split.setRegisterValue(gEMemRegUserDefault, 2);
    f.split.swapCurrentWithUserDefault();
    EXPECT_EQ(f.me.mRefreshes, 2);
    EXPECT_EQ(f.split.getSetCount(), 0u);

    // Working buffer: 0 and 1 store into 1001, the others load it; refresh
    // for 0, 1, 2 and 5.
    const struct {
        int mode;
        int16_t current, wb, after, wbAfter;
        bool refreshed;
    } modes[] = {
        {0, 1, 2, 1, 0, true}, {1, 1, 2, 1, 1, true}, {2, 1, 2, 2, 2, true},
        {3, 1, 2, 2, 2, false}, {4, 1, 2, 2, 2, false}, {5, 1, 2, 2, 2, true},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        Fixture g;
        g.split.set(m.current);
        g.split.setRegisterValue(gEMemRegWorkingBuffer, m.wb);
        g.split.workingBuffer(m.mode);
        EXPECT_EQ(g.split.get(), m.after);
        EXPECT_EQ(g.split.registerValue(gEMemRegWorkingBuffer), m.wbAfter);
        EXPECT_EQ(g.split.registerValue(gEMemRegUserDefault), m.current);
        EXPECT_EQ(g.me.mRefreshes, m.refreshed ? 1 : 0);
    }
}

}  // namespace
