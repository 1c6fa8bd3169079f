// The image-store link: its records as command texts, those texts in the
// mailbox's words over the simulated bus, the reply grammar into the suite
// records, and the raster areas.
#include "stillstore/ImageStoreLink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "stillstore/ImageStoreAreas.h"
#include "sim/FrameHardware.h"

namespace {

// What an untouched layer record writes for a pair's odd output. The four numbers run top, left,
// bottom, right, so the default rectangle is 540 lines by 1920 pixels.
const std::string kIdleLayer0 =
    "\tFMT=720p\tLABEL=1:0000:0000:v\tPOS=tlbr[0000,0000,0540,1920]px\tCROP=tlbr[0000,0000,0540,1920]px"
    "\tMASK=ycbcr(512,512,512)10bit\tBDR=ycbcr(512,512,512)10bit\tOUTPUT=odd\n";
// The same defaults for the even output; the two texts differ in the OUTPUT field alone.
const std::string kIdleLayer1 =
    "\tFMT=720p\tLABEL=1:0000:0000:v\tPOS=tlbr[0000,0000,0540,1920]px\tCROP=tlbr[0000,0000,0540,1920]px"
    "\tMASK=ycbcr(512,512,512)10bit\tBDR=ycbcr(512,512,512)10bit\tOUTPUT=even\n";

// Base fixture with the simulated hardware and a link state of its own, held outside the shared
// CImageStoreLink. The hardware is installed before the state is built. Table tests replace the
// state for each case, so ages, counters and job keys never carry over.
struct LinkState : ::testing::Test {
    sim::FrameHardware hw;
    std::unique_ptr<CImageStoreLinkState> state;
    void SetUp() override {
        hw.install();
        state.reset(new CImageStoreLinkState());
    }
    // Copies by the stored length instead of stopping at a NUL, so a wrong slotLength() shows up
    // in the comparison as well as a wrong text.
    std::string slot(size_t n) const { return std::string(state->slotText(n), state->slotLength(n)); }
    // Suite s's job of the given kind, key and image.
    void job(size_t s, int32_t kind, uint32_t key, int32_t image, int32_t standard, const char* file,
             uint32_t parts = 0, const char* description = "") {
        // Fills the record and sends nothing; the text appears with the next writeCommands(). A
        // kind of 1 gives a load line and 2 a save line, while 3 gives no line even though the key
        // is set.
        CEssenceJob& j = state->mSuites[s].mJob;
        j.setKey(key);
        j.mJobKind = kind;
        j.mItemNumber = image;
        j.mVideoStandard = standard;
        j.mBitsD = parts;
        j.setText(0, file);
        j.setDescription(description);
    }
    void edit(size_t s, uint16_t code, uint32_t source, uint32_t target, uint16_t mark = 0,
              const char* sourceName = "", const char* targetName = "") {
        CImageStoreEditRequest& e = state->mSuites[s].mEdit;
        e.mCode = code;
        e.mSource = source;
        e.mTarget = target;
        e.mMark = mark;
        e.mSourceName = sourceName;
        e.mTargetName = targetName;
        // Runs after every field has been assigned, so the text is made from this request's
        // values.
        e.buildText();
    }
};

// ---- records to texts ----

struct SlotCase {
    const char* name;
    std::function<void(LinkState&)> set;
    // Slots 0 to 2 hold the texts of the three channel pairs, slot 3 the jobs, slot 4 the edits
    // and slot 5 the set-up line. In slots 3 and 4 suite 1 has the first line and suite 2 the
    // second.
    size_t slot;
    std::string text;
};

TEST_F(LinkState, RecordsGiveTheirSlotTexts) {
    // A layer's line is written up to age 3 and dropped at age 4, so ages(t, 4, 4) silences both
    // layers of pair 1 and leaves just the input lines to compare.
    auto ages = [](LinkState& t, int32_t a, int32_t b) {
        t.state->mLayers[0].mAge = a;
        t.state->mLayers[1].mAge = b;
    };
    // Orientation 0 puts video on the odd line and key on the even one; orientation 1 swaps them.
    // With components 2 and image 0 the key line stands alone, while a non-zero image such as 7
    // brings the video line with it.
    auto input = [](LinkState& t, uint32_t orientation, uint32_t image, uint32_t components) {
        CImageStoreInputRecord& in = t.state->mInputs[0];
        in.mOrientation = orientation;
        in.mImageNumber = image;
        in.mComponents = components;
    };
    // A pair's text has fixed places: odd input, even input, odd layer, even layer, END. A missing
    // line still leaves its newline, so the later lines keep their position; the same holds for
    // the two suites' lines in slots 3 and 4. Tabs and newlines inside a path or name are dropped,
    // because they separate fields and lines: "a\n\tJOB=save" comes out as "aJOB=save".
    const std::vector<SlotCase> cases = {
        {"construction", [](LinkState&) {}, 0, "\n\n" + kIdleLayer0 + kIdleLayer1 + "\tEND\n"},
        {"video on the odd line",
         [&](LinkState& t) {
             ages(t, 4, 4);
             input(t, 0, 12, 0);
             t.state->mInputs[0].mFieldIndex = 3;
             const int32_t area[4] = {0, 0, 243, 720};
             std::memcpy(t.state->mInputs[0].mArea, area, sizeof area);
         },
         0, "\tINPUT=odd\tLABEL=1:0012:0003:v\tPOS=tlbr[0000,0000,0243,0720]px\n\n\n\n\tEND\n"},
        {"key alone, orientation 0",
         [&](LinkState& t) {
             ages(t, 4, 4);
             input(t, 0, 0, 2);
         },
         0, "\n\tINPUT=even\tLABEL=1:0000:0000:k\tPOS=tlbr[0000,0000,0720,1280]px\n\n\n\tEND\n"},
        {"key alone, orientation 1",
         [&](LinkState& t) {
             ages(t, 4, 4);
             input(t, 1, 0, 2);
         },
         0, "\tINPUT=odd\tLABEL=1:0000:0000:k\tPOS=tlbr[0000,0000,0720,1280]px\n\n\n\n\tEND\n"},
        {"video and key, area -2, suite 2",
         [&](LinkState& t) {
             ages(t, 4, 4);
             input(t, 1, 7, 2);
             // Suites count from 0 in the records and from 1 in the texts, so this 1 is printed as
             // LABEL=2.
             t.state->mInputs[0].mSuite = 1;
             t.state->mInputs[0].mArea[0] = -2;
         },
         0,
         "\tINPUT=odd\tLABEL=2:0007:0000:k\tPOS=tlbr[4294967294,0000,0720,1280]px\n"
         "\tINPUT=even\tLABEL=2:0007:0000:v\tPOS=tlbr[-002,0000,0720,1280]px\n\n\n\tEND\n"},
        {"layer ages 3 and 4, own standard, key, crop order",
         [&](LinkState& t) {
             ages(t, 3, 4);
             CImageStoreLayerRecord& l = t.state->mLayers[0];
             l.mStandard = 3;
             l.mKey = 1;
             l.mSuite = 1;
             l.mImageNumber = 44;
             l.mFieldIndex = 5;
             // The position is stored in the order it is printed, but the crop is not: 100, 2, 3,
             // 40 comes out as tlbr[0003,0002,0040,0100]. Distinct numbers in each place make any
             // mix-up visible. The sign counts towards the four-character width, so -10 becomes
             // -010.
             const int32_t pos[4] = {-10, 20, 30, 40};
             const uint32_t crop[4] = {100, 2, 3, 40};  // right, left, top, bottom
             std::memcpy(l.mPosition, pos, sizeof pos);
             std::memcpy(l.mCrop, crop, sizeof crop);
             l.mMaskColour[0] = 64;
             l.mBorderColour[2] = 940;
         },
         0,
         "\n\n\tFMT=1080i\tLABEL=2:0044:0005:k\tPOS=tlbr[-010,0020,0030,0040]px\tCROP=tlbr[0003,0002,0040,0100]px"
         "\tMASK=ycbcr(064,512,512)10bit\tBDR=ycbcr(512,512,940)10bit\tOUTPUT=odd\n\n\tEND\n"},
        {"idle jobs", [](LinkState&) {}, 3, "\n\n"},
        {"load job of suite 1",
         [&](LinkState& t) { t.job(0, 1, 9, 12, 0, "\\\\srv\\clips\\a.img"); },
         3, "\tJOB=load\tITEM=9\tUNC=\\\\srv\\clips\\a.img\tIMAGE=0012\tSTD=full525i\tSUITE=1\n\n"},
        {"save job of suite 1",
         [&](LinkState& t) { t.job(0, 2, 5, 7, 3, "P", 0, "D"); },
         3, "\tJOB=save\tITEM=5\tUNC=P\tIMAGE=0007\tSTD=full1080i\tPARTS=video\tDESC=D\tSUITE=1\n\n"},
        {"save job of suite 2 with key",
         [&](LinkState& t) { t.job(1, 2, 6, 8, 9, "Q", 2, "7a"); },
         3, "\n\tJOB=save\tITEM=6\tUNC=Q\tIMAGE=0008\tSTD=unknown\tPARTS=videokey\tDESC=7a\tSUITE=2\n"},
        {"suite 2 held back by suite 1's queue",
         [&](LinkState& t) {
             t.job(1, 1, 6, 8, 2, "Q");
             // Suite 2's job is complete and would be written by itself; the flag on suite 1 is
             // what keeps its line empty.
             t.state->mSuites[0].mQueueFlag = 1;
         },
         3, "\n\n"},
        {"a key without a kind", [&](LinkState& t) { t.job(0, 3, 5, 7, 3, "P"); }, 3, "\n\n"},
        {"a path that forges a job line",
         [&](LinkState& t) { t.job(0, 1, 5, 7, 1, "a\n\tJOB=save\tSUITE=2"); },
         3, "\tJOB=load\tITEM=5\tUNC=aJOB=saveSUITE=2\tIMAGE=0007\tSTD=full625i\tSUITE=1\n\n"},
        {"edit 1254", [&](LinkState& t) { t.edit(0, 1254, 3, 4); }, 4, "\tEDIT=move\tSOURCE=3\tTARGET=4\tSUITE=1\n\n"},
        {"edit 1271",
         [&](LinkState& t) { t.edit(1, 1271, 0, 0, 0, "sky", "7a"); },
         4, "\n\tEDIT=move\tSOURCE=sky\tTARGET=7a\tSUITE=2\n"},
        {"edit 1272 with a forging name",
         [&](LinkState& t) { t.edit(0, 1272, 0, 0, 0, "a\tSUITE=2\n", "b"); },
         4, "\tEDIT=swap\tSOURCE=aSUITE=2\tTARGET=b\tSUITE=1\n\n"},
        {"edit 1273", [&](LinkState& t) { t.edit(0, 1273, 3, 4); }, 4, "\tEDIT=append\tSOURCE=3\tTARGET=4\tSUITE=1\n\n"},
        {"edit 1274", [&](LinkState& t) { t.edit(0, 1274, 3, 4); }, 4, "\tEDIT=marry\tVIDEO=4\tKEY=3\tSUITE=1\n\n"},
        {"edit 1275 without target",
         [&](LinkState& t) { t.edit(0, 1275, 3, 0, 65535); },
         4, "\tEDIT=head\tSOURCE=3\tMARK=65535\tSUITE=1\n\n"},
        {"edit 1276 with target",
         [&](LinkState& t) { t.edit(0, 1276, 3, 7, 12); },
         4, "\tEDIT=tail\tSOURCE=3\tMARK=12 TARGET=7\tSUITE=1\n\n"},
        {"edit 1255", [&](LinkState& t) { t.edit(0, 1255, 3, 7); }, 4, "\tSUITE=1\n\n"},
        {"set-up off its fields", [](LinkState&) {}, 5, "\n"},
        {"options",
         [](LinkState& t) {
             // writeCommands() counts the field first, so starting from 23 makes this the 24th
             // field, the one that carries the options. DIMM shows suite 1's 2 modules, not suite
             // 2's 5.
             t.state->mFieldCounter = 23;
             t.state->mSuites[0].mMemoryModules = 2;
             t.state->mSuites[1].mMemoryModules = 5;
         },
         5, "\tOPTIONS\tSTD=hd1080i\tDIMM=2\n"},
        {"network",
         [](LinkState& t) {
             // The set-up schedule repeats every 99 fields. The network line belongs to field 42,
             // so 140 before the call gives field 141, its second turn.
             t.state->mFieldCounter = 99 + 41;
             // The address is printed last byte first: the stored 00 ... A5 becomes
             // A5:44:33:22:11:00. The IP numbers below keep their order.
             const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0xA5};
             std::memcpy(t.state->mHardwareAddress, mac, 6);
             const uint32_t ip[4] = {10, 1, 2, 3}, mask[4] = {255, 255, 0, 0}, gw[4] = {10, 1, 0, 254};
             std::memcpy(t.state->mIPAddress, ip, sizeof ip);
             std::memcpy(t.state->mSubnetMask, mask, sizeof mask);
             std::memcpy(t.state->mGateway, gw, sizeof gw);
         },
         5, "\tETH=0\tHWADDR=A5:44:33:22:11:00\tIPADDR=10.1.2.3\tMASK=255.255.0.0\tGATEWAY=10.1.0.254\n"},
    };
    // The options name the standard of the reference: 1080.
    uint8_t code = 0;
    while (code < CVideoStandardTable::kNumValid && CVideoStandardTable::getStandardOfFormat(code) != 3) ++code;
    // The loop above stops at the first format code that maps to standard 3. With that code as the
    // reference, the options line reads STD=hd1080i.
    hw.genlock.setReference(true, true, code);
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.reset(new CImageStoreLinkState());
        c.set(*this);
        // Without an IO object the texts are still built, which is all this table needs; nothing
        // is posted.
        state->writeCommands(nullptr);
        EXPECT_EQ(slot(c.slot), c.text);
    }
}

