// The command texts of the image store and its reply grammar.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "stillstore/ImageStoreLink.h"

namespace {

constexpr size_t kSlotSize = CImageStoreLinkState::kSlotSize;
constexpr size_t kMaxText = kSlotSize - 1;
constexpr size_t kJobsSlot = 3;
constexpr size_t kEditsSlot = 4;
constexpr size_t kSetUpSlot = 5;
// The slots lie 0x200 apart, which is the slot size of 512, so a full slot ends just before the
// next one starts. The jobs slot, index 3, starts at 0x600.
const uint32_t kSlotOffsets[CImageStoreLinkState::kSlots] = {0x000, 0x200, 0x400, 0x600, 0x800, 0xA00};
// These bits follow those of the input slots, which writeCommands forms as 0x02 shifted by the
// slot index.
constexpr uint32_t kJobsBit = 0x10;
constexpr uint32_t kEditsBit = 0x20;
constexpr uint32_t kSetUpBit = 0x40;

// By standard: the layer's FMT, the job's STD and the options' STD item.
struct StandardNames {
    const char* format;
    const char* job;
    const char* options;
};
// The row index is the standard number, so the order must agree with parseStandard: 0 for 525 up
// to 3 for 1080.
const StandardNames kNames[imagestore::kStandards] = {{"525i", "full525i", "\tSTD=sd525i"},
                                                       {"625i", "full625i", "\tSTD=sd625i"},
                                                       {"720p", "full720p", "\tSTD=hd720p"},
                                                       {"1080i", "full1080i", "\tSTD=hd1080i"}};
const StandardNames kUnknown = {"unknown", "unknown", ""};

// Any number outside the table, such as the -1 parseStandard gives for an unknown word, takes the
// "unknown" names. Their options text is empty, so the options line then has no STD item. The wide
// signed parameter lets the range check see negative values as they are.
const StandardNames& names(int64_t standard) {
    return standard >= 0 && standard < imagestore::kStandards ? kNames[standard] : kUnknown;
}

// Appends to one 512-byte slot; an item that would go beyond 511
// characters is cut there.
class SlotWriter {
public:
    // The length is a reference to the slot's own entry, so what is written here is directly the
    // length that writeCommands passes on. Making a writer empties the slot.
    SlotWriter(char* buffer, size_t& length) : mBuffer(buffer), mLength(length) {
        mLength = 0;
        mBuffer[0] = '\0';
    }

    __attribute__((format(printf, 2, 3))) void put(const char* format, ...) {
        if (mLength >= kMaxText) return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(mBuffer + mLength, kSlotSize - mLength, format, args);
        va_end(args);
        // vsnprintf returns the length the whole item would have had, not what it wrote. At 500
        // characters, an item of 20 leaves 11 written, and the sum of 520 is brought back to 511.
        if (n > 0) mLength = std::min(mLength + static_cast<size_t>(n), kMaxText);
    }

    // A "%s" value from outside: characters below 0x20 are left out, as a
    // TAB or line feed in it would make items or lines of its own.
    void value(const char* text) {
        // A null text adds nothing. The cast to unsigned in the test keeps bytes from 0x80 up,
        // which would be negative, and so left out, where char is signed.
        for (; text && *text && mLength < kMaxText; ++text)
            if (static_cast<unsigned char>(*text) >= 0x20) mBuffer[mLength++] = *text;
        mBuffer[mLength] = '\0';
    }

    // A text that is made of items (an edit's): only its TABs are kept of
    // the characters below 0x20.
    void items(const char* text) {
        for (; text && *text && mLength < kMaxText; ++text)
            if (static_cast<unsigned char>(*text) >= 0x20 || *text == '\t') mBuffer[mLength++] = *text;
        mBuffer[mLength] = '\0';
    }

private:
    char* mBuffer;
    size_t& mLength;
};

// Names are cleaned while an edit's text is built, because SlotWriter::items later lets TABs
// through: a TAB inside a name could no longer be told from one that separates items.
void appendClean(std::string& out, const std::string& value) {
    for (char c : value)
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
}

// Kind 1 is sent as a load and kind 2 as a save; a job of another kind leaves its line empty and
// does not raise the jobs bit.
bool sends(const CEssenceJob& job) { return job.mJobKind == 1 || job.mJobKind == 2; }

}  // namespace

