// Network remote aux panels in the application's tree: panels played as
// UDP sockets on loopback addresses of their own sign on to the frame's
// handler (the root's), answer its polls, press buttons that switch the
// tree's aux buses and read back lamp maps and display texts. A press the
// aux bus refused (busy past its 50 ms entry wait) is pressed again, as
// the operator would.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemAuxSourceMaps.h"
#include "devices/remoteaux/RemoteAux32.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/RemAuxMappingPool.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "suite/RemAuxButtonToBusPrefs.h"
#include "tests/devices/remoteaux/RemAuxPanel.h"
#include "tests/support/TestSupport.h"

namespace {

using remauxtest::Panel;
using remauxtest::Received;
using remauxtest::hostAddress;
using testsupport::waitUntil;

// Layout 0 (type 230) and layout 1 (type 231) button numbers.
constexpr uint32_t kShift0 = 38, kHold0 = 41, kSpecial1Of0 = 33;
constexpr uint32_t kJso3 = 109;

const Received* find(const std::vector<Received>& objects, uint16_t pid) {
    for (const Received& r : objects)
        if (r.type == kCpiTypeSet && r.pid == pid) return &r;
    return nullptr;
}

// The handler with an aux bus name lookup that can find no entry.
class CNamedRemoteAux32 : public CRemoteAux32 {
public:
    using CRemoteAux32::CRemoteAux32;
    ~CNamedRemoteAux32() override { stop(); }
    bool hasEntry = true;
    std::string name;

protected:
    bool findAuxBusName(int, int, std::string& out) override {
        out = name;
        return hasEntry;
    }
};

class RemoteAuxPanels : public ::testing::Test {
protected:
    void SetUp() override {
        mSettings.set("bind_address", remauxtest::frameAddress());
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        ASSERT_NE(mRoot->getRemoteAux32(), nullptr);
        mAux = mRoot->getRemoteAux32();
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        if (mAux) mAux->stop();
        mOwn.reset();
        mRoot.reset();
    }
    // Its own handler in place of the root's (same tree).
    CNamedRemoteAux32& useOwnHandler() {
        mOwn.reset(new CNamedRemoteAux32(CDeviceID(), ResourceMgr::instance(), mRoot->getSystemConfig()));
        mAux = mOwn.get();
        return *mOwn;
    }
    void startHandler() {
        testsupport::StdoutCapture out;
        mAux->start();
        ASSERT_TRUE(waitUntil([&] { return mAux->isListening(); }));
    }
    CRemAuxDevice* slot(int i) {
        return dynamic_cast<CRemAuxDevice*>(mRoot->getSystemConfig()->getPeripheralSetup().getRemAuxDeviceAt(i));
    }
    CRemAuxMaps* maps(int i) { return mRoot->getRemAuxMappingPool()->getMaps(i); }
    // Slot i as the network panel at panel address n.
    std::unique_ptr<Panel> configure(int i, int n, bool network = true) {
        CRemAuxDevice* s = slot(i);
        s->getIPAddrParam().set(remauxtest::panelAddress(n));
        s->getPanelTypeParam().set(network ? 1 : 0);
        s->getConfiguredParam().set(true);
        std::unique_ptr<Panel> panel(new Panel(remauxtest::panelAddress(n)));
        EXPECT_TRUE(panel->isBound());
        return panel;
    }
    CFrFeatureAuxVVKBus* auxBus(int bus, int suite = 0) {
        return dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(bus, uint32_t(suite)));
    }
    // A signed-on, online panel of slot i whose first update was read.
    std::unique_ptr<Panel> online(int i, int n, uint32_t type) {
        std::unique_ptr<Panel> panel = configure(i, n);
        EXPECT_FALSE(panel->signOnForUpdate(type).empty());
        EXPECT_TRUE(waitUntil([&] { return slot(i)->isPanelOnline(); }));
        return panel;
    }
    // A datagram of the panel's handled at once, as the receive thread
    // would handle it.
    void deliver(Panel& panel, const std::vector<uint8_t>& bytes) {
        mAux->handleDatagram(bytes.data(), uint32_t(bytes.size()), hostAddress(panel.address()));
    }
    // A press or release handled at once; the update it brings, when the
    // state changed.
    void press(Panel& panel, uint32_t button, bool down = true) {
        deliver(panel, remauxtest::eventBytes(down ? 1101 : 1102, button));
    }
    // A press or release that the aux bus may refuse, made again until its
    // effect shows (handled at once: a few seconds are many presses).
    bool operate(Panel& panel, uint32_t button, bool down, const std::function<bool()>& effect) {
        testsupport::ResendRule rule = remauxtest::auxBusRule(remauxtest::buttonStep(button, down));
        rule.after = panel.lastEffect();
        const bool took = remauxtest::operateUntil([&](uint32_t b, bool d) { press(panel, b, d); }, button, down,
                                                   effect, rule, 10000, 20);
        if (took) panel.tookEffect();
        return took;
    }
    std::vector<Received> pressForUpdate(Panel& panel, uint32_t button, bool down = true) {
        panel.drain();
        press(panel, button, down);
        return panel.receiveUpdate();
    }

