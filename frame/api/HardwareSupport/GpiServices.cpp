/*
 * Switches GPI outputs as single bits of the word-5 windows in CHostIfWords and gathers the inputs
 * from the host-interface boards. Methods that take an output number go through locate, which
 * turns it into a board position and a mask, so a bad number stops there. No state is cached here:
 * outputs live in the shared words, and inputs are read from the boards at each question.
 */
#include "frame/api/HardwareSupport/GpiServices.h"

#include "frame/api/HardwareSupport/MeBoardIO.h"

namespace {

bool locate(int n, int& position, uint16_t& mask) {
    if (n < 1 || n > CGpiOutputServices::kLastOutput) return false;
    position = (n - 1) / 8;
    // Output 10 gives position 1 and mask 0x0200: bit 8 + 9 mod 8 = 9.
    mask = static_cast<uint16_t>(1u << (8 + (n - 1) % 8));
    return true;
}

}  // namespace

void CGpiOutputServices::setOutput(int n) {
    int position = 0;
    uint16_t mask = 0;
    if (locate(n, position, mask)) mWords.setBits(position, CHostIfWords::kWord5, mask);
}

void CGpiOutputServices::clearOutput(int n) {
    int position = 0;
    uint16_t mask = 0;
    if (locate(n, position, mask)) mWords.clearBits(position, CHostIfWords::kWord5, mask);
}

bool CGpiOutputServices::isOutputSet(int n) const {
    int position = 0;
    uint16_t mask = 0;
    return locate(n, position, mask) && (mWords.read(position, CHostIfWords::kWord5) & mask) != 0;
}

void CGpiOutputServices::clearAllOutputs() {
    // The mask spares the low byte, which holds tally relays.
    for (int i = 0; i < CHostIfWords::kNumPositions; ++i) mWords.clearBits(i, CHostIfWords::kWord5, 0xFF00);
}

uint32_t readGpiInputs() {
    uint32_t word = 0;
    for (uint16_t slot = 2; slot <= 5; ++slot) {
        const CFiMeHostIfIO* io = CFiMeHostIfIO::instance(slot);
        const uint32_t status = io ? io->readStatus() : 0;
        word |= (status & 0xFFu) << (8 * (slot - 2));
    }
    return word;
}

// The range check comes first: a shift by n - 1 outside 0 to 31 would be undefined.
bool isGpiInputActive(int n) { return n >= 1 && n <= 32 && (readGpiInputs() & (1u << (n - 1))) == 0; }

const char* fpgaName(int identifier) {
    static const char* const kNames[16] = {"RAMStore",         "RAMInput",           "HalfME0",
                                           "HalfME1",          "SyncGen",            "XPoint_FPGA",
                                           "BaseEfxSend_FPGA", "XilinxEfxSend_FPGA", "AlteraEfxSend_FPGA",
                                           "TEHostIF",         "TEDPRam",            "TEDeInt",
                                           "TEVProc",          "TERecur",            "TEAdGen",
                                           "TEDefoc"};
    return identifier >= 0 && identifier < 16 ? kNames[identifier] : nullptr;
}
