/*
 * Plays an SVF file on a JTAG port by parsing it byte by byte and running each command at its ";".
 * The parser in feed moves between states: 1 reads the keyword, 2 skips an unrecognised command, 3
 * is between arguments, 4 reads a number, 5 a word and 6 a bit string. Arguments gather in the
 * Context until runCommand passes them to the keyword's handler, then frees them and returns to
 * state 1. Handlers take over the bit strings they keep, so headers, trailers and scan data last
 * from one command to the next. Only the allocator and the echo flag are shared between playings.
 */
#include "frame/api/HardwareSupport/SvfPlayer.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t kCheckWord = 0x12345678;
constexpr int kMaxArgs = 10;
constexpr size_t kMaxWord = 255;

enum ArgType { kArgNumber = 1, kArgToken = 2, kArgBits = 3 };

struct BitString {
    uint8_t* bytes;
    long bits;
};

struct Arg {
    int type;
    long number;  // a number, or a token's id
    BitString data;
};

// The values are indexes into kTokenNames, so both lists must keep the same order.
enum Token { kTokNone, kABSENT, kDRPAUSE, kHZ, kIDLE, kMASK, kOFF, kON, kRESET, kSMASK, kTCK, kTDI, kTDO };

// Sorted: both tables are searched by halves.
const char* const kTokenNames[] = {"",     "ABSENT", "DRPAUSE", "HZ",  "IDLE", "MASK", "OFF",
                                   "ON",   "RESET",  "SMASK",   "TCK", "TDI",  "TDO"};
// The index of the last name, not the array's size, since entry 0 is the empty name of kTokNone.
constexpr int kNumTokens = 12;

struct Context;
using Handler = int (*)(Context*);

struct Keyword {
    int id;
    const char* name;
    Handler handler;
};

// Made with value initialisation, so pointers, counts and lengths start at zero. It owns the ring,
// the bit strings in args and the stored ones below; destroy releases them.
struct Context {
    uint32_t check;
    int verbose;
    int state;
    // The id of the keyword being read, or 0 when there is none.
    int command;
    Arg args[kMaxArgs];
    int numArgs;
    long length;  // of the command: its first argument when that is a number
    bool lengthKnown;
    bool inComment;
    char word[kMaxWord + 1];
    size_t wordLen;
    char unrecognised[kMaxWord + 1];
    long number;  // -1 while none is read
    // The bit string being read: its digits go round a ring of nibbles, the
    // last 2 * bytes of them kept, and are placed at ")".
    bool inBits;
    BitString bits;
    long bitBytes;
    long digits;
    uint8_t* ring;  // 2 * bitBytes nibbles
    long ringBytes;
    // These stay set across commands until a later one replaces them.
    BitString tdi, tdo, mask, smask, hdr, hir, tdr, tir;
    long runTestCount;
    int endIR, endDR;
    JtagPort* port;
};

SvfAllocator gAllocator = nullptr;
// Shared by every playing: the skipped text's prompt is printed once.
std::atomic<bool> gEcho{false};

// Blocks from here are released with std::free, and endBitString ORs digits into them, so an
// installed allocator has to return zeroed memory that std::free accepts.
void* allocate(size_t bytes) { return gAllocator ? gAllocator(bytes) : std::calloc(1, bytes); }

void freeBits(BitString* b) {
    std::free(b->bytes);
    b->bytes = nullptr;
    b->bits = 0;
}

// Passes ownership: the old target is freed and the source emptied, so the later freeArgs does not
// free the same bytes again.
void moveBits(BitString* to, BitString* from) {
    freeBits(to);
    *to = *from;
    from->bytes = nullptr;
    from->bits = 0;
}

// The search is case-sensitive and starts at 1 to pass over the empty entry. "TDI" is compared
// with entries 6, 9 and 11 and returns 11, which is kTDI.
int findToken(const char* word) {
    int lo = 1, hi = kNumTokens;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(word, kTokenNames[mid]);
        if (c == 0) return mid;
        if (c < 0) hi = mid - 1; else lo = mid + 1;
    }
    return kTokNone;
}

// The state a token names, or -1.
int tokenState(long token) {
    switch (token) {
        case kRESET: return kJtagTestLogicReset;
        case kIDLE: return kJtagRunTestIdle;
        case kDRPAUSE: return kJtagPauseDR;
        default: return -1;
    }
}

const char* tokenName(long token) { return token >= 0 && token <= kNumTokens ? kTokenNames[token] : ""; }

bool isToken(const Context* c, int i, long token) {
    return i < c->numArgs && c->args[i].type == kArgToken && c->args[i].number == token;
}