// Both slots are overfilled: the job by a 600-character description, the edit by two names of 300
// characters each. 511 characters and the closing NUL make up the 0x200 bytes that a slot takes in
// the mailbox.
TEST_F(LinkState, ASlotIsCutAt511Characters) {
    job(0, 2, 5, 7, 3, "P", 0, std::string(600, 'd').c_str());
    edit(0, 1271, 0, 0, 0, std::string(300, 's').c_str(), std::string(300, 't').c_str());
    state->writeCommands(nullptr);
    for (size_t s : {size_t{3}, size_t{4}}) {
        EXPECT_EQ(slot(s).size(), 511u);
        // strlen() agreeing with the stored length proves that the NUL sits right after the last
        // kept character.
        EXPECT_EQ(std::strlen(state->slotText(s)), 511u);
    }
    EXPECT_EQ(slot(3).substr(0, 10), "\tJOB=save\t");
    // The cut falls inside the description, so the rest of suite 1's line, its newline and suite
    // 2's line are all lost.
    EXPECT_EQ(slot(3).back(), 'd');
}

// ---- the mailbox over the bus ----

struct Mailbox : LinkState {
    // Fixture for tests that go through the simulated board. The hardware must be installed first,
    // then the images created, the IO object bound to its base address and transfers enabled. The
    // IO object comes from a static accessor, not from the fixture, so TearDown() switches
    // transfers off again.
    CFiImageStoreIO* io = nullptr;
    void SetUp() override {
        LinkState::SetUp();
        CFiImageStoreIO::createImages();
        io = CFiImageStoreIO::instance();
        io->init(sim::ImageStoreMailbox::kBase);
        io->enableTransfer(true);
    }
    void TearDown() override { io->enableTransfer(false); }
    sim::ImageStoreMailbox::Request lastRequest() const {
        const auto all = hw.mailbox.requests();
        // With nothing posted yet this returns a blank request, because back() must not be called
        // on an empty list.
        return all.empty() ? sim::ImageStoreMailbox::Request{} : all.back();
    }
};

