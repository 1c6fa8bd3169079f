// The M/E register-block set: the register-image windows of the five M/E
// boards (index 0 to 4) and of the CPU board that the HAL's calculations
// write, the writers several calculations share (source selects, aux-input
// output processing, colour corrector, video processor) and the queries of
// the source a board reports for a bus. Every instance sees the same
// images, so any number may exist side by side.
#pragma once

#include <cstdint>

#include "hal/ImageWindow.h"

// The boards as the set reaches them; the hardware side installs its
// implementation at start-up. Without one, no window opens and every
// status reads 0.
class IMeBoardPort {
public:
    enum EStatusObject { kAuto0, kAuto1, kMixer, kAux, kSetDef, kImageStoreInput, kHalfMe0, kHalfMe1 };
    virtual ~IMeBoardPort() = default;
    // Opens the window of a service's instance: a handle for closeWindow
    // (null when nothing opened), its 16-bit words and their count.
    virtual void* openWindow(int service, uint16_t key, uint16_t*& words, uint16_t& count) = 0;
    virtual void closeWindow(void* handle) = 0;
    // Around a run of opens or closes on one thread (a register set's
    // windows), each begin ended by one end: the port may take what every
    // open and close shares once for the run. Nothing by default.
    virtual void beginWindowRun() {}
    virtual void endWindowRun() {}
    // A board object's status read n: Auto and mixer reads 1 to 6, aux,
    // set-definition and image-store-input reads 0 to 5, half-M/E reads 1
    // to 8 (in their listing order); 0 where no object answers.
    virtual uint16_t readStatus(EStatusObject object, int board, int n) = 0;
    // The format-conversion objects of board 0 to 3: a scaler channel's
    // status bit and reported code, a set-definition channel's line status,
    // each object's mode and the set-definition object's pair. Nothing
    // answers (0, false) and nothing is told by default.
    virtual bool readScalerStatusBit(int, int) { return false; }
    virtual uint16_t readScalerStatusValue(int, int) { return 0; }
    virtual uint16_t readSetDefLineStatus(int, int) { return 0; }
    virtual void setScalerMode(int, int) {}
    virtual void setSetDefMode(int, int) {}
    virtual void setSetDefPair(int, uint16_t, uint16_t) {}
};

class CMatteConverter;

// The output processing of an aux input: three switches and six values.
struct SOutputProcessing {
    bool switches[3];
    float values[6];
};

class CMeRegisterBlock {
public:
    static constexpr int kNumBoards = 5;
    static constexpr uint32_t kNumSelectOutputs = 142;
    static constexpr int kNumSetDefUnits = 8;

    static void setBoardPort(IMeBoardPort* port);
    static IMeBoardPort* getBoardPort();

    CMeRegisterBlock();
    ~CMeRegisterBlock();
    // Opens what a set made now would: every window again when another
    // board port was installed since they opened (the old port's handles
    // are dropped, not handed to the new one), else the windows that did
    // not open. A set kept from field to field calls this each field in
    // place of being made anew.
    void reopenWindows();
    CMeRegisterBlock(const CMeRegisterBlock&) = delete;
    CMeRegisterBlock& operator=(const CMeRegisterBlock&) = delete;

    // ---- source select of logical outputs 1 to 142 (others ignored) ----
    // 0 takes the crosspoint, 1 to 3 the internal sources 99 to 101.
    void selectSource(uint32_t output, uint16_t value);
    void selectCrosspoint(uint32_t output) { selectSource(output, 0); }
    void selectInternal99(uint32_t output) { selectSource(output, 1); }
    void selectInternal100(uint32_t output) { selectSource(output, 2); }
    void selectInternal101(uint32_t output) { selectSource(output, 3); }

    // ---- aux inputs, mapped outputs 1 to 48 (others ignored) ----
    void clearOutputProcessing(uint32_t output);
    // Picture format 1 to 6; any other leaves the output's words alone.
    // The aux inputs 11 and 12 of boards 0 to 3 follow their set-definition
    // unit's override when it is enabled.
    void setOutputProcessing(uint32_t output, const SOutputProcessing& processing, uint32_t pictureFormat);
    void resetColourCorrector(uint32_t output);
    void resetColourCorrector2(uint32_t output) { resetColourCorrector(output); }
    // Three (gain, offset) pairs, in 1024ths; a gain of 2.0 writes 2047.
    void setColourCorrector(uint32_t output, const float gainOffset[6]);
    void setColourCorrector2(uint32_t output, const float gainOffset[6]) { setColourCorrector(output, gainOffset); }
    // Channel 1 to 3: gain, level and signed factor.
    void setVideoProcessorChannel(uint32_t output, int channel, float gain, float level, float factor);
    void setVideoProcessorChannel1(uint32_t n, float a, float b, float c) { setVideoProcessorChannel(n, 1, a, b, c); }
    void setVideoProcessorChannel2(uint32_t n, float a, float b, float c) { setVideoProcessorChannel(n, 2, a, b, c); }
    void setVideoProcessorChannel3(uint32_t n, float a, float b, float c) { setVideoProcessorChannel(n, 3, a, b, c); }
    void setVideoProcessorBypass(uint32_t output, bool bypass);

