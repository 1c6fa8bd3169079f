// Copy/swap: the custom-action sender, the five features over fakes, and the
// suites' containers in the resource manager's tree with real keyers and
// M/Es answering.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "api/cpi/ParamTypes.h"
#include "api/cpi/PIDs.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "tests/support/TestSupport.h"
#include "transitions/CustomActionSender.h"
#include "transitions/FrFeatureCopySwap.h"

namespace {

using testsupport::StdoutCapture;

// ---- the sender ----

struct RecordingRouter : CMsgDeliveryIface {
    std::vector<CFrameMsg> seen;
    // What the receiver does with the message.
    std::function<void(CFrameMsg&)> answer = [](CFrameMsg&) {};
    uint32_t deliver(CFrameMsg& msg) override
    {
        // The answer runs before the copy is stored, so an entry in seen holds the message as the
        // receiver left it. A check on a field the answer overwrites would see the reply and not
        // what was sent.
        answer(msg);
        seen.push_back(msg);
        // Delivery itself succeeds here whatever the answer does; a failing receiver is played
        // through mHandlerStatus.
        return kIOCSuccess;
    }
};

// The request's values 7, 8 and 9 are all different because they do not land in the order they are
// passed: the first goes to slot 0, the second to slot 3 and the third to slot 1. The surface, 12,
// travels as mCPID and the last argument, 16, as the custom action.
TEST(CustomActionSender, SlotsMarkersAndAnswers)
{
    RecordingRouter router;
    CFrFeatureBase answering(CDeviceID(kDIDMEKeyer, 1, 2, 0));
    router.answer = [&](CFrameMsg& m) {
        m.mReturnData = static_cast<CFrFeatureBase*>(&answering);
        m.mReturnType = kMsgReturnFeature;
    };
    CCustomActionSender sender(&router);
    std::stringstream buffer;
    // The buffer is converted to an iostream pointer before it is stored as untyped data. The
    // receiving side casts back to iostream, and a stringstream's own address need not be the same
    // as that of its iostream base.
    const CopySwapContext context{static_cast<std::iostream*>(&buffer), kMsgCustomTextStream};
    EXPECT_EQ(sender.sendSaveRequest(CDeviceID(kDIDMEKeyer, 0, 1, 0), context, 12, 7, 8, 9, 16), &answering);
    const CFrameMsg& sent = router.seen.back();
    EXPECT_EQ(sent.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
    EXPECT_EQ(sent.mCustomAction, 16);
    EXPECT_EQ(sent.mArg[0], 7u);
    EXPECT_EQ(sent.mArg[1], 9u);
    EXPECT_EQ(sent.mArg[3], 8u);
    EXPECT_EQ(sent.mArgType, kMsgArgTypeRequest);
    EXPECT_EQ(sent.mCustomData, static_cast<void*>(static_cast<std::iostream*>(&buffer)));
    EXPECT_EQ(sent.mCustomDataType, kMsgCustomTextStream);
    EXPECT_EQ(sent.mCPID, 12);
    EXPECT_EQ(sent.mLogicalSenderDID.getIDValue(), 0xFFFFFFFFu);

    // A receiver that failed, or answered no object: null.
    router.answer = [&](CFrameMsg& m) {
        // Object and marker are both right here, so it is the handler's status alone that makes
        // the answer null. The next answer is the other half: an object without the return marker
        // does not count either.
        m.mReturnData = &answering;
        m.mReturnType = kMsgReturnFeature;
        m.mHandlerStatus = 1;
    };
    EXPECT_EQ(sender.sendLoadRequest(CDeviceID(kDIDMEKeyer, 0, 1, 0), context, 0, 0, 0, 0, 2), nullptr);
    router.answer = [&](CFrameMsg& m) { m.mReturnData = &answering; };
    EXPECT_EQ(sender.sendLoadRequest(CDeviceID(kDIDMEKeyer, 0, 1, 0), context, 0, 0, 0, 0, 2), nullptr);
}

TEST(CustomActionSender, ReentryQueryCountsOnlyAMarkedAnswer)
{
    RecordingRouter router;
    CCustomActionSender sender(&router);
    // The answer is "no conflict" when the Bool marker is there, the status is 0 and the low byte
    // of slot 0 is 0. That is why 0x100 passes: its low byte is 0. Every other outcome is taken as
    // a conflict, so a question that got lost cannot let a copy through.
    const struct {
        uint32_t marker;
        uint32_t byte;
        uint16_t error;
        bool noConflict;
    } cases[] = {
        {kMsgArgTypeBool, 0, 0, true},
        {kMsgArgTypeBool, 1, 0, false},
        {kMsgArgTypeBool, 0x100, 0, true},
        {kMsgArgTypeBool, 0, 1, false},
        // Nobody took the question: the query's own B stays in slot 1.
        {kMsgArgTypeQuery, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.marker << " " << c.byte << " " << c.error);
        router.answer = [&](CFrameMsg& m) {
            // Leaves the message as it was sent. Slot 0 then holds the 0 passed as the second
            // argument of queryReentry, which would read as "no conflict" if the marker were not
            // looked at.
            if (c.marker == kMsgArgTypeQuery) return;
            m.mArg[0] = c.byte;
            m.mArgType = c.marker;
            m.mHandlerStatus = c.error;
        };
        EXPECT_EQ(sender.queryReentry(3, 0, 5), c.noConflict);
        const CFrameMsg& sent = router.seen.back();
        EXPECT_EQ(sent.mCustomAction, 5);
        EXPECT_EQ(sent.mTargetDID.getIDValue(), CDeviceID(kDIDME, 3, 0, 0, 0).getIDValue());
        EXPECT_EQ(sent.mCPID, 5);
    }
    // No tree to ask: a conflict.
    EXPECT_EQ(ResourceMgr::instance(), nullptr);
    EXPECT_FALSE(CCustomActionSender().queryReentry(0, 1, 0));
}

// ---- the features over fakes ----

struct FakeFeature : CFrFeatureBase {
    explicit FakeFeature(const CDeviceID& did) : CFrFeatureBase(did) {}
    // Counts the completion hook. A request does not call it; serviceCopySwap does, so the count
    // tells whether an operation has been completed or just loaded.
    void recallFromScratch() override { ++hooks; }
    int hooks = 0;
};

// One request as it looked on arrival. The buffer text and the two stream context values are
// copies, because the feature goes on to change the stream and the global context for its next
// request.
struct Request {
    uint32_t target;
    int16_t action;
    uint32_t v1, v2, v3;
    int16_t surface;
    std::string buffer;  // what the stream held when the request came
    bool live;
    uint16_t third;
};

// Records the save and load requests and answers them with fakes; the
// re-entry question goes to a router that answers from a table.
struct FakeSender : CCustomActionSender {
    explicit FakeSender(CMsgDeliveryIface* router) : CCustomActionSender(router) {}
    // Mutable because the overridden request methods are const and still have to record.
    mutable std::vector<Request> requests;
    std::map<uint32_t, CFrFeatureBase*> features;
    // Targets whose save or load fails.
    std::map<uint32_t, bool> refuse;

    // Serves both saves and loads; the value parameters keep the overrides' order of v1, v3, v2.
    // The request is recorded before the refusal is looked up, so a failed request still counts in
    // requests. A target without an entry in features is answered with null, like a refused one.
    CFrFeatureBase* answer(const CDeviceID& target, const CopySwapContext& context, int16_t surface, uint32_t v1,
                           uint32_t v3, uint32_t v2, int16_t action) const
    {
        // The stream is cast on to stringstream because str() is needed below. That holds as long
        // as the features pass stringstreams as their buffers.
        auto& stream = *static_cast<std::stringstream*>(static_cast<std::iostream*>(context.data));
        // Actions 1 and 16 are the saves, which leave a line naming their target; loads leave the
        // buffer as it is. The line is written before the snapshot, so a save's recorded buffer
        // already includes its own line.
        if (action == 1 || action == 16) stream << "STATE\t" << std::hex << target.getIDValue() << '\n';
        requests.push_back(Request{target.getIDValue(), action, v1, v2, v3, surface, stream.str(),
                                   gRegStreamContext.isLive(), gRegStreamContext.mThird});
        if (refuse.count(target.getIDValue())) return nullptr;
        auto found = features.find(target.getIDValue());
        return found == features.end() ? nullptr : found->second;
    }
    CFrFeatureBase* sendSaveRequest(const CDeviceID& t, const CopySwapContext& c, int16_t s, uint32_t v1, uint32_t v3,
                                    uint32_t v2, int16_t a) const override
    {
        return answer(t, c, s, v1, v3, v2, a);
    }
    CFrFeatureBase* sendLoadRequest(const CDeviceID& t, const CopySwapContext& c, int16_t s, uint32_t v1, uint32_t v3,
                                    uint32_t v2, int16_t a) const override
    {
        return answer(t, c, s, v1, v3, v2, a);
    }
};

// Builds a 25-byte command block, numbers most significant byte first: option at 0, operation at
// 1, selector at 2, source at 8, destination at 12, the two qualifiers at 16 and 20, completion at
// 24. Bytes 4 to 7 hold a fixed pattern that no check here reads back.
std::vector<uint8_t> command(uint8_t option, uint8_t op, uint16_t selector, uint32_t source, uint32_t destination,
                             uint32_t sourceQualifier = 0, uint32_t destinationQualifier = 0, uint8_t completion = 0)
{
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    };
    b.push_back(option);
    b.push_back(op);
    b.push_back(uint8_t(selector >> 8));
    b.push_back(uint8_t(selector));
    u32(0xDEADBEEF);
    u32(source);
    u32(destination);
    u32(sourceQualifier);
    u32(destinationQualifier);
    b.push_back(completion);
    return b;
}

// Hands the event straight to the feature, past the resource manager's routing. The surface
// becomes the event's control point, which the requests then carry; another event number shows
// what the feature ignores.
void send(CFrFeatureCopySwap& feature, const std::vector<uint8_t>& bytes, uint16_t surface = 7,
          uint16_t event = kEIDCopySwapCommand)
{
    CpiEventData data(event, feature.getDID());
    data.setData(bytes.data(), bytes.size());
    data.mControlPoint = surface;
    feature.enjoyEvent(&data);
}

// The device IDs count from 0, so kME1 is instance 0 and kME2 instance 1. The low four bits of the
// ID give that instance, which the fakes below use to tell the two apart.
const CDeviceID kME1(kDIDME, 0, 0, 0, 0);
const CDeviceID kME2(kDIDME, 1, 0, 0, 0);
const CDeviceID kKeyer(kDIDMEKeyer, 0, 1, 0);

class CopySwapFeatures : public testing::Test {
protected:
    // The sender keeps a pointer to the router, so the router is declared first and outlives it.
    CopySwapFeatures() : sender(&router)
    {
        // The M/Es answer the re-entry question: nobody uses another's output
        // unless the test says so.
        router.answer = [this](CFrameMsg& m) {
            if (m.mCustomAction != 5) return;
            // The key is the asked M/E times 16 plus the M/E asked about: M/E 0 using the output
            // of M/E 1 is 0 * 16 + 1 = 1. Being in the map is what counts, not the stored value.
            m.mArg[0] = inUse.count((m.mTargetDID.getIDValue() & 0xF) * 16 + m.mArg[0]) ? 1 : 0;
            m.mArgType = kMsgArgTypeBool;
        };
        for (FakeFeature* f : {&me1, &me2, &keyer}) sender.features[f->getDID().getIDValue()] = f;
    }
    // The two null pointers leave the feature without a master and without a suite state, so these
    // tests need no tree. The fake sender must be set before the first command, or the requests
    // would not reach the fakes.
    template <class F>
    std::unique_ptr<F> make(uint32_t n)
    {
        std::unique_ptr<F> f(new F(CDeviceID(kDIDSystem, 3, 0, n), CFrameID(), nullptr, nullptr));
        f->setSender(&sender);
        return f;
    }
    // Needs at least one recorded request; the callers assert the count first.
    const Request& last() const { return sender.requests.back(); }

