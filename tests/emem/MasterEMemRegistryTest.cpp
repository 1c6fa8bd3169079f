// The master E-MEM's registries: level groups, the program's sublevels
// with their assignment to a suite, the walks over a suite's sublevels, the
// register lock and the register maps; objects that go leave every list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/emem/EMemTestSublevel.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

std::unique_ptr<CFrFeatureMasterEMem> makeMaster(uint32_t suite)
{
    return std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(suite), CFrameID());
}

size_t countIn(const std::vector<CEMemSublevel*>& list, const CEMemSublevel* sublevel)
{
    return size_t(std::count(list.begin(), list.end(), sublevel));
}

struct TypedOwner : RecordingOwner {
    uint16_t getSublevelInstance() override { return instance; }
    uint16_t instance = 0;
};

// Sublevels by identifier, with an owner each (type 100 + n, instance n).
struct Sublevels {
    PlainSublevel& add(uint32_t did)
    {
        owners.push_back(std::make_unique<TypedOwner>());
        owners.back()->type = int(100 + owners.size());
        owners.back()->instance = uint16_t(owners.size());
        items.push_back(std::make_unique<PlainSublevel>(did, registry, owners.back().get()));
        EXPECT_TRUE(CFrFeatureMasterEMem::registerSublevel2(items.back().get()));
        return *items.back();
    }
    ObjMap registry;
    std::vector<std::unique_ptr<TypedOwner>> owners;
    std::vector<std::unique_ptr<PlainSublevel>> items;
};

std::string told(const std::function<void()>& action)
{
    StdoutCapture out;
    action();
    return out.text();
}

