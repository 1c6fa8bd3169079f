// The far end of one serial channel for a protocol task under test: every
// write's bytes, and a result to force on the next attach or write.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devices/serial/SerialPort.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

class RecordingFarPort : public CSerialPort {
public:
    std::mutex lock;
    std::vector<std::string> writes;
    int32_t attachResult = 0;
    int32_t cutNext = -1;  // the next write takes this many bytes
    int attaches = 0, detaches = 0;

    int32_t open() override { return 0; }
    int32_t read(uint8_t*, int32_t) override { return 0; }
    int32_t write(const uint8_t* data, int32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        writes.emplace_back(reinterpret_cast<const char*>(data), size_t(length));
        const int32_t taken = cutNext >= 0 ? cutNext : length;
        cutNext = -1;
        return taken;
    }
    int32_t close() override { return 0; }
    int32_t reset() override { return 0; }
    bool isReadReady() override { return false; }
    bool isWriteReady(int32_t) override { return true; }
    bool isTxEmpty() override { return true; }
    int32_t ioctl(int32_t, int32_t) override { return 0; }
    int32_t attach(CSerialPortClient*, CSerialPortSettings*) override {
        ++attaches;
        return attachResult;
    }
    void detach() override { ++detaches; }
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> g(lock);
        return writes;
    }
    // Waits until n writes came; all of them.
    std::vector<std::string> waitFor(size_t n) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return taken().size() >= n; })) << taken().size();
        return taken();
    }
};

}  // namespace testsupport