    testsupport::TempDrive mDrive;
    testsupport::SettingsGuard mSettings;
    std::unique_ptr<CSysResourceMgr> mRoot;
    std::unique_ptr<CNamedRemoteAux32> mOwn;
    CRemoteAux32* mAux = nullptr;
};

TEST_F(RemoteAuxPanels, ASignOnIsAnsweredAtOnceAndOnlyForAConfiguredPanel) {
    startHandler();
    Panel stranger(remauxtest::panelAddress(9));
    ASSERT_TRUE(stranger.isBound());
    // A serial panel at the address is no network panel either.
    std::unique_ptr<Panel> serial = configure(3, 3, false);
    std::unique_ptr<Panel> panel = configure(2, 2);
    stranger.signOnOnline(231);
    serial->signOn(231);
    // The configured panel signs on again after a restart, its slot still
    // shown online: the polling thread's visits leave it active, with no
    // polls until it says it is online. The handler reads its datagrams in
    // turn and answers a sign-on at once: by this panel's answer, the two
    // before it would have had theirs.
    slot(2)->setPanelOnline(true);
    const std::vector<Received> update = panel->signOnForUpdate(231, false);
    EXPECT_TRUE(stranger.nothingQueued());
    EXPECT_TRUE(serial->nothingQueued());
    ASSERT_EQ(update.size(), 2u);
    ASSERT_NE(find(update, 8205), nullptr);
    EXPECT_EQ(find(update, 8205)->did, 120u);
    EXPECT_EQ(find(update, 8205)->bytes.size(), 61u);
    ASSERT_NE(find(update, 8203), nullptr);
    EXPECT_EQ(find(update, 8203)->did, 1u);
    EXPECT_EQ(mAux->getActivePanelCount(), 1);
    EXPECT_TRUE(mAux->getPanel(2).active);
    EXPECT_EQ(mAux->getPanel(2).layout, 1u);
    EXPECT_EQ(mAux->getPanel(2).countdown, -1);
    // Nothing changed: a round of updates sends nothing.
    mAux->sendTallies();
    EXPECT_TRUE(panel->nothingQueued());
}

