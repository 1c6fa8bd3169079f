/*
 * Holds the register and transfer image work behind the CPU board's FPGAs. The images are created
 * and bound to service numbers first; each init then opens its image by that number and keeps the
 * window and the register base. From then on, settings are edited in the window, which the field's
 * transfer copies to the hardware while it is enabled, and control bits, resets and test patterns
 * are written to the registers directly. The image store adds a message mailbox, whose words go
 * both ways at once, and a loader that plays its operating system through the boundary scan port.
 */
#include "frame/api/HardwareSupport/CpuBoardIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "frame/api/HardwareSupport/BscPort.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/SvfPlayer.h"
#include "frame/api/HardwareSupport/XptMapImage.h"
#include "platform/crt.h"
#include "platform/hwio.h"
#include "platform/win32.h"

namespace {

// Null until a hook is installed. CFiImageStoreIO::init reads it, so a hook installed later is
// first called at the next init.
std::atomic<ImageStoreLinkHook> gLinkHook{nullptr};

constexpr int kImageStoreService = 14;
constexpr int kImageStoreInputService = 15;
constexpr int kHalfMeService = 13;
constexpr int kBackgroundService = 12;
constexpr uint16_t kImageStoreInputSize = 18;
constexpr uint16_t kHalfMeImageSize = 504;
constexpr uint16_t kBackgroundImageSize = 112;
// Set in the mailbox header together with the length, to mark a message as posted.
constexpr uint32_t kReady = 0x80000000u;
constexpr uint32_t kAcknowledge = 4;
constexpr uint32_t kBackgroundOffset = 0x1000;
constexpr uint32_t kPortControl = cpuboard::kBoundaryScanControl;
constexpr uint16_t kPortBits = 0x0009;

const char* const kBackgroundNames[2] = {"BackgroundGenImage0", "BackgroundGenImage1"};

bool isSD(uint32_t code) { return code == 0 || code == 1; }

// Whole-word stores: the field task's DMA reads the images while other
// threads (the status monitor's format change) edit them.
void putWord(uint8_t* window, uint16_t size, uint32_t byteOffset, uint16_t value) {
    // A word that does not fit whole is dropped: with a size of 18, offset 16 is written and 17 is
    // not. A missing window is ignored too, so callers need not test for it.
    if (!window || byteOffset + 2 > size) return;
    if (byteOffset % 2 == 0) {
        __atomic_store_n(reinterpret_cast<uint16_t*>(window + byteOffset), value, __ATOMIC_RELAXED);
    } else {
        // An odd offset cannot take an aligned 16-bit store, so the word goes as two bytes, low
        // byte first; a reader may see one new and one old byte.
        __atomic_store_n(window + byteOffset, static_cast<uint8_t>(value), __ATOMIC_RELAXED);
        __atomic_store_n(window + byteOffset + 1, static_cast<uint8_t>(value >> 8), __ATOMIC_RELAXED);
    }
}

// {byte offset, word}: the words of a default image that are not zero.
struct DefaultWord {
    uint16_t offset;
    uint16_t value;
};

const DefaultWord kBackgroundDefaults[] = {
    {0, 0x00B3},   {2, 0x00B3},   {4, 0x0006},   {6, 0x0006},   {8, 0x0003},   {10, 0x0003},  {12, 0x0004},
    {14, 0x0004},  {24, 0x006F},  {26, 0x0245},  {28, 0x00CC},  {30, 0x00FB},  {32, 0x0350},  {34, 0x024D},
    {36, 0x01B3},  {38, 0x0303},  {40, 0x01E1},  {42, 0x00B0},  {44, 0x0350},  {46, 0x0331},  {48, 0xC400},
    {50, 0xC400},  {52, 0x0018},  {54, 0x0018},  {56, 0x21C0},  {58, 0x21C0},  {60, 0xFFE8},  {62, 0xFFE8},
    {64, 0x4000},  {66, 0x1F60},  {70, 0x37C7},  {76, 0x4400},  {78, 0x2400},  {104, 0x0001}, {106, 0x0002},
    {108, 0x0003},
};

// The half-M/E image's defaults: three runs of six words, then the unity
// gains (0x0400) of the seventy words that follow.
struct DefaultRun {
    // Byte offset of the first word; count is in words, so the run {142, 6} covers bytes 142 to
    // 153.
    uint16_t first;
    uint16_t count;
    uint16_t value;
};
// Bytes 166 to 177, between the second and third runs, are in no run and stay zero from the
// clearing in setDefaults.
const DefaultRun kHalfMeDefaults[] = {{142, 6, 0x1FA0}, {154, 6, 0x34AD}, {178, 6, 0x0004}, {190, 70, 0x0400}};

}  // namespace