    RecordingRouter router;
    FakeSender sender;
    std::map<uint32_t, bool> inUse;
    FakeFeature me1{kME1};
    FakeFeature me2{kME2};
    FakeFeature keyer{kKeyer};
    // Declared last, so it is the first member destroyed and stdout is back before the rest of the
    // fixture goes.
    StdoutCapture quiet;
};

TEST_F(CopySwapFeatures, CommandDecodeAndBadBlocks)
{
    auto f = make<CFrFeatureCopySwap3>(3);
    send(*f, command(0x11, kCSACopy, 0x0A0B, kME1.getIDValue(), kME2.getIDValue(), 0xFFFF1234, 0x00025678, 9));
    // A copy makes three requests: save the source, save the destination, load the destination.
    // The second save is what an undo goes back to.
    ASSERT_EQ(sender.requests.size(), 3u);
    EXPECT_EQ(sender.requests[0].target, kME1.getIDValue());
    // The low 16 bits of a qualifier are passed on: 0xFFFF1234 arrives as 0x1234 and 0x00025678 as
    // 0x5678.
    EXPECT_EQ(sender.requests[0].v1, 0x1234u);
    EXPECT_EQ(sender.requests[0].v3, 0x0A0Bu);
    EXPECT_EQ(sender.requests[1].target, kME2.getIDValue());
    EXPECT_EQ(sender.requests[1].v1, 0x5678u);
    EXPECT_EQ(sender.requests[0].surface, 7);
    EXPECT_EQ(f->getLastOperation(), uint32_t(kCSACopy));
    EXPECT_EQ(f->getBusy(), kCopySwapRunning);

    // Wrong lengths and other events: nothing changes.
    const size_t before = sender.requests.size();
    // A block is 25 bytes, so 24 and 26 are the nearest wrong lengths and 0 is the empty event.
    // The blocks hold a swap with exchanged sides, so a block taken by mistake would show in the
    // operation, the selector and the request count.
    for (size_t n : {size_t(0), size_t(24), size_t(26)}) {
        std::vector<uint8_t> bytes = command(0, kCSASwap, 1, kME2.getIDValue(), kME1.getIDValue());
        bytes.resize(n);
        // Nested in the fixture's own capture, so the text searched is that of this one send.
        StdoutCapture out;
        send(*f, bytes);
        EXPECT_NE(out.text().find("CopySwap: bad command format: data byte count is incorrect (" + std::to_string(n) +
                                  ")!"),
                  std::string::npos);
    }
    // A block of the right length under another event number must be left alone as well.
    send(*f, command(0, kCSASwap, 1, kME2.getIDValue(), kME1.getIDValue()), 7, 326);
    EXPECT_EQ(sender.requests.size(), before);
    EXPECT_EQ(f->getOperation(), uint8_t(kCSACopy));
    EXPECT_EQ(f->getSelector(), 0x0A0B);
}

TEST_F(CopySwapFeatures, FeatureOneSwapCompletesInTheNextField)
{
    auto f = make<CFrFeatureCopySwap1>(1);
    send(*f, command(0, kCSASwap, 0, kME1.getIDValue(), kME2.getIDValue()));
    // Two saves, then two loads. The destination is loaded first and the source second.
    ASSERT_EQ(sender.requests.size(), 4u);
    // Saves live with the feature's number; loads into the scratch register.
    EXPECT_TRUE(sender.requests[0].live);
    EXPECT_EQ(sender.requests[0].third, 1);
    EXPECT_FALSE(sender.requests[2].live);
    EXPECT_EQ(sender.requests[2].target, kME2.getIDValue());
    EXPECT_EQ(sender.requests[2].action, 2);
    EXPECT_EQ(sender.requests[3].target, kME1.getIDValue());
    // Each buffer starts with the text header, then holds the saved state.
    EXPECT_EQ(f->getSourceBuffer().str().rfind("HEADER\t", 0), 0u);
    EXPECT_NE(f->getSourceBuffer().str().find("STATE\t" + [] {
        std::stringstream s;
        s << std::hex << kME1.getIDValue();
        return s.str();
    }()), std::string::npos);
    EXPECT_EQ(f->getBusy(), kCopySwapRunning);
    EXPECT_TRUE(f->isClipboardNotEmpty());
    EXPECT_TRUE(f->isCompletionPending());
    // The command has loaded both sides but run no hook; that is left to the service call, which
    // also turns busy from running to complete.
    EXPECT_EQ(me1.hooks + me2.hooks, 0);
    f->serviceCopySwap();
    EXPECT_EQ(me1.hooks, 1);
    EXPECT_EQ(me2.hooks, 1);
    EXPECT_EQ(f->getBusy(), kCopySwapComplete);
    EXPECT_FALSE(f->isCompletionPending());
    // With nothing pending, a further service call must not run the hooks again.
    f->serviceCopySwap();
    EXPECT_EQ(me1.hooks, 1);
}

TEST_F(CopySwapFeatures, FeatureOneFailures)
{
    // The request count tells how far each command got: 1 when the source's save is refused, 2
    // when the destination's is. The conflicts also stop at 2, so the re-entry question comes
    // after both saves and before any load, and no M/E has been changed by then.
    const struct {
        uint8_t op;
        uint32_t source, destination;
        uint32_t refuse;
        bool conflict;
        size_t requests;
    } cases[] = {
        {kCSACopy, kME1.getIDValue(), kME2.getIDValue(), kME1.getIDValue(), false, 1},
        {kCSASwap, kME1.getIDValue(), kME2.getIDValue(), kME2.getIDValue(), false, 2},
        // A keyer is no M/E: both saved, then the conflict.
        {kCSACopy, kKeyer.getIDValue(), kME2.getIDValue(), 0, false, 2},
        // M/E 1 uses M/E 2's output.
        {kCSASwap, kME1.getIDValue(), kME2.getIDValue(), 0, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.op) << " " << c.source << " " << c.refuse);
        // Each case gets a new feature, but the fixture's sender and its tables are shared and
        // have to be cleared.
        auto f = make<CFrFeatureCopySwap1>(1);
        sender.requests.clear();
        sender.refuse.clear();
        inUse.clear();
        if (c.refuse) sender.refuse[c.refuse] = true;
        if (c.conflict) inUse[0 * 16 + 1] = true;
        send(*f, command(0, c.op, 0, c.source, c.destination));
        EXPECT_EQ(sender.requests.size(), c.requests);
        EXPECT_EQ(f->getBusy(), kCopySwapFailed);
        EXPECT_FALSE(f->isClipboardNotEmpty());
        EXPECT_FALSE(f->isCompletionPending());
        // The operation is remembered even when it failed.
        EXPECT_EQ(f->getLastOperation(), uint32_t(c.op));
    }
}

