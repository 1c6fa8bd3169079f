// The HTML document writer of the web pages, the query-string form parser
// and small text helpers.
//
// Each thread has at most one current document; every writing operation
// works on it and does nothing when there is none or its error code is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct HTML_DOCUMENT {
    size_t mCapacity;
    size_t mGrowth;
    size_t mLength;
    int mError;    // 0, or 12 when memory ran out
    char* mText;   // NUL-terminated after the last byte written
};

constexpr int kHtmlNoMemory = 12;
constexpr size_t kHtmlDefaultSize = 4096;

// Starts the thread's document (0 means 4096 for either size) with
// "<HTML>" and "<HEAD>"; null when memory ran out.
HTML_DOCUMENT* htmlBegin(size_t capacity, size_t growth);
// Adds "</BODY>" and "</HTML>", ends the document and answers its text
// (malloc'd, the caller's), or null after an error.
char* htmlEnd();
// Ends the document and answers its text without adding anything.
char* htmlTake();
HTML_DOCUMENT* htmlCurrent();

void htmlWrite(const char* bytes, size_t count);
// Formatted pieces are cut at 2047 characters.
void htmlPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The formatted tag with "/" after its "<": "<TD>" closes TD.
void htmlCloseTag(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The tag without its closing ">" (or ">\n"), then each attribute format
// with its one argument, then the closing part; the list ends with null.
// Text values of quoted attributes are escaped.
void htmlOpenTag(const char* tag, ...);
// Formatted text, escaped.
void htmlText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The bytes with the characters " & < > as entities.
void htmlEscape(const char* bytes, size_t count);
// The tag raw, then the formatted text escaped.
void htmlTagText(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The tag raw, the formatted text escaped and the closing tag.
void htmlElement(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "<HEAD>", the no-cache META tags, "</HEAD>" and "</HTML>".
void writeNoCacheTrailer();

// Escapes text into out (size bytes, always terminated); an entity that
// would not fit is left out whole. Answers the length written.
size_t htmlEscapeTo(const char* text, char* out, size_t size);

// Attribute formats for htmlOpenTag.
extern const char kAttrRows[];         // rows="%s"
extern const char kAttrColsList[];     // cols="%s" (frameset)
extern const char kAttrFrameBorder[];
extern const char kAttrScrolling[];
extern const char kAttrSrc[];
extern const char kAttrName[];
extern const char kAttrHref[];
extern const char kAttrBackground[];
extern const char kAttrHttpEquiv[];
extern const char kAttrContent[];
extern const char kAttrAction[];
extern const char kAttrMethod[];
extern const char kAttrType[];
extern const char kAttrValue[];
extern const char kAttrFace[];
extern const char kAttrTarget[];       // bare text
extern const char kAttrAlign[];
extern const char kAttrWidth[];        // decimal
extern const char kAttrBorder[];
extern const char kAttrCellSpacing[];
extern const char kAttrCellPadding[];
extern const char kAttrCols[];
extern const char kAttrSize[];
extern const char kAttrMaxLength[];
extern const char kAttrBgColor[];      // #RRGGBB
extern const char kAttrColor[];

// A row of a query field table; the table ends with a null pattern.
// Patterns: "name", "*name" (may be empty: nothing is stored) or
// "name=value" (mConstant is stored as 32 bits at the offset on a match).
// Format "%s" copies the text (a value that does not fit the capacity,
// terminator included, is refused); other formats scan one int.
struct QUERY_FIELD {
    const char* mPattern;
    const char* mFormat;
    uint32_t mConstant;
    size_t mOffset;
    size_t mCapacity;
};

constexpr size_t kFormErrorSize = 512;
// 0, or 1 with the reason in errorText (kFormErrorSize bytes).
int parseFormFields(const QUERY_FIELD* table, void* record, const char* query, char* errorText);

// "1,000,001 Bytes".
std::string formatByteCount(uint64_t count);
