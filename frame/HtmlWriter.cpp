#include "frame/HtmlWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char kAttrRows[] = " rows=\"%s\"";
const char kAttrColsList[] = " cols=\"%s\"";
const char kAttrFrameBorder[] = " frameborder=\"%s\"";
const char kAttrScrolling[] = " scrolling=\"%s\"";
const char kAttrSrc[] = " SRC=\"%s\"";
const char kAttrName[] = " NAME=\"%s\"";
const char kAttrHref[] = " HREF=\"%s\"";
const char kAttrBackground[] = " BACKGROUND=\"%s\"";
const char kAttrHttpEquiv[] = " HTTP-EQUIV=\"%s\"";
const char kAttrContent[] = " CONTENT=\"%s\"";
const char kAttrAction[] = " ACTION=\"%s\"";
const char kAttrMethod[] = " METHOD=\"%s\"";
const char kAttrType[] = " TYPE=\"%s\"";
const char kAttrValue[] = " VALUE=\"%s\"";
const char kAttrFace[] = " face=\"%s\"";
const char kAttrTarget[] = " TARGET=%s";
const char kAttrAlign[] = " ALIGN=%s";
const char kAttrWidth[] = " WIDTH=%d";
const char kAttrBorder[] = " BORDER=%d";
const char kAttrCellSpacing[] = " CELLSPACING=%d";
const char kAttrCellPadding[] = " CELLPADDING=%d";
const char kAttrCols[] = " COLS=%d";
const char kAttrSize[] = " SIZE=%d";
const char kAttrMaxLength[] = " MAXLENGTH=%d";
const char kAttrBgColor[] = " BGCOLOR=#%06X";
const char kAttrColor[] = " COLOR=#%06X";

namespace {

constexpr size_t kPieceSize = 2048;  // formatted pieces: at most 2047 characters

thread_local HTML_DOCUMENT* tDocument = nullptr;

struct Entity {
    char c;
    const char* text;
};
const Entity kEntities[] = {{'"', "&quot;"}, {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}};

const char* entityOf(char c) {
    for (const Entity& e : kEntities)
        if (e.c == c) return e.text;
    return nullptr;
}

HTML_DOCUMENT* live() {
    HTML_DOCUMENT* d = tDocument;
    return d && d->mError == 0 ? d : nullptr;
}

void vwrite(bool escaped, const char* format, va_list args) {
    if (!live()) return;
    char piece[kPieceSize];
    int n = std::vsnprintf(piece, sizeof piece, format, args);
    if (n < 0) return;
    size_t len = static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1;
    if (escaped)
        htmlEscape(piece, len);
    else
        htmlWrite(piece, len);
}

void freeDocument(HTML_DOCUMENT* d) {
    if (!d) return;
    std::free(d->mText);
    std::free(d);
}

// Splits a tag into its text before the closing ">" and the closing part
// (">" or ">\n").
size_t tagBodyLength(const char* tag, const char** closing) {
    size_t n = std::strlen(tag);
    if (n >= 2 && tag[n - 2] == '>' && tag[n - 1] == '\n') {
        *closing = ">\n";
        return n - 2;
    }
    if (n >= 1 && tag[n - 1] == '>') {
        *closing = ">";
        return n - 1;
    }
    *closing = ">";
    return n;
}

// The conversion letter of an attribute format's one argument.
char conversionOf(const char* format) {
    const char* p = std::strchr(format, '%');
    if (!p) return 0;
    ++p;
    while (*p && std::strchr("-+ #0123456789.", *p)) ++p;
    return *p;
}

}  // namespace