TEST_F(CopySwapFeatures, UndoAfterCopyAndAfterSwap)
{
    auto f = make<CFrFeatureCopySwap1>(1);
    send(*f, command(0, kCSACopy, 0, kME1.getIDValue(), kME2.getIDValue()));
    // Kept from before the undo: it is the state the destination had before the copy, and the undo
    // must load exactly this text.
    const std::string destinationState = f->getDestinationBuffer().str();
    f->serviceCopySwap();
    sender.requests.clear();
    send(*f, command(0, kCSAUndo, 0, kME1.getIDValue(), kME2.getIDValue()));
    ASSERT_EQ(sender.requests.size(), 1u);
    EXPECT_EQ(last().target, kME2.getIDValue());
    EXPECT_EQ(last().action, 2);
    EXPECT_EQ(last().buffer, destinationState);
    EXPECT_EQ(f->getLastOperation(), uint32_t(kCSANothing));
    f->serviceCopySwap();
    // One hook from the copy and one from the undo.
    EXPECT_EQ(me2.hooks, 2);
    EXPECT_EQ(f->getBusy(), kCopySwapComplete);
    // A second undo asks nobody, and still completes.
    sender.requests.clear();
    send(*f, command(0, kCSAUndo, 0, kME1.getIDValue(), kME2.getIDValue()));
    // The first undo left the last operation at "nothing", so there is no state to go back to. The
    // command still runs through running to complete, so whoever watches the busy value is not
    // left waiting.
    EXPECT_TRUE(sender.requests.empty());
    EXPECT_EQ(f->getBusy(), kCopySwapRunning);
    f->serviceCopySwap();
    EXPECT_EQ(f->getBusy(), kCopySwapComplete);

    // Undo of a swap on features 1 and 2 is a swap back; on 3 a reload of
    // both sides from their own buffers.
    for (uint32_t n : {1u, 2u, 3u}) {
        SCOPED_TRACE(n);
        // The three makes return different pointer types, and the conditional needs one common
        // type, hence the conversion to the base class.
        std::unique_ptr<CFrFeatureCopySwap> g = n == 1   ? std::unique_ptr<CFrFeatureCopySwap>(make<CFrFeatureCopySwap1>(1))
                                                : n == 2 ? std::unique_ptr<CFrFeatureCopySwap>(make<CFrFeatureCopySwap2>(2))
                                                         : std::unique_ptr<CFrFeatureCopySwap>(make<CFrFeatureCopySwap3>(3));
        send(*g, command(0, kCSASwap, 0, kME1.getIDValue(), kME2.getIDValue()));
        g->serviceCopySwap();
        sender.requests.clear();
        send(*g, command(0, kCSAUndo, 0, kME1.getIDValue(), kME2.getIDValue()));
        EXPECT_EQ(g->getLastOperation(), uint32_t(kCSANothing));
        if (n < 3) {
            // A swap back saves and loads both sides again, two saves and two loads. The operation
            // then reads as a swap although an undo was sent.
            ASSERT_EQ(sender.requests.size(), 4u);
            EXPECT_EQ(sender.requests[0].target, kME2.getIDValue()) << "the sides exchanged";
            EXPECT_EQ(g->getOperation(), uint8_t(kCSASwap));
        } else {
            // Two loads and no save: the buffers filled by the swap still hold each side's earlier
            // state, so each side is loaded from its own.
            ASSERT_EQ(sender.requests.size(), 2u);
            EXPECT_EQ(sender.requests[0].target, kME2.getIDValue());
            EXPECT_EQ(sender.requests[0].buffer, g->getDestinationBuffer().str());
            EXPECT_EQ(sender.requests[1].target, kME1.getIDValue());
            EXPECT_EQ(sender.requests[1].buffer, g->getSourceBuffer().str());
            EXPECT_EQ(g->getOperation(), uint8_t(kCSAUndo));
        }
    }
}

