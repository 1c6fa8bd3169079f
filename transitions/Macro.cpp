#include "transitions/Macro.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <istream>
#include <ostream>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "nv/NVFile.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"
#include "nv/PISetData.h"
#include "platform/crt.h"
#include "platform/fileapi.h"
#include "platform/replacefile.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

constexpr size_t kStreamBuffer = 32768;
constexpr size_t kCopyBlock = 65536;
constexpr size_t kSaveBlock = 4096;
// Lines 1 and 2 are read in pieces of 99 characters.
constexpr int kHeadLine = 100;
constexpr const char* kMagic = "#MACRO";
// The recording's queue to its writer: chunks that hold the largest step
// several times, enough of them for a burst of a hundred thousand panel
// sets. A chunk goes to the writer when it is full (or the recording ends),
// so a burst that fits one chunk is formatted after it: the writer's work
// does not compete with the panel messages while they come.
constexpr size_t kChunkBytes = 262144;
constexpr size_t kChunks = 8;

// Chunks of ended recordings, kept for the next (at most one recording's
// worth): a new recording starts on memory already mapped, so its first
// steps take no page faults. Never destroyed: a macro may end after the
// static objects.
struct SpareChunks {
    std::mutex lock;
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
};
SpareChunks& spareChunks() {
    static SpareChunks* spare = new SpareChunks;
    return *spare;
}

std::unique_ptr<uint8_t[]> takeChunk() {
    SpareChunks& spare = spareChunks();
    {
        std::lock_guard<std::mutex> lock(spare.lock);
        if (!spare.chunks.empty()) {
            std::unique_ptr<uint8_t[]> chunk = std::move(spare.chunks.back());
            spare.chunks.pop_back();
            return chunk;
        }
    }
    return std::unique_ptr<uint8_t[]>(new uint8_t[kChunkBytes]);
}

void giveBackChunk(std::unique_ptr<uint8_t[]> chunk) {
    if (chunk == nullptr) return;
    SpareChunks& spare = spareChunks();
    std::lock_guard<std::mutex> lock(spare.lock);
    if (spare.chunks.size() < kChunks) spare.chunks.push_back(std::move(chunk));
}

bool fileExists(const std::string& path) {
    crt::FileStat st{};
    return crt::stat(path.c_str(), &st) == 0 && !st.isDirectory;
}

long fileLength(std::FILE* f) {
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return end;
}

const char kHexDigits[] = "0123456789abcdef";

// A step byte as its line shows it: a blank and one or two hexadecimal
// digits.
struct ByteText {
    char text[3];
    uint8_t length;
};
const ByteText* byteTexts() {
    static const auto* table = [] {
        static ByteText t[256];
        for (int b = 0; b < 256; ++b) {
            t[b].text[0] = ' ';
            t[b].text[1] = kHexDigits[b > 0xF ? b >> 4 : b];
            t[b].text[2] = kHexDigits[b & 0xF];
            t[b].length = b > 0xF ? 3 : 2;
        }
        return t;
    }();
    return table;
}

// The value in lowercase hexadecimal without leading zeros (8 characters
// at most); the count written.
size_t appendHex(char* out, uint32_t value) {
    char digits[8];
    size_t n = 0;
    do {
        digits[n++] = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

// The rest of the current line, LF included.
void skipLine(std::FILE* f) {
    for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) {
    }
}

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One blank-separated hexadecimal number. false, with the stream before the
// offending character, when none follows. Values saturate (a long run of
// digits reads as a huge number, never wraps).
bool readHex(std::FILE* f, uint64_t& value) {
    int c = std::fgetc(f);
    while (c != EOF && std::isspace(c)) c = std::fgetc(f);
    if (c == EOF) return false;
    if (hexValue(c) < 0) {
        std::ungetc(c, f);
        return false;
    }
    value = 0;
    for (; c != EOF && hexValue(c) >= 0; c = std::fgetc(f)) {
        if (value < (uint64_t(1) << 40)) value = value * 16 + uint64_t(hexValue(c));
    }
    if (c != EOF) std::ungetc(c, f);
    return true;
}

// The whole file; false when it cannot be opened or read to its end.
bool readMacroFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    if (path.empty()) return false;
    std::FILE* in = crt::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    std::vector<char> block(kCopyBlock);
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;) bytes.append(block.data(), n);
    const bool good = !std::ferror(in);
    std::fclose(in);
    return good;
}

bool isStepKind(uint64_t kind) { return kind == 3 || kind == 4 || kind == 7 || kind == 8; }

}  // namespace

