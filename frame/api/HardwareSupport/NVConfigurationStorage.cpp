/*
 * Keeps a RAM copy of three EEPROM records and serves the configuration fields from those copies.
 * On load each record is read from its chip and checked, and one that fails the check gets a new
 * header and is written back. CCorvantaNVConfigurationStorage is the front: each call takes a
 * shared pointer to the current CEepromCacheSet and works on a field offset in it. A field write
 * changes RAM, then the chip, then the checksum in both. gInstanceLock covers creation and
 * restart, gBytesLock the cached bytes, and the device's bus lock the order of writes. getInstance
 * must run first, because without a cache set the field accessors return false.
 */
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "frame/api/HardwareSupport/I2CDevices.h"
#include "nv/NVXmlDoc.h"
#include "platform/crc32.h"
#include "platform/crt.h"

uint32_t returnThree() { return 3; }

namespace {

// The device size bounds raw chip access. The cached record is kUsedSize bytes, which can be less
// than the chip holds.
struct CacheDescriptor {
    const char* name;
    size_t deviceSize;
    uint16_t type;
};
// Indexed by cache number, so the rows must stay in the order of kOptions, kMacAndId and
// kController. The names also become dump file names.
constexpr CacheDescriptor kDescriptors[CEepromCacheSet::kCacheCount] = {
    {"Options(A4)", 512, 0x00C0},
    {"MACAndId(A0)", 512, 0x0010},
    {"Ctlr(A0)", 256, 0x0003},
};

constexpr uint8_t kFillByte = 0x00;
// The checksum covers bytes 0 to 253 and is stored right behind them at 254, so it never covers
// itself but does cover the size, type and marker words.
constexpr size_t kSizeWord = 0, kTypeWord = 2, kChecksumWord = 254, kChecksumLength = 254;
// These limits reject blank records: one of all zeros has size 0, below 256, and one of all 0xFF
// bytes has size 0xFFFF.
constexpr uint16_t kMinimumSize = 256, kForbiddenSize = 0xFFFF;
// Present in the controller record only; the other two are neither given this word nor checked for
// it.
constexpr size_t kMarkerWord = 224;
constexpr uint16_t kMarker = 0x8001;

// "Options(A4)"
constexpr size_t kVideoMode = 4, kEICPassword = 170, kVideoFormat = 188, kSpareWord1 = 190, kSpareWord2 = 192,
                 kSystemName = 194, kAssetTag = 210, kLocation = 226;
// "MACAndId(A0)": IP address, mask, gateway of each set.
constexpr size_t kAddressOffsets[3] = {160, 176, 212};
// "Ctlr(A0)": MAC addresses of sets 1 and 2.
constexpr size_t kMacOffsets[3] = {0, 230, 236};
// Index of a four-byte slot within an address set: the mask of set 1 lies at 176 + 4 * 1 = 180,
// its gateway at 184.
enum { kIp = 0, kMask = 1, kGateway = 2 };

// Words are stored low byte first whatever the processor's own order: type 0x00C0 is the bytes C0
// 00.
uint16_t wordAt(const uint8_t* b, size_t offset) { return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)); }

void putWord(uint8_t* b, size_t offset, uint16_t w) {
    b[offset] = static_cast<uint8_t>(w);
    b[offset + 1] = static_cast<uint8_t>(w >> 8);
}

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

std::mutex gInstanceLock;
CCorvantaNVConfigurationStorage* gStorage = nullptr;  // lives for the program
// Shared, so that a test's restart never frees a cache set that another
// thread is reading.
std::shared_ptr<CEepromCacheSet> gCacheSet;
CI2CEeprom* gDevices[CEepromCacheSet::kCacheCount] = {};
// Needed beside gDevices because the array itself is never null: when this is false, loadCaches
// passes null and the constructor picks the program's own devices.
bool gOwnDevices = false;
// Guards the caches' bytes: reads copy under it while a writer on another
// thread changes them; held only for the copy, never across the bus.
std::mutex gBytesLock;

}  // namespace

// ---- CEepromCacheSet ----