void installImageStoreLinkHook(ImageStoreLinkHook hook) { gLinkHook.store(hook); }

// The init methods open these images by service number, so this has to run before the FPGAs are
// created.
void createControllerImages() {
    CXptMapImage::createXptImage();
    CFiHalfMeIO::createImages(0);
    CFiHalfMeIO::createImages(1);
    CFiImageStoreInputIO::createImages();
    CFiImageStoreIO::createImages();
}

// ---- the store's operating system ----

bool CFiRAMStoreIO::sendOStoRamStore(const char* path) {
    BscPort* port = bscportOpen(cpuboard::kBoundaryScanData, 0);
    if (!port) {
        std::printf("CFiRAMStoreIO::sendOStoRamStore(): bscportOpen() failed\n");
        return false;
    }
    // Bits 0 and 3 of the port control are set only while the file plays. The other bits are kept,
    // and the clearing below is reached on failure as well, also when the file does not open.
    hw::write16(kPortControl, static_cast<uint16_t>(hw::read16(kPortControl) | kPortBits));
    SvfConfig config{bscportWritePins, bscportReadTdo, port, 0};
    bool ok = false;
    std::FILE* file = crt::fopen(path, "rt");
    if (!file) {
        std::printf("CFiRAMStoreIO::sendOStoRamStore():fopen(\"%s\") failed\n", path);
    } else {
        std::printf("Loading ImageStore OS/application from \"%s\"\n", path);
        // Only a negative result counts as failure. A failing fclose below is reported but leaves
        // the result true, since the file has been played by then.
        if (svfPlayFile(file, &config) < 0)
            std::printf("CFiRAMStoreIO::sendOStoRamStore():svfPlayFile(\"%s\") failed\n", path);
        else
            ok = true;
        if (std::fclose(file) != 0) std::printf("CFiRAMStoreIO::sendOStoRamStore(): fclose() failed\n");
    }
    hw::write16(kPortControl, static_cast<uint16_t>(hw::read16(kPortControl) & ~kPortBits));
    bscportClose(port);
    return ok;
}

// ---- the image store ----

CFiImageStoreIO* CFiImageStoreIO::instance() {
    static CFiImageStoreIO* io = new CFiImageStoreIO();  // lives for the program
    return io;
}

void CFiImageStoreIO::createImages() {
    CFPGA_IOServices::createTransferImage("ImageStore", kImageSize, 0, kAfterVerticalBlanking);
    CFPGA_IOServices::bindTransferImageToService("ImageStore", kImageStoreService, 0, kImageSize, 0, 0);
}

void CFiImageStoreIO::init(uint32_t base) {
    // A zero base keeps the one already stored, and an open handle is not opened again, so init
    // may be repeated. The hook runs on each call with the current window.
    if (base) mBase.store(base);
    if (!mHandle.isOpen()) mHandle.openImagePtr(kImageStoreService, 0, mWindow, mWindowSize);
    if (ImageStoreLinkHook hook = gLinkHook.load()) hook(mWindow, mWindowSize);
}

void CFiImageStoreIO::close() {
    if (mHandle.isOpen()) mHandle.close();
}

void CFiImageStoreIO::clearHeader() {
    if (!mBase.load()) return;
    put(0, 0);
    put(kAcknowledge, 0);
}

// The field's transfer carries the frame's half of the mailbox (header,
// acknowledgement and message text, which every write keeps in the image
// too) and never the store's half, where its reply comes back.
void CFiImageStoreIO::enableTransfer(bool on) {
    // The size is cut to the frame's half before the transfer is switched on, so no field can run
    // over the store's reply.
    CFPGA_IOServices::setTransferImageSize("ImageStore", kReplyHalf);
    CFPGA_IOServices::setTransferImageAttributes("ImageStore", mBase.load(), on);
    mTransferEnabled.store(on);
}