TEST_F(CopySwapFeatures, FeaturesFourAndFive)
{
    auto four = make<CFrFeatureCopySwap4>(4);
    // Option 0, selector 6: the destination save carries 8, the load 6.
    send(*four, command(0, kCSACopy, 6, kKeyer.getIDValue(), kME2.getIDValue(), 1, 2, 0));
    ASSERT_EQ(sender.requests.size(), 3u);
    // The selector is translated for the destination's save alone: 6 becomes 8 there, while the
    // source's save and the load carry 6. The calls to translateSelector further down show 5
    // becoming 7 and 9 staying 9.
    EXPECT_EQ(sender.requests[0].v3, 6u);
    EXPECT_EQ(sender.requests[1].v3, 8u);
    EXPECT_EQ(sender.requests[1].v2, 0u);
    EXPECT_EQ(sender.requests[2].v3, 6u);
    // Completion byte 0: busy stays 1, no hooks.
    four->serviceCopySwap();
    // Feature 4 heeds the block's last byte: with 0 the service call completes nothing, with 1 it
    // does. Features 1, 2 and 5 complete with a 0 there in these tests.
    EXPECT_EQ(four->getBusy(), kCopySwapRunning);
    EXPECT_FALSE(four->isCompletionPending());
    EXPECT_EQ(me2.hooks, 0);
    // Option 3: no destination save; the option byte rides in value 2.
    sender.requests.clear();
    send(*four, command(3, kCSACopy, 10, kKeyer.getIDValue(), kME2.getIDValue(), 1, 2, 1));
    ASSERT_EQ(sender.requests.size(), 2u);
    EXPECT_EQ(sender.requests[0].v2, 3u);
    EXPECT_EQ(sender.requests[1].action, 2);
    EXPECT_EQ(sender.requests[1].v2, 3u);
    four->serviceCopySwap();
    EXPECT_EQ(four->getBusy(), kCopySwapComplete);
    EXPECT_EQ(CFrFeatureCopySwap4::translateSelector(5), 7);
    EXPECT_EQ(CFrFeatureCopySwap4::translateSelector(9), 9);

    auto five = make<CFrFeatureCopySwap5>(5);
    sender.requests.clear();
    send(*five, command(0, kCSACopy, 0x0003, kKeyer.getIDValue(), kME2.getIDValue(), 4, 5));
    ASSERT_EQ(sender.requests.size(), 3u);
    // Feature 5 saves with action 16 and loads with 17, where the others use 1 and 2. The load's
    // first value is the destination qualifier, 5.
    EXPECT_EQ(sender.requests[0].action, 16);
    EXPECT_EQ(sender.requests[2].action, 17);
    EXPECT_EQ(sender.requests[2].v1, 5u);
    // Each undo flips the selector's top bit: 0x0003 is loaded as 0x8003 and the next undo loads
    // 0x0003 again. The block repeats the selector the feature holds at that moment and names no
    // source or destination, so the target has to come from the earlier copy.
    for (uint16_t expected : {uint16_t(0x8003), uint16_t(0x0003)}) {
        sender.requests.clear();
        send(*five, command(0, kCSAUndo, five->getSelector(), 0, 0, 0, 5));
        ASSERT_EQ(sender.requests.size(), 1u);
        EXPECT_EQ(last().v3, expected);
        EXPECT_EQ(last().target, kME2.getIDValue()) << "the previous operation's destination";
    }
    // A swap code does nothing on feature 5 but completes.
    sender.requests.clear();
    send(*five, command(0, kCSASwap, 0, kKeyer.getIDValue(), kME2.getIDValue()));
    EXPECT_TRUE(sender.requests.empty());
    five->serviceCopySwap();
    EXPECT_EQ(five->getBusy(), kCopySwapComplete);
}