CEepromCacheSet::CEepromCacheSet(CI2CEeprom* const* devices) {
    CI2CEeprom* program[kCacheCount] = {nullptr, nullptr, nullptr};
    if (!devices) {
        program[kOptions] = &identityEeprom(1);
        program[kMacAndId] = &identityEeprom(0);
        program[kController] = &eepromDevice(3);
        // Points at a local array, which is enough because the loop below copies each pointer
        // before the constructor returns.
        devices = program;
    }
    for (uint32_t c = 0; c < kCacheCount; ++c) {
        mCaches[c].device = devices[c];
        // The parentheses zero the buffer, so a set that has not been loaded holds zeros rather
        // than stray memory.
        mCaches[c].buffer = new uint8_t[kDescriptors[c].deviceSize]();
    }
}

CEepromCacheSet::~CEepromCacheSet() {
    // The devices are only borrowed and are left alone.
    for (Cache& c : mCaches) delete[] c.buffer;
}

const char* CEepromCacheSet::cacheName(uint32_t cache) { return cache < kCacheCount ? kDescriptors[cache].name : ""; }

size_t CEepromCacheSet::getDeviceSize(uint32_t cache) { return cache < kCacheCount ? kDescriptors[cache].deviceSize : 0; }

bool CEepromCacheSet::readDevice(uint32_t cache, size_t offset, uint8_t* buffer, size_t length) {
    if (cache >= kCacheCount || !buffer || !mCaches[cache].device) return false;
    // Subtracting from the device size avoids the wrap that offset + length could have. With a
    // 512-byte chip and offset 500, a length of 12 passes and 13 is refused.
    if (offset > kDescriptors[cache].deviceSize || length > kDescriptors[cache].deviceSize - offset) return false;
    return length == 0 || mCaches[cache].device->read(offset, buffer, length);
}

// Writes to the chip only and leaves the RAM copy as it was. It stops at the first byte that
// fails, and the bytes before that one stay written.
bool CEepromCacheSet::writeDevice(uint32_t cache, size_t offset, const uint8_t* buffer, size_t length) {
    if (cache >= kCacheCount || !buffer || !mCaches[cache].device) return false;
    if (offset > kDescriptors[cache].deviceSize || length > kDescriptors[cache].deviceSize - offset) return false;
    for (size_t i = 0; i < length; ++i)
        if (!mCaches[cache].device->writeByteAt(offset + i, buffer[i])) return false;
    return true;
}

// Keeps the low 16 bits of the CRC-32, since the record has one word for it. The caller must
// supply at least 254 bytes.
uint16_t CEepromCacheSet::recordChecksum(const uint8_t* record) {
    return static_cast<uint16_t>(platform::crc32(record, kChecksumLength));
}

// Looks at the record it is given, not at the cache, so loadCache can test the bytes it just read
// without holding gBytesLock. The cheap header tests come before the CRC.
bool CEepromCacheSet::isRecordValid(uint32_t cache, const uint8_t* record) {
    if (cache >= kCacheCount) return false;
    const uint16_t size = wordAt(record, kSizeWord);
    if (size < kMinimumSize || size == kForbiddenSize) return false;
    if (wordAt(record, kTypeWord) != kDescriptors[cache].type) return false;
    if (cache == kController && wordAt(record, kMarkerWord) != kMarker) return false;
    return wordAt(record, kChecksumWord) == recordChecksum(record);
}

// Skips caches that are already valid, so another call retries just those whose chip could not be
// read or written.
void CEepromCacheSet::load() {
    for (uint32_t c = 0; c < kCacheCount; ++c)
        if (!mCaches[c].valid) loadCache(c);
}

// Takes gBytesLock itself; the mutex is not recursive, so the caller must not hold it. The
// checksum goes in last because it covers the words written before it.
void CEepromCacheSet::writeHeader(uint32_t cache) {
    std::lock_guard<std::mutex> g(gBytesLock);
    uint8_t* b = mCaches[cache].buffer;
    putWord(b, kSizeWord, static_cast<uint16_t>(kUsedSize));
    putWord(b, kTypeWord, kDescriptors[cache].type);
    if (cache == kController) putWord(b, kMarkerWord, kMarker);
    putWord(b, kChecksumWord, recordChecksum(b));
}