// Writes the register and the image together; with the register alone, the next field's transfer
// would put the image's old value back. The low half goes first: 0x80000010 at offset 0 becomes
// 0x0010 at byte 0 and 0x8000 at byte 2.
void CFiImageStoreIO::put(uint32_t offset, uint32_t value) {
    hw::write32(mBase.load() + offset, value);
    putWord(mWindow, mWindowSize, offset, static_cast<uint16_t>(value));
    putWord(mWindow, mWindowSize, offset + 2, static_cast<uint16_t>(value >> 16));
}

// The stored format keeps code 0: only its rate and fifth word follow the
// records, and the code seen is kept beside it.
void CFiImageStoreIO::checkFormat(const CReferenceStatus& r) {
    // A record that differs from the stored format blocks the caller for 30 ms.
    if (r.mStandard != mFormatCode || r.mFrameRate != mRate || r.mReserved != mFifth) {
        Sleep(30);
        mRate = r.mFrameRate;
        mFifth = r.mReserved;
    }
    mCode = r.mStandard;
}

// The mailbox methods do nothing, and report nothing, unless transfers are enabled as a whole and
// for this image and the base is known.
bool CFiImageStoreIO::active() const {
    return CFPGA_IOServices::transfersEnabled() && mTransferEnabled.load() && mBase.load() != 0;
}

void CFiImageStoreIO::clearMessage() {
    if (!active()) return;
    for (uint32_t at = kTextOffset; at < kTextOffset + kTextArea; at += 4) put(at, 0);
}

// The part ends at the message area's end, which keeps it out of the
// store's reply; a last partial word takes zeros, not what follows the
// text.
void CFiImageStoreIO::writeMessagePart(const char* text, uint32_t offset, uint32_t count) {
    // Text is stored in whole 32-bit words, so offset is expected to be a multiple of four. A
    // longer text has to be sent in parts, because count is first cut to kMaxPart and then to the
    // room left.
    if (!active() || !text || offset >= kTextArea) return;
    count = std::min(count, kMaxPart);
    count = std::min(count, kTextArea - offset);
    for (uint32_t i = 0; i < count; i += 4) {
        uint32_t word = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint8_t c = i + k < count ? static_cast<uint8_t>(text[i + k]) : 0;
            // The first character takes the top byte: "ABCDE" goes out as 0x41424344 and
            // 0x45000000.
            word |= static_cast<uint32_t>(c) << (24 - 8 * k);
        }
        put(kTextOffset + offset + i, word);
    }
}

void CFiImageStoreIO::postMessage(uint32_t length) {
    if (!active()) return;
    // The header drops to zero first so that the ready bit rises anew for each message, even if
    // the last header is still there. The text must be in place before this call; a length of 16
    // posts 0x80000010.
    put(0, 0);
    put(0, std::min(length, kTextArea) | kReady);
}

void CFiImageStoreIO::readReply(std::string& out) {
    if (!active()) return;
    const uint32_t base = mBase.load();
    // The length comes from the store, so it is cut to the text area before it steers the reads.
    // Text is appended to out, which is not cleared here.
    const uint32_t length = std::min<uint32_t>(hw::read32(base + kReplyLength) & 0xFFFF, kTextArea);
    for (uint32_t i = 0; i < length; i += 4) {
        const uint32_t word = hw::read32(base + kReplyText + i);
        for (int k = 0; k < 4; ++k) out += static_cast<char>(word >> (24 - 8 * k));
    }
    // Written last, once the whole reply has been read.
    put(kAcknowledge, 0);
}

// ---- the image store input ----

CFiImageStoreInputIO* CFiImageStoreInputIO::instance() {
    static CFiImageStoreInputIO* io = new CFiImageStoreInputIO();  // lives for the program
    return io;
}

void CFiImageStoreInputIO::createImages() {
    CFPGA_IOServices::createTransferImage("ImageStoreInput", kImageStoreInputSize, 0, kAfterVerticalBlanking);
    CFPGA_IOServices::bindTransferImageToService("ImageStoreInput", kImageStoreInputService, 0,
                                                 kImageStoreInputSize, 0, 0);
}

void CFiImageStoreInputIO::init(uint32_t base) {
    mBase = base;
    if (!mHandle.isOpen()) mHandle.openImagePtr(kImageStoreInputService, 0, mWindow, mWindowSize);
    mRate = 60;
    mFifth = 0;
}