HTML_DOCUMENT* htmlBegin(size_t capacity, size_t growth) {
    freeDocument(tDocument);
    tDocument = nullptr;
    HTML_DOCUMENT* d = static_cast<HTML_DOCUMENT*>(std::malloc(sizeof(HTML_DOCUMENT)));
    if (!d) return nullptr;
    d->mCapacity = capacity ? capacity : kHtmlDefaultSize;
    d->mGrowth = growth ? growth : kHtmlDefaultSize;
    d->mLength = 0;
    d->mError = 0;
    d->mText = static_cast<char*>(std::malloc(d->mCapacity));
    if (!d->mText) {
        std::free(d);
        return nullptr;
    }
    d->mText[0] = '\0';
    tDocument = d;
    htmlWrite("<HTML>", 6);
    htmlWrite("<HEAD>", 6);
    return tDocument && tDocument->mError == 0 ? tDocument : nullptr;
}

HTML_DOCUMENT* htmlCurrent() { return tDocument; }

char* htmlTake() {
    HTML_DOCUMENT* d = tDocument;
    tDocument = nullptr;
    if (!d) return nullptr;
    if (d->mError != 0) {
        freeDocument(d);
        return nullptr;
    }
    char* text = d->mText;
    if (char* trimmed = static_cast<char*>(std::realloc(text, d->mLength + 1))) text = trimmed;
    std::free(d);
    return text;
}

char* htmlEnd() {
    htmlWrite("</BODY>", 7);
    htmlWrite("</HTML>", 7);
    return htmlTake();
}

void htmlWrite(const char* bytes, size_t count) {
    HTML_DOCUMENT* d = live();
    if (!d || count == 0) return;
    if (d->mLength + 1 + count > d->mCapacity) {
        size_t wanted = d->mCapacity + d->mGrowth + count;
        char* grown = static_cast<char*>(std::realloc(d->mText, wanted));
        if (!grown) {
            std::free(d->mText);
            d->mText = nullptr;
            d->mError = kHtmlNoMemory;
            return;
        }
        d->mText = grown;
        d->mCapacity = wanted;
    }
    std::memcpy(d->mText + d->mLength, bytes, count);
    d->mLength += count;
    d->mText[d->mLength] = '\0';
}

void htmlPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vwrite(false, format, args);
    va_end(args);
}

void htmlText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vwrite(true, format, args);
    va_end(args);
}

void htmlCloseTag(const char* format, ...) {
    if (!live()) return;
    char piece[kPieceSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n <= 0) return;
    size_t len = static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1;
    if (piece[0] == '<') {
        htmlWrite("</", 2);
        htmlWrite(piece + 1, len - 1);
    } else {
        htmlWrite(piece, len);
    }
}

void htmlOpenTag(const char* tag, ...) {
    if (!live()) return;
    const char* closing;
    htmlWrite(tag, tagBodyLength(tag, &closing));
    va_list args;
    va_start(args, tag);
    while (const char* format = va_arg(args, const char*)) {
        char piece[kPieceSize];
        int n;
        if (conversionOf(format) == 's') {
            const char* value = va_arg(args, const char*);
            char escaped[kPieceSize];
            htmlEscapeTo(value ? value : "", escaped, sizeof escaped);
            n = std::snprintf(piece, sizeof piece, format, escaped);
        } else {
            int value = va_arg(args, int);
            char c = conversionOf(format);
            n = c == 'X' || c == 'x' || c == 'u'
                    ? std::snprintf(piece, sizeof piece, format, static_cast<unsigned>(value))
                    : std::snprintf(piece, sizeof piece, format, value);
        }
        if (n > 0) htmlWrite(piece, static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1);
    }
    va_end(args);
    htmlWrite(closing, std::strlen(closing));
}

void htmlEscape(const char* bytes, size_t count) {
    if (!live()) return;
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        const char* e = entityOf(bytes[i]);
        if (!e) continue;
        htmlWrite(bytes + start, i - start);
        htmlWrite(e, std::strlen(e));
        start = i + 1;
    }
    htmlWrite(bytes + start, count - start);
}

