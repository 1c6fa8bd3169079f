/*
 * Turns a relay number into a position, a word and a mask, then sets, clears or tests that bit in
 * the host-interface words. The three relay methods share locate, so a number outside 1 to 120
 * changes nothing and reads as not set.
 */
#include "frame/api/HardwareSupport/TallyRelayServices.h"

namespace {
constexpr int kRelaysPerInstance = 24;
}

CTallyRelayServices& CTallyRelayServices::instance() {
    static CTallyRelayServices service;
    return service;
}

bool CTallyRelayServices::locate(int n, int& position, int& offset, uint16_t& mask) {
    if (n < 1 || n > kLastRelay) return false;
    position = (n - 1) / kRelaysPerInstance;
    // Relay 41 gives position 1 and r = 16, so word 5 with mask 0x0001.
    const int r = (n - 1) % kRelaysPerInstance;
    offset = r < 16 ? CHostIfWords::kWord4 : CHostIfWords::kWord5;
    mask = static_cast<uint16_t>(1u << (r < 16 ? r : r - 16));
    return true;
}

void CTallyRelayServices::setRelay(int n) {
    int position = 0, offset = 0;
    uint16_t mask = 0;
    if (locate(n, position, offset, mask)) mWords.setBits(position, offset, mask);
}

void CTallyRelayServices::clearRelay(int n) {
    int position = 0, offset = 0;
    uint16_t mask = 0;
    if (locate(n, position, offset, mask)) mWords.clearBits(position, offset, mask);
}

bool CTallyRelayServices::isRelaySet(int n) const {
    int position = 0, offset = 0;
    uint16_t mask = 0;
    return locate(n, position, offset, mask) && (mWords.read(position, offset) & mask) != 0;
}

void CTallyRelayServices::writeRelayWord(int k, uint16_t value) {
    // k runs from 1 to 10; k = 4 is word 5 of position 1.
    if (k < 1 || k > 2 * kNumInstances) return;
    mWords.write((k - 1) / 2, k % 2 ? CHostIfWords::kWord4 : CHostIfWords::kWord5, value);
}
