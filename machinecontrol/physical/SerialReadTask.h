// The task that is a serial port's only reader, as the serial machine
// clients run it: a stop also ends a read the task may be blocked in, and a
// read of a port that cannot be read (closed under the client) waits its
// time-out out instead of letting the task spin.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "devices/serial/SerialPort.h"
#include "frame/runtime/Thread.h"

class CSerialReadTask : public CTask {
public:
    static constexpr DWORD kStack = 100000;
    static constexpr DWORD kHandshakeMs = 5000;

    // port: the client's, read at every wake and read; body: the task's run.
    CSerialReadTask(const char* name, int priority, DWORD runWaitMs, const std::atomic<CSerialPort*>& port,
                    std::function<void()> body)
        : CTask(name, priority, 0, kStack, runWaitMs, kHandshakeMs, kHandshakeMs), mPort(port), mBody(std::move(body)) {}

    void run() override { mBody(); }
    void wake() override {
        CTask::wake();
        if (CSerialPort* p = mPort.load(std::memory_order_acquire)) p->releaseRead();
    }
    void confirmStartNow() { confirmStart(); }
    void confirmStopNow() { confirmStop(); }

    // Up to count bytes within the time-out; 0 when nothing came.
    int32_t read(uint8_t* into, int32_t count, uint32_t timeoutMs) {
        CSerialPort* p = mPort.load(std::memory_order_acquire);
        if (!p || count <= 0) return 0;
        p->setRecvTimeout(timeoutMs);
        const int32_t n = p->read(into, count);
        if (n < 0 && p->getLastError() == 0 && isRunning()) {
            CEvent& woken = getWakeEvent();
            if (woken.wait(timeoutMs)) woken.set();
        }
        return n > 0 ? n : 0;
    }

private:
    const std::atomic<CSerialPort*>& mPort;
    std::function<void()> mBody;
};