bool isBits(const Context* c, int i) { return i < c->numArgs && c->args[i].type == kArgBits; }

// A missing or non-token argument leaves the end state as it was and counts as success; a token
// that names no state returns -1.
int endStateHandler(Context* c, int* endState, const char* name) {
    if (c->numArgs < 1 || c->args[0].type != kArgToken) return 0;
    int s = tokenState(c->args[0].number);
    if (s < 0) {
        std::printf("%s() : invalid param %s\n", name, tokenName(c->args[0].number));
        return -1;
    }
    *endState = s;
    return 0;
}

int svfFuncENDDR(Context* c) { return endStateHandler(c, &c->endDR, "svfFuncENDDR"); }
int svfFuncENDIR(Context* c) { return endStateHandler(c, &c->endIR, "svfFuncENDIR"); }
// Accepts the command so that it is not printed as unrecognised; its arguments are parsed and then
// dropped.
int svfFuncFREQUENCY(Context*) { return 0; }

// A length of 0 clears the stored bits. Otherwise the bits come straight after the length or after
// a TDI token: "HIR 8 TDI (FF)" gives the arguments 8, TDI and the bits, and the loop finds the
// pair at i = 1. Without a bit string the stored one stays.
int headerOrTrailer(Context* c, BitString* stored) {
    if (c->numArgs < 1 || c->args[0].type != kArgNumber) return 0;
    if (c->args[0].number == 0) {
        freeBits(stored);
        return 0;
    }
    if (isBits(c, 1)) {
        moveBits(stored, &c->args[1].data);
        return 0;
    }
    for (int i = 1; i + 1 < c->numArgs; ++i)
        if (isToken(c, i, kTDI) && isBits(c, i + 1)) moveBits(stored, &c->args[i + 1].data);
    return 0;
}

int svfFuncHDR(Context* c) { return headerOrTrailer(c, &c->hdr); }
int svfFuncHIR(Context* c) { return headerOrTrailer(c, &c->hir); }
int svfFuncTDR(Context* c) { return headerOrTrailer(c, &c->tdr); }
int svfFuncTIR(Context* c) { return headerOrTrailer(c, &c->tir); }

// The count is kept, so a RUNTEST without a leading number repeats the last one, or 0 if none was
// given.
int svfFuncRUNTEST(Context* c) {
    if (c->numArgs >= 1 && c->args[0].type == kArgNumber) c->runTestCount = c->args[0].number;
    jtagRunTest(c->port, c->runTestCount);
    return 0;
}

// Takes each pair of a token and the bit string right after it. A field whose token is not given
// keeps its earlier value, so a scan without TDI shifts the earlier data at its earlier length.
void storeScanData(Context* c) {
    for (int i = 0; i + 1 < c->numArgs; ++i) {
        if (c->args[i].type != kArgToken || !isBits(c, i + 1)) continue;
        BitString* to = nullptr;
        switch (c->args[i].number) {
            case kTDI: to = &c->tdi; break;
            case kTDO: to = &c->tdo; break;
            case kMASK: to = &c->mask; break;
            case kSMASK: to = &c->smask; break;
            default: break;
        }
        if (to) moveBits(to, &c->args[i + 1].data);
    }
}

// Header, data and trailer shift as one continuous scan.
int scan(Context* c, void (*shift)(JtagPort*), const BitString& header, const BitString& trailer,
         void (*end)(JtagPort*, int), int endState) {
    // Must come before the shifting, or the previous scan's data would go out.
    storeScanData(c);
    shift(c->port);
    jtagShiftBits(c->port, header.bytes, header.bits);
    jtagShiftBits(c->port, c->tdi.bytes, c->tdi.bits);
    jtagShiftBits(c->port, trailer.bytes, trailer.bits);
    end(c->port, endState);
    return 0;
}

int svfFuncSDR(Context* c) { return scan(c, jtagShiftDR, c->hdr, c->tdr, jtagEndDRShift, c->endDR); }
int svfFuncSIR(Context* c) { return scan(c, jtagShiftIR, c->hir, c->tir, jtagEndIRShift, c->endIR); }

int svfFuncSTATE(Context* c) {
    // The states are visited in the order written, so "STATE RESET IDLE" goes through reset first.
    // States before an invalid one have already been visited when -1 is returned.
    for (int i = 0; i < c->numArgs; ++i) {
        if (c->args[i].type != kArgToken) continue;
        int s = tokenState(c->args[i].number);
        if (s < 0) {
            std::printf("svfFuncSTATE() : invalid param %s\n", tokenName(c->args[i].number));
            return -1;
        }
        jtagGotoState(c->port, s);
    }
    return 0;
}

