#include "frame/api/HardwareSupport/TallyRelayServices.h"

#include <cstring>

namespace {

constexpr uint16_t kWindowSize = 12;
constexpr uint16_t kWord4 = 8, kWord5 = 10;
constexpr int kRelaysPerInstance = 24;

uint16_t readWord(const uint8_t* at) {
    uint16_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void writeWord(uint8_t* at, uint16_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

CTallyRelayServices::CTallyRelayServices() {
    for (int i = 0; i < kNumInstances; ++i) {
        // A board position without an image is left closed, quietly: the
        // chassis makes the images with its boards.
        if (!CFPGA_IOServices::hasInstance(kService, uint16_t(i))) continue;
        uint8_t* window = nullptr;
        uint16_t size = 0;
        mHandles[i].openImagePtr(kService, uint16_t(i), window, size);
        mWindows[i] = size >= kWindowSize ? window : nullptr;
    }
}

CTallyRelayServices::~CTallyRelayServices() {
    for (CFPGA_IOServices& handle : mHandles)
        if (handle.isOpen()) handle.close();
}

CTallyRelayServices& CTallyRelayServices::instance() {
    static CTallyRelayServices service;
    return service;
}

uint8_t* CTallyRelayServices::wordOf(int n, uint16_t& mask) const {
    mask = 0;
    if (n < 1 || n > kNumRelays) return nullptr;
    const int i = (n - 1) / kRelaysPerInstance;
    const int r = (n - 1) % kRelaysPerInstance;
    if (!mWindows[i]) return nullptr;
    mask = uint16_t(1u << (r < 16 ? r : r - 16));
    return mWindows[i] + (r < 16 ? kWord4 : kWord5);
}

void CTallyRelayServices::setRelay(int n) {
    uint16_t mask = 0;
    if (uint8_t* word = wordOf(n, mask)) writeWord(word, uint16_t(readWord(word) | mask));
}

void CTallyRelayServices::clearRelay(int n) {
    uint16_t mask = 0;
    if (uint8_t* word = wordOf(n, mask)) writeWord(word, uint16_t(readWord(word) & ~mask));
}

bool CTallyRelayServices::isRelaySet(int n) const {
    uint16_t mask = 0;
    const uint8_t* word = wordOf(n, mask);
    return word && (readWord(word) & mask) != 0;
}

void CTallyRelayServices::writeRelayWord(int k, uint16_t value) {
    if (k < 1 || k > 2 * kNumInstances) return;
    uint8_t* window = mWindows[(k - 1) / 2];
    if (window) writeWord(window + (k % 2 ? kWord4 : kWord5), value);
}
