/*
 * Gives access to the FPGAs of the M/E boards by two routes: 16-bit registers reached directly at
 * the board's base address, and memory images that are transferred to the board. Objects come from
 * the instance() functions, which share one table builder and one lock, and live in place for the
 * rest of the program. The expected path is to create the images, call init with a base to open
 * the windows, then set defaults and pass each new video standard to the format methods. Those
 * methods write registers, wait, and pulse bits of the control register, so many of them block the
 * caller for tens of milliseconds. One background task gives settle pulses for board identifiers
 * posted to its queue.
 */
#include "frame/api/HardwareSupport/MeBoardIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "frame/api/HardwareSupport/VideoReferenceRegisters.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/runtime/Thread.h"
#include "hal/MeBoardIndex.h"
#include "nv/PLFifo.h"
#include "platform/crt.h"
#include "platform/hwio.h"
#include "platform/win32.h"

namespace {

// Used twice per pulse, once with the bits set and once after clearing them, so each pulse blocks
// for at least 6 ms.
constexpr uint32_t kPulseMs = 3;
constexpr uint32_t kSettleMs = 30;

// Bits 12-13 of a control register by standard code 525, 625, 720, 1080.
constexpr uint16_t kStandardField[4] = {0x3000, 0x2000, 0x1000, 0x0000};

// A function-local static is constructed on first use, so instance() also works when called from
// another file's static initialiser. One lock serves every class because they all append to gMade.
std::mutex& instanceLock() {
    static std::mutex lock;
    return lock;
}

// Every object made, with how to make it anew in its place (under the
// instance lock): 5 identifiers of HostIf, 2 Aux, SetDef, Mixer, Scaler,
// 2 Auto, 2 VidProc and 2 TEDPRam.
struct MadeObject {
    // Held as the base type. The renew function stored beside it is the one that knows the
    // concrete type to cast back to.
    CFiMeIO* io;
    void (*renew)(CFiMeIO* io);
};
// 5 identifiers times 12 objects each (1 + 2 + 1 + 1 + 1 + 2 + 2 + 2) gives 60 entries. A new
// class or unit needs this size raised, or its objects are left out of forgetForRestart.
MadeObject gMade[5 * 12];
size_t gMadeCount = 0;

// The object of an identifier and unit, made on first request; none for an
// identifier outside 2 to 6 or an unknown unit.
template <class T, int Units>
T* instanceOf(uint16_t boardId, int unit) {
    // Checked before the index is formed: with Units 2, identifier 4 and unit 1 give (4 - 2) * 2 +
    // 1 = slot 5 of 10.
    if (!CFiMeIO::validBoard(boardId) || unit < 0 || unit >= Units) return nullptr;
    // One table per instantiation. Each instance() passes its own local type, so the classes never
    // share slots.
    static T* table[5 * Units] = {};
    std::lock_guard<std::mutex> g(instanceLock());
    T*& slot = table[(boardId - 2) * Units + unit];
    if (!slot) {
        // When memory runs out the slot stays null, so the caller gets null and the next request
        // tries again.
        slot = new (std::nothrow) T(boardId, unit);
        if (slot && gMadeCount < sizeof gMade / sizeof gMade[0])
            gMade[gMadeCount++] = {slot, [](CFiMeIO* io) {
                                       T* t = static_cast<T*>(io);
                                       // Identifier and unit are read before the destructor runs,
                                       // because the new object needs them and the old one is gone
                                       // by then.
                                       const uint16_t id = t->getBoardId();
                                       const int u = t->getUnit();
                                       t->~T();
                                       // Placement new at the same address keeps the pointers
                                       // callers already hold usable.
                                       new (t) T(id, u);
                                   }};
    }
    return slot;
}

// Creates each image under its name before binding that name to a service. The key is the
// identifier minus 2, the same key init uses to open the window.
void createImagesOf(uint16_t boardId, int unit, const CFiMeIO::ImageSpec* specs, int count) {
    const uint16_t key = static_cast<uint16_t>(boardId - 2);
    for (int i = 0; i < count; ++i) {
        const CFiMeIO::ImageSpec& s = specs[i];
        const std::string name = meImageName(boardId, s.base, s.suffix[unit]);
        CFPGA_IOServices::createTransferImage(name, s.size, 0, kAfterVerticalBlanking);
        CFPGA_IOServices::bindTransferImageToService(name, s.service[unit], key, s.windowSize, 0, 0);
        // Service 0 means no second window. TEDPRam unit 0 is bound to service 49 with 0 and to
        // service 50 with 1400, which splits its 2800 bytes in two halves.
        if (s.secondService[unit])
            CFPGA_IOServices::bindTransferImageToService(name, s.secondService[unit], key, s.windowSize,
                                                         s.windowSize, 0);
    }
}

// Classes with a single unit repeat their service number to fill both places; only index 0 is read
// for them.
const CFiMeIO::ImageSpec kHostIfImages[] = {{"HostIf", {"", ""}, {17, 17}, {0, 0}, 12, 12, 0x208}};
const CFiMeIO::ImageSpec kAuxImages[] = {{"Aux", {"_1-6", "_7-12"}, {18, 19}, {0, 0}, 374, 374, 2}};
const CFiMeIO::ImageSpec kSetDefImages[] = {{"SetDef", {"", ""}, {20, 20}, {0, 0}, 192, 192, 0x480}};
const CFiMeIO::ImageSpec kMixerImages[] = {{"Mixer", {"", ""}, {23, 23}, {0, 0}, 272, 272, 0xE},
                                           {"MixerQx", {"", ""}, {24, 24}, {0, 0}, 200, 200, 0x19A}};
const CFiMeIO::ImageSpec kScalerImages[] = {{"Scaler", {"", ""}, {25, 25}, {0, 0}, 256, 256, 0x80}};
const CFiMeIO::ImageSpec kAutoImages[] = {{"Auto", {"_1", "_2"}, {21, 22}, {0, 0}, 36, 36, 8}};
const CFiMeIO::ImageSpec kVideoProcImages[] = {{"VidProc", {"_1", "_2"}, {26, 27}, {0, 0}, 500, 500, 0x20},
                                               {"VPwipes", {"_1", "_2"}, {28, 29}, {0, 0}, 508, 508, 0x1004}};
// Two 1400-byte windows per image, one per transform engine.
const CFiMeIO::ImageSpec kDPRamImages[] = {{"TEDPRam", {"_1-2", "_3-4"}, {49, 51}, {50, 52}, 2800, 1400, 0x1000}};

// Taking the array by reference makes the compiler check the length: a table of three specs would
// match no overload, in line with kMaxImages being 2.
constexpr int count(const CFiMeIO::ImageSpec (&)[1]) { return 1; }
constexpr int count(const CFiMeIO::ImageSpec (&)[2]) { return 2; }

// The host interface's default image: word 0 only.
constexpr uint16_t kHostIfDefaults[6] = {0x0100, 0, 0, 0, 0, 0};

// Default images of the other FPGAs: the words known to be non-zero; the
// rest of each image is 0.
struct DefaultImage {
    // 254 words are 508 bytes, the size of VPwipes, the largest image filled from this type.
    // Callers with smaller images pass their own word count.
    uint16_t words[254] = {};
    // Takes a byte offset, which must be even and below 508, and returns the object so that calls
    // can be chained.
    DefaultImage& at(uint32_t byteOffset, uint16_t value) {
        words[byteOffset / 2] = value;
        return *this;
    }
};
const DefaultImage& setDefDefaults() {
    static const DefaultImage d =
        DefaultImage().at(8, 0x33).at(10, 0x33).at(12, 2).at(40, 0x33).at(42, 0x33).at(44, 2);
    return d;
}
const DefaultImage& scalerDefaults() {
    static const DefaultImage d = [] {
        DefaultImage x;
        // Four equal groups 32 bytes apart: the one at 8 fills bytes 8, 10 and 12, the next 40, 42
        // and 44, and so on.
        for (uint32_t at : {8u, 40u, 72u, 104u}) x.at(at, 0x33).at(at + 2, 0x33).at(at + 4, 2);
        return x;
    }();
    return d;
}
const DefaultImage& vidProcDefaults() {
    static const DefaultImage d = DefaultImage().at(0, 0x1508).at(2, 0x1508).at(16, 0x400).at(18, 0x400);
    return d;
}
const DefaultImage& vpWipesDefaults() {
    static const DefaultImage d =
        DefaultImage().at(0, 0x2C).at(2, 0x10).at(4, 0xC).at(6, 0xA).at(8, 1).at(28, 0x8080);
    return d;
}
const DefaultImage& mixerDefaults() {
    static const DefaultImage d = [] {
        DefaultImage x;
        x.at(0, 0x2C).at(2, 0x2C).at(12, 0x20).at(16, 0x40);
        // Fills six words, at bytes 68, 70, 72, 74, 76 and 78.
        for (uint32_t at = 68; at <= 78; at += 2) x.at(at, 0x555);
        return x;
    }();
    return d;
}
const DefaultImage& mixerQxDefaults() {
    static const DefaultImage d = DefaultImage().at(92, 0x2000).at(94, 0x2000).at(96, 0x6400).at(98, 0x6400);
    return d;
}

// The sync words and the standard's timing by SD (525, 625) or not.
bool isSD(uint32_t code) { return code == 0 || code == 1; }

}  // namespace