TEST_F(CopySwapFeatures, ServiceWaitsWhileACommandHoldsTheMutex)
{
    std::unique_ptr<CFrFeatureMasterEMem> master(new CFrFeatureMasterEMem(CFrFeatureMasterEMem::masterDID(0), CFrameID()));
    ASSERT_TRUE(master->hasCmdMutex());
    // Built by hand and not through make, because it needs the master whose command mutex the
    // service call tries to take.
    CFrFeatureCopySwap1 f(CDeviceID(kDIDSystem, 3, 0, 1), CFrameID(), master.get(), nullptr);
    f.setSender(&sender);
    send(f, command(0, kCSACopy, 0, kME1.getIDValue(), kME2.getIDValue()));
    ASSERT_TRUE(f.isCompletionPending());
    CEvent taken, done;
    ASSERT_TRUE(taken.create(true));
    ASSERT_TRUE(done.create(true));
    std::thread holder([&] {
        CSyncGuard hold(master->getCmdMutex(), INFINITE);
        // Signalled once the mutex is held, so the service call below is certain to meet it taken.
        taken.set();
        done.wait(INFINITE);
    });
    ASSERT_TRUE(taken.wait(30000));
    // Runs on the thread that releases the holder later. If the call waited for the mutex it would
    // never return, and done would never be set.
    f.serviceCopySwap();
    EXPECT_TRUE(f.isCompletionPending()) << "deferred, not blocked";
    EXPECT_EQ(me2.hooks, 0);
    done.set();
    holder.join();
    // The operation put off before is still pending, and the first service call after the release
    // completes it.
    f.serviceCopySwap();
    EXPECT_FALSE(f.isCompletionPending());
    EXPECT_EQ(me2.hooks, 1);
}

// ---- the tree ----

class CopySwapTree : public testing::Test {
protected:
    CopySwapTree()
    {
        // Keeps what building the tree prints out of the test's output; the capture ends with the
        // constructor, before the test body starts its own.
        StdoutCapture build;
        root.reset(new CSysResourceMgr());
    }
    ~CopySwapTree() override
    {
        StdoutCapture teardown;
        // Reset by hand so that the tree goes while its output is still captured, and before the
        // drive and its settings are taken away.
        root.reset();
    }
    // Suites count from 0, features from 1.
    CFrFeatureCopySwap& feature(int suite, int n) { return *root->getCopySwap(suite)->getFeature(n); }
    // As a panel's event reaches its object: the event object by the
    // directory, then its event operation.
    void panelEvent(int suite, int n, const std::vector<uint8_t>& bytes, uint16_t surface = 3)
    {
        CpiEventData data(kEIDCopySwapCommand, CDeviceID(kDIDSystem, 3, uint32_t(suite), uint32_t(n)));
        data.setData(bytes.data(), bytes.size());
        data.mControlPoint = surface;
        CFrameMsg msg;
        // The first step resolves the target and changes nothing in the feature; the event itself
        // is handed over at the end. The assertions make this a void function, and a failed one
        // leaves this helper but not the test that called it.
        msg.mOpType = kIOCOpTypeGetEventObject;
        msg.mDataType = kMsgDataEventData;
        msg.mEventData = &data;
        msg.mTargetDID = data.mDeviceID;
        msg.mResolveTarget = 1;
        msg.mCPID = int16_t(surface);
        ASSERT_EQ(ResourceMgr::instance()->deliver(msg), uint32_t(kIOCSuccess));
        // Both sides are compared as CAppObj pointers: the directory must have found this very
        // feature, not another one of the same kind.
        ASSERT_EQ(msg.mResultEvent, static_cast<CAppObj*>(&feature(suite, n)));
        msg.mResultEvent->enjoyEvent(&data);
    }
    std::string status(int suite) { return root->getSuiteState(suite)->getStatusMessage(); }