// Works from a private copy so that readers are not blocked during the slow byte-by-byte write.
bool CEepromCacheSet::writeWhole(uint32_t cache) {
    uint8_t copy[kUsedSize];
    {
        std::lock_guard<std::mutex> g(gBytesLock);
        std::memcpy(copy, mCaches[cache].buffer, kUsedSize);
    }
    return writeDevice(cache, 0, copy, kUsedSize);
}

// Ends in one of three states. An unreadable chip gives an empty record in RAM with valid false. A
// good record is taken as it is. A bad one is repaired in RAM and written back, and is valid only
// if that write succeeds.
void CEepromCacheSet::loadCache(uint32_t cache) {
    Cache& c = mCaches[cache];
    uint8_t record[kUsedSize];
    c.read = c.device && c.device->read(0, record, kUsedSize);
    if (!c.read) {
        // A chip that could not be read may still hold the identity: the
        // empty record lives in RAM only and nothing is written to it.
        {
            std::lock_guard<std::mutex> g(gBytesLock);
            std::memset(c.buffer, kFillByte, kUsedSize);
        }
        writeHeader(cache);
        c.initialised = true;
        c.written = false;
    } else {
        {
            std::lock_guard<std::mutex> g(gBytesLock);
            std::memcpy(c.buffer, record, kUsedSize);
        }
        if (isRecordValid(cache, record)) {
            c.initialised = true;
            c.written = true;
        } else {
            // Must come before writeHeader, which overwrites the header words that show why the
            // record was rejected. The second dump shows the result.
            dumpCache(cache, "inv");
            std::printf("%s EEPROM cache contents invalid, initializing\n", kDescriptors[cache].name);
            std::fflush(stdout);
            // Replaces just the header words and the checksum. The other bytes stay as they were
            // read, so field contents survive the repair.
            writeHeader(cache);
            c.initialised = true;
            dumpCache(cache, "new");
            c.written = writeWhole(cache);
            // Set even when the write-back failed; loadCaches uses it to decide whether to import
            // the earlier layout.
            mRepaired = true;
        }
    }
    // An unreadable chip leaves written false, so its cache is usable but not valid, and a later
    // load tries it again.
    c.valid = c.initialised && c.written;
}

bool CEepromCacheSet::isValid(uint32_t cache) const { return cache < kCacheCount && mCaches[cache].valid; }
bool CEepromCacheSet::wasRead(uint32_t cache) const { return cache < kCacheCount && mCaches[cache].read; }
const uint8_t* CEepromCacheSet::cacheBytes(uint32_t cache) const {
    return cache < kCacheCount ? mCaches[cache].buffer : nullptr;
}

// Copies at most the field's width and still returns true when the caller asked for more; the rest
// of the caller's buffer is then untouched. A shorter length gives the first part of the field.
bool CEepromCacheSet::readField(uint32_t cache, size_t offset, size_t width, uint8_t* out, size_t length) const {
    if (cache >= kCacheCount || !out || offset + width > kUsedSize) return false;
    if (length > width) length = width;
    std::lock_guard<std::mutex> g(gBytesLock);
    std::memcpy(out, mCaches[cache].buffer + offset, length);
    return true;
}

// Changes RAM before the chip, so after a failed device write RAM already holds the new bytes. It
// checks no range for the RAM copy; writeField does that first.
bool CEepromCacheSet::writeBytes(uint32_t cache, size_t offset, const uint8_t* data, size_t length) {
    {
        std::lock_guard<std::mutex> g(gBytesLock);
        std::memcpy(mCaches[cache].buffer + offset, data, length);
    }
    return writeDevice(cache, offset, data, length);
}

