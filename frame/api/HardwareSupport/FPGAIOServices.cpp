#include "frame/api/HardwareSupport/FPGAIOServices.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "frame/api/HardwareSupport/DMAControl.h"
#include "frame/runtime/SyncObjects.h"
#include "platform/hwio.h"

namespace {

// Images are appended by start-up and console threads while the field task
// walks the list without the registry lock: a fixed array whose count is
// published after its entry.
constexpr size_t kMaxImages = 1024;

struct Image {
    std::string name;
    uint16_t allocatedSize = 0;
    std::atomic<uint16_t> transferSize{0};
    uint8_t* ram = nullptr;
    CDMADescriptor* descriptor1 = nullptr;
    CDMADescriptor* descriptor2 = nullptr;
    uint16_t openCount = 0;
    std::atomic<uint32_t> boardAddress{0};
    std::atomic<uint32_t> secondAddress{0};
    std::atomic<bool> enabled{false};
    std::atomic<bool> secondEnabled{false};
    uint32_t phase = 0;
    std::atomic<uint32_t> transferCount{0};
};

struct Instance {
    uint16_t openCount = 0;
    Image* image = nullptr;
    uint8_t* window = nullptr;
    uint16_t windowSize = 0;
    uint16_t selectorIndex = 0;
};

struct Module {
    CSemaphore registryLock{1, 1};
    CSemaphore allLock{1, 1, "AfterBlanking-DMAAllPossible"};
    CSemaphore enabledLock{1, 1, "AfterBlanking-DMAEnabled"};
    CDMADescriptor::List allDescriptors;
    CDMADescriptor::List enabledDescriptors;
    Image* images[kMaxImages] = {};
    std::atomic<size_t> imageCount{0};
    std::map<std::pair<int, uint16_t>, Instance> registry;
    std::atomic<CDMAControl*> control{nullptr};
    std::atomic<bool> dmaEnabled{false};
    std::atomic<CFPGA_IOServices::TransferCallback> callback{nullptr};
    std::atomic<void*> callbackContext{nullptr};
    // Loads on several threads overlap: transfers run once the last has
    // resumed them.
    std::atomic<int> suspends{0};
    bool noDescriptorsReported = false;  // the field task's own
    CDMADescriptor::ChainCache chain;    // the field task's own
    size_t imageCursor = 0;
    size_t dmaCursor = 0;
};

Module& module() {
    static Module* m = new Module();  // lives for the program
    return *m;
}

size_t imageCount() { return module().imageCount.load(std::memory_order_acquire); }

// The registry holds this thread keeps (beginRegistryHold): while any, the
// thread has the lock already and its calls do not take it again (the
// semaphore is not recursive).
thread_local int tRegistryHolds = 0;

class RegistryGuard {
public:
    RegistryGuard() : mTaken(tRegistryHolds == 0 && module().registryLock.wait(INFINITE)) {}
    ~RegistryGuard() {
        if (mTaken) module().registryLock.unlock();
    }
    RegistryGuard(const RegistryGuard&) = delete;
    RegistryGuard& operator=(const RegistryGuard&) = delete;

private:
    bool mTaken;
};

// Under the registry lock.
Image* findImage(const std::string& name) {
    Module& m = module();
    size_t n = imageCount();
    for (size_t i = 0; i < n; ++i)
        if (m.images[i]->name == name) return m.images[i];
    return nullptr;
}

uint32_t address32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void copyWords(const Image& image, uint32_t address, uint16_t words) {
    for (uint16_t i = 0; i < words; ++i) {
        uint16_t w;
        std::memcpy(&w, image.ram + 2 * i, sizeof w);
        hw::write16(address + 2u * i, w);
    }
}

}  // namespace

// ---- images and services ----