// Standard-definition codes take half the timing value, so 0x0200 would be stored as 0x0100.
void CFiImageStoreInputIO::setImageWord0(uint32_t code, uint32_t rate) {
    uint16_t value = CFiMeAuxIO::timingValue(code, rate);
    if (isSD(code)) value = static_cast<uint16_t>(value / 2);
    putWord(mWindow, mWindowSize, 0, value);
}

// Replaces bits 12 and 13 and keeps the rest: code 1 turns 0x0001 into 0x2001. Code 3 and any
// unknown code clear both bits.
void CFiImageStoreInputIO::writeStandardBits(uint32_t code) {
    static const uint16_t kBits[4] = {0x3000, 0x2000, 0x1000, 0};
    const uint16_t bits = code < 4 ? kBits[code] : 0;
    hw::write16(mBase, static_cast<uint16_t>((hw::read16(mBase) & ~0x3000u) | bits));
}

void CFiImageStoreInputIO::setDefaults(uint32_t code) {
    if (!mBase) return;
    // Sets the whole register, so it must come before the standard bits, which are merged into it.
    hw::write16(mBase, 1);
    writeStandardBits(code);
    if (mWindow) {
        std::memset(mWindow, 0, mWindowSize);
        putWord(mWindow, mWindowSize, 0, 0x0100);
    }
    setImageWord0(mCode, mRate);
}

void CFiImageStoreInputIO::applyFormat(const CReferenceStatus& r) {
    if (mWindow) setImageWord0(r.mStandard, r.mFrameRate);
    if (mBase) {
        // The standard is set first and given 30 ms, then bit 15 and after it bit 14 are pulsed
        // for 3 ms each. With the gaps the caller is blocked for at least about 39 ms.
        writeStandardBits(r.mStandard);
        Sleep(30);
        hw::write16(mBase, static_cast<uint16_t>(hw::read16(mBase) | 0x8000));
        Sleep(3);
        hw::write16(mBase, static_cast<uint16_t>(hw::read16(mBase) & ~0x8000u));
        Sleep(3);
        hw::write16(mBase, static_cast<uint16_t>(hw::read16(mBase) | 0x4000));
        Sleep(3);
        hw::write16(mBase, static_cast<uint16_t>(hw::read16(mBase) & ~0x4000u));
    }
    mRate = r.mFrameRate;
    mFifth = r.mReserved;
    mCode = r.mStandard;
}

void CFiImageStoreInputIO::enableTransfer(bool on) {
    // The image starts two bytes above the base, so the transfer leaves the control register at
    // the base alone.
    CFPGA_IOServices::setTransferImageAttributes("ImageStoreInput", mBase + 2, on);
}

uint16_t CFiImageStoreInputIO::readStatus(int n) const {
    // The offsets are not in rising order: status 2 is at 0x20, below status 1 at 0x2A. An unknown
    // number or a missing base reads as 0, which a register may hold as well.
    static const uint16_t kOffsets[6] = {0x16, 0x2A, 0x20, 0x34, 0x3E, 0x48};
    if (!mBase || n < 0 || n >= 6) return 0;
    return hw::read16(mBase + kOffsets[n]);
}

// ---- the half-M/E FPGAs ----

CFiHalfMeIO* CFiHalfMeIO::instance(int index) {
    static CFiHalfMeIO* objects[2] = {new CFiHalfMeIO(0), new CFiHalfMeIO(1)};  // live for the program
    // Any index other than 1 gives the first object.
    return objects[index == 1 ? 1 : 0];
}

void CFiHalfMeIO::createImages(int index) {
    if (index != 1) index = 0;
    // The half-M/E image is shared, so it is made only with index 0; each index gets its own
    // background image under the same service.
    if (index == 0) {
        CFPGA_IOServices::createTransferImage("HalfMEImage", kHalfMeImageSize, 0, kAfterVerticalBlanking);
        CFPGA_IOServices::bindTransferImageToService("HalfMEImage", kHalfMeService, 0, kHalfMeImageSize, 0, 0);
    }
    CFPGA_IOServices::createTransferImage(kBackgroundNames[index], kBackgroundImageSize, 0, kAfterVerticalBlanking);
    CFPGA_IOServices::bindTransferImageToService(kBackgroundNames[index], kBackgroundService,
                                                 static_cast<uint16_t>(index), kBackgroundImageSize, 0, 0);
}