const char* meBoardPrefix(uint16_t boardId) { return meSlotPrefix(boardId); }

// Identifier 2 with "Aux" and "_1-6" gives "MEA_Aux_1-6". Creation and the objects both build
// names here, so a change to the rule reaches both.
std::string meImageName(uint16_t boardId, const char* base, const char* suffix) {
    std::string tail = std::string(base) + suffix;
    if (tail.size() + 1 > 32) return meBoardPrefix(boardId);
    return meBoardPrefix(boardId) + tail;
}

void createMeBoardImages(uint16_t boardId) {
    CFiMeHostIfIO::createImages(boardId);
    CFiMeAuxIO::createImages(boardId, 0);
    CFiMeAuxIO::createImages(boardId, 1);
    CFiMeSetDefIO::createImages(boardId);
    CFiMeMixerIO::createImages(boardId);
    CFiMeScalerIO::createImages(boardId);
    CFiMeAutoIO::createImages(boardId, 0);
    CFiMeAutoIO::createImages(boardId, 1);
    CFiMeVideoProcIO::createImages(boardId, 0);
    CFiMeVideoProcIO::createImages(boardId, 1);
    CFiMeDPRamIO::createImages(boardId, 0);
    CFiMeDPRamIO::createImages(boardId, 1);
}

// ---- the common part ----

