// The per-field descriptor chain: enabled descriptors in enabling order,
// the valid ones only, the last one ending the chain.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/api/HardwareSupport/DMAControl.h"
#include "frame/runtime/SyncObjects.h"
#include "platform/hwio.h"

namespace {

// Builds a chain from real descriptors and reads it back from memory as the DMA engine would see
// it: four 32-bit words per block, the last one linking to the next block. Descriptors enter a
// shared list when made and a second one when enabled; buildChain() walks the second and links the
// valid ones. A separate test covers the two channels, their interrupt routines and the completion
// callback.
struct HardwareDescriptor {
    uint32_t pci, local, size, next;
};

// An address that maps to no host memory gives a descriptor of zeros, which then fails the
// comparisons instead of crashing.
HardwareDescriptor at(uint32_t address) {
    HardwareDescriptor d{};
    const void* p = hw::hostPointer(address, 16);
    if (p) std::memcpy(&d, p, sizeof d);
    return d;
}

// The first word of a block holds the block's own address as the hardware uses it, which is what
// the links are compared with.
uint32_t addressOf(DMABlock block) {
    uint32_t a;
    std::memcpy(&a, block, sizeof a);
    return a;
}

struct Chain : ::testing::Test {
    CPLX9056DMAControl control{0};
    CDMADescriptor::List all, enabled;
    CSemaphore allLock{1, 1}, enabledLock{1, 1};
    // The caller owns the result and must delete it while the fixture's lists and locks still
    // exist, because its destructor takes it out of them.
    CDMADescriptor* make(uint32_t pci, uint32_t local, uint32_t count) {
        auto* d = new CDMADescriptor(&control, all, allLock, enabled, enabledLock);
        d->setPCIAddress(pci);
        d->setLocalAddress(local);
        d->setByteCount(count);
        return d;
    }
};

TEST_F(Chain, EnabledInOrderValidOnesOnlyLastEndsIt) {
    CDMADescriptor* a = make(0x10000100, 0xA0800000, 12);
    CDMADescriptor* b = make(0x10000200, 0xA0820000, 7);  // odd: one byte less
    CDMADescriptor* c = make(0x10000300, 0xA0840000, 36);
    CDMADescriptor* empty = make(0x10000400, 0xA0860000, 0);
    a->setEnabled(true);
    b->setEnabled(true);
    b->setEnabled(true);  // listed once
    c->setEnabled(true);
    empty->setEnabled(true);
    // The empty descriptor is listed like the others; whether it is valid is judged when the chain
    // is built.
    EXPECT_EQ(enabled.size(), 4u);
    EXPECT_EQ(all.size(), 4u);

    DMABlock first = CDMADescriptor::buildChain(enabled, enabledLock);
    ASSERT_EQ(first, a->getBlock());
    HardwareDescriptor da = at(addressOf(a->getBlock()));
    HardwareDescriptor db = at(addressOf(b->getBlock()));
    HardwareDescriptor dc = at(addressOf(c->getBlock()));
    EXPECT_EQ(da.pci, 0x10000100u);
    EXPECT_EQ(da.local, 0xA0800000u);
    EXPECT_EQ(da.size, 12u);
    EXPECT_EQ(da.next, addressOf(b->getBlock()) | 1u);
    EXPECT_EQ(db.size, 6u);
    EXPECT_EQ(db.next, addressOf(c->getBlock()) | 1u);
    EXPECT_EQ(dc.next, 3u);  // end of chain, in PCI space
    // Blocks start at multiples of 16, which leaves the low four bits of a link free for flags
    // such as the 1 above.
    EXPECT_EQ(addressOf(a->getBlock()) % 16, 0u);

    CDMADescriptor::countTransfers(enabled, enabledLock);
    EXPECT_EQ(b->getTransferCount(), 1u);
    // Counting goes by the enabled list, not by the chain, so the empty descriptor counts too.
    EXPECT_EQ(empty->getTransferCount(), 1u);

    // Disabled ones leave the list; with only invalid ones there is no chain.
    a->setEnabled(false);
    b->setEnabled(false);
    c->setEnabled(false);
    EXPECT_EQ(enabled.size(), 1u);
    EXPECT_EQ(CDMADescriptor::buildChain(enabled, enabledLock), nullptr);
    delete a;
    delete b;
    delete c;
    delete empty;
    EXPECT_TRUE(all.empty());
    EXPECT_TRUE(enabled.empty());
}

TEST(DmaControl, ChannelsAndTheirInterruptSources) {
    CPLX9056DMAControl zero(0), one(1);
    EXPECT_EQ(zero.getInterruptSource(), 4);
    EXPECT_EQ(one.getInterruptSource(), 5);
    EXPECT_NE(zero.getInterruptRoutine(), one.getInterruptRoutine());
    // One completion per channel: a second is refused and the first stays.
    static int calls = 0;
    auto count = [](void* context) { calls += *static_cast<int*>(context); };
    int ten = 10, hundred = 100;
    EXPECT_TRUE(zero.setDoneCallback(count, &ten));
    EXPECT_FALSE(zero.setDoneCallback(count, &hundred));
    // Calling the routine stands in for the interrupt. It adds 10, the first callback's context;
    // the call for channel 1 adds nothing, as no callback was set there.
    zero.getInterruptRoutine()();
    one.getInterruptRoutine()();
    EXPECT_EQ(calls, 10);
    zero.clearDoneCallback();
    zero.getInterruptRoutine()();
    EXPECT_EQ(calls, 10);
    char text[96];
    zero.dumpDescriptor(text, sizeof text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(zero.DMAstart(nullptr));
}

}  // namespace
