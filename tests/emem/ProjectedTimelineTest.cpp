#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "emem/ProjectedTimeline.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

const CDeviceID kDID(0x84000700u);

struct Kf {
    float time;
    bool pause;
    uint8_t flags;
};

// A source tree of keyframes with the duration after its last one.
std::unique_ptr<CKfTree> source(const std::vector<Kf>& keyframes, float lastDuration = 1.0f)
{
    auto tree = std::make_unique<CKfTree>();
    for (const Kf& k : keyframes) {
        auto* kf = new CListItemKeyframe(k.time, k.pause);
        kf->mFlags = k.flags;
        tree->add(kf, 1);
    }
    tree->mLastDuration = lastDuration;
    return tree;
}

struct Master {
    ObjMap registry;
    CMasterTimeline timeline{nullptr, nullptr, kDID, nullptr, &registry};

    // The rebuild of a master timeline: clear, merge, then the clipboard
    // state, which finishes and derives.
    void project(const std::vector<const CKfTree*>& sources, uint32_t code = 1)
    {
        timeline.clearProjection();
        for (const CKfTree* s : sources) timeline.getProjected().mergeFrom(*s, false, code);
        timeline.setClipboardState(true);
    }
    void setActive(int16_t value, uint32_t token = kSetCmdAbs)
    {
        CPISetData set(kPIDActiveCursor, kDID.getIDValue(), token, true);
        set.setUInt16(uint16_t(value));
        ASSERT_NE(findSetOperation(token), nullptr);
        (timeline.getActiveCursorParam().*findSetOperation(token))(&set);
    }
};

// Keyframes of two sources in one millisecond join (the later time, both
// sources in the mask); a millisecond apart they stay two.
TEST(ProjectedTimeline, MergeJoinsKeyframesOfOneMillisecond)
{
    struct Case {
        float a, b;
        uint16_t count;
        float first;
        uint32_t mask;
    } cases[] = {
        {1.0004f, 1.0f, 1, 1.0004f, 3},
        {1.0f, 1.0004f, 1, 1.0004f, 3},
        {1.0004f, 1.0006f, 2, 1.0004f, 1},
    };
    for (const Case& c : cases) {
        ObjMap registry;
        CLevelTimeline level(nullptr, kDID, nullptr, &registry);
        const auto a = source({{c.a, false, 0}});
        const auto b = source({{c.b, false, 0}});
        level.clearProjection();
        level.getProjected().mergeFrom(*a, false, 1);
        level.getProjected().mergeFrom(*b, false, 2);
        level.finishProjection();
        EXPECT_EQ(level.getKeyframeCount(), c.count) << c.a << " " << c.b;
        EXPECT_FLOAT_EQ(level.getKeyframeTime(1), c.first);
        CKfTreeNode* node = level.getProjected().getTree().nodeAt(1);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->mSources, c.mask);
        EXPECT_FLOAT_EQ(level.getEndTime(), c.count == 1 ? 1.0004f : 1.0006f);
        // Source code 2 lowered the earliest start to its first keyframe.
        EXPECT_FLOAT_EQ(level.getFirstEditKeyframe(), c.b);
    }
}

TEST(ProjectedTimeline, AnEmptyProjection)
{
    Master m;
    m.timeline.setEditCursor(2.0f);
    m.project({});
    EXPECT_EQ(m.timeline.getKeyframeCount(), 0u);
    EXPECT_FLOAT_EQ(m.timeline.getEndTime(), 0.0f);
    EXPECT_FLOAT_EQ(m.timeline.getFirstEditKeyframe(), 100000.0f);
    EXPECT_EQ(m.timeline.getCurrentKeyframe(), 0u);
    EXPECT_EQ(m.timeline.getCursorPosition(), int16_t(kNoKf));
    EXPECT_FLOAT_EQ(m.timeline.getKeyframeDuration(), 1.0f);
    EXPECT_EQ(m.timeline.getPauseState(), 0);
    EXPECT_FALSE(m.timeline.isSnapKfEditInhibit());
    EXPECT_TRUE(m.timeline.isEmpty());
    EXPECT_FALSE(m.timeline.hasPauseRecord());
    float t = -1.0f;
    m.timeline.getNextKeyframeTime(t);
    EXPECT_FLOAT_EQ(t, 0.0f);
}