CFiMeIO::CFiMeIO(uint16_t boardId, int unit, const ImageSpec* specs, int numImages, bool transferNeedsBase)
    : mBoardId(boardId), mUnit(unit), mSpecs(specs), mNumImages(numImages), mTransferNeedsBase(transferNeedsBase) {
    // The names must equal those createImagesOf used, since enableTransfer and shortenTransfer
    // find the image by name alone. The specs pointer is kept as well, so the table has to outlive
    // the object.
    for (int i = 0; i < mNumImages; ++i) mImages[i].name = meImageName(boardId, specs[i].base, specs[i].suffix[unit]);
}

// May be called again, for instance when a board is plugged again. A new base takes effect for
// registers at once, but the images' board addresses follow only at the next enableTransfer.
void CFiMeIO::init(uint32_t base) {
    if (base) mBase = base;
    const uint16_t key = static_cast<uint16_t>(mBoardId - 2);
    for (int i = 0; i < mNumImages; ++i) {
        Image& im = mImages[i];
        // An open window is left alone, so a repeated init does not open the same handle twice.
        if (im.handle.isOpen()) continue;
        im.handle.openImagePtr(mSpecs[i].service[mUnit], key, im.window, im.size);
    }
}

// The base is kept here, so registers stay reachable after the windows are closed; CFiMeSetDefIO
// overrides this to drop the base too.
void CFiMeIO::close() {
    for (int i = 0; i < mNumImages; ++i)
        if (mImages[i].handle.isOpen()) mImages[i].handle.close();
}

// The base check applies to switching off as well as on. For the set definition, whose close()
// clears the base, the transfer therefore has to be switched off before close().
void CFiMeIO::enableTransfer(bool enable) {
    if (mTransferNeedsBase && !mBase) return;
    for (int i = 0; i < mNumImages; ++i)
        CFPGA_IOServices::setTransferImageAttributes(mImages[i].name, mBase + mSpecs[i].boardOffset, enable);
}

uint16_t CFiMeIO::reg(uint32_t offset) const { return mBase ? hw::read16(mBase + offset) : 0; }

void CFiMeIO::setReg(uint32_t offset, uint16_t value) {
    if (mBase) hw::write16(mBase + offset, value);
}

// Clears first and sets second, so a bit present in both masks ends up set. With 0x1005 in the
// register, clear 0x3000 and set 0x2000 give 0x2005.
void CFiMeIO::editReg(uint32_t offset, uint16_t clear, uint16_t set) {
    if (mBase) setReg(offset, static_cast<uint16_t>((reg(offset) & ~clear) | set));
}

// Leaves the other control bits as they were. The base is tested first so that an absent board
// does not cost the two sleeps.
void CFiMeIO::pulse(uint16_t mask, uint32_t control) {
    if (!mBase) return;
    editReg(control, 0, mask);
    Sleep(kPulseMs);
    editReg(control, mask, 0);
    Sleep(kPulseMs);
}

// Codes from 4 up get field 0, the same as code 3. Code 1 replaces bits 12-13 with 0x2000 and
// keeps the rest of the register.
void CFiMeIO::writeStandardField(uint32_t code, uint32_t control) {
    editReg(control, 0x3000, code < 4 ? kStandardField[code] : 0);
}

// Whole-word stores: the field task's DMA reads the images while the
// program edits them.
void CFiMeIO::setImageWord(int image, uint32_t byteOffset, uint16_t value) {
    // Drops the write when no window is open, the offset is odd or the word would cross the end:
    // in a 12-byte window, offset 10 is the last accepted. Relaxed order keeps each word whole but
    // promises nothing between words, so a reader can see new and old words mixed.
    Image& im = mImages[image];
    if (im.window && byteOffset % 2 == 0 && byteOffset + 2 <= im.size)
        __atomic_store_n(reinterpret_cast<uint16_t*>(im.window + byteOffset), value, __ATOMIC_RELAXED);
}

// Copies no more words than the opened window holds and leaves the words beyond count untouched.
// The source must hold at least count words.
void CFiMeIO::copyDefaults(int image, const uint16_t* words, size_t count) {
    Image& im = mImages[image];
    if (!im.window) return;
    const size_t n = std::min<size_t>(count, im.size / 2);
    for (size_t k = 0; k < n; ++k) setImageWord(image, uint32_t(k * 2), words[k]);
}

// Only compares. Callers store the record themselves, and until one is stored in an object whose
// format is unknown, every record differs.
bool CFiMeIO::formatDiffers(const CReferenceStatus& r) const {
    return !mFormat.known || r.mStandard != mFormat.code || r.mReserved != mFormat.fifth ||
           r.mFrameRate != mFormat.rate;
}

void CFiMeIO::storeFormat(const CReferenceStatus& r) { mFormat = {r.mStandard, r.mFrameRate, r.mReserved, true}; }

// ---- host interface ----

CFiMeHostIfIO::CFiMeHostIfIO(uint16_t boardId) : CFiMeIO(boardId, 0, kHostIfImages, count(kHostIfImages), false) {}

CFiMeHostIfIO* CFiMeHostIfIO::instance(uint16_t boardId) {
    // Supplies the (identifier, unit) constructor that instanceOf calls and, being derived, can
    // reach the protected one. The other classes repeat this pattern.
    struct Made : CFiMeHostIfIO {
        Made(uint16_t id, int) : CFiMeHostIfIO(id) {}
    };
    return instanceOf<Made, 1>(boardId, 0);
}

void CFiMeHostIfIO::createImages(uint16_t boardId) { createImagesOf(boardId, 0, kHostIfImages, count(kHostIfImages)); }

// Returns the remembered format to code 2 at rate 60, so a board initialised again does not start
// from the standard of its earlier run.
void CFiMeHostIfIO::init(uint32_t base) {
    CFiMeIO::init(base);
    resetFormat();
}