// ---- edits ----

void CImageStoreEditRequest::buildText() {
    // Two numbers of ten digits with the names SOURCE and TARGET take 36 characters and the
    // terminator, so 48 is enough for each use below. A longer item name needs this checked again.
    char number[48];
    auto numbers = [&](const char* edit, const char* first, uint32_t a, const char* second, uint32_t b) {
        std::snprintf(number, sizeof number, "\t%s=%u\t%s=%u", first, a, second, b);
        mText = std::string("\tEDIT=") + edit + number;
    };
    auto named = [&](const char* edit) {
        mText = std::string("\tEDIT=") + edit + "\tSOURCE=";
        appendClean(mText, mSourceName);
        mText += "\tTARGET=";
        appendClean(mText, mTargetName);
    };
    auto marked = [&](const char* edit) {
        std::snprintf(number, sizeof number, "\tSOURCE=%u\tMARK=%u", mSource, static_cast<unsigned>(mMark));
        mText = std::string("\tEDIT=") + edit + number;
        // Target 0 means none, and the text then ends with the mark.
        if (mTarget != 0) {
            std::snprintf(number, sizeof number, " TARGET=%u", mTarget);
            mText += number;
        }
    };
    switch (mCode) {
        case 1254: numbers("move", "SOURCE", mSource, "TARGET", mTarget); break;
        case 1271: named("move"); break;
        case 1272: named("swap"); break;
        case 1273: numbers("append", "SOURCE", mSource, "TARGET", mTarget); break;
        // Here the target is named first, as the video, and the source second, as the key; the
        // other numbered edits name the source first.
        case 1274: numbers("marry", "VIDEO", mTarget, "KEY", mSource); break;
        case 1275: marked("head"); break;
        case 1276: marked("tail"); break;
        // An unknown code clears the text, so a request object that is used again does not keep
        // the words of its last edit.
        default: mText.clear(); break;
    }
}

// ---- the request ----

void CImageStoreLinkState::buildChannelSlot(size_t p) {
    // The slot has a fixed form of five lines: odd input, even input, the pair's two layers, and
    // END. A part with nothing to say still gets its line feed, since the lines after it would
    // otherwise move up into its place.
    SlotWriter out(mSlots[p], mSlotLengths[p]);
    const CImageStoreInputRecord& in = mInputs[p];
    // Image number 0 means no video to write. The key depends on its component bit alone.
    const bool video = in.mImageNumber != 0;
    const bool key = (in.mComponents & 2) != 0;
    // Orientation 0: video on the odd line and key on the even; else the
    // other way round.
    const bool oddWritten = in.mOrientation == 0 ? video : key;
    const char oddPart = in.mOrientation == 0 ? 'v' : 'k';
    const bool evenWritten = in.mOrientation == 0 ? key : video;
    const char evenPart = in.mOrientation == 0 ? 'k' : 'v';
    // Suites count from 0 in the records and from 1 in the texts.
    const int suite = in.mSuite + 1;
    if (oddWritten) {
        out.put("\tINPUT=odd");
        out.put("\tLABEL=%d:%04u:%04u:%c", suite, in.mImageNumber, in.mFieldIndex, oddPart);
        out.put("\tPOS=tlbr[%04u,%04u,%04u,%04u]px", static_cast<uint32_t>(in.mArea[0]),
                static_cast<uint32_t>(in.mArea[1]), static_cast<uint32_t>(in.mArea[2]),
                static_cast<uint32_t>(in.mArea[3]));
    }
    out.put("\n");
    if (evenWritten) {
        out.put("\tINPUT=even");
        out.put("\tLABEL=%d:%04u:%04u:%c", suite, in.mImageNumber, in.mFieldIndex, evenPart);
        out.put("\tPOS=tlbr[%04d,%04d,%04d,%04d]px", in.mArea[0], in.mArea[1], in.mArea[2], in.mArea[3]);
    }
    out.put("\n");
    // Pair p owns layers 2p and 2p + 1: for p = 1 these are layer 2, sent as the odd output, and
    // layer 3, sent as the even one.
    for (size_t j = 2 * p; j < 2 * p + 2; ++j) {
        const CImageStoreLayerRecord& l = mLayers[j];
        // A layer is described only while its age is below 4, the same limit that writeCommands
        // uses for the slot's bit.
        if (l.mAge < 4) {
            out.put("\tFMT=%s", names(l.mStandard).format);
            out.put("\tLABEL=%d:%04u:%04u:%c", l.mSuite + 1, l.mImageNumber, l.mFieldIndex, l.mKey ? 'k' : 'v');
            out.put("\tPOS=tlbr[%04d,%04d,%04d,%04d]px", l.mPosition[0], l.mPosition[1], l.mPosition[2],
                    l.mPosition[3]);
            out.put("\tCROP=tlbr[%04u,%04u,%04u,%04u]px", l.mCrop[CImageStoreLayerRecord::kCropTop],
                    l.mCrop[CImageStoreLayerRecord::kCropLeft], l.mCrop[CImageStoreLayerRecord::kCropBottom],
                    l.mCrop[CImageStoreLayerRecord::kCropRight]);
            out.put("\tMASK=ycbcr(%03u,%03u,%03u)10bit", l.mMaskColour[0], l.mMaskColour[1], l.mMaskColour[2]);
            out.put("\tBDR=ycbcr(%03u,%03u,%03u)10bit", l.mBorderColour[0], l.mBorderColour[1], l.mBorderColour[2]);
            out.put("\tOUTPUT=%s", j == 2 * p ? "odd" : "even");
        }
        out.put("\n");
    }
    out.put("\tEND\n");
}

