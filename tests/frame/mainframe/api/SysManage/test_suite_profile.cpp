// The suite profile: routing to its children, its operations and custom
// actions, the source-memory notice, panel sets from each suite through the
// hub, and the changed flag under concurrent sets.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "suite/BusLinking.h"
#include "suite/PreferenceFrame.h"
#include "suite/SuiteProfile.h"
#include "suite/SuiteResourceAllocator.h"
#include "nv/ListItemsResources.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

const CDeviceID kRelative(kDIDSuiteSurfaceCtlPoint, 0, 0, 0);

std::unique_ptr<CSuiteProfile> makeProfile(uint32_t suite = 0, CFrameID fid = CFrameID(CFrameID(), 57)) {
    StdoutCapture quiet;
    return std::unique_ptr<CSuiteProfile>(
        new CSuiteProfile(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, suite, 0, 0), fid, suite ? 4 : 2));
}

// A message to tier `tier` below the profile (0: the profile itself).
CFrameMsg below(const CSuiteProfile& profile, uint16_t tier, uint32_t opType) {
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mTargetFID = profile.getFrameID();
    if (profile.getTierDepth() < kFrameIDTiers) {
        msg.mTargetFID.mTier[profile.getTierDepth()] = tier;
        msg.mTargetFID.mDepth = profile.getTierDepth();
    }
    msg.mTargetDID = profile.getDID();
    return msg;
}

struct Recorder : CMsgDeliveryIface {
    std::vector<uint32_t> targets;
    std::vector<uint32_t> values;
    std::vector<uint32_t> fails;  // targets that answer kIOCFail
    uint32_t deliver(CFrameMsg& msg) override {
        EXPECT_EQ(msg.mOpType, CSuiteProfile::kOpSourceMemoryNotice);
        targets.push_back(msg.mTargetDID.getIDValue());
        values.push_back(msg.mArg[0]);
        for (uint32_t f : fails)
            if (f == msg.mTargetDID.getIDValue()) return kIOCFail;
        return kIOCSuccess;
    }
};

uint32_t setOn(CSuiteProfile& profile, CPISetData& set) {
    CFrameMsg msg = below(profile, 0, kIOCOpTypeSetParam);
    msg.mTargetDID = set.getDeviceID();
    msg.mSetData = &set;
    msg.mDataType = kMsgDataSetData;
    return profile.deliver(msg);
}

bool changedQuery(CSuiteProfile& profile) {
    CFrameMsg msg = below(profile, 0, kIOCOpTypeNVDirtyQuery);
    EXPECT_EQ(profile.deliver(msg), kIOCSuccess);
    EXPECT_EQ(msg.mArgType, kMsgArgTypeBool);
    return msg.mArg[0] != 0;
}