// Two writes make up one field write: the data, then the checksum computed from the RAM copy. If
// the data write fails, the checksum is not touched. Without a device the RAM bytes still change,
// but the result is false.
bool CEepromCacheSet::writeField(uint32_t cache, size_t offset, const uint8_t* data, size_t length) {
    if (cache >= kCacheCount || !data || offset > kUsedSize || length > kUsedSize - offset) return false;
    Cache& c = mCaches[cache];
    // One writer at a time on the device's bus, so that the checksum follows
    // the bytes it covers.
    std::unique_lock<std::recursive_mutex> bus;
    // Held until return, across both writes. Otherwise two writers could interleave and leave a
    // checksum that belongs to the other one's bytes. The order is bus lock first, then
    // gBytesLock; taking them the other way round could deadlock.
    if (c.device) bus = std::unique_lock<std::recursive_mutex>(c.device->bus().transactionLock());
    if (!writeBytes(cache, offset, data, length)) return false;
    uint8_t checksum[2];
    {
        std::lock_guard<std::mutex> g(gBytesLock);
        putWord(checksum, 0, recordChecksum(c.buffer));
    }
    return writeBytes(cache, kChecksumWord, checksum, sizeof checksum);
}

// Does not check the cache number, so callers must. The output is assigned only when both bytes
// were read.
bool CEepromCacheSet::readDeviceWord(uint32_t cache, size_t offset, uint16_t* word) {
    uint8_t lo = 0, hi = 0;
    if (!mCaches[cache].device || !mCaches[cache].device->readByteAt(offset, lo) ||
        !mCaches[cache].device->readByteAt(offset + 1, hi))
        return false;
    *word = static_cast<uint16_t>(lo | (hi << 8));
    return true;
}

// One sequential read of the covered bytes: a byte-by-byte read costs an
// addressing per byte on the bit-banged bus.
bool CEepromCacheSet::deviceChecksum(uint32_t cache, uint16_t* checksum) {
    uint8_t bytes[kChecksumLength];
    if (!mCaches[cache].device || !mCaches[cache].device->read(0, bytes, kChecksumLength)) return false;
    *checksum = recordChecksum(bytes);
    return true;
}

// Judges the chip itself by the rules of isRecordValid and does not look at the RAM copy or change
// its flags.
bool CEepromCacheSet::verifyDevice(uint32_t cache) {
    if (cache >= kCacheCount) return false;
    // The marker starts out with the expected value so that the shared test below passes for the
    // two caches that have none.
    uint16_t size = 0, type = 0, stored = 0, marker = kMarker, computed = 0;
    if (!readDeviceWord(cache, kSizeWord, &size) || !readDeviceWord(cache, kTypeWord, &type) ||
        !readDeviceWord(cache, kChecksumWord, &stored))
        return false;
    if (cache == kController && !readDeviceWord(cache, kMarkerWord, &marker)) return false;
    if (size < kMinimumSize || size == kForbiddenSize || type != kDescriptors[cache].type || marker != kMarker)
        return false;
    return deviceChecksum(cache, &computed) && computed == stored;
}

// Zeroes the header along with the fields, so the cleared record no longer verifies: its size word
// is 0, below 256. The next load from the chip therefore treats it as invalid and rebuilds the
// header. The valid flag is not changed here.
bool CEepromCacheSet::clearCache(uint32_t cache) {
    if (cache >= kCacheCount) return false;
    {
        std::lock_guard<std::mutex> g(gBytesLock);
        std::memset(mCaches[cache].buffer, kFillByte, kUsedSize);
    }
    return writeWhole(cache);
}

// Compares the checksum alone; size, type and marker are left to verifyDevice.
bool CEepromCacheSet::isDeviceChecksumValid(uint32_t cache) {
    uint16_t computed = 0, stored = 0;
    return cache < kCacheCount && deviceChecksum(cache, &computed) && readDeviceWord(cache, kChecksumWord, &stored) &&
           computed == stored;
}

// Computes over the bytes in the chip, not the cache, and so makes the checksum match after raw
// writeDevice calls. The RAM copy keeps its old bytes and checksum until reloadDevice.
bool CEepromCacheSet::writeDeviceChecksum(uint32_t cache) {
    uint16_t computed = 0;
    if (cache >= kCacheCount || !deviceChecksum(cache, &computed)) return false;
    uint8_t b[2];
    putWord(b, 0, computed);
    return writeDevice(cache, kChecksumWord, b, sizeof b);
}

