// A serial port in memory whose reads answer at once with what is waiting:
// a caller feeds the line and drives a client's receive steps itself, and
// reads what the client wrote.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "devices/serial/SerialPort.h"

class MemoryPort : public CSerialPort {
public:
    void feed(const std::vector<uint8_t>& bytes) { feed(bytes.data(), bytes.size()); }
    void feed(const uint8_t* bytes, size_t n) {
        std::lock_guard<std::mutex> g(mLock);
        mRx.insert(mRx.end(), bytes, bytes + n);
    }
    // What was written since the last take.
    std::vector<uint8_t> take() {
        std::lock_guard<std::mutex> g(mLock);
        std::vector<uint8_t> out;
        out.swap(mTx);
        return out;
    }
    size_t waiting() {
        std::lock_guard<std::mutex> g(mLock);
        return mRx.size();
    }
    int resets() const { return mResets; }
    int writes() const { return mWrites; }

    int32_t open() override { return 0; }
    int32_t read(uint8_t* buffer, int32_t capacity) override {
        std::lock_guard<std::mutex> g(mLock);
        int32_t n = 0;
        while (n < capacity && !mRx.empty()) {
            buffer[n++] = mRx.front();
            mRx.pop_front();
        }
        return n;
    }
    int32_t write(const uint8_t* data, int32_t length) override {
        std::lock_guard<std::mutex> g(mLock);
        mTx.insert(mTx.end(), data, data + length);
        ++mWrites;
        return length;
    }
    int32_t close() override { return 0; }
    // A reopened line: what was waiting is gone.
    int32_t reset() override {
        std::lock_guard<std::mutex> g(mLock);
        mRx.clear();
        ++mResets;
        return 0;
    }
    bool isReadReady() override { return waiting() > 0; }
    bool isWriteReady(int32_t) override { return true; }
    bool isTxEmpty() override { return true; }
    int32_t ioctl(int32_t, int32_t) override { return 0; }
    int32_t getRxCount() override { return int32_t(waiting()); }

private:
    std::mutex mLock;
    std::deque<uint8_t> mRx;
    std::vector<uint8_t> mTx;
    int mResets = 0;
    int mWrites = 0;
};
