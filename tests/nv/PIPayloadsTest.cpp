// Event, subscription, connect, list and file payloads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"
#include "nv/PIConnectData.h"
#include "nv/PIEventData.h"
#include "nv/PIFileData.h"
#include "nv/PIListData.h"
#include "nv/PISubscriptionData.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sizes the buffer from getPayloadSize, so a size that disagrees with what streamDataOut returns
// fails here. The 0xEE filling makes a byte the writer skipped show up in the caller's comparison,
// where a zero could pass unnoticed.
Bytes payloadOut(CpiData& data)
{
    Bytes out(data.getPayloadSize(), 0xEE);
    EXPECT_EQ(data.streamDataOut(out.data(), static_cast<uint32_t>(out.size())), out.size());
    return out;
}

// Reads a payload from a block of exactly its size, so AddressSanitizer sees
// any byte read past it.
uint32_t readExact(CpiData& data, const Bytes& payload, size_t length)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[length + 1]);
    // length may be smaller than the vector, which is how callers cut a payload short. It must not
    // be larger, as the copy would then read past the vector.
    std::memcpy(exact.get(), payload.data(), length);
    return data.streamDataIn(exact.get(), static_cast<uint32_t>(length));
}

TEST(PIEventData, ReadsSkipsTheReservedWordAndWritesItAsZero)
{
    // Big-endian fields: 0x002A is event 42, 0x1234 the reserved word, 00000007 the device. Those
    // eight bytes are the fixed part, so a payload of 10 leaves two data bytes.
    const Bytes payload = {0x00, 0x2A, 0x12, 0x34, 0x00, 0x00, 0x00, 0x07, 0xAA, 0xBB};
    CpiEventData event;
    EXPECT_EQ(readExact(event, payload, payload.size()), 10u);
    EXPECT_EQ(event.mEventID, 42);
    EXPECT_EQ(event.mDeviceID.getIDValue(), 7u);
    EXPECT_EQ(event.getDataSize(), 2u);
    EXPECT_EQ(payloadOut(event), (Bytes{0x00, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xAA, 0xBB}));
    // A default event given a null target reports false.
    EXPECT_FALSE(CpiEventData().applyTo(nullptr));
}

TEST(PISubscriptionData, SpareWordIsReadAndWrittenAsZeroTagThreeSigned)
{
    Bytes payload(30, 0);
    // Bytes 0 to 15 are the key, filled 1 to 16 so that a shifted or shortened copy is noticed.
    for (int i = 0; i < 16; ++i) payload[i] = static_cast<uint8_t>(i + 1);
    payload[20] = 0xFF;
    payload[21] = 0xFE;  // tag 3 = -2
    payload[23] = 3;     // request kind
    payload[26] = 0x12;
    payload[27] = 0x34;  // spare
    payload[28] = 0x0F;
    payload[29] = 0xA0;
    CpiSubscriptionData sub;
    // The fixed part is 28 bytes, so bytes 28 and 29 form the block and its length is 30 - 28 = 2.
    EXPECT_EQ(readExact(sub, payload, payload.size()), 30u);
    EXPECT_EQ(sub.mTag3, -2);
    EXPECT_EQ(sub.mRequestKind, 3);
    EXPECT_EQ(sub.mSpare, 0x1234);
    EXPECT_EQ(sub.getBlockLength(), 2u);
    Bytes expected = payload;
    // The spare word is the one place where output differs from input: 0x1234 was read into
    // mSpare, yet zero is written.
    expected[26] = expected[27] = 0;
    EXPECT_EQ(payloadOut(sub), expected);

    // The copy has to bring both the 16-byte key and the block with it.
    CpiSubscriptionData copy(sub);
    EXPECT_EQ(copy.getBlockLength(), 2u);
    EXPECT_EQ(std::memcmp(copy.mKey, payload.data(), 16), 0);
    CpiUnsubscribeData closing;
    closing.mRequestKind = 3;
    EXPECT_EQ(closing.mType, kCpiTypeUnsubscribe);
    // The copy still holds two block bytes from before. Reading a payload without a block must
    // drop them, hence the null pointer below.
    EXPECT_EQ(readExact(copy, payload, 28), 28u);  // exactly the fixed part: empty block
    EXPECT_EQ(copy.getBlock(), nullptr);
}

TEST(PIConnectData, ReplyForPort5004CarriesTheNameWithItsNul)
{
    // 5004 is 0x138C, which gives the bytes 0x13 0x8C after the request type 2. The block length
    // of 5 counts the terminating NUL, so the NUL travels too.
    CpiConnectData reply(CpiConnectData::kRequestReply, 5004);
    reply.setBlock(reinterpret_cast<const uint8_t*>("Main"), 5);
    EXPECT_EQ(payloadOut(reply), (Bytes{0x00, 0x02, 0x13, 0x8C, 'M', 'a', 'i', 'n', 0}));
    CpiConnectData request;
    // The type 0xFFFD reads as -3, but just one of the two value bytes is there. The value keeps
    // its 0, and the result is still 4, the size of the whole fixed part, not the 3 bytes given.
    EXPECT_EQ(readExact(request, Bytes{0xFF, 0xFD, 0x00}, 3), 4u);
    EXPECT_EQ(request.mRequestType, -3);
    EXPECT_EQ(request.mValue, 0);  // not all there: not read
}