// The editing state derived at each place of the edit cursor among
// keyframes at 1, 2.5 (paused) and 4.5 s whose sources end 3 s after the
// last; only the keyframe at 2.5 carries the flag byte.
TEST(ProjectedTimeline, RefreshDerivedAtEachPosition)
{
    const auto three = source({{1.0f, false, 0}, {2.5f, true, 1}, {4.5f, false, 0}}, 3.0f);
    const auto only = source({{1.0f, true, 0}}, 2.0f);
    // No keyframes, a longer duration after them.
    const auto longer = source({}, 3.5f);
    struct Case {
        std::vector<const CKfTree*> sources;
        float edit;
        eKfCursorPosition position;
        uint16_t keyframe;
        float duration;
        int16_t pause;
        bool inhibit;
    } cases[] = {
        {{}, 1.0f, kNoKf, 0, 1.0f, 0, false},
        {{three.get()}, 0.5f, kBeforeFirstKf, 0, 1.0f, 0, false},
        {{three.get()}, 1.0f, kOnFirstKf, 1, 1.5f, 0, false},
        {{three.get()}, 1.5f, kBetweenKfs, 1, 1.5f, 0, false},
        {{three.get()}, 2.5f, kOnMiddleKf, 2, 2.0f, 2, true},
        {{three.get()}, 2.5004f, kOnMiddleKf, 2, 2.0f, 2, true},
        {{three.get()}, 3.0f, kBetweenKfs, 2, 2.0f, 2, false},
        {{three.get()}, 4.5f, kOnLastKf, 3, 3.0f, 0, false},
        {{three.get()}, 9.0f, kAfterLastKf, 3, 3.0f, 0, false},
        // The only keyframe's duration is the largest of the sources'.
        {{only.get(), longer.get()}, 1.0f, kOnOnlyKf, 1, 3.5f, 2, false},
    };
    for (const Case& c : cases) {
        Master m;
        m.project(c.sources);
        m.timeline.setEditCursor(c.edit);
        m.timeline.refreshDerived();
        EXPECT_EQ(m.timeline.getCursorPosition(), int16_t(c.position)) << c.edit;
        EXPECT_EQ(m.timeline.getCurrentKeyframe(), c.keyframe) << c.edit;
        EXPECT_FLOAT_EQ(m.timeline.getKeyframeDuration(), c.duration) << c.edit;
        EXPECT_EQ(m.timeline.getPauseState(), c.pause) << c.edit;
        EXPECT_EQ(m.timeline.isSnapKfEditInhibit(), c.inhibit) << c.edit;
    }
}

// The active cursor through each set operation: leaving it at 0 snaps the
// edit cursor to the time cursor and derives keyframe, place and pause,
// never the duration. A 16-bit state takes no toggle: it stays at 1.
TEST(ProjectedTimeline, ActiveCursorSwitchesBack)
{
    const auto kfs = source({{1.0f, false, 0}, {2.0f, true, 0}, {5.0f, false, 0}});
    struct Case {
        uint32_t token;
        int16_t value;
        int16_t after;
    } cases[] = {
        {kSetCmdAbs, 0, 0}, {kSetCmdAbs, 2, 0}, {kSetCmdRel, 1, 0},
        {kSetCmdDetent, 0, 0}, {kSetCmdFactoryDefault, 0, 0}, {kSetCmdToggle, 0, 1},
    };
    for (const Case& c : cases) {
        Master m;
        m.project({kfs.get()});
        m.setActive(1);
        ASSERT_EQ(m.timeline.getActiveCursor(), 1);
        // With the edit cursor active the time cursor moves alone.
        m.timeline.setTimeCursor(2.5f);
        EXPECT_FLOAT_EQ(m.timeline.getEditCursor(), 0.0f);
        EXPECT_EQ(m.timeline.getCurrentKeyframe(), 0u);
        const float duration = m.timeline.getKeyframeDuration();
        m.setActive(c.value, c.token);
        EXPECT_EQ(m.timeline.getActiveCursor(), c.after) << c.token;
        if (c.after != 0) {
            EXPECT_FLOAT_EQ(m.timeline.getEditCursor(), 0.0f);
            continue;
        }
        EXPECT_FLOAT_EQ(m.timeline.getEditCursor(), 2.5f) << c.token;
        EXPECT_EQ(m.timeline.getCurrentKeyframe(), 2u) << c.token;
        EXPECT_EQ(m.timeline.getCursorPosition(), int16_t(kBetweenKfs)) << c.token;
        EXPECT_EQ(m.timeline.getPauseState(), 2) << c.token;
        EXPECT_FLOAT_EQ(m.timeline.getKeyframeDuration(), duration) << c.token;
        // Back on the time cursor the edit cursor follows it.
        m.timeline.setTimeCursor(5.0f);
        EXPECT_FLOAT_EQ(m.timeline.getEditCursor(), 5.0f);
        EXPECT_EQ(m.timeline.getCursorPosition(), int16_t(kOnLastKf));
    }
    // A set to 1 leaves the edit cursor; a panel's read-only parameters
    // answer 2.
    Master m;
    m.project({kfs.get()});
    m.timeline.setTimeCursor(1.0f);
    m.setActive(1);
    m.timeline.setTimeCursor(2.0f);
    EXPECT_FLOAT_EQ(m.timeline.getEditCursor(), 1.0f);
    for (uint16_t pid : {kPIDTimeCursorTime, kPIDEditCursorTime, kPIDCursorPosition, kPIDKeyframeCount,
                         kPIDCurrentKeyframe, kPIDFirstEditKeyframe, kPIDClipboardNotEmpty, kPIDKfEditEnabled,
                         kPIDSnapKfEditInhibit}) {
        CPISetData set(pid, kDID.getIDValue(), kSetCmdAbs, true);
        set.setUInt16(1);
        auto* param = static_cast<CParam*>(m.registry.find(pid, kDID.getIDValue(), 0));
        ASSERT_NE(param, nullptr) << pid;
        EXPECT_EQ(param->setAbs(&set), 2) << pid;
    }
}

