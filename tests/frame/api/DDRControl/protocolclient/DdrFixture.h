// A disk-recorder server channel and a client bound to it for the tests:
// the master client opens the kit, a simulated server at 10.0.0.7 offers
// "Deck-2", a logical machine owns a client that records the machine and
// connection states it posts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/api/DDRControl/protocolclient/OstrelaAvailabilityTask.h"
#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"
#include "frame/api/DDRControl/protocolclient/OstrelaShared.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "platform/ddr_kit.h"
#include "sim/DdrServer.h"
#include "tests/support/TestSupport.h"

namespace ddrtest {

// 10.0.0.7 in network order.
inline uint32_t deckAddress() {
    const uint8_t b[4] = {10, 0, 0, 7};
    uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

// A logical machine that takes the client as its open machine.
class DeckOwner : public CLogicalExternalSrcMachine {
public:
    explicit DeckOwner(uint16_t machine) : CLogicalExternalSrcMachine(CDeviceID(kDIDMachine, 2, machine, 0), CFrameID()) {}
    void bind(CSourceMachineBase* device) {
        replacePhysical(device, false);
        mChannel->attachDevice(unownedDevice(device));
        mActiveChannel.store(mChannel.get());
    }
};

class DeckClient : public COstrelaClient {
public:
    DeckClient(CLogicalSrcMachine* owner, uint16_t machine, const std::string& name, uint32_t address)
        : COstrelaClient(owner, machine, name, address) {}
    ~DeckClient() override {
        close();
        ddrkit::drain(1000);
    }
    void setMachineState(uint32_t state) override {
        note("state " + std::to_string(state));
        COstrelaClient::setMachineState(state);
    }
    void postConnectionState(uint32_t state) override {
        note("conn " + std::to_string(state));
        COstrelaClient::postConnectionState(state);
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> lock(mLock);
        return mEvents;
    }
    void clearEvents() {
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.clear();
    }
    bool saw(const std::string& event) {
        for (const std::string& e : events())
            if (e == event) return true;
        return false;
    }

    uint16_t mReading[4] = {0, 0, 0, 0};
    // The frame's own reading in place of mReading.
    bool mFrameReading = false;
    uint32_t mDelay = 0;

protected:
    bool readReferenceTimecode(uint16_t (&words)[4]) override {
        if (mFrameReading) return COstrelaClient::readReferenceTimecode(words);
        bool any = false;
        for (int i = 0; i < 4; ++i) any = (words[i] = mReading[i]) != 0 || any;
        return any;
    }
    // The configuration's delay unless the test sets one.
    uint32_t controlDelay() override { return mDelay ? mDelay : COstrelaClient::controlDelay(); }

private:
    void note(const std::string& e) {
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.push_back(e);
    }
    std::mutex mLock;
    std::vector<std::string> mEvents;
};

class DdrFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ddrkit::setClock(100000);
        if (!CListItemFactory::getInstance().hasPrototype(kLIDPanelConnections)) registerListItemPrototypes();
        mMaster.reset(new COstrelaClient(nullptr, 0, "", 0));
        mMaster->open();
        // Made after the master opened: the tests run its steps themselves.
        COstrelaAvailabilityTask::createInstance("MachCtrlConnRetry", -7);
        mServer.reset(new CSimDdrServer(deckAddress()));
        mServer->addChannel("Deck-2", 8, 1);
        mServer->setClips("Deck-2", {"Alpha", "Bravo", "Charlie"});
        {
            testsupport::StdoutCapture quiet;
            COstrelaClient::findAllServices();
        }
        mOwner.reset(new DeckOwner(5));
        mClient.reset(new DeckClient(mOwner.get(), 5, "Deck-2", deckAddress()));
        mOwner->bind(mClient.get());
    }
    void TearDown() override {
        mClient.reset();
        mOwner.reset();
        mServer.reset();
        mMaster.reset();
        COstrelaAvailabilityTask::destroyInstance();
        ddrkit::releaseClock();
    }
    void openClient() {
        testsupport::StdoutCapture quiet;
        mClient->open();
    }
    int slot() { return mClient->getChannelSlot(); }
    COstrelaProvider* record() { return ostrelaShared().at(slot()); }
    CLogicalChannelControl* channel() { return mOwner->getChannel(); }
    template <class P>
    P* param(uint16_t pid) {
        return dynamic_cast<P*>(channel()->findParam(pid));
    }
    // Posts a status report to the bound slot and waits until it was handled.
    void status(int kind, uint32_t value, uint32_t flags) {
        ddrkit::postStatus(kind, slot(), value, flags, deckAddress());
        ASSERT_TRUE(ddrkit::drain(5000));
    }
    std::vector<std::string> clipNames() {
        const int s = slot();
        std::lock_guard<std::mutex> lock(ostrelaShared().lock);
        return s >= 0 ? ostrelaShared().clipNames[s] : std::vector<std::string>();
    }

    std::unique_ptr<COstrelaClient> mMaster;
    std::unique_ptr<CSimDdrServer> mServer;
    std::unique_ptr<DeckOwner> mOwner;
    std::unique_ptr<DeckClient> mClient;
};

}  // namespace ddrtest
