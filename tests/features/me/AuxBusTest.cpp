// The aux bus: its three sub-buses, the Cut following the Fill through the
// fill lists, the override, relative steps, suite assignment, status flags
// and messages, against a resource manager with simulated hardware.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "config/AuxBus.h"
#include "config/DveDevice.h"
#include "config/MappedOutput.h"
#include "emem/EMemPage.h"
#include "emem/FrFeatureMasterEMem.h"
#include "hal/MeRegisterBlock.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "tests/features/me/AuxBusRefusals.h"
#include "tests/features/me/BusTestSupport.h"
#include "tests/features/me/EntryHeldElsewhere.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/emem/PathGroupXml.h"

namespace {

using namespace bustest;
using testsupport::StdoutCapture;

// The cases call the bus from the test's thread alone: nothing else holds
// its entry lock, so no entry is refused and each check is of the first
// answer. Another thread holds it only in the refusal case, which checks
// the refusal itself, and in AuxBusThreads, which makes again what it
// refused.
class AuxBusTest : public BusFixture {
protected:
    AuxBusTest() { build(true); }
    ~AuxBusTest() override { mAux.reset(); }
    void build(bool videoKey, uint32_t bus = 3) {
        mAux.reset();
        StdoutCapture out;
        mAux = std::make_unique<CFrFeatureAuxVVKBus>(CDeviceID(kDIDAuxVVK, bus, 0, 0), CFrameID(), mRegistry, 0,
                                                     videoKey);
        nextFieldSwitching(true);
    }
    // A panel set through the registry, as the group's set message takes it.
    int16_t set(CFrFeatureBus& bus, uint16_t pid, uint16_t value) {
        CPISetData data = sourceSet(pid, bus.getDID(), value);
        if (pid != kPIDBusSourceFront && pid != kPIDBusSourceBack) data.setBool(value != 0);
        nextFieldSwitching(true);
        return mRegistry.processSetMessage(&data);
    }
    uint16_t setOwn(uint16_t pid, bool value) {
        CPISetData data = boolSet(pid, mAux->getRegistrationDID(), value);
        nextFieldSwitching(true);
        return mAux->setAbs(&data);
    }
    uint16_t step(CFrFeatureBus& bus, uint16_t pid, int16_t delta) {
        CPISetData data(pid, bus.getDID().getIDValue(), kSetCmdRel, true);
        data.setInt16(delta);
        nextFieldSwitching(true);
        return mAux->setRel(&data);
    }
    CFrFeatureBus& fill() { return mAux->getFillBus(); }
    CFrFeatureBus& cut() { return mAux->getCutBus(); }
    CFrFeatureBus& video2() { return mAux->getVideo2Bus(); }
    uint32_t message(uint32_t opType, uint32_t arg0 = 0) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mArg[0] = arg0;
        return mAux->processMsg(msg);
    }

    std::unique_ptr<CFrFeatureAuxVVKBus> mAux;
};

TEST_F(AuxBusTest, BuiltWithItsSubBusesParametersAndLabel) {
    EXPECT_TRUE(mAux->isVideoKey());
    EXPECT_EQ(fill().getDID().getIDValue(), auxBusDID(3, 1).getIDValue());
    EXPECT_EQ(cut().getDID().getIDValue(), auxBusDID(3, 0).getIDValue());
    EXPECT_EQ(video2().getDID().getIDValue(), auxBusDID(3, 2).getIDValue());
    EXPECT_EQ(fill().getFrameID(), CFrameID(mAux->getFrameID(), CFrFeatureAuxVVKBus::kFillTier));
    const uint32_t under = mAux->getRegistrationDID().getIDValue();
    for (uint16_t pid : {kPIDAuxBusIsVideoKey, kPIDIsXptOverride, kPIDSourceHold, kPIDIsBusHeld, kPIDBusOnAir,
                         kPIDTransInProcess, kPIDIsBusUncalibrated, kPIDIsBusAsynchronized,
                         kPIDReferenceHorizontalOffset, kPIDReferenceVerticalOffset})
        EXPECT_NE(mRegistry.find(pid, under, 0), nullptr) << pid;
    // Panel sets of the sub-buses' sources reach the aux bus.
    EXPECT_EQ(mRegistry.find(kPIDBusSourceFront, fill().getDID().getIDValue(), 0),
              static_cast<CAppObj*>(mAux.get()));
    EXPECT_EQ(mAux->getLevelLabel(), "AUX 4");
    EXPECT_EQ(mAux->getPairIndex(), 3u);
    build(false, 45);
    EXPECT_FALSE(mAux->isVideoKey());
    EXPECT_EQ(mAux->getLevelLabel(), "AUX 46");
    mAux.reset();
    EXPECT_EQ(mRegistry.find(kPIDSourceHold, under, 0), nullptr);
}