// Panel sets of the settable parameters through the registry: the pause
// state takes any 16-bit value, the active cursor wraps over 0-1, floats
// keep their limits and refuse NaN.
TEST(ProjectedTimeline, PanelSetsKeepTheirRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint16_t pid;
        bool isFloat;
        float value;
        float expected;
    } cases[] = {
        {kPIDKfPauseState, false, 65535.0f, -1.0f},
        {kPIDKfPauseState, false, 32768.0f, -32768.0f},
        {kPIDActiveCursor, false, 5.0f, 1.0f},
        {kPIDActiveCursor, false, 2.0f, 0.0f},
        {kPIDKeyframeDuration, true, 200000.0f, 100000.0f},
        {kPIDKeyframeDuration, true, -500000.0f, -100000.0f},
        {kPIDKeyframeDuration, true, nan, 1.0f},
        {kPIDCurrentEffectDuration, true, 3.5f, 3.5f},
        {kPIDCurrentEffectDuration, true, nan, 0.0f},
    };
    for (const Case& c : cases) {
        Master m;
        CPISetData set(c.pid, kDID.getIDValue(), kSetCmdAbs, true);
        if (c.isFloat) {
            set.setFloat(c.value);
        } else {
            set.setUInt16(uint16_t(c.value));
        }
        m.registry.processSetMessage(&set);
        auto* param = static_cast<CParam*>(m.registry.find(c.pid, kDID.getIDValue(), 0));
        ASSERT_NE(param, nullptr);
        CPISetData read(c.pid, kDID.getIDValue(), kSetCmdAbs, true);
        param->getValue(&read);
        const float got = c.isFloat ? read.getFloat() : float(int16_t(read.getUInt16()));
        EXPECT_FLOAT_EQ(got, c.expected) << c.pid << " " << c.value;
    }
    Master m;
    for (uint16_t pid : {kPIDConstantDuration, kPIDPartialKeyframe}) {
        CPISetData set(pid, kDID.getIDValue(), kSetCmdAbs, true);
        set.setBool(true);
        m.registry.processSetMessage(&set);
        CPISetData read(pid, kDID.getIDValue(), kSetCmdAbs, true);
        static_cast<CParam*>(m.registry.find(pid, kDID.getIDValue(), 0))->getValue(&read);
        EXPECT_TRUE(read.getBool()) << pid;
    }
}

