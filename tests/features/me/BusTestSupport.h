// A resource manager with its simulated hardware for bus tests, and the
// helpers they share: field timing, the owner that takes the bus's panel
// sets, a listener, an allocator with converters and transition resources.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "features/me/BusSetListener.h"
#include "features/me/FrFeatureBus.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "stillstore/FileOpsManager.h"
#include "sim/FrameHardware.h"
#include "suite/BusLinking.h"
#include "suite/SuiteProfile.h"
#include "suite/SuiteResourceAllocator.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/FakeMeBoardPort.h"
#include "tests/support/TestSupport.h"

class CEMemLevel;

namespace bustest {

// An aux sub-bus (bus 3, instance 1) and background bus b of M/E me.
inline CDeviceID auxBusDID(uint32_t bus = 3, uint32_t instance = 1) {
    return CDeviceID((uint32_t(kDIDAuxVVKBus) << 24) | (instance << 8) | bus);
}
inline CDeviceID bkgdBusDID(uint32_t me = 1, uint32_t b = 0) {
    return CDeviceID((uint32_t(kDIDMEBkgd) << 24) | (b << 4) | me);
}

inline CPISetData sourceSet(uint16_t pid, const CDeviceID& did, uint16_t source) {
    CPISetData set(pid, did.getIDValue(), kSetCmdAbs, true);
    set.setUInt16(source);
    return set;
}
// An event as the panel link reads it: u16 event, u16 reserved, u32 device
// identifier (big-endian), then the data.
inline CpiEventData streamedEvent(uint16_t id, const CDeviceID& did, std::vector<uint8_t> data) {
    const uint32_t value = did.getIDValue();
    std::vector<uint8_t> payload = {uint8_t(id >> 8), uint8_t(id), 0, 0, uint8_t(value >> 24),
                                    uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    payload.insert(payload.end(), data.begin(), data.end());
    CpiEventData event;
    event.streamDataIn(payload.data(), uint32_t(payload.size()));
    return event;
}

inline CPISetData boolSet(uint16_t pid, const CDeviceID& did, bool value) {
    CPISetData set(pid, did.getIDValue(), kSetCmdAbs, true);
    set.setBool(value);
    return set;
}

// Runs body while another thread holds "BusLinkingMutex" (longer than a
// store's 50 ms wait: until body is done); answers whether that thread
// still owned the mutex when it gave it back.
template <class Body>
bool whileLinkingMutexHeldElsewhere(Body body) {
    std::atomic<int> stage{0};
    std::atomic<bool> stillOwned{false};
    std::thread holder([&] {
        CMutex& mutex = CBusLinking::getMutex();
        if (mutex.wait(INFINITE)) {
            stage = 1;
            while (stage.load() != 2) std::this_thread::yield();
            stillOwned = mutex.unlock();  // only the owner can give it back
        }
        stage = 3;
    });
    while (stage.load() == 0) std::this_thread::yield();
    body();
    stage = 2;
    holder.join();
    return stillOwned.load();
}

// The owner feature: the registry hands it the sets of the bus's
// parameters, and it passes them on.
class ForwardingOwner : public CFrFeatureBase {
public:
    ForwardingOwner() : CFrFeatureBase(CDeviceID((uint32_t(kDIDAuxVVK) << 24) | 3)) {}
    uint16_t setAbs(CPISetData* setData) override {
        ++mSets;
        return mBus ? mBus->setAbs(setData) : 0;
    }
    CFrFeatureBus* mBus = nullptr;
    int mSets = 0;
};

class SpyListener : public CBusSetListener {
public:
    void notify(const CPISetData& setData) override { mSources.push_back(setData.getUInt16()); }
    std::vector<uint16_t> mSources;
};

class SpyTransition : public CAuxTransition {
public:
    struct Call {
        uint16_t oldSource, newSource, type;
        bool front;
    };
    SpyTransition() : CAuxTransition(nullptr, 0, 0, nullptr) {}
    void autoTransPressed(uint16_t oldSource, uint16_t newSource, CXptBus*, uint16_t type, bool front) override {
        mCalls.push_back({oldSource, newSource, type, front});
    }
    std::vector<Call> mCalls;
};

struct AllocatorRegistry {
    ObjMap mRegistry;
};

// A real allocator with ARC channels of M/E group 4, partition 1 (channel
// sources 221, 222, 224); one spied transition, counted calls.
class FakeAllocator : private AllocatorRegistry, public CSuiteResourceAllocator {
public:
    explicit FakeAllocator(int converters)
        : CSuiteResourceAllocator(CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), mRegistry) {
        for (int i = 0; i < converters; ++i) createArcChannel(1, 7, uint32_t(i), 4, 1);
    }
    CArcChannel* acquireArcChannel(uint16_t source, CArcChannel* held, SideParam& side, const void* holder) override {
        ++mAssigns;
        return CSuiteResourceAllocator::acquireArcChannel(source, held, side, holder);
    }
    void releaseArcChannel(CArcChannel* record, const void* holder) override {
        ++mReleases;
        CSuiteResourceAllocator::releaseArcChannel(record, holder);
    }
    std::shared_ptr<CAuxTransition> findAuxTransition(uint16_t) override {
        return mHasTransition ? std::shared_ptr<CAuxTransition>(std::shared_ptr<void>(), &mTransition) : nullptr;
    }
    int used() {
        int n = 0;
        CArcChannel c(*this, 0, 0, 0, 0, 0);
        for (size_t i = 0; arcChannelAt(i, c); ++i) n += c.mUses;
        return n;
    }
    uint16_t inputOf(size_t i) {
        CArcChannel c(*this, 0, 0, 0, 0, 0);
        return arcChannelAt(i, c) ? c.mInputSource : uint16_t(0);
    }

    SpyTransition mTransition;
    bool mHasTransition = false;
    int mAssigns = 0;
    int mReleases = 0;
};

// The resource manager with machine control and the first panel profile's
// machine-control answers replaced: it records those custom actions,
// answers that every bus controls machines and keeps the active bus.
class MachineControlSpyRoot : public CSysResourceMgr {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        const uint32_t kind = msg.mTargetDID.getKind();
        if (mEveryLevel && msg.mOpType == kIOCOpTypeOpActionCustom && answerLevelGroups(msg, kind)) return kIOCSuccess;
        if (msg.mOpType != kIOCOpTypeOpActionCustom || (kind != kDIDMachineControl && kind != kDIDSurface))
            return CSysResourceMgr::deliver(msg);
        mActions.push_back(msg.mCustomAction);
        switch (msg.mCustomAction) {
            case 25:
                msg.mArg[0] = 1;
                break;
            case 0:
                mActiveBus = msg.mArg[0];
                break;
            case 2:
                msg.mArg[0] = msg.mArg[0] == mActiveBus ? 1 : 0;
                msg.mArgType = 6;
                break;
            default:
                mSelected = msg.mCustomAction == 23 ? msg.mArg[0] : 0;
                break;
        }
        return kIOCSuccess;
    }
    // When set, the level groups place every sublevel on this level,
    // assigned, whatever the suite's own groups say.
    CEMemLevel* mEveryLevel = nullptr;
    uint16_t mEveryLevelID = 0;
    bool answerLevelGroups(CFrameMsg& msg, uint32_t kind) {
        if (kind == kDIDSuiteSurfaceCtlPoint && (msg.mCustomAction == 0 || msg.mCustomAction == 7)) {
            msg.mArg[0] = msg.mCustomAction == 0 ? mEveryLevelID : 1;
            return true;
        }
        if (kind == kDIDMasterEMemLevel && msg.mCustomAction == 8 && msg.mReturnData) {
            *static_cast<CEMemLevel**>(msg.mReturnData) = mEveryLevel;
            return true;
        }
        return false;
    }
    std::vector<int16_t> mActions;
    uint32_t mActiveBus = 0;
    uint32_t mSelected = 0;
};

