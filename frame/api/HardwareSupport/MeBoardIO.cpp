#include "frame/api/HardwareSupport/MeBoardIO.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/hwio.h"
#include "platform/win32.h"

namespace {

constexpr uint32_t kPulseMs = 3;

// Bits 12-13 of a control register by standard code 525, 625, 720, 1080.
constexpr uint16_t kStandardField[4] = {0x3000, 0x2000, 0x1000, 0x0000};

std::mutex& instanceLock() {
    static std::mutex lock;
    return lock;
}

// The object of an identifier and unit, made on first request; none for an
// identifier outside 2 to 6 or an unknown unit.
template <class T, int Units>
T* instanceOf(uint16_t boardId, int unit) {
    if (!CFiMeIO::validBoard(boardId) || unit < 0 || unit >= Units) return nullptr;
    static T* table[5 * Units] = {};
    std::lock_guard<std::mutex> g(instanceLock());
    T*& slot = table[(boardId - 2) * Units + unit];
    if (!slot) slot = new (std::nothrow) T(boardId, unit);
    return slot;
}

void createImagesOf(uint16_t boardId, int unit, const CFiMeIO::ImageSpec* specs, int count) {
    const uint16_t key = static_cast<uint16_t>(boardId - 2);
    for (int i = 0; i < count; ++i) {
        const CFiMeIO::ImageSpec& s = specs[i];
        const std::string name = meImageName(boardId, s.base, s.suffix[unit]);
        CFPGA_IOServices::createTransferImage(name, s.size, 0, kAfterVerticalBlanking);
        CFPGA_IOServices::bindTransferImageToService(name, s.service[unit], key, s.windowSize, 0, 0);
        if (s.secondService[unit])
            CFPGA_IOServices::bindTransferImageToService(name, s.secondService[unit], key, s.windowSize,
                                                         s.windowSize, 0);
    }
}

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

constexpr int count(const CFiMeIO::ImageSpec (&)[1]) { return 1; }
constexpr int count(const CFiMeIO::ImageSpec (&)[2]) { return 2; }

// The host interface's default image: word 0 only.
constexpr uint16_t kHostIfDefaults[6] = {0x0100, 0, 0, 0, 0, 0};

// The sync words and the standard's timing by SD (525, 625) or not.
bool isSD(uint32_t code) { return code == 0 || code == 1; }

}  // namespace

const char* meBoardPrefix(uint16_t boardId) {
    static const char* const kPrefixes[] = {"MEA_", "MEB_", "MEC_", "MED_", "EDPM_"};
    return CFiMeIO::validBoard(boardId) ? kPrefixes[boardId - 2] : "ME_";
}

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
    for (int i = 0; i < mNumImages; ++i) mImages[i].name = meImageName(boardId, specs[i].base, specs[i].suffix[unit]);
}

void CFiMeIO::init(uint32_t base) {
    if (base) mBase = base;
    const uint16_t key = static_cast<uint16_t>(mBoardId - 2);
    for (int i = 0; i < mNumImages; ++i) {
        Image& im = mImages[i];
        if (im.handle.isOpen()) continue;
        im.handle.openImagePtr(mSpecs[i].service[mUnit], key, im.window, im.size);
    }
}

void CFiMeIO::close() {
    for (int i = 0; i < mNumImages; ++i)
        if (mImages[i].handle.isOpen()) mImages[i].handle.close();
}

void CFiMeIO::enableTransfer(bool enable) {
    if (mTransferNeedsBase && !mBase) return;
    for (int i = 0; i < mNumImages; ++i)
        CFPGA_IOServices::setTransferImageAttributes(mImages[i].name, mBase + mSpecs[i].boardOffset, enable);
}

uint16_t CFiMeIO::reg(uint32_t offset) const { return mBase ? hw::read16(mBase + offset) : 0; }

void CFiMeIO::setReg(uint32_t offset, uint16_t value) {
    if (mBase) hw::write16(mBase + offset, value);
}

void CFiMeIO::editReg(uint32_t offset, uint16_t clear, uint16_t set) {
    if (mBase) setReg(offset, static_cast<uint16_t>((reg(offset) & ~clear) | set));
}

void CFiMeIO::pulse(uint16_t mask, uint32_t control) {
    if (!mBase) return;
    editReg(control, 0, mask);
    Sleep(kPulseMs);
    editReg(control, mask, 0);
    Sleep(kPulseMs);
}

void CFiMeIO::writeStandardField(uint32_t code, uint32_t control) {
    editReg(control, 0x3000, code < 4 ? kStandardField[code] : 0);
}

void CFiMeIO::setImageWord(int image, uint32_t byteOffset, uint16_t value) {
    Image& im = mImages[image];
    if (im.window && byteOffset + 2 <= im.size) std::memcpy(im.window + byteOffset, &value, sizeof value);
}

void CFiMeIO::copyDefaults(int image, const uint16_t* words, size_t count) {
    Image& im = mImages[image];
    if (im.window) std::memcpy(im.window, words, std::min<size_t>(count * 2, im.size));
}