TEST(ProjectedTimeline, MoveCursorsHoldAndRefresh)
{
    const auto kfs = source({{1.0f, false, 0}, {2.0f, false, 0}}, 4.0f);
    Master m;
    m.project({kfs.get()});
    m.timeline.moveCursors(1.5f, false);
    EXPECT_FLOAT_EQ(m.timeline.getTimeCursor(), 1.5f);
    EXPECT_FLOAT_EQ(m.timeline.getEditCursor(), 1.5f);
    m.setActive(1);
    m.timeline.moveCursors(3.0f, false);
    EXPECT_FLOAT_EQ(m.timeline.getTimeCursor(), 3.0f);
    EXPECT_FLOAT_EQ(m.timeline.getEditCursor(), 1.5f);

    // A nested hold ends with one release; while held nothing is derived.
    m.timeline.setEditCursor(2.0f);
    EXPECT_FALSE(m.timeline.setHold(true));
    EXPECT_TRUE(m.timeline.setHold(true));
    const uint32_t sets = m.timeline.getKeyframeDurationParam().getSetCount();
    m.timeline.refresh(true, true);
    EXPECT_FLOAT_EQ(m.timeline.getTimeCursor(), 3.0f);
    EXPECT_FLOAT_EQ(m.timeline.getEditCursor(), 2.0f);
    EXPECT_EQ(m.timeline.getKeyframeDurationParam().getSetCount(), sets);
    EXPECT_TRUE(m.timeline.releaseHold());
    EXPECT_FALSE(m.timeline.isHeld());
    m.timeline.refresh(true, true);
    EXPECT_FLOAT_EQ(m.timeline.getTimeCursor(), 0.0f);
    EXPECT_FLOAT_EQ(m.timeline.getEditCursor(), 0.0f);
    EXPECT_EQ(m.timeline.getCursorPosition(), int16_t(kBeforeFirstKf));
    EXPECT_FLOAT_EQ(m.timeline.getKeyframeDuration(), 1.0f);
    // The marks of the duration are cleared: the next plain modify sees it
    // unchanged.
    EXPECT_EQ(m.timeline.getKeyframeDurationParam().getSetCount(), 0u);
    // Without rewind the cursors stay.
    m.timeline.setEditCursor(2.0f);
    m.timeline.refresh(true, false);
    EXPECT_FLOAT_EQ(m.timeline.getEditCursor(), 2.0f);
    EXPECT_EQ(m.timeline.getCursorPosition(), int16_t(kOnLastKf));
    EXPECT_FLOAT_EQ(m.timeline.getKeyframeDuration(), 4.0f);
}

// Insertion order, once each, the same two arguments; an empty list calls
// nothing.
TEST(ProjectedTimeline, ListenersInInsertionOrder)
{
    struct Listener : CTimelineListener {
        Listener(std::vector<std::pair<int, uint32_t>>& log, int id) : mLog(log), mId(id) {}
        void notify(void* source, uint32_t event) override
        {
            EXPECT_EQ(source, &mLog);
            mLog.push_back({mId, event});
        }
        std::vector<std::pair<int, uint32_t>>& mLog;
        int mId;
    };
    std::vector<std::pair<int, uint32_t>> log;
    Master m;
    notifyListeners(m.timeline.getListeners(), &log, 1);
    EXPECT_TRUE(log.empty());
    Listener a(log, 1), b(log, 2), c(log, 3);
    m.timeline.getListeners() = {&c, &a, &b};
    notifyListeners(m.timeline.getListeners(), &log, 7);
    EXPECT_EQ(log, (std::vector<std::pair<int, uint32_t>>{{3, 7}, {1, 7}, {2, 7}}));
}

// The fifteen parameters in their order (a map that already holds every
// key prints each duplicate as it comes), all gone with the timeline; list
// 4 with them; a message the timeline does not take is reported.
TEST(ProjectedTimeline, ParametersListAndMessages)
{
    const std::vector<uint16_t> order{kPIDTimeCursorTime,   kPIDCurrentKeyframe,   kPIDKfPauseState,
                                      kPIDCurrentEffectDuration, kPIDKeyframeCount, kPIDFirstEditKeyframe,
                                      kPIDEditCursorTime,   kPIDActiveCursor,      kPIDCursorPosition,
                                      kPIDKeyframeDuration, kPIDConstantDuration,  kPIDClipboardNotEmpty,
                                      kPIDPartialKeyframe,  kPIDKfEditEnabled,     kPIDSnapKfEditInhibit};
    {
        ObjMap taken;
        std::vector<std::unique_ptr<CParamBool2>> holders;
        for (uint16_t pid : order) {
            holders.push_back(std::make_unique<CParamBool2>(pid, false, false));
            taken.registerObj(kDID, holders.back().get(), nullptr);
        }
        StdoutCapture out;
        { CMasterTimeline timeline(nullptr, nullptr, kDID, nullptr, &taken); }
        std::string expected;
        for (uint16_t pid : order) {
            char line[80];
            std::snprintf(line, sizeof line, ", PID: %x\n", pid);
            expected += line;
        }
        std::string seen;
        const std::string text = out.text();
        for (size_t at = text.find(", PID: "); at != std::string::npos; at = text.find(", PID: ", at + 1))
            seen += text.substr(at, text.find('\n', at) + 1 - at);
        EXPECT_EQ(seen, expected);
        // The map's own entries stay.
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(taken.find(order[i], kDID.getIDValue(), 0), holders[i].get());
    }
    ObjMap registry;
    {
        CMasterTimeline timeline(nullptr, nullptr, kDID, nullptr, &registry);
        for (uint16_t pid : order) EXPECT_NE(registry.find(pid, kDID.getIDValue(), 0), nullptr) << pid;
        EXPECT_NE(registry.findList(kLIDProjectedKFData, 1, kDID, 0), nullptr);
        CFrameMsg get;
        get.mOpType = kIOCOpTypeGetParamObject;
        get.mPID = kPIDKeyframeDuration;
        get.mTargetDID = kDID;
        EXPECT_EQ(timeline.deliver(get), kIOCSuccess);
        EXPECT_EQ(get.mResultParam, &timeline.getKeyframeDurationParam());
        CFrameMsg other;
        other.mOpType = kIOCOpTypeIOCReadySet;
        other.mTargetDID = kDID;
        StdoutCapture out;
        EXPECT_EQ(timeline.deliver(other), kIOCFail);
        EXPECT_EQ(out.text(), "ERROR: CMasterTimeline::processMsg() called with un-supported optype.\n");
    }
    for (uint16_t pid : order) EXPECT_EQ(registry.find(pid, kDID.getIDValue(), 0), nullptr) << pid;
    EXPECT_EQ(registry.findList(kLIDProjectedKFData, 1, kDID, 0), nullptr);
}