TEST_F(RemoteAuxPanels, PollsKeepAPanelOnlineUntilItFallsSilent) {
    startHandler();
    std::unique_ptr<Panel> panel = online(4, 4, 230);
    const auto isPoll = [](const Received& r) { return r.type == kCpiTypeEvent && r.event == 1170; };
    const auto hasPoll = [&](const std::vector<Received>& objects) {
        return std::any_of(objects.begin(), objects.end(), isPoll);
    };
    // Answered polls keep it online, however many steps run: each step
    // takes the count down, the panel's answer fills it again.
    for (int round = 0; round < 3; ++round) {
        panel->drain();
        mAux->pollStep();
        ASSERT_TRUE(waitUntil([&] { return hasPoll(panel->receive(0)); })) << "round " << round;
        ASSERT_TRUE(waitUntil([&] { return mAux->getPanel(4).countdown == 3; })) << "round " << round;
    }
    EXPECT_TRUE(mAux->getPanel(4).active);

    // Silence. Once the panel's last answers have reached the handler
    // (a shift press sent after them is answered with its lamp), a sign-on
    // stops the polls until the panel says it is online: from then on it is
    // polled from a full count with nothing to answer it.
    panel->answerPolls = false;
    panel->drain();
    const auto shiftLit = [](const Received& m) { return m.bytes.size() == 61 && (m.bytes[18] >> 4) == 1; };
    ASSERT_TRUE(testsupport::sendUntil([&](int) { panel->down(kShift0); },
                                       [&] { return !panel->receiveUpdate(shiftLit, 0).empty(); },
                                       panel->datagramRule("the shift press")));
    deliver(*panel, remauxtest::signOnBytes(230));
    ASSERT_FALSE(panel->receiveUpdate().empty());
    ASSERT_EQ(mAux->getPanel(4).countdown, -1);
    deliver(*panel, remauxtest::eventBytes(44, 0));
    // Two more polls, then the third visit takes it offline (the polling
    // thread's own steps only come sooner).
    for (int visit = 0; visit < 3; ++visit) mAux->pollStep();
    EXPECT_FALSE(mAux->getPanel(4).active);
    EXPECT_FALSE(slot(4)->isPanelOnline());
    EXPECT_EQ(mAux->getPanel(4).countdown, -1);
    EXPECT_EQ(mAux->getActivePanelCount(), 0);
    // Further steps poll it no more. A sign-on's answer goes out on the
    // same socket to the same address after all that was sent before it:
    // the polls up to it are all the panel was sent.
    for (int visit = 0; visit < 3; ++visit) mAux->pollStep();
    deliver(*panel, remauxtest::signOnBytes(230));
    int polls = 0;
    bool answered = false;
    while (!answered) {
        const std::vector<Received> objects = panel->receive();
        ASSERT_FALSE(objects.empty()) << "no answer to the sign-on; " << polls << " polls";
        polls += int(std::count_if(objects.begin(), objects.end(), isPoll));
        answered = find(objects, 8205) != nullptr;
    }
    EXPECT_EQ(polls, 2);
}

TEST_F(RemoteAuxPanels, AnOfflineLargePanelFallsBackToBusButtonOne) {
    startHandler();
    std::unique_ptr<Panel> panel = online(6, 6, 231);
    press(*panel, 3);
    press(*panel, 3, false);
    EXPECT_EQ(mAux->getPanel(6).selectedBusButton, 3);
    // The panel falls silent and its slot shows it offline: the next visit
    // takes it offline. The slot is marked again on each round, as an
    // answer that was already on its way marks it online.
    panel->answerPolls = false;
    ASSERT_TRUE(waitUntil([&] {
        slot(6)->setPanelOnline(false);
        mAux->wakePolling();
        return !mAux->getPanel(6).active;
    }));
    EXPECT_EQ(mAux->getPanel(6).selectedBusButton, 1);
}