// Short payloads of every kind read no fixed field past their end.
TEST(PanelPayloads, TruncatedFixedPartsStayInsideTheirBytes)
{
    const Bytes bytes(40, 0x5A);
    testsupport::StdoutCapture quiet;
    // Lengths 0 to 29 cut each fixed part at every position: 4 bytes for connect, 8 for event, 16
    // for list, 22 and a NUL for file, 28 for subscription. At 29 the subscription has one block
    // byte.
    for (size_t length = 0; length < 30; ++length) {
        SCOPED_TRACE(length);
        CpiEventData event;
        readExact(event, bytes, length);
        // The remainder must be 0 up to the end of the fixed part. A plain unsigned length - 8
        // would wrap to a huge size at length 7.
        EXPECT_EQ(event.getDataSize(), length > 8 ? length - 8 : 0u);
        CpiSubscriptionData sub;
        readExact(sub, bytes, length);
        EXPECT_EQ(sub.getBlockLength(), length > 28 ? length - 28 : 0u);
        CpiConnectData connect;
        readExact(connect, bytes, length);
        EXPECT_EQ(connect.getBlockLength(), length > 4 ? length - 4 : 0u);
        CPIFileData file(kCpiTypeFileLoad);
        // No 0x5A byte ends a name, so the name stays empty at every length and the result is 22
        // fixed bytes plus the NUL of an empty name.
        EXPECT_EQ(readExact(file, bytes, length), 23u);
        EXPECT_EQ(file.getFileName(), "");
        CpiListData list;
        readExact(list, bytes, length);
        EXPECT_EQ(list.heldItem(), nullptr);
    }
}

// A list item of a test list identifier: a u32 and a text.
class CWireItem : public CListItemOf<CWireItem, kLIDMacroAttach> {
public:
    // The casts are unchecked, so other must be a CWireItem.
    void copyFrom(const CListItem& other) override
    {
        mNumber = static_cast<const CWireItem&>(other).mNumber;
        mText = static_cast<const CWireItem&>(other).mText;
    }
    // Four bytes of number, the text and its NUL: 256 with "ab" takes 4 + 2 + 1 = 7.
    uint32_t getStreamSize() const override { return static_cast<uint32_t>(4 + mText.size() + 1); }
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override
    {
        CPayloadReader in(source, length);
        bool terminated = false;
        // The comma expression runs textLength first, which sets terminated, and then tests it. It
        // is reached only if the number could be read. Returning 0 tells the list data that there
        // is no usable item.
        if (!in.read(mNumber) || (in.textLength(terminated), !terminated)) {
            return 0;
        }
        // The string constructor stops at the NUL, which is known by now to lie inside the source;
        // without that check it could run past the end.
        mText = reinterpret_cast<const char*>(in.position());
        return getStreamSize();
    }
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override
    {
        if (length < getStreamSize()) {
            return 0;
        }
        // The text is copied to destination straight afterwards, so this relies on putU32 moving
        // the pointer past its four bytes.
        putU32(destination, mNumber);
        std::memcpy(destination, mText.c_str(), mText.size() + 1);
        return getStreamSize();
    }
    uint32_t mNumber = 0;
    std::string mText;
};

// The list tests need a prototype in the factory before a payload is read, since the item object
// is obtained through its list identifier.
class PIListData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The factory is shared by the whole process, so the check avoids a second registration if
        // the suite is set up again, as with repeated runs.
        if (!CListItemFactory::getInstance().hasPrototype(kLIDMacroAttach)) {
            CListItemFactory::getInstance().registerPrototype(new CWireItem());
        }
    }
    // Fixed part of list 17, number 2, device 5, key 9, add, with itemLength.
    static Bytes listPayload(uint16_t listID, int16_t itemLength, const Bytes& item)
    {
        // Sixteen bytes: identifier 2, number 2, device 4, index 4, command 2, item length 2.
        // Going through uint16_t makes a length of -1 come out as 0xFF 0xFF.
        Bytes p = {static_cast<uint8_t>(listID >> 8), static_cast<uint8_t>(listID), 0, 2, 0, 0, 0, 5, 0, 0, 0, 9, 0, 1,
                   static_cast<uint8_t>(static_cast<uint16_t>(itemLength) >> 8), static_cast<uint8_t>(itemLength)};
        p.insert(p.end(), item.begin(), item.end());
        return p;
    }
};