// Word 0 is rewritten on every call, even for an unchanged record; the comparison only governs the
// remembered format.
void CFiMeHostIfIO::applyFormat(const CReferenceStatus& r) {
    if (mBase) setImageWord(0, 0, CFiMeAuxIO::timingValue(r.mStandard, r.mFrameRate));
    if (formatDiffers(r)) storeFormat(r);
}

void CFiMeHostIfIO::setDefaults(const CReferenceStatus& r) {
    copyDefaults(0, kHostIfDefaults, 6);
    // Uses the remembered format and not the record passed in, so applyFormat has to come first to
    // get that record's value. Straight after init this gives 1464, for code 2 at rate 60.
    if (mBoardId == 4) setImageWord(0, 0, CFiMeAuxIO::timingValue(mFormat.code, mFormat.rate));
    resetRegisters(r);
}

// The sync words equal those of setSyncWords with flag false. The loop puts the six default words
// directly into registers 0x208 to 0x212, the same place the HostIf image has on the board.
void CFiMeHostIfIO::resetRegisters(const CReferenceStatus& r) {
    setReg(0x200, 1);
    setReg(0x202, 0);
    setReg(0x204, isSD(r.mStandard) ? 0x7767 : 0x4545);
    setReg(0x206, isSD(r.mStandard) ? 8 : 7);
    for (int i = 0; i < 6; ++i) setReg(0x208 + 2u * i, kHostIfDefaults[i]);
}

// For SD the flag changes both registers; for the other standards 0x204 is fixed and only 0x206
// changes.
void CFiMeHostIfIO::setSyncWords(uint32_t code, bool flag) {
    if (isSD(code)) {
        setReg(0x204, flag ? 0x7567 : 0x7767);
        setReg(0x206, flag ? 12 : 8);
    } else {
        setReg(0x204, 0x4545);
        setReg(0x206, flag ? 3 : 7);
    }
}

// The bit works inverted: set means inactive, clear means active.
void CFiMeHostIfIO::setActive(bool on) { editReg(0x200, on ? 0x10 : 0, on ? 0 : 0x10); }

// ---- aux ----

CFiMeAuxIO::CFiMeAuxIO(uint16_t boardId, int unit) : CFiMeIO(boardId, unit, kAuxImages, count(kAuxImages), true) {
    // The words of the default image that are not 0.
    mDefaults[15] = 0x0200;
    // Every second word from 87 to 179, which is 47 words at byte offsets 174, 178 and so on to
    // 358.
    for (int w = 174 / 2; w < 362 / 2; w += 2) mDefaults[w] = 0x0400;
    // The last six words of the image, 181 to 186.
    for (int w = 362 / 2; w <= 372 / 2; ++w) mDefaults[w] = 0x0007;
}

CFiMeAuxIO* CFiMeAuxIO::instance(uint16_t boardId, int unit) {
    struct Made : CFiMeAuxIO {
        Made(uint16_t id, int u) : CFiMeAuxIO(id, u) {}
    };
    return instanceOf<Made, 2>(boardId, unit);
}

void CFiMeAuxIO::createImages(uint16_t boardId, int unit) {
    if (unit == 0 || unit == 1) createImagesOf(boardId, unit, kAuxImages, count(kAuxImages));
}

// The rate is ignored for codes 0 and 1. Rate 48 counts like 50 for code 3 only: code 3 at 48
// gives 1960, while code 2 at 48 gives 1464. Codes above 3 are treated as code 2.
uint16_t CFiMeAuxIO::timingValue(uint32_t code, uint32_t rate) {
    switch (code) {
        case 0: return 1676;
        case 1: return 1684;
        case 3: return rate == 50 || rate == 48 ? 1960 : 1740;
        default: return rate == 50 ? 1628 : 1464;
    }
}

// All three results count from 0. Channel 20 gives 19 / 12 = board 1, 7 / 6 = half 1 and 19 % 6 =
// channel 1. Outside 1 to 48 the outputs are not touched.
bool CFiMeAuxIO::splitChannelNumber(int n, int& board, int& half, int& channel) {
    if (n < 1 || n > 48) return false;
    board = (n - 1) / 12;
    half = ((n - 1) % 12) / 6;
    channel = (n - 1) % 6;
    return true;
}

void CFiMeAuxIO::init(uint32_t base) {
    CFiMeIO::init(base);
    resetFormat();
}

void CFiMeAuxIO::setDefaults(uint32_t code) {
    if (!mBase) return;
    setReg(0, 1);
    // Changes the object's own copy, so bit 0 of word 0 follows the code of the latest call.
    mDefaults[0] = static_cast<uint16_t>(isSD(code) ? mDefaults[0] | 1 : mDefaults[0] & ~1);
    // Word 15 is byte 30, the word applyFormat writes. It comes from the remembered format, not
    // from the code argument, which decides only word 0.
    mDefaults[15] = timingValue(mFormat.code, mFormat.rate);
    copyDefaults(0, mDefaults, 187);
}

void CFiMeAuxIO::applyFormat(const CReferenceStatus& r) {
    if (mBase) setImageWord(0, 30, timingValue(r.mStandard, r.mFrameRate));
    if (formatDiffers(r)) storeFormat(r);
}

// Cuts the transfer from 374 to 246 bytes, so words 123 and up are no longer sent. No method of
// this class sets the full size again.
void CFiMeAuxIO::shortenTransfer() { CFPGA_IOServices::setTransferImageSize(mImages[0].name, 246); }