TEST_F(RemoteAuxPanels, SourceButtonsHoldAndReleaseTheBusOfTheSelectedBusButton) {
    startHandler();
    // Entry 5 set as a panel sets it, through the tree.
    CPISetData set(kPIDButtonSourceID, maps(1)->getButtonToSourceMap()->getEntry(5)->getDID().getIDValue(),
                   kSetCmdAbs, true);
    set.setUInt16(17);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = CDeviceID(set.getDeviceID().getIDValue());
    msg.mResolveTarget = 1;
    msg.mSetData = &set;
    msg.mDataType = kMsgDataSetData;
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(mRoot->deliver(msg), uint32_t(kIOCSuccess)) << out.text();
    }
    EXPECT_EQ(maps(1)->getButtonToSourceMap()->getSource(5), 17);
    maps(1)->getButtonToSourceMap()->setSource(37, 23);
    maps(1)->getButtonBusMap(0)->setAuxBusID(4);
    std::unique_ptr<Panel> panel = online(1, 1, 230);
    CFrFeatureAuxVVKBus* aux = auxBus(4);
    ASSERT_NE(aux, nullptr);

    const auto holds = [&](uint16_t source) {
        return [aux, source] { return aux->isRemoteHoldActive() && aux->getFillBus().getBackSource() == source; };
    };
    const auto released = [&] { return !aux->isRemoteHoldActive(); };

    // Source button 5, bank off: entry 5 on bus button 1's bus, held.
    EXPECT_TRUE(operate(*panel, 5, true, holds(17))) << aux->getFillBus().getBackSource();
    EXPECT_EQ(aux->getHoldPanel(), 1);
    EXPECT_EQ(mAux->getPanel(1).requestState, 1u);
    EXPECT_TRUE(operate(*panel, 5, false, released));
    EXPECT_EQ(mAux->getPanel(1).requestState, 0u);

    // Shift switches the bank: source button 5 is entry 37.
    press(*panel, kShift0);
    EXPECT_TRUE(mAux->getPanel(1).bank);
    EXPECT_TRUE(operate(*panel, 5, true, holds(23))) << aux->getFillBus().getBackSource();
    EXPECT_TRUE(operate(*panel, 5, false, released));
    // Special button 1 with shift held is source 203, without it 201.
    EXPECT_TRUE(operate(*panel, kSpecial1Of0, true, holds(203))) << aux->getFillBus().getBackSource();
    EXPECT_TRUE(operate(*panel, kSpecial1Of0, false, released));
    press(*panel, kShift0, false);
    EXPECT_FALSE(mAux->getPanel(1).bank);
    EXPECT_TRUE(operate(*panel, kSpecial1Of0, true, holds(201))) << aux->getFillBus().getBackSource();
    EXPECT_TRUE(operate(*panel, kSpecial1Of0, false, released));

    // The hold toggle holds the bus and lets it go. A toggle the bus
    // refused is pressed again (the one after it toggles back, the next
    // holds).
    EXPECT_TRUE(operate(*panel, kHold0, true, [&] { return aux->isBusHeld(); }));
    EXPECT_TRUE(mAux->getPanel(1).hold);
    press(*panel, kHold0, false);
    EXPECT_TRUE(operate(*panel, kHold0, true, [&] { return !aux->isBusHeld(); }));
    EXPECT_FALSE(mAux->getPanel(1).hold);
}

TEST_F(RemoteAuxPanels, AJsoButtonsPendingSourceIsAppliedOnRelease) {
    startHandler();
    maps(0)->getJsoToSourceMap()->setSource(3, 44);
    std::unique_ptr<Panel> panel = online(0, 0, 231);
    CFrFeatureAuxVVKBus* aux = auxBus(0);
    ASSERT_NE(aux, nullptr);
    EXPECT_TRUE(operate(*panel, kJso3, true, [&] {
        return aux->isMomentaryActive() && aux->getFillBus().getFrontSource() == 44;
    })) << aux->getFillBus().getFrontSource();
    EXPECT_EQ(mAux->getPanel(0).requestState, 2u);
    EXPECT_TRUE(operate(*panel, kJso3, false, [&] { return !aux->isMomentaryActive(); }));
    EXPECT_EQ(mAux->getPanel(0).requestState, 0u);
}