// Video+key x follow flag: the Cut follows the Fill through the lists, and
// a direct Cut set teaches them while following is on.
TEST_F(AuxBusTest, FollowingTable) {
    struct Case {
        bool videoKey, follow;
        uint16_t cutAfterFill7, cutAfterFill7Again, listEntry7, cutBack;
    } const cases[] = {
        {true, true, 7, 9, 9, 5},
        {true, false, 7, 7, 7, 5},
        {false, true, 240, 9, 7, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "video+key " << c.videoKey << " follow " << c.follow);
        build(c.videoKey);
        mAux->setFillListFollow(c.follow);
        EXPECT_EQ(set(fill(), kPIDBusSourceFront, 7), 0);
        EXPECT_EQ(cut().getFrontSource(), c.cutAfterFill7);
        EXPECT_EQ(set(cut(), kPIDBusSourceFront, 9), 0);
        EXPECT_EQ(mAux->getFrontFill(7), c.listEntry7);
        set(fill(), kPIDBusSourceFront, 3);
        set(fill(), kPIDBusSourceFront, 7);
        EXPECT_EQ(fill().getFrontSource(), 7);
        EXPECT_EQ(cut().getFrontSource(), c.cutAfterFill7Again);
        set(fill(), kPIDBusSourceBack, 5);
        EXPECT_EQ(cut().getBackSource(), c.cutBack);
        EXPECT_EQ(fill().getLastFrontSource(), 7);
        EXPECT_EQ(mAux->getRestoreSource(), 7);
    }
    // Op 22 on also learns the pairing of the moment.
    build(true);
    mAux->setFillListFollow(false);
    set(fill(), kPIDBusSourceFront, 11);
    set(cut(), kPIDBusSourceFront, 12);
    mAux->takeChanged();
    EXPECT_EQ(message(CFrFeatureAuxVVKBus::kOpTypeFillListFollow, 1), kIOCSuccess);
    EXPECT_EQ(mAux->getFrontFill(11), 12);
    EXPECT_TRUE(mAux->takeChanged());
}

TEST_F(AuxBusTest, OverrideBlocksSourcesAndPutsTheLastOnesBack) {
    set(fill(), kPIDBusSourceFront, 12);
    set(video2(), kPIDBusSourceBack, 30);
    fill().getFrontSourceParam().set(20);  // a change that bypassed the aux bus
    EXPECT_EQ(setOwn(kPIDIsXptOverride, true), 0);
    EXPECT_EQ(fill().getFrontSource(), 12);
    EXPECT_EQ(cut().getFrontSource(), 12);
    EXPECT_EQ(video2().getBackSource(), 30);
    for (CFrFeatureBus* bus : {&fill(), &cut(), &video2()}) {
        set(*bus, kPIDBusSourceFront, 44);
        set(*bus, kPIDBusSourceBack, 45);
        set(*bus, kPIDBackSourceSelected, 1);
        EXPECT_NE(bus->getFrontSource(), 44);
        EXPECT_NE(bus->getBackSource(), 45);
        EXPECT_FALSE(bus->isBackSourceSelected());
    }
    // Held and override sets still apply, and are shared as the tables say.
    set(video2(), kPIDIsBusHeld, 1);
    EXPECT_TRUE(fill().isHeld());
    EXPECT_TRUE(cut().isHeld());
    set(fill(), kPIDIsXptOverride, 1);
    EXPECT_TRUE(cut().isXptOverride());
    EXPECT_FALSE(video2().isXptOverride());

    // Off forgets: on again re-applies nothing.
    setOwn(kPIDIsXptOverride, false);
    fill().getFrontSourceParam().set(21);
    setOwn(kPIDIsXptOverride, true);
    EXPECT_EQ(fill().getFrontSource(), 21);
}

TEST_F(AuxBusTest, RelativeStepsStayWithinTheSourcesAndSourceZeroIsRefused) {
    set(cut(), kPIDBusSourceBack, 248);
    EXPECT_EQ(step(cut(), kPIDBusSourceBack, 3), 0);
    EXPECT_EQ(cut().getBackSource(), 250);
    set(video2(), kPIDBusSourceFront, 2);
    step(video2(), kPIDBusSourceFront, -3);
    EXPECT_EQ(video2().getFrontSource(), 1) << "signed, not 250 from 65535";
    EXPECT_EQ(step(video2(), kPIDBackSourceSelected, 1), 0);
    CPISetData other(kPIDBusSourceFront, 0x0BADu, kSetCmdRel, true);
    other.setInt16(1);
    EXPECT_EQ(mAux->setRel(&other), CFrFeatureAuxVVKBus::kNoMatch);

    set(fill(), kPIDBusSourceFront, 12);
    for (uint16_t source : {0, 251}) {
        EXPECT_EQ(set(fill(), kPIDBusSourceFront, source), 0);
        EXPECT_EQ(fill().getFrontSource(), 12) << source;
        EXPECT_EQ(cut().getFrontSource(), 12) << source;
    }
}

TEST_F(AuxBusTest, SuiteAssignment) {
    EXPECT_TRUE(mAux->isUnassigned());
    EXPECT_EQ(message(kIOCOpTypeSuiteAssignment, 0), kIOCSuccess);
    EXPECT_FALSE(mAux->isUnassigned());
    EXPECT_EQ(fill().getSuiteProfile(), profile(0));
    ASSERT_TRUE(mAux->setFrontFill(7, 9));
    message(kIOCOpTypeSuiteAssignment, 0);
    EXPECT_EQ(mAux->getFrontFill(7), 9) << "the same suite twice changes nothing";
    message(kIOCOpTypeSuiteAssignment, 1);
    EXPECT_EQ(mAux->getFrontFill(7), 7) << "another suite resets the lists";
    EXPECT_EQ(mAux->getAssignedSuite(), 1);
    for (CFrFeatureBus* bus : {&fill(), &cut(), &video2()}) {
        EXPECT_EQ(bus->getSuiteProfile(), profile(1));
        EXPECT_EQ(bus->getXptSuite(), 1);
    }
    EXPECT_EQ(mAux->getXptSuite(), 1);
    {
        StdoutCapture out;
        EXPECT_EQ(message(kIOCOpTypeSuiteAssignment, 5), kIOCSuccess);
        EXPECT_EQ(out.text(), "CFrFeatureAuxVVKBus::processMsg(): suite 5 refused\n");
    }
    EXPECT_EQ(mAux->getAssignedSuite(), 1);
    EXPECT_EQ(message(kIOCOpTypeLogicalDIDAssigned), kIOCSuccess);
    EXPECT_TRUE(mAux->isUnassigned());
    EXPECT_EQ(fill().getSuiteProfile(), nullptr);
}