void CFiMeAuxIO::resetOutputs() {
    pulse(0x8000);
    pulse(0x4000);
}

// ---- set definition ----

CFiMeSetDefIO::CFiMeSetDefIO(uint16_t boardId) : CFiMeIO(boardId, 0, kSetDefImages, count(kSetDefImages), true) {}

CFiMeSetDefIO* CFiMeSetDefIO::instance(uint16_t boardId) {
    struct Made : CFiMeSetDefIO {
        Made(uint16_t id, int) : CFiMeSetDefIO(id) {}
    };
    return instanceOf<Made, 1>(boardId, 0);
}

void CFiMeSetDefIO::createImages(uint16_t boardId) { createImagesOf(boardId, 0, kSetDefImages, count(kSetDefImages)); }

namespace {

// The program's "SetDef" task: it gives the settle pulses of each board
// identifier it receives, for as long as receiving succeeds.
class CSetDefTask : public CThread {
public:
    // The queue is opened before the thread can be started, and the infinite timeout lets run()
    // sleep until an identifier or the end signal arrives.
    CSetDefTask() : CThread(kTaskNames[kTaskSetDef], 3, 0, kThreadStackSize), mFifo("SetDef") {
        mFifo.open(100);
        mFifo.setReceiveTimeout(INFINITE);
    }
    // The thread is stopped in this destructor, before mFifo is destroyed, because run() uses the
    // queue.
    ~CSetDefTask() override { killAndWait(); }
    void run() override {
        uint16_t boardId = 0;
        // Any result other than two bytes ends the loop. An identifier without an object is
        // skipped and the task goes on.
        while (mFifo.receive(&boardId, sizeof boardId) == sizeof boardId)
            if (CFiMeSetDefIO* io = CFiMeSetDefIO::instance(boardId)) io->pulseSettle();
    }
    bool post(uint16_t boardId) { return mFifo.send(&boardId, sizeof boardId) > 0; }
    // A closed queue lets the waiting receive return empty.
    void end() {
        mFifo.close();
        mFifo.signalData();
    }

private:
    CPLFifo mFifo;
};

// Guards gTask and gTaskMade. The task itself never takes this lock, which is why a stop may hold
// it while waiting for the thread to end.
std::mutex gTaskLock;
CSetDefTask* gTask = nullptr;
// Stays true after stopTask, so a later init does not bring the task back; only forgetForRestart
// clears it.
bool gTaskMade = false;

}  // namespace

void CFiMeSetDefIO::init(uint32_t base) {
    {
        // The inner scope releases the task lock before the windows are opened.
        std::lock_guard<std::mutex> g(gTaskLock);
        if (!gTaskMade) {
            gTaskMade = true;
            gTask = new (std::nothrow) CSetDefTask();
            if (gTask) gTask->start();
        }
    }
    CFiMeIO::init(base);
}

bool CFiMeSetDefIO::post(uint16_t boardId) {
    std::lock_guard<std::mutex> g(gTaskLock);
    return gTask && gTask->post(boardId);
}

bool CFiMeSetDefIO::isTaskRunning() {
    std::lock_guard<std::mutex> g(gTaskLock);
    return gTask && gTask->isRunning();
}

// Closes the queue first so that the blocked receive returns, then waits. The lock is held
// throughout, so init, post and isTaskRunning on other threads can wait up to timeoutMs.
bool CFiMeSetDefIO::stopTask(uint32_t timeoutMs) {
    std::lock_guard<std::mutex> g(gTaskLock);
    if (!gTask) return true;
    gTask->end();
    if (!gTask->joinOrReport(timeoutMs)) return false;  // kept: the thread may still use it
    delete gTask;
    gTask = nullptr;
    return true;
}

// The task is ended before the instance lock is taken, since its loop calls instance(), which
// needs that lock; joining with it held could block both. No other thread may be using the objects
// while they are rebuilt.
bool CFiMeIO::forgetForRestart(uint32_t timeoutMs) {
    {
        std::lock_guard<std::mutex> g(gTaskLock);
        if (gTask) {
            gTask->end();
            if (!gTask->joinOrReport(timeoutMs)) return false;  // kept: the thread may still use it
            delete gTask;
            gTask = nullptr;
        }
        gTaskMade = false;
    }
    std::lock_guard<std::mutex> g(instanceLock());
    for (size_t i = 0; i < gMadeCount; ++i) gMade[i].renew(gMade[i].io);
    return true;
}

// With the base at 0 every register operation becomes a no-op until init is given a non-zero base;
// init(0) does not bring the old one back.
void CFiMeSetDefIO::close() {
    CFiMeIO::close();
    mBase = 0;
}

void CFiMeSetDefIO::setDefaults(uint32_t code) {
    if (!mBase) return;
    if (CFiMeHostIfIO* hostIf = CFiMeHostIfIO::instance(mBoardId)) hostIf->setSyncWords(code, true);
    setReg(0, 1);
    // Moves mMode off -1, which apply() requires. If a record is already held, apply() then
    // replaces the value with that record's standard.
    mMode = static_cast<int>(code);
    apply();
    copyDefaults(0, setDefDefaults().words, 96);
}

namespace {
constexpr uint16_t kModeWords[4] = {0x7575, 0x7575, 0x7545, 0x7545};
}