// Writes one line for each suite, empty when the suite has no job to send, so that the second line
// stays suite 2's. A job needs a key other than 0 and a kind that sends() accepts.
void CImageStoreLinkState::buildJobsSlot() {
    SlotWriter out(mSlots[kJobsSlot], mSlotLengths[kJobsSlot]);
    for (size_t s = 0; s < kSuites; ++s) {
        // Suite 1's queue holds back suite 2's job.
        const bool held = s == 1 && mSuites[0].mQueueFlag != 0;
        const CEssenceJob& job = mSuites[s].mJob;
        if (!held && job.getKey() != 0 && sends(job)) {
            const bool save = job.mJobKind == 2;
            out.put("\tJOB=%s", save ? "save" : "load");
            // The list key goes out as the item number; readSuiteRecord takes the ITEM value of a
            // reply as the job's key.
            out.put("\tITEM=%ld", static_cast<long>(job.getKey()));
            out.put("\tUNC=");
            // The path goes through value() instead of a "%s", so control characters in it cannot
            // split the line.
            out.value(job.getText(0).c_str());
            out.put("\tIMAGE=%04d", job.mItemNumber);
            out.put("\tSTD=%s", names(job.mVideoStandard).job);
            if (save) {
                // Bit 2 is the key part, the same bit that parseParts sets for a word with a "k".
                out.put("\tPARTS=%s", (job.mBitsD & 2) ? "videokey" : "video");
                out.put("\tDESC=");
                out.value(job.getDescription().c_str());
            }
            out.put("\tSUITE=%u", static_cast<unsigned>(s + 1));
        }
        out.put("\n");
    }
}

void CImageStoreLinkState::buildEditsSlot() {
    SlotWriter out(mSlots[kEditsSlot], mSlotLengths[kEditsSlot]);
    for (size_t s = 0; s < kSuites; ++s) {
        const CImageStoreEditRequest& edit = mSuites[s].mEdit;
        if (edit.mCode != 0) {
            // The edit's text already carries its TABs and item names from buildText, so it is
            // copied with items(); value() would strip the TABs and run the items together.
            out.items(edit.mText.c_str());
            out.put("\tSUITE=%u", static_cast<unsigned>(s + 1));
        }
        out.put("\n");
    }
}

