// The IO objects of the CPU board's own FPGAs: the image store (its
// "ImageStore" image and the mailbox through which the frame and the store
// exchange command text, and the load of the store's operating system), the
// image store input and the two half-M/E FPGAs with their background
// generators and test patterns. Each is made on first request (never null)
// and lives for the program; register operations do nothing while its base
// is 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "hal/ReferenceStatus.h"

// The controller board's images, made at chassis start-up whether or not
// the FPGAs load: "XptImage", "HalfMEImage", "BackgroundGenImage0/1",
// "ImageStore" and "ImageStoreInput".
void createControllerImages();

// Where the image-store command link takes the "ImageStore" image: the link
// lives above the hardware, which hands it the image when it binds to the
// board (the link is made then if it does not exist yet).
using ImageStoreLinkHook = void (*)(uint8_t* image, uint16_t size);
void installImageStoreLinkHook(ImageStoreLinkHook hook);

class CFiRAMStoreIO {
public:
    // Plays the SVF file through the CPU board's boundary-scan port, which
    // boots the store; true when it was played to its end.
    bool sendOStoRamStore(const char* path);
};

class CFiImageStoreIO : public CFiRAMStoreIO {
public:
    static constexpr uint32_t kImageSize = 8192;
    static constexpr uint32_t kTextOffset = 8;
    static constexpr uint32_t kTextArea = 4088;
    static constexpr uint32_t kReplyLength = 0x1004;
    static constexpr uint32_t kReplyText = 0x1008;
    static constexpr uint32_t kMaxPart = 512;
    // The frame's half of the mailbox; the store's reply half follows.
    static constexpr uint16_t kReplyHalf = 0x1000;

    static CFiImageStoreIO* instance();
    static void createImages();
    // The mailbox address is the base (0 keeps the stored one); the image
    // goes to the link.
    void init(uint32_t base);
    void close();
    void clearHeader();
    void enableTransfer(bool on);
    void checkFormat(const CReferenceStatus& record);

    // The mailbox, as the link drives it: clear, the text in parts, post;
    // then the reply. Each does nothing unless the image transfers run,
    // this object's transfer is on and its base is known.
    void clearMessage();
    // At most 512 characters of the text, from the byte offset into the
    // message on, cut at the end of the message area; only count
    // characters are read (a last word is padded with zeros).
    void writeMessagePart(const char* text, uint32_t offset, uint32_t count);
    void postMessage(uint32_t length);
    // Appends the store's reply (cut to the message area) and clears the
    // frame's acknowledgement word.
    void readReply(std::string& out);

    uint32_t getBaseAddress() const { return mBase.load(); }
    uint8_t* window() const { return mWindow; }
    uint16_t windowSize() const { return mWindowSize; }
    bool transferEnabled() const { return mTransferEnabled.load(); }

private:
    CFiImageStoreIO() = default;
    bool active() const;
    // A mailbox word to the board and to the image the field transfers.
    void put(uint32_t offset, uint32_t value);

    CFPGA_IOServices mHandle;
    uint8_t* mWindow = nullptr;
    uint16_t mWindowSize = 0;
    std::atomic<bool> mTransferEnabled{false};
    std::atomic<uint32_t> mBase{0};
    const uint32_t mFormatCode = 0;
    uint32_t mRate = 60;
    uint32_t mFifth = 0;
    uint32_t mCode = 0;  // the last standard code seen
};

class CFiImageStoreInputIO {
public:
    static CFiImageStoreInputIO* instance();
    static void createImages();
    void init(uint32_t base);
    void setDefaults(uint32_t code);
    void applyFormat(const CReferenceStatus& record);
    void enableTransfer(bool on);
    // The words at base + 0x16, 0x2A, 0x20, 0x34, 0x3E, 0x48 for n 0 to 5.
    uint16_t readStatus(int n) const;

    uint32_t getBaseAddress() const { return mBase; }
    uint8_t* window() const { return mWindow; }

private:
    CFiImageStoreInputIO() = default;
    void setImageWord0(uint32_t code, uint32_t rate);
    void writeStandardBits(uint32_t code);

    CFPGA_IOServices mHandle;
    uint8_t* mWindow = nullptr;
    uint16_t mWindowSize = 0;
    uint32_t mBase = 0;
    uint32_t mCode = 0;
    uint32_t mRate = 60;
    uint32_t mFifth = 0;
};

class CFiHalfMeIO {
public:
    static constexpr uint32_t kPatternLines = 12;
    static constexpr uint32_t kPatternLineWords = 2048;
    static constexpr uint32_t kPatternWords = kPatternLines * kPatternLineWords;
    static constexpr uint16_t kPatternPadding = 0x0200;
    static constexpr uint32_t kLumaWindow = 0x2000;
    static constexpr uint32_t kChromaWindow = 0x3000;
    static constexpr uint32_t kPageRegister = 0x106E;

    // Index 0 or 1; any other index gives object 0.
    static CFiHalfMeIO* instance(int index);
    static void createImages(int index);
    void init(uint32_t base);
    void setDefaults();
    void enableTransfer(bool on);
    void resetA();
    void resetB();
    void reset();
    void requestTestPattern();
    void setVideoStandard(const CReferenceStatus& record);
    // n 0 to 7: the words at base + 0x210, 0x214, 0x218, 0x21C, 0x200,
    // 0x204, 0x208, 0x20C.
    uint16_t readStatus(int n) const;

    // The pattern files of a standard code.
    static void patternFiles(uint32_t code, std::string& luma, std::string& chroma);
    // Words of a pattern file, up to the buffer's 24,576 (fewer when it
    // cannot be opened, positioned or read to the end).
    static uint32_t readPatternFile(const std::string& path, uint16_t* words);
    // Keeps the whole lines of the smaller count and pads both buffers
    // with 0x0200; false (after the warning) when the counts differ or are
    // not the full 12 lines.
    static bool preparePatterns(uint16_t* luma, uint32_t lumaCount, uint16_t* chroma, uint32_t chromaCount);
    // Reads, prepares and writes both patterns to the FPGA's windows.
    void loadTestPatterns();

    int getIndex() const { return mIndex; }
    uint32_t getBaseAddress() const { return mBase; }
    uint8_t* halfMeWindow() const { return mHalfMeWindow; }
    uint8_t* backgroundWindow() const { return mBackgroundWindow; }
    const std::string& lumaFile() const { return mLumaFile; }
    bool transferEnabled() const { return mTransferEnabled; }

private:
    explicit CFiHalfMeIO(int index) : mIndex(index) {}
    void editControl(uint16_t clear, uint16_t set);
    void writePages(uint32_t window, const uint16_t* words);

    int mIndex;
    CFPGA_IOServices mHalfMeHandle;
    CFPGA_IOServices mBackgroundHandle;
    uint8_t* mHalfMeWindow = nullptr;
    uint16_t mHalfMeSize = 0;
    uint8_t* mBackgroundWindow = nullptr;
    uint16_t mBackgroundSize = 0;
    uint32_t mBase = 0;
    uint32_t mRate = 60;
    uint32_t mFifth = 0;
    int64_t mCode = 0;
    bool mTestPatternRequested = false;
    bool mTransferEnabled = false;
    std::string mLumaFile;
    std::string mChromaFile;
    uint32_t mLineWords = kPatternLineWords;
};