TEST_F(AuxBusTest, StatusFlagsPerSubBus) {
    set(fill(), kPIDBusSourceFront, 12);
    for (CParamBool* flag : {&mAux->getUncalibratedParam(), &fill().getUncalibratedParam(),
                             &cut().getUncalibratedParam(), &video2().getUncalibratedParam()})
        EXPECT_FALSE(flag->get());
    mAux->getColorCorrector().getParams().on(kRGBRed).set(true);
    mAux->getColorCorrector().getParams().gain(kRGBRed).set(1.5f);
    set(fill(), kPIDBusSourceFront, 13);
    EXPECT_TRUE(mAux->getUncalibratedParam().get());
    EXPECT_TRUE(fill().getUncalibratedParam().get());
    EXPECT_FALSE(cut().getUncalibratedParam().get());
    EXPECT_FALSE(video2().getUncalibratedParam().get());
    // Every board reports the invalid code 0x1001 here.
    EXPECT_FALSE(mAux->getAsynchronizedParam().get());
}

// Output 19 shows aux bus 3's side A in the factory mapping; output 20 is
// made its side B. The source code the board reports for an output (the
// set-definition unit of board 1, inputs 0 and 1) decides its flag.
TEST_F(AuxBusTest, AsynchronousFlagsFollowTheMappedOutputsTiming) {
    mRoot->getSystemConfig()->getMappedOutput(20)->setOutputIsSideA(false);
    const uint16_t kInvalid = FakeMeBoardPort::kInvalid;
    const struct {
        bool videoKey;
        uint16_t sideA, sideB;
        bool aux, cut, video2;
    } cases[] = {
        {true, kInvalid, kInvalid, false, false, false},
        {true, 0x0000, kInvalid, true, false, false},
        {true, kInvalid, 0x1002, false, true, false},
        {false, kInvalid, 0x0001, false, false, true},
        {false, 0x1001, 0x1fff, false, false, true},
    };
    uint16_t source = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.videoKey << " " << c.sideA << " " << c.sideB);
        setOwn(kPIDAuxBusIsVideoKey, c.videoKey);
        mBoards.setStatus(IMeBoardPort::kSetDef, 1, 0, c.sideA);
        mBoards.setStatus(IMeBoardPort::kSetDef, 1, 1, c.sideB);
        set(fill(), kPIDBusSourceFront, ++source);
        EXPECT_EQ(mAux->getAsynchronizedParam().get(), c.aux);
        EXPECT_EQ(fill().getAsynchronizedParam().get(), c.aux);
        EXPECT_EQ(cut().getAsynchronizedParam().get(), c.cut);
        EXPECT_EQ(video2().getAsynchronizedParam().get(), c.video2);
    }
    // The mapping changes: side B is gone, and so is its flag.
    mRoot->getSystemConfig()->getMappedOutput(20)->setOutputIsSideA(true);
    set(fill(), kPIDBusSourceFront, ++source);
    EXPECT_FALSE(video2().getAsynchronizedParam().get());
}

// The E-MEM sublevel: child 4, labelled as the aux bus, assigned and
// released with the suite.
std::vector<CFrameMsg> gPosted;
uint32_t recordPost(CFrameMsg& msg) {
    gPosted.push_back(msg);
    return kIOCSuccess;
}

