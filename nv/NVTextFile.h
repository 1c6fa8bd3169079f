// The NV text format: tab-separated lines framed into sections.
//
//   HEADER<TAB>SOLVANE<TAB><name>          SECTION<TAB><tag><TAB>"<description>"
//   <version>                              1
//                                          <BEGIN>
//                                          ... the owner's lines, sections ...
//                                          <END>
//
// Every operation reports through the stream's state: a format error sets
// the fail state and nothing else; the caller tests the stream afterwards.
// Writers do nothing on a stream that is not good, readers nothing on a
// failed one (at the end of the text a reader fails: what it expects is
// missing).
// The copy/swap operations wrap an object's own text writer and reader with
// that framing and print a report when they fail.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <istream>
#include <ostream>
#include <string>

struct TextHeader {
    std::string product;
    std::string name;
    uint16_t version = 0;
};

struct TextSection {
    std::string tag;
    std::string description;
    uint32_t peek = 0;  // 1: read the next section's identity without consuming it
};

// The text state of an object that copy/swap saves and loads. The four
// values are set from the copy/swap item before each call; their meaning is
// the owner's.
class CTextStateIface {
public:
    virtual ~CTextStateIface() = default;
    virtual void writeText(std::ostream& out) = 0;
    // true when the state was read.
    virtual bool readText(std::istream& in) = 0;

    // The section that holds the state; null while none was set.
    const TextSection* mSection = nullptr;
    uint16_t mValueA = 0;
    uint32_t mValueB = 0;
    uint16_t mValueC = 0;
    uint16_t mValueD = 0;
};

struct CopySwapItem {
    CTextStateIface* iface = nullptr;
    uint16_t valueA = 0;
    uint32_t valueB = 0;
    uint16_t valueC = 0;
    uint16_t valueD = 0;
};

// Longest line findTextLine reads in one piece (longer lines are searched
// piece by piece, so a needle is still found anywhere in them).
constexpr size_t kTextLineMax = 511;

std::ostream& writeTextHeader(std::ostream& out, const TextHeader& header);
// Four words ("HEADER", product, name, version); nothing is compared here. A
// header line that ends after the product has an empty name. A version that
// is not a decimal number up to 65535 sets the fail state.
std::istream& readTextHeader(std::istream& in, TextHeader& header);
std::ostream& writeTextSectionBegin(std::ostream& out, const TextSection& section);
// Normal mode: fails unless the keyword is "SECTION" and "<BEGIN>" follows.
// Peek mode: on success the stream goes back to where it was; the error
// state is cleared in every case.
std::istream& readTextSectionBegin(std::istream& in, TextSection& section);
std::ostream& writeTextSectionEnd(std::ostream& out);
// Fails unless the next word is exactly "<END>".
std::istream& readTextSectionEnd(std::istream& in);
// A double quote inside the text would end it early on reading; it is
// written as an apostrophe.
std::ostream& writeQuotedText(std::ostream& out, const std::string& text);
// Fails (text empty) unless the next non-blank character is a double quote
// and a closing one follows.
std::istream& readQuotedText(std::istream& in, std::string& text);
// The start of the first line from the current position that contains the
// needle; -1 when there is none. The stream stays where it was (error state
// cleared at the end of the stream).
std::streampos findTextLine(std::istream& in, const std::string& needle);
// From the enclosing section's header, to the start of the first line with
// the identity's tag (and its description, when that is not empty); fails
// (just after the enclosing header) when there is none.
std::istream& findTextSection(std::istream& in, const TextSection& identity);
// To just after the "<END>" that closes the section at the current
// position, nested sections included; fails when the section never closes.
std::istream& skipTextSection(std::istream& in);

std::ostream& copySwapSave(std::ostream& out, const CopySwapItem& item);
std::istream& copySwapLoad(std::istream& in, const CopySwapItem& item);
std::ostream& copySwapParamsOnlySave(std::ostream& out, const CopySwapItem& item);
std::istream& copySwapParamsOnly(std::istream& in, const CopySwapItem& item);