TEST_F(Mailbox, WordsCarryFourCharactersTheFirstMostSignificant) {
    job(0, 1, 9, 12, 0, "x");
    state->writeCommands(io);
    // TAB J O B lies in memory as 42 4F 4A 09.
    const uint32_t at = sim::ImageStoreMailbox::kTextOffset + 0x600;
    // Slot 3 starts at 3 * 0x200 = 0x600 in the text area. TAB (09) takes the top byte of the word
    // and B (42) the lowest.
    EXPECT_EQ(hw.mailbox.word(at), 0x094A4F42u);
    const auto r = lastRequest();
    // The top bit marks a request, and bit s + 1 flags slot s. Here the three pairs (0x02, 0x04,
    // 0x08) and the jobs (0x10) are flagged. Edits and set-up stay unflagged, yet their texts are
    // copied too, as the loop below checks.
    EXPECT_EQ(r.word, 0x80000000u | 0x02 | 0x04 | 0x08 | 0x10);
    EXPECT_EQ(r.slots[3], slot(3));
    for (size_t s = 0; s < 6; ++s) EXPECT_EQ(r.slots[s], slot(s)) << s;
}

TEST_F(Mailbox, HeldAndAgedPairsAndTheAlwaysCopiedSlots) {
    // Pair 2 held by its countdown, pair 3 aged out; leftovers of an earlier
    // field are cleared.
    state->writeCommands(io);
    state->mInputs[1].mCountdown = 2;
    // Each pair owns two layer records and one input record, so layers 4 and 5 go with input 2.
    // All three must have aged out before the pair loses its flag.
    for (CImageStoreLayerRecord* l : {&state->mLayers[4], &state->mLayers[5]}) l->mAge = 4;
    state->mInputs[2].mAge = 9;
    state->writeCommands(io);
    const auto r = lastRequest();
    // Pair 1 alone is flagged. The held pair 2 has its slot zeroed, whereas the aged-out pair 3
    // still gets its text of empty lines and END.
    EXPECT_EQ(r.mask, 0x02u);
    EXPECT_EQ(r.slots[0], slot(0));
    EXPECT_EQ(r.slots[1], "");
    for (uint32_t at = 0x200; at < 0x400; at += 4) ASSERT_EQ(hw.mailbox.word(8 + at), 0u) << at;
    EXPECT_EQ(r.slots[2], "\n\n\n\n\tEND\n");
    EXPECT_EQ(r.slots[3], "\n\n");
    EXPECT_EQ(r.slots[4], "\n\n");
    EXPECT_EQ(r.slots[5], "\n");
    // A job and an edit flag their slots.
    job(1, 2, 4, 1, 2, "y");
    // Code 1255 has no EDIT verb and gives just the SUITE field, but that is enough text to flag
    // the edit slot.
    edit(1, 1255, 0, 0);
    state->writeCommands(io);
    EXPECT_EQ(lastRequest().mask, 0x02u | 0x10 | 0x20);
}