TEST_F(AuxBusTest, TheSublevelIsChildFourAndFollowsTheSuite) {
    CEMemSublevelKfsByMap& sublevel = mAux->getAuxSublevel();
    EXPECT_EQ(mAux->getSublevel(), &sublevel);
    std::string label;
    sublevel.getLabel(label);
    EXPECT_EQ(label, "AUX 4");
    EXPECT_EQ(sublevel.getSublevelType(), CFrFeatureAuxVVKBus::kSublevelType);
    EXPECT_EQ(sublevel.getSublevelInstance(), 3u);
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mTargetFID = CFrameID(mAux->getFrameID(), CFrFeatureAuxVVKBus::kSublevelTier);
    EXPECT_EQ(mAux->deliver(reg), kIOCSuccess);
    EXPECT_TRUE(reg.mTargetDID == sublevel.getDID());

    setEMemDeliverer(recordPost);
    gPosted.clear();
    message(kIOCOpTypeSuiteAssignment, 0);
    message(kIOCOpTypeSuiteAssignment, 0);
    message(kIOCOpTypeSuiteAssignment, 1);
    message(kIOCOpTypeLogicalDIDAssigned);
    setEMemDeliverer(nullptr);
    // Assign 0; the same again posts nothing; release 0, assign 1; release 1.
    const uint32_t expected[][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    ASSERT_EQ(gPosted.size(), 4u);
    for (size_t i = 0; i < gPosted.size(); ++i) {
        EXPECT_EQ(gPosted[i].mOpType, uint32_t(kIOCOpTypeSuiteAssignment)) << i;
        EXPECT_TRUE(gPosted[i].mSenderDID == sublevel.getDID()) << i;
        EXPECT_EQ(gPosted[i].mArg[0], expected[i][0]) << i;
        EXPECT_EQ(gPosted[i].mArg[1], expected[i][1]) << i;
    }

    // The IOC-ready notification reaches the sublevel, which registers.
    CFrameMsg ready;
    ready.mOpType = kIOCOpTypeIOCReadySet;
    ready.mArg[1] = 0;
    EXPECT_EQ(mAux->processMsg(ready), kIOCSuccess);
    EXPECT_EQ(CFrFeatureMasterEMem::findRegisteredSublevel(sublevel.getDID().getIDValue()), &sublevel);
}

TEST_F(AuxBusTest, CrosspointAndMessages) {
    set(fill(), kPIDBusSourceFront, 12);
    set(cut(), kPIDBusSourceFront, 14);
    set(video2(), kPIDBusSourceFront, 16);
    EXPECT_EQ(mAux->getVideoSource(), fill().getVideoSource());
    EXPECT_EQ(mAux->getKeySource(), cut().getKeySource());
    CSystemConfig* config = mRoot->getSystemConfig();
    EXPECT_EQ(mAux->getKeyInput(config), cut().getKeyInput(config));
    mAux->setKeyless(true);
    EXPECT_EQ(mAux->getKeyInput(config), CFrFeatureAuxVVKBus::kKeylessInput);
    setOwn(kPIDAuxBusIsVideoKey, false);
    EXPECT_EQ(mAux->getKeySource(), video2().getKeySource());
    EXPECT_EQ(mAux->getKeyInput(config), video2().getVideoInput(config));

    {
        StdoutCapture quiet;
        EXPECT_EQ(set(fill(), kPIDIsBusUncalibrated, 1), 0);
        EXPECT_EQ(quiet.text(), "") << "a flag of the bus itself";
    }
    {
        StdoutCapture out;
        CPISetData bad = boolSet(kPIDIsBusUncalibrated, fill().getDID(), true);
        EXPECT_EQ(mAux->setAbsNow(&bad), 0);
        EXPECT_EQ(out.text(), "CFrFeatureAuxVVKBus::setAbs for Fill called with bad PID 4173\n");
    }
    CPISetData nobody = sourceSet(kPIDBusSourceFront, CDeviceID(0x0BADu), 5);
    EXPECT_EQ(mAux->setAbsNow(&nobody), CFrFeatureAuxVVKBus::kNoMatch);
    CPISetData ownOther = boolSet(kPIDBusOnAir, mAux->getRegistrationDID(), true);
    EXPECT_EQ(mAux->setAbsNow(&ownOther), CFrFeatureAuxVVKBus::kNoMatch);

    // A linked set: refused under override, always answered false.
    CPISetData linked = sourceSet(kPIDBusSourceFront, video2().getDID(), 33);
    linked.mControlPoint = uint16_t(-2);
    EXPECT_FALSE(mAux->applyLinkedSourceSet(linked, 1));
    EXPECT_EQ(video2().getFrontSource(), 33);
    setOwn(kPIDIsXptOverride, true);
    linked.setUInt16(34);
    EXPECT_FALSE(mAux->applyLinkedSourceSet(linked, 1));
    EXPECT_EQ(video2().getFrontSource(), 33);

    CFrameMsg wrongType;
    wrongType.mOpType = kIOCOpTypeSetParam;
    wrongType.mDataType = kMsgDataListData;
    EXPECT_EQ(mAux->processMsg(wrongType), kIOCFail);
    wrongType.mOpType = kIOCOpTypeSetList;
    wrongType.mDataType = kMsgDataSetData;
    EXPECT_EQ(mAux->processMsg(wrongType), kIOCFail);
    for (uint32_t op : {2u, 19u}) {
        StdoutCapture out;
        EXPECT_EQ(message(op), kIOCOpTypeNotSupported);
        EXPECT_EQ(out.text(), "ERROR: CFrFeatureAuxVVKBus::processMsg() called with un-supported optype.\n");
    }
    // Tier 1 reaches the Fill bus.
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mTargetFID = fill().getFrameID();
    EXPECT_EQ(mAux->deliver(reg), kIOCSuccess);
    EXPECT_TRUE(reg.mTargetDID == fill().getDID());
}

// ---- through the root and the suite's aux bus group ----

class AuxBusInTheTree : public BusFixture {
protected:
    CAuxBusSuiteGroup& group() { return *mRoot->getAuxBusSuiteGroup(0); }
    CFrFeatureAuxVVKBus& aux() { return *group().getAuxBus(3); }
    // Set data streamed from bytes, as a panel sends it, to the group.
    uint32_t streamedSet(const CDeviceID& did, uint16_t pid, uint16_t value) {
        CPISetData out = sourceSet(pid, did, value);
        if (pid == kPIDIsXptOverride) out.setBool(value != 0);
        uint8_t bytes[64];
        const uint32_t n = out.streamDataOut(bytes, sizeof bytes);
        CPISetData in;
        in.streamDataIn(bytes, n);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetFID = group().getFrameID();
        msg.mTargetDID = did;
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &in;
        nextFieldSwitching(true);
        StdoutCapture quiet;
        return group().deliver(msg);
    }
    // Event 126 (source select, front) streamed from bytes, as op 8.
    uint32_t sourceSelect(CFrFeatureBus& bus, uint16_t source) {
        CpiEventData event = streamedEvent(kEIDBusSourceSelect, bus.getDID(),
                                           {uint8_t(source >> 8), uint8_t(source), 0, 1});
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mTargetFID = group().getFrameID();
        msg.mTargetDID = group().getDID();
        msg.mDataType = kMsgDataEventData;
        msg.mEventData = &event;
        nextFieldSwitching(true);
        StdoutCapture quiet;
        return group().deliver(msg);
    }
};

TEST_F(AuxBusInTheTree, SetsAndEventsReachTheSubBuses) {
    EXPECT_EQ(streamedSet(aux().getFillBus().getDID(), kPIDBusSourceFront, 7), kIOCSuccess);
    EXPECT_EQ(aux().getFillBus().getFrontSource(), 7);
    EXPECT_EQ(aux().getCutBus().getFrontSource(), 7);
    EXPECT_EQ(sourceSelect(aux().getFillBus(), 12), kIOCSuccess);
    EXPECT_EQ(aux().getFillBus().getFrontSource(), 12);
    CpiEventData nobody = streamedEvent(kEIDBusSourceSelect, CDeviceID(0x0BADu), {0, 5, 0, 1});
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mDataType = kMsgDataEventData;
    msg.mEventData = &nobody;
    EXPECT_EQ(group().processMsg(msg), kIOCFail);
}

// A sub-bus's aux transition marks its aux bus, in both suites (suite 2's
// aux buses register under an identifier that is not their own).
TEST_F(AuxBusInTheTree, ATransitionMarksTheAuxBusOfEitherSuite) {
    for (int suite : {0, 1}) {
        CFrFeatureAuxVVKBus& bus = *mRoot->getAuxBusSuiteGroup(suite)->getAuxBus(3);
        bus.getCutBus().setOwnerTransInProcess(true);
        EXPECT_TRUE(bus.isTransInProcess()) << suite;
        bus.getCutBus().setOwnerTransInProcess(false);
        EXPECT_FALSE(bus.isTransInProcess()) << suite;
    }
}

// A source-select event on a sub-bus obeys the aux bus's override and its
// DVE channel's suite, as panel sets do.
TEST_F(AuxBusInTheTree, SourceSelectEventsKeepTheOverrideAndTheDveOwnership) {
    sourceSelect(aux().getFillBus(), 12);
    streamedSet(aux().getRegistrationDID(), kPIDIsXptOverride, 1);
    ASSERT_TRUE(aux().isXptOverride());
    sourceSelect(aux().getFillBus(), 14);
    EXPECT_EQ(aux().getFillBus().getFrontSource(), 12) << "overridden";
    streamedSet(aux().getRegistrationDID(), kPIDIsXptOverride, 0);
    sourceSelect(aux().getFillBus(), 14);
    EXPECT_EQ(aux().getFillBus().getFrontSource(), 14);

    // Aux bus 3 feeds channel 0 of DVE 0 (which has a port), a channel
    // suite 0 does not own.
    CSystemConfig* config = mRoot->getSystemConfig();
    CAuxBus* configured = config->getAuxBus(3);
    configured->getOutputTypeParam().set(1);
    configured->getDveIndexParam().set(0);
    configured->getChannelParam().set(0);
    config->getPeripheralSetup().getDveDevice(0)->getSerialPortNumParam().set(2);
    ASSERT_NE(ResourceMgr::instance()->getDveChannelSuite(0), 0);
    sourceSelect(aux().getVideo2Bus(), 20);
    EXPECT_EQ(aux().getVideo2Bus().getFrontSource(), 240);
    streamedSet(aux().getFillBus().getDID(), kPIDBusSourceFront, 16);
    EXPECT_EQ(aux().getFillBus().getFrontSource(), 14) << "the set answers 0 and changes nothing";
    configured->getOutputTypeParam().set(0);
    sourceSelect(aux().getVideo2Bus(), 20);
    EXPECT_EQ(aux().getVideo2Bus().getFrontSource(), 20);
}

// ---- stored state and remote aux ----

const CEMemReg kReg5{5, 0}, kReg6{6, 0};

CEMemRecallRequest recallOf(const CEMemReg& from) {
    CEMemRecallRequest request;
    request.mSource = from;
    return request;
}

CPISetData recordLinks(const CBusLinking&, const CPISetData& set, int selector);
struct LinkRecord {
    uint16_t pid;
    uint32_t did;
    int selector;
};
std::vector<LinkRecord> gLinks;
CPISetData recordLinks(const CBusLinking&, const CPISetData& set, int selector) {
    gLinks.push_back({set.getPID(), set.mDeviceID.getIDValue(), selector});
    return CPISetData();
}

class AuxStoredStateTest : public AuxBusTest {
protected:
    AuxStoredStateTest() {
        CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
        attach.mStoreArg.mStore = &mPages;
        mAux->learnRegister(attach);
    }
    void store(const CEMemReg& reg, uint16_t source, bool sourceHold = false, bool videoKey = true) {
        for (CFrFeatureBus* bus : {&fill(), &cut(), &video2()}) {
            bus->getFrontSourceParam().setRegisterValue(reg, source);
            bus->getBackSourceParam().setRegisterValue(reg, uint16_t(source + 1));
        }
        mAux->getSourceHold().setRegisterValue(reg, sourceHold);
        mAux->getVideoKeyParam().setRegisterValue(reg, videoKey);
    }
    CEMemPageStore mPages;
};

// Which members a recall changes, for each reason to leave the sources.
TEST_F(AuxStoredStateTest, RecallSuppressionTable) {
    enum Block { kNone, kOverride, kHeld, kSuiteHold, kMomentary, kSourceHold };
    CFrFeatureSuiteState* state = mRoot->getSuiteState(0);
    ASSERT_NE(state, nullptr);
    const auto holdInputs = [&](bool on) {
        CPISetData data = boolSet(kPIDHoldInputs, state->getDID(), on);
        state->setAbs(&data);
    };
    for (Block block : {kNone, kOverride, kHeld, kSuiteHold, kMomentary, kSourceHold}) {
        for (bool fromEvent : {false, true}) {
            SCOPED_TRACE(testing::Message() << block << " " << fromEvent);
            build(true);
            CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
            attach.mStoreArg.mStore = &mPages;
            mAux->learnRegister(attach);
            store(kReg5, 20, block == kSourceHold, false);
            if (block == kOverride) setOwn(kPIDIsXptOverride, true);
            if (block == kHeld) mAux->remAuxSetBusHeld(true);
            holdInputs(block == kSuiteHold);
            if (block == kMomentary) mAux->remAuxMomentarySource(9, 1, 1);
            const uint16_t before = fill().getFrontSource();
            if (fromEvent)
                mAux->recallFromRequest(recallOf(kReg5));
            else
                mAux->recallRegister(kReg5);
            const bool recalled = block == kNone;
            EXPECT_EQ(fill().getFrontSource(), recalled ? 20 : before);
            EXPECT_EQ(cut().getBackSource(), recalled ? 21 : cut().getBackSource());
            EXPECT_EQ(video2().getFrontSource(), recalled ? 20 : video2().getFrontSource());
            if (recalled) {
                EXPECT_EQ(cut().getBackSource(), 21);
                EXPECT_EQ(video2().getBackSource(), 21);
            }
            EXPECT_FALSE(mAux->isVideoKey()) << "video+key always recalls";
            EXPECT_EQ(mAux->getSourceHold().get(), block == kSourceHold);
            if (!fromEvent && recalled) {
                EXPECT_EQ(mAux->getRestoreSource(), 20);
            }
            holdInputs(false);
        }
    }
}

// The linked bus hears of the Fill's and the 2nd Video's recalled sources
// (selectors 0 and 1), never of the Cut's, and only for a new register.
TEST_F(AuxStoredStateTest, LinkFollowUpOnlyForANewRegister) {
    startSystem();
    const uint16_t busNumber = uint16_t(mAux->getBusNumber());
    profile()->getBusLinkingConfig().getBusLink(busNumber)->getSlaveBusParam().set(int16_t(busNumber + 1));
    {
        StdoutCapture out;
        ASSERT_TRUE(mAux->getBusLink().busLinkSuiteAssign(busNumber));
    }
    CFrFeatureBus slave(auxBusDID(9, 1), CFrameID(), mRegistry, nullptr, 0);
    mAux->getBusLink().setSlave(&slave);
    CBusLinking::setLinkRules(&recordLinks);
    gLinks.clear();
    store(kReg5, 20);
    store(kReg6, 30);
    mAux->recallFromRequest(recallOf(kReg5));
    const std::vector<std::pair<uint32_t, int>> expected = {
        {fill().getDID().getIDValue(), 0}, {fill().getDID().getIDValue(), 0},
        {video2().getDID().getIDValue(), 1}, {video2().getDID().getIDValue(), 1}};
    ASSERT_EQ(gLinks.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gLinks[i].did, expected[i].first) << i;
        EXPECT_EQ(gLinks[i].selector, expected[i].second) << i;
        EXPECT_EQ(gLinks[i].pid, i % 2 == 0 ? kPIDBusSourceFront : kPIDBusSourceBack) << i;
    }
    gLinks.clear();
    mAux->recallFromRequest(recallOf(kReg5));
    EXPECT_TRUE(gLinks.empty()) << "the same register again";
    CEMemRecallRequest leave = recallOf(kReg6);
    leave.mLeave = true;
    mAux->recallFromRequest(leave);
    EXPECT_TRUE(gLinks.empty()) << "values skipped";
    mAux->recallFromRequest(recallOf(kReg6));
    EXPECT_EQ(gLinks.size(), 4u);
    gLinks.clear();
    mAux->recallRegister(kReg5);
    EXPECT_EQ(gLinks.size(), 4u) << "a whole-register recall always follows up";
    CBusLinking::setLinkRules(nullptr);
    mAux->getBusLink().setSlave(nullptr);
}