TEST_F(RemoteAuxPanels, LampMaps) {
    startHandler();
    maps(7)->getButtonToSourceMap()->setSource(40, 77);
    std::unique_ptr<Panel> large = online(7, 7, 231);
    CFrFeatureAuxVVKBus* aux = auxBus(0);
    ASSERT_NE(aux, nullptr);
    // Lamp 1 (bus button 1) lit: low nibble of byte 0.
    large->drain();
    aux->getOnAirParam().set(true);
    aux->getFillBus().getFrontSourceParam().set(77);
    mAux->wakeTally();
    // The tally task's own rounds may send one between the two sets: the
    // update that counts shows source 77's lamp.
    std::vector<Received> update =
        large->receiveUpdate([](const Received& m) { return m.bytes.size() == 61 && m.bytes[11] >> 4 != 0; });
    ASSERT_NE(find(update, 8205), nullptr);
    const std::vector<uint8_t> lamps = find(update, 8205)->bytes;
    ASSERT_EQ(lamps.size(), 61u);
    EXPECT_EQ(lamps[0] & 0x0F, 0x01);
    // Entry 40 is source button 8 of the second bank: lamp 24, lit.
    EXPECT_EQ(lamps[11] >> 4, 0x1);
    // The second bank's lamp (function 5, button 54) lit, the first's
    // (53) dimmed.
    EXPECT_EQ(lamps[26] & 0x0F, 0x2);
    EXPECT_EQ(lamps[26] >> 4, 0x1);

    // Lamp 2 (source button 2 of the small panel) dimmed off air.
    std::unique_ptr<Panel> small = online(8, 8, 230);
    aux->getOnAirParam().set(false);
    aux->getFillBus().getFrontSourceParam().set(2);
    mAux->wakeTally();
    update = small->receiveUpdate([](const Received& m) { return !m.bytes.empty() && m.bytes[0] >> 4 != 0; });
    ASSERT_NE(find(update, 8205), nullptr);
    EXPECT_EQ(find(update, 8205)->bytes[0], 0x20);
    EXPECT_EQ(find(update, 8203), nullptr) << "the small panel has no display";
}

TEST_F(RemoteAuxPanels, TheDisplayShowsTheSourceOrWhileABusButtonIsHeldTheAuxBus) {
    CNamedRemoteAux32& handler = useOwnHandler();
    startHandler();
    maps(5)->getButtonBusMap(1)->setAuxBusID(12 | 0x80);
    std::unique_ptr<Panel> panel = online(5, 5, 231);
    const struct {
        bool entry;
        const char* name;
        const char* shown;
    } cases[] = {{false, "", "Aux 13B"}, {true, "", "Aux 13"}, {true, "Studio", "Studio"}, {false, "Studio", "Studio"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        handler.hasEntry = c.entry;
        handler.name = c.name;
        std::vector<Received> update = pressForUpdate(*panel, 2);
        ASSERT_NE(find(update, 8203), nullptr);
        EXPECT_EQ(find(update, 8203)->text, c.shown);
        // Leaving the aux name changes the record: an update again.
        update = pressForUpdate(*panel, 2, false);
        ASSERT_NE(find(update, 8203), nullptr);
        EXPECT_NE(find(update, 8203)->text, c.shown);
    }
    // Bus 13 (bit 7 clear) with the selector set: no "B".
    maps(5)->getButtonBusMap(2)->setAuxBusID(12);
    handler.hasEntry = false;
    handler.name.clear();
    std::vector<Received> update = pressForUpdate(*panel, 3);
    ASSERT_NE(find(update, 8203), nullptr);
    EXPECT_EQ(find(update, 8203)->text, "Aux 13");
    press(*panel, 3, false);
}

TEST_F(RemoteAuxPanels, BadDatagramsChangeNothing) {
    std::unique_ptr<Panel> panel = configure(9, 9);
    const uint32_t sender = hostAddress(panel->address());
    const std::vector<uint8_t> good = remauxtest::signOnBytes(231);
    std::vector<uint8_t> check = good;
    check[11] ^= 1;
    std::vector<uint8_t> longItem = good;
    longItem[CpiData::kHeaderSize + 8 + 8] = 0x7F;  // the item's value length
    const std::vector<uint8_t> bad[] = {
        std::vector<uint8_t>(good.begin(), good.begin() + 11),  // short header
        check,                                                   // wrong check
        std::vector<uint8_t>(good.begin(), good.end() - 4),      // payload past the bytes
        remauxtest::signOnBytes(231, 3),                         // no panel type
        longItem,                                                // value past the bytes
        remauxtest::eventBytes(1101, 5),                         // a button before a sign-on
    };
    auto play = [&](const std::vector<uint8_t>& datagram) {
        // Exactly the bytes received, on the heap: a read past them is
        // caught under the address sanitizer.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[datagram.size()]);
        std::copy(datagram.begin(), datagram.end(), bytes.get());
        mAux->handleDatagram(bytes.get(), uint32_t(datagram.size()), sender);
    };
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
        SCOPED_TRACE(i);
        play(bad[i]);
        EXPECT_FALSE(mAux->getPanel(9).active);
    }
    // A list that counts more items than it holds: the whole first item
    // signs on, the missing rest is dropped.
    play(remauxtest::signOnBytes(231, 68, 5));
    EXPECT_TRUE(mAux->getPanel(9).active);
    EXPECT_EQ(mAux->getActivePanelCount(), 1);
}

