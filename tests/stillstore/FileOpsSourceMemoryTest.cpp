// The files the manager walks over many owners, against fake owners that
// mark the element they are handed and report what they read back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/ListItemsJobs.h"
#include "platform/fileapi.h"
#include "stillstore/FileOpsManager.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Gives bare lowercase digits with no 0x and no padding, so 0x2000000 becomes "2000000". Marks are
// both written and compared in this form, and the M/E IDs of the saved file are expected in it
// too.
std::string hex(uint32_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// The tree as the manager sees it. Every owner answers success unless told
// otherwise; a save marks its element with the owner's identifier, a load
// records the mark it found (empty for none).
class WalkOwner : public CFileOpsOwner {
public:
    // One delivered operation, copied out of the message so that the record outlasts it. Custom
    // action messages are not kept here but in texts, so counts of these records are counts of
    // operations.
    struct Seen {
        uint32_t opType;
        uint32_t target;
        int16_t cpid;
        uint8_t resolve;
        uint8_t local;
        // Filled on a load alone; it stays empty when the answer is a failure or no fitting mark
        // is found.
        std::string mark;
    };
    // What one target replies. The tests fill it in braces in this order: result, streaming error,
    // changed flag. A target without an entry gets the defaults, which are plain success with
    // nothing changed.
    struct Answer {
        uint32_t result = kIOCSuccess;
        uint16_t streamError = 0;
        uint32_t changed = 0;
    };
    // Custom messages end at once with their text noted. Any other operation looks up its target's
    // answer, touches the element if that answer is a clean success, is recorded, and returns the
    // answer's result.
    uint32_t deliver(CFrameMsg& msg) override {
        if (msg.mOpType == kIOCOpTypeOpActionCustom) {
            // The hubs hold no panel file request.
            if (msg.mCustomAction == 2) msg.mArg[0] = 1;
            texts.push_back(msg.mText);
            return kIOCSuccess;
        }
        Seen seen{msg.mOpType, msg.mTargetDID.getIDValue(), msg.mCPID, msg.mResolveTarget, msg.mRouteLocal, ""};
        const auto it = answers.find(seen.target);
        const Answer answer = it != answers.end() ? it->second : Answer{};
        // A message without an element gives an empty node, which tests false below, so nothing is
        // marked or read for it.
        pugi::xml_node element = msg.mXmlElement ? msg.mXmlElement->node() : pugi::xml_node();
        const bool save = msg.mOpType == kIOCOpTypeNVSave || msg.mOpType == kIOCOpTypeUserFileSave;
        // A failing answer, by result or by streaming error, neither writes a mark nor reads one.
        // That is why a panel that failed during a save has nothing to read on the next load.
        if (answer.result == kIOCSuccess && answer.streamError == 0 && element) {
            if (save) {
                // Appends rather than replaces, because two owners write into the same root and
                // both marks have to survive.
                element.append_child("Mark").text().set(hex(seen.target).c_str());
            } else {
                // Its own element's mark; in the shared root, its own.
                const bool own = element.parent().type() != pugi::node_document;
                // Below the root, whatever mark is found gets recorded, even another owner's, so
                // an element handed to the wrong owner shows up as a mismatch. Directly under the
                // document the element is shared, and just the mark equal to the target's own
                // identifier counts.
                for (pugi::xml_node mark : element.children("Mark"))
                    if (own || hex(seen.target) == mark.text().get()) seen.mark = mark.text().get();
            }
        }
        // The local variable hides the member of the same name, hence this->. Failed operations
        // are recorded as well, so targets() also lists the owner at which a walk ended.
        this->seen.push_back(seen);
        msg.mHandlerStatus = answer.streamError;
        // The argument is written for the change query alone; other operations keep theirs as it
        // came.
        if (msg.mOpType == kIOCOpTypeNVDirtyQuery) msg.mArg[0] = answer.changed;
        return answer.result;
    }
    // The M/E index is the low four bits of the identifier. With reachable at 3, indexes 0 to 2
    // resolve and an identifier ending in 3 or a does not. On false, resolved is left untouched.
    bool resolveForSurface(const CDeviceID& logical, int16_t surface, CDeviceID& resolved) const override {
        const uint32_t me = logical.getIDValue() & 0xFu;
        if (surface != kSurface || me >= reachable) return false;
        resolved = CDeviceID(kDIDME, me, 0, 0, 0);
        return true;
    }
    void releaseConnectionSemaphore() override {}
    void postStatusMessage(int, const std::string&, int16_t, int) override {}
    bool isIOCReady() const override { return true; }

    // The targets asked with that operation, in order.
    std::vector<uint32_t> targets(uint32_t opType) const {
        std::vector<uint32_t> out;
        for (const Seen& s : seen)
            if (s.opType == opType) out.push_back(s.target);
        return out;
    }

    // The one surface that resolves. run() puts it in its jobs, and the tests look for it again as
    // the message's cpid.
    static constexpr int16_t kSurface = 9;
    // A count and not a highest index: 3 means M/E indexes 0, 1 and 2.
    uint32_t reachable = 3;
    // Keyed by the full identifier value. Entries last across jobs until a test replaces or clears
    // them, since run() leaves them alone.
    std::map<uint32_t, Answer> answers;
    std::vector<Seen> seen;
    std::vector<std::string> texts;
};

// Indexes count from zero here, while the progress texts count from one: keyer(1, 2) is "M/E2
// Key3". In the identifier the M/E is the lowest hex digit and the keyer the next, so this one
// prints as kDIDMEKeyer000021.
uint32_t keyer(uint32_t me, uint32_t k) { return CDeviceID(kDIDMEKeyer, me, k, 0).getIDValue(); }
// Same layout as the keyers: bkgd(0, 1) is 4000010 and bkgd(2, 3) ends in 32.
uint32_t bkgd(uint32_t me, uint32_t b) { return CDeviceID(kDIDMEBkgd, me, b, 0).getIDValue(); }
uint32_t partition(uint32_t me, uint32_t p) { return CDeviceID(kDIDMEPartition, me, p, 0).getIDValue(); }
// The panel number starts at the second hex digit, so panel 9 is 69000090. Panel 39 is 0x27 and
// fills two digits, ending in 270.
uint32_t remAuxPanel(uint32_t panel) { return (uint32_t(kDIDRemAuxPnl) << 24) | (panel << 4); }
const uint32_t kAuxGroup = CDeviceID(kDIDAuxBusSuiteGroup, 0, 0).getIDValue();
// Store 1's record input, as its pair names it.
const uint32_t kStillStoreInput = CDeviceID::makeStillStoreInputID(CDeviceID(kDIDStillStore, 1), 1).getIDValue();

class FileOpsWalks : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture quiet;
        manager = std::make_unique<CFileOpsManager>(CDeviceID(kDIDSystem, 5), CFrameID(), &owner);
        // The tests save under this directory. A fatal failure in SetUp keeps the test body from
        // running at all.
        ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User\\show"));
    }
    void TearDown() override {
        // The manager was given the address of owner, so it goes first, while owner is still
        // alive.
        manager.reset();
        // A global that a load changes; it is put back so that one test's load mode does not reach
        // the next.
        gNVLoadMode = 0;
    }
    // Runs one job of the kind through the manager's dispatch; the console.
    std::string run(uint32_t kind, uint32_t action, uint32_t fileId, const std::string& path, bool& result) {
        CFileOpsJob job;
        job.mFileKind = kind;
        job.mAction = action;
        job.setFileId(fileId);
        job.setSurface(uint16_t(WalkOwner::kSurface));
        job.setText(path.c_str());
        manager->setCurrentJob(job);
        // Cleared after the job is set and just before it runs, so that seen and texts describe
        // this one job. Indexes such as texts[9] rely on it.
        owner.seen.clear();
        owner.texts.clear();
        StdoutCapture out;
        // Any action other than a save is run as a load.
        result = action == kFileActionSave ? manager->processFileSave() : manager->processFileLoad();
        return out.text();
    }
    // File number 0 is used for user files; the NV copies pass their own number, such as 4061 or
    // 4062, along with their slot's path.
    std::string save(uint32_t kind, const std::string& path, bool& result, uint32_t fileId = 0) {
        return run(kind, kFileActionSave, fileId, path, result);
    }
    std::string load(uint32_t kind, const std::string& path, bool& result, uint32_t fileId = 0) {
        return run(kind, kFileActionLoad, fileId, path, result);
    }
    // A document of the kind holding the body under its root, at the path.
    void writeDocument(int kind, const std::string& body, const char* path) {
        CNVFile file(kind);
        pugi::xml_document fragment;
        // A failed ASSERT leaves this helper alone and marks the test as failed; the calling test
        // itself goes on.
        ASSERT_TRUE(fragment.load_string(body.c_str()));
        // Nodes belong to the document that holds them, and fragment ends with this function, so
        // the children are deep-copied into the file's root.
        for (pugi::xml_node child : fragment.children()) file.getRoot().node().append_copy(child);
        // The save is told the path and nothing else, so the kind and the children have to be in
        // place before it is called.
        ASSERT_TRUE(nvSaveXmlDocument(path));
    }

    // Members are destroyed in reverse order, so drive and owner outlive the manager that uses
    // them. Keep the manager declared last.
    testsupport::TempDrive drive;
    WalkOwner owner;
    std::unique_ptr<CFileOpsManager> manager;
};

