// The IO objects of the M/E boards' FPGAs, one per FPGA function, board
// identifier (2 to 6) and unit: each names its transfer images, binds them
// to their services (key = board index, identifier - 2) and opens their
// windows, and reaches the FPGA's direct registers at the board's base
// address. Register operations do nothing, and status reads answer 0,
// while the base address is 0. Objects are made on first request and live
// for the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "hal/ReferenceStatus.h"

// "MEA_" to "EDPM_" for identifiers 2 to 6, "ME_" otherwise.
const char* meBoardPrefix(uint16_t boardId);
// Prefix + base + suffix; the prefix alone when base and suffix with a
// terminating zero exceed 32 characters.
std::string meImageName(uint16_t boardId, const char* base, const char* suffix);

// Creates every M/E image of one identifier, in the order the listing
// shows: HostIf, Aux 0/1, SetDef, Mixer and MixerQx, Scaler, Auto 0/1,
// VidProc and VPwipes 0/1, TEDPRam 0/1.
void createMeBoardImages(uint16_t boardId);

class CFiMeIO {
public:
    static constexpr int kMaxImages = 2;
    struct ImageSpec {
        const char* base;
        const char* suffix[2];
        int service[2];        // by unit
        int secondService[2];  // a second window of the image (0: none)
        uint16_t size;
        uint16_t windowSize;
        uint32_t boardOffset;  // of the image on the board
    };
    virtual ~CFiMeIO() = default;
    CFiMeIO(const CFiMeIO&) = delete;
    CFiMeIO& operator=(const CFiMeIO&) = delete;

    uint16_t getBoardId() const { return mBoardId; }
    int getUnit() const { return mUnit; }
    uint32_t getBaseAddress() const { return mBase; }
    const std::string& imageName(int i) const { return mImages[i].name; }
    uint8_t* window(int i) const { return mImages[i].window; }
    uint16_t windowSize(int i) const { return mImages[i].size; }

    // Stores the base (0 keeps the stored one) and opens the windows.
    virtual void init(uint32_t base);
    virtual void close();
    // Image board addresses from the base, transfer on or off.
    void enableTransfer(bool enable);

    static bool validBoard(uint16_t boardId) { return boardId >= 2 && boardId <= 6; }
    // Test hook, as at a restart: the "SetDef" task ends, and the next init
    // starts it again; every object made is made anew in its place, so
    // pointers to it stay good, with no base, no window open and its
    // start-up format. False, with the objects as they were, when the task
    // does not end within the time.
    static bool forgetForRestart(uint32_t timeoutMs);

protected:
    CFiMeIO(uint16_t boardId, int unit, const ImageSpec* specs, int numImages, bool transferNeedsBase);

    uint16_t reg(uint32_t offset) const;
    void setReg(uint32_t offset, uint16_t value);
    void editReg(uint32_t offset, uint16_t clear, uint16_t set);
    // Sets the mask in the control register, 3 ms, clears it, 3 ms.
    void pulse(uint16_t mask, uint32_t control = 0);
    // Bits 12-13 of the control register from the standard code.
    void writeStandardField(uint32_t code, uint32_t control = 0);
    void setImageWord(int image, uint32_t byteOffset, uint16_t value);
    void copyDefaults(int image, const uint16_t* words, size_t count);

    // The last applied {code, rate, fifth word}; true when the record
    // differs (and, with store, keeps it).
    bool formatDiffers(const CReferenceStatus& record) const;
    void storeFormat(const CReferenceStatus& record);
    void resetFormat() { mFormat = {2, 60, 0, true}; }

    struct Image {
        std::string name;
        CFPGA_IOServices handle;
        uint8_t* window = nullptr;
        uint16_t size = 0;
    };
    struct Format {
        uint32_t code, rate, fifth;
        bool known;
    };
    uint16_t mBoardId;
    int mUnit;
    const ImageSpec* mSpecs;
    int mNumImages;
    bool mTransferNeedsBase;
    // A board plugged again is initialised again while the field task reads
    // its registers.
    std::atomic<uint32_t> mBase{0};
    Image mImages[kMaxImages];
    Format mFormat{2, 60, 0, true};
};

class CFiMeHostIfIO : public CFiMeIO {
public:
    static CFiMeHostIfIO* instance(uint16_t boardId);
    static void createImages(uint16_t boardId);
    void init(uint32_t base) override;
    void applyFormat(const CReferenceStatus& record);
    void setDefaults(const CReferenceStatus& record);
    void resetRegisters(const CReferenceStatus& record);
    void setSyncWords(uint32_t code, bool flag);
    void setActive(bool on);
    uint16_t readStatus() const { return reg(0x214); }

protected:
    explicit CFiMeHostIfIO(uint16_t boardId);
};

class CFiMeAuxIO : public CFiMeIO {
public:
    static CFiMeAuxIO* instance(uint16_t boardId, int unit);
    static void createImages(uint16_t boardId, int unit);
    static uint16_t timingValue(uint32_t code, uint32_t rate);
    // Channel 1 to 48 into board, half and channel of the half.
    static bool splitChannelNumber(int n, int& board, int& half, int& channel);
    void init(uint32_t base) override;
    void setDefaults(uint32_t code);
    void applyFormat(const CReferenceStatus& record);
    void shortenTransfer();
    void resetOutputs();
    uint16_t readStatus(int n) const { return n >= 0 && n <= 5 ? reg(0x20C + 2u * n) : 0; }

protected:
    CFiMeAuxIO(uint16_t boardId, int unit);
    uint16_t mDefaults[187] = {};
};

