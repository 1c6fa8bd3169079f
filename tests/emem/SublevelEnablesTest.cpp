// The enables maps of the levels: keys, entries that come and go, the
// queries, and set operations that run into each other.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "api/cpi/ParamServiceRqst.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemLevelParams.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(SublevelEnables, KeysEntriesAndQueries)
{
    CSublevelEnables map;
    EXPECT_EQ(map.makeKey(133, 5), 8716293u);
    EXPECT_EQ(map.keyOf(17), 17u);
    // An empty map: nothing disabled, nothing enabled, absent keys do
    // nothing.
    EXPECT_FALSE(map.anyDisabled());
    EXPECT_FALSE(map.anyOtherEnabled(1));
    EXPECT_FALSE(map.isEnabled(1));
    EXPECT_EQ(map.setEnable(1, true), nullptr);
    EXPECT_EQ(map.remove(1), nullptr);

    CSublevelEnableEntry first(0, false, false);
    CSublevelEnableEntry second(0, false, true);
    EXPECT_EQ(&map.insert(4, first), &first);
    // A second entry under a present key leaves the first in place.
    EXPECT_EQ(&map.insert(4, second), &first);
    map.add(9).setEnable(true);
    EXPECT_EQ(&map.add(9), map.find(9));

    struct Case {
        uint32_t key;
        bool enable;
        bool anyDisabled;
        bool anyOtherThan4;
        bool anyOtherThan9;
    } const cases[] = {
        {4, false, true, true, false},
        {4, true, false, true, true},
        {9, false, true, false, true},
        // Absent keys change nothing.
        {5, true, true, false, true},
    };
    for (const Case& c : cases) {
        map.set(c.key, c.enable);
        EXPECT_EQ(map.anyDisabled(), c.anyDisabled) << c.key << c.enable;
        EXPECT_EQ(map.anyOtherEnabled(4), c.anyOtherThan4) << c.key << c.enable;
        EXPECT_EQ(map.anyOtherEnabled(9), c.anyOtherThan9) << c.key << c.enable;
    }
    EXPECT_EQ(map.keys(), (std::vector<uint32_t>{4, 9}));

    // remove answers the first entry; the caller's entry stays the caller's.
    EXPECT_EQ(map.remove(4).get(), &first);
    EXPECT_EQ(map.find(4), nullptr);
    EXPECT_EQ(map.keys(), (std::vector<uint32_t>{9}));
    // A walk's copy stays valid when its entry goes meanwhile.
    const auto walk = map.entries();
    ASSERT_EQ(walk.size(), 1u);
    EXPECT_NE(map.remove(9), nullptr);
    EXPECT_EQ(walk[0].first, 9u);
    EXPECT_FALSE(walk[0].second->isEnabled());
    EXPECT_TRUE(map.keys().empty());
}

std::vector<uint32_t> walkKeys(const CSublevelEnables& map)
{
    std::vector<uint32_t> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

// Walks share one snapshot until an entry comes or goes; each change shows
// in the next walk, and a walk in hand keeps what it had.
TEST(SublevelEnables, EachWalkSeesTheEntriesOfItsMoment)
{
    CSublevelEnables map;
    CSublevelEnableEntry owned(0, false, true);
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<uint32_t> keys;
    } const steps[] = {
        {"add", [&] { map.add(5); }, {5}},
        {"add present", [&] { map.add(5); }, {5}},
        {"insert", [&] { map.insert(2, owned); }, {2, 5}},
        {"set", [&] { map.set(2, false); }, {2, 5}},
        {"remove", [&] { map.remove(5); }, {2}},
        {"remove absent", [&] { map.remove(7); }, {2}},
        {"add after remove", [&] { map.add(7); }, {2, 7}},
        {"eraseAll", [&] { map.eraseAll(); }, {}},
    };
    for (const Step& step : steps) {
        const auto before = map.entries();
        const auto position = map.begin();
        const std::vector<uint32_t> keysBefore = walkKeys(map);
        step.change();
        EXPECT_EQ(walkKeys(map), step.keys) << step.what;
        EXPECT_EQ(walkKeys(map), map.keys()) << step.what;
        std::vector<uint32_t> held;
        for (const auto& entry : before) held.push_back(entry.first);
        EXPECT_EQ(held, keysBefore) << step.what;
        held.clear();
        for (auto p = position; p != map.end(); ++p) held.push_back(p->first);
        EXPECT_EQ(held, keysBefore) << step.what;
    }
    EXPECT_FALSE(owned.isEnabled());
}