TEST_F(Mailbox, SetUpGoesOutOnItsFieldsOnly) {
    std::vector<uint32_t> flagged;
    for (uint32_t field = 1; field <= 200; ++field) {
        state->writeCommands(io);
        const auto r = lastRequest();
        if (r.mask & 0x40) flagged.push_back(field);
        // Off its fields the set-up slot is a lone newline; the flag and a real text have to
        // appear together, never one without the other.
        ASSERT_EQ(r.slots[5] != "\n", (r.mask & 0x40) != 0) << field;
    }
    // Options go out on field 24 and the network line on field 42, then both again 99 fields
    // later, on 123 and 141. The next turn would be field 222, past the 200 run here.
    EXPECT_EQ(flagged, (std::vector<uint32_t>{24, 42, 123, 141}));
    EXPECT_EQ(hw.mailbox.postCount(), 200u);
}

TEST_F(Mailbox, NothingWithoutTheIOObjectOrWhileTransfersAreOff) {
    state->writeCommands(nullptr);
    io->enableTransfer(false);
    state->writeCommands(io);
    state->readReplies(io);
    EXPECT_EQ(hw.mailbox.postCount(), 0u);
    // Both calls counted their field although neither was posted, so the set-up schedule moves on
    // while transfers are off.
    EXPECT_EQ(state->mFieldCounter, 2u);  // the texts were built
}