// The set-up texts take turns over the period: one field carries the options, another the network
// settings, and on the rest the slot is a bare line feed.
void CImageStoreLinkState::buildSetUpSlot(uint32_t reduced) {
    SlotWriter out(mSlots[kSetUpSlot], mSlotLengths[kSetUpSlot]);
    if (reduced == kOptionsField) {
        out.put("\tOPTIONS");
        out.put("%s", names(mStandardTable.getStandard()).options);
        out.put("\tDIMM=%u", mSuites[0].mMemoryModules);
    } else if (reduced == kNetworkField) {
        const uint8_t* a = mHardwareAddress;
        out.put("\tETH=0");
        // The hardware address is stored last byte first and printed from index 5 down: bytes 1,
        // 2, 3, 4, 5, 6 give 06:05:04:03:02:01. The IP addresses below are stored in printing
        // order.
        out.put("\tHWADDR=%02X:%02X:%02X:%02X:%02X:%02X", a[5], a[4], a[3], a[2], a[1], a[0]);
        out.put("\tIPADDR=%u.%u.%u.%u", mIPAddress[0], mIPAddress[1], mIPAddress[2], mIPAddress[3]);
        out.put("\tMASK=%u.%u.%u.%u", mSubnetMask[0], mSubnetMask[1], mSubnetMask[2], mSubnetMask[3]);
        out.put("\tGATEWAY=%u.%u.%u.%u", mGateway[0], mGateway[1], mGateway[2], mGateway[3]);
    }
    out.put("\n");
}

// Builds all slots for this field, then copies them out and posts the message with a mask of the
// slots that matter. Without an io the texts and lengths are still built, but mLastMask keeps its
// old value.
void CImageStoreLinkState::writeCommands(CFiImageStoreIO* io) {
    ++mFieldCounter;
    std::memset(mSlots, 0, sizeof mSlots);
    for (size_t p = 0; p < kInputs; ++p) buildChannelSlot(p);
    buildJobsSlot();
    buildEditsSlot();
    // The counter has already been advanced, so the first call after a count of 0 works with 1
    // modulo the period.
    const uint32_t reduced = mFieldCounter % kPeriod;
    buildSetUpSlot(reduced);
    if (!io) return;

    io->clearMessage();
    uint32_t mask = 0;
    for (size_t p = 0; p < kInputs; ++p) {
        // While an input counts down, its slot is neither written nor flagged, so its two layers
        // are held back with it.
        if (mInputs[p].mCountdown != 0) continue;
        io->writeMessagePart(mSlots[p], kSlotOffsets[p], static_cast<uint32_t>(mSlotLengths[p]));
        // One recent record among the input and its two layers is enough for the bit: 0x02 for
        // pair 0, 0x04 for pair 1. The text is written even when the bit stays clear.
        if (mInputs[p].mAge < 4 || mLayers[2 * p].mAge < 4 || mLayers[2 * p + 1].mAge < 4) mask |= 0x02u << p;
    }
    for (size_t slot = kJobsSlot; slot < kSlots; ++slot)
        io->writeMessagePart(mSlots[slot], kSlotOffsets[slot], static_cast<uint32_t>(mSlotLengths[slot]));
    if (sends(mSuites[0].mJob) || sends(mSuites[1].mJob)) mask |= kJobsBit;
    if (mSuites[0].mEdit.mCode != 0 || mSuites[1].mEdit.mCode != 0) mask |= kEditsBit;
    if (reduced == kOptionsField || reduced == kNetworkField) mask |= kSetUpBit;
    mLastMask = mask;
    // Posting comes last, when every part is in place and the mask is complete.
    io->postMessage(mask);
}

// ---- the reply ----

// A cursor over the reply with the reads of its grammar; the first read
// that fails marks the cursor failed and every later read fails too.
class CImageStoreLinkState::Cursor {
public:
    // The end is kept as a pointer, so the reply needs no terminator and may hold zero bytes.
    Cursor(const char* text, size_t size) : mAt(text), mEnd(text + size) {}
    bool failed() const { return mFailed; }
    bool atEnd() const { return mAt >= mEnd; }

