/*
 * Tests the image, essence job and file operation items, whose readers repair values that are out
 * of range. Helpers build the wire bytes by hand, so a case can carry values that an item would
 * not write itself. The case tables read such bytes into a fresh item and check the repaired
 * fields. Because of the repairs, a stream comes back byte for byte only if its values were valid
 * from the start.
 */
#include "nv/ListItemsJobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/nv/ListItemCheck.h"
#include "tests/support/TestSupport.h"

namespace {

using listitemcheck::Bytes;

// Appends the high byte first. The cast to unsigned keeps the bit pattern of negative values: -4
// gives 0xFF, 0xFC.
void put16(Bytes& out, int16_t v)
{
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Shifts by 24, 16, 8 and 0. The counter must be signed, or the loop would not end.
void put32(Bytes& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// Builds an image stream of 34 bytes plus the name: a 32-bit 42, four 16-bit values of which the
// last is fixed at 1, three single bytes, the nine values of G and the name with its NUL. "Logo
// 2_a-b" gives 44 bytes.
Bytes imageBytes(int16_t b, int16_t standard, int16_t rate, int8_t flagF, std::array<int16_t, 9> g,
                 const std::string& name)
{
    Bytes out = {0, 0, 0, 42};
    for (int16_t v : {b, standard, rate, int16_t(1)}) put16(out, v);
    out.push_back(2);  // D
    out.push_back(9);  // E
    out.push_back(static_cast<uint8_t>(flagF));
    for (int16_t v : g) put16(out, v);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    return out;
}

TEST(ListItemsJobs, ImageStreamsAndNormalises)
{
    // Each value here is within its range and the name has only accepted characters, so reading
    // changes nothing and the same bytes can be expected back.
    const Bytes good = imageBytes(3, 1, 50, 1, {100, 1, 2, 3, -4, 5, 6, 7, -8}, "Logo 2_a-b");
    CListItemImage proto(-1, 999);
    std::unique_ptr<CListItem> item(proto.create());
    EXPECT_EQ(listitemcheck::streamIn(*item, good), good.size());
    EXPECT_EQ(item->getChangeCount(), 1u);
    listitemcheck::expectStream(*item, good);
    listitemcheck::expectShortInputSafe(proto, good);

    struct Case {
        const char* name;
        Bytes in;
        std::function<void(const CListItemImage&)> check;
    } cases[] = {
        {"rate 0", imageBytes(0, 1, 0, 0, {}, ""), [](const CListItemImage& i) { EXPECT_EQ(i.mRate, 60); }},
        {"standard 7", imageBytes(0, 7, 50, 0, {}, ""),
         [](const CListItemImage& i) { EXPECT_EQ(i.mVideoStandard, 2); }},
        {"flag 2, B 4", imageBytes(4, 0, 50, 2, {}, ""),
         [](const CListItemImage& i) {
             // Out-of-range values fall back to 0 here and are not clamped to the nearest valid
             // one.
             EXPECT_EQ(i.mFlagF, 0);
             EXPECT_EQ(i.mValueB, 0);
         }},
        {"clamps", imageBytes(0, 0, 50, 0, {100, 120, -5, 50, -150, 150, 0, 101, -9}, ""),
         [](const CListItemImage& i) {
             // The first value, 100, is the bound for the next seven: 120 becomes 100 and -150
             // becomes -100. The third value has 0 as its lower limit, so -5 becomes 0. The last
             // value is outside the rule and keeps -9.
             EXPECT_EQ(i.mG, (std::array<int16_t, 9>{100, 100, 0, 50, -100, 100, 0, 100, -9}));
         }},
        {"negative bound", imageBytes(0, 0, 50, 0, {-10, 5, 0, -20, 3, -3, 0, 0, 0}, ""),
         [](const CListItemImage& i) {
             // With a bound of -10, values 1 to 7 all end at -10, even the -20 that lies below it;
             // the last again stays as it was.
             EXPECT_EQ(i.mG, (std::array<int16_t, 9>{-10, -10, -10, -10, -10, -10, -10, -10, 0}));
         }},
        {"name cut", imageBytes(0, 0, 50, 0, {}, "Studio1+abc"),
         [](const CListItemImage& i) { EXPECT_EQ(i.getName(), "Studio1"); }},
        {"name starts badly", imageBytes(0, 0, 50, 0, {}, "+abc"),
         [](const CListItemImage& i) { EXPECT_EQ(i.getName(), ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CListItemImage image;
        // The count covers the whole input even where the name is cut, so a reader of several
        // items would stay in step.
        ASSERT_EQ(listitemcheck::streamIn(image, c.in), c.in.size());
        c.check(image);
    }
}

TEST(ListItemsJobs, ImageCreateResetAppendAndCompare)
{
    CListItemImage proto(2, 50);
    EXPECT_EQ(proto.mValueD, 0);
    // The rate decides D: 50 gives 0 and 60 gives 3.
    EXPECT_EQ(CListItemImage(1, 60).mValueD, 3);
    // create() passes on the prototype's standard and rate, which the factory-style use of a
    // prototype relies on.
    std::unique_ptr<CListItemImage> made(static_cast<CListItemImage*>(proto.create()));
    EXPECT_EQ(made->mVideoStandard, 2);
    EXPECT_EQ(made->mRate, 50);

    CListItemImage a;
    a.mG[0] = 30000;
    a.mG[1] = 5;
    a.setName("x");
    CListItemImage b;
    b.copyFrom(a);
    // Only a is normalised after the copy, and the two must still compare equal.
    a.normalise();
    EXPECT_TRUE(b.isSameAs(a));
    b.setName("other");
    EXPECT_TRUE(b.isSameAs(a));  // names are not compared
    // G is added value by value: 30000 + 30000 would be 60000, which does not fit, so the sum
    // stops at 32767.
    b.append(&a);
    EXPECT_EQ(b.mG[0], INT16_MAX);  // kept within 16 bits
    EXPECT_FALSE(b.isSameAs(a));
    // A null source is accepted.
    b.append(nullptr);
    b.reset();
    EXPECT_EQ(b.mVideoStandard, -1);
    EXPECT_EQ(b.mRate, 999);
    EXPECT_EQ(b.getName(), "");
}

// Builds a job stream: six 32-bit values, 16-bit E, the description, the progress as float bits, H
// and the texts I, J and K, each text ending in a NUL. Item number 12, kind 1 and rate 50 are
// fixed, so the case loop can check that repairs leave them alone.
Bytes jobBytes(uint32_t status, const std::string& description, float progress, const std::string& k,
               uint32_t bitsD = 7)
{
    Bytes out;
    for (uint32_t v : {12u, 1u, status, 1u, 50u, bitsD}) put32(out, v);
    put16(out, 3);  // E
    out.insert(out.end(), description.begin(), description.end());
    out.push_back(0);
    uint32_t bits;
    // Copies the bit pattern, so NaN passes unchanged too; 50.5 goes out as 42 4A 00 00.
    std::memcpy(&bits, &progress, 4);
    put32(out, bits);
    put32(out, 8);  // H
    out.insert(out.end(), {'I', 0, 'J', 0});
    out.insert(out.end(), k.begin(), k.end());
    out.push_back(0);
    return out;
}

TEST(ListItemsJobs, EssenceJobStreamsAndNormalises)
{
    const Bytes good = jobBytes(403, "Clip 1", 50.5f, "K");
    CEssenceJob job;
    EXPECT_EQ(listitemcheck::streamIn(job, good), good.size());
    EXPECT_EQ(job.mStatus, 403);
    EXPECT_EQ(job.mBitsD, 3u);  // 7: only the low two bits
    EXPECT_EQ(job.getChangeCount(), 1u);
    {
        testsupport::StdoutCapture quiet;  // the refusal of one byte less room prints
        // The expected bytes carry 3 for D, since the 7 that was read has already lost its upper
        // bit.
        listitemcheck::expectStream(job, jobBytes(403, "Clip 1", 50.5f, "K", 3));
    }
    listitemcheck::expectShortInputSafe(job, good);

    struct Case {
        const char* name;
        Bytes in;
        std::function<void(const CEssenceJob&)> check;
    } cases[] = {
        {"402", jobBytes(402, "a", 0, ""), [](const CEssenceJob& j) { EXPECT_EQ(j.mStatus, 0); }},
        {"empty description", jobBytes(200, "", 0, ""),
         [](const CEssenceJob& j) { EXPECT_EQ(j.getDescription(), "---"); }},
        {"bad description", jobBytes(200, "#1", 0, ""),
         [](const CEssenceJob& j) { EXPECT_EQ(j.getDescription(), ""); }},
        {"150.5 %", jobBytes(200, "a", 150.5f, ""), [](const CEssenceJob& j) { EXPECT_EQ(j.mProgress, 100.0f); }},
        {"-3 %", jobBytes(200, "a", -3.0f, ""), [](const CEssenceJob& j) { EXPECT_EQ(j.mProgress, 0.0f); }},
        {"NaN %", jobBytes(200, "a", std::nanf(""), ""),
         [](const CEssenceJob& j) { EXPECT_EQ(j.mProgress, 0.0f); }},
    };
    // Status 402 becomes 0 while 403 above is kept. An empty description turns into "---", but one
    // that starts with a bad character is left empty. Progress is held within 0 to 100, and NaN,
    // which compares false with any limit, must come out as 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEssenceJob j;
        ASSERT_EQ(listitemcheck::streamIn(j, c.in), c.in.size());
        c.check(j);
        EXPECT_EQ(j.mItemNumber, 12);
        EXPECT_EQ(j.mJobKind, 1);
        EXPECT_EQ(j.mRate, 50);
    }

    CEssenceJob fresh;
    // The room has the full size; only the length passed below is one byte short.
    Bytes room(fresh.getStreamSize());
    testsupport::StdoutCapture capture;
    EXPECT_EQ(fresh.streamDataOut(room.data(), static_cast<uint32_t>(room.size() - 1)), 0u);
    EXPECT_EQ(capture.text(), "CEssenceJob::streamDataOut: output buffer too small!\n");
}

TEST(ListItemsJobs, FileOpsJob)
{
    CFileOpsJob job;
    job.mFileKind = 3;
    job.mAction = 1;
    job.mValueF = 0x01020304;
    job.mValueG = 5;
    job.mValueI = 6;
    job.setText("a.xml");
    // 32 bytes of numbers, five characters and the NUL.
    EXPECT_EQ(job.getStreamSize(), 38u);
    // Fields that the test does not set are expected as zeros.
    const Bytes expected = {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4,
                            0, 5, 0, 0, 0, 0, 0, 6, 'a', '.', 'x', 'm', 'l', 0};
    // Runs before the capture starts, so that the text checked below comes from expectStream
    // alone. It reads into items made by create(), so job keeps its values.
    listitemcheck::expectShortInputSafe(job, expected);
    testsupport::StdoutCapture capture;
    listitemcheck::expectStream(job, expected);  // includes the refusal of 37 bytes of room
    EXPECT_EQ(capture.text(), "CFileOpsJob::streamDataOut: output buffer too small!\n");
    CFileOpsJob fresh;
    // A new job does not start from zeros: these defaults differ from the values set above.
    EXPECT_EQ(fresh.mFileKind, 19u);
    EXPECT_EQ(fresh.mAction, 2u);
}

}  // namespace