TEST(SuiteProfile, RoutesByTierAndRecordsWhatItsChildrenRegister) {
    auto profile = makeProfile();
    const std::string boundsText = "ERROR: Message target TID out of bounds" "CSuiteProfile::deliver()\nDID = ";
    struct Row {
        const char* what;
        uint16_t tier;
        uint32_t opType;
        uint32_t result;
        std::string text;  // what the console shows first; "" none
    };
    const Row rows[] = {
        {"the profile itself registers", 0, kIOCOpTypeRegister, kIOCSuccess, ""},
        {"the source rules register", 98, kIOCOpTypeRegister, kIOCRegisterSubMapOnly, ""},
        {"a set without data to the source rules", 98, kIOCOpTypeSetParam, kIOCFail, ""},
        {"a router preference registers", 5, kIOCOpTypeRegister, kIOCRegisterSubMapOnly, ""},
        {"a router preference takes registration only", 5, kIOCOpTypeSetParam, kIOCOpTypeNotSupported,
         "ERROR: CRouterSuitePreference::processMsg() called with un-supported optype.\n"},
        {"the source rules answer the change query", 98, kIOCOpTypeNVDirtyQuery, kIOCSuccess, ""},
        {"beyond the table, registering", 99, kIOCOpTypeRegister, kIOCTargetTIDOutOfBounds, ""},
        {"beyond the table", 150, kIOCOpTypeSetParam, kIOCTargetTIDOutOfBounds, boundsText},
        {"the level groups register", 97, kIOCOpTypeRegister, kIOCRegisterSubMapOnly, ""},
        {"the level groups answer a lookup", 97, kIOCOpTypeOpActionCustom, kIOCSuccess, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CFrameMsg msg = below(*profile, r.tier, r.opType);
        msg.mTargetDID = CDeviceID();
        // The level groups key a lookup by the asking sublevel.
        msg.mSenderDID = msg.mLogicalSenderDID = CDeviceID(kDIDME, 2, 1, 0, 0);
        StdoutCapture out;
        EXPECT_EQ(profile->deliver(msg), r.result);
        EXPECT_EQ(out.text().substr(0, r.text.size()), r.text);
        if (r.text.empty()) { EXPECT_EQ(out.text(), ""); }
    }
    // The level groups answered as the profile: the first frame identifier
    // recorded for it is tier 97's, and a second registration keeps it.
    CFrameID recorded;
    ASSERT_TRUE(profile->findSubMapEntry(profile->getDID().getIDValue(), recorded));
    EXPECT_EQ(recorded.mTier[2], CSuiteProfile::kTierLevelGroups);
    ASSERT_TRUE(profile->findSubMapEntry(CDeviceID(kDIDSourceRules, 0, 0).getIDValue(), recorded));
    EXPECT_EQ(recorded.mTier[2], CSuiteProfile::kTierSourceRules);
    ASSERT_TRUE(profile->findSubMapEntry(CRouterSuitePreference::makeID(0, 5).getIDValue(), recorded));
    EXPECT_EQ(recorded.mTier[2], 5);

    // An operation the profile leaves to its children: the recorded child
    // refuses it with its text, as does the profile for an identifier
    // nobody registered.
    StdoutCapture out;
    CFrameMsg mine = below(*profile, 0, kIOCOpTypeEvent);
    EXPECT_EQ(profile->deliver(mine), kIOCOpTypeNotSupported);
    EXPECT_EQ(out.sofar(), "ERROR: CEMemSublevelToLevelMap::processMsg() called with un-supported optype.\n");
    CFrameMsg rules = below(*profile, 0, kIOCOpTypeEvent);
    rules.mTargetDID = CDeviceID(kDIDSourceRules, 0, 0);
    EXPECT_EQ(profile->deliver(rules), kIOCFail) << "the source rules refuse it silently";
    CFrameMsg unknown = below(*profile, 0, kIOCOpTypeEvent);
    unknown.mTargetDID = CDeviceID(kDIDSystem, 9, 0, 0);
    EXPECT_EQ(profile->deliver(unknown), kIOCOpTypeNotSupported);
    EXPECT_EQ(out.text(), "ERROR: CEMemSublevelToLevelMap::processMsg() called with un-supported optype.\n"
                          "ERROR: CSuiteProfile::processMsg() called with un-supported '8' optype.\n");

    // A profile too deep in the tree says so and handles the message itself.
    CFrameID deep;
    for (int t = 1; t < 7; ++t) deep = CFrameID(deep, 1);
    auto deepProfile = makeProfile(1, deep);
    CFrameMsg query = below(*deepProfile, 0, kIOCOpTypeNVDirtyQuery);
    query.mTargetFID = deep;
    StdoutCapture deepOut;
    EXPECT_EQ(deepProfile->deliver(query), kIOCSuccess);
    EXPECT_EQ(deepOut.text(), "ERROR: tier depth is out of bounds\n");
}

TEST(SuiteProfile, OperationsAndCustomActions) {
    auto profile = makeProfile();
    CPISetData follow(kPIDSwitchedPreviewFollowOn, kRelative.getIDValue(), kSetCmdAbs, true);
    follow.setBool(false);
    const std::string nullSet = "ERROR: Unexpected null data ptr in CSuiteProfile::setParamValue\n";
    const std::string nullList = "ERROR: Unexpected null data ptr in CSuiteProfile::setListValue\n";
    struct Row {
        const char* what;
        uint32_t opType;
        int16_t action;
        uint32_t arg0;
        uint16_t pid;
        CDeviceID target;
        CPISetData* set;
        uint32_t result;
        uint32_t value;  // mArg[0] afterwards
        bool changed;    // the changed flag afterwards (read and cleared)
        std::string text;
    };
    const CDeviceID unit(kDIDSuiteSurfaceCtlPoint, 0, 0, 0);
    const Row rows[] = {
        {"value question, found", kIOCOpTypeGetParamValue, 0, 0, kPIDEmemMode, kRelative, nullptr, kIOCSuccess, 0,
         false, ""},
        {"a set", kIOCOpTypeSetParam, 0, 0, 0, kRelative, &follow, kIOCSuccess, 0, true, ""},
        {"a set without data", kIOCOpTypeSetParam, 0, 0, 0, kRelative, nullptr, kIOCFail, 0, true, nullSet},
        {"a list set without data", kIOCOpTypeSetList, 0, 0, 0, kRelative, nullptr, kIOCFail, 0, true, nullList},
        {"parameter object", kIOCOpTypeGetParamObject, 0, 0, kPIDEnforceReentryRules, kRelative, nullptr,
         kIOCSuccess, 0, false, ""},
        {"no such parameter", kIOCOpTypeGetParamObject, 0, 0, kPIDFrameName, kRelative, nullptr, kIOCFail, 0,
         false, ""},
        {"the desired list", kIOCOpTypeGetListObject, 0, kLIDUInt32Pair, 0, unit, nullptr, kIOCSuccess,
         kLIDUInt32Pair, false, ""},
        {"event object", kIOCOpTypeGetEventObject, 0, 0, 0, kRelative, nullptr, kIOCSuccess, 0, false, ""},
        {"save without a node", kIOCOpTypeNVSave, 0, 0, 0, kRelative, nullptr, kIOCFail, 0, false, ""},
        {"load without a node", kIOCOpTypeNVLoad, 0, 0, 0, kRelative, nullptr, kIOCFail, 0, false, ""},
        {"aspect ratio", kIOCOpTypeAspectRatioChange, 0, 0, 0, kRelative, nullptr, kIOCSuccess, 0, false, ""},
        {"level group of M/E 3", kIOCOpTypeOpActionCustom, 0, 0, 0, kRelative, nullptr, kIOCSuccess, 14, false, ""},
        {"the profile", kIOCOpTypeOpActionCustom, 1, 0, 0, kRelative, nullptr, kIOCSuccess, 0, false, ""},
        {"bus link", kIOCOpTypeOpActionCustom, 2, 5, 0, kRelative, nullptr, kIOCSuccess, 5, false, ""},
        {"key drop of a fresh M/E 3", kIOCOpTypeOpActionCustom, 3, 2, 0, kRelative, nullptr, kIOCSuccess, 0, false, ""},
        {"external DPM map 1", kIOCOpTypeOpActionCustom, 4, 1, 0, kRelative, nullptr, kIOCSuccess, 1, false, ""},
        {"no external DPM map 2", kIOCOpTypeOpActionCustom, 4, 2, 0, kRelative, nullptr, kIOCSuccess, 2, false, ""},
        {"E-MEM mode", kIOCOpTypeOpActionCustom, 5, 9, 0, kRelative, nullptr, kIOCSuccess, 0, false, ""},
        {"re-entry rules", kIOCOpTypeOpActionCustom, 6, 9, 0, kRelative, nullptr, kIOCSuccess, 1, false, ""},
        {"association state of M/E 3", kIOCOpTypeOpActionCustom, 7, 3, 0, kRelative, nullptr, kIOCSuccess, 1, false,
         ""},
        {"source rules, fresh", kIOCOpTypeOpActionCustom, 8, 1, 0, kRelative, nullptr, kIOCSuccess, 0x0AAA,
         false, ""},
        {"unknown action", kIOCOpTypeOpActionCustom, 42, 0, 0, kRelative, nullptr, kIOCFail, 0, false,
         "ERROR: CSuiteProfile::processMsg() custom action called with un-supported optype '42'.\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CFrameMsg msg = below(*profile, 0, r.opType);
        msg.mSenderDID = msg.mLogicalSenderDID = CDeviceID(kDIDME, 2, 1, 0, 0);
        msg.mCustomAction = r.action;
        msg.mArg[0] = r.arg0;
        msg.mArg[1] = 1;  // the list number of a list query
        msg.mPID = r.pid;
        msg.mTargetDID = r.target;
        if (r.set) {
            msg.mSetData = r.set;
            msg.mDataType = kMsgDataSetData;
        }
        StdoutCapture out;
        EXPECT_EQ(profile->deliver(msg), r.result);
        EXPECT_EQ(out.text(), r.text);
        EXPECT_EQ(msg.mArg[0], r.value);
        EXPECT_EQ(changedQuery(*profile), r.changed);
        EXPECT_FALSE(changedQuery(*profile));  // read and cleared
        if (r.opType == kIOCOpTypeGetParamObject && r.result == kIOCSuccess) {
            EXPECT_EQ(msg.mResultParam, &profile->getEnforceReentryRules());
        }
        if (r.opType == kIOCOpTypeGetEventObject) { EXPECT_EQ(msg.mResultEvent, profile.get()); }
        if (r.opType == kIOCOpTypeGetListObject) { EXPECT_EQ(msg.mResultList, &profile->getDesiredResourceList()); }
        if (r.action == 1) { EXPECT_EQ(msg.mReturnData, static_cast<CFrFeatureBase*>(profile.get())); }
        if (r.action == 2) { EXPECT_EQ(msg.mReturnData, profile->getBusLinkingConfig().getBusLink(5)); }
        if (r.action == 4) {
            EXPECT_EQ(msg.mReturnData, static_cast<CFrFeatureBase*>(profile->getExtDPMSrcMap(r.arg0)));
        }
    }
    EXPECT_FALSE(profile->getSwitchedPreviewFollowOn().get());

    // Bus 1000 and a number outside the buses give no link.
    for (uint32_t bus : {1000u, 96u}) {
        CFrameMsg msg = below(*profile, 0, kIOCOpTypeOpActionCustom);
        msg.mCustomAction = 2;
        msg.mArg[0] = bus;
        msg.mReturnData = profile.get();
        StdoutCapture out;
        EXPECT_EQ(profile->deliver(msg), kIOCSuccess);
        EXPECT_EQ(msg.mReturnData, nullptr) << bus;
    }
}

TEST(SuiteProfile, SourceMemorySetTellsTheMEsAuxBusesAndStillStoreInputs) {
    auto profile = makeProfile();
    Recorder recorder;
    recorder.fails = {CDeviceID(kDIDME, 10, 0, 0, 0).getIDValue(), 0x6E000000u};
    profile->setSender(&recorder);
    CPISetData toggle(kPIDSourceMemoryEnabled, kRelative.getIDValue(), kSetCmdToggle, true);
    {
        StdoutCapture out;
        EXPECT_EQ(setOn(*profile, toggle), kIOCSuccess);
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_TRUE(recorder.targets.empty());  // only an absolute set propagates
    EXPECT_TRUE(profile->getSourceMemoryEnabled().get());

    CPISetData set(kPIDSourceMemoryEnabled, kRelative.getIDValue(), kSetCmdAbs, true);
    set.setBool(false);
    StdoutCapture out;
    EXPECT_EQ(setOn(*profile, set), kIOCSuccess);
    EXPECT_FALSE(profile->getSourceMemoryEnabled().get());
    const std::vector<uint32_t> expected = {0x02000000, 0x02000001, 0x02000002, 0x02000003, 0x02000004, 0x0200000A,
                                            0x6E000000, 0x8C0032E1, 0x8C0032E2, 0x8C0032E3};
    EXPECT_EQ(recorder.targets, expected);
    EXPECT_EQ(recorder.values, std::vector<uint32_t>(expected.size(), 0u));
    EXPECT_EQ(out.text(),
              "Error: SourceMemEnabled failed on eDPM\n"
              "Error: SuiteProfile::processMsg : SourceMemEnabled failed on Aux Bus send \n");
}

TEST(SuiteProfile, PreviewLookupAndDesiredResources) {
    auto profile = makeProfile();
    // M/E 1 partition 0 and M/E 5 partition 1; the others none, without a lock.
    EXPECT_EQ(profile->getPreviewPrefsForOutput(205), profile->getPreviewPrefs(0));
    EXPECT_EQ(profile->getPreviewPrefsForOutput(230), profile->getPreviewPrefs(9));
    for (uint32_t output : {207u, 231u, 0u}) EXPECT_EQ(profile->getPreviewPrefsForOutput(output), nullptr);
    EXPECT_EQ(profile->findPBus2ProfileIndex(8), -1);
    EXPECT_EQ(profile->getPBus2MappedConfigDevice(0), 0);
    EXPECT_EQ(profile->getPBus2MappedConfigDevice(8), -1);

    uint32_t key = 0, resource = 0, desired = 9;
    EXPECT_FALSE(profile->getFirstDesiredResourceItem(key, resource, desired));
    for (uint32_t r : {0x02000000u, 0x02000001u, 0x16000003u}) ASSERT_TRUE(profile->addDesiredResourceItem(r, 0));
    EXPECT_FALSE(changedQuery(*profile));
    profile->desireAllResources();
    EXPECT_TRUE(changedQuery(*profile));
    std::vector<uint32_t> seen;
    for (bool more = profile->getFirstDesiredResourceItem(key, resource, desired); more;
         more = profile->getNextDesiredResourceItem(key, resource, desired)) {
        EXPECT_EQ(desired, 1u);
        seen.push_back(resource);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x02000000u, 0x02000001u, 0x16000003u}));
}

// The frame's helpers: element names, and the mailbox of an object that
// only registers.
TEST(PreferenceFrame, ElementNamesAndTheRegisterOnlyMailbox) {
    EXPECT_EQ(preferences::elementName(kPIDMEKeyChain, "3"), "MEKeyChain_3");
    EXPECT_EQ(preferences::elementName(kPIDMEProgramOutputKeyMask, "ME_1_Output_4"),
              "MEProgramOutputKeyMask_ME_1_Output_4");
    CFrFeatureBase object(CDeviceID(kDIDRouterSuitePreference, 0, 0, 5), CFrameID(CFrameID(), 57));
    CFrameMsg registration;
    registration.mOpType = kIOCOpTypeRegister;
    EXPECT_EQ(preferences::processRegisterOnly(object, registration), kIOCSuccess);
    EXPECT_EQ(registration.mTargetDID, object.getDID());
    CFrameMsg set;
    set.mOpType = kIOCOpTypeSetParam;
    StdoutCapture out;
    EXPECT_EQ(preferences::processRegisterOnly(object, set), kIOCOpTypeNotSupported);
    EXPECT_EQ(out.text(),
              std::string("ERROR: ") + object.getName() + "::processMsg() called with un-supported optype.\n");
}

// ---- the changed flag and empty member slots ----

std::atomic<CSuiteProfile*> gRacing{nullptr};

// A panel set that lands while the file task reads the flag.
void setDuringQuery() {
    CSuiteProfile* profile = gRacing.exchange(nullptr);
    if (!profile) return;
    std::thread panel([profile] {
        CPISetData set(kPIDEmemMode, kRelative.getIDValue(), kSetCmdAbs, true);
        set.setInt16(1);
        setOn(*profile, set);
    });
    panel.join();
}

TEST(SuiteProfile, NoSetGoesUnreportedWhileTheFileTaskQueries) {
    auto profile = makeProfile();
    CSuiteProfile::sChangedQueryHook = setDuringQuery;
    gRacing = profile.get();
    EXPECT_FALSE(changedQuery(*profile));  // the set came after the read
    CSuiteProfile::sChangedQueryHook = nullptr;
    EXPECT_EQ(profile->getEmemMode().get(), 1);
    EXPECT_TRUE(changedQuery(*profile));   // and is reported by the next

    // Sets on a panel thread, queries on the file thread: every set is seen.
    std::atomic<int> done{0};
    std::atomic<int> reported{0};
    std::thread files([&] {
        while (done.load() < 200)
            if (changedQuery(*profile)) reported.fetch_add(1);
    });
    for (int i = 0; i < 200; ++i) {
        const int before = reported.load();
        CPISetData set(kPIDVideoColorimetry, kRelative.getIDValue(), kSetCmdAbs, true);
        set.setInt16(int16_t(i));
        setOn(*profile, set);
        EXPECT_TRUE(testsupport::waitUntil([&] { return reported.load() > before; })) << i;
        done.fetch_add(1);
    }
    files.join();
}

TEST(SuiteProfile, AFailedMemberLeavesAnEmptySlotThatIsPassedOver) {
    testsupport::TempDrive drive;
    CSuiteProfile::sFailMembers = 1u << 12;  // the key masks
    std::unique_ptr<CSuiteProfile> profile;
    {
        StdoutCapture out;
        profile.reset(new CSuiteProfile(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 1, 0, 0),
                                        CFrameID(CFrameID(), 58), 4));
        EXPECT_EQ(testsupport::occurrences(out.text(), "ERROR: failed to init mpKeyMask in SuiteProfile.\n"), 20u);
    }
    CSuiteProfile::sFailMembers = 0;
    EXPECT_EQ(profile->getKeyMask(1, 1), nullptr);
    ASSERT_NE(profile->getKeyChain(3), nullptr);
    profile->getKeyChain(3)->set(7);
    profile->getMonitoredOutput(2)->set(1);

    CFrameMsg aspect = below(*profile, 0, kIOCOpTypeAspectRatioChange);
    EXPECT_EQ(profile->deliver(aspect), kIOCSuccess);
    CPISetData mask(kPIDMEProgramOutputKeyMask, CDeviceID(kDIDMEPGMOutput, 0, 0).getIDValue(), kSetCmdAbs, true);
    mask.setUInt16(3);
    EXPECT_EQ(setOn(*profile, mask), kIOCParamPIDNotInFeature);

    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("NVData");
    CNVXmlNodeRef root = doc.getRoot();
    CFrameMsg save = below(*profile, 0, kIOCOpTypeNVSave);
    save.mXmlElement = &root;
    ASSERT_EQ(profile->deliver(save), kIOCSuccess);
    ASSERT_TRUE(doc.save("C:\\suite.xml"));
    const std::string saved = drive.read("suite.xml");
    EXPECT_NE(saved.find("<SuiteProfileSettings ID=\"1\" nType=\"obj\">"), std::string::npos) << saved;
    EXPECT_NE(saved.find("name=\"MEKeyChain_3\" datatype=\"UInt16\">7<"), std::string::npos) << saved;
    EXPECT_NE(saved.find("name=\"MePvw2MonitoredOutput_2\" datatype=\"State\">1<"), std::string::npos) << saved;

    profile->getKeyChain(3)->set(0);
    profile->getMonitoredOutput(2)->set(3);
    ASSERT_TRUE(doc.load("C:\\suite.xml"));
    CNVXmlNodeRef loadRoot = doc.getRoot();
    CFrameMsg load = below(*profile, 0, kIOCOpTypeUserFileLoad);
    load.mXmlElement = &loadRoot;
    load.mArg[0] = 0x0040;
    StdoutCapture quiet;  // the source-memory notice finds no resource manager
    ASSERT_EQ(profile->deliver(load), kIOCSuccess);
    EXPECT_EQ(profile->getKeyChain(3)->get(), 7);
    EXPECT_EQ(profile->getMonitoredOutput(2)->get(), 1);
    EXPECT_EQ(profile->getLoadExclusionMask(), 0x0040);
    EXPECT_TRUE(changedQuery(*profile));  // a partial load leaves it set
}

}  // namespace

