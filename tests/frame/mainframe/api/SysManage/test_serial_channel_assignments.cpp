#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "devices/serial/SerialPortSettings.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "tests/support/SerialSettings.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t ext(uint32_t type, uint32_t n) { return (64u << 24) | (n << 4) | type; }
constexpr uint32_t protocol(uint32_t field, uint32_t n) { return (32u << 24) | (n << 4) | field; }
constexpr uint32_t tally(uint32_t n) { return (88u << 24) | (n << 4); }
constexpr uint32_t kPBus = (1u << 24) | 6;
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Sent {
    uint32_t target;
    int16_t action;
    uint32_t sender;
    int32_t channel;  // action 0 only
    bool operator==(const Sent& o) const {
        return target == o.target && action == o.action && sender == o.sender && channel == o.channel;
    }
};

std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << std::hex << "{" << s.target << " a" << s.action << " s" << s.sender << std::dec << " c" << s.channel
              << "}";
}

class SerialTable : public ::testing::Test {
protected:
    SerialTable() : mTable(CDeviceID((1u << 24) | 8), CFrameID()) {
        mTable.setSender([this](CFrameMsg& m) {
            EXPECT_EQ(m.mOpType, kIOCOpTypeOpActionCustom);
            EXPECT_EQ(m.mResolveTarget, 1);
            mSent.push_back({m.mTargetDID.getIDValue(), m.mCustomAction, m.mSenderDID.getIDValue(),
                             m.mCustomAction == 0 ? int32_t(int16_t(m.mArg[1])) : 0});
            if (m.mCustomAction == 0) {
                mExtra = reinterpret_cast<uintptr_t>(m.mCustomData);
                return mTakeResult;
            }
            return uint32_t(kIOCSuccess);
        });
    }
    // x: a settings pointer's value; the table passes it on unread.
    bool assign(uint32_t d, int32_t c, uintptr_t x = 0) {
        return mTable.assignInterface(CDeviceID(d), c, reinterpret_cast<CSerialPortSettings*>(x));
    }
    uint32_t holder(int32_t c) { return mTable.getChannelInterface(c).getIDValue(); }

    CSerialChannelAssignments mTable;
    std::vector<Sent> mSent;
    uint32_t mTakeResult = kIOCSuccess;
    uintptr_t mExtra = 0;
};

TEST_F(SerialTable, TakeAndTargetsPerType) {
    struct Case {
        uint32_t type;
        uint32_t target;
        bool interfaceSends;
    };
    const Case cases[] = {{2, protocol(2, 3), false}, {8, ext(8, 3), false}, {9, tally(3), false},
                          {10, kPBus, true},          {11, protocol(4, 3), false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        mSent.clear();
        const uint32_t d = ext(k.type, 3);
        ASSERT_TRUE(assign(d, 9, 0x1234));
        EXPECT_EQ(holder(9), d);
        ASSERT_EQ(mSent.size(), 1u);
        EXPECT_EQ(mSent[0], (Sent{k.target, 0, k.interfaceSends ? d : kNone, 9}));
        EXPECT_EQ(mExtra, 0x1234u);
        mSent.clear();
        ASSERT_TRUE(mTable.unassignInterface(CDeviceID(d)));
        ASSERT_EQ(mSent.size(), 1u);
        EXPECT_EQ(mSent[0], (Sent{k.target, 1, k.interfaceSends ? d : kNone, 0}));
        EXPECT_EQ(holder(9), kNone);
    }
}

TEST_F(SerialTable, RefusalsSendNothing) {
    struct Case {
        uint32_t d;
        int32_t c;
    };
    // HDLC channels, channels off the table, unknown interface types and
    // identifiers that are no external interfaces.
    const Case cases[] = {{ext(9, 0), 1},  {ext(9, 0), 0},  {ext(2, 0), 10}, {ext(2, 0), -2}, {ext(1, 0), 10},
                          {ext(0, 0), 5},  {ext(3, 0), 5},  {ext(7, 0), 5},  {ext(12, 0), 5}, {ext(15, 0), 5},
                          {(32u << 24) | 2, 5}};
    ASSERT_TRUE(assign(ext(11, 1), 5));
    mSent.clear();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.d);
        EXPECT_FALSE(assign(k.d, k.c));
    }
    EXPECT_TRUE(mSent.empty());
    EXPECT_EQ(holder(5), ext(11, 1));  // an unknown type evicted no one
}

TEST_F(SerialTable, SameChannelAndReleaseWithoutChannelAreNoOps) {
    EXPECT_TRUE(assign(ext(2, 0), -1));
    ASSERT_TRUE(assign(ext(2, 0), 4));
    mSent.clear();
    EXPECT_TRUE(assign(ext(2, 0), 4));
    EXPECT_TRUE(mSent.empty());
}