TEST_F(Mailbox, RepliesOfAnyLengthAndTheAcknowledgeClearedEachTime) {
    const std::string section =
        "SUITE=1\nITEM=12\nPOS=120\nLEN=1080\nSTD=1080i\nPARTS=videokey\nDESC=hill\tSTATUS=202\n";
    struct Case {
        // The value put in the mailbox's length word, which need not match the 79 bytes of the
        // section. A length of 5 is rounded up to two whole words, and those 8 bytes hold just
        // "SUITE=1" and its newline.
        uint32_t lengthWord;
        bool stored;
    };
    // 0x00011010 reads 4088; 5 hands over 8 bytes (the section is cut).
    for (const Case& c : {Case{0, false}, Case{5, false}, Case{0x00011010, true},
                          Case{static_cast<uint32_t>(section.size()), true}}) {
        SCOPED_TRACE(c.lengthWord);
        state.reset(new CImageStoreLinkState());
        const uint32_t key = state->mSuites[0].mJob.getKey();
        hw.mailbox.setReply(c.lengthWord, section);
        // Word 4 is the acknowledge. It is preset to a non-zero value so that the clearing can be
        // seen, and it has to be cleared exactly once per read, even when the length is 0 or the
        // section is refused.
        hw.mailbox.setWord(4, 0x12345678);
        const uint64_t clears = hw.mailbox.acknowledgeClears();
        state->readReplies(io);
        EXPECT_EQ(hw.mailbox.word(4), 0u);
        EXPECT_EQ(hw.mailbox.acknowledgeClears(), clears + 1);
        EXPECT_EQ(state->mSuites[0].mJob.getKey(), c.stored ? 12u : key);
    }
}