// Needs both setDefaults, which sets the mode, and setVideoStandard, which supplies the record;
// until both have run it writes nothing. The limit of 3 also keeps the index inside the four-entry
// tables.
void CFiMeSetDefIO::apply() {
    if (!mBase || mMode == -1 || !mHasRecord || mRecord.mStandard > 3) return;
    const uint32_t i = mRecord.mStandard;
    const uint16_t f = mRecord.mStandardIndex;
    static const uint16_t k2[4] = {0x11, 0x11, 0, 0};
    static const uint16_t k300[4] = {1, 1, 0, 0};
    setReg(2, k2[i]);
    setReg(0x300, k300[i]);
    // Registers 0x302 and 0x304 start equal. setMode later changes 0x304 and the line values but
    // leaves 0x302 at the record's own format.
    setReg(0x302, CVideoReferenceRegisters::getFormatCode(f));
    setReg(0x304, CVideoReferenceRegisters::getFormatCode(f));
    setReg(0x306, 0);
    setReg(0x30C, CVideoStandardTable::getLineValue1(f));
    setReg(0x30E, CVideoStandardTable::getLineValue2(f));
    setReg(0x402, kModeWords[i]);
    mMode = static_cast<int>(i);
    setPair(0, 0);
}

// Asking for the current mode returns at once. A real change blocks for at least 48 ms: 30 to
// settle, then three pulses of 6.
void CFiMeSetDefIO::setMode(int m) {
    if (!mBase || !mHasRecord || m < 0 || m > 3 || m == mMode) return;
    const uint16_t f2 = modeFormat(m);
    setReg(0x304, CVideoReferenceRegisters::getFormatCode(f2));
    setReg(0x30C, CVideoStandardTable::getLineValue1(f2));
    setReg(0x30E, CVideoStandardTable::getLineValue2(f2));
    setReg(0x402, kModeWords[m]);
    mMode = m;
    Sleep(kSettleMs);
    pulse(0x2000);
    pulse(0x1000);
    pulse(0x0800);
}

// Low digits 0, 2, 4 form one family and 1, 3, 6 another; the mode picks a member and bit 0x10 is
// carried over. Index 0x13 in mode 3 gives 0x10 | 6 = 0x16. In the first family modes 0 and 1 give
// the same result, and other digits return the index unchanged.
uint16_t CFiMeSetDefIO::modeFormat(int m) const {
    const uint16_t w = mRecord.mStandardIndex;
    const uint16_t high = w & 0x10;
    switch (w & 0xF) {
        case 0:
        case 2:
        case 4:
            return m == 2 ? high | 2 : m == 3 ? high | 4 : high;
        case 1:
        case 3:
        case 6:
            return m == 1 ? high | 1 : m == 2 ? high | 3 : m == 3 ? high | 6 : high;
        default:
            return w;
    }
}

// Writes a register only when its value changes. The starting 0xFFFF makes the first setPair(0, 0)
// from apply() write both.
void CFiMeSetDefIO::setPair(uint16_t a, uint16_t b) {
    if (!mBase) return;
    if (a != mPair[0]) setReg(0x308, mPair[0] = a);
    if (b != mPair[1]) setReg(0x30A, mPair[1] = b);
}

bool CFiMeSetDefIO::sSecondIOLast = false;

void CFiMeSetDefIO::setVideoStandard(const CReferenceStatus& record) {
    // Stored before apply(), which works from mRecord and not from the argument.
    mRecord = record;
    mHasRecord = true;
    CFiMeAuxIO* second = CFiMeAuxIO::instance(mBoardId, 1);
    if (second && !sSecondIOLast) second->applyFormat(record);
    apply();
    // The new register values get 30 ms before the five pulses, which add at least another 30 ms
    // when a base is set. This first wait happens even without one.
    Sleep(kSettleMs);
    for (uint16_t bit : {0x8000, 0x4000, 0x2000, 0x1000, 0x0800}) pulse(bit);
    if (second && sSecondIOLast) second->applyFormat(record);
}

// Runs on the task's thread for posted identifiers. Bits 0x1000 and 0x0800 are pulsed together
// here, while setMode pulses them one after the other.
void CFiMeSetDefIO::pulseSettle() {
    pulse(0x2000);
    pulse(0x1800);
}

// ---- mixer ----

CFiMeMixerIO::CFiMeMixerIO(uint16_t boardId) : CFiMeIO(boardId, 0, kMixerImages, count(kMixerImages), false) {
    mFormat.known = false;  // the first applyFormat always acts
}

CFiMeMixerIO* CFiMeMixerIO::instance(uint16_t boardId) {
    struct Made : CFiMeMixerIO {
        Made(uint16_t id, int) : CFiMeMixerIO(id) {}
    };
    return instanceOf<Made, 1>(boardId, 0);
}

void CFiMeMixerIO::createImages(uint16_t boardId) { createImagesOf(boardId, 0, kMixerImages, count(kMixerImages)); }

void CFiMeMixerIO::setDefaults(uint32_t code) {
    setReg(0, 1);
    setStandard(code);
    copyDefaults(0, mixerDefaults().words, 136);
    copyDefaults(1, mixerQxDefaults().words, 100);
}

// The first pulse drives bits 0x8000, 4 and 2 together; 0x4000 follows once they are clear again.
void CFiMeMixerIO::pulseReset() {
    pulse(0x8006);
    pulse(0x4000);
}

// Updates the remembered code without marking the format known, so after setDefaults the first
// applyFormat still acts.
void CFiMeMixerIO::setStandard(uint32_t code) {
    writeStandardField(code);
    mFormat.code = code;
}

void CFiMeMixerIO::applyFormat(const CReferenceStatus& r) {
    if (!formatDiffers(r)) return;
    setStandard(r.mStandard);
    storeFormat(r);
}