TEST(MasterEMemRegistry, SublevelsRegisterAssignAndRelease)
{
    auto m0 = makeMaster(0);
    auto m1 = makeMaster(1);
    const auto& table = CFrFeatureMasterEMem::meSublevelOrder();
    Sublevels s;
    // M/E 1, its bus pairs, keyer 2's keyer and wipes, a partition, and one
    // sublevel outside the table.
    PlainSublevel& other = s.add(0x84000300u);
    PlainSublevel& partition = s.add(table[24]);
    PlainSublevel& keyer2 = s.add(table[11]);
    PlainSublevel& pair1 = s.add(table[2]);
    PlainSublevel& me1 = s.add(table[0]);
    PlainSublevel& pair0 = s.add(table[1]);
    PlainSublevel& wipes2 = s.add(table[12]);
    EXPECT_EQ(CFrFeatureMasterEMem::unassignedSublevels().size(), 7u);

    // A second sublevel of an identifier is refused; the first keeps it.
    PlainSublevel twin(table[11], s.registry);
    EXPECT_EQ(told([&] { EXPECT_FALSE(CFrFeatureMasterEMem::registerSublevel2(&twin)); }),
              "CFrFeatureMasterEMem::registerSublevel2()  FAILED: duplicate device ID '" +
                  CDeviceID::toString(CDeviceID(table[11])) + "'!\n");
    EXPECT_EQ(CFrFeatureMasterEMem::findRegisteredSublevel(table[11]), &keyer2);
    EXPECT_EQ(countIn(CFrFeatureMasterEMem::unassignedSublevels(), &twin), 0u);

    for (PlainSublevel* sub : {&other, &partition, &keyer2, &pair1, &me1, &pair0}) {
        m0->assignSublevel(sub->getDID().getIDValue());
    }
    m0->assignSublevel(wipes2.getDID().getIDValue());
    EXPECT_EQ(m0->getAssignedOrder(),
              (std::vector<uint32_t>{table[0], table[1], table[2], table[11], table[12], table[24], 0x84000300u}));
    EXPECT_TRUE(CFrFeatureMasterEMem::unassignedSublevels().empty());

    struct Case {
        const char* what;
        std::function<void()> action;
        std::string text;
    };
    const Case cases[] = {
        {"unknown assign", [&] { m0->assignSublevel(0x84000FF0u); },
         "CFrFeatureMasterEMem::assignSublevel(): sublevel is not in map.\n"},
        {"unknown release", [&] { m1->releaseSublevel(0x84000FF0u); },
         "CFrFeatureMasterEMem::releaseSublevel(): sublevel is not in map.\n"},
        {"release by the other suite", [&] { m1->releaseSublevel(table[11]); },
         "CFrFeatureMasterEMem::releaseSublevel(): sublevel is not in this Master E-MEM.\n"},
        {"assign to the other suite", [&] { m1->assignSublevel(table[11]); },
         "CFrFeatureMasterEMem::assignSublevel(): sublevel is in the other Master E-MEM.\n"},
        {"assign again", [&] { m0->assignSublevel(table[11]); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(told(c.action), c.text);
        EXPECT_EQ(m0->getAssignedOrder().size(), 7u);
        EXPECT_TRUE(m1->getAssignedOrder().empty());
        EXPECT_TRUE(CFrFeatureMasterEMem::unassignedSublevels().empty());
    }

    // Released sublevels go to the end of the unassigned list; a second
    // release finds it there, not in the master.
    m0->releaseSublevel(table[12]);
    m0->releaseSublevel(table[0]);
    EXPECT_EQ(CFrFeatureMasterEMem::unassignedSublevels(), (std::vector<CEMemSublevel*>{&wipes2, &me1}));
    EXPECT_EQ(told([&] { m0->releaseSublevel(table[12]); }),
              "CFrFeatureMasterEMem::releaseSublevel(): sublevel is not in this Master E-MEM.\n");
    EXPECT_EQ(CFrFeatureMasterEMem::unassignedSublevels().size(), 2u);
    m1->assignSublevel(table[12]);
    EXPECT_EQ(m1->getAssignedOrder(), (std::vector<uint32_t>{table[12]}));

    // The instance compares in 16 bits.
    EXPECT_EQ(m0->findSublevel(103, 3), &keyer2);
    EXPECT_EQ(m0->findSublevel(103, 0x10003u), &keyer2);
    EXPECT_EQ(m0->findSublevel(103, 4), nullptr);
    EXPECT_EQ(m0->findSublevel(107, 7), nullptr);
    EXPECT_EQ(m1->findSublevel(107, 7), &wipes2);
}

// The walks call every sublevel, also after one answered non-zero.
TEST(MasterEMemRegistry, WalksCallEverySublevel)
{
    auto master = makeMaster(0);
    CSublevelEnables enabled;
    EXPECT_EQ(master->queryRegisteredSublevels(enabled), 0);
    EXPECT_EQ(master->checkRegisteredSublevels(enabled), 0);
    CEMemLevel& level = *master->levelAt(3);
    enabled.add(3);
    enabled.set(3, true);
    Sublevels s;
    for (uint32_t i = 0; i < 3; ++i) {
        PlainSublevel& sub = s.add(0x84000400u + 16 * i);
        const uint32_t key = CSublevelEnables::key(s.owners.back()->type, s.owners.back()->instance);
        level.getSublevelEnables().add(key);
        level.getSublevelEnables().set(key, true);
        ASSERT_TRUE(sub.attachToLevel(&level));
        master->assignSublevel(sub.getDID().getIDValue());
    }
    struct Collector : CEMemSublevelCollector {
        uint32_t collect(CEMemSublevel&) override { return ++calls == first ? 1 : 0; }
        int calls = 0;
        int first = 1;
    } collector;
    level.setCollector(&collector);
    EXPECT_EQ(master->queryRegisteredSublevels(enabled), -1);
    EXPECT_EQ(collector.calls, 3);
    collector.calls = 0;
    collector.first = 0;
    EXPECT_EQ(master->queryRegisteredSublevels(enabled), 0);
    EXPECT_EQ(collector.calls, 3);
    level.setCollector(nullptr);
    EXPECT_EQ(master->checkRegisteredSublevels(enabled), 0);
    EXPECT_GE(master->getSublevelStopwatch().getCount(), 3u);
}

TEST(MasterEMemRegistry, LookupRegisterLockAndRegisterMaps)
{
    auto master = makeMaster(0);
    EXPECT_EQ(told([&] { EXPECT_EQ(master->lookup(31), master->levelAt(0)); }),
              "CFrFeatureMasterEMem::lookup(): cannot find '31'!\n");

    const std::string invalid = "CFrFeatureMasterEMem::isRegLocked(reg): specified register is invalid!\n";
    EXPECT_EQ(told([&] { EXPECT_TRUE(master->isRegLocked(1000)); }), invalid);
    EXPECT_EQ(told([&] { EXPECT_TRUE(master->isRegLocked(1023)); }), invalid);
    for (uint32_t reg : {5u, 999u, 1001u}) {
        SCOPED_TRACE(reg);
        EXPECT_EQ(told([&] { EXPECT_FALSE(master->isRegLocked(reg)); }), "");
        master->getRegLockedParam().setRegisterValue(CEMemReg(reg, 0), true);
        EXPECT_TRUE(master->isRegLocked(reg));
    }

    // Only the eDPM levels are mapped; a stored 1500 reads 999.
    EXPECT_TRUE(master->isMappedLevel(5, true));
    EXPECT_TRUE(master->isMappedLevelRegister(30, CEMemReg(3, 0), true));
    EXPECT_FALSE(master->isMappedLevelRegister(30, CEMemReg(3, 0), false));
    EXPECT_FALSE(master->isMappedLevelRegister(0, CEMemReg(3, 0), true));
    auto& map0 = *master->getRegisterMaps().at(0);
    map0.set(1500);
    EXPECT_EQ(master->getMappedRegister(0), 999u);
    map0.set(kRegNone);
    EXPECT_EQ(master->getMappedRegister(0), uint32_t(kRegNone));
    map0.setRegisterValue(CEMemReg(4, 0), 1500);
    EXPECT_EQ(master->getMappedRegisterAt(0, CEMemReg(4, 0)), 999u);
    master->getRegisterMap(5)->set(1500);
    EXPECT_EQ(master->getMappedRegister(5), 999u);
    EXPECT_EQ(master->getMappedRegister(7), uint32_t(kRegNone));
}

// Level bases register at construction and leave when they go; the own
// level part never enters; a master that goes first clears their master.
// The master's own level part keeps its parameters in the master's map,
// under the master's identifier: none of them clashes with the master's
// own, and all go with the master.
TEST(MasterEMemRegistry, TheOwnLevelsParametersAreTheMasters)
{
    std::unique_ptr<CFrFeatureMasterEMem> master;
    const std::string built = told([&] { master = makeMaster(1); });
    EXPECT_EQ(built.find("Dup"), std::string::npos) << built;
    const uint32_t did = CFrFeatureMasterEMem::masterDID(1).getIDValue();
    ObjMap& map = master->getObjMap();
    EXPECT_EQ(map.getAppParamObject(kPIDCurRegNum, did, 0), &master->getMasterRegisterParam());
    EXPECT_EQ(map.getAppParamObject(kPIDRegisterLock, did, 0), &master->getMasterLevel().getRegisterLockParam());
    master->getMasterRegisterParam().set(1005);
    EXPECT_EQ(master->getMasterRegister().mRegister, 999u);
    EXPECT_EQ(told([&] { master.reset(); }).find("not found"), std::string::npos);
}

TEST(MasterEMemRegistry, GroupsOfLevels)
{
    auto master = makeMaster(0);
    const size_t own = master->getGroupsOfLevels().size();
    EXPECT_EQ(own, size_t(CFrFeatureMasterEMem::kLevelCount));
    EXPECT_EQ(told([&] { EXPECT_EQ(master->registerGroupOfLevels(&master->getMasterLevel()), master.get()); }), "");
    EXPECT_FALSE(master->hasGroupOfLevels(&master->getMasterLevel()));

    CSublevelEnables enables;
    enables.add(3);
    enables.set(3, true);
    {
        CEMemLevelBase passing(master.get(), &enables, CDeviceID(kDIDME, 3, 0, 1, 0), nullptr, nullptr);
        EXPECT_TRUE(master->hasGroupOfLevels(&passing));
    }
    EXPECT_EQ(master->getGroupsOfLevels().size(), own);

    auto group = std::make_unique<CEMemLevelBase>(master.get(), &enables, CDeviceID(kDIDME, 3, 0, 1, 0), nullptr, nullptr);
    EXPECT_EQ(told([&] { master->registerGroupOfLevels(group.get()); }),
              "CFrFeatureMasterEMem::registerGroupOfLevels(): duplicate group pointer!\n");
    EXPECT_EQ(master->getGroupsOfLevels().size(), own + 1);

    // The end-of-effect check reaches the groups only while the effect runs:
    // the group's current register then follows its level's.
    master->levelAt(3)->setCurrentRegister(CEMemReg(8, 0));
    master->checkEndOfEffect(0);
    EXPECT_EQ(group->getEndOfEffectChecks(), 0u);
    EXPECT_EQ(group->getCurrentRegister().mRegister, uint32_t(kRegNone));
    master->setEffectRun(true);
    master->checkEndOfEffect(0);
    EXPECT_EQ(group->getEndOfEffectChecks(), 1u);
    EXPECT_EQ(group->getCurrentRegister().mRegister, 8u);
    EXPECT_FALSE(master->isEffectRun());

    master->unregisterGroupOfLevels(group.get());
    master->unregisterGroupOfLevels(group.get());
    EXPECT_EQ(master->getGroupsOfLevels().size(), own);
    master->registerGroupOfLevels(group.get());
    master.reset();
    EXPECT_EQ(group->getMaster(), nullptr);
    group.reset();
}

// A sublevel that goes leaves the map and every list; a master that goes
// hands its sublevels back.
TEST(MasterEMemRegistry, ObjectsThatGoLeaveTheRegistry)
{
    auto master = makeMaster(0);
    Sublevels s;
    PlainSublevel& kept = s.add(0x84000500u);
    s.add(0x84000510u);
    PlainSublevel& unassigned = s.add(0x84000520u);
    master->assignSublevel(0x84000500u);
    master->assignSublevel(0x84000510u);
    s.items[1].reset();
    EXPECT_EQ(master->getAssignedOrder(), (std::vector<uint32_t>{0x84000500u}));
    EXPECT_EQ(CFrFeatureMasterEMem::findRegisteredSublevel(0x84000510u), nullptr);
    master->notifyRegisteredSublevels();
    s.items[2].reset();
    (void)unassigned;
    EXPECT_TRUE(CFrFeatureMasterEMem::unassignedSublevels().empty());

    // The identifier is free again, and the newcomer starts unassigned.
    PlainSublevel again(0x84000510u, s.registry);
    EXPECT_EQ(told([&] { EXPECT_TRUE(CFrFeatureMasterEMem::registerSublevel2(&again)); }), "");
    EXPECT_EQ(CFrFeatureMasterEMem::unassignedSublevels(), (std::vector<CEMemSublevel*>{&again}));

    master.reset();
    EXPECT_EQ(CFrFeatureMasterEMem::unassignedSublevels(), (std::vector<CEMemSublevel*>{&again, &kept}));
    auto next = makeMaster(0);
    next->assignSublevel(0x84000500u);
    EXPECT_EQ(next->getAssignedOrder(), (std::vector<uint32_t>{0x84000500u}));
}

// Both suites assign and release their sublevels while a third thread
// registers sublevels and lets them go.
TEST(MasterEMemRegistryThreads, AssignmentOnBothSuitesWhileSublevelsRegister)
{
    auto m0 = makeMaster(0);
    auto m1 = makeMaster(1);
    Sublevels s;
    std::vector<uint32_t> ids[2];
    for (uint32_t i = 0; i < 16; ++i) {
        ids[i % 2].push_back(0x84001000u + 16 * i);
        s.add(0x84001000u + 16 * i);
    }
    std::atomic<bool> stop{false};
    auto suite = [&](CFrFeatureMasterEMem& master, const std::vector<uint32_t>& mine) {
        for (int round = 0; round < 200; ++round) {
            for (uint32_t did : mine) master.assignSublevel(did);
            master.notifyRegisteredSublevels();
            CSublevelEnables none;
            master.checkRegisteredSublevels(none);
            for (uint32_t did : mine) master.releaseSublevel(did);
        }
    };
    std::thread registering([&] {
        ObjMap registry;
        uint32_t n = 0;
        while (!stop.load()) {
            PlainSublevel passing(0x84100000u + 16 * (n++ % 64), registry);
            CFrFeatureMasterEMem::registerSublevel2(&passing);
            CFrFeatureMasterEMem::unassignedSublevels();
        }
    });
    std::thread first([&] { suite(*m0, ids[0]); });
    std::thread second([&] { suite(*m1, ids[1]); });
    first.join();
    second.join();
    stop.store(true);
    registering.join();

    EXPECT_TRUE(m0->getAssignedOrder().empty());
    EXPECT_TRUE(m1->getAssignedOrder().empty());
    const auto unassigned = CFrFeatureMasterEMem::unassignedSublevels();
    ASSERT_EQ(unassigned.size(), s.items.size());
    for (const auto& item : s.items) EXPECT_EQ(countIn(unassigned, item.get()), 1u);
}


uint32_t definable(uint32_t level, uint32_t type, uint32_t instance, uint32_t suite = 0)
{
    return 133u << 24 | suite << 23 | (level & 0x7Fu) << 16 | (type & 0xFFu) << 8 | (instance & 0x7Fu) << 1 | 1u;
}

// A panel's definition: the holding level gives the pair up for its current
// register, unless the flag keeps it where it is asked to be.
TEST(MasterEMemRegistry, DefineSublevelIntoALevel)
{
    auto master = makeMaster(0);
    CEMemLevel& holding = *master->levelAt(3);
    holding.setCurrentRegister(CEMemReg(7, 0));
    Sublevels s;
    PlainSublevel& sub = s.add(0x84000600u);
    // GPI 2: a sublevel a level can map.
    s.owners.back()->type = 1;
    ASSERT_TRUE(sub.attachToLevel(&holding));
    master->assignSublevel(sub.getDID().getIDValue());
    auto& mapped = holding.getMappedSublevels();
    const uint32_t refreshes = master->getLevelRefreshCount();

    struct Case {
        uint32_t level;
        bool onlyIfElsewhere;
        uint32_t value;
        bool stillMapped;
    } cases[] = {{3, true, 7, true}, {9, true, 8, true}, {9, true, 7, false}, {3, false, 7, false},
                 {127, true, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level * 1000 + c.value);
        mapped.setMapped(1, 1, true);
        EXPECT_TRUE(master->defineSublevel(definable(c.level, 1, 1), c.onlyIfElsewhere, c.value, 1));
        EXPECT_EQ(mapped.isMapped(1, 1), c.stillMapped);
    }
    EXPECT_TRUE(master->getSublevelEnableSet().isDefined(1, 1));
    // No such sublevel: nothing marked, the levels refreshed all the same.
    EXPECT_TRUE(master->defineSublevel(definable(3, 2, 1), false, 7, 1));
    EXPECT_FALSE(master->getSublevelEnableSet().isDefined(2, 1));
    EXPECT_EQ(master->getLevelRefreshCount(), refreshes + 6);
    // Every level of the map was visited, timed.
    EXPECT_EQ(master->getDropStopwatch().getCount(), 5u * CFrFeatureMasterEMem::kLevelCount);
}

// Enabled levels take the assigned eDPM-kind sublevels mapped to them.
TEST(MasterEMemRegistry, ApplyLevelEnables)
{
    auto master = makeMaster(0);
    Sublevels s;
    PlainSublevel& edpm = s.add(0x84000700u);
    s.owners.back()->kind = 2;
    s.owners.back()->type = 1;
    PlainSublevel& plain = s.add(0x84000710u);
    s.owners.back()->type = 2;
    master->assignSublevel(edpm.getDID().getIDValue());
    master->assignSublevel(plain.getDID().getIDValue());
    CEMemLevel& level5 = *master->levelAt(5);
    CEMemLevel& level30 = *master->levelAt(30);
    level5.getMappedSublevels().setMapped(1, 1, true);
    level5.getMappedSublevels().setMapped(2, 2, true);
    level30.getMappedSublevels().setMapped(1, 1, true);
    CSublevelEnables status;
    status.add(5);
    status.set(5, true);
    status.add(30);
    master->applyLevelEnables(status);
    EXPECT_EQ(edpm.getLevel(), &level5);
    EXPECT_EQ(plain.getLevel(), nullptr);
}

// A recall at the master first hands the assigned eDPM-kind sublevels to
// the enabled levels they are mapped to.
TEST(MasterEMemRegistry, RecallAppliesTheLevelEnables)
{
    auto master = makeMaster(0);
    master->getMasterLevelStatus().set(5, true);
    Sublevels s;
    PlainSublevel& edpm = s.add(0x84000720u);
    s.owners.back()->kind = 2;
    s.owners.back()->type = 1;
    master->assignSublevel(edpm.getDID().getIDValue());
    master->levelAt(5)->getMappedSublevels().setMapped(1, 1, true);
    // Register 3 holds the mapping: the recall brings the level's
    // definitions back before it applies the enables.
    CEMemLearnRequest learn = CEMemLearnRequest::learn(CEMemReg(3, 0), false);
    learn.mLevelSettings = 1;
    master->levelAt(5)->getMappedSublevels().learnRegister(learn);
    ASSERT_EQ(edpm.getLevel(), nullptr);

    std::atomic<bool> done{false};
    std::thread command([&] {
        master->recallRegister(CEMemReg(3, 0), false, false, false, 0);
        done = true;
    });
    while (!done) {
        master->DoEMem();
        std::this_thread::yield();
    }
    command.join();
    EXPECT_EQ(edpm.getLevel(), master->levelAt(5));
}

}  // namespace