    // Declared before the tree, so the drive mapping and the link ports are set when the tree is
    // built.
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
};

TEST_F(CopySwapTree, ContainerRouting)
{
    CCopySwapMgr& second = *root->getCopySwap(1);
    EXPECT_EQ(second.getDID().getIDValue(), CDeviceID(kDIDSystem, 3, 1, 0).getIDValue());
    // Addresses one tier of the second suite by frame ID and device ID alike. Tiers 1 to 5 are the
    // features, 0 is the container itself and 6 is the first one out of range.
    auto at = [&](uint16_t tier, uint32_t op) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mPID = kPIDCopySwapBusy;
        msg.mTargetFID = CFrameID(second.getFrameID(), tier);
        msg.mTargetDID = CDeviceID(kDIDSystem, 3, 1, tier);
        return msg;
    };
    CFrameMsg three = at(3, kIOCOpTypeGetParamObject);
    EXPECT_EQ(second.deliver(three), uint32_t(kIOCSuccess));
    ASSERT_NE(three.mResultParam, nullptr);
    EXPECT_EQ(three.mResultParam->getPID(), kPIDCopySwapBusy);
    EXPECT_EQ(second.getFeature(3)->getFrameID(), CFrameID(second.getFrameID(), 3));
    {
        StdoutCapture out;
        CFrameMsg six = at(6, kIOCOpTypeGetParamObject);
        EXPECT_EQ(second.deliver(six), uint32_t(kIOCTargetTIDOutOfBounds));
        EXPECT_NE(out.text().find("ERROR: Message target TID out of bounds"), std::string::npos);
    }
    {
        StdoutCapture out;
        // The same bad tier as above with a register message: the result code is the same, but
        // nothing may be printed.
        CFrameMsg six = at(6, kIOCOpTypeRegister);
        EXPECT_EQ(second.deliver(six), uint32_t(kIOCTargetTIDOutOfBounds));
        EXPECT_EQ(out.text(), "");
    }
    CFrameMsg self = at(0, kIOCOpTypeGetParamObject);
    EXPECT_EQ(second.deliver(self), uint32_t(kIOCFail));
    {
        StdoutCapture out;
        // Tier 2 exists, so the message does reach the feature, which refuses the operation type
        // itself.
        CFrameMsg other = at(2, kIOCOpTypeOpActionCustom);
        EXPECT_EQ(second.deliver(other), uint32_t(kIOCFail));
        EXPECT_NE(out.text().find("ERROR: CFrFeatureCopySwap::processMsg() called with un-supported optype."),
                  std::string::npos);
    }
}

TEST_F(CopySwapTree, KeyerCopyOnTheSecondSuite)
{
    CFrFeatureKeyer& from = *root->getME(0)->getKeyer(0);
    CFrFeatureKeyer& to = *root->getME(1)->getKeyer(0);
    // Looks the parameter up in the map of the M/E that owns the keyer. The cast gives null when
    // the entry is missing or is not a float parameter.
    auto opacity = [](CFrFeatureKeyer& k) {
        return dynamic_cast<CParamBaseTemplate<float>*>(
            k.getOwnerME()->getObjMap().getAppParamObject(kPIDKeyerOpacity, k.getDID().getIDValue(), 0));
    };
    ASSERT_NE(opacity(from), nullptr);
    opacity(from)->set(0.25f);
    const float before = opacity(to)->get();
    // If both keyers started at 0.25, the check after the copy would pass without a copy.
    ASSERT_NE(before, 0.25f);
    StdoutCapture out;
    panelEvent(1, 2, command(0, kCSACopy, 0, from.getDID().getIDValue(), to.getDID().getIDValue()));
    CFrFeatureCopySwap& f = feature(1, 2);
    EXPECT_EQ(f.getBusy(), kCopySwapRunning);
    EXPECT_EQ(status(1), "Copying...");
    // A copy loads one side, the destination, and it is kept as the second loaded object.
    EXPECT_EQ(f.getSecondLoaded(), static_cast<CFrFeatureBase*>(&to));
    // Stands for the field task's turn: until it runs, the suite shows "Copying..." and the
    // feature stays running.
    root->runCopySwap();
    EXPECT_EQ(f.getBusy(), kCopySwapComplete);
    EXPECT_EQ(status(1), "Copy Complete");
    EXPECT_FLOAT_EQ(opacity(to)->get(), 0.25f);

    // Undo restores the destination from its buffer.
    panelEvent(1, 2, command(0, kCSAUndo, 0, from.getDID().getIDValue(), to.getDID().getIDValue()));
    root->runCopySwap();
    EXPECT_EQ(status(1), "Undo Complete");
    EXPECT_FLOAT_EQ(opacity(to)->get(), before);
    // The saves and loads go through real messages, and one that found no receiver would leave
    // this text in the output.
    EXPECT_EQ(out.text().find("failed to deliver"), std::string::npos) << out.text();
}

