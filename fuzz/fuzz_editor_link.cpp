// Byte streams from an edit controller, with breaks, line errors and read
// time-outs anywhere, through the link's receive steps and packet check
// into the interpreter's operand check: every packet handed on is whole,
// every reply is one the link may send.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/editor/EditorInterpreter.h"
#include "devices/editor/EditorProtocol.h"
#include "fuzz/QuietReports.h"

namespace {

// A port that plays the input: 0xFF escapes the next byte (0 a break, 1 a
// framing error, 2 a read time-out, 3 the byte 0xFF itself).
class ScriptPort : public CSerialPort {
public:
    const uint8_t* data = nullptr;
    size_t size = 0, pos = 0;
    std::vector<std::vector<uint8_t>> writes;
    int32_t open() override { return 0; }
    int32_t read(uint8_t* buffer, int32_t) override {
        if (pos >= size) return 0;
        uint8_t b = data[pos++];
        if (b == 0xFF && pos < size) {
            const uint8_t code = data[pos++] % 4;
            if (code == 0 || code == 1) {
                mLastError = code == 0 ? 16 : 8;
                return kReadDevError;
            }
            if (code == 2) return 0;
        }
        mLastError = 0;
        buffer[0] = b;
        return 1;
    }
    int32_t write(const uint8_t* d, int32_t n) override {
        writes.emplace_back(d, d + n);
        return n;
    }
    int32_t close() override { return 0; }
    int32_t reset() override { return 0; }
    bool isReadReady() override { return pos < size; }
    bool isWriteReady(int32_t) override { return true; }
    bool isTxEmpty() override { return true; }
    int32_t ioctl(int32_t, int32_t) override { return 0; }
    int32_t attach(CSerialPortClient*, CSerialPortSettings*) override { return 0; }
    void detach() override {}
};

class Owner : public CEditorLinkOwner {
public:
    bool isLinkReady() const override { return true; }
    void handlePacket(const uint8_t* p, uint32_t n) override {
        if (n < 3 || n != uint32_t(p[0]) + 1) std::abort();
        CEditorInterpreter::hasOperands(p, n);
    }
    float getTimeCursor() override { return 1.25f; }
    uint16_t readParamUInt16(uint16_t) override { return 0xFFFF; }
    void showLinkState(int32_t s) override {
        if (s < 0 || s > 2) std::abort();
    }
};

bool validReply(const std::vector<uint8_t>& w) {
    if (w.size() == 1) return w[0] == 0x84 || w[0] == 0x85;
    if (w.size() == 2) return w[0] == 0x01 && (w[1] == 0x80 || w[1] == 0x40);
    if (w.size() == 7) return w[0] == 0x06 && w[2] == 0xCE;
    if (w.size() == 10) return w[0] == 0x09 && w[2] == 0xEC;
    if (w.size() == 5) return w[0] == 0x04 && w[2] == 0xED;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    static Owner owner;
    static EditorProtocol* link = [] {
        auto* l = new EditorProtocol(owner);
        return l;
    }();
    ScriptPort port;
    port.data = data;
    port.size = size;
    link->openOn(&port, nullptr);
    int32_t state = size > 0 ? data[0] % 4 : 0;
    // Each step reads at least one byte or one time-out; a step per byte
    // and per escape covers the input.
    for (size_t steps = 0; port.pos < size && steps <= size; ++steps) {
        state = link->receiveStep(state);
        if (state < 0 || state > 2) std::abort();
    }
    for (const auto& w : port.writes)
        if (!validReply(w)) std::abort();
    link->closePort();
    return 0;
}