TEST_F(SerialTable, EditorMovesOntoRemoteAuxChannel) {
    ASSERT_TRUE(assign(ext(11, 1), 5));
    ASSERT_TRUE(assign(ext(2, 0), 3));
    mSent.clear();
    ASSERT_TRUE(assign(ext(2, 0), 5));
    const std::vector<Sent> want = {{ext(11, 1), 2, kNone, 0},
                                    {protocol(4, 1), 1, kNone, 0},
                                    {protocol(2, 0), 1, kNone, 0},
                                    {protocol(2, 0), 0, kNone, 5}};
    EXPECT_EQ(mSent, want);
    EXPECT_EQ(holder(5), ext(2, 0));
    EXPECT_EQ(holder(3), kNone);
    EXPECT_EQ(mTable.findInterfaceChannel(CDeviceID(ext(11, 1))), -1);
}

TEST_F(SerialTable, FailedTakeLeavesNoStaleEntry) {
    ASSERT_TRUE(assign(ext(2, 0), 3));
    mTakeResult = kIOCFail;
    EXPECT_FALSE(assign(ext(2, 0), 6));
    EXPECT_EQ(holder(3), kNone);  // told to give up 3: it no longer holds it
    EXPECT_EQ(holder(6), kNone);
    EXPECT_EQ(mTable.findInterfaceChannel(CDeviceID(ext(2, 0))), -1);
}

TEST_F(SerialTable, DveTakesChannelsSilently) {
    ASSERT_TRUE(assign(ext(9, 2), 7));
    mSent.clear();
    ASSERT_TRUE(assign(ext(1, 0), 7));
    ASSERT_EQ(mSent.size(), 1u);
    EXPECT_EQ(mSent[0], (Sent{ext(9, 2), 2, kNone, 0}));  // the tally only hears it lost the channel
    EXPECT_EQ(holder(7), ext(1, 0));
    mSent.clear();
    ASSERT_TRUE(assign(ext(1, 0), 0));  // a DVE may name an HDLC channel
    EXPECT_TRUE(mSent.empty());
    EXPECT_EQ(holder(0), ext(1, 0));
    EXPECT_EQ(holder(7), kNone);
    EXPECT_EQ(holder(10), kNone);
    EXPECT_EQ(holder(-1), kNone);
}

TEST_F(SerialTable, ConcurrentRequestsKeepOneHolderPerInterface) {
    std::vector<std::thread> threads;
    for (uint32_t n = 0; n < 4; ++n) {
        threads.emplace_back([this, n] {
            for (int i = 0; i < 200; ++i) mTable.assignInterface(CDeviceID(ext(8, n)), 2 + (i + n) % 8, 0);
        });
    }
    for (std::thread& t : threads) t.join();
    for (uint32_t n = 0; n < 4; ++n) {
        int held = 0;
        for (int32_t c = 0; c < 10; ++c) held += holder(c) == ext(8, n);
        EXPECT_LE(held, 1);
    }
}

TEST(SerialTableFacade, AssignAndReleaseThroughTheResourceManager) {
    testsupport::TempDrive drive;
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    ASSERT_NE(facade, nullptr);
    CSerialChannelAssignments* table = root.getSerialChannelAssignments();
    ASSERT_NE(table, nullptr);
    int taken = 0;
    table->setSender([&](CFrameMsg& m) {
        taken += m.mCustomAction == 0;
        return uint32_t(kIOCSuccess);
    });
    EXPECT_TRUE(facade->assignDevice(CDeviceID(ext(9, 1)), 4, 0));
    EXPECT_EQ(table->getChannelInterface(4).getIDValue(), ext(9, 1));
    EXPECT_FALSE(facade->assignDevice(CDeviceID(ext(9, 1)), 1, 0));
    EXPECT_TRUE(facade->unassignDevice(ext(9, 1)));
    EXPECT_EQ(table->findInterfaceChannel(CDeviceID(ext(9, 1))), -1);
    EXPECT_EQ(taken, 1);
}

}  // namespace

namespace {

// A settings object of its own, on the heap, so that its address uses the
// pointer's upper half.
TEST(SerialTableFacade, AHeapSettingsObjectReachesTheHolderWhole) {
    testsupport::TempDrive drive;
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    CSerialChannelAssignments* table = root.getSerialChannelAssignments();
    ASSERT_NE(table, nullptr);
    const CSerialPortSettings* arrived = nullptr;
    uint16_t baud = 0;
    table->setSender([&](CFrameMsg& m) {
        if (m.mCustomAction == 0) {
            arrived = static_cast<const CSerialPortSettings*>(m.mCustomData);
            baud = arrived->getBaudrate();  // the holder reads through it
        }
        return uint32_t(kIOCSuccess);
    });
    auto settings = std::make_unique<testsupport::SerialSettings>();
    settings->baud = 6;
    ASSERT_TRUE(ResourceMgr::instance()->assignDevice(CDeviceID(ext(8, 2)), 7, settings.get()));
    EXPECT_EQ(arrived, settings.get());
    EXPECT_EQ(baud, 6);
    EXPECT_TRUE(ResourceMgr::instance()->unassignDevice(ext(8, 2)));
}

}  // namespace