TEST_F(FileOpsWalks, KeyerSourceMemoriesOfTheReachableMEsRoundTrip) {
    bool ok = false;
    std::string text = save(4, "C:\\User\\show\\SrcMem.zvm", ok);
    ASSERT_TRUE(ok) << text;
    // The aux buses and the still-store input write into the root, then
    // the six keyers and four backgrounds of each M/E into their elements.
    std::vector<uint32_t> expected = {kAuxGroup, kStillStoreInput};
    // Three reachable M/Es with six keyers and four backgrounds make 30 targets, which with the
    // two root owners gives 32.
    for (uint32_t me = 0; me < 3; ++me) {
        for (uint32_t k = 0; k < 6; ++k) expected.push_back(keyer(me, k));
        for (uint32_t b = 0; b < 4; ++b) expected.push_back(bkgd(me, b));
    }
    EXPECT_EQ(owner.targets(kIOCOpTypeUserFileSave), expected);
    for (const WalkOwner::Seen& s : owner.seen) {
        EXPECT_EQ(s.cpid, WalkOwner::kSurface);
        EXPECT_EQ(s.resolve, 0) << "logical owners go through the surface's map";
    }
    // One text for each of the 30 keyers and backgrounds plus the final writing message; the two
    // root owners announce nothing. A keyer's text is at me * 10 + k and a background's at me * 10
    // + 6 + b, so index 12 is keyer(1, 2).
    EXPECT_EQ(owner.texts.size(), 31u);
    EXPECT_EQ(owner.texts[0], "Saving M/E1 Key1");
    EXPECT_EQ(owner.texts[9], "Saving M/E1 Bkgd4");
    EXPECT_EQ(owner.texts[12], "Saving M/E2 Key3");
    EXPECT_EQ(owner.texts[30], "Writing Source Memory File to Disk");

    pugi::xml_document written;
    ASSERT_TRUE(written.load_file(drive.host("User/show/SrcMem.zvm").c_str()));
    pugi::xml_node root = written.document_element();
    EXPECT_STREQ(root.name(), "KeyerSrcMem");
    // child() returns the first Mark of the root, which is the aux group's because it is saved
    // before the still-store input.
    EXPECT_EQ(std::string(root.child("Mark").text().get()), hex(kAuxGroup));
    std::vector<std::string> ids;
    for (pugi::xml_node me : root.children("MixEffects")) {
        ids.push_back(me.attribute("ID").value());
        EXPECT_EQ(std::distance(me.children("Keyer").begin(), me.children("Keyer").end()), 6);
        EXPECT_EQ(std::distance(me.children("Background").begin(), me.children("Background").end()), 4);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"2000000", "2000001", "2000002"}));

    // Back: every keyer and background reads the element it wrote.
    text = load(4, "C:\\User\\show\\SrcMem.zvm", ok);
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(owner.texts.front(), "Validating Source Memory File");
    // One later than in the save, where Key3 of M/E2 stood at 12, because the validating text
    // comes first.
    EXPECT_EQ(owner.texts[13], "Loading M/E2 Key3");
    ASSERT_EQ(owner.targets(kIOCOpTypeUserFileLoad).size(), 31u) << "the still-store input is not read back";
    for (const WalkOwner::Seen& s : owner.seen) {
        if (s.target != kAuxGroup) {
            EXPECT_EQ(s.mark, hex(s.target));
        }
    }
    EXPECT_EQ(gNVLoadMode, 1) << "a user file";
}