bool CFiMeIO::formatDiffers(const CReferenceStatus& r) const {
    return !mFormat.known || r.mStandard != mFormat.code || r.mReserved != mFormat.fifth ||
           r.mFrameRate != mFormat.rate;
}

void CFiMeIO::storeFormat(const CReferenceStatus& r) { mFormat = {r.mStandard, r.mFrameRate, r.mReserved, true}; }

// ---- host interface ----

CFiMeHostIfIO::CFiMeHostIfIO(uint16_t boardId) : CFiMeIO(boardId, 0, kHostIfImages, count(kHostIfImages), false) {}

CFiMeHostIfIO* CFiMeHostIfIO::instance(uint16_t boardId) {
    struct Made : CFiMeHostIfIO {
        Made(uint16_t id, int) : CFiMeHostIfIO(id) {}
    };
    return instanceOf<Made, 1>(boardId, 0);
}

void CFiMeHostIfIO::createImages(uint16_t boardId) { createImagesOf(boardId, 0, kHostIfImages, count(kHostIfImages)); }

void CFiMeHostIfIO::init(uint32_t base) {
    CFiMeIO::init(base);
    resetFormat();
}

void CFiMeHostIfIO::applyFormat(const CReferenceStatus& r) {
    if (mBase) setImageWord(0, 0, CFiMeAuxIO::timingValue(r.mStandard, r.mFrameRate));
    if (formatDiffers(r)) storeFormat(r);
}

void CFiMeHostIfIO::setDefaults(const CReferenceStatus& r) {
    copyDefaults(0, kHostIfDefaults, 6);
    if (mBoardId == 4) setImageWord(0, 0, CFiMeAuxIO::timingValue(mFormat.code, mFormat.rate));
    resetRegisters(r);
}

void CFiMeHostIfIO::resetRegisters(const CReferenceStatus& r) {
    setReg(0x200, 1);
    setReg(0x202, 0);
    setReg(0x204, isSD(r.mStandard) ? 0x7767 : 0x4545);
    setReg(0x206, isSD(r.mStandard) ? 8 : 7);
    for (int i = 0; i < 6; ++i) setReg(0x208 + 2u * i, kHostIfDefaults[i]);
}

void CFiMeHostIfIO::setSyncWords(uint32_t code, bool flag) {
    if (isSD(code)) {
        setReg(0x204, flag ? 0x7567 : 0x7767);
        setReg(0x206, flag ? 12 : 8);
    } else {
        setReg(0x204, 0x4545);
        setReg(0x206, flag ? 3 : 7);
    }
}

void CFiMeHostIfIO::setActive(bool on) { editReg(0x200, on ? 0x10 : 0, on ? 0 : 0x10); }

// ---- aux ----

CFiMeAuxIO::CFiMeAuxIO(uint16_t boardId, int unit) : CFiMeIO(boardId, unit, kAuxImages, count(kAuxImages), true) {
    // The words of the default image that are not 0.
    mDefaults[15] = 0x0200;
    for (int w = 174 / 2; w < 362 / 2; w += 2) mDefaults[w] = 0x0400;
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

uint16_t CFiMeAuxIO::timingValue(uint32_t code, uint32_t rate) {
    switch (code) {
        case 0: return 1676;
        case 1: return 1684;
        case 3: return rate == 50 || rate == 48 ? 1960 : 1740;
        default: return rate == 50 ? 1628 : 1464;
    }
}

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
    mDefaults[0] = static_cast<uint16_t>(isSD(code) ? mDefaults[0] | 1 : mDefaults[0] & ~1);
    mDefaults[15] = timingValue(mFormat.code, mFormat.rate);
    copyDefaults(0, mDefaults, 187);
}

void CFiMeAuxIO::applyFormat(const CReferenceStatus& r) {
    if (mBase) setImageWord(0, 30, timingValue(r.mStandard, r.mFrameRate));
    if (formatDiffers(r)) storeFormat(r);
}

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

void CFiMeMixerIO::setStandard(uint32_t code) {
    writeStandardField(code);
    mFormat.code = code;
}

void CFiMeMixerIO::applyFormat(const CReferenceStatus& r) {
    if (!formatDiffers(r)) return;
    setStandard(r.mStandard);
    storeFormat(r);
}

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

void CFiMeScalerIO::setMode(int mode) {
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

void CFiMeAutoIO::applyFormat(const CReferenceStatus& r) {
    if (!formatDiffers(r)) return;
    storeFormat(r);
    writeStandardField(r.mStandard);
}

uint16_t CFiMeAutoIO::readStatus(int n) const {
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

void CFiMeVideoProcIO::setStandard(const CReferenceStatus& r) {
    mFormat.code = r.mStandard;
    writeStandardField(r.mStandard);
}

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

void CFiMeDPRamIO::createImages(uint16_t boardId, int unit) {
    if (unit == 0 || unit == 1) createImagesOf(boardId, unit, kDPRamImages, count(kDPRamImages));
}