// ---- the name parameter ----

CMacroNameParam::CMacroNameParam(CMacro* macro) : CParamString(kPIDMacroName, false, ""), mMacro(macro) {}

CMacroNameParam::~CMacroNameParam() = default;

uint16_t CMacroNameParam::setAbs(CPISetData* setData) {
    const uint16_t result = CParamString::setAbs(setData);
    // A recording or playing macro gets its new name when it is closed.
    if (mMacro == nullptr) return result;
    if (CFrFeatureMacroMgr* manager = mMacro->getManager())
        manager->rewriteName(*mMacro);
    else if (!mMacro->isOpen() && mMacro->getSize() > 0)
        mMacro->rewriteNameLine();
    return result;
}

void CMacroNameParam::setMacroName(const std::string& text) { set(text); }

std::string macroNameLine(const std::string& name) {
    std::string line;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
        if (line.size() == kMacroNameMax) break;
        line.push_back(c);
    }
    return line;
}

// ---- the macro ----

CMacro::CMacro()
    : mSizeParam(kPIDMacroSize, true, 0, 0, UINT32_MAX), mNameParam(this) {}

// An end of the program during a recording: the steps so far replace the
// file, and a name given meanwhile is written into it, as at the end of
// the recording.
CMacro::~CMacro() { closeMacro(); }

void CMacro::bindMacro(CFrFeatureMacroMgr* manager, ObjMap* registry, const CDeviceID& did) {
    mManager = manager;
    mRegistry = registry;
    mDID = did;
    uint16_t reg = 0;
    did.decodeMacroMgr(mSuite, reg);
    mNumber = reg;
    if (registry != nullptr) {
        registry->registerObj(did, &mNameParam, nullptr);
        registry->registerObj(did, &mSizeParam, nullptr);
    }
}

std::string CMacro::getMacroPath() const {
    // Only suites 1 and 2 have a macro folder; others name no file.
    if (mSuite > 1) return std::string();
    char name[32];
    std::snprintf(name, sizeof name, "\\macro%03u.nva", unsigned(mNumber) + 1);
    return std::string(nvDirectoryName(uint16_t(12 + mSuite))) + name;
}

std::string CMacro::defaultMacroName() const {
    char name[16];
    std::snprintf(name, sizeof name, "M%-3.3d", int(mNumber) + 1);
    return name;
}

std::FILE* CMacro::openBuffered(const std::string& path, const char* mode) {
    if (path.empty()) return nullptr;
    std::FILE* f = crt::fopen(path.c_str(), mode);
    if (f != nullptr) std::setvbuf(f, nullptr, _IOFBF, kStreamBuffer);
    return f;
}