TEST_F(FileOpsWalks, KeyerSourceMemoryOwnersThatFail) {
    // A result of 2 from a keyer or background is reported and passed over, and the save still
    // succeeds. Another error result or a streaming error ends it. The still-store input changes
    // nothing even with both set. The M/E quoted in the messages is the zero-based index.
    struct Case {
        const char* what;
        uint32_t target;
        WalkOwner::Answer answer;
        bool ok;
        const char* line;
    } const cases[] = {
        {"aux buses unreachable", kAuxGroup, {3, 0, 0}, false,
         "ERROR saving aux src memory, IOC error = '3', DeviceID = kDIDAuxBusSuiteGroup000000\n"},
        {"aux buses' streaming error", kAuxGroup, {1, 1, 0}, false,
         "ERROR saving aux bus src memory, data streaming error. DeviceID = kDIDAuxBusSuiteGroup000000\n"},
        {"still-store input not examined", kStillStoreInput, {3, 1, 0}, true, ""},
        {"keyer the surface cannot reach", keyer(1, 2), {2, 0, 0}, true,
         "ERROR saving keyer src memory, cannot resolve target M/E '1'.\n"},
        {"keyer's other error", keyer(1, 2), {7, 0, 0}, false,
         "ERROR saving keyer src memory, IOC error = '7', DeviceID = kDIDMEKeyer000021\n"},
        {"keyer's streaming error", keyer(1, 2), {1, 1, 0}, false,
         "ERROR saving keyer src memory, data streaming error. DeviceID = kDIDMEKeyer000021\n"},
        {"background the surface cannot reach", bkgd(2, 3), {2, 0, 0}, true,
         "ERROR saving bkgd src memory, cannot resolve target M/E '2'.\n"},
        {"background's streaming error", bkgd(2, 3), {1, 1, 0}, false,
         "ERROR saving bkgd src memory, data streaming error. DeviceID = kDIDMEBkgd000032\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole map, so one owner at a time misbehaves.
        owner.answers = {{c.target, c.answer}};
        // A file left by an earlier successful case would otherwise defeat the check that a failed
        // save writes nothing.
        DeleteFileA("C:\\User\\show\\SrcMem.zvm");
        // Starts as the opposite of the expected result, so the check below passes only if the job
        // really set it.
        bool ok = !c.ok;
        const std::string text = save(4, "C:\\User\\show\\SrcMem.zvm", ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(drive.exists("User/show/SrcMem.zvm"), c.ok) << "a failed save writes nothing";
        // The walk goes on past an unreachable owner, and ends at a failure.
        EXPECT_EQ(owner.targets(kIOCOpTypeUserFileSave).back(), c.ok ? bkgd(2, 3) : c.target);
    }
}

// The M/E element's ID names the M/E by its low four bits; an M/E the
// surface cannot reach, or an element without an ID, reaches no owner.
TEST_F(FileOpsWalks, KeyerSourceMemoryLoadReadsTheMEOfTheID) {
    struct Case {
        const char* element;
        int me;  // -1: no keyer or background asked
    } const cases[] = {
        {"<MixEffects ID=\"2000000\" nType=\"obj\"><Note>1</Note></MixEffects>", 0},
        {"<MixEffects ID=\"0x2000000\" nType=\"obj\"><Note>1</Note></MixEffects>", 0},
        {"<MixEffects ID=\"0X2000000\" nType=\"obj\"><Note>1</Note></MixEffects>", 0},
        {"<MixEffects ID=\"2000002\" nType=\"obj\"><Note>1</Note></MixEffects>", 2},
        {"<MixEffects ID=\"0x2000001\" nType=\"obj\"><Note>1</Note></MixEffects>", 1},
        {"<MixEffects ID=\"200000a\" nType=\"obj\"><Note>1</Note></MixEffects>", -1},  // M/E 11
        {"<MixEffects ID=\"2000003\" nType=\"obj\"><Note>1</Note></MixEffects>", -1},  // not reachable
        {"<MixEffects ID=\"200000002\" nType=\"obj\"><Note>1</Note></MixEffects>", 0},  // nine digits read as 0
        {"<MixEffects ID=\"2g00001\" nType=\"obj\"><Note>1</Note></MixEffects>", 1},   // g counts as 0
        {"<MixEffects ID=\"\" nType=\"obj\"><Note>1</Note></MixEffects>", -1},
        {"<MixEffects nType=\"obj\"><Note>1</Note></MixEffects>", -1},
        {"<Other ID=\"2000001\" nType=\"obj\"><Note>1</Note></Other>", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        writeDocument(4, c.element, "C:\\User\\show\\ids.zvm");
        bool ok = false;
        const std::string text = load(4, "C:\\User\\show\\ids.zvm", ok);
        EXPECT_TRUE(ok) << text;
        // The aux group is asked first in all these cases, even when the element leads to no M/E.
        std::vector<uint32_t> expected = {kAuxGroup};
        if (c.me >= 0) {
            for (uint32_t k = 0; k < 6; ++k) expected.push_back(keyer(uint32_t(c.me), k));
            for (uint32_t b = 0; b < 4; ++b) expected.push_back(bkgd(uint32_t(c.me), b));
        }
        EXPECT_EQ(owner.targets(kIOCOpTypeUserFileLoad), expected);
    }
    // A prefix without digits still reads as the value 0 and so names the first M/E, while a null
    // pointer gives -1 and not an index.
    EXPECT_EQ(CFileOpsManager::meIndexOfIdText("0x"), 0);
    EXPECT_EQ(CFileOpsManager::meIndexOfIdText(nullptr), -1);

    // An unreachable keyer is said and passed; another error ends the load.
    writeDocument(4, "<MixEffects ID=\"2000001\" nType=\"obj\"><Note>1</Note></MixEffects>", "C:\\User\\show\\ids.zvm");
    // Keyer 0 is asked first and passed over, the other five keyers and background 0 succeed, and
    // background 1 ends the load, so backgrounds 2 and 3 are not asked.
    owner.answers = {{keyer(1, 0), {2, 0, 0}}, {bkgd(1, 1), {5, 0, 0}}};
    bool ok = true;
    const std::string text = load(4, "C:\\User\\show\\ids.zvm", ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(text.find("ERROR loading keyer src memory, cannot resolve target M/E '1'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR loading bkgd src memory, IOC error = '5', DeviceID = kDIDMEBkgd000011\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(owner.targets(kIOCOpTypeUserFileLoad).back(), bkgd(1, 1));

    const std::string missing = load(4, "C:\\User\\show\\none.zvm", ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(missing.find("ERROR CFileOpsManager::processKeyerSourceMemUserLoad() failed to open file "
                           "C:\\User\\show\\none.zvm\n"),
              std::string::npos)
        << missing;
    EXPECT_TRUE(owner.targets(kIOCOpTypeUserFileLoad).empty());
}

// The NV copies of a keyer's or background's source memory stream whole to
// their one owner, as before.
TEST_F(FileOpsWalks, SourceMemoryNVCopiesStreamToTheirOwner) {
    FileSlot& slot = manager->getSlot(4009);
    // Built by hand because run() sets no target, and this copy goes to the single owner that its
    // slot names.
    CFileOpsJob job;
    job.mFileKind = slot.fileKind;
    job.mAction = kFileActionSave;
    job.setFileId(4009);
    job.setTarget(slot.owner);
    job.setText(slot.firstCopy.c_str());
    manager->setCurrentJob(job);
    StdoutCapture out;
    EXPECT_TRUE(manager->processFileSave()) << out.text();
    // One operation and no walk, with the NV operation instead of the user file one.
    ASSERT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(owner.seen[0].opType, uint32_t(kIOCOpTypeNVSave));
    EXPECT_EQ(owner.seen[0].target, keyer(1, 2));
}

TEST_F(FileOpsWalks, BackgroundSourceMemoriesOfAllMEs) {
    bool ok = false;
    std::string text = save(9, "C:\\User\\show\\BgSMm.zvm", ok);
    ASSERT_TRUE(ok) << text;
    std::vector<uint32_t> expected;
    // All five M/Es are asked although the surface reaches three, because the save goes out by
    // physical identifier and with no surface, cpid -1.
    for (uint32_t me = 0; me < 5; ++me)
        for (uint32_t b = 0; b < 4; ++b) expected.push_back(bkgd(me, b));
    EXPECT_EQ(owner.targets(kIOCOpTypeUserFileSave), expected);
    EXPECT_EQ(owner.seen[0].resolve, 1) << "by physical identifier";
    EXPECT_EQ(owner.seen[0].cpid, -1);
    EXPECT_EQ(owner.texts[19], "Saving M/E5 Bkgd4");

    text = load(9, "C:\\User\\show\\BgSMm.zvm", ok);
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(owner.targets(kIOCOpTypeUserFileLoad), expected);
    EXPECT_EQ(owner.seen[0].cpid, WalkOwner::kSurface);
    // The index is me * 4 + b, so bkgd(1, 2) is at 6. Unlike the load of kind 4, no validating
    // text comes before it.
    EXPECT_EQ(owner.texts[6], "Loading M/E2 Bkgd3");

    owner.answers = {{bkgd(1, 2), {1, 1, 0}}};
    text = load(9, "C:\\User\\show\\BgSMm.zvm", ok);
    EXPECT_FALSE(ok);
    // Four backgrounds of the first M/E and three of the second, the last of them the failing one.
    EXPECT_EQ(owner.seen.size(), 7u) << "the load ends at the failing background";
    owner.answers = {{bkgd(0, 1), {3, 0, 0}}};
    // A new name, since the first file exists from the save above and could not show that nothing
    // was written.
    text = save(9, "C:\\User\\show\\BgSMm2.zvm", ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(text.find("Error CFileOpsManager::processBkgdSourceMemUserSave, IOC error =3 DeviceID = 4000010\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(drive.exists("User/show/BgSMm2.zvm"));
}

TEST_F(FileOpsWalks, RemoteAuxAssignmentsOfTheFortyPanels) {
    // The NV copy: operation 12 to each panel as from surface 6, and the
    // copy kept aside goes once the new one is written.
    FileSlot& slot = manager->getSlot(4062);
    // Plays the copy kept aside, which a successful save has to remove.
    drive.write("NV/RemAux.nvt", "older");
    bool ok = false;
    std::string text = save(10, slot.firstCopy, ok, 4062);
    ASSERT_TRUE(ok) << text;
    std::vector<uint32_t> panels;
    for (uint32_t p = 0; p < 40; ++p) panels.push_back(remAuxPanel(p));
    EXPECT_EQ(owner.targets(kIOCOpTypeNVSave), panels);
    // The job carries surface 9, yet the panels are addressed as from surface 6 and by physical
    // identifier.
    EXPECT_EQ(owner.seen[7].cpid, 6);
    EXPECT_EQ(owner.seen[7].resolve, 1);
    EXPECT_TRUE(drive.exists("NV/RemAux.nva"));
    EXPECT_FALSE(drive.exists("NV/RemAux.nvt"));

    // A user file: 14 and 15; panel 7's streaming error is said and the
    // other 39 still load. An absent panel is passed over.
    owner.answers = {{remAuxPanel(3), {2, 0, 0}}};
    text = save(10, "C:\\User\\show\\RemAux.zva", ok);
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(owner.targets(kIOCOpTypeUserFileSave), panels);
    // This replaces panel 3's answer too, so panel 3 now succeeds, but the file holds no mark for
    // it because its save was passed over.
    owner.answers = {{remAuxPanel(7), {1, 1, 0}}};
    text = load(10, "C:\\User\\show\\RemAux.zva", ok);
    EXPECT_TRUE(ok) << text;
    EXPECT_EQ(owner.targets(kIOCOpTypeUserFileLoad), panels);
    EXPECT_NE(text.find("Error CFileOpsManager::streamDataForLoadForRemAux data streaming error, path = "
                        "C:\\User\\show\\RemAux.zva\n"),
              std::string::npos)
        << text;
    size_t marked = 0;
    for (const WalkOwner::Seen& s : owner.seen) marked += s.mark.empty() ? 0 : 1;
    EXPECT_EQ(marked, 40u - 2u) << "panels 3 (not saved) and 7 (failed) read nothing";

    // A save's streaming error ends it unwritten.
    owner.answers = {{remAuxPanel(9), {1, 1, 0}}};
    text = save(10, "C:\\User\\show\\RemAux2.zva", ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(text.find("Error CFileOpsManager::streamDataForSaveForRemAux data streaming error, DeviceID = 69000090 "
                        "path: C:\\User\\show\\RemAux2.zva\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(drive.exists("User/show/RemAux2.zva"));
}

// A file of another kind is refused before any owner hears of it.
TEST_F(FileOpsWalks, FilesOfAnotherKindAreRefused) {
    // Both names end in .zva, so the refusal comes from the kind recorded inside the file. Each
    // document is then loaded as the other's kind.
    writeDocument(7, "<Note>1</Note>", "C:\\User\\show\\trans.zva");
    writeDocument(10, "<Note>1</Note>", "C:\\User\\show\\aux.zva");
    struct Case {
        uint32_t kind;
        const char* path;
        const char* line;
    } const cases[] = {
        {10, "C:\\User\\show\\trans.zva",
         "ERROR CFileOpsManager::streamDataForLoadForRemAux() file not kFiletypeRemoteAuxAssign. filename "
         "C:\\User\\show\\trans.zva\n"},
        {7, "C:\\User\\show\\aux.zva",
         "ERROR CFileOpsManager::loadUserTransitions() file not kFiletypeUserTransitions. filename "
         "C:\\User\\show\\aux.zva\n"},
        {10, "C:\\User\\show\\none.zva",
         "ERROR CFileOpsManager::streamDataForLoadForRemAux() failed to open file C:\\User\\show\\none.zva\n"},
        {7, "C:\\User\\show\\none.zva",
         "ERROR CFileOpsManager::loadUserTransitions() failed to open file C:\\User\\show\\none.zva\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        bool ok = true;
        const std::string text = load(c.kind, c.path, ok);
        EXPECT_FALSE(ok);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_TRUE(owner.seen.empty());
    }
}

TEST_F(FileOpsWalks, UserTransitionsOfTheTenPartitions) {
    std::vector<uint32_t> partitions;
    // Partitions are asked M/E by M/E, two at a time, which gives the order compared below.
    for (uint32_t me = 0; me < 5; ++me)
        for (uint32_t p = 0; p < 2; ++p) partitions.push_back(partition(me, p));
    // A partition that does not answer at all still leaves the file written.
    owner.answers = {{partition(1, 0), {kIOCTargetPointerNULL, 0, 0}}};
    bool ok = false;
    std::string text = save(7, "C:\\User\\show\\UserTrns.zva", ok);
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(owner.targets(kIOCOpTypeUserFileSave), partitions);
    EXPECT_NE(text.find("User Transitions save ended\n"), std::string::npos) << text;
    EXPECT_TRUE(drive.exists("User/show/UserTrns.zva"));

    // On a load a streaming error is reported but the job still succeeds; the same error on a
    // save, further down, fails the job and leaves no file.
    owner.answers = {{partition(4, 1), {1, 1, 0}}};
    text = load(7, "C:\\User\\show\\UserTrns.zva", ok);
    EXPECT_TRUE(ok) << text;
    // Position 0 means that the start message has to be the very first console output of the load.
    EXPECT_EQ(text.find("User Transitions load started\n"), 0u) << text;
    EXPECT_NE(text.find("ERROR CFileOpsManager::loadUserTransitions() failed path = C:\\User\\show\\UserTrns.zva\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(owner.targets(kIOCOpTypeUserFileLoad), partitions);

    // UserTrns.nv: the NV operations, the copy kept aside goes.
    owner.answers.clear();
    drive.write("NV/UserTrns.nvt", "older");
    // With file number 4061 the same kind uses the NV operations in place of the user file ones.
    text = save(7, manager->getSlot(4061).firstCopy, ok, 4061);
    EXPECT_TRUE(ok) << text;
    EXPECT_EQ(owner.targets(kIOCOpTypeNVSave), partitions);
    EXPECT_FALSE(drive.exists("NV/UserTrns.nvt"));
    text = load(7, manager->getSlot(4061).firstCopy, ok, 4061);
    EXPECT_TRUE(ok) << text;
    EXPECT_EQ(owner.targets(kIOCOpTypeNVLoad), partitions);

    owner.answers = {{partition(2, 1), {1, 1, 0}}};
    text = save(7, "C:\\User\\show\\UserTrns2.zva", ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(text.find("ERROR CFileOpsManager::saveUserTransitions() failed operation DID = 3000012\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(drive.exists("User/show/UserTrns2.zva"));
}

// Partition 2 of M/E 3 reports a change: UserTrns.nv is marked, on the
// 29th background poll and on every 29th after it.
TEST_F(FileOpsWalks, ChangedUserTransitionsMarkTheirFile) {
    FileSlot& slot = manager->getSlot(4061);
    // The result says whether the question was answered, not whether something changed: it is true
    // here while the slot stays unmarked.
    EXPECT_TRUE(manager->checkUserTransitionsChanged());
    EXPECT_FALSE(slot.dirty.load());
    owner.answers = {{partition(2, 1), {1, 0, 1}}};
    // Cleared by hand, since run() is not used here and the first check has already recorded its
    // own ten queries.
    owner.seen.clear();
    EXPECT_TRUE(manager->checkUserTransitionsChanged());
    EXPECT_TRUE(slot.dirty.load());
    EXPECT_EQ(owner.targets(kIOCOpTypeNVDirtyQuery).size(), 10u);
    // Added beside the existing entry, so partition(2, 1) goes on reporting its change during the
    // polls below.
    owner.answers[partition(4, 1)] = {2, 0, 0};
    EXPECT_FALSE(manager->checkUserTransitionsChanged()) << "the last question went unanswered";

    // The direct check has already marked the slot; clearing it lets the last line show that the
    // polls mark it by themselves.
    slot.dirty.store(false);
    std::vector<int> asked;
    StdoutCapture quiet;
    // 58 is twice 29, just enough to see the second round.
    for (int poll = 1; poll <= 58; ++poll) {
        owner.seen.clear();
        manager->updateNVFlags();
        size_t partitionsAsked = 0;
        // The top byte of the identifier is its type; filtering on it keeps change queries sent to
        // other kinds of owner in the same poll out of the count.
        for (uint32_t target : owner.targets(kIOCOpTypeNVDirtyQuery))
            partitionsAsked += (target >> 24) == kDIDMEPartition ? 1 : 0;
        if (partitionsAsked == 10) asked.push_back(poll);
    }
    EXPECT_EQ(asked, (std::vector<int>{29, 58}));
    EXPECT_TRUE(slot.dirty.load());
}

}  // namespace