TEST_F(AuxStoredStateTest, WorkingBufferModesAndTheRegisterXmlRoundTrip) {
    // The buses keep their sources (they take no working-buffer part).
    set(fill(), kPIDBusSourceFront, 12);
    mAux->workingBuffer(1);
    setOwn(kPIDSourceHold, true);
    setOwn(kPIDAuxBusIsVideoKey, false);
    mAux->workingBuffer(5);
    EXPECT_TRUE(mAux->getSourceHold().get()) << "mode 5 changes nothing";
    EXPECT_FALSE(mAux->isVideoKey());
    mAux->workingBuffer(2);
    EXPECT_FALSE(mAux->getSourceHold().get());
    EXPECT_TRUE(mAux->isVideoKey());
    EXPECT_EQ(fill().getFrontSource(), 12);

    // Golden register XML and the round trip.
    store(kReg5, 20);
    mAux->getSourceHold().setRegisterValue(kReg5, true);
    teregtest::Document doc;
    teregtest::TargetRegister target(5);
    mAux->writeRegisterXml(doc.element());
    const auto bus = [](CFrFeatureBus& b, const char* front, const char* back) {
        return "<Bus ID=\"" + eMemObjIdText(b.getDID()) + "\" nType=\"obj\">\n<RegParam name=\"BusSourceFront\" "
               "datatype=\"UInt16\">" + front + "</RegParam>\n<RegParam name=\"BusSourceBack\" datatype=\"UInt16\">" +
               back + "</RegParam>\n</Bus>\n";
    };
    const std::string own = eMemObjIdText(mAux->getRegistrationDID());
    EXPECT_EQ(doc.text(), "<TE>\n<RegParam name=\"SourceHold\" datatype=\"Bool\">true</RegParam>\n" +
                              bus(fill(), "20", "21") + bus(cut(), "20", "21") + bus(video2(), "20", "21") +
                              "<VidProc ID=\"" + own + "\" nType=\"obj\">\n" + defaultPathGroupXml(own) + "</VidProc>\n<RgbColorCorrect ID=\"" + own +
                              "\" nType=\"obj\" />\n</TE>\n");
    store(kReg5, 30);
    mAux->getSourceHold().setRegisterValue(kReg5, false);
    mAux->getVideoKeyParam().setRegisterValue(kReg5, false);
    mAux->readRegisterXml(doc.element());
    EXPECT_TRUE(mAux->getSourceHold().registerValue(kReg5));
    EXPECT_TRUE(mAux->getVideoKeyParam().registerValue(kReg5)) << "missing: the default";
    EXPECT_EQ(fill().getFrontSourceParam().registerValue(kReg5), 20);
    EXPECT_EQ(video2().getBackSourceParam().registerValue(kReg5), 21);
    mAux->readRegisterXml(CNVXmlNodeRef());
    EXPECT_FALSE(mAux->getSourceHold().registerValue(kReg5)) << "no node: the default";
}