int svfFuncTRST(Context* c) {
    if (c->numArgs < 1 || c->args[0].type != kArgToken) return 0;
    long t = c->args[0].number;
    if (t == kON || t == kABSENT) jtagSetTRST(c->port, 1);
    else if (t == kOFF) jtagSetTRST(c->port, 0);
    return 0;
}

// Sorted by keyword; the id of a row is its keyword's.
const Keyword kKeywords[] = {
    {1, "ENDDR", svfFuncENDDR}, {2, "ENDIR", svfFuncENDIR}, {3, "FREQUENCY", svfFuncFREQUENCY},
    {4, "HDR", svfFuncHDR},     {5, "HIR", svfFuncHIR},     {6, "RUNTEST", svfFuncRUNTEST},
    {7, "SDR", svfFuncSDR},     {8, "SIR", svfFuncSIR},     {9, "STATE", svfFuncSTATE},
    {10, "TDR", svfFuncTDR},    {11, "TIR", svfFuncTIR},    {12, "TRST", svfFuncTRST},
    {0, nullptr, nullptr},
};
constexpr int kNumKeywords = 12;

const Keyword* findKeyword(const char* word) {
    int lo = 0, hi = kNumKeywords - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(word, kKeywords[mid].name);
        if (c == 0) return &kKeywords[mid];
        if (c < 0) hi = mid - 1; else lo = mid + 1;
    }
    return nullptr;
}

const Keyword* keywordOf(int id) { return id >= 1 && id <= kNumKeywords ? &kKeywords[id - 1] : nullptr; }

void clearWord(Context* c) {
    c->wordLen = 0;
    c->word[0] = 0;
}

// Letters past the 255th are dropped, which leaves room for the terminator here and in the equally
// large unrecognised buffer.
void appendLetter(Context* c, char ch) {
    if (c->wordLen < kMaxWord) {
        c->word[c->wordLen++] = ch;
        c->word[c->wordLen] = 0;
    }
}

void freeArgs(Context* c) {
    for (int i = 0; i < c->numArgs; ++i)
        if (c->args[i].type == kArgBits) freeBits(&c->args[i].data);
    c->numArgs = 0;
}

void dropBitString(Context* c) {
    freeBits(&c->bits);
    c->inBits = false;
}

// An argument past the tenth is dropped (its bit string freed).
void appendArg(Context* c, const Arg& a) {
    if (c->numArgs < kMaxArgs) {
        c->args[c->numArgs++] = a;
        return;
    }
    if (a.type == kArgBits) std::free(a.data.bytes);
}

// Fixed at the command's first bit string and reused for its later ones; runCommand resets it. In
// "SDR 12 TDI (ABC)" it is 12.
long commandLength(Context* c) {
    if (!c->lengthKnown) {
        c->length = c->numArgs >= 1 && c->args[0].type == kArgNumber ? c->args[0].number : 0;
        c->lengthKnown = true;
    }
    return c->length;
}

void startBitString(Context* c) {
    c->inBits = true;
    c->bits = BitString{nullptr, 0};
    c->digits = 0;
    c->bitBytes = 0;
    long length = commandLength(c);
    // Without a positive length no storage is made: the digits are ignored and an empty bit string
    // is appended at ")".
    if (length <= 0) return;
    // Rounds up without adding to length first, because a saturated number can be LONG_MAX and
    // length + 7 would overflow. 12 bits give 1 + 1 = 2 bytes.
    long bytes = length / 8 + (length % 8 != 0);
    if (bytes > c->ringBytes) {
        // The ring holds two nibbles of a byte in one byte each.
        uint8_t* ring = static_cast<uint8_t*>(static_cast<unsigned long>(bytes) <= SIZE_MAX / 2
                                                  ? allocate(2 * static_cast<size_t>(bytes)) : nullptr);
        if (!ring) {
            std::printf("svfPlayFile(): Could not allocate %lu byte bit string, dropped\n",
                        static_cast<unsigned long>(bytes));
            // With inBits cleared, endBitString appends nothing, and addDigit ignores the digits
            // because bits.bytes is null.
            c->inBits = false;
            return;
        }
        // The ring only grows and is reused. Its old digits need no copying, since a new string
        // starts at digit 0.
        std::free(c->ring);
        c->ring = ring;
        c->ringBytes = bytes;
    }
    c->bits.bytes = static_cast<uint8_t*>(allocate(static_cast<size_t>(bytes)));
    if (!c->bits.bytes) {
        std::printf("svfPlayFile(): Could not allocate %lu byte bit string, dropped\n",
                    static_cast<unsigned long>(bytes));
        c->inBits = false;
        return;
    }
    c->bits.bits = length;
    c->bitBytes = bytes;
}

