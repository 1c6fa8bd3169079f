/*
 * Drives keyframe sublevels through commands, XML saving and loading, level lookup and clipboard
 * cuts, and checks the resulting timeline together with the operations the owner recorded. Most
 * tests work on a fixture with a source and a target sublevel, each with its own recording owner,
 * so that what one saves the other can load. The register for a save or load travels in the global
 * gRegisterTarget and has to be set before the call. Timelines are read back by keyframe number,
 * counted from 1. The document, the register target and the message deliverer are global, so tests
 * put them back when they finish.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "emem/EMemSublevel.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

CEMemReg reg(uint32_t r, uint32_t page = 0) { return CEMemReg{r, page}; }

// Only one fixture may live at a time, because its constructor opens and its destructor closes the
// one shared XML document.
struct Fixture {
    Fixture() { CNVXmlDoc::instance().newDocument("EMem"); }
    ~Fixture()
    {
        CNVXmlDoc::instance().close();
        gRegisterTarget = CRegisterTarget();
    }
    pugi::xml_node element(const char* name) { return CNVXmlDoc::instance().getRoot().node().append_child(name); }
    pugi::xml_node save(CEMemSublevel& s, uint16_t r, const char* name = "Reg")
    {
        pugi::xml_node node = element(name);
        // The save call takes no register argument, so the target must name the register first.
        gRegisterTarget.set(r, 0, 0);
        s.saveRegisterXml(CNVXmlNodeRef(node));
        return node;
    }
    void load(CEMemSublevel& s, pugi::xml_node node, uint16_t r)
    {
        // The register element holds no register number, so the same node can be loaded into
        // whichever register is set here.
        gRegisterTarget.set(r, 0, 0);
        s.doEMemLoad(CNVXmlNodeRef(node));
    }
    // A register element from its keyframes' (duration, pause) texts.
    pugi::xml_node file(const char* count, const std::vector<std::pair<const char*, const char*>>& keyframes,
                        int firstID = 0)
    {
        // RegEmpty is written as false whatever the count says, so the element claims to hold data
        // even with a missing or unusable count. A null count, duration or pause leaves that param
        // out altogether, which differs from an empty text.
        pugi::xml_node node = element("File");
        auto param = [](pugi::xml_node parent, const char* name, const char* text) {
            pugi::xml_node p = parent.append_child("param");
            p.append_attribute("name") = name;
            p.append_attribute("datatype") = "dAdt";
            p.text().set(text);
        };
        param(node, "RegEmpty", "false");
        if (count != nullptr) param(node, "KeyframeCount", count);
        int id = firstID;
        for (const auto& k : keyframes) {
            pugi::xml_node e = node.append_child("Keyframe");
            // IDs follow the list and not the count param, so a test can make the two disagree.
            e.append_attribute("ID") = id++;
            e.append_attribute("nType") = "obj";
            if (k.first != nullptr) param(e, "KeyframeDuration", k.first);
            if (k.second != nullptr) param(e, "KeyframePause", k.second);
        }
        return node;
    }
    std::vector<float> times(uint16_t r)
    {
        std::vector<float> out;
        CKeyframe k;
        // Numbers run from 1 and the first one not found ends the list. The unscaled time is
        // taken, so a level's duration scaler does not show in the result.
        for (uint32_t n = 1; target.getTimeline().findKeyframe(reg(r), n, k); ++n) out.push_back(k.mUnscaledTime);
        return out;
    }

    // The registry and the owners are declared before the sublevels that are built on them, so
    // they are constructed first and destroyed last.
    ObjMap registry;
    RecordingOwner owner, loaded;
    CEMemSublevelKfsByMap source{CDeviceID(0x84000010u), CFrameID(), registry, &owner};
    CEMemSublevelKfsByMap target{CDeviceID(0x84000020u), CFrameID(), registry, &loaded};
};

TEST(EMemSublevelKfs, LearnStoreAndClearActOnTheKeyframes)
{
    Fixture f;
    f.source.learnInto(reg(5), false);
    ASSERT_EQ(f.source.getTimeline().keyframeCount(reg(5)), 1);
    CStoreCmd store;
    store.mRegister = reg(5);
    store.mTime = 1.0f;
    store.mMode = 2;
    store.apply(f.source);
    EXPECT_EQ(store.getResult(), 0);
    // A second keyframe at the same millisecond is refused: code 8, -1, and
    // the register as it was.
    f.owner.ops.clear();
    // The command object is used again as it stands, so its result changes from 0 to -1.
    store.apply(f.source);
    EXPECT_EQ(store.getResult(), -1);
    CStoreIfSetCmd storeIfSet;
    storeIfSet.mRegister = reg(5);
    // No keyframe lies at 3 s, so this command is refused, whereas the next one finds the keyframe
    // at 1 s and succeeds. With the refused store before them the owner sees codes 8, 8 and 4.
    storeIfSet.mTime = 3.0f;
    storeIfSet.apply(f.source);
    EXPECT_EQ(storeIfSet.getResult(), -1);
    CStoreIfSetCmd modify;
    modify.mRegister = reg(5);
    modify.mTime = 1.0f;
    modify.apply(f.source);
    EXPECT_EQ(modify.getResult(), 0);
    EXPECT_EQ(codes(f.owner), (std::vector<uint32_t>{8, 8, 4}));
    EXPECT_EQ(f.source.getTimeline().keyframeCount(reg(5)), 2);
    // A learn leaves exactly one keyframe at time 0; a clear none.
    f.source.learnInto(reg(5), false);
    EXPECT_EQ(f.source.getTimeline().keyframeCount(reg(5)), 1);
    f.source.learnInto(reg(6), true);
    EXPECT_EQ(f.source.getTimeline().keyframeCount(reg(6)), 0);
    EXPECT_TRUE(f.source.isRegisterEmpty(reg(6)));
    f.source.clearRegister(reg(5), false);
    EXPECT_EQ(f.source.getTimeline().keyframeCount(reg(5)), 0);
    EXPECT_TRUE(f.source.isRegisterEmpty(reg(5)));
    // A copy takes the keyframes along.
    f.source.learnInto(reg(8), false);
    f.source.copyRegister(reg(8), reg(9));
    EXPECT_EQ(f.source.getTimeline().keyframeCount(reg(9)), 1);
    EXPECT_FALSE(f.source.isRegisterEmpty(reg(9)));
    // The effect step reads the no-keyframes flag from the timeline.
    CTickCmd tick;
    tick.mRegister = reg(9);
    tick.mResetInterp = true;
    tick.apply(f.source);
    EXPECT_EQ(tick.mRegister.mRegister, 9);
    CStepCmd step;
    // Register 9 got its keyframe through the copy, so mLeave must still be false after both
    // halves of the step.
    step.mInterpolating = true;
    step.mFraction = 0.5f;
    step.apply(f.source);
    step.apply2(f.source);
    EXPECT_FALSE(f.source.getInterp().mLeave);
}

TEST(EMemSublevelKfs, RegisterWithThreeKeyframesRoundTrips)
{
    Fixture f;
    f.source.learnInto(reg(5), false);
    // Each pair is a time and a mode; mode 2 comes back from the file as KeyframePause true, mode
    // 0 as false.
    for (const auto& k : {std::make_pair(1.0f, 2u), std::make_pair(2.5f, 0u)}) {
        CStoreCmd store;
        store.mRegister = reg(5);
        store.mTime = k.first;
        store.mMode = k.second;
        store.apply(f.source);
    }
    // Each page gets its own text, so a keyframe saved from or loaded into the wrong page shows up
    // as a wrong "v" number.
    for (uint16_t page = 0; page < 3; ++page) f.owner.values[RecordingOwner::key(reg(5, page))] = "v" + std::to_string(page);

    pugi::xml_node node = f.save(f.source, 5);
    std::vector<std::string> shape;
    // Flattens the saved tree to one line per child. Missing attributes read as empty strings, so
    // one format serves both params and keyframes: the second keyframe begins "Keyframe 1obj",
    // followed by its bracketed children.
    for (pugi::xml_node c : node.children()) {
        std::string line = std::string(c.name()) + " " + c.attribute("name").value() + c.attribute("ID").value() +
                           c.attribute("nType").value() + " " + c.child_value();
        // A param's text is itself a child node, hence the test for element nodes before a bracket
        // is added.
        for (pugi::xml_node d : c.children())
            if (d.type() == pugi::node_element)
                line += std::string(" [") + d.attribute("name").value() + d.name() + "=" + d.child_value() +
                    d.child("param").child_value() + "]";
        shape.push_back(line);
    }
    EXPECT_EQ(shape, (std::vector<std::string>{
                         "param RegEmpty false",
                         "param KeyframeCount 3",
                         "Keyframe 0obj  [KeyframeDurationparam=0] [KeyframePauseparam=false] [Recorder=v0]",
                         "Keyframe 1obj  [KeyframeDurationparam=1] [KeyframePauseparam=true] [Recorder=v1]",
                         "Keyframe 2obj  [KeyframeDurationparam=2.5] [KeyframePauseparam=false] [Recorder=v2]",
                     }));
    // The save leaves the target on page 0 and keyframe 1, not on the last of the three keyframes
    // it wrote.
    EXPECT_EQ(gRegisterTarget.mRegister, 5);
    EXPECT_EQ(gRegisterTarget.mPage, 0);
    EXPECT_EQ(gRegisterTarget.mKeyframe, 1);

    // Load into a sublevel with stale keyframes and a forced-duration
    // scaler of 2; the same file numbered from 1 loads alike.
    CEMemLevel targetLevel(1);
    // The owner is given this level only after both passes, so the scaler comes into play in the
    // last part of the test.
    targetLevel.setForcedDurScaler(2.0f);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // The load has to replace these keyframes and not merge with them: 7, 9 and 11 must be
        // gone afterwards. In the second pass the store at 0 meets the keyframe loaded before and
        // is refused, which does no harm.
        for (float t : {0.0f, 7.0f, 9.0f, 11.0f}) {
            CStoreCmd stale;
            stale.mRegister = reg(5);
            stale.mTime = t;
            stale.apply(f.target);
        }
        if (pass == 1) {
            int id = 1;
            for (pugi::xml_node k : node.children("Keyframe")) k.attribute("ID") = id++;
        }
        f.loaded.ops.clear();
        f.loaded.values.clear();
        f.load(f.target, node, 5);
        EXPECT_EQ(f.times(5), (std::vector<float>{0.0f, 1.0f, 2.5f}));
        std::vector<bool> pauses;
        CKeyframe k;
        for (uint32_t n = 1; f.target.getTimeline().findKeyframe(reg(5), n, k); ++n) {
            pauses.push_back(k.mPause);
            // The keyframe's own page is used for the lookup, so the check holds whichever pages
            // the load hands out. Keyframe 1 must carry "v0", keyframe 2 "v1" and so on.
            EXPECT_EQ(f.loaded.values[RecordingOwner::key(reg(5, k.mPage))], "v" + std::to_string(n - 1));
        }
        EXPECT_EQ(pauses, (std::vector<bool>{false, true, false}));
        EXPECT_FALSE(f.target.isRegisterEmpty(reg(5)));
        // Code 6 (cleared), a code 3 per keyframe from the working buffer,
        // then code 7 with the keyframes.
        EXPECT_EQ(codes(f.loaded), (std::vector<uint32_t>{6, 3, 3, 3, 7}));
        EXPECT_TRUE(f.loaded.ops[1].mFromWorkingBuffer);
        EXPECT_EQ(f.loaded.ops.back().mParams.size(), 3u);
    }
    // The scaler multiplies the stored (unscaled) times in the timeline.
    f.loaded.level = &targetLevel;
    CEMemSublevelKfsByOwner scaled(CDeviceID(0x84000030u), CFrameID(), f.registry, &f.loaded);
    // The sublevel must be linked to its level before the load for the scaler to apply: 2.5 s in
    // the file becomes 5 s in mTime, while mUnscaledTime stays 2.5.
    scaled.relinkLevel();
    f.load(scaled, node, 5);
    CKeyframe last;
    ASSERT_TRUE(scaled.getTimeline().findKeyframe(reg(5), 3, last));
    EXPECT_FLOAT_EQ(last.mTime, 5.0f);
    EXPECT_FLOAT_EQ(last.mUnscaledTime, 2.5f);
}

TEST(EMemSublevelKfs, MissingIdsAndElements)
{
    Fixture f;
    // Keyframe elements that are missing are skipped silently; "RegEmpty"
    // false without a count holds data but no keyframes.
    pugi::xml_node gaps = f.file("3", {{"0", "false"}, {"2", nullptr}});
    StdoutCapture out;
    f.load(f.target, gaps, 4);
    EXPECT_EQ(f.times(4), (std::vector<float>{0.0f, 2.0f}));
    pugi::xml_node noCount = f.file(nullptr, {{"0", "false"}});
    f.load(f.target, noCount, 6);
    EXPECT_EQ(f.target.getTimeline().keyframeCount(reg(6)), 0);
    EXPECT_FALSE(f.target.isRegisterEmpty(reg(6)));
    EXPECT_EQ(out.text(), "");
}

std::vector<CFrameMsg> gPosted;
uint32_t gAnswer = kIOCSuccess;

uint32_t recordPost(CFrameMsg& msg)
{
    // Keeps a copy, so the test can look at the message after the load has returned.
    gPosted.push_back(msg);
    return gAnswer;
}

TEST(EMemSublevelKfs, QuantisedTimesAndDuplicateCorrection)
{
    Fixture f;
    // The deliverer is a global hook, so it is taken out again at the end; otherwise later tests
    // would still post into gPosted.
    setEMemDeliverer(recordPost);
    gPosted.clear();
    CVideoStandardTable standards;
    // A keyframe too close to the one before it is moved to one frame period after it, so the
    // expected value depends on the video standard in use.
    const float period = 1.0f / standards.getFrameRateFloat();
    // 0.0104 s is 31.2/3000 and comes back as 31/3000, or 0.0103333. 0.005 s is far enough from
    // the keyframe at 0 to stay, but 0.003 s is not and gets moved. The last case repeats that
    // with a failing delivery.
    const struct {
        const char* second;
        float expected;
        bool adjusted;
        uint32_t answer;
    } cases[] = {
        {"0.0104", 0.0103333f, false, kIOCSuccess},
        {"0.005", 0.005f, false, kIOCSuccess},
        {"0.003", period, true, kIOCSuccess},
        {"0.003", period, true, kIOCFail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        gPosted.clear();
        gAnswer = c.answer;
        pugi::xml_node node = f.file("2", {{"0", "false"}, {c.second, "false"}});
        StdoutCapture out;
        f.load(f.target, node, 5);
        const std::vector<float> t = f.times(5);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_NEAR(t[1], c.expected, 1e-6);
        std::string expected;
        if (c.adjusted) {
            expected = "Warning: duplicate keyframe time adjusted for E-MEM 5\n";
            // A failed delivery adds a line of output but does not undo the correction, as the
            // time checked above is the same for both answers.
            if (c.answer != kIOCSuccess)
                expected += "CEMemSublevelKfs::doEMemLoad() failed to deliver msg to suite state.\n";
            ASSERT_EQ(gPosted.size(), 1u);
            const CFrameMsg& msg = gPosted[0];
            EXPECT_EQ(msg.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
            EXPECT_EQ(msg.mCustomAction, 1);
            EXPECT_EQ(msg.mSenderDID.getIDValue(), 0x84000020u);
            EXPECT_EQ(msg.mTargetDID.getIDValue(), CDeviceID(kDIDSystem, 2, 0, 0).getIDValue());
            // The message pads the register to two digits, "05", whereas the printed warning has a
            // plain "5".
            EXPECT_EQ(msg.mText, "E-MEM 05 timeline adjusted!");
            EXPECT_EQ(msg.mTextType, kMsgTextPayload);
            EXPECT_EQ(msg.mArg[1], 10u);
            EXPECT_EQ(msg.mArg[2], 0u);
            EXPECT_EQ(msg.mArgType, 4u);
        } else {
            EXPECT_TRUE(gPosted.empty());
        }
        EXPECT_EQ(out.text(), expected);
    }
    setEMemDeliverer(nullptr);
    gAnswer = kIOCSuccess;
}

TEST(EMemSublevelKfs, HostileCountsTimesAndTooManyKeyframes)
{
    Fixture f;
    // Counts: huge, negative or no number; never past the children.
    const struct {
        const char* count;
        int keyframes;
    } counts[] = {{"4000000000", 2}, {"-1", 0}, {"abc", 0}, {"1e40", 0}, {"1", 1}};
    // Each file holds two Keyframe elements. The huge count therefore ends at 2 and "1" takes just
    // the first, while "-1", "abc" and "1e40" give none, yet the register still counts as holding
    // data.
    for (const auto& c : counts) {
        SCOPED_TRACE(c.count);
        f.load(f.target, f.file(c.count, {{"0", nullptr}, {"1", nullptr}}), 5);
        EXPECT_EQ(f.target.getTimeline().keyframeCount(reg(5)), c.keyframes);
        EXPECT_FALSE(f.target.isRegisterEmpty(reg(5)));
    }
    // Durations that are no time keep the previous time (then moved on by
    // the duplicate rule); a pause that is no bool is false.
    {
        // Swallows the warnings that the moved duplicates print.
        StdoutCapture quiet;
        f.load(f.target, f.file("5", {{"1", "yes"}, {"nan", nullptr}, {"inf", nullptr}, {"1e40", nullptr}, {"-2", "true"}}),
               5);
    }
    const std::vector<float> t = f.times(5);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_FLOAT_EQ(t[0], 1.0f);
    // The four unusable durations all fall back on an earlier time and are then moved on, so a
    // strictly rising order is what counts here, not the exact values.
    for (size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i], t[i - 1]);
    CKeyframe k;
    ASSERT_TRUE(f.target.getTimeline().findKeyframe(reg(5), 1, k));
    EXPECT_FALSE(k.mPause);
    // A first time that is no time is the start time, 0.
    for (const char* bad : {"-2", "nan", "-inf", "1e40", "9223372036854775807", "3.6e7"}) {
        f.load(f.target, f.file("1", {{bad, nullptr}}), 5);
        EXPECT_EQ(f.times(5), (std::vector<float>{0.0f})) << bad;
    }
    // 129 keyframes: 128 are taken, the last one refused with the file
    // error, and the register still holds data.
    std::vector<std::string> texts;
    // The times run from 0 to 12.8 s in steps of 0.1 s, wide enough that no duplicate warning
    // mixes with the expected file error.
    for (int i = 0; i < 129; ++i) texts.push_back(std::to_string(i * 0.1));
    std::vector<std::pair<const char*, const char*>> many;
    // The pairs point into the strings of texts, so that vector must be complete before this loop;
    // growing it later could leave the pointers dangling.
    for (const std::string& text : texts) many.emplace_back(text.c_str(), "false");
    StdoutCapture out;
    f.load(f.target, f.file("129", many), 7);
    EXPECT_EQ(f.target.getTimeline().keyframeCount(reg(7)), 128);
    EXPECT_FALSE(f.target.isRegisterEmpty(reg(7)));
    EXPECT_EQ(out.text(), "FileOps Error: Keyframe Missing\n error Message: 129\n");
}

// The suite profile's map as the test sets it.
TEST(EMemSublevelKfs, LevelLookupsAndRelink)
{
    Fixture f;
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(1), CFrameID());
    CEMemLevel level0(0), level4(4);
    master.addLevel(&level0);
    master.addLevel(&level4);
    // By map without an application to ask: no level, not assigned.
    ASSERT_EQ(ResourceMgr::instance(), nullptr);
    f.target.relinkLevel();
    EXPECT_EQ(f.target.getLevel(), nullptr);
    EXPECT_EQ(f.target.getAssignState(), 0);
    EXPECT_FALSE(f.target.isDefinable());
    EXPECT_FALSE(f.target.relinkLevel());

    // By owner and by provider: part of a fixed level, never definable.
    f.owner.level = &level4;
    CEMemSublevelKfsByOwner byOwner(CDeviceID(0x84000040u), CFrameID(), f.registry, &f.owner);
    // This sublevel's own owner has no level set; it finds level 4 through the lookup borrowed
    // from byOwner, even before byOwner is linked itself. byOwner is declared first and so
    // outlives the borrowed pointer.
    CEMemSublevelKfsByProvider byProvider(CDeviceID(0x84000050u), CFrameID(), f.registry, &f.loaded,
                                          &byOwner.getLookup());
    EXPECT_TRUE(byProvider.relinkLevel());
    EXPECT_EQ(byProvider.getLevel(), &level4);
    EXPECT_EQ(byProvider.getAssignState(), 3);
    EXPECT_FALSE(byProvider.attachToLevel(&level0));
    // The return value tells whether the link changed: true the first time, false when the same
    // level is found again.
    EXPECT_TRUE(byOwner.relinkLevel());
    EXPECT_FALSE(byOwner.relinkLevel());
    EXPECT_EQ(level4.getSublevelCount(), 2u);
    master.removeLevel(&level0);
}

}  // namespace

// With keyframes a listener selected, a cut leaves the register's
// keyframes; without, it takes the one at the cursor.
TEST(EMemSublevelKfs, ACutOfSelectedKeyframesDoesNoKeyframeWork)
{
    for (size_t selected : {size_t(0), size_t(1)}) {
        Fixture f;
        f.source.learnInto(reg(5), false);
        CStoreCmd store;
        store.mRegister = reg(5);
        store.mTime = 1.0f;
        store.mMode = 2;
        store.apply(f.source);
        ASSERT_EQ(f.source.getTimeline().keyframeCount(reg(5)), 2);
        float at = 1.0f;
        uint32_t word;
        // The cut takes its time as the raw bits of a float in a 32-bit word, and memcpy moves
        // them without a numeric conversion.
        std::memcpy(&word, &at, sizeof word);
        const uint32_t cut[4] = {2, word, 0, 0};
        EXPECT_EQ(f.source.clipboardKeyframes(reg(5), cut, selected), 0);
        // With nothing selected the keyframe at 1 s goes and the one at 0 remains. With one
        // selected both stay, and the call still returns 0.
        EXPECT_EQ(f.source.getTimeline().keyframeCount(reg(5)), selected == 0 ? 1 : 2);
    }
}