// The keyframe at the cursor follows every step that fills or empties the
// projected tree, whichever way the tree is changed (the answer for an
// empty tree is kept apart from the tree's lock).
TEST(ProjectedTimeline, KeyframeAtCursorFollowsEveryChangeOfTheTree)
{
    ObjMap registry;
    CLevelTimeline level(nullptr, kDID, nullptr, &registry);
    const auto two = source({{1.0f, false, 0}, {2.0f, false, 0}});
    CKfTree& tree = level.getProjected().getTree();
    level.setTimeCursor(2.5f);
    struct Step {
        const char* what;
        std::function<void()> change;
        uint32_t expected;
    } steps[] = {
        {"empty", [] {}, 0},
        {"merge", [&] { level.getProjected().mergeFrom(*two, true, 1); }, 2},
        {"remove one", [&] { tree.remove(2.0f, true); }, 1},
        {"remove the last", [&] { tree.remove(1.0f, true); }, 0},
        {"insert", [&] { tree.insert(new CListItemKeyframe(0.5f, false), true); }, 1},
        {"clear", [&] { level.clearProjection(); }, 0},
        {"copy", [&] { tree.copyFrom(*two, CEMemReg()); tree.renumber(); }, 2},
        {"assign an empty one", [&] { tree.assign(CKfTree()); }, 0},
        {"assign", [&] { tree.assign(*two); }, 2},
        {"cleared tree", [&] { tree.clear(); }, 0},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(level.getKeyframeAtCursor(), step.expected) << step.what;
        EXPECT_EQ(tree.hasNodes(), !tree.isEmpty()) << step.what;
    }
}

// A command thread rebuilds the projection over and over while the field
// task's queries read it: no query walks a node that a clear has given
// back, and every answer is one of a finished or half-merged projection's.
TEST(ProjectedTimeline, RebuildsAgainstFieldRateQueries)
{
    std::vector<Kf> keyframes;
    for (int i = 0; i < 40; ++i) keyframes.push_back({0.25f * float(i), i % 3 == 0, 0});
    const auto kfs = source(keyframes);
    ObjMap registry;
    CLevelTimeline level(nullptr, kDID, nullptr, &registry);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> rebuilds{0};
    std::thread command([&] {
        while (!stop.load()) {
            level.clearProjection();
            level.getProjected().mergeFrom(*kfs, false, 1);
            level.finishProjection();
            rebuilds.fetch_add(1);
        }
    });
    uint32_t queries = 0;
    bool sane = true;
    while (rebuilds.load() < 300 || queries < 3000) {
        level.setTimeCursor(0.25f * float(queries % 45));
        const uint32_t at = level.getKeyframeAtCursor();
        float next = 0.0f;
        level.getNextKeyframeTime(next);
        const float time = level.getKeyframeTime(at);
        level.isPausedAtCursor();
        sane = sane && at <= 40 && next >= 0.0f && next <= 9.75f && time >= 0.0f && time <= 9.75f;
        ++queries;
    }
    stop = true;
    command.join();
    EXPECT_TRUE(sane);
    EXPECT_EQ(level.getKeyframeCount(), 40u);
}

}  // namespace