// An M/E copy carries its partitions: the layered mode, a transition
// wipe's direction and the main ramp's rate of both follow the source, from
// a full M/E to a full and a half one and from the external DPM; undone,
// they come back.
TEST_F(CopySwapTree, MECopyCarriesItsPartitions)
{
    // Plain values, not references, so a later change to the partition does not alter what was
    // read.
    struct Values {
        bool layered;
        int16_t direction;
        float rate;
    };
    auto read = [](CFrFeaturePartition& p) {
        return Values{p.isLayered(), p.getTransition().getTransWipe(0)->getDirection().get(),
                      p.getMainRamp().getRateParam().get()};
    };
    struct Row {
        int16_t from, to;
    };
    const Row rows[] = {{0, 1}, {0, 4}, {10, 1}};
    StdoutCapture out;
    for (const Row& row : rows) {
        CFrFeatureME& from = *root->getME(row.from);
        CFrFeatureME& to = *root->getME(row.to);
        for (uint32_t p = 0; p < uint32_t(CFrFeatureME::kNumPartitions); ++p) {
            CFrFeaturePartition& source = *from.getPartition(p);
            CFrFeaturePartition& target = *to.getPartition(p);
            // Source and target are given opposite values first, so each of the three shows by
            // itself whether it was copied. The rate differs by partition, 2.5 for the first and
            // 3.5 for the second, so partitions copied into each other's place would show too.
            source.setLayered(true);
            source.getTransition().getTransWipe(0)->getDirection().set(1);
            source.getMainRamp().getRateParam().set(2.5f + float(p));
            target.setLayered(!source.isLayered());
            target.getTransition().getTransWipe(0)->getDirection().set(0);
            target.getMainRamp().getRateParam().set(1.0f);
        }
        const uint32_t a = from.getDID().getIDValue(), b = to.getDID().getIDValue();
        panelEvent(0, 1, command(0, kCSACopy, 0, a, b));
        root->runCopySwap();
        // Checked before the values, because a failed copy would otherwise appear as a list of
        // wrong partitions without the reason.
        ASSERT_EQ(status(0), "Copy Complete") << row.from << "->" << row.to;
        for (uint32_t p = 0; p < uint32_t(CFrFeatureME::kNumPartitions); ++p) {
            const Values want = read(*from.getPartition(p)), got = read(*to.getPartition(p));
            EXPECT_EQ(got.layered, want.layered) << row.from << "->" << row.to << " partition " << p;
            EXPECT_EQ(got.direction, 1) << row.from << "->" << row.to << " partition " << p;
            EXPECT_FLOAT_EQ(got.rate, 2.5f + float(p)) << row.from << "->" << row.to << " partition " << p;
        }
        panelEvent(0, 1, command(0, kCSAUndo, 0, a, b));
        root->runCopySwap();
        ASSERT_EQ(status(0), "Undo Complete") << row.from << "->" << row.to;
        for (uint32_t p = 0; p < uint32_t(CFrFeatureME::kNumPartitions); ++p) {
            const Values got = read(*to.getPartition(p));
            // The source is still layered and the target was not before the copy, so after the
            // undo the two must differ again.
            EXPECT_NE(got.layered, from.getPartition(p)->isLayered()) << row.from << "->" << row.to;
            EXPECT_EQ(got.direction, 0) << row.from << "->" << row.to << " partition " << p;
            EXPECT_FLOAT_EQ(got.rate, 1.0f) << row.from << "->" << row.to << " partition " << p;
        }
    }
    EXPECT_EQ(out.text().find("failed to deliver"), std::string::npos) << out.text();
}

TEST_F(CopySwapTree, FeatureOneAsksTheMEs)
{
    StdoutCapture out;
    // A keyer source is no M/E: the copy fails on the feature's own suite.
    const uint32_t keyer = root->getME(0)->getKeyer(0)->getDID().getIDValue();
    const uint32_t keyer2 = root->getME(1)->getKeyer(0)->getDID().getIDValue();
    // Sent to the second suite, so the text has to appear there; the first suite's status is
    // checked for not having it.
    panelEvent(1, 1, command(0, kCSACopy, 0, keyer, keyer2));
    EXPECT_EQ(feature(1, 1).getBusy(), kCopySwapFailed);
    EXPECT_EQ(status(1), "Reentry Conflict, Copy failed");
    EXPECT_NE(status(0), "Reentry Conflict, Copy failed");

    // Two M/Es that do not use each other: the swap goes through.
    const uint32_t me1 = root->getME(0)->getDID().getIDValue();
    const uint32_t me2 = root->getME(1)->getDID().getIDValue();
    panelEvent(0, 1, command(0, kCSASwap, 0, me1, me2));
    CFrFeatureCopySwap& f = feature(0, 1);
    EXPECT_EQ(status(0), "Swapping...");
    // The first loaded object is the destination and the second the source, the order in which a
    // swap does its loads.
    EXPECT_EQ(f.getFirstLoaded(), static_cast<CFrFeatureBase*>(root->getME(1)));
    EXPECT_EQ(f.getSecondLoaded(), static_cast<CFrFeatureBase*>(root->getME(0)));
    root->runCopySwap();
    EXPECT_EQ(f.getBusy(), kCopySwapComplete);
    EXPECT_EQ(status(0), "Swap Complete");

    // A bad block: the text on the feature's suite, nothing else.
    std::vector<uint8_t> shortBlock = command(0, kCSACopy, 0, me1, me2);
    // Leaves 24 bytes, one short. Feature 3 of this suite has not run before, so its busy value
    // must still be idle, while the suite's status does report the error.
    shortBlock.pop_back();
    panelEvent(1, 3, shortBlock);
    EXPECT_EQ(status(1), "Command format error, CopySwap failed");
    EXPECT_EQ(feature(1, 3).getBusy(), kCopySwapIdle);
}