void addDigit(Context* c, int ch) {
    if (!c->bits.bytes) return;
    int v = std::isdigit(ch) ? ch - '0' : std::tolower(ch) - 'a' + 10;
    long slots = 2 * c->bitBytes;
    // Once the ring is full, a new digit overwrites the oldest, so surplus leading digits are lost
    // and the last ones stay.
    c->ring[c->digits % slots] = static_cast<uint8_t>(v);
    ++c->digits;
}

// The last digit holds bits 0-3; digits past the stored bytes are dropped.
void endBitString(Context* c) {
    if (!c->inBits) return;
    c->inBits = false;
    if (c->bits.bytes) {
        long slots = 2 * c->bitBytes;
        long kept = c->digits < slots ? c->digits : slots;
        // Goes back from the last digit. For 12 bits, "ABC" gives bytes[0] = 0xBC and bytes[1] =
        // 0x0A. For 8 bits, "1234" leaves 3 and 4 in the two slots and gives 0x34.
        for (long j = 0; j < kept; ++j) {
            uint8_t v = c->ring[(c->digits - 1 - j) % slots];
            c->bits.bytes[j / 2] = static_cast<uint8_t>(c->bits.bytes[j / 2] | (v << (4 * (j % 2))));
        }
    }
    Arg a{kArgBits, 0, c->bits};
    // The argument owns the bytes now; clearing this copy keeps dropBitString from freeing them
    // too.
    c->bits = BitString{nullptr, 0};
    appendArg(c, a);
}

void printCommand(const Context* c, const Keyword* k) {
    std::printf("%s ", k->name);
    for (int i = 0; i < c->numArgs; ++i) {
        const Arg& a = c->args[i];
        if (a.type == kArgNumber) {
            std::printf("%ld ", a.number);
        } else if (a.type == kArgToken) {
            std::printf("%s ", tokenName(a.number));
        } else {
            std::printf("(");
            // Prints the highest byte first, so 12 bits stored as 0xBC, 0x0A appear as (0abc).
            for (long b = a.data.bits / 8 + (a.data.bits % 8 != 0) - 1; b >= 0; --b)
                std::printf("%-2.2x", a.data.bytes ? a.data.bytes[b] : 0);
            std::printf(") ");
        }
    }
    std::printf(";\n");
}

void runCommand(Context* c) {
    const Keyword* k = keywordOf(c->command);
    int result = -1;
    if (k) {
        // Printed before the handler runs, because the handler may move the bit strings out of the
        // arguments.
        if (c->verbose >= 2) printCommand(c, k);
        result = k->handler(c);
    }
    if (result == -1) std::printf("Unrecognized SVF input: \"%s\", ignored\n", c->unrecognised);
    // Done whether or not the command succeeded, so the next one starts without old arguments,
    // length or number.
    freeArgs(c);
    dropBitString(c);
    c->lengthKnown = false;
    c->length = 0;
    clearWord(c);
    c->number = -1;
    c->command = 0;
    c->state = 1;
}

void endNumber(Context* c) {
    appendArg(c, Arg{kArgNumber, c->number, BitString{nullptr, 0}});
    c->number = -1;
}

void endWord(Context* c) {
    appendArg(c, Arg{kArgToken, findToken(c->word), BitString{nullptr, 0}});
    clearWord(c);
}

// Other characters, such as blanks and line ends, only separate arguments and are ignored.
void between(Context* c, int ch) {
    if (std::isalpha(ch)) {
        clearWord(c);
        appendLetter(c, static_cast<char>(ch));
        c->state = 5;
    } else if (std::isdigit(ch)) {
        c->number = ch - '0';
        c->state = 4;
    } else if (ch == '(') {
        startBitString(c);
        c->state = 6;
    } else if (ch == ';') {
        runCommand(c);
    }
}

