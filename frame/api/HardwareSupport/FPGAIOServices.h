// The boards' register images in host RAM and the services that publish
// their windows. Each image has a board address and a transfer phase; once
// per field the HAL has the images of the phase after vertical blanking
// copied to their boards, as one DMA descriptor chain when DMA is enabled
// and as programmed 16-bit copies otherwise. A service (0 to 57) has
// instances named by a 16-bit key, each bound to a window of an image; a
// user opens an instance through a handle and writes register values into
// the window, whose pointer stays valid for the program's life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CDMAControl;

enum : uint32_t {
    kDuringVerticalBlanking = 1,
    kAfterVerticalBlanking = 2,
    kEndOfField = 4,
    kAsynchronous = 8,
    kAnyTime = 15,
};

class CFPGA_IOServices {
public:
    static constexpr int kNumServices = 58;
    static constexpr uint16_t kIllegalKey = 0xFFFF;
    using TransferCallback = void (*)(void* context);

    // ---- images and services ----
    static bool createTransferImage(const std::string& name, uint16_t size, uint32_t boardAddress, uint32_t phase);
    static bool bindTransferImageToService(const std::string& name, int service, uint16_t key, uint16_t windowSize,
                                           uint16_t offset, uint16_t selectorIndex);
    static bool setTransferImageAttributes(const std::string& name, uint32_t boardAddress, bool enable);
    static bool setTransferImageSecondAddr(const std::string& name, uint32_t secondAddress, bool enable);
    static bool setTransferImageSize(const std::string& name, uint16_t transferSize);

    // ---- the transfer ----
    // The field's transfer of the images of the phase.
    static void transferImages(uint32_t phase);
    // Nested: each suspend is ended by one resume (false), and the transfers
    // run again once every suspend has been; a resume without a suspend
    // changes nothing. The field task only reads the state, never waits.
    static void setTransferSuspend(bool suspend);
    static bool transfersEnabled();
    // Accepts the first control only.
    static bool setDMAControl(CDMAControl* control);
    static CDMAControl* getDMAControl();
    static bool setDMAEnable(uint32_t phase, bool enable);
    static bool isDMAEnabled(uint32_t phase);
    static void setTransferCallback(TransferCallback callback, void* context);
    // Test hook, as at a restart: every image is disabled with its count
    // cleared, the transfers run, no callback is set and the DMA control
    // forgets its hardware. The images and their bindings stay: they live
    // for the program.
    static void forgetTransfers();

    // ---- listings (one walk of each kind at a time) ----
    static void imageListHeader(char* buffer, size_t size);
    static bool firstImageLine(char* buffer, size_t size);
    static bool nextImageLine(char* buffer, size_t size);
    static void dmaListHeader(char* buffer, size_t size);
    static bool firstDMALine(char* buffer, size_t size, int& lines);
    static bool nextDMALine(char* buffer, size_t size, int& lines);
    // The label of a phase as the listings print it.
    static std::string phaseLabel(uint32_t phase);

    // ---- the handle ----
    CFPGA_IOServices() = default;
    virtual ~CFPGA_IOServices();
    CFPGA_IOServices(const CFPGA_IOServices&) = delete;
    CFPGA_IOServices& operator=(const CFPGA_IOServices&) = delete;
    // Whether an image window is bound to the service's instance (no report
    // when none is).
    static bool hasInstance(int service, uint16_t key);
    // Both outputs are 0 on any failure.
    void openImagePtr(int service, uint16_t key, uint8_t*& window, uint16_t& size);
    bool close();
    // Holds the registry lock for the calling thread until the matching end
    // (nested holds count), so that a run of opens and closes, such as a
    // register set's forty windows, takes it once. The thread calls nothing
    // but the handle and registry calls of this class meanwhile.
    static void beginRegistryHold();
    static void endRegistryHold();
    bool isOpen() const { return mService != kNumServices; }

    // The frame's status queries; neither reports anything on this frame.
    bool getFirstStatus() const { return false; }
    bool getSecondStatus() const { return false; }

private:
    uint16_t mService = kNumServices;
    uint16_t mKey = 0;
    void* mImage = nullptr;
    uint8_t* mWindow = nullptr;
    uint16_t mWindowSize = 0;
};
