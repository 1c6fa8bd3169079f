// Checks shared by the list item tests: byte-exact streams, round trips and
// reads of short input from buffers of exactly their length (so that
// AddressSanitizer sees any read past them).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "nv/ListItem.h"
#include "nv/NVXmlDoc.h"

namespace listitemcheck {

using Bytes = std::vector<uint8_t>;

inline Bytes streamOut(CListItem& item)
{
    Bytes out(item.getStreamSize());
    const uint32_t written = item.streamDataOut(out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_EQ(written, out.size());
    out.resize(written);
    return out;
}

// Reads bytes from a heap block of exactly their size.
inline uint32_t streamIn(CListItem& item, const Bytes& bytes)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    if (!bytes.empty()) {
        std::memcpy(exact.get(), bytes.data(), bytes.size());
    }
    return item.streamDataIn(exact.get(), static_cast<uint32_t>(bytes.size()));
}

// item streams out as expected; a fresh item of its class reads those bytes
// back and streams out the same.
inline void expectStream(CListItem& item, const Bytes& expected)
{
    EXPECT_EQ(item.getStreamSize(), expected.size());
    EXPECT_EQ(streamOut(item), expected);
    std::unique_ptr<CListItem> back(item.create());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(streamIn(*back, expected), expected.size());
    EXPECT_EQ(streamOut(*back), expected);
    // Room one byte short is refused.
    if (!expected.empty()) {
        Bytes room(expected.size() - 1 + 1);
        EXPECT_EQ(item.streamDataOut(room.data(), static_cast<uint32_t>(expected.size() - 1)), 0u);
    }
}

// Every prefix of a full stream: a reader refuses it (0) or takes no more
// than it was given.
inline void expectShortInputSafe(CListItem& prototype, const Bytes& full)
{
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        std::unique_ptr<CListItem> item(prototype.create());
        const uint32_t taken = streamIn(*item, Bytes(full.begin(), full.begin() + length));
        EXPECT_LE(taken, length);
        if (taken != 0) {
            // Whatever was read streams out whole.
            Bytes out(item->getStreamSize());
            EXPECT_EQ(item->streamDataOut(out.data(), static_cast<uint32_t>(out.size())), out.size());
        }
    }
}

// One item of a stream table: how to make it and the bytes it streams.
struct StreamCase {
    const char* name;
    std::function<CListItem*()> make;
    Bytes bytes;
};

// Every case streams byte-exact and reads each prefix of its bytes safely.
template <size_t N>
void expectStreamCases(const StreamCase (&cases)[N])
{
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CListItem> item(c.make());
        expectStream(*item, c.bytes);
        expectShortInputSafe(*item, c.bytes);
    }
}

// A fresh "Item" element under a new document's root.
inline CNVXmlNodeRef freshItemNode()
{
    CNVXmlDoc::instance().newDocument("Test");
    return CNVXmlNodeRef(CNVXmlDoc::instance().getRoot().node().append_child("Item"));
}

// The names of the node's child elements in order.
inline std::vector<std::string> childNames(CNVXmlNodeRef node)
{
    std::vector<std::string> names;
    for (pugi::xml_node child : node.node().children()) {
        names.push_back(child.name());
    }
    return names;
}

inline std::string childText(CNVXmlNodeRef node, const char* name)
{
    return node.node().child(name).text().get();
}

}  // namespace listitemcheck