// The hook changes its M/E's state on the field task: it runs holding that
// M/E's mutex.
TEST_F(CopySwapTree, HooksRunUnderTheirMEsMutex)
{
    struct Probe : FakeFeature {
        explicit Probe(CMutex& m) : FakeFeature(CDeviceID(0x08000001u)), mutex(m) {}
        void recallFromScratch() override
        {
            // Asks from a second thread, as the hook's own thread could be let in again if the
            // mutex allows its owner to re-enter. A wait of 0 returns at once, so failing to get
            // the mutex means that it is held right now.
            std::thread other([this] {
                if (mutex.wait(0)) {
                    mutex.unlock();
                } else {
                    heldElsewhere = true;
                }
            });
            // Joined inside the hook: the question is answered while the hook's caller still holds
            // its lock, and the flag is written before the test reads it.
            other.join();
        }
        CMutex& mutex;
        bool heldElsewhere = false;
    };
    Probe probe(root->getME(1)->getMutex());
    FakeSender sender(nullptr);
    // The load is answered with the probe, so it is the object whose hook the service call runs.
    sender.features[probe.getDID().getIDValue()] = &probe;
    CFrFeatureCopySwap& f = feature(0, 2);
    f.setSender(&sender);
    StdoutCapture out;
    // Feature 2 takes a keyer as its source, which feature 1 turns down as a re-entry conflict.
    send(f, command(0, kCSACopy, 0, kKeyer.getIDValue(), probe.getDID().getIDValue()));
    ASSERT_EQ(f.getSecondLoaded(), static_cast<CFrFeatureBase*>(&probe));
    root->runCopySwap();
    EXPECT_TRUE(probe.heldElsewhere);
    EXPECT_EQ(f.getBusy(), kCopySwapComplete);
    // The feature lives on in the tree until the fixture is torn down, while the sender is a local
    // of this test.
    f.setSender(nullptr);
}

// Both suites' commands on their own threads while the field task services
// both: every operation completes, none is lost, nothing races.
TEST(CopySwapThreads, BothSuitesAndTheFieldAtOnce)
{
    // Keeps no state, so both panel threads can use the one router. RecordingRouter appends to a
    // vector and could not be shared like this.
    struct NoConflict : CMsgDeliveryIface {
        uint32_t deliver(CFrameMsg& msg) override
        {
            msg.mArg[0] = 0;
            msg.mArgType = kMsgArgTypeBool;
            return kIOCSuccess;
        }
    };
    // Answers every request with one of two fakes and records nothing.
    struct Answering : CCustomActionSender {
        explicit Answering(CMsgDeliveryIface* router) : CCustomActionSender(router) {}
        // Instance 0 gets the first fake and any other the second, from the low four bits of the
        // ID.
        CFrFeatureBase* pick(const CDeviceID& target) const { return (target.getIDValue() & 0xF) == 0 ? a : b; }
        CFrFeatureBase* sendSaveRequest(const CDeviceID& t, const CopySwapContext& c, int16_t, uint32_t, uint32_t,
                                        uint32_t, int16_t) const override
        {
            *static_cast<std::iostream*>(c.data) << "STATE\n";
            return pick(t);
        }
        CFrFeatureBase* sendLoadRequest(const CDeviceID& t, const CopySwapContext&, int16_t, uint32_t, uint32_t,
                                        uint32_t, int16_t) const override
        {
            return pick(t);
        }
        CFrFeatureBase* a = nullptr;
        CFrFeatureBase* b = nullptr;
    };
    NoConflict router;
    // Each suite has its own pair of fakes, sender and master, so hook counts are kept apart and
    // the two suites share no lock.
    std::unique_ptr<FakeFeature> fakes[2][2];
    std::unique_ptr<Answering> senders[2];
    std::unique_ptr<CFrFeatureMasterEMem> masters[2];
    std::unique_ptr<CFrFeatureCopySwap1> features[2];
    for (uint32_t s = 0; s < 2; ++s) {
        fakes[s][0].reset(new FakeFeature(CDeviceID(kDIDME, 0, 0, 0, 0)));
        fakes[s][1].reset(new FakeFeature(CDeviceID(kDIDME, 1, 0, 0, 0)));
        senders[s].reset(new Answering(&router));
        senders[s]->a = fakes[s][0].get();
        senders[s]->b = fakes[s][1].get();
        // The master brings the command mutex that keeps a suite's commands and the field's
        // service calls from overlapping.
        masters[s].reset(new CFrFeatureMasterEMem(CFrFeatureMasterEMem::masterDID(s), CFrameID()));
        features[s].reset(new CFrFeatureCopySwap1(CDeviceID(kDIDSystem, 3, s, 1), CFrameID(), masters[s].get(), nullptr));
        features[s]->setSender(senders[s].get());
    }
    constexpr int kCommands = 40;
    StdoutCapture quiet;
    // Counts the panel threads that have sent all their commands; the field thread goes on
    // servicing until both have.
    std::atomic<int> finished{0};
    std::vector<std::thread> panels;
    for (int s = 0; s < 2; ++s)
        panels.emplace_back([&, s] {
            for (int i = 0; i < kCommands; ++i)
                send(*features[s], command(0, kCSASwap, 0, kME1.getIDValue(), kME2.getIDValue()));
            finished.fetch_add(1);
        });
    std::thread field([&] {
        while (finished.load() < 2)
            for (auto& f : features) f->serviceCopySwap();
    });
    // The hook counts are plain integers written by the field thread, so they may be read once it
    // has been joined.
    for (std::thread& t : panels) t.join();
    field.join();
    // The last command can arrive after the field thread's final turn and still be pending; this
    // call completes it.
    for (auto& f : features) f->serviceCopySwap();
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(features[s]->isCompletionPending());
        EXPECT_EQ(features[s]->getBusy(), kCopySwapComplete);
        // Each swap loads both; a later command may replace a load before its
        // field, so at most two hooks per command and at least the last two.
        const int hooks = fakes[s][0]->hooks + fakes[s][1]->hooks;
        // With 40 swaps of two loads each, the count for a suite lies between 2 and 80.
        EXPECT_GE(hooks, 2);
        EXPECT_LE(hooks, 2 * kCommands);
    }
}

}  // namespace