TEST_F(AuxBusTest, RemoteHoldModesAndRelease) {
    const struct {
        int mode;
        bool front, back;
    } cases[] = {{0, false, true}, {1, true, false}, {2, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        build(true);
        set(fill(), kPIDBackSourceSelected, 1);
        set(fill(), kPIDBusSourceFront, 5);
        set(fill(), kPIDBusSourceBack, 6);
        mAux->remAuxHoldSource(12, 3, 1, c.mode);
        EXPECT_EQ(fill().getFrontSource(), c.front ? 12 : 5);
        EXPECT_EQ(fill().getBackSource(), c.back ? 12 : 6);
        EXPECT_TRUE(mAux->isXptOverride());
        EXPECT_TRUE(mAux->isRemoteHoldActive());
        EXPECT_EQ(mAux->getRestoreSource(), 12);
        mAux->remAuxHoldSource(20, 4, 1, 2);
        EXPECT_EQ(fill().getFrontSource(), c.front ? 12 : 5) << "a hold while overridden is ignored";
        EXPECT_FALSE(mAux->remAuxReleaseHold(4));
        EXPECT_TRUE(mAux->isXptOverride());
        EXPECT_TRUE(mAux->remAuxReleaseHold(3));
        EXPECT_FALSE(mAux->isXptOverride());
        EXPECT_FALSE(mAux->isRemoteHoldActive());
    }
}

TEST_F(AuxBusTest, RemoteMomentarySelections) {
    set(fill(), kPIDBusSourceFront, 5);
    set(fill(), kPIDBusSourceBack, 5);
    mAux->remAuxMomentarySource(12, 1, 1);
    EXPECT_EQ(fill().getFrontSource(), 12);
    EXPECT_EQ(fill().getBackSource(), 12);
    EXPECT_EQ(mAux->getRestoreSource(), 5) << "frozen while active";
    mAux->remAuxMomentarySource(14, 2, 1);
    EXPECT_EQ(fill().getFrontSource(), 12) << "another panel's selection is ignored";
    EXPECT_FALSE(mAux->remAuxEndMomentary(2));
    EXPECT_TRUE(mAux->remAuxEndMomentary(1));
    EXPECT_EQ(fill().getFrontSource(), 5);
    EXPECT_EQ(fill().getBackSource(), 5);

    // Non-primary: the Cut in video+key (the lists changed), else the 2nd Video.
    mAux->takeChanged();
    mAux->applyRemAuxSource(30, false, 2);
    EXPECT_EQ(cut().getFrontSource(), 30);
    EXPECT_TRUE(mAux->takeChanged());
    setOwn(kPIDAuxBusIsVideoKey, false);
    mAux->applyRemAuxSource(31, false, 0);
    EXPECT_EQ(video2().getFrontSource(), 31);
    EXPECT_NE(video2().getBackSource(), 31);

    // A release while a momentary selection is active applies it.
    mAux->remAuxHoldSource(40, 3, 1, 2);
    mAux->remAuxMomentarySource(41, 1, 1);
    EXPECT_EQ(fill().getFrontSource(), 40) << "held";
    EXPECT_TRUE(mAux->remAuxReleaseHold(3));
    EXPECT_EQ(fill().getFrontSource(), 41);
}

// The fault: a panel clears the override during a hold; the hold ends with
// it, and a new hold and release work.
TEST_F(AuxBusTest, APanelClearingTheOverrideEndsTheRemoteHold) {
    mAux->remAuxHoldSource(12, 3, 1, 2);
    ASSERT_TRUE(mAux->isRemoteHoldActive());
    setOwn(kPIDIsXptOverride, false);
    EXPECT_FALSE(mAux->isRemoteHoldActive());
    set(fill(), kPIDIsXptOverride, 1);
    EXPECT_TRUE(fill().isXptOverride()) << "sub-bus override sets apply again";
    set(fill(), kPIDIsXptOverride, 0);
    mAux->remAuxHoldSource(14, 3, 1, 2);
    EXPECT_EQ(fill().getFrontSource(), 14);
    EXPECT_TRUE(mAux->remAuxReleaseHold(3));
    EXPECT_FALSE(mAux->isXptOverride());
}

// Sets carry surface 2 for suite 0 and 4 for suite 1.
TEST_F(AuxBusTest, RemoteSetsCarryTheSuitesSurface) {
    EXPECT_EQ(mAux->remAuxSendingSurface(), 2);
    StdoutCapture quiet;
    message(kIOCOpTypeSuiteAssignment, 1);
    EXPECT_EQ(mAux->remAuxSendingSurface(), 4);
}

// An entry that waits past its 50 ms for a bus another thread holds is
// refused and changes nothing, reported once however many follow; the next
// entry after the holder lets go runs.
TEST_F(AuxBusTest, AnEntryBlockedPastItsWaitIsRefused) {
    set(fill(), kPIDBusSourceFront, 12);
    EntryHeldElsewhere holder(mAux->entryLock());
    StdoutCapture out;
    CPISetData first = sourceSet(kPIDBusSourceFront, fill().getDID(), 40);
    EXPECT_EQ(mAux->setAbsNow(&first), 0);
    mAux->remAuxHoldSource(41, 1, 1, 2);
    holder.letGo();
    EXPECT_EQ(fill().getFrontSource(), 12);
    EXPECT_EQ(cut().getFrontSource(), 12);
    EXPECT_FALSE(mAux->isXptOverride());
    EXPECT_EQ(out.text(), "CFrFeatureAuxVVKBus: bus busy for 50 ms, call refused\n");
    // The first entry once the holder is gone, not a retry: nothing holds
    // the bus now, so it must run.
    EXPECT_EQ(set(fill(), kPIDBusSourceFront, 40), 0);
    EXPECT_EQ(fill().getFrontSource(), 40);
}

// The field's replay of a remote hold's override-off finds the bus held by
// another thread past its wait: the set waits for the next field instead of
// being lost, so the override comes off and remote holds work again.
TEST_F(AuxBusTest, AQueuedSetTheBusyBusTurnsAwayWaitsForTheNextField) {
    startSystem();
    auto* aux = dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(0, 0));
    ASSERT_NE(aux, nullptr);
    nextFieldSwitching(true);
    aux->remAuxHoldSource(12, 3, 1, 2);
    ASSERT_TRUE(aux->isXptOverride());
    // Outside a switching field the release queues the override-off.
    nextFieldSwitching(false);
    ASSERT_TRUE(aux->remAuxReleaseHold(3));
    ASSERT_EQ(queued(), 1u);
    ASSERT_TRUE(aux->isXptOverride());

    EntryHeldElsewhere holder(aux->entryLock());
    nextFieldSwitching(true);
    {
        StdoutCapture out;
        mRoot->runDelayedCplQueue();
        EXPECT_EQ(out.text(), "CFrFeatureAuxVVKBus: bus busy for 50 ms, set waits for the next field\n");
    }
    holder.letGo();
    EXPECT_TRUE(aux->isXptOverride());
    EXPECT_EQ(queued(), 1u) << "the turned-away set waits";

    mRoot->runDelayedCplQueue();
    EXPECT_EQ(queued(), 0u);
    EXPECT_FALSE(aux->isXptOverride());
    aux->remAuxHoldSource(14, 3, 1, 2);
    EXPECT_TRUE(aux->isRemoteHoldActive());
    EXPECT_EQ(aux->getFillBus().getFrontSource(), 14);
    EXPECT_TRUE(aux->remAuxReleaseHold(3));
}