// Plain flags sit beside parameter entries: the map sets and asks them
// through the entry interface; only parameters are found as parameters.
TEST(SublevelEnables, PlainFlagsAnswerThroughTheEntryInterface)
{
    CSublevelEnables map;
    CEnableFlag on(true);
    CEnableFlag off(false);
    EXPECT_EQ(&map.insert(1, on), &on);
    map.insert(2, off);
    map.add(3);
    EXPECT_EQ(map.find(1), nullptr);
    EXPECT_EQ(map.findEntry(1), &on);
    EXPECT_EQ(map.findEntry(3), map.find(3));
    // A parameter asked for under a plain key: the flag stays, and the
    // answer reaches nothing in the map.
    map.add(1).setEnable(false);
    EXPECT_EQ(map.findEntry(1), &on);
    EXPECT_TRUE(map.isEnabled(1));

    struct Step {
        const char* what;
        std::function<void()> change;
        bool one, two, three;
    } const steps[] = {
        {"set", [&] { EXPECT_EQ(map.setEnable(2, true), &off); }, true, true, false},
        {"quiet", [&] { map.setEnableQuiet(1, false); }, false, true, false},
        {"by id", [&] { map.setEnableById(3, true); }, false, true, true},
        {"all", [&] { map.setAll(true); }, true, true, true},
        {"clear", [&] { map.clearAll(); }, false, false, false},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(on.isEnabled(), step.one) << step.what;
        EXPECT_EQ(off.isEnabled(), step.two) << step.what;
        EXPECT_EQ(map.isEnabled(3), step.three) << step.what;
        EXPECT_EQ(map.anyDisabled(), !(step.one && step.two && step.three)) << step.what;
    }
    EXPECT_EQ(map.remove(1).get(), &on);
}

// An entry whose set reports back to the map it is in, as the master's
// enable parameters do, and can hold a walk until released.
class CReportingEntry : public CSublevelEnableEntry {
public:
    CReportingEntry(CSublevelEnables& map, uint32_t other) : CSublevelEnableEntry(0, false, true), mMap(map), mOther(other) {}
    CEnableEntry* setEnable(bool enabled) override
    {
        CSublevelEnableEntry::setEnable(enabled);
        ++mHooks;
        mNested = mMap.setEnable(mOther, true);
        mInside = true;
        while (mHold) std::this_thread::yield();
        return this;
    }
    CSublevelEnables& mMap;
    uint32_t mOther;
    int mHooks = 0;
    CEnableEntry* mNested = nullptr;
    std::atomic<bool> mInside{false};
    std::atomic<bool> mHold{false};
};

TEST(SublevelEnables, ClearAllRunsEachHookOnceAndNestedSetsChangeNothing)
{
    CSublevelEnables map;
    CReportingEntry a(map, 2);
    CReportingEntry b(map, 1);
    map.insert(1, a);
    map.insert(2, b);
    map.clearAll();
    EXPECT_EQ(a.mHooks, 1);
    EXPECT_EQ(b.mHooks, 1);
    EXPECT_EQ(a.mNested, nullptr);
    EXPECT_EQ(b.mNested, nullptr);
    EXPECT_FALSE(map.isEnabled(1));
    EXPECT_FALSE(map.isEnabled(2));
}

// A set from another thread while a slow setAll walks is kept, not
// dropped.
TEST(SublevelEnablesThreads, AnotherThreadsSetDuringAWalkIsKept)
{
    CSublevelEnables map;
    CSublevelEnableEntry plain(0, false, false);
    CReportingEntry slow(map, 1);
    map.insert(1, plain);
    map.insert(2, slow);
    slow.mHold = true;
    std::thread walker([&] { map.setAll(false); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.mInside.load(); }));
    // Key 1 has been walked already; this set, made while the walk holds
    // the last entry, lands after the walk.
    std::atomic<int> otherId{0};
    std::thread other([&] {
        otherId = testsupport::currentThreadId();
        map.set(1, true);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return otherId.load() != 0; }));
    EXPECT_TRUE(testsupport::waitUntilBlocked(otherId));
    slow.mHold = false;
    walker.join();
    other.join();
    EXPECT_TRUE(map.isEnabled(1));
    EXPECT_FALSE(map.isEnabled(2));
}

// One issue pass of a parameter: whether it was issued.
bool issuePass(CParam& param, CParamServiceRqst& rqst)
{
    static uint8_t buffer[64];
    rqst.setBuffer(buffer, sizeof buffer);
    return param.buildServiceRqst(rqst, false) > 0;
}

TEST(LevelParams, BoolEveryChangeIssuesAChangeUndoneBeforeThePass)
{
    CParamBoolEveryChange state(kPIDSequenceState, true, false);
    CParamBool plain(kPIDSequenceState, true, false);
    CParamServiceRqst stateRqst;
    CParamServiceRqst plainRqst;
    issuePass(state, stateRqst);
    issuePass(plain, plainRqst);
    for (CParamValue<bool>* p : {static_cast<CParamValue<bool>*>(&state), static_cast<CParamValue<bool>*>(&plain)}) {
        p->set(true);
        p->set(false);
    }
    EXPECT_TRUE(issuePass(state, stateRqst));
    EXPECT_FALSE(issuePass(state, stateRqst));
    EXPECT_FALSE(issuePass(plain, plainRqst));

    CParamBool2 other(0, false, true);
    state.orValue(other);
    EXPECT_TRUE(state.get());
    EXPECT_EQ(state.getDataType(), uint32_t(kParamTypeBool));
}

}  // namespace