TEST_F(RemoteAuxPanels, AButtonStormFromTwoPanelsWhilePollsAndUpdatesRun) {
    startHandler();
    maps(0)->getButtonBusMap(0)->setAuxBusID(2);
    maps(1)->getButtonBusMap(0)->setAuxBusID(2);
    std::unique_ptr<Panel> a = online(0, 0, 230);
    std::unique_ptr<Panel> b = online(1, 1, 231);
    std::atomic<bool> done{false};
    std::thread driver([&] {
        while (!done.load()) {
            mAux->wakePolling();
            mAux->wakeTally();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Presses at least 100 us apart, as a panel sends them. Each ends
    // released: unless the kernel dropped some at the handler's port or the
    // bus refused some (which it says), none is left pressed.
    testsupport::ResendRule storm = remauxtest::auxBusRule("the storm's presses and releases");
    storm.causes = {testsupport::udpDrops(remauxtest::remoteAuxPort(), hostAddress(remauxtest::frameAddress()))};
    storm.after = std::max(a->lastEffect(), b->lastEffect());
    testsupport::Resends stormTries(storm);
    stormTries.sending();
    for (int round = 0; round < 200; ++round) {
        const uint32_t source = 1 + uint32_t(round % 32);
        a->down(source);
        b->down(16 + source);
        std::this_thread::sleep_for(std::chrono::microseconds(150));
        a->up(source);
        b->up(16 + source);
        std::this_thread::sleep_for(std::chrono::microseconds(150));
    }
    done = true;
    driver.join();
    // The handler reads its datagrams in turn: once a third panel's
    // sign-on is answered, each press and release sent before it was
    // handled, or dropped on the loaded loopback.
    std::unique_ptr<Panel> last = configure(2, 2);
    ASSERT_FALSE(last->signOnForUpdate(230).empty());
    stormTries.waited();
    const std::string lost = stormTries.cause();
    // The storm's refusals and drops explain only the storm.
    a->tookEffect();
    b->tookEffect();
    if (lost.empty()) {
        EXPECT_EQ(mAux->getPanel(0).requestState, 0u) << "a press or release of panel a was lost";
        EXPECT_EQ(mAux->getPanel(1).requestState, 0u) << "a press or release of panel b was lost";
    }
    // What a dropped release left pressed is released, and a hold whose
    // release the bus refused is pressed and released again, as the
    // operator would.
    for (uint32_t source = 1; source <= 32; ++source) {
        press(*a, source, false);
        press(*b, 16 + source, false);
    }
    CFrFeatureAuxVVKBus* aux = auxBus(2);
    const auto released = [&](int index) {
        return mAux->getPanel(index).requestState == 0 && !(aux->isRemoteHoldActive() && aux->getHoldPanel() == index);
    };
    EXPECT_TRUE(operate(*a, 32, false, [&] { return released(0); }));
    EXPECT_TRUE(operate(*b, 48, false, [&] { return released(1); }));
    EXPECT_FALSE(aux->isRemoteHoldActive());
    // Both still hold the bus with a press and let it go with the release.
    const struct {
        Panel* panel;
        int index;
        uint32_t button;
    } holds[] = {{a.get(), 0, 5}, {b.get(), 1, 21}};
    for (const auto& h : holds) {
        SCOPED_TRACE(h.index);
        EXPECT_TRUE(operate(*h.panel, h.button, true,
                            [&] { return aux->isRemoteHoldActive() && aux->getHoldPanel() == h.index; }));
        EXPECT_TRUE(operate(*h.panel, h.button, false, [&] { return released(h.index); }));
    }
}

}  // namespace