// The fault: remote tasks and the scheduler on one aux bus. Each entry is
// serialised: the fill lists are never read and written at once, and the
// restore source is never the momentary source.
class AuxBusThreads : public AuxBusTest {};

TEST_F(AuxBusThreads, RemoteTaskAndSchedulerTogether) {
    std::atomic<bool> stop{false};
    // Each thread's rounds: either held up past the bus's 50 ms wait (the
    // scheduler holding the bus, the remote task waiting for it) refuses
    // the remote task's entry.
    testsupport::Looks remoteLooks, schedulerLooks;
    std::thread remote([&] {
        // Primary selections on the Fill, the others on the Cut, which
        // teaches the fill lists that the Fill sets read.
        for (uint8_t primary = 1; !stop.load(); primary ^= 1) {
            remoteLooks.look();
            mAux->remAuxMomentarySource(200, 1, primary);
            // An end refused because the other thread held the bus past
            // 50 ms (a preempted thread on a busy host) is pressed again,
            // so that no momentary is left on. What the bus said up to the
            // selection's end (its refusal included) explains nothing of
            // this end.
            testsupport::ResendRule rule = auxbustest::auxBusRule("the end of the momentary");
            rule.after = std::chrono::steady_clock::now();
            rule.peer = &remoteLooks;
            rule.holders = {&schedulerLooks};
            bool ended = false;
            if (!testsupport::sendUntil([&](int) { ended = mAux->remAuxEndMomentary(1); },
                                        [&] { return ended || !mAux->isMomentaryActive(); }, rule, 30000, 1)) {
                ADD_FAILURE() << "the momentary selection could not be ended in 30 s";
                return;
            }
            // A panel's presses, not a loop that keeps the lock to itself
            // (past 50 ms an entry is refused).
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // The momentary source (200) must never become the restore source.
    int momentaryAsRestore = 0;
    for (int i = 0; i < 10000; ++i) {
        schedulerLooks.look();
        CPISetData data = sourceSet(kPIDBusSourceFront, fill().getDID(), uint16_t(1 + i % 100));
        mAux->setAbsNow(&data);
        if (mAux->getRestoreSource() == 200) ++momentaryAsRestore;
    }
    schedulerLooks.ended();
    stop = true;
    remote.join();
    EXPECT_EQ(momentaryAsRestore, 0);
    EXPECT_FALSE(mAux->isMomentaryActive());
    EXPECT_LE(mAux->getRestoreSource(), 100);
}

}  // namespace