// The running program binds the board before anything asks for the link:
// the link then sets itself up when it is made, and its field writes post.
TEST_F(Mailbox, ALinkMadeAfterTheBoardSetsItselfUpAtOnce) {
    CImageStoreLink& link = CImageStoreLink::instance();
    EXPECT_TRUE(link.isReady());
    link.writeField();
    link.readField();
    EXPECT_EQ(hw.mailbox.postCount(), 1u);
    // On a first field without jobs or edits, the three pair slots are the ones flagged.
    // readField() adds no post of its own.
    EXPECT_EQ(lastRequest().mask, 0x0Eu);
}

// A store that has not booted is memory: the requests land, its reply
// length stays 0, nothing is parsed and the acknowledge is still cleared.
TEST_F(Mailbox, AStoreThatHasNotBootedIsMemoryWithLength0) {
    ASSERT_FALSE(hw.mailbox.booted());
    const uint32_t key = state->mSuites[0].mJob.getKey();
    for (int field = 0; field < 3; ++field) {
        // Set again in every round, so each single read has to clear it.
        hw.mailbox.setWord(4, 1);
        state->writeCommands(io);
        state->readReplies(io);
        EXPECT_EQ(hw.mailbox.word(4), 0u);
    }
    EXPECT_EQ(hw.mailbox.postCount(), 3u);
    EXPECT_EQ(hw.mailbox.word(sim::ImageStoreMailbox::kReplyLength), 0u);
    EXPECT_TRUE(hw.mailbox.messages().empty());
    EXPECT_EQ(state->mSuites[0].mJob.getKey(), key);
    EXPECT_EQ(state->mSuites[0].mJob.getChangeCount(), 0u);
}

// ---- the reply grammar ----

struct ReplyCase {
    const char* name;
    std::string reply;
    // Suite 1's job afterwards (suite 2's stays as built unless said).
    int32_t key;  // -1: a fresh key (not the one before), 0: unchanged
    int32_t status;
    uint32_t parts;
    // POS * 100 / LEN, in percent: 120 of 1080 gives 11.1. A LEN of zero or less gives 0 instead
    // of a division.
    float progress;
    int32_t standard;
    // Whole images in LEN, by the lines one image takes in the standard, 540 for 1080i. For
    // videokey LEN is halved first: 2160 becomes 1080 and gives 2 images, 486 becomes 243 and
    // gives 0. A huge LEN stops at 65535, which reads as -1 in this 16-bit field.
    int16_t images;
    const char* description;
    uint32_t sections = 1;  // stored, each raising the change count 7 times
};

// Builds a section with its keys in the one order the parser accepts. DESC ends with a TAB, not a
// newline. The numbers are passed as text so that cases can use values such as 1e30 or 4294967296
// that do not fit the record.
std::string section(int suite, const std::string& item, const std::string& pos, const std::string& len,
                    const std::string& std, const std::string& parts, const std::string& desc,
                    const std::string& status) {
    return "SUITE=" + std::to_string(suite) + "\nITEM=" + item + "\nPOS=" + pos + "\nLEN=" + len + "\nSTD=" + std +
           "\nPARTS=" + parts + "\nDESC=" + desc + "\tSTATUS=" + status + "\n";
}