void CMacro::closeFile() {
    stopWriter();
    if (mFile != nullptr && mWriteFailed) {
        // The size counted lines that never reached the file.
        const long here = std::ftell(mFile);
        setSize(here > 0 ? uint32_t(here) : 0);
        updateFullFlag();
    }
    mWriteFailed = false;
    bool written = true;
    if (mFile != nullptr) {
        written = std::fflush(mFile) == 0;
        written = std::fclose(mFile) == 0 && written;
    }
    mFile = nullptr;
    mWriting = false;
    if (mRecordingPath.empty()) return;
    // The recording replaces the macro's file whole, as far as it reached;
    // one that cannot leaves the old macro, and the counts are read again
    // from it.
    const std::string recording = mRecordingPath;
    mRecordingPath.clear();
    const std::string live = getMacroPath();
    if (!written ||
        !MoveFileExA(recording.c_str(), live.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(recording.c_str());
        if (openForReading()) closeFile();
    }
}

std::FILE* CMacro::openRecording(bool keepSteps) {
    const std::string live = getMacroPath();
    if (live.empty()) return nullptr;
    const std::string temporary = live + platform::CReplacingFile::kTemporarySuffix;
    if (keepSteps && !CopyFileA(live.c_str(), temporary.c_str(), FALSE)) return nullptr;
    std::FILE* f = openBuffered(temporary, keepSteps ? "ab" : "wb");
    if (f != nullptr) mRecordingPath = temporary;
    return f;
}

void CMacro::updateFullFlag() { mFull = getSize() - mHeaderLength >= kMacroStepLimit; }

bool CMacro::openForReading() {
    closeMacro();
    mFile = openBuffered(getMacroPath(), "rb");
    if (mFile != nullptr) {
        char line[kHeadLine];
        if (std::fgets(line, sizeof line, mFile) != nullptr && std::strncmp(line, kMagic, 6) == 0) {
            const long length = fileLength(mFile);
            setSize(length > 0 ? uint32_t(length) : 0);
            std::string name;
            if (std::fgets(line, sizeof line, mFile) != nullptr) {
                name = line;
                // An over-long name line is dropped to its end, so that its
                // rest is never taken for steps.
                if (name.find('\n') == std::string::npos) skipLine(mFile);
                const size_t cut = name.find_first_of("\r\n");
                if (cut != std::string::npos) name.resize(cut);
            }
            mStoredName = name;
            mNameParam.setMacroName(name);
            const long here = std::ftell(mFile);
            mHeaderLength = here > 0 ? uint32_t(here) : 0;
            updateFullFlag();
            return true;
        }
        closeFile();
    }
    mStoredName.clear();
    mNameParam.setMacroName("");
    setSize(0);
    mHeaderLength = 0;
    updateFullFlag();
    return false;
}

bool CMacro::startNewRecording() {
    closeMacro();
    if (getName().empty()) mNameParam.setMacroName(defaultMacroName());
    mHeaderLength = 0;
    setSize(0);
    mFile = openRecording(false);
    mStoredName = getName();
    const std::string name = macroNameLine(mStoredName);
    if (mFile == nullptr) {
        updateFullFlag();
        return false;
    }
    mWriting = true;
    std::fprintf(mFile, "%s:V%d\n", kMagic, 1);
    std::fprintf(mFile, "%s\n", name.c_str());
    const long here = std::ftell(mFile);
    mHeaderLength = here > 0 ? uint32_t(here) : 0;
    setSize(mHeaderLength);
    updateFullFlag();
    startWriter();
    return true;
}

bool CMacro::openForAppend() {
    if (!openForReading()) return startNewRecording();
    closeFile();
    mFile = openRecording(true);
    mWriting = mFile != nullptr;
    if (mWriting) startWriter();
    return mWriting;
}

void CMacro::closeMacro() {
    if (mFile == nullptr) return;
    closeFile();
    if (mStoredName != getName()) rewriteNameLine();
}

bool CMacro::rewriteNameLine() {
    if (mFile != nullptr) return false;
    const std::string path = getMacroPath();
    std::string old;
    if (path.empty() || !readMacroFile(path, old)) return false;
    // Line 1 as it is, the new name for line 2, then the steps.
    const size_t line1 = old.find('\n');
    const size_t firstEnd = line1 == std::string::npos ? old.size() : line1 + 1;
    const size_t line2 = old.find('\n', firstEnd);
    const size_t stepsAt = line2 == std::string::npos ? old.size() : line2 + 1;
    const std::string name = getName();
    std::string text = old.substr(0, firstEnd) + macroNameLine(name) + "\n";
    const size_t header = text.size();
    text.append(old, stepsAt, std::string::npos);
    // The old file stays until the new one is whole and renamed over it.
    if (!nvxml::writeFileReplacing(path.c_str(), text)) return false;
    mHeaderLength = uint32_t(header);
    setSize(uint32_t(std::min<size_t>(text.size(), UINT32_MAX)));
    mStoredName = name;
    updateFullFlag();
    return true;
}

void CMacro::formatStep(std::string& pending, uint32_t kind, uint32_t count, const uint8_t* bytes) {
    const ByteText* texts = byteTexts();
    const size_t at = pending.size();
    pending.resize(at + 2 * 8 + 2 + size_t(count) * 3 + 1);
    char* line = &pending[at];
    size_t used = appendHex(line, kind);
    line[used++] = ' ';
    used += appendHex(line + used, count);
    for (uint32_t i = 0; i < count; ++i) {
        const ByteText& t = texts[bytes[i]];
        std::memcpy(line + used, t.text, sizeof t.text);
        used += t.length;
    }
    line[used++] = '\n';
    pending.resize(at + used);
    if (pending.size() >= kStreamBuffer) flushPending(pending);
}

void CMacro::startWriter() {
    if (mWriter.joinable() || mFile == nullptr) return;
    mChunks.resize(kChunks);
    mFree.clear();
    for (size_t i = 0; i < kChunks; ++i) {
        mChunks[i].bytes = takeChunk();
        mChunks[i].used = 0;
        mFree.push_back(int(i));
    }
    mSizeNow = getSize();
    mFilled.clear();
    mFilling = -1;
    mFillAt = nullptr;
    mFillEnd = nullptr;
    mStopWriter = false;
    mWriter = std::thread([this] { runWriter(); });
}

void CMacro::publishChunk(std::unique_lock<std::mutex>& lock) {
    if (mFilling < 0) return;
    StepChunk& chunk = mChunks[size_t(mFilling)];
    chunk.used = size_t(mFillAt - chunk.bytes.get());
    mFillAt = nullptr;
    mFillEnd = nullptr;
    if (chunk.used == 0) {
        mFree.push_back(mFilling);
        mFilling = -1;
        return;
    }
    mFilled.push_back(mFilling);
    mFilling = -1;
    lock.unlock();
    mQueueReady.notify_one();
    lock.lock();
}

void CMacro::nextChunk() {
    std::unique_lock<std::mutex> lock(mQueueLock);
    publishChunk(lock);
    // All chunks with the writer: the recording waits, it drops nothing.
    mQueueRoom.wait(lock, [this] { return !mFree.empty(); });
    mFilling = mFree.back();
    mFree.pop_back();
    mFillAt = mChunks[size_t(mFilling)].bytes.get();
    mFillEnd = mFillAt + kChunkBytes;
}

void CMacro::stopWriter() {
    if (!mWriter.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(mQueueLock);
        publishChunk(lock);
        mStopWriter = true;
    }
    mQueueReady.notify_one();
    mWriter.join();
    mFilling = -1;
    mFillAt = nullptr;
    mFillEnd = nullptr;
    mFree.clear();
    mFilled.clear();
    for (StepChunk& chunk : mChunks) giveBackChunk(std::move(chunk.bytes));
    std::vector<StepChunk>().swap(mChunks);
}

void CMacro::runWriter() {
    // The lines in the writer's own buffer, apart from what the recording
    // touches.
    std::string pending;
    pending.reserve(kStreamBuffer + 3 * kChunkBytes);
    std::unique_lock<std::mutex> lock(mQueueLock);
    for (;;) {
        mQueueReady.wait(lock, [this] { return mStopWriter || !mFilled.empty(); });
        if (mFilled.empty()) {
            // Stopped, and every chunk handed over formatted.
            lock.unlock();
            flushPending(pending);
            return;
        }
        const int taken = mFilled.front();
        mFilled.pop_front();
        lock.unlock();
        StepChunk& chunk = mChunks[size_t(taken)];
        const uint8_t* bytes = chunk.bytes.get();
        const size_t used = chunk.used;
        for (size_t at = 0; at + kStepHead <= used;) {
            uint32_t count = 0;
            std::memcpy(&count, bytes + at + 1, 4);
            formatStep(pending, bytes[at], count, bytes + at + kStepHead);
            at += kStepHead + count;
        }
        chunk.used = 0;
        lock.lock();
        mFree.push_back(taken);
        mQueueRoom.notify_all();
    }
}

void CMacro::flushPending(std::string& pending) {
    if (pending.empty()) return;
    if (mFile == nullptr || std::fwrite(pending.data(), 1, pending.size(), mFile) != pending.size()) mWriteFailed = true;
    pending.clear();
}

bool CMacro::readNextStep(uint32_t& kind, std::unique_ptr<CpiData>& data) {
    if (mFile == nullptr) return false;
    for (;;) {
        uint64_t k = 0;
        uint64_t count = 0;
        if (!readHex(mFile, k) || !readHex(mFile, count)) return false;
        if (count < 1 || count > kMacroStepMaxCount || !isStepKind(k)) {
            skipLine(mFile);
            if (std::feof(mFile)) return false;
            continue;
        }
        std::vector<uint8_t> bytes(size_t(count), 0);
        for (size_t i = 0; i < bytes.size(); ++i) {
            uint64_t value = 0;
            if (!readHex(mFile, value)) break;
            // A number that is no byte ends the step's bytes.
            if (value > 0xFF) break;
            bytes[i] = uint8_t(value);
        }
        if (k == 3)
            data.reset(new CPISetData());
        else if (k == 4)
            data.reset(new CpiListData());
        else
            data.reset(new CpiEventData());
        data->streamDataIn(bytes.data(), uint32_t(bytes.size()));
        kind = uint32_t(k);
        return true;
    }
}

void CMacro::appendMacroSteps(CMacro& source) {
    if (mFile == nullptr || &source == this) return;
    const uint32_t mine = getSize() - mHeaderLength;
    const uint32_t theirs = source.getSize() - source.getHeaderLength();
    if (uint64_t(mine) + theirs >= kMacroStepLimit) {
        mFull = true;
        return;
    }
    if (!source.openForReading()) return;
    // The queued steps go first, then the source's, in the caller's thread.
    stopWriter();
    std::vector<char> block(kCopyBlock);
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), source.mFile)) > 0;) {
        if (std::fwrite(block.data(), 1, n, mFile) != n) break;
    }
    source.closeMacro();
    const long here = std::ftell(mFile);
    setSize(here > 0 ? uint32_t(here) : 0);
    updateFullFlag();
    startWriter();
}