class CFiMeSetDefIO : public CFiMeIO {
public:
    static CFiMeSetDefIO* instance(uint16_t boardId);
    static void createImages(uint16_t boardId);
    // The first init of any board starts the program's "SetDef" task.
    void init(uint32_t base) override;
    // Also forgets the base.
    void close() override;
    void setDefaults(uint32_t code);
    void apply();
    void setMode(int mode);
    uint16_t modeFormat(int mode) const;
    void setPair(uint16_t a, uint16_t b);
    // Records the standard and sets this timing IO up (registers, 30 ms,
    // the reset pulses), with the second aux IO given the standard first,
    // or last when sSecondIOLast is set (the update program's order).
    void setVideoStandard(const CReferenceStatus& record);
    static bool sSecondIOLast;
    void pulseSettle();
    int getMode() const { return mMode; }
    // The task's queue: a board identifier whose settle pulses it gives.
    static bool post(uint16_t boardId);
    // Ends the task (the program's orderly stop); true when it ended or
    // never ran.
    static bool stopTask(uint32_t timeoutMs);
    static bool isTaskRunning();
    uint16_t readStatus(int n) const { return n >= 0 && n <= 5 ? reg(0x20C + 2u * n) : 0; }
    uint16_t readLineStatus(int n) const {
        return n == 0 ? reg(0x486) & 7 : n == 1 ? reg(0x4A6) & 7 : 0;
    }

protected:
    explicit CFiMeSetDefIO(uint16_t boardId);

private:
    int mMode = -1;
    uint16_t mPair[2] = {0xFFFF, 0xFFFF};
    bool mHasRecord = false;
    CReferenceStatus mRecord;
};

class CFiMeMixerIO : public CFiMeIO {
public:
    static CFiMeMixerIO* instance(uint16_t boardId);
    static void createImages(uint16_t boardId);
    void setDefaults(uint32_t code);
    void setStandard(uint32_t code);
    void applyFormat(const CReferenceStatus& record);
    void pulseReset();
    void setActive(bool on);
    // readStatus1 to readStatus6 as n 1 to 6.
    uint16_t readStatus(int n) const;

protected:
    explicit CFiMeMixerIO(uint16_t boardId);
};

class CFiMeScalerIO : public CFiMeIO {
public:
    static CFiMeScalerIO* instance(uint16_t boardId);
    static void createImages(uint16_t boardId);
    void setDefaults(const CReferenceStatus& record);
    void applyFormat(const CReferenceStatus& record);
    void setMode(int mode);
    void pulse15() { pulse(0x8000); }
    void pulse14() { pulse(0x4000); }
    void pulse13() { pulse(0x2000); }
    bool readStatusBit(int channel) const { return channel >= 0 && channel <= 3 && (reg(0x86 + 0x20u * channel) & 0x10); }
    uint16_t readStatusValue(int channel) const {
        return channel >= 0 && channel <= 3 ? reg(0x86 + 0x20u * channel) & 7 : 0;
    }

protected:
    explicit CFiMeScalerIO(uint16_t boardId);
};

class CFiMeAutoIO : public CFiMeIO {
public:
    static CFiMeAutoIO* instance(uint16_t boardId, int unit);
    static void createImages(uint16_t boardId, int unit);
    void init(uint32_t base) override;
    void setDefaults(uint32_t code);
    bool pulseA();
    bool pulseB();
    bool pulseBoth() { return pulseA() && pulseB(); }
    void applyFormat(const CReferenceStatus& record);
    // readStatus1 to readStatus6 as n 1 to 6.
    uint16_t readStatus(int n) const;

protected:
    CFiMeAutoIO(uint16_t boardId, int unit);
};

class CFiMeVideoProcIO : public CFiMeIO {
public:
    static CFiMeVideoProcIO* instance(uint16_t boardId, int unit);
    static void createImages(uint16_t boardId, int unit);
    static constexpr uint32_t kMatrixPageRegister = 0x1002;
    static constexpr uint32_t kMatrixWindow = 0x1800;
    static constexpr int kMatrixPageWords = 512;
    static constexpr int kMatrixPages = 64;
    void init(uint32_t base) override;
    void setStandard(const CReferenceStatus& record);
    void setUp(const CReferenceStatus& record);
    // The matrix file into the matrix window, page by page; false (with
    // its text) when it cannot be read.
    bool loadMatrix();
    const std::string& getMatrixPath() const { return mMatrixPath; }
    void pulseReset() { pulse(0x8006); }
    void setActive(bool on);

protected:
    CFiMeVideoProcIO(uint16_t boardId, int unit);

private:
    std::string mMatrixPath;
};

class CFiMeDPRamIO : public CFiMeIO {
public:
    static CFiMeDPRamIO* instance(uint16_t boardId, int unit);
    static void createImages(uint16_t boardId, int unit);
    // Opens the window through a handle of its own that it closes again.
    void init(uint32_t base) override;
    void setDefaults();
    void checkFormat(const CReferenceStatus& record);
    // Which transform-engine FPGA the shared window of this half addresses.
    // Kept here; no word of the image is known to carry them, so the packet
    // blocks stay as they are.
    void setDirectAccess(uint16_t on) { mDirectAccess = on; }
    void setAccessSelect(uint16_t code) { mAccessSelect = code; }
    uint16_t getDirectAccess() const { return mDirectAccess; }
    uint16_t getAccessSelect() const { return mAccessSelect; }

protected:
    CFiMeDPRamIO(uint16_t boardId, int unit);

private:
    uint16_t mDirectAccess = 0;
    uint16_t mAccessSelect = 0;
};

// Hands the HAL's M/E register-block sets the boards' windows and status
// reads; made once, after the images exist, and kept for the program.
void installMeBoardPort();