TEST_F(LinkState, ReplyGrammar) {
    // Refused sections expect the values of a freshly built job: status 200, standard -1 and the
    // rest zero or empty. ITEM 4294967296 is one more than 32 bits hold, and LEN 1e39 exceeds the
    // largest float. In a standard text that names both 625 and 1080, 1080 wins.
    const std::vector<ReplyCase> cases = {
        {"a whole section", section(1, "12", "120", "1080", "1080i", "videokey", "hill", "202"), 12, 202, 2,
         120.0f * 100 / 1080, 3, 1, "hill"},
        {"halved below one image", section(1, "12", "0", "486", "1080i", "videokey", "d", "200"), 12, 200, 2, 0, 3,
         0, "d"},
        {"two images", section(1, "3", "2160", "2160", "1080i", "VIDEOKEY", "d", "200"), 3, 200, 2, 100, 3, 2, "d"},
        {"625 and 1080 named", section(1, "3", "1", "540", "625/1080", "video", "", "200"), 3, 200, 0,
         100.0f / 540, 3, 1, ""},
        {"unknown standard", section(1, "3", "1", "540", "unknown", "Alpha", "x", "200"), 3, 200, 1, 100.0f / 540, -1,
         0, "x"},
        {"LEN 0", section(1, "3", "5", "0", "1080i", "video", "x", "200"), 3, 200, 0, 0, 3, 0, "x"},
        {"LEN below 0", section(1, "3", "5", "-540", "1080i", "video", "x", "200"), 3, 200, 0, 0, 3, 0, "x"},
        {"LEN 1e30", section(1, "3", "5", "1e30", "525i", "video", "x", "200"), 3, 200, 0, 5e-28f, 0,
         static_cast<int16_t>(65535), "x"},
        {"ITEM 0 takes a fresh key", section(1, "0", "1", "243", "525i", "video", "x", "301"), -1, 301, 0,
         100.0f / 243, 0, 1, "x"},
        {"padding and text before the section",
         "junk=more=" + section(1, "4", "0", "288", "625i", "video", "y", "203") + std::string(3, '\0'), 4, 203, 0, 0,
         1, 1, "y"},
        {"keys out of order", "SUITE=1\nPOS=1\nITEM=2\nLEN=3\nSTD=525\nPARTS=v\nDESC=a\tSTATUS=200\n", 0, 200, 0, 0,
         -1, 0, ""},
        {"SUITE=3 ends it", "SUITE=3\n" + section(1, "4", "0", "288", "625i", "video", "y", "203"), 0, 200, 0, 0, -1,
         0, ""},
        {"ITEM that overflows", section(1, "4294967296", "0", "288", "625i", "video", "y", "203"), 0, 200, 0, 0, -1,
         0, ""},
        {"LEN beyond single precision", section(1, "4", "0", "1e39", "625i", "video", "y", "203"), 0, 200, 0, 0, -1,
         0, ""},
        {"DESC without a TAB", "SUITE=1\nITEM=4\nPOS=0\nLEN=1\nSTD=625i\nPARTS=v\nDESC=no tab here", 0, 200, 0, 0, -1,
         0, ""},
        {"a token over 511 characters",
         std::string(600, 'x') + "=" + section(1, "4", "0", "288", "625i", "video", "y", "203"), 0, 200, 0, 0, -1, 0,
         ""},
        {"a description over 511 characters", section(1, "4", "0", "288", "625i", "video", std::string(512, 'd'), "1"),
         0, 200, 0, 0, -1, 0, ""},
        {"the second section for suite 1 wins",
         section(1, "4", "0", "288", "625i", "video", "y", "203") + section(1, "5", "0", "288", "625i", "k", "z", "204"),
         5, 204, 2, 0, 1, 1, "z", 2},
        {"a broken section keeps the earlier one",
         section(1, "4", "0", "288", "625i", "video", "y", "203") + "SUITE=2\nITEM=x", 4, 203, 0, 0, 1, 1, "y"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.reset(new CImageStoreLinkState());
        // The key of a new record is not a known constant, so it is read before parsing to tell
        // "unchanged" and "fresh" apart afterwards.
        const uint32_t before = state->mSuites[0].mJob.getKey();
        const uint32_t before2 = state->mSuites[1].mJob.getKey();
        state->parseReply(c.reply.data(), c.reply.size());
        const CEssenceJob& j = state->mSuites[0].mJob;
        if (c.key == 0) {
            EXPECT_EQ(j.getKey(), before);
        } else if (c.key == -1) {
            EXPECT_NE(j.getKey(), before);
        } else {
            EXPECT_EQ(j.getKey(), static_cast<uint32_t>(c.key));
        }
        EXPECT_EQ(j.mStatus, c.status);
        EXPECT_EQ(j.mBitsD, c.parts);
        EXPECT_FLOAT_EQ(j.mProgress, c.progress);
        EXPECT_EQ(j.mVideoStandard, c.standard);
        EXPECT_EQ(j.mNumberE, c.images);
        EXPECT_EQ(j.getDescription(), c.description);
        // A refused section must not raise the count at all, which shows that nothing of it was
        // stored on the way to the error.
        EXPECT_EQ(j.getChangeCount(), c.key == 0 ? 0u : 7u * c.sections);
        EXPECT_EQ(state->mSuites[1].mJob.getKey(), before2);
    }
}

TEST_F(LinkState, BothSuitesInOneReply) {
    // Suite 2 comes first on purpose: the SUITE value picks the record, not the section's place in
    // the reply.
    const std::string reply = section(2, "8", "0", "720", "720p", "video", "two", "200") +
                              section(1, "9", "0", "720", "720p", "video", "one", "200");
    state->parseReply(reply.data(), reply.size());
    EXPECT_EQ(state->mSuites[0].mJob.getKey(), 9u);
    EXPECT_EQ(state->mSuites[1].mJob.getKey(), 8u);
    EXPECT_EQ(state->mSuites[1].mJob.getDescription(), "two");
}

// ---- raster areas ----

TEST(ImageStoreAreas, ConversionsClampOnlyWhenAsked) {
    struct Case {
        int32_t wide;
        uint32_t standard;
        float value;
        bool clamp;
        int32_t lines;
    };
    // 625 4:3 gives line 144 - 283y/6, 525 4:3 121.5 - 40y (rounded half up).
    for (const Case& c : {Case{0, 1, -2.4594f, true, 260}, Case{0, 1, -3.2f, true, 288}, Case{0, 1, -3.2f, false, 295},
                          Case{0, 0, -3.45f, true, 243}, Case{0, 0, 3.52f, true, 0}, Case{0, 0, 3.52f, false, -19},
                          Case{0, 4, 1.0f, false, 0}, Case{1, 7, 1.0f, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.standard << " " << c.value << " " << c.clamp);
        // For 625 at -3.2 the formula gives 144 + 150.93 = 294.93, so 295 unclamped and 288, the
        // field's last line, clamped. For 525 at 3.52 it gives 121.5 - 140.8 = -19.3, so -19 or 0.
        // Standards 4 and 7 have no raster here and give 0 either way.
        EXPECT_EQ(toFieldLines(c.wide, c.standard, c.value, c.clamp), c.lines);
    }
    EXPECT_EQ(toFieldPixels(0, 3, 100.0f, true), 1920);
    EXPECT_EQ(toFieldPixels(0, 3, -100.0f, true), 0);
    // The wide flag makes no difference for standard 3.
    EXPECT_EQ(toFieldPixels(0, 3, -100.0f, false), toFieldPixels(1, 3, -100.0f, false));
    EXPECT_EQ(toFieldPixels(1, 0, 0.0f, false), 360);
}

TEST(ImageStoreAreas, AreasByStandardFlagAndSizeMode) {
    struct Case {
        bool field;
        int32_t wide;
        uint32_t standard;
        int32_t mode;
        int32_t area[4];
    };
    // Every full picture fills its raster; the field flag gives 525 its
    // taller picture.
    const Case cases[] = {
        {false, 0, 3, 0, {0, 0, 540, 1920}},   {false, 0, 3, 3, {135, 480, 405, 1440}},
        {false, 0, 3, 1, {180, 0, 360, 1920}}, {false, 0, 3, 2, {0, 640, 540, 1280}},
        {true, 0, 2, 0, {0, 0, 720, 1280}},    {false, 1, 1, 0, {0, 0, 288, 720}},
        {false, 0, 1, 0, {0, 0, 288, 720}},    {true, 0, 0, 0, {0, 0, 244, 720}},
        {false, 0, 0, 0, {0, 0, 243, 720}},    {true, 1, 0, 0, {0, 0, 243, 720}},
        {false, 1, 0, 0, {0, 0, 243, 720}},    {false, 0, 4, 0, {0, 0, 0, 0}},
        {true, 1, 9, 3, {0, 0, 0, 0}},
    };
    // Capture and layer areas go through the same table, since a picture has to be played in the
    // rectangle it was captured from. Standards without a raster, 4 and 9, give all zeros in both.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " wide " << c.wide << " standard " << c.standard
                                        << " mode " << c.mode);
        CImageStoreInputRecord in(2);
        setCaptureArea(in, c.field, c.wide, c.standard, c.mode, 0.0f, 0.0f);
        EXPECT_EQ(std::vector<int32_t>(in.mArea, in.mArea + 4), std::vector<int32_t>(c.area, c.area + 4));
        CImageStoreLayerRecord layer(2);
        setLayerArea(layer, c.field, c.wide, c.standard, c.mode, 0.0f, 0.0f);
        EXPECT_EQ(std::vector<int32_t>(layer.mPosition, layer.mPosition + 4),
                  std::vector<int32_t>(c.area, c.area + 4));
    }
    // A centre near the edge is not clamped.
    CImageStoreInputRecord edge(2);
    setCaptureArea(edge, false, 0, 3, 0, 9.0f, 0.0f);
    // The centre value 9.0 moves the full picture up past the raster's first line, and the top
    // stays negative. Such values do reach the link texts, where a POS may carry a minus sign.
    EXPECT_LT(edge.mArea[0], 0);
}

}  // namespace