bool copyMacroFile(const std::string& source, const std::string& destination) {
    std::string bytes;
    return readMacroFile(source, bytes) && nvxml::writeFileReplacing(destination.c_str(), bytes);
}

void CMacro::copyMacroFrom(CMacro& source) {
    if (isOpen() || source.isOpen() || &source == this) return;
    if (source.getSize() == 0) {
        clearMacro();
        return;
    }
    if (copyMacroFile(source.getMacroPath(), getMacroPath()) && openForReading()) closeMacro();
}

void CMacro::clearMacro() {
    if (mFile != nullptr) return;
    const std::string path = getMacroPath();
    if (!path.empty()) crt::remove(path.c_str());
    mStoredName.clear();
    mNameParam.setMacroName("");
    mHeaderLength = 0;
    setSize(0);
    updateFullFlag();
}

void CMacro::swapMacroFiles(CMacro& other) {
    if (isOpen() || other.isOpen() || &other == this) return;
    if (int32_t(getSize()) <= 0 && int32_t(other.getSize()) <= 0) return;
    const std::string mine = getMacroPath();
    const std::string theirs = other.getMacroPath();
    const std::string temp = mine.substr(0, mine.rfind('.')) + ".tmp";
    std::string mineBytes;
    std::string theirBytes;
    const bool haveMine = fileExists(mine) && readMacroFile(mine, mineBytes);
    const bool haveTheirs = fileExists(theirs) && readMacroFile(theirs, theirBytes);
    // Every file is replaced whole, so a kill leaves each old or new; ours
    // is in the temporary file until theirs holds it. A failure puts back
    // what was replaced, and the temporary copy stays when it is the only
    // one left.
    bool keepTemp = false;
    if (haveMine && !nvxml::writeFileReplacing(temp.c_str(), mineBytes)) {
        // Nothing replaced yet.
    } else if (haveTheirs && !nvxml::writeFileReplacing(mine.c_str(), theirBytes)) {
        // Ours is still whole in its place.
    } else if (haveMine && !nvxml::writeFileReplacing(theirs.c_str(), mineBytes)) {
        // Theirs is still in its place, ours only in the temporary file.
        keepTemp = haveTheirs && !nvxml::writeFileReplacing(mine.c_str(), mineBytes);
    }
    if (!keepTemp) crt::remove(temp.c_str());
    if (openForReading()) closeMacro();
    if (other.openForReading()) other.closeMacro();
}