    // ---- the set-definition override table, one for the program ----
    static void setSetDefOverride(int unit, bool enabled, uint32_t pictureFormat);

    // ---- format-conversion units of boards 0 to 3 ----
    // Scaler unit u (0 to 15) is channel u mod 4 of board u / 4, set-
    // definition unit u (0 to 7) channel u mod 2 of board u / 2; each has a
    // first area of 16 words at 16 x channel of its board's window and a
    // second at 64 + 16 x channel. Other units are ignored.
    enum EConversionSet { kScalerSet, kSetDefSet };
    static constexpr int kNumScalerUnits = 16;
    // Bit 0 of word 0 (the scaler set only).
    void setUnitEnable(EConversionSet set, int unit, bool on);
    void setUnitBits4And5(EConversionSet set, int unit, bool on);
    // Bit 6 of word 0 (the set-definition set only).
    void setUnitBit6(EConversionSet set, int unit, bool on);
    // Mode 0 to 2 into bits 8 and 9 of word 0; another changes nothing.
    void setUnitMode(EConversionSet set, int unit, uint32_t mode);
    // The picture format the unit's input reports, 0 for none: a scaler's
    // code is read only while its status bit is set.
    uint32_t getUnitSourceFormat(EConversionSet set, int unit) const;
    // Luma into word 10, the colour differences into words 8 and 9; no
    // converter writes 0 to all three.
    void setUnitMatteColour(EConversionSet set, int unit, const CMatteConverter* colour);
    // The four crop ratios against the picture size of row and column
    // format 1 to 6 into words 12 to 15; another format leaves them.
    void setUnitSizes(EConversionSet set, int unit, float a1, float a2, float a3, float a4, uint32_t row,
                      uint32_t column);
    // The scaler objects of boards 0 to 3 take the system picture format.
    void setScalerFormat(uint32_t pictureFormat);
    // The vertical reference offset of standard 0 to 3 to the unit's set-
    // definition object (the horizontal one is not used).
    void setSetDefVerticalOffset(int unit, float horizontal, int16_t vertical, uint32_t standard);
    // Input format f to output format g with selector s.
    void setScalerConversion(int unit, uint32_t f, uint32_t g, uint32_t s);
    // Output format g from input format f; also the override entry, and the
    // mode of an odd unit's object.
    void setSetDefConversion(int unit, bool on, uint32_t g, uint32_t f, uint32_t s);

    // ---- routed-source queries ----
    // A code is invalid when bit 12 is set and its low 12 bits are 1.
    static bool isSourceCodeValid(uint16_t code) { return !((code & 0x1000u) != 0 && (code & 0x0FFFu) == 1); }
    // M/E 0, 1, 2 on boards 1, 2, 3, M/E 3 on board 0, the eDPM (10) on
    // board 4; -1 for any other.
    static int meIdToBoardIndex(uint32_t me);
    bool isKeyerBusSourceValid(uint32_t me, uint32_t bus, uint32_t mode) const;
    bool isBackgroundBusSourceValid(uint32_t me, uint32_t bus) const;
    bool isAuxSourceValid(uint32_t output) const;

    // The 16-bit words of a window (null when it did not open), for the
    // calculations and tests.
    enum EBoardWindow { kAux1to6, kAux7to12, kAuto1, kAuto2, kMixer, kScaler, kSetDef, kNumBoardWindows };
    uint16_t* boardWindow(int board, EBoardWindow window, uint16_t* count = nullptr) const;
    uint16_t* cpuWindow(uint16_t* count = nullptr) const { return get(mCpu, count); }
    uint16_t* imageStoreInputWindow(uint16_t* count = nullptr) const { return get(mImageStoreInput, count); }

private:
    using Window = CImageWindow;
    static uint16_t* get(const Window& w, uint16_t* count)
    {
        if (count) *count = w.count();
        return w.words();
    }
    static void put(const Window& w, uint32_t word, uint16_t value) { w.write(2 * word, value); }
    static void edit(const Window& w, uint32_t word, uint16_t clear, uint16_t set)
    {
        w.merge(2 * word, static_cast<uint16_t>(~clear), set);
    }
    // The aux window and input of mapped output 1 to 48 (null otherwise).
    const Window* auxInput(uint32_t output, uint32_t& input) const;
    uint16_t status(IMeBoardPort::EStatusObject object, int board, int n) const;
    // The unit's window, board, channel and first-area word (null outside).
    const Window* unitWindow(EConversionSet set, int unit, int& board, int& channel, uint32_t& base) const;
    void writeConversionTable(const Window& w, uint32_t second, uint32_t f, uint32_t g, uint32_t s, bool setDef);
    // Each window with its service and key.
    template <class F>
    void forEachWindow(F f);

    Window mBoard[kNumBoards][kNumBoardWindows];
    Window mCpu;
    Window mImageStoreInput;
    Window mBoard4Auto1;
    Window mBoard4Auto2;
    Window mBoard4Mixer;
    // The board port's installation count when the windows opened.
    uint32_t mPortGeneration = 0;
};
