// The keyframe timeline keeps its sublevel's pages in step with the
// keyframes: a page per keyframe, at the keyframe's place.
#include <gtest/gtest.h>

#include <vector>

#include "emem/EMemSublevel.h"
#include "tests/emem/EMemTestOwner.h"

namespace {

CEMemReg reg(uint32_t r, uint32_t page = 0) { return CEMemReg{r, page}; }

class PagedSublevel : public CEMemSublevel {
public:
    PagedSublevel(ObjMap& registry, CSublevelFeatureIface* owner)
        : CEMemSublevel(CDeviceID(0x84000012u), CFrameID(), registry, owner)
    {
    }
    void refreshAssignState() override {}
    int getAssignState() override { return 2; }
    bool isDefinable() override { return true; }
    CEMemLevelLookup& getLookup() override { return mLookup; }
    bool relinkLevel() override { return relinkWith(mLookup); }
    struct Lookup : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return nullptr; }
        int readAssignState() override { return 3; }
    } mLookup;
};

struct Timeline {
    Timeline()
    {
        f = store().attach(kMemberFloat);
        EXPECT_EQ(store().createUserDefaultPage(), 0);
        *store().writableMember<float>(gEMemRegWorkingBuffer, f) = 4.0f;
    }
    CEMemPageStore& store() { return sublevel.getPages(); }
    CKeyframeTimeline& timeline() { return sublevel.getTimeline(); }
    int add(uint16_t r, float time)
    {
        CEMemLearnRequest op(CEMemLearnRequest::kStore, reg(r), false, gEMemRegNone);
        return timeline().addKeyframe(op, time, 0, 0.0f, 0.0f);
    }
    // The float of each keyframe of the register, in time order, through
    // the keyframe's page.
    std::vector<float> keyframeValues(uint16_t r)
    {
        std::vector<CEMemReg> list;
        timeline().listKeyframes(reg(r), list);
        std::vector<float> out;
        for (const CEMemReg& k : list) {
            out.push_back(store().readMember<float>(k, f));
        }
        return out;
    }
    void write(uint16_t r, uint32_t number, float v)
    {
        CKeyframe k;
        ASSERT_TRUE(timeline().findKeyframe(reg(r), number, k));
        *store().writableMember<float>(timeline().getKeyframeRegister(r, k), f) = v;
    }

    ObjMap registry;
    RecordingOwner owner;
    PagedSublevel sublevel{registry, &owner};
    uint16_t f = 0;
};

TEST(KeyframePages, PagesFollowTheKeyframes)
{
    Timeline t;
    // Each new keyframe's page is a copy of the user defaults' first page.
    ASSERT_EQ(t.add(5, 0.0f), 0);
    t.write(5, 1, 10.0f);
    ASSERT_EQ(t.add(5, 2.0f), 0);
    t.write(5, 2, 30.0f);
    ASSERT_EQ(t.add(5, 1.0f), 0);
    EXPECT_EQ(t.keyframeValues(5), (std::vector<float>{10.0f, 4.0f, 30.0f}));
    EXPECT_EQ(t.store().getPageCount(5), 3u);
    t.write(5, 2, 20.0f);

    // Deleting the middle one closes the gap; the later keyframe keeps its
    // value.
    CEMemLearnRequest op(CEMemLearnRequest::kStore, reg(5), false, gEMemRegNone);
    ASSERT_EQ(t.timeline().deleteKeyframeAt(op, 1.0f), 0);
    EXPECT_EQ(t.keyframeValues(5), (std::vector<float>{10.0f, 30.0f}));
    EXPECT_EQ(t.store().getPageCount(5), 2u);
    // Added again, before both others: the others move up.
    ASSERT_EQ(t.add(5, -1.0f), 0);
    EXPECT_EQ(t.keyframeValues(5), (std::vector<float>{4.0f, 10.0f, 30.0f}));

    // A copy gives the destination as many pages as keyframes, which the
    // parameters then fill.
    ASSERT_EQ(t.add(6, 0.0f), 0);
    t.timeline().copyRegister(reg(5), reg(6));
    EXPECT_EQ(t.store().getPageCount(6), 3u);
    t.store().copyMember(reg(5), reg(6), t.f, kMemberFloat, false);
    EXPECT_EQ(t.keyframeValues(6), (std::vector<float>{4.0f, 10.0f, 30.0f}));

    // Clearing takes the pages, except the user defaults'.
    t.timeline().clearRegister(reg(5));
    EXPECT_EQ(t.store().getPageCount(5), 0u);
    t.timeline().clearRegister(gEMemRegWorkingBuffer);
    EXPECT_EQ(t.store().getPageCount(kRegWorkingBuffer), 1u);
}

}  // namespace