void CFiHalfMeIO::init(uint32_t base) {
    mBase = base;
    // Both objects open the same half-M/E image, so an edit through one is seen by the other; only
    // the background window is separate.
    if (!mHalfMeHandle.isOpen()) mHalfMeHandle.openImagePtr(kHalfMeService, 0, mHalfMeWindow, mHalfMeSize);
    if (!mBackgroundHandle.isOpen())
        mBackgroundHandle.openImagePtr(kBackgroundService, static_cast<uint16_t>(mIndex), mBackgroundWindow,
                                       mBackgroundSize);
}

void CFiHalfMeIO::setDefaults() {
    if (!mBase) return;
    hw::write16(mBase, 1);
    if (mHalfMeWindow) {
        // The tables list only non-zero words, so the window is cleared first. As this image is
        // shared, setDefaults on either object also discards what was edited through the other.
        std::memset(mHalfMeWindow, 0, mHalfMeSize);
        for (const DefaultRun& r : kHalfMeDefaults)
            for (uint16_t i = 0; i < r.count; ++i) putWord(mHalfMeWindow, mHalfMeSize, r.first + 2u * i, r.value);
    }
    if (mBackgroundWindow) {
        std::memset(mBackgroundWindow, 0, mBackgroundSize);
        for (const DefaultWord& w : kBackgroundDefaults) putWord(mBackgroundWindow, mBackgroundSize, w.offset, w.value);
        if (mIndex == 1) putWord(mBackgroundWindow, mBackgroundSize, 82, 1);
    }
}

// Both FPGAs take the one half-M/E image: the second at its second address.
void CFiHalfMeIO::enableTransfer(bool on) {
    if (mIndex == 0)
        CFPGA_IOServices::setTransferImageAttributes("HalfMEImage", mBase + 2, on);
    else
        CFPGA_IOServices::setTransferImageSecondAddr("HalfMEImage", mBase + 2, on);
    CFPGA_IOServices::setTransferImageAttributes(kBackgroundNames[mIndex], mBase + kBackgroundOffset, on);
    mTransferEnabled = on;
}

// Clearing comes before setting, so a bit in both masks ends up set; resetB relies on this when it
// passes 0xFF00 twice.
void CFiHalfMeIO::editControl(uint16_t clear, uint16_t set) {
    if (!mBase) return;
    hw::write16(mBase, static_cast<uint16_t>((hw::read16(mBase) & ~clear) | set));
}

void CFiHalfMeIO::resetA() {
    editControl(0, 0x0002);
    Sleep(3);
    editControl(0x0002, 0);
}

// Raises the whole high byte for 3 ms and then clears it, leaving the low byte as it was.
void CFiHalfMeIO::resetB() {
    editControl(0xFF00, 0xFF00);
    Sleep(3);
    editControl(0xFF00, 0);
}

void CFiHalfMeIO::reset() {
    resetA();
    Sleep(3);
    resetB();
}

void CFiHalfMeIO::requestTestPattern() {
    // No 32-bit standard code equals -1 once widened to 64 bits, so the next setVideoStandard must
    // take the change path. Loading does not clear the request, so later changes of standard load
    // their patterns too.
    mCode = -1;
    mTestPatternRequested = true;
}

uint16_t CFiHalfMeIO::readStatus(int n) const {
    // Numbers 0 to 3 read the upper group from 0x210 and 4 to 7 the lower one from 0x200, so
    // status 4 is at 0x200.
    static const uint16_t kOffsets[8] = {0x210, 0x214, 0x218, 0x21C, 0x200, 0x204, 0x208, 0x20C};
    if (!mBase || n < 0 || n >= 8) return 0;
    return hw::read16(mBase + kOffsets[n]);
}

void CFiHalfMeIO::patternFiles(uint32_t code, std::string& luma, std::string& chroma) {
    if (isSD(code)) {
        luma = "c:\\FPGA\\sdyPat.bin";
        chroma = "c:\\FPGA\\sdcPat.bin";
    } else if (code == 3) {
        luma = "c:\\FPGA\\1080yPat.bin";
        chroma = "c:\\FPGA\\1080cPat.bin";
    } else {
        // Code 2 and any code without files of its own end up here.
        luma = "c:\\FPGA\\720yPat.bin";
        chroma = "c:\\FPGA\\720cPat.bin";
    }
}