// Resets a record to zeros with a fresh header and checksum, unlike clearCache, which leaves no
// header. The controller record, which holds the MAC addresses, is refused.
bool CEepromCacheSet::initReadWriteDevice(uint32_t cache) {
    if (cache != kOptions && cache != kMacAndId) return false;
    Cache& c = mCaches[cache];
    std::unique_lock<std::recursive_mutex> bus;
    // Keeps a writeField on another thread from slipping in between the reset in RAM and the write
    // to the chip.
    if (c.device) bus = std::unique_lock<std::recursive_mutex>(c.device->bus().transactionLock());
    {
        std::lock_guard<std::mutex> g(gBytesLock);
        std::memset(c.buffer, kFillByte, kUsedSize);
    }
    writeHeader(cache);
    c.initialised = true;
    c.written = writeWhole(cache);
    c.valid = c.written;
    return c.written;
}

// Takes over what the chip holds without checking it and leaves the valid flag as it was. The read
// goes to a local buffer first, so a failed read does not disturb the cache.
bool CEepromCacheSet::reloadDevice(uint32_t cache) {
    if (cache >= kCacheCount) return false;
    Cache& c = mCaches[cache];
    uint8_t record[kUsedSize];
    if (!c.device || !c.device->read(0, record, kUsedSize)) return false;
    {
        std::lock_guard<std::mutex> g(gBytesLock);
        std::memcpy(c.buffer, record, kUsedSize);
    }
    return true;
}

// Writes the RAM copy as one line of hexadecimal words; a null extension gives "sav".
bool CEepromCacheSet::dumpCache(uint32_t cache, const char* extension) const {
    if (cache >= kCacheCount) return false;
    char name[64];
    if (extension)
        std::snprintf(name, sizeof name, "%s%s.%s", "C:\\", kDescriptors[cache].name, extension);
    else
        std::snprintf(name, sizeof name, "%s%s.sav", "C:\\", kDescriptors[cache].name);
    uint8_t copy[kUsedSize];
    {
        std::lock_guard<std::mutex> g(gBytesLock);
        std::memcpy(copy, mCaches[cache].buffer, kUsedSize);
    }
    // Drive C is served by FTP: the EIC password never leaves the chip.
    const bool masked = cache == kOptions;
    std::string text;
    char word[8];
    for (size_t w = 0; w < kUsedSize / 2; ++w) {
        const size_t at = 2 * w;
        // Masks each word that has at least one byte in the password field. The word at 168 covers
        // bytes 168 and 169 and is printed; the one at 170 is the first to be masked.
        if (masked && at + 1 >= kEICPassword && at < kEICPassword + CCorvantaNVConfigurationStorage::kTextSize) {
            text += "**** ";
        } else {
            std::snprintf(word, sizeof word, "%04x ", wordAt(copy, at));
            text += word;
        }
    }
    // Replaced in one step, as every stored file: a dump cut short by a
    // stop leaves the previous one.
    if (!nvxml::writeFileReplacing(name, text)) {
        std::printf("Could not open file \"%s\" to save EEPROM cache\n", name);
        std::fflush(stdout);
        return false;
    }
    std::printf("EEPROM cache saved to \"%s\"\n", name);
    std::fflush(stdout);
    return true;
}

// ---- CCorvantaNVConfigurationStorage ----

std::shared_ptr<CEepromCacheSet> currentCaches() { return std::atomic_load(&gCacheSet); }

// A set that is already present is kept: a second object only reports the error, and its accessors
// then work on that same shared set.
CCorvantaNVConfigurationStorage::CCorvantaNVConfigurationStorage() {
    if (currentCaches()) {
        say("ERROR: Second ctor call for CCorvantaNVConfigurationStorage\n");
        return;
    }
    loadCaches();
}