    // Up to and consuming the next '=', at most 511 characters.
    bool token(std::string_view& out) { return until('=', out); }
    // Up to and consuming the delimiter, at most 511 characters; a text
    // that ends before it fails.
    bool until(char delimiter, std::string_view& out) {
        if (mFailed) return false;
        const char* start = mAt;
        while (mAt < mEnd && *mAt != delimiter) {
            // The limit leaves room for a terminator when readSuiteRecord copies the text into a
            // buffer of one slot's size.
            if (static_cast<size_t>(mAt - start) >= kMaxText) return fail();
            ++mAt;
        }
        // Reaching the end without the delimiter means the reply was cut short, so the partial
        // text is not handed out.
        if (mAt == mEnd) return fail();
        out = std::string_view(start, static_cast<size_t>(mAt - start));
        ++mAt;
        return true;
    }
    // Decimal, leading white space skipped; one that overflows fails.
    bool integer(int32_t& out) {
        if (mFailed) return false;
        skipSpace();
        bool negative = false;
        if (mAt < mEnd && (*mAt == '+' || *mAt == '-')) negative = *mAt++ == '-';
        if (mAt == mEnd || !isDigit(*mAt)) return fail();
        int64_t v = 0;
        for (; mAt < mEnd && isDigit(*mAt); ++mAt) {
            v = v * 10 + (*mAt - '0');
            // Checking after each digit keeps the 64-bit sum from overflowing on a long run of
            // digits. One more than INT32_MAX is let through here, as it is valid after a minus:
            // -2147483648 passes, and 2147483648 fails at the range check below.
            if (v > static_cast<int64_t>(INT32_MAX) + 1) return fail();
        }
        if (negative) v = -v;
        if (v > INT32_MAX || v < INT32_MIN) return fail();
        out = static_cast<int32_t>(v);
        return true;
    }
    // Sign, digits, a point and digits, an exponent with digits; at most
    // 511 characters; a value beyond single precision fails.
    bool number(float& out) {
        if (mFailed) return false;
        skipSpace();
        const char* start = mAt;
        if (mAt < mEnd && (*mAt == '+' || *mAt == '-')) ++mAt;
        size_t digits = skipDigits();
        if (mAt < mEnd && *mAt == '.') {
            ++mAt;
            digits += skipDigits();
        }
        // Digits on either side of the point will do: "5." and ".5" are numbers, a lone "." or
        // sign is not.
        if (digits == 0) return fail();
        if (mAt < mEnd && (*mAt == 'e' || *mAt == 'E')) {
            const char* mark = mAt++;
            if (mAt < mEnd && (*mAt == '+' || *mAt == '-')) ++mAt;
            // An exponent mark without digits is not part of the number, so the cursor goes back
            // to it: "12e" reads as 12 and leaves the "e".
            if (skipDigits() == 0) mAt = mark;
        }
        const size_t length = static_cast<size_t>(mAt - start);
        if (length > kMaxText) return fail();
        // strtof needs a terminated text, which the reply does not promise, so the number is
        // copied first.
        char copy[kSlotSize];
        std::memcpy(copy, start, length);
        copy[length] = '\0';
        const float v = std::strtof(copy, nullptr);
        if (std::isinf(v)) return fail();
        out = v;
        return true;
    }
    // One word: leading white space skipped, ends before the next.
    bool word(std::string_view& out) {
        if (mFailed) return false;
        skipSpace();
        const char* start = mAt;
        // The white space after the word is not consumed, so the TAB before the next item becomes
        // the start of the next token.
        while (mAt < mEnd && !isSpace(*mAt)) {
            if (static_cast<size_t>(mAt - start) >= kMaxText) return fail();
            ++mAt;
        }
        if (mAt == start) return fail();
        out = std::string_view(start, static_cast<size_t>(mAt - start));
        return true;
    }
    // Returns false so that a read can fail and leave in one statement. Nothing resets the mark,
    // so a whole chain of reads can be judged by its end.
    bool fail() {
        mFailed = true;
        return false;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    void skipSpace() {
        while (mAt < mEnd && isSpace(*mAt)) ++mAt;
    }
    size_t skipDigits() {
        size_t n = 0;
        for (; mAt < mEnd && isDigit(*mAt); ++mAt) ++n;
        return n;
    }

    const char* mAt;
    const char* mEnd;
    bool mFailed = false;
};

namespace {
bool contains(std::string_view text, const char* what) { return text.find(what) != std::string_view::npos; }
bool containsAny(std::string_view text, char a, char b) {
    return text.find(a) != std::string_view::npos || text.find(b) != std::string_view::npos;
}
}  // namespace

int32_t CImageStoreLinkState::parseStandard(const char* word) {
    const std::string_view w(word ? word : "");
    int32_t standard = -1;
    // The tests run in order and the last match wins, so a word with both "525" and "1080" gives
    // 3. Names such as "hd1080i" and "full1080i" both match by their digits; a null or unknown
    // word gives -1.
    if (contains(w, "525")) standard = 0;
    if (contains(w, "625")) standard = 1;
    if (contains(w, "720")) standard = 2;
    if (contains(w, "1080")) standard = 3;
    return standard;
}

uint32_t CImageStoreLinkState::parseParts(const char* word) {
    const std::string_view w(word ? word : "");
    // Single letters decide: "videokey" has a "k" and no "a" and gives 2, "video" has neither and
    // gives 0.
    return (containsAny(w, 'k', 'K') ? 2u : 0u) + (containsAny(w, 'a', 'A') ? 1u : 0u);
}

// Reads the items in their one fixed order, and touches the job only after the last of them was
// read, so a broken record leaves the job as it was.
bool CImageStoreLinkState::readSuiteRecord(Cursor& in, CImageStoreSuiteRecord& record) {
    std::string_view t;
    int32_t item = 0, status = 0;
    float pos = 0, len = 0;
    std::string_view standardWord, partsWord, description;
    // The name is searched for, not compared, because the token also holds what was left before
    // it, at least the separating TAB. A wrong name fails the cursor, which ends the whole reply.
    auto key = [&](const char* name) { return in.token(t) && (contains(t, name) || in.fail()); };
    if (!(key("ITEM") && in.integer(item) && key("POS") && in.number(pos) && key("LEN") && in.number(len) &&
          key("STD") && in.word(standardWord) && key("PARTS") && in.word(partsWord) && key("DESC") &&
          in.until('\t', description) && key("STATUS") && in.integer(status)))
        return false;

    // The views point into the reply and have no terminator, while the calls below take C strings.
    // A view has at most 511 characters, so the terminator always fits.
    char standardText[kSlotSize], partsText[kSlotSize], descriptionText[kSlotSize];
    auto copy = [](char (&to)[kSlotSize], std::string_view from) {
        std::memcpy(to, from.data(), from.size());
        to[from.size()] = '\0';
    };
    copy(standardText, standardWord);
    copy(partsText, partsWord);
    copy(descriptionText, description);

    CEssenceJob& job = record.mJob;
    job.setKey(static_cast<uint32_t>(item));  // 0 takes a fresh key
    job.touch(false);
    job.mStatus = status;
    job.touch(false);
    job.mBitsD = parseParts(partsText);
    job.touch(false);
    // A length of 0 or below has no progress and no images.
    job.mProgress = len > 0 ? pos * 100.0f / len : 0.0f;
    job.touch(false);
    job.mVideoStandard = parseStandard(standardText);
    job.touch(false);
    uint16_t count = 0;
    if (job.mVideoStandard >= 0 && len > 0) {
        // With a key part the length covers video and key together, so half of it counts. If a
        // field had 500 lines, a length of 3000 with key would give 1500 / 500 + 0.5 = 3.5, cut to
        // 3 images; the half makes the cut round to the nearest.
        const float lines = (job.mBitsD & 2) ? len / 2.0f : len;
        const float images = lines / static_cast<float>(imagestore::fieldLines(job.mVideoStandard)) + 0.5f;
        // The limit comes before the cast, as converting a float beyond the range of the integer
        // type is undefined.
        count = images >= 65535.0f ? 65535 : static_cast<uint16_t>(images);
    }
    job.mNumberE = static_cast<int16_t>(count);
    job.touch(false);
    if (job.getDescription() != descriptionText) job.setDescription(descriptionText);
    job.touch(false);
    return true;
}

// Steps from one '=' to the next until a token contains SUITE, then reads that suite's record.
// Records stored before an error stay in place.
void CImageStoreLinkState::parseReply(const char* text, size_t size) {
    Cursor in(text, size);
    std::string_view t;
    while (!in.failed() && !in.atEnd()) {
        if (!in.token(t)) break;
        // A token runs up to the next '=', so the value of a skipped item falls into the token
        // after it: in "A=5", TAB, "SUITE=2" the second token is "5", TAB, "SUITE", and it still
        // matches.
        if (!contains(t, "SUITE")) continue;
        int32_t n = 0;
        // A suite number other than 1 or 2 ends the parse, which also keeps the index below within
        // the two suites.
        if (!in.integer(n) || (n != 1 && n != 2)) break;
        if (!readSuiteRecord(in, mSuites[static_cast<size_t>(n - 1)])) break;
    }
}