void CFiHalfMeIO::setVideoStandard(const CReferenceStatus& r) {
    // A new rate or fifth word alone brings the wait and reset A, but no pattern load; that needs
    // a new standard code.
    if (static_cast<int64_t>(r.mStandard) != mCode || r.mReserved != mFifth || r.mFrameRate != mRate) {
        Sleep(30);
        resetA();
        mRate = r.mFrameRate;
        mFifth = r.mReserved;
    }
    if (static_cast<int64_t>(r.mStandard) == mCode) return;
    patternFiles(r.mStandard, mLumaFile, mChromaFile);
    mLineWords = kPatternLineWords;
    mCode = r.mStandard;
    // The file names are kept up to date on both objects, but only the second FPGA is loaded with
    // the patterns.
    if (!mTestPatternRequested || mIndex != 1) return;
    // The background transfer is held off while the pattern pages are written, and comes back only
    // if it was on before.
    const bool enabled = mTransferEnabled;
    if (enabled) CFPGA_IOServices::setTransferImageAttributes(kBackgroundNames[1], mBase + kBackgroundOffset, false);
    loadTestPatterns();
    if (enabled) CFPGA_IOServices::setTransferImageAttributes(kBackgroundNames[1], mBase + kBackgroundOffset, true);
}

// Returns the number of words read, 0 when the file does not open. The buffer must hold
// kPatternWords; bytes beyond that and an odd last byte are ignored. Words are low byte first, so
// 0x34 0x12 gives 0x1234.
uint32_t CFiHalfMeIO::readPatternFile(const std::string& path, uint16_t* words) {
    std::FILE* f = crt::fopen(path.c_str(), "rb");
    if (!f) return 0;
    uint32_t count = 0;
    if (std::fseek(f, 0, SEEK_SET) == 0) {
        uint8_t bytes[2];
        while (count < kPatternWords && std::fread(bytes, 1, 2, f) == 2)
            words[count++] = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    }
    std::fclose(f);
    return count;
}

bool CFiHalfMeIO::preparePatterns(uint16_t* luma, uint32_t lumaCount, uint16_t* chroma, uint32_t chromaCount) {
    lumaCount = std::min(lumaCount, kPatternWords);
    chromaCount = std::min(chromaCount, kPatternWords);
    const bool whole = lumaCount == chromaCount && lumaCount == kPatternWords;
    if (!whole) std::printf("CFiHalfMeIO -- WARNING: Corrupt Test Pattern Data!\n");
    // Keeps only the lines that both files hold in full, so luma and chroma stay matched: with two
    // and a half lines of one and four of the other, two lines are kept and the rest is padding.
    const uint32_t kept = std::min(lumaCount, chromaCount) / kPatternLineWords * kPatternLineWords;
    std::fill(luma + kept, luma + kPatternWords, kPatternPadding);
    std::fill(chroma + kept, chroma + kPatternWords, kPatternPadding);
    return whole;
}

void CFiHalfMeIO::writePages(uint32_t window, const uint16_t* words) {
    for (uint32_t page = 0; page < kPatternLines; ++page) {
        // The page register chooses the line that the window shows, so it must be set before that
        // line's words are written.
        hw::write16(mBase + kPageRegister, static_cast<uint16_t>(page));
        for (uint32_t i = 0; i < mLineWords; ++i)
            hw::write16(mBase + window + 2 * i, words[page * kPatternLineWords + i]);
    }
}

void CFiHalfMeIO::loadTestPatterns() {
    std::vector<uint16_t> luma(kPatternWords, 0), chroma(kPatternWords, 0);
    const uint32_t lumaCount = readPatternFile(mLumaFile, luma.data());
    const uint32_t chromaCount = readPatternFile(mChromaFile, chroma.data());
    // The result is not needed to go on: short files are padded, and with both missing the FPGA is
    // filled with padding alone.
    preparePatterns(luma.data(), lumaCount, chroma.data(), chromaCount);
    if (!mBase) return;
    writePages(kLumaWindow, luma.data());
    writePages(kChromaWindow, chroma.data());
}