// Two places change together: the inverted bit 0x10 of the control register, and word 0x7A of the
// second image, MixerQx.
void CFiMeMixerIO::setActive(bool on) {
    editReg(0, on ? 0x10 : 0, on ? 0 : 0x10);
    setImageWord(1, 0x7A, on ? 2 : 1);
}

uint16_t CFiMeMixerIO::readStatus(int n) const {
    static const uint16_t kOffsets[6] = {0x126, 0x128, 0x12A, 0x170, 0x17A, 0x18E};
    return n >= 1 && n <= 6 ? reg(kOffsets[n - 1]) : 0;
}

// ---- scaler ----

CFiMeScalerIO::CFiMeScalerIO(uint16_t boardId) : CFiMeIO(boardId, 0, kScalerImages, count(kScalerImages), false) {}

CFiMeScalerIO* CFiMeScalerIO::instance(uint16_t boardId) {
    struct Made : CFiMeScalerIO {
        Made(uint16_t id, int) : CFiMeScalerIO(id) {}
    };
    return instanceOf<Made, 1>(boardId, 0);
}

void CFiMeScalerIO::createImages(uint16_t boardId) { createImagesOf(boardId, 0, kScalerImages, count(kScalerImages)); }

// The order decides the result: register 4 is zeroed after applyFormat has written its low bits,
// so it ends at 0 for every standard.
void CFiMeScalerIO::setDefaults(const CReferenceStatus& record) {
    setReg(0, 1);
    applyFormat(record);
    setReg(4, 0);
    setReg(6, 0);
    copyDefaults(0, scalerDefaults().words, 128);
}

// Acts on every call without comparing, and keeps the record even when there is no base. The three
// pulses come last, after registers 2 and 4 hold their new values.
void CFiMeScalerIO::applyFormat(const CReferenceStatus& r) {
    storeFormat(r);
    if (!mBase) return;
    editReg(2, 0x100, 0);
    switch (r.mStandard) {
        case 0:
        case 1:
            // The shift binds before the OR: code 0 gives 0x0D | 3 << 4 = 0x3D and code 1 gives
            // 0x2D. Only bits 4 to 7 are cleared first.
            editReg(2, 0xF0, static_cast<uint16_t>(0x0D | (r.mStandard == 0 ? 3 : 2) << 4));
            editReg(4, 7, r.mStandard == 0 ? 4 : 6);
            break;
        case 3:
            setReg(2, 0);
            editReg(4, 7, 2);
            break;
        default:
            setReg(2, 0);
            editReg(4, 7, 0);
    }
    pulse15();
    pulse14();
    pulse13();
}

void CFiMeScalerIO::setMode(int mode) {
    // Modes 1, 3, 5 and 6 give the values applyFormat picks for codes 0, 1, 2 and 3. Other mode
    // numbers are ignored, and a later applyFormat replaces the choice.
    static const uint16_t kModes[6] = {4, 5, 6, 7, 0, 2};
    if (mode >= 1 && mode <= 6) editReg(4, 7, kModes[mode - 1]);
}

// ---- auto ----

CFiMeAutoIO::CFiMeAutoIO(uint16_t boardId, int unit) : CFiMeIO(boardId, unit, kAutoImages, count(kAutoImages), true) {}

CFiMeAutoIO* CFiMeAutoIO::instance(uint16_t boardId, int unit) {
    struct Made : CFiMeAutoIO {
        Made(uint16_t id, int u) : CFiMeAutoIO(id, u) {}
    };
    return instanceOf<Made, 2>(boardId, unit);
}

void CFiMeAutoIO::createImages(uint16_t boardId, int unit) {
    if (unit == 0 || unit == 1) createImagesOf(boardId, unit, kAutoImages, count(kAutoImages));
}

void CFiMeAutoIO::init(uint32_t base) {
    CFiMeIO::init(base);
    resetFormat();
}

void CFiMeAutoIO::setDefaults(uint32_t code) {
    if (!mBase) return;
    setReg(0, 1);
    writeStandardField(code);
    setReg(2, 0);
    setReg(4, 0);
    // Bounded by the opened window, so nothing is written while its size is still 0.
    for (uint32_t offset = 0; offset + 2 <= mImages[0].size; offset += 2) setImageWord(0, offset, 0);
}

// The result tells only whether a base was set, that is, whether the pulse was really given.
bool CFiMeAutoIO::pulseA() {
    pulse(0x8000);
    return mBase != 0;
}

bool CFiMeAutoIO::pulseB() {
    pulse(0x4000);
    return mBase != 0;
}

void CFiMeAutoIO::applyFormat(const CReferenceStatus& r) {
    if (!formatDiffers(r)) return;
    storeFormat(r);
    writeStandardField(r.mStandard);
}

uint16_t CFiMeAutoIO::readStatus(int n) const {
    // The offsets do not rise with n: status 2 is at 0x42 and status 3 at 0x38.
    static const uint16_t kOffsets[6] = {0x2E, 0x42, 0x38, 0x4C, 0x56, 0x60};
    return n >= 1 && n <= 6 ? reg(kOffsets[n - 1]) : 0;
}

// ---- video processor ----

CFiMeVideoProcIO::CFiMeVideoProcIO(uint16_t boardId, int unit)
    : CFiMeIO(boardId, unit, kVideoProcImages, count(kVideoProcImages), false) {}