namespace {

constexpr uint32_t kME = 0x02000000;  // + M/E field
constexpr uint32_t kPanel1Address = 0x0A000001;
constexpr uint32_t kPanel2Address = 0x0A000002;

using testsupport::words;

class SuiteProfilePanels : public ::testing::Test {
protected:
    SuiteProfilePanels() {
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        CSuiteDefinition* node = mRoot->getSystemConfig()->getSuiteDefinition(1);
        node->getIPAddressParam().set(__builtin_bswap32(kPanel1Address));
        node = mRoot->getSystemConfig()->getSuiteDefinition(2);
        node->getIPAddressParam().set(__builtin_bswap32(kPanel2Address));
        node->getSuiteNumberParam().set(1);
        mRoot->getSysDirectory()->setMultiSuites(true);
        uint32_t suite = 9;
        mPanel1 = int16_t(mRoot->getCPID(kPanel1Address, suite, "panel 1"));
        mPanel2 = int16_t(mRoot->getCPID(kPanel2Address, suite, "panel 2"));
        EXPECT_EQ(suite, 1u);
        mRoot->addAllAcquisitionItems();
        // Suite 1 gives up M/E 4; suite 2 takes it as its M/E 1.
        EXPECT_TRUE(event(1201, mPanel1, words({kME + 3})));
        EXPECT_TRUE(event(1200, mPanel2, words({kME + 0, kME + 3})));
        EXPECT_EQ(mRoot->getSysDirectory()->resolveLogicalDID(mPanel2, CDeviceID(kME)).getIDValue(), kME + 3);
    }
    ~SuiteProfilePanels() override {
        StdoutCapture teardown;
        mRoot.reset();
    }