bool CFPGA_IOServices::createTransferImage(const std::string& name, uint16_t size, uint32_t boardAddress,
                                           uint32_t phase) {
    if (name.empty()) {
        std::printf("CFPGA_IOServices::createTransferImage: You must specify an image name\n");
        return false;
    }
    Module& m = module();
    const RegistryGuard g;
    if (findImage(name)) {
        std::printf("CFPGA_IOServices::createTransferImage: A \"%s\" image already exists\n", name.c_str());
        return false;
    }
    size_t n = imageCount();
    Image* image = n < kMaxImages ? new (std::nothrow) Image : nullptr;
    CDMAControl* control = m.control.load(std::memory_order_acquire);
    auto* d1 = new (std::nothrow)
        CDMADescriptor(control, m.allDescriptors, m.allLock, m.enabledDescriptors, m.enabledLock);
    auto* d2 = new (std::nothrow)
        CDMADescriptor(control, m.allDescriptors, m.allLock, m.enabledDescriptors, m.enabledLock);
    auto* ram = static_cast<uint8_t*>(hw::dmaAlloc(size ? size : 2));
    if (!image || !d1 || !d2 || !ram) {
        if (!image) std::printf("CFPGA_IOServices::createTransferImage: Could not create a new image structure\n");
        if (!d1) std::printf("CFPGA_IOServices::createTransferImage: Could not create a new DMA descriptor\n");
        if (!d2) std::printf("CFPGA_IOServices::createTransferImage: Could not create a new DMA descriptor 2\n");
        if (!ram) std::printf("CFPGA_IOServices::createTransferImage: Could not create a new image array\n");
        delete d1;
        delete d2;
        delete image;
        hw::dmaFree(ram);
        return false;
    }
    image->name = name;
    image->allocatedSize = size;
    image->transferSize.store(size, std::memory_order_relaxed);
    image->ram = ram;  // zero-filled by the arena
    image->descriptor1 = d1;
    image->descriptor2 = d2;
    image->boardAddress.store(boardAddress, std::memory_order_relaxed);
    image->phase = phase;
    uint32_t bus = hw::busAddress(ram);
    d1->setLocalAddress(boardAddress);
    d1->setPCIAddress(bus);
    d1->setByteCount(size);
    d2->setPCIAddress(bus);
    d2->setByteCount(size);
    m.images[n] = image;
    m.imageCount.store(n + 1, std::memory_order_release);
    return true;
}

bool CFPGA_IOServices::bindTransferImageToService(const std::string& name, int service, uint16_t key,
                                                  uint16_t windowSize, uint16_t offset, uint16_t selectorIndex) {
    if (service >= kNumServices) {
        std::printf("CFPGA_IOServices::bindTransferImageToService: Out of range\n");
        return false;
    }
    if (key == kIllegalKey) {
        std::printf("CFPGA_IOServices::bindTransferImageToService: Illegal service selector key for service %d\n",
                    service);
        return false;
    }
    Module& m = module();
    const RegistryGuard g;
    Instance& instance = m.registry[{service, key}];
    Image* image = findImage(name);
    if (!image) {
        std::printf("CFPGA_IOServices::bindTransferImageToService: The \"%s\" image could not be found\n",
                    name.c_str());
        return false;
    }
    instance.image = image;
    instance.window = image->ram + offset;
    instance.windowSize = windowSize;
    instance.selectorIndex = selectorIndex;
    return true;
}

namespace {

// Stores the address as the descriptor's local address when enabling (a
// disable keeps it), then the enable flag of the image and its descriptor.
bool setImageAddress(const std::string& name, uint32_t address, bool enable, bool second, const char* operation) {
    const RegistryGuard g;
    Image* image = findImage(name);
    if (!image) {
        std::printf("CFPGA_IOServices::%s: The \"%s\" image could not be found\n", operation, name.c_str());
        return false;
    }
    CDMADescriptor* descriptor = second ? image->descriptor2 : image->descriptor1;
    if (enable) {
        (second ? image->secondAddress : image->boardAddress).store(address, std::memory_order_relaxed);
        descriptor->setLocalAddress(address);
    }
    (second ? image->secondEnabled : image->enabled).store(enable, std::memory_order_relaxed);
    descriptor->setEnabled(enable);
    return true;
}

}  // namespace

bool CFPGA_IOServices::setTransferImageAttributes(const std::string& name, uint32_t boardAddress, bool enable) {
    return setImageAddress(name, boardAddress, enable, false, "setTransferImageAttributes");
}

bool CFPGA_IOServices::setTransferImageSecondAddr(const std::string& name, uint32_t secondAddress, bool enable) {
    return setImageAddress(name, secondAddress, enable, true, "setTransferImageSecondAddr");
}

bool CFPGA_IOServices::setTransferImageSize(const std::string& name, uint16_t transferSize) {
    const RegistryGuard g;
    Image* image = findImage(name);
    if (!image) return false;
    if (transferSize > image->allocatedSize) transferSize = image->allocatedSize;
    image->transferSize.store(transferSize, std::memory_order_relaxed);
    image->descriptor1->setByteCount(transferSize);
    image->descriptor2->setByteCount(transferSize);
    return true;
}