void feed(Context* c, int ch) {
    // Comments are handled ahead of the states, so a ";" or ")" inside one has no effect. A single
    // "/" is enough to start one.
    if (c->inComment) {
        if (ch == '\n') c->inComment = false;
        return;
    }
    if (ch == '/' || ch == '!') {
        c->inComment = true;
        return;
    }
    switch (c->state) {
        case 1:
            if (std::isalpha(ch)) {
                appendLetter(c, static_cast<char>(ch));
                break;
            }
            if (c->wordLen > 0) {
                const Keyword* k = findKeyword(c->word);
                if (k) {
                    c->command = k->id;
                    c->state = 3;
                } else {
                    c->command = 0;
                    std::memcpy(c->unrecognised, c->word, c->wordLen + 1);
                    c->state = 2;
                }
                clearWord(c);
            }
            // A keyword directly followed by ";" runs without arguments. An unknown word directly
            // followed by ";" is reported by runCommand, which returns to state 1, so nothing is
            // skipped.
            if (ch == ';') runCommand(c);
            break;
        case 2:
            // Clearing the first character makes the name print once, not for each skipped byte.
            if (c->unrecognised[0]) {
                std::printf("Unrecognized SVF input: \"%s\", ignored\n", c->unrecognised);
                c->unrecognised[0] = 0;
            }
            if (ch == ';') {
                std::printf("\"\n");
                gEcho = false;
                c->state = 1;
            } else {
                if (!gEcho) {
                    std::printf("SVF input also ignored: \"");
                    gEcho = true;
                }
                std::putchar(ch);
            }
            break;
        case 3:
            between(c, ch);
            break;
        case 4:
            if (std::isdigit(ch)) {
                int d = ch - '0';
                // Saturates: a digit string of any length stays a number.
                c->number = c->number > (LONG_MAX - d) / 10 ? LONG_MAX : c->number * 10 + d;
                break;
            }
            endNumber(c);
            // Set before between is called, since that may move on to another state. Passing ch
            // along lets the character that ended the number still count: in "8;" the 8 is
            // appended and the ";" runs the command.
            c->state = 3;
            between(c, ch);
            break;
        case 5:
            if (std::isalpha(ch)) {
                appendLetter(c, static_cast<char>(ch));
                break;
            }
            endWord(c);
            c->state = 3;
            between(c, ch);
            break;
        case 6:
            // Characters other than hex digits, ")" and ";" are ignored, so a bit string can span
            // several lines.
            if (std::isxdigit(ch)) {
                addDigit(c, ch);
            } else if (ch == ')') {
                endBitString(c);
                c->state = 3;
            } else if (ch == ';') {
                // A ";" inside an open bit string runs the command without that string, which
                // dropBitString then frees.
                runCommand(c);
            }
            break;
        default:
            break;
    }
}

void destroy(Context* c) {
    freeArgs(c);
    dropBitString(c);
    // A new stored BitString in Context has to be added to this list, or its bytes would leak.
    for (BitString* b : {&c->tdi, &c->tdo, &c->mask, &c->smask, &c->hdr, &c->hir, &c->tdr, &c->tir}) freeBits(b);
    std::free(c->ring);
    c->check = 0;
    delete c;
}

}  // namespace

// The pointer is plain and unlocked, so it must not be set while another thread is playing a file.
void svfSetAllocator(SvfAllocator allocator) { gAllocator = allocator; }

// Returns -1 when the file, config or writePins is missing, or when the port or buffer cannot be
// had. Unrecognised or failed commands are only printed and do not change the 0.
int svfPlayFile(std::FILE* file, const SvfConfig* config) {
    if (!file || !config || !config->writePins) return -1;
    Context* c = new Context();
    c->check = kCheckWord;
    c->verbose = config->verbose;
    c->state = 1;
    c->number = -1;
    c->endIR = kJtagRunTestIdle;
    c->endDR = kJtagRunTestIdle;
    c->port = jtagOpen(config->writePins, config->readTdo, config->context);
    auto* buffer = static_cast<unsigned char*>(allocate(kSvfBlockSize));
    if (!buffer || !c->port) {
        if (!buffer) std::printf("svfPlayFile(): Could not allocate %lu byte buffer\n", kSvfBlockSize);
        std::free(buffer);
        jtagClose(c->port);
        destroy(c);
        return -1;
    }
    long total = 0;
    while (!std::feof(file)) {
        size_t n = std::fread(buffer, 1, kSvfBlockSize, file);
        if (n == 0) break;
        // The buffer is unsigned because the character tests in feed are undefined for negative
        // values other than EOF.
        for (size_t i = 0; i < n; ++i) feed(c, buffer[i]);
        total += static_cast<long>(n);
        if (c->verbose == 1) {
            std::printf("%10d bytes\r", static_cast<int>(total));
            std::fflush(stdout);
        }
    }
    std::free(buffer);
    // The zero byte ends a pending word or number but runs nothing: a last command without its ";"
    // is not played, and destroy frees its arguments.
    feed(c, 0);
    jtagClose(c->port);
    destroy(c);
    return 0;
}
