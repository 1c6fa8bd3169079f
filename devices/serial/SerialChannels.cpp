#include "devices/serial/SerialChannels.h"

#include <mutex>

#include "devices/serial/Escc2.h"
#include "frame/runtime/ReportFacility.h"

namespace {

constexpr int kNumChannels = 10;
constexpr int32_t kMaxWrite = 1028;

CSerialChannelConfig gConfig;
CSerialPort* gChannels[kNumChannels] = {};
CEscc2Device* gEscc2 = nullptr;  // lives for the program, once made
// Clients open their ports from their own threads: the table and the
// one-time hardware set-up are made under one lock.
std::mutex gInitLock;

}  // namespace

void configureSerialChannels(CInterruptCtrl* isr, uint32_t baseAddress, uint32_t controlAddress,
                             uint32_t flags) {
    gConfig.mInterruptService = isr;
    gConfig.mBaseAddress = baseAddress;
    gConfig.mControlAddress = controlAddress;
    gConfig.mFlags = flags;
    gConfig.mConfigured = true;
}

const CSerialChannelConfig& serialChannelConfig() { return gConfig; }

int32_t SerialInit(int32_t channel) {
    std::lock_guard<std::mutex> g(gInitLock);
    if (!gConfig.mConfigured) return -2;
    if (channel == 0 || channel == 1) {
        // The ESCC2's: this frame names no base, so none is made.
        if (gConfig.mFlags == 0) return -2;
        if (!gEscc2) {
            gEscc2 = new CEscc2Device(gConfig.mFlags, gConfig.mInterruptService, gConfig.mBaseAddress + 0x114);
            gEscc2->init();
            gChannels[0] = &CHdlcTransport::transport(0);
            gChannels[1] = &CHdlcTransport::transport(1);
        }
        return channel;
    }
    UartHwInit(gConfig.mBaseAddress, gConfig.mControlAddress, gConfig.mInterruptService);
    if (channel < 0 || channel >= kNumChannels) {
        gGlobalReportFacility->report(4, "SerialInit ERROR: unsupported Channel Type");
        return -1;
    }
    if (!gChannels[channel]) {
        CUart* uart = new CUart(channel - 2);  // lives for the program
        gChannels[channel] = uart;
        gUartPorts[channel - 2] = uart;
    }
    return channel;
}

CSerialPort* getSerialPort(int32_t channel) {
    if (SerialInit(channel) < 0) return nullptr;
    std::lock_guard<std::mutex> g(gInitLock);
    return gChannels[channel];
}

namespace {
CSerialPort* portOrReport(int32_t channel, const char* message) {
    CSerialPort* p = nullptr;
    if (channel >= 0 && channel < kNumChannels) {
        std::lock_guard<std::mutex> g(gInitLock);
        p = gChannels[channel];
    }
    if (!p) gGlobalReportFacility->report(4, "%s", message);
    return p;
}
}  // namespace

int32_t SerialOpen(int32_t channel) {
    CSerialPort* p = portOrReport(channel, "SerialOpen Error! Port Not Initialized");
    return p ? p->open() : -2;
}

int32_t SerialRead(int32_t channel, uint8_t* buffer, int32_t capacity) {
    CSerialPort* p = portOrReport(channel, "SerialRead Error! Port Not Initialized");
    return p ? p->read(buffer, capacity) : 0;
}

int32_t SerialWrite(int32_t channel, const uint8_t* data, int32_t length) {
    if (length > kMaxWrite) {
        gGlobalReportFacility->report(4, "SerialWrite Error: Data size exceeded!");
        return -2;
    }
    CSerialPort* p = portOrReport(channel, "SerialWrite Error! Port Not Initialized");
    return p ? p->write(data, length) : 0;
}

int32_t SerialClose(int32_t channel) {
    CSerialPort* p = portOrReport(channel, "SerialClose Error! Port Not Initialized");
    return p ? p->close() : -1;
}

int32_t SerialIoctl(int32_t channel, int32_t code, int32_t value) {
    CSerialPort* p = portOrReport(channel, "SerialIoctl Error! Port Not Initialized");
    return p ? p->ioctl(code, value) : 0;
}

bool IsReadReady(int32_t channel) {
    CSerialPort* p = portOrReport(channel, "IsReadReady Error! Port Not Initialized");
    return p ? p->isReadReady() : false;
}

bool IsWriteReady(int32_t channel) {
    CSerialPort* p = portOrReport(channel, "IsWriteReady Error! Port Not Initialized");
    return p ? p->isWriteReady(0) : false;
}

bool IsTxEmpty(int32_t channel) {
    CSerialPort* p = portOrReport(channel, "IsTxEmpty Error! Port Not Initialized");
    return p ? p->isTxEmpty() : false;
}

uint32_t SetRecvTimeout(int32_t channel, uint32_t ms) {
    CSerialPort* p = portOrReport(channel, "SetRecvTimeout Error! Port Not Initialized");
    return p ? p->setRecvTimeout(ms) : 0;
}

uint32_t SetSendTimeout(int32_t channel, uint32_t ms) {
    CSerialPort* p = portOrReport(channel, "SetSendTimeout Error! Port Not Initialized");
    return p ? p->setSendTimeout(ms) : 0;
}