// ---- the transfer ----

void CFPGA_IOServices::transferImages(uint32_t phase) {
    Module& m = module();
    if (m.suspends.load(std::memory_order_acquire) != 0) return;
    if (phase == kAfterVerticalBlanking && m.dmaEnabled.load(std::memory_order_acquire)) {
        CDMAControl* control = m.control.load(std::memory_order_acquire);
        if (!control) {
            std::printf("CFPGA_IOServices::transferImages: No DMA control object\n");
        } else {
            // A control that cannot be set up (no bridge) gets no register
            // access and no copies: the boards behind it are unreachable.
            if (!control->init()) return;
            if (control->isRunning()) {
                std::printf("CFPGA_IOServices::transferImages: DMA already running\n");
                return;
            }
            DMABlock chain = CDMADescriptor::buildChain(m.enabledDescriptors, m.enabledLock, m.chain);
            if (!chain) {
                if (!m.noDescriptorsReported) std::printf("CFPGA_IOServices::transferImages: No enabled descriptors\n");
                m.noDescriptorsReported = true;
                return;
            }
            if (!control->DMAstart(chain)) {
                std::printf("CFPGA_IOServices::transferImages: DMAStart() failed\n");
                return;
            }
            CDMADescriptor::countTransfers(m.enabledDescriptors, m.enabledLock);
            size_t n = imageCount();
            for (size_t i = 0; i < n; ++i) {
                Image* image = m.images[i];
                if ((image->phase & kAfterVerticalBlanking) &&
                    (image->enabled.load(std::memory_order_relaxed) ||
                     image->secondEnabled.load(std::memory_order_relaxed)))
                    image->transferCount.fetch_add(1, std::memory_order_relaxed);
            }
            m.noDescriptorsReported = false;
            return;
        }
    }
    TransferCallback callback = m.callback.load(std::memory_order_acquire);
    void* context = m.callbackContext.load(std::memory_order_acquire);
    size_t n = imageCount();
    for (size_t i = 0; i < n; ++i) {
        Image* image = m.images[i];
        if ((image->phase & phase) == 0) continue;
        auto words = static_cast<uint16_t>(image->transferSize.load(std::memory_order_relaxed) / 2);
        bool done = false;
        if (image->enabled.load(std::memory_order_relaxed)) {
            copyWords(*image, image->boardAddress.load(std::memory_order_relaxed), words);
            done = true;
        }
        if (image->secondEnabled.load(std::memory_order_relaxed)) {
            copyWords(*image, image->secondAddress.load(std::memory_order_relaxed), words);
            done = true;
        }
        if (!done) continue;
        image->transferCount.fetch_add(1, std::memory_order_relaxed);
        if (callback) callback(context);
    }
}

void CFPGA_IOServices::forgetTransfers() {
    Module& m = module();
    const RegistryGuard g;
    for (size_t i = 0, n = imageCount(); i < n; ++i) {
        Image& image = *m.images[i];
        image.enabled.store(false, std::memory_order_relaxed);
        image.secondEnabled.store(false, std::memory_order_relaxed);
        image.descriptor1->setEnabled(false);
        image.descriptor2->setEnabled(false);
        image.transferCount.store(0, std::memory_order_relaxed);
    }
    m.suspends.store(0, std::memory_order_release);
    m.noDescriptorsReported = false;
    m.callback.store(nullptr, std::memory_order_release);
    m.callbackContext.store(nullptr, std::memory_order_release);
    if (CDMAControl* control = m.control.load(std::memory_order_acquire)) {
        control->clearDoneCallback();
        control->forgetHardware();
    }
}