    bool event(uint16_t id, int16_t cpid, const std::vector<uint8_t>& data) {
        CpiEventData event(id, 0u);
        event.mControlPoint = uint16_t(cpid);
        event.setData(data.data(), data.size());
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mRouteLocal = 1;
        msg.mEventData = &event;
        msg.mDataType = kMsgDataEventData;
        StdoutCapture out;
        return mRoot->deliver(msg) == kIOCEventSuccess &&
               out.text().find("resulted in failure") == std::string::npos;
    }

    // The set as a panel's bytes, read back and handed to the panel's hub.
    uint32_t panelSet(int16_t cpid, int suite, CPISetData& set) {
        uint8_t bytes[256];
        const uint32_t length = set.streamOut(bytes, sizeof bytes);
        CPISetData received;
        EXPECT_EQ(received.streamIn(bytes, length), length);
        received.mControlPoint = uint16_t(cpid);
        StdoutCapture out;
        const uint32_t result = mRoot->getSuiteComm(suite)->handleCplMessage(&received, false);
        mText = out.text();
        return result;
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    int16_t mPanel1 = -1;
    int16_t mPanel2 = -1;
    std::string mText;  // the console of the last set
};

TEST_F(SuiteProfilePanels, ASuiteTwoPanelSetsItsOwnSuitesPreferences) {
    CSuiteProfile& one = *mRoot->getSuiteProfile(0);
    CSuiteProfile& two = *mRoot->getSuiteProfile(1);
    EXPECT_STREQ(one.getMutexName(), "SuiteProfileMutex21000000");
    EXPECT_STREQ(two.getMutexName(), "SuiteProfileMutex21000001");
    changedQuery(one);
    changedQuery(two);

    CPISetData follow(kPIDSwitchedPreviewFollowOn, kRelative.getIDValue(), kSetCmdAbs, true);
    follow.setBool(false);
    EXPECT_EQ(panelSet(mPanel2, 1, follow), kIOCSuccess);
    CPISetData mask(kPIDMEProgramOutputKeyMask, CDeviceID(kDIDMEPGMOutput, 0, 0).getIDValue(), kSetCmdAbs, true);
    mask.setUInt16(3);
    EXPECT_EQ(panelSet(mPanel2, 1, mask), kIOCSuccess) << mText;
    CPISetData monitored(kPIDMePvw2MonitoredOutput, kME, kSetCmdAbs, true);
    monitored.setInt16(1);
    EXPECT_EQ(panelSet(mPanel2, 1, monitored), kIOCSuccess);

    EXPECT_FALSE(two.getSwitchedPreviewFollowOn().get());
    EXPECT_EQ(two.getKeyMask(1, 1)->get(), 3);
    EXPECT_EQ(two.getMonitoredOutput(1)->get(), 1);
    EXPECT_TRUE(one.getSwitchedPreviewFollowOn().get());
    for (int m = 1; m <= 5; ++m) {
        EXPECT_EQ(one.getKeyMask(m, 1)->get(), 15) << m;
        EXPECT_EQ(one.getMonitoredOutput(m)->get(), 2) << m;
    }
    EXPECT_EQ(two.getMonitoredOutput(4)->get(), 2);
    EXPECT_TRUE(changedQuery(two));
    EXPECT_FALSE(changedQuery(two));
    EXPECT_FALSE(changedQuery(one));

    // A suite-1 panel reaches suite 1's profile with the same identifiers.
    follow.setBool(false);
    EXPECT_EQ(panelSet(mPanel1, 0, follow), kIOCSuccess);
    EXPECT_FALSE(one.getSwitchedPreviewFollowOn().get());
    EXPECT_TRUE(changedQuery(one));
}

// The start-up's IOC-ready notice to each profile's unit is taken quietly:
// the profile hands it to what holds its identifier (the level groups),
// which has nothing to start and answers "not supported", the answer the
// start-up does not count as a failure.
TEST_F(SuiteProfilePanels, TheIOCReadyNoticeIsTakenQuietly) {
    for (uint32_t s = 0; s < 2; ++s) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeIOCReadySet;
        msg.mDataType = kMsgDataByte;
        msg.mSenderDID = mRoot->getDID();
        msg.mResolveTarget = 1;
        msg.mTargetDID = CDeviceID(kDIDSuiteSurfaceCtlPoint, s, 0, 0);
        StdoutCapture out;
        const uint32_t result = mRoot->deliver(msg);
        EXPECT_EQ(result, kIOCOpTypeNotSupported) << s;
        EXPECT_EQ(out.text(), "") << s;
    }
}

TEST_F(SuiteProfilePanels, TheRegistrationWalkRecordsEachProfilesLevelGroups) {
    for (int s = 0; s < 2; ++s) {
        CSuiteProfile& profile = *mRoot->getSuiteProfile(s);
        CFrameID fid;
        ASSERT_TRUE(profile.findSubMapEntry(profile.getDID().getIDValue(), fid)) << s;
        EXPECT_EQ(fid.mTier[1], 57 + s);
        EXPECT_EQ(fid.mTier[2], CSuiteProfile::kTierLevelGroups);
    }
}

// An assignment change attaches the M/E to the holder's allocator under its
// number in that suite: suite 2's M/E 1 is the frame's M/E 4.
TEST_F(SuiteProfilePanels, AnAssignedMEIsLentUnderItsNumberInTheSuite) {
    CSuiteResourceAllocator& second = mRoot->getSuiteProfile(1)->getResourceAllocator();
    ASSERT_TRUE(second.item(0)->mAcquired);
    EXPECT_FALSE(mRoot->getSuiteProfile(0)->getResourceAllocator().item(6)->mAcquired) << "given up by suite 1";
    CpiEventData request(CSuiteResourceAllocator::kEventAllocation, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0));
    const uint8_t bytes[] = {0, 1, 2};
    request.setData(bytes, sizeof bytes);
    {
        StdoutCapture out;
        mRoot->getSuiteProfile(1)->enjoyEvent(&request);
    }
    EXPECT_EQ(mRoot->getME(3)->getPartition(1)->getAppAllocation().get(), 2);
    EXPECT_EQ(mRoot->getME(0)->getPartition(1)->getAppAllocation().get(), 0);
}

}  // namespace