bool CMacro::doSave(std::ostream& out) {
    bool saved = false;
    std::FILE* in = openBuffered(getMacroPath(), "rb");
    if (in != nullptr) {
        std::vector<char> block(kSaveBlock);
        for (size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;) out.write(block.data(), std::streamsize(n));
        std::fclose(in);
        saved = true;
    } else {
        std::cout << "Error:CMacro::doSave() failed to open file " << getMacroPath() << "\n";
    }
    out << "#END\n";
    return saved;
}

bool CMacro::readStreamForm(std::istream& in, std::string& text) {
    text.clear();
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            // Without "#END" the last three characters stay behind, as
            // they would in a four-character window that looks for it.
            text.resize(text.size() >= 4 ? text.size() - 3 : 0);
            return false;
        }
        if (c == '\r') continue;
        text.push_back(char(c));
        if (text.size() >= 4 && text.compare(text.size() - 4, 4, "#END") == 0) {
            text.resize(text.size() - 4);
            for (int rest = in.get(); rest != std::char_traits<char>::eof() && rest != '\n'; rest = in.get()) {
            }
            return true;
        }
    }
}

bool CMacro::storeMacroText(const std::string& text) {
    closeMacro();
    const std::string path = getMacroPath();
    if (path.empty() || !nvxml::writeFileReplacing(path.c_str(), text)) return false;
    if (openForReading()) closeMacro();
    updateFullFlag();
    return true;
}

bool CMacro::doLoad(std::istream& in) {
    std::string text;
    readStreamForm(in, text);
    return storeMacroText(text);
}