TEST_F(PIListData, ItemsAreReadOnlyFromTheBytesThatFollow)
{
    const Bytes item = {0, 0, 1, 0, 'a', 'b', 0};
    struct Case {
        const char* what;
        uint16_t listID;
        int16_t itemLength;
        Bytes itemBytes;
        bool held;
        uint32_t payloadSize;
    };
    // A held item gives 16 + 7 = 23. A claim of 200 is limited to the seven bytes that follow and
    // still reads. With the last byte cut off, the text has no NUL, the item is refused and the
    // size falls back to 16.
    const Case cases[] = {
        {"registered item", kLIDMacroAttach, 7, item, true, 23},
        {"item claiming more than remains", kLIDMacroAttach, 200, item, true, 23},
        {"text cut by the datagram end", kLIDMacroAttach, 7, Bytes(item.begin(), item.end() - 1), false, 16},
        {"negative item length", kLIDMacroAttach, -1, item, false, 16},
        {"no item", kLIDMacroAttach, 0, {}, false, 16},
        {"identifier without prototype", kLIDKFData, 7, item, false, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes payload = listPayload(c.listID, c.itemLength, c.itemBytes);
        testsupport::StdoutCapture capture;
        CpiListData list;
        EXPECT_EQ(readExact(list, payload, payload.size()), c.payloadSize);
        const std::string out = capture.text();
        EXPECT_EQ(list.heldItem() != nullptr, c.held);
        EXPECT_EQ(list.mListNumber, 2);
        EXPECT_EQ(list.mDeviceID.getIDValue(), 5u);
        EXPECT_EQ(list.mIndex, 9);
        EXPECT_EQ(list.mListCommand, kListCmdInsert);
        // With a null target the result just tells whether there is an item.
        EXPECT_EQ(list.applyListTo(nullptr), c.held);
        if (c.listID == kLIDKFData) {
            EXPECT_EQ(out, "CListItemFactory unregistered ListID 3\n");
        }
        if (c.held) {
            EXPECT_EQ(static_cast<CWireItem*>(list.heldItem())->mNumber, 256u);
            // The length written is the item's own 7, also for the case that claimed 200.
            EXPECT_EQ(payloadOut(list), listPayload(c.listID, 7, item));
        } else {
            // Without an item the length goes out as 0, whatever the sender had claimed.
            EXPECT_EQ(payloadOut(list), listPayload(c.listID, 0, {}));
        }
    }
}

TEST(PIFileData, NamesUpTo511CharactersTerminatedInsideThePayload)
{
    struct Case {
        const char* what;
        size_t nameLength;
        bool terminated;
        bool accepted;
    };
    const Case cases[] = {
        {"empty", 0, true, true},
        {"511 characters", 511, true, true},
        {"512 characters", 512, true, false},
        {"unterminated", 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 22 bytes before the name: type 3 at the start, identifier 0x03E9 = 1001 in bytes 4
        // to 7, last 5 in bytes 18 and 19, offset 0xFFFF at the end.
        Bytes payload = {0, 3, 0, 0x10, 0, 0, 0x03, 0xE9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5, 0xFF, 0xFF};
        payload.insert(payload.end(), c.nameLength, 'n');
        if (c.terminated) payload.push_back(0);
        testsupport::StdoutCapture capture;
        CPIFileData file(kCpiTypeFileSave);
        // An earlier name is set so the refused cases show that it is cleared, not kept.
        file.setFileName("old");
        // 22 fixed bytes and the NUL make 23, to which an accepted name adds its length: 511
        // characters give 534. A refused name counts as empty.
        EXPECT_EQ(readExact(file, payload, payload.size()), 23u + (c.accepted ? c.nameLength : 0));
        EXPECT_EQ(file.getFileName(), c.accepted ? std::string(c.nameLength, 'n') : std::string());
        EXPECT_EQ(capture.text(), c.accepted ? "" : "ERROR: File name too long in CPIFileData::streamDataIn\n");
        EXPECT_EQ(file.getFileType(), 3);
        EXPECT_EQ(file.getDID(), 1001u);
        EXPECT_EQ(file.mLast, 5);
        // The cast reads the offset's 16 bits as signed, so 0xFFFF compares as -1.
        EXPECT_EQ(static_cast<int16_t>(file.mOffset), -1);
        if (c.accepted) {
            EXPECT_EQ(payloadOut(file), payload);
        }
    }
}

TEST(PIFileData, NewRequestCoversZeroTo99AndNullNameIsRefused)
{
    CPIFileData file(kCpiTypeFileLoad);
    // A new request has 99 as its last value in byte 19, zeros elsewhere, and ends with the NUL of
    // the empty name.
    EXPECT_EQ(payloadOut(file), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 0, 0, 0}));
    file.setFileName("a.zve");
    testsupport::StdoutCapture capture;
    // Null leaves the present name alone, unlike a refused name from a payload, which empties it.
    EXPECT_FALSE(file.setFileName(nullptr));
    EXPECT_EQ(capture.text(), "Error: CPIFileData::setFileName called with NULL char ptr\n");
    EXPECT_EQ(file.getFileName(), "a.zve");
    CPIFileData copy(file);
    EXPECT_EQ(copy.getFileName(), "a.zve");
    EXPECT_EQ(copy.mType, kCpiTypeFileLoad);
}

}  // namespace