namespace {

// What the router preferences tell the router sources.
struct RouterRecorder : CMsgDeliveryIface {
    struct Sent {
        uint32_t target;
        int16_t action;
        uint32_t level;
        uint32_t argType;
        int16_t surface;
    };
    std::vector<Sent> sent;
    uint32_t answer = kIOCSuccess;
    uint32_t deliver(CFrameMsg& msg) override {
        if (msg.mOpType == CSuiteProfile::kOpSourceMemoryNotice) return kIOCSuccess;
        // Only what reaches a router source: a load also announces the bus
        // links and tells the P-Bus II devices.
        if (msg.mTargetDID.getKind() != kDIDRouterSource) return kIOCSuccess;
        EXPECT_EQ(msg.mOpType, kIOCOpTypeOpActionCustom);
        EXPECT_EQ(msg.mLogicalSenderDID.getIDValue(), 0xFFFFFFFFu);
        sent.push_back({msg.mTargetDID.getIDValue(), msg.mCustomAction, msg.mArg[0], msg.mArgType, msg.mCPID});
        return answer;
    }
};

}  // namespace

TEST(SuiteProfile, RouterPreferencesTellTheirRouterSourceOnEverySetAndLoad) {
    auto profile = makeProfile(1);
    RouterRecorder recorder;
    profile->setSender(&recorder);
    const CDeviceID pref17 = CRouterSuitePreference::makeID(1, 17);
    EXPECT_EQ(pref17.getIDValue(), 0x71100110u);
    const struct {
        int16_t set;
        uint32_t stored;
    } cases[] = {{2, 2}, {5, 2}, {-3, 0}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        recorder.sent.clear();
        CPISetData set(kPIDRouterTypeRouterLevel, pref17.getIDValue(), kSetCmdAbs, true);
        set.setInt16(c.set);
        EXPECT_EQ(setOn(*profile, set), kIOCSuccess);
        EXPECT_EQ(profile->getRouterProtect(17)->getLevel(), int16_t(c.stored));
        ASSERT_EQ(recorder.sent.size(), 1u);
        EXPECT_EQ(recorder.sent[0].target, 0x61000110u);
        EXPECT_EQ(recorder.sent[0].action, 1);
        EXPECT_EQ(recorder.sent[0].level, c.stored);
        EXPECT_EQ(recorder.sent[0].argType, 0u);
        EXPECT_EQ(recorder.sent[0].surface, 4);
    }
    // The value question answers the level as a signed 16-bit value.
    CFrameMsg ask = below(*profile, 0, kIOCOpTypeGetParamValue);
    ask.mPID = kPIDRouterTypeRouterLevel;
    ask.mTargetDID = pref17;
    EXPECT_EQ(profile->deliver(ask), kIOCSuccess);
    EXPECT_EQ(ask.mHandlerStatus, 0);
    EXPECT_EQ(ask.mArg[0], 1u);
    EXPECT_EQ(ask.mArgType, 0u);

    // Saved: one element per preference, "0" to "95", a param only where set.
    CNVXmlDoc::instance().newDocument("Suite");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    CFrameMsg save = below(*profile, 0, kIOCOpTypeNVSave);
    save.mXmlElement = &root;
    ASSERT_EQ(profile->deliver(save), kIOCSuccess);
    pugi::xml_node element = root.node().child("SuiteProfileSettings");
    int prefs = 0, params = 0;
    for (pugi::xml_node n = element.child("RtrSuitePrefs"); n; n = n.next_sibling("RtrSuitePrefs")) {
        EXPECT_EQ(std::string(n.attribute("ID").value()), std::to_string(prefs));
        for (pugi::xml_node p = n.child("param"); p; p = p.next_sibling("param")) ++params;
        ++prefs;
    }
    EXPECT_EQ(prefs, 96);
    EXPECT_EQ(params, 1);
    EXPECT_STREQ(element.find_child_by_attribute("RtrSuitePrefs", "ID", "16").child("param").text().get(), "1");

    // A load tells all 96 router sources, a refused notice prints its line
    // once each and the level stays.
    auto loaded = makeProfile(1);
    RouterRecorder second;
    second.answer = kIOCFail;
    loaded->setSender(&second);
    CFrameMsg load = below(*loaded, 0, kIOCOpTypeNVLoad);
    load.mXmlElement = &root;
    StdoutCapture out;
    ASSERT_EQ(loaded->deliver(load), kIOCSuccess);
    ASSERT_EQ(second.sent.size(), 96u);
    for (uint32_t r = 1; r <= 96; ++r) {
        EXPECT_EQ(second.sent[r - 1].target, 0x61000000u | (r << 4));
        EXPECT_EQ(second.sent[r - 1].level, r == 17 ? 1u : 0u);
    }
    EXPECT_EQ(loaded->getRouterProtect(17)->getLevel(), 1);
    EXPECT_EQ(testsupport::occurrences(out.text(),
                                       "CRouterSource ERROR in redirecting notify change of protect level to a router source\n"),
              96u);
}