CFiMeVideoProcIO* CFiMeVideoProcIO::instance(uint16_t boardId, int unit) {
    struct Made : CFiMeVideoProcIO {
        Made(uint16_t id, int u) : CFiMeVideoProcIO(id, u) {}
    };
    return instanceOf<Made, 2>(boardId, unit);
}

void CFiMeVideoProcIO::createImages(uint16_t boardId, int unit) {
    if (unit == 0 || unit == 1) createImagesOf(boardId, unit, kVideoProcImages, count(kVideoProcImages));
}

// The path is empty until this runs, so loadMatrix depends on an earlier init.
void CFiMeVideoProcIO::init(uint32_t base) {
    mMatrixPath = "c:\\FPGA\\matrix.pak";
    CFiMeIO::init(base);
}

// Both control registers are zeroed first, and their bit 0 is set only after the matrix load. Unit
// 1 with code 1 leaves register 0 at 0x2000 | 8 | 1 = 0x2009. The load's result is not used, so
// setup continues without the file.
void CFiMeVideoProcIO::setUp(const CReferenceStatus& record) {
    if (!mBase) return;
    setReg(0, 0);
    setReg(0x1000, 0);
    setStandard(record);
    editReg(0, 8, mUnit == 1 ? 8 : 0);
    loadMatrix();
    editReg(0, 0, 1);
    editReg(0x1000, 0, 1);
    copyDefaults(0, vidProcDefaults().words, 250);
    copyDefaults(1, vpWipesDefaults().words, 254);
}

// A plain sequence of little-endian words in pages of 512; pages past the
// 64 the window keeps are ignored, and a short last page writes only the
// words present.
bool CFiMeVideoProcIO::loadMatrix() {
    std::FILE* f = crt::fopen(mMatrixPath.c_str(), "rb");
    if (!f) {
        std::printf(" CFiMeVideoProcIO::*** ERROR *** opening %s\n", mMatrixPath.c_str());
        return false;
    }
    if (std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    uint8_t bytes[kMatrixPageWords * 2];
    for (int page = 0; page < kMatrixPages; ++page) {
        const size_t got = std::fread(bytes, 1, sizeof bytes, f);
        if (std::ferror(f)) {
            std::fclose(f);
            return false;
        }
        // An odd last byte is dropped: 5 bytes read give 2 words. An empty file writes no words
        // and still counts as success.
        const size_t words = got / 2;
        if (words == 0) break;
        // The page must be selected before its words are written, because all pages share the one
        // window at 0x1800.
        setReg(kMatrixPageRegister, static_cast<uint16_t>(page));
        for (size_t w = 0; w < words; ++w)
            setReg(kMatrixWindow + 2 * static_cast<uint32_t>(w), static_cast<uint16_t>(bytes[2 * w] | bytes[2 * w + 1] << 8));
        if (got < sizeof bytes) break;
    }
    setReg(kMatrixPageRegister, 0);
    std::fclose(f);
    return true;
}

void CFiMeVideoProcIO::setStandard(const CReferenceStatus& r) {
    mFormat.code = r.mStandard;
    writeStandardField(r.mStandard);
}

// Inverted like the other active bits: 0x800 set means inactive.
void CFiMeVideoProcIO::setActive(bool on) { editReg(0, on ? 0x800 : 0, on ? 0 : 0x800); }

// ---- transform-engine dual-port RAM ----

CFiMeDPRamIO::CFiMeDPRamIO(uint16_t boardId, int unit)
    : CFiMeIO(boardId, unit, kDPRamImages, count(kDPRamImages), true) {}

CFiMeDPRamIO* CFiMeDPRamIO::instance(uint16_t boardId, int unit) {
    struct Made : CFiMeDPRamIO {
        Made(uint16_t id, int u) : CFiMeDPRamIO(id, u) {}
    };
    return instanceOf<Made, 2>(boardId, unit);
}

// Replaces the common init, so the image's own handle is never opened and close() finds nothing to
// close. Window and size are fetched again on every call.
void CFiMeDPRamIO::init(uint32_t base) {
    if (base) mBase = base;
    CFPGA_IOServices temporary;
    temporary.openImagePtr(mSpecs[0].service[mUnit], static_cast<uint16_t>(mBoardId - 2), mImages[0].window,
                           mImages[0].size);
    if (temporary.isOpen()) temporary.close();
}

// Needs init first, for the base and the window. The clearing loop runs to the image's full 2800
// bytes, taken from the spec and not from the window size.
void CFiMeDPRamIO::setDefaults() {
    if (!mBase) return;
    editReg(0, 0, 1);
    setReg(10, 0);
    setReg(12, 0);
    // The whole image, both windows.
    if (uint8_t* w = mImages[0].window)
        for (uint32_t offset = 0; offset + 2 <= mSpecs[0].size; offset += 2)
            __atomic_store_n(reinterpret_cast<uint16_t*>(w + offset), uint16_t{0}, __ATOMIC_RELAXED);
}

// The stored code stays 2, so a record of another code always differs.
void CFiMeDPRamIO::checkFormat(const CReferenceStatus& r) {
    if (!formatDiffers(r)) return;
    // A changed format costs only this wait; no register is written. A record of code 2 with the
    // same rate and fifth word returns before it.
    Sleep(kSettleMs);
    mFormat.rate = r.mFrameRate;
    mFormat.fifth = r.mReserved;
}

void CFiMeDPRamIO::createImages(uint16_t boardId, int unit) {
    if (unit == 0 || unit == 1) createImagesOf(boardId, unit, kDPRamImages, count(kDPRamImages));
}