// When reached through getInstance this runs with gInstanceLock held, so nothing called from here
// may call getInstance again: the lock is not recursive.
void CCorvantaNVConfigurationStorage::loadCaches() {
    std::shared_ptr<CEepromCacheSet> set(new (std::nothrow) CEepromCacheSet(gOwnDevices ? gDevices : nullptr));
    if (!set) return;
    set->load();
    bool allRead = true;
    for (uint32_t c = 0; c < CEepromCacheSet::kCacheCount; ++c) allRead = allRead && set->wasRead(c);
    // Published before the import because importInto is given this object, whose accessors return
    // false until there is a current set.
    std::atomic_store(&gCacheSet, set);
    // The earlier layout's memory goes only into records read from their
    // chips, so that a chip that did not answer is never written over.
    if (set->repairedAny() && allRead) earlierlayout::importInto(*this);
}

// Creates the object on the first call and keeps it from then on. After forgetForRestart the
// object is still there but has no cache set, so only the caches are loaded again. The result is
// null if the object could not be allocated.
CNVConfigurationStorage* CCorvantaNVConfigurationStorage::getInstance() {
    std::lock_guard<std::mutex> g(gInstanceLock);
    if (!gStorage)
        gStorage = new (std::nothrow) CCorvantaNVConfigurationStorage();
    else if (!currentCaches())
        gStorage->loadCaches();
    return gStorage;
}

// Hands out a plain pointer that does not keep the set alive: it is good only until
// forgetForRestart drops the set, unless somebody else still shares it.
CEepromCacheSet* CCorvantaNVConfigurationStorage::cacheSet() { return currentCaches().get(); }

// Drops the current set so that the next getInstance loads a new one, from the given devices or,
// for null, from the program's own. The array must have kCacheCount entries. Its pointers are
// kept, so the devices must outlive their use. Calls already running finish on the old set through
// their own shared pointer.
void CCorvantaNVConfigurationStorage::forgetForRestart(CI2CEeprom* const* devices) {
    std::lock_guard<std::mutex> g(gInstanceLock);
    gOwnDevices = devices != nullptr;
    for (uint32_t c = 0; c < CEepromCacheSet::kCacheCount; ++c) gDevices[c] = devices ? devices[c] : nullptr;
    std::atomic_store(&gCacheSet, std::shared_ptr<CEepromCacheSet>());
}