size_t htmlEscapeTo(const char* text, char* out, size_t size) {
    if (size == 0) return 0;
    size_t n = 0;
    for (const char* p = text; *p; ++p) {
        const char* e = entityOf(*p);
        size_t len = e ? std::strlen(e) : 1;
        if (n + len >= size) break;
        if (e)
            std::memcpy(out + n, e, len);
        else
            out[n] = *p;
        n += len;
    }
    out[n] = '\0';
    return n;
}

void htmlTagText(const char* tag, const char* format, ...) {
    if (!live()) return;
    htmlWrite(tag, std::strlen(tag));
    va_list args;
    va_start(args, format);
    vwrite(true, format, args);
    va_end(args);
}

void htmlElement(const char* tag, const char* format, ...) {
    if (!live()) return;
    htmlWrite(tag, std::strlen(tag));
    va_list args;
    va_start(args, format);
    vwrite(true, format, args);
    va_end(args);
    htmlCloseTag("%s", tag);
}

void writeNoCacheTrailer() {
    htmlPrintf("<HEAD>");
    htmlOpenTag("<META>", kAttrHttpEquiv, "Pragma", kAttrContent, "no-cache", nullptr);
    htmlOpenTag("<META>", kAttrHttpEquiv, "Expires", kAttrContent, "-1", nullptr);
    htmlCloseTag("<HEAD>");
    htmlCloseTag("<HTML>");
}