// The preferences read their elements in one pass of the profile's
// children: in any order, the first of an ID counts, an ID not written as
// the save writes it names none, and a missing one returns to its default.
TEST(SuiteProfile, ALoadTakesTheFirstElementOfEachRouterPreference) {
    auto profile = makeProfile(1);
    RouterRecorder recorder;
    profile->setSender(&recorder);
    for (uint32_t r = 1; r <= 96; ++r) profile->getRouterProtect(r)->getLevelParam().set(2);
    const std::string name = profile->getRouterProtect(1)->getLevelParam().getParamName();
    const auto pref = [&](const char* id, int level) {
        return std::string("<RtrSuitePrefs ID=\"") + id + "\" nType=\"obj\"><param name=\"" + name +
               "\" datatype=\"Int16\">" + std::to_string(level) + "</param></RtrSuitePrefs>";
    };
    pugi::xml_document file;
    ASSERT_TRUE(file.load_string(("<SuiteProfileSettings>" + pref("16", 1) + "<KeyChains/>" + pref("4", 2) +
                                  pref("4", 1) + pref("04", 1) + pref("95", 1) + pref("96", 1) + pref("", 1) +
                                  "</SuiteProfileSettings>")
                                     .c_str()));
    const int mode = gNVLoadMode;
    gNVLoadMode = 1;
    profile->readRouterProtects(CNVXmlNodeRef(file.first_child()));
    gNVLoadMode = mode;
    for (uint32_t r = 1; r <= 96; ++r) {
        SCOPED_TRACE(r);
        const int16_t want = r == 17 || r == 96 ? 1 : r == 5 ? 2 : 0;
        EXPECT_EQ(profile->getRouterProtect(r)->getLevel(), want);
        ASSERT_EQ(recorder.sent.size(), 96u);
        EXPECT_EQ(recorder.sent[r - 1].target, 0x61000000u | (r << 4));
        EXPECT_EQ(recorder.sent[r - 1].level, uint32_t(want));
    }
}