namespace {

std::shared_ptr<CEepromCacheSet> caches() { return currentCaches(); }

// The local shared pointer keeps the set alive for the whole call, as in the other accessors. The
// bytes are copied raw and no terminator is added, so a caller who wants a string must add one.
bool readText(size_t offset, uint8_t* buffer, size_t length) {
    const auto set = caches();
    return set && set->readField(CEepromCacheSet::kOptions, offset,
                                           CCorvantaNVConfigurationStorage::kTextSize, buffer, length);
}

// Longer text is cut to the field and still counts as success. Shorter text replaces only its own
// length, so a caller must pad it to get rid of the old tail.
bool writeText(size_t offset, const uint8_t* buffer, size_t length) {
    const auto set = caches();
    if (!set || !buffer) return false;
    if (length > CCorvantaNVConfigurationStorage::kTextSize) length = CCorvantaNVConfigurationStorage::kTextSize;
    return set->writeField(CEepromCacheSet::kOptions, offset, buffer, length);
}

void reverse4(uint8_t b[4]) {
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

}  // namespace

// Replaces only the low 16 bits of the caller's variable: with 0xABCD0000 in it and 0x1234 stored,
// the result is 0xABCD1234. The variable must therefore be initialised before the call.
bool CCorvantaNVConfigurationStorage::getWord(size_t offset, uint32_t* value) {
    uint8_t b[2];
    const auto set = caches();
    if (!value || !set || !set->readField(CEepromCacheSet::kOptions, offset, 2, b, 2)) return false;
    *value = (*value & 0xFFFF0000u) | wordAt(b, 0);
    return true;
}

// Stores the low 16 bits and drops the rest without an error: 0x12345 is stored as 0x2345.
bool CCorvantaNVConfigurationStorage::setWord(size_t offset, uint32_t value) {
    uint8_t b[2];
    putWord(b, 0, static_cast<uint16_t>(value));
    const auto set = caches();
    return set && set->writeField(CEepromCacheSet::kOptions, offset, b, 2);
}

// The set number picks the base offset and the kind the slot behind it. The offset table has three
// entries, so getAddressSetCount() must not exceed 3.
bool CCorvantaNVConfigurationStorage::getAddress(uint32_t set, int kind, uint32_t* value) {
    uint8_t b[4];
    const auto c = caches();
    if (set >= getAddressSetCount() || !value || !c ||
        !c->readField(CEepromCacheSet::kMacAndId, kAddressOffsets[set] + 4 * kind, 4, b, 4))
        return false;
    // The mask is stored in the opposite byte order to the address and gateway: stored bytes 00 FF
    // FF FF come out as FF FF FF 00. setAddress makes the same swap, so a value reads back as it
    // was set.
    if (kind == kMask) reverse4(b);
    std::memcpy(value, b, 4);
    return true;
}

bool CCorvantaNVConfigurationStorage::setAddress(uint32_t set, int kind, uint32_t value) {
    const auto c = caches();
    if (set >= getAddressSetCount() || !c) return false;
    uint8_t b[4];
    std::memcpy(b, &value, 4);
    if (kind == kMask) reverse4(b);
    return c->writeField(CEepromCacheSet::kMacAndId, kAddressOffsets[set] + 4 * kind, b, 4);
}

bool CCorvantaNVConfigurationStorage::allDeviceChecksumsValid() {
    bool all = true;
    // The call stands before "&& all" so that it runs for each cache even after one has failed.
    for (uint32_t c = 0; c < getCacheCount(); ++c) all = isDeviceChecksumValid(c) && all;
    return all;
}

bool CCorvantaNVConfigurationStorage::getVideoMode(uint32_t* v) { return getWord(kVideoMode, v); }
bool CCorvantaNVConfigurationStorage::setVideoMode(uint32_t v) { return setWord(kVideoMode, v); }
bool CCorvantaNVConfigurationStorage::getVideoFormat(uint32_t* v) { return getWord(kVideoFormat, v); }
bool CCorvantaNVConfigurationStorage::setVideoFormat(uint32_t v) { return setWord(kVideoFormat, v); }
bool CCorvantaNVConfigurationStorage::getSpareWord1(uint32_t* v) { return getWord(kSpareWord1, v); }
bool CCorvantaNVConfigurationStorage::setSpareWord1(uint32_t v) { return setWord(kSpareWord1, v); }
bool CCorvantaNVConfigurationStorage::getSpareWord2(uint32_t* v) { return getWord(kSpareWord2, v); }
bool CCorvantaNVConfigurationStorage::setSpareWord2(uint32_t v) { return setWord(kSpareWord2, v); }

bool CCorvantaNVConfigurationStorage::getEICPassword(uint8_t* b, size_t n) { return readText(kEICPassword, b, n); }
bool CCorvantaNVConfigurationStorage::setEICPassword(const uint8_t* b, size_t n) {
    return writeText(kEICPassword, b, n);
}
bool CCorvantaNVConfigurationStorage::getSystemName(uint8_t* b, size_t n) { return readText(kSystemName, b, n); }
bool CCorvantaNVConfigurationStorage::setSystemName(const uint8_t* b, size_t n) {
    return writeText(kSystemName, b, n);
}
bool CCorvantaNVConfigurationStorage::getAssetTag(uint8_t* b, size_t n) { return readText(kAssetTag, b, n); }
bool CCorvantaNVConfigurationStorage::setAssetTag(const uint8_t* b, size_t n) { return writeText(kAssetTag, b, n); }
bool CCorvantaNVConfigurationStorage::getLocation(uint8_t* b, size_t n) { return readText(kLocation, b, n); }
bool CCorvantaNVConfigurationStorage::setLocation(const uint8_t* b, size_t n) { return writeText(kLocation, b, n); }

bool CCorvantaNVConfigurationStorage::getIpAddress(uint32_t s, uint32_t* v) { return getAddress(s, kIp, v); }
bool CCorvantaNVConfigurationStorage::setIpAddress(uint32_t s, uint32_t v) { return setAddress(s, kIp, v); }
bool CCorvantaNVConfigurationStorage::getSubnetMask(uint32_t s, uint32_t* v) { return getAddress(s, kMask, v); }
bool CCorvantaNVConfigurationStorage::setSubnetMask(uint32_t s, uint32_t v) { return setAddress(s, kMask, v); }
bool CCorvantaNVConfigurationStorage::getGateway(uint32_t s, uint32_t* v) { return getAddress(s, kGateway, v); }
bool CCorvantaNVConfigurationStorage::setGateway(uint32_t s, uint32_t v) { return setAddress(s, kGateway, v); }

bool CCorvantaNVConfigurationStorage::getMacAddress(uint32_t set, uint8_t* mac) {
    if (set >= getAddressSetCount() || !mac) return false;
    // Set 0 has no stored MAC address and reads as six zeros with success. Its entry in
    // kMacOffsets is a filler 0, which would point at the record's size word, so this test must
    // come before the table is used.
    if (set == 0) {
        std::memset(mac, 0, 6);
        return true;
    }
    const auto c = caches();
    return c && c->readField(CEepromCacheSet::kController, kMacOffsets[set], 6, mac, 6);
}

bool CCorvantaNVConfigurationStorage::setMacAddress(uint32_t set, const uint8_t* mac) {
    if (set >= getAddressSetCount() || !mac) return false;
    // Accepted but not stored, so that a caller can set all sets in one loop without a failure for
    // this one.
    if (set == 0) return true;
    const auto c = caches();
    return c && c->writeField(CEepromCacheSet::kController, kMacOffsets[set], mac, 6);
}

bool CCorvantaNVConfigurationStorage::verifyDevice(uint32_t c) { const auto set = caches();
    return set && set->verifyDevice(c); }

// Every cache is looked at, so that one bad device does not hide the others'
// state (and a clear reaches every device).
bool CCorvantaNVConfigurationStorage::verifyAllDevices() {
    bool all = true;
    for (uint32_t c = 0; c < getCacheCount(); ++c) all = verifyDevice(c) && all;
    return all;
}

bool CCorvantaNVConfigurationStorage::clearCache(uint32_t c) { const auto set = caches();
    return set && set->clearCache(c); }

bool CCorvantaNVConfigurationStorage::clearAllCaches() {
    bool all = true;
    for (uint32_t c = 0; c < getCacheCount(); ++c) all = clearCache(c) && all;
    return all;
}

bool CCorvantaNVConfigurationStorage::isDeviceChecksumValid(uint32_t c) {
    const auto set = caches();
    return set && set->isDeviceChecksumValid(c);
}
bool CCorvantaNVConfigurationStorage::writeDeviceChecksum(uint32_t c) {
    const auto set = caches();
    return set && set->writeDeviceChecksum(c);
}
size_t CCorvantaNVConfigurationStorage::getDeviceSize(uint32_t c) {
    const auto set = caches();
    return set ? set->getDeviceSize(c) : 0;
}
bool CCorvantaNVConfigurationStorage::readDevice(uint32_t c, size_t o, uint8_t* b, size_t n) {
    const auto set = caches();
    return set && set->readDevice(c, o, b, n);
}
// Goes past the RAM copy and the checksum: the getters return the old value until reloadDevice,
// and the record needs writeDeviceChecksum to verify again.
bool CCorvantaNVConfigurationStorage::writeDevice(uint32_t c, size_t o, const uint8_t* b, size_t n) {
    const auto set = caches();
    return set && set->writeDevice(c, o, b, n);
}
bool CCorvantaNVConfigurationStorage::initReadWriteDevice(uint32_t c) {
    const auto set = caches();
    return set && set->initReadWriteDevice(c);
}
bool CCorvantaNVConfigurationStorage::reloadDevice(uint32_t c) {
    const auto set = caches();
    return set && set->reloadDevice(c);
}
