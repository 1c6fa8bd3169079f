// Shared pieces of the list item classes: bounded texts in item streams and
// the number and text elements of the items' XML forms.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"
#include "nv/NVXmlDoc.h"

namespace listitem {

// The longest text an item keeps: the item fits a list-data message
// whatever a panel or a file sends.
constexpr uint32_t kMaxText = 4095;

// The text at the reader up to its NUL, or the rest of the bytes when there
// is no NUL; kept to kMaxText characters. Answers whether the NUL was there.
inline bool readText(CPayloadReader& in, std::string& text)
{
    bool terminated = false;
    const uint32_t length = in.textLength(terminated);
    text.assign(reinterpret_cast<const char*>(in.position()), length < kMaxText ? length : kMaxText);
    in.skip(length + (terminated ? 1 : 0));
    return terminated;
}

// The characters and one NUL.
inline void putText(uint8_t*& cursor, const std::string& text)
{
    std::memcpy(cursor, text.c_str(), text.size() + 1);
    cursor += text.size() + 1;
}

inline uint32_t textSize(const std::string& text) { return static_cast<uint32_t>(text.size() + 1); }

// A text as an item stores it: up to its first NUL and at most kMaxText.
inline std::string boundedText(const char* text)
{
    uint32_t length = 0;
    while (text != nullptr && length < kMaxText && text[length] != '\0') {
        ++length;
    }
    return std::string(text != nullptr ? text : "", length);
}
inline std::string boundedText(const std::string& text) { return boundedText(text.c_str()); }

// <tag>decimal</tag> under the node; a failure prints
// "error writing SimpleParamXML - <tag>".
void writeNumber(CNVXmlNodeRef node, const char* tag, int64_t value);
// The element's decimal text when it is there and reads as a whole number
// from min to max (blanks around it allowed); false leaves value alone.
bool readNumber(CNVXmlNodeRef node, const char* tag, int64_t min, int64_t max, int64_t& value);

template <typename T>
bool readNumberAs(CNVXmlNodeRef node, const char* tag, T& value)
{
    int64_t read = 0;
    constexpr int64_t kMin = static_cast<T>(-1) < 0 ? -(int64_t(1) << (8 * sizeof(T) - 1)) : 0;
    constexpr int64_t kMax = static_cast<T>(-1) < 0 ? (int64_t(1) << (8 * sizeof(T) - 1)) - 1
                                                    : static_cast<int64_t>((uint64_t(1) << (8 * sizeof(T))) - 1);
    if (!readNumber(node, tag, kMin, kMax, read)) {
        return false;
    }
    value = static_cast<T>(read);
    return true;
}

// A flag element: 0 or 1 written; any whole number of a byte read, non-zero
// true.
inline bool readFlag(CNVXmlNodeRef node, const char* tag, bool& value)
{
    int64_t read = 0;
    if (!readNumber(node, tag, 0, 255, read)) {
        return false;
    }
    value = read != 0;
    return true;
}

// <tag>text</tag> through the simple text element writer (it reports its
// own failure).
void writeText(CNVXmlNodeRef node, const char* tag, const std::string& text);
// The element's text, empty when it is missing; kept to kMaxText.
std::string readText(CNVXmlNodeRef node, const char* tag);

}  // namespace listitem