// ---- Query-string forms ----------------------------------------------------
namespace {

struct PAIR {
    char* mName;
    char* mValue;
    PAIR* mNext;
};

void freePairs(PAIR* p) {
    while (p) {
        PAIR* next = p->mNext;
        std::free(p->mName);
        std::free(p->mValue);
        std::free(p);
        p = next;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

enum class Decode { kOk, kBad, kNoMemory };

// "+" as a blank, "%xx" as its byte.
Decode decodeFormText(const char* text, size_t n, char** out) {
    char* d = static_cast<char*>(std::malloc(n + 1));
    if (!d) return Decode::kNoMemory;
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            int hi = i + 1 < n ? hexValue(text[i + 1]) : -1;
            int lo = i + 2 < n ? hexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                std::free(d);
                return Decode::kBad;
            }
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        d[k++] = c;
    }
    d[k] = '\0';
    *out = d;
    return Decode::kOk;
}

bool equalNoCase(const char* a, size_t na, const char* b, size_t nb) {
    if (na != nb) return false;
    for (size_t i = 0; i < na; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Splits the query into decoded pairs; 0, or 1 with the error text.
int splitQuery(const char* query, PAIR** pairs, char* errorText) {
    *pairs = nullptr;
    PAIR** tail = pairs;
    const char* p = query;
    for (;;) {
        const char* amp = std::strchr(p, '&');
        size_t n = amp ? static_cast<size_t>(amp - p) : std::strlen(p);
        if (n == 0 && !amp) break;  // a single "&" at the end
        const char* eq = static_cast<const char*>(std::memchr(p, '=', n));
        if (!eq) {
            std::snprintf(errorText, kFormErrorSize, "Could not process form.");
            return 1;
        }
        PAIR* pair = static_cast<PAIR*>(std::calloc(1, sizeof(PAIR)));
        if (!pair) {
            std::snprintf(errorText, kFormErrorSize, "Server error: Allocating memory.");
            return 1;
        }
        *tail = pair;
        tail = &pair->mNext;
        Decode a = decodeFormText(p, static_cast<size_t>(eq - p), &pair->mName);
        Decode b = a == Decode::kOk ? decodeFormText(eq + 1, n - static_cast<size_t>(eq - p) - 1, &pair->mValue)
                                    : a;
        if (a != Decode::kOk || b != Decode::kOk) {
            std::snprintf(errorText, kFormErrorSize, "%s",
                          a == Decode::kNoMemory || b == Decode::kNoMemory ? "Server error: Allocating memory."
                                                                            : "Could not process form.");
            return 1;
        }
        if (!amp) break;
        p = amp + 1;
    }
    return 0;
}

// 0, or 1 with the error text, for one pair.
int storePair(const QUERY_FIELD* table, char* record, const PAIR* pair, char* errorText) {
    const char* name = pair->mName;
    const char* value = pair->mValue;
    size_t nameLen = std::strlen(name), valueLen = std::strlen(value);
    for (const QUERY_FIELD* row = table; row->mPattern; ++row) {
        const char* pattern = row->mPattern;
        if (const char* eq = std::strchr(pattern, '=')) {
            if (!equalNoCase(pattern, static_cast<size_t>(eq - pattern), name, nameLen) ||
                !equalNoCase(eq + 1, std::strlen(eq + 1), value, valueLen))
                continue;
            if (row->mCapacity >= sizeof(uint32_t))
                std::memcpy(record + row->mOffset, &row->mConstant, sizeof(uint32_t));
            return 0;
        }
        bool mayBeEmpty = pattern[0] == '*';
        if (mayBeEmpty) ++pattern;
        if (!equalNoCase(pattern, std::strlen(pattern), name, nameLen)) continue;
        if (mayBeEmpty && valueLen == 0) return 0;
        if (std::strcmp(row->mFormat, "%s") == 0) {
            if (valueLen + 1 > row->mCapacity) break;
            std::memcpy(record + row->mOffset, value, valueLen + 1);
            return 0;
        }
        // One int, and the value must be consumed whole.
        char format[32];
        int scanned = 0, used = -1;
        if (row->mCapacity >= sizeof(int) &&
            std::snprintf(format, sizeof format, "%s%%n", row->mFormat) < static_cast<int>(sizeof format) &&
            std::sscanf(value, format, &scanned, &used) == 1 && used == static_cast<int>(valueLen)) {
            std::memcpy(record + row->mOffset, &scanned, sizeof scanned);
            return 0;
        }
        break;
    }
    for (const QUERY_FIELD* row = table; row->mPattern; ++row) {
        const char* pattern = row->mPattern[0] == '*' ? row->mPattern + 1 : row->mPattern;
        if (!std::strchr(pattern, '=') && equalNoCase(pattern, std::strlen(pattern), name, nameLen)) {
            std::snprintf(errorText, kFormErrorSize, "Invalid data for field %s -- %s", name, value);
            return 1;
        }
    }
    std::snprintf(errorText, kFormErrorSize, "Unknown field -- %s", name);
    return 1;
}

}  // namespace

int parseFormFields(const QUERY_FIELD* table, void* record, const char* query, char* errorText) {
    errorText[0] = '\0';
    if (!query || !*query) {
        std::snprintf(errorText, kFormErrorSize, "The form received was empty.");
        return 1;
    }
    PAIR* pairs = nullptr;
    if (splitQuery(query, &pairs, errorText) != 0) {
        freePairs(pairs);
        return 1;
    }
    int result = 0;
    for (const PAIR* p = pairs; p; p = p->mNext) {
        if (p->mName[0] == '\0') continue;
        if (storePair(table, static_cast<char*>(record), p, errorText) != 0) result = 1;
    }
    freePairs(pairs);
    return result;
}

std::string formatByteCount(uint64_t count) {
    char text[48];
    const uint64_t k = 1000, m = k * k, g = m * k;
    auto group = [](uint64_t v) { return static_cast<unsigned>(v % 1000); };
    if (count >= g)
        std::snprintf(text, sizeof text, "%llu,%03u,%03u,%03u Bytes", static_cast<unsigned long long>(count / g),
                      group(count / m), group(count / k), group(count));
    else if (count >= m)
        std::snprintf(text, sizeof text, "%u,%03u,%03u Bytes", group(count / m), group(count / k), group(count));
    else if (count >= k)
        std::snprintf(text, sizeof text, "%u,%03u Bytes", group(count / k), group(count));
    else
        std::snprintf(text, sizeof text, "%u Bytes", group(count));
    return text;
}