class BusFixture : public ::testing::Test {
protected:
    BusFixture() {
        mHardware.install();
        testsupport::StdoutCapture build;
        mRoot.reset(new MachineControlSpyRoot());
        // Switching on any field, whatever the reference's scan.
        mRoot->getSystemConfig()->getSystemOptions().setFieldDominance(3);
    }
    ~BusFixture() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    // The next field test of the resource manager answers `on`: 720p
    // switches on every field; 1080i on the field that the dominance names.
    // No field task runs, so the parity holds until the test asks.
    void nextFieldSwitching(bool on) {
        CSystemOptions& options = mRoot->getSystemConfig()->getSystemOptions();
        if (on) {
            mHardware.genlock.setReference(true, true, 2);
            options.setFieldDominance(3);
            return;
        }
        mHardware.genlock.setReference(true, true, 4);
        options.setFieldDominance(mRoot->getFieldParity() ? 2 : 1);
    }
    // The tree's start, quiet, up to its end: the FileOps task loads, then
    // says "SWITCHER FULLY OPERATIONAL" on its own thread, which would
    // otherwise land in a later capture of the test's.
    void startSystem() {
        testsupport::StdoutCapture out;
        mRoot->startSystem();
        CFileOpsManager* ops = mRoot->getFileOpsManager();
        ASSERT_TRUE(!ops || testsupport::waitUntil([&] { return ops->getSwitcherFullyOperational() == 1; }))
            << "the start did not end: " << out.text();
    }
    size_t queued() { return mRoot->getDelayedCplQueue()->size(); }
    CSuiteProfile* profile(int suite = 0) { return mRoot->getSuiteProfile(suite); }

    testsupport::FrameProgramHooks mHooks;
    sim::FrameHardware mHardware;
    // The boards' reported source codes, all invalid (0x1001) until a test
    // sets one.
    FakeMeBoardPort mBoards;
    testsupport::TempDrive mDrive;
    std::unique_ptr<MachineControlSpyRoot> mRoot;
    ObjMap mRegistry;
};

}  // namespace bustest