void CFPGA_IOServices::setTransferSuspend(bool suspend) {
    std::atomic<int>& suspends = module().suspends;
    if (suspend) {
        suspends.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    // A resume without its suspend leaves the others' in force.
    int held = suspends.load(std::memory_order_acquire);
    while (held > 0 && !suspends.compare_exchange_weak(held, held - 1, std::memory_order_acq_rel)) {
    }
}

bool CFPGA_IOServices::transfersEnabled() { return module().suspends.load(std::memory_order_acquire) == 0; }

bool CFPGA_IOServices::setDMAControl(CDMAControl* control) {
    CDMAControl* none = nullptr;
    Module& m = module();
    if (!m.control.compare_exchange_strong(none, control, std::memory_order_acq_rel)) {
        std::printf("DMA Control Interface already set to 0x%08x, not replaced by 0x%08x\n", address32(none),
                    address32(control));
        return false;
    }
    return true;
}

CDMAControl* CFPGA_IOServices::getDMAControl() { return module().control.load(std::memory_order_acquire); }

bool CFPGA_IOServices::setDMAEnable(uint32_t phase, bool enable) {
    if (phase != kAfterVerticalBlanking) {
        std::printf("DMA supported for kAfterVerticalBlanking only (specified phase = 0x%02x)\n", phase);
        return false;
    }
    Module& m = module();
    CDMAControl* control = m.control.load(std::memory_order_acquire);
    if (!control) {
        std::printf("DMA enable cannot be changed without DMA Control object set.\n");
        return false;
    }
    if (TransferCallback callback = m.callback.load(std::memory_order_acquire))
        control->setDoneCallback(callback, m.callbackContext.load(std::memory_order_acquire));
    m.dmaEnabled.store(enable, std::memory_order_release);
    return true;
}

bool CFPGA_IOServices::isDMAEnabled(uint32_t phase) {
    return phase == kAfterVerticalBlanking && module().dmaEnabled.load(std::memory_order_acquire);
}

void CFPGA_IOServices::setTransferCallback(TransferCallback callback, void* context) {
    Module& m = module();
    m.callbackContext.store(context, std::memory_order_release);
    m.callback.store(callback, std::memory_order_release);
    CDMAControl* control = m.control.load(std::memory_order_acquire);
    if (callback && control && m.dmaEnabled.load(std::memory_order_acquire)) control->setDoneCallback(callback, context);
}

// ---- listings ----

std::string CFPGA_IOServices::phaseLabel(uint32_t phase) {
    switch (phase) {
        case kDuringVerticalBlanking: return "During  ";
        case kAfterVerticalBlanking: return "After   ";
        case kEndOfField: return "EndField";
        case kAsynchronous: return "Async   ";
        case kAnyTime: return "AnyTime ";
        default: break;
    }
    if (phase > 15) return "";
    char text[16];
    std::snprintf(text, sizeof text, "unkn(%2u)", phase);
    return text;
}

namespace {

void imageLine(const Image& image, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    std::snprintf(buffer, size, "0x%08x 0x%08x 0x%08x 0x%04x 0x%04x %-8s %-5s   %s\n", hw::busAddress(image.ram),
                  image.boardAddress.load(std::memory_order_relaxed),
                  image.secondAddress.load(std::memory_order_relaxed),
                  image.transferSize.load(std::memory_order_relaxed),
                  image.transferCount.load(std::memory_order_relaxed) & 0xFFFF,
                  CFPGA_IOServices::phaseLabel(image.phase).c_str(),
                  image.enabled.load(std::memory_order_relaxed) ? "true" : "false", image.name.c_str());
}

void dmaLine(const Image& image, char* buffer, size_t size, int& lines) {
    const CDMADescriptor& d1 = *image.descriptor1;
    const CDMADescriptor& d2 = *image.descriptor2;
    bool second = image.secondAddress.load(std::memory_order_relaxed) != 0;
    lines = second ? 2 : 1;
    if (!buffer || size == 0) return;
    std::string phase = CFPGA_IOServices::phaseLabel(image.phase);
    const char* en = image.enabled.load(std::memory_order_relaxed) ? "T" : "F";
    if (second) {
        std::snprintf(buffer, size, "0x%08x -> 0x%08x 0x%04x\n0x%08x -> 0x%08x 0x%04x  0x%04x %-8s %-2s %s\n",
                      d1.getPCIAddress(), d1.getLocalAddress(), d1.getByteCount(), d2.getPCIAddress(),
                      d2.getLocalAddress(), d2.getByteCount(), d1.getTransferCount() & 0xFFFF, phase.c_str(), en,
                      image.name.c_str());
    } else {
        std::snprintf(buffer, size, "0x%08x -> 0x%08x 0x%04x  0x%04x %-8s %-2s %s\n", d1.getPCIAddress(),
                      d1.getLocalAddress(), d1.getByteCount(), d1.getTransferCount() & 0xFFFF, phase.c_str(), en,
                      image.name.c_str());
    }
}

}  // namespace

void CFPGA_IOServices::imageListHeader(char* buffer, size_t size) {
    if (buffer && size) std::snprintf(buffer, size, "ram addr   hw addr    hw addr2   size   cnt    phase    enabled name\n");
}

bool CFPGA_IOServices::firstImageLine(char* buffer, size_t size) {
    Module& m = module();
    const RegistryGuard g;
    m.imageCursor = 0;
    if (m.imageCursor >= imageCount()) return false;
    imageLine(*m.images[m.imageCursor++], buffer, size);
    return true;
}

bool CFPGA_IOServices::nextImageLine(char* buffer, size_t size) {
    Module& m = module();
    const RegistryGuard g;
    if (m.imageCursor >= imageCount()) return false;
    imageLine(*m.images[m.imageCursor++], buffer, size);
    return true;
}

void CFPGA_IOServices::dmaListHeader(char* buffer, size_t size) {
    if (buffer && size) std::snprintf(buffer, size, "source        dest        size     cnt  phase    en name\n");
}

bool CFPGA_IOServices::firstDMALine(char* buffer, size_t size, int& lines) {
    Module& m = module();
    const RegistryGuard g;
    m.dmaCursor = 0;
    if (m.dmaCursor >= imageCount()) return false;
    dmaLine(*m.images[m.dmaCursor++], buffer, size, lines);
    return true;
}

bool CFPGA_IOServices::nextDMALine(char* buffer, size_t size, int& lines) {
    Module& m = module();
    const RegistryGuard g;
    if (m.dmaCursor >= imageCount()) return false;
    dmaLine(*m.images[m.dmaCursor++], buffer, size, lines);
    return true;
}

// ---- the handle ----

CFPGA_IOServices::~CFPGA_IOServices() {
    if (isOpen()) close();
}

bool CFPGA_IOServices::hasInstance(int service, uint16_t key) {
    Module& m = module();
    const RegistryGuard g;
    const auto it = m.registry.find({service, key});
    return it != m.registry.end() && it->second.image != nullptr;
}

void CFPGA_IOServices::openImagePtr(int service, uint16_t key, uint8_t*& window, uint16_t& size) {
    window = nullptr;
    size = 0;
    if (isOpen() && mService != service) {
        std::printf("CFPGA_IOServices::openImagePtr: Opening with a different service than was specifed in \"open\"\n");
        return;
    }
    if (isOpen() && mKey != key) {
        std::printf(
            "CFPGA_IOServices::openImagePtr: Opening with a different instance than was specifed in \"open\"\n");
        return;
    }
    if (key == kIllegalKey) {
        std::printf("CFPGA_IOServices::openImagePtr: Illegal service selector key for service %d\n", service);
        return;
    }
    Module& m = module();
    const RegistryGuard g;
    auto it = m.registry.find({service, key});
    if (it == m.registry.end()) {
        std::printf("CFPGA_IOServices::openImagePtr: No instance for service %d, key %d\n", service, key);
        return;
    }
    if (service >= kNumServices) {
        std::printf("CFPGA_IOServices::openImagePtr: Requested service is out of range\n");
        return;
    }
    Instance& instance = it->second;
    if (!instance.image) return;
    if (mWindow) {
        window = mWindow;
        size = mWindowSize;
        return;
    }
    mImage = instance.image;
    mWindow = instance.window;
    mWindowSize = instance.windowSize;
    window = mWindow;
    size = mWindowSize;
    ++instance.image->openCount;
    if (!isOpen()) {
        mService = static_cast<uint16_t>(service);
        mKey = key;
        ++instance.openCount;
    }
}

void CFPGA_IOServices::beginRegistryHold() {
    if (tRegistryHolds == 0) module().registryLock.wait(INFINITE);
    ++tRegistryHolds;
}

void CFPGA_IOServices::endRegistryHold() {
    if (tRegistryHolds == 0) return;
    if (--tRegistryHolds == 0) module().registryLock.unlock();
}

bool CFPGA_IOServices::close() {
    if (!isOpen()) return false;
    Module& m = module();
    const RegistryGuard g;
    auto it = m.registry.find({static_cast<int>(mService), mKey});
    if (it == m.registry.end()) {
        std::printf("CFPGA_IOServices::close: The service can't be found\n");
        return false;
    }
    Instance& instance = it->second;
    if (instance.openCount == 0) return false;
    --instance.openCount;
    if (instance.image && instance.image->openCount > 0) --instance.image->openCount;
    mService = kNumServices;
    mKey = 0;
    mImage = nullptr;
    mWindow = nullptr;
    mWindowSize = 0;
    return true;
}
