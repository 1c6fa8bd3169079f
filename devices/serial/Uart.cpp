#include "devices/serial/Uart.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "frame/runtime/ReportFacility.h"
#include "hal/InterruptCtrl.h"
#include "platform/hwio.h"

CUart* gUartPorts[kNumUartPorts] = {};

namespace {

constexpr int kSource = CInterruptCtrl::kSerial;
constexpr uint8_t kXon = 0x11, kXoff = 0x13, kEscape = 0xDB;
constexpr int32_t kMaxPacket = static_cast<int32_t>(CSerialRing::kSize - 1);
constexpr uint8_t kBaudDivisors[8] = {0, 0, 48, 24, 12, 8, 6, 4};
constexpr uint8_t kLineErrorBits = 0x1E;  // break, framing, parity, overrun
constexpr uint8_t kCharErrorBits = 0x1C;  // those that belong to the character at RBR

// One set for all ports.
struct Module {
    std::atomic<uint32_t> base{0};
    std::atomic<uint32_t> drivers{0};
    std::atomic<uint32_t> status{0};
    std::atomic<bool> initialised{false};
    std::atomic<CUart*> open[12] = {};
};
Module gModule;

void report4(const char* text) { gGlobalReportFacility->report(4, "%s", text); }

}  // namespace

int32_t CSerialRing::count() const {
    const uint32_t w = mWrite.load(std::memory_order_acquire), r = mRead.load(std::memory_order_acquire);
    const uint32_t c = w >= r ? w - r : kSize - r + w;
    return c > kSize ? 0 : static_cast<int32_t>(c);
}

int32_t CSerialRing::put(uint8_t byte) {
    if (full()) return -1;
    const uint32_t w = mWrite.load(std::memory_order_relaxed);
    mData[w] = byte;
    mWrite.store((w + 1) % kSize, std::memory_order_release);
    return 0;
}

int32_t CSerialRing::put2(uint8_t first, uint8_t second) {
    if (count() >= static_cast<int32_t>(kSize - 2)) return -1;
    const uint32_t w = mWrite.load(std::memory_order_relaxed);
    mData[w] = first;
    mData[(w + 1) % kSize] = second;
    mWrite.store((w + 2) % kSize, std::memory_order_release);
    return 0;
}

int32_t CSerialRing::get() {
    if (empty()) return -1;
    const uint32_t r = mRead.load(std::memory_order_relaxed);
    const uint8_t b = mData[r];
    mRead.store((r + 1) % kSize, std::memory_order_release);
    return b;
}

CUart::CUart(int32_t index) : mIndex(index) {
    if (index >= kNumUartPorts)
        gGlobalReportFacility->report(4, "Uart Port error: %d (max: %d).  !!", index + 1, kNumUartPorts);
    const uint32_t base = gModule.base.load();
    if (base == 0) return;  // no hardware initialised: a port of counters only
    mRegs = base + 16u * static_cast<uint32_t>(index);
    setReg(kIer, 0);
    setReg(kRbrThr, 0);
    setReg(kIirFcr, 0);
    setReg(kMcr, 0x08);
    setReg(kMsr, 0);
    setReg(kScr, 0);
    setReg(kLcr, 0x80);
    setReg(kRbrThr, 0);
    setReg(kIer, 0);
    setReg(kLcr, 0);
}

CUart::~CUart() { close(); }

uint8_t CUart::reg(Reg r) const { return mRegs ? hw::read8(mRegs + 2u * r) : 0; }
void CUart::setReg(Reg r, uint8_t value) {
    if (mRegs) hw::write8(mRegs + 2u * r, value);
}

void CUart::setDriverField(uint8_t value) {
    const uint32_t drivers = gModule.drivers.load();
    if (!drivers) return;
    const uint32_t address = drivers + (mIndex >= 4 ? 2u : 0u);
    const int shift = 4 * (mIndex % 4);
    const uint16_t old = hw::read16(address);
    hw::write16(address, static_cast<uint16_t>((old & ~(0xF << shift)) | ((value & 0xF) << shift)));
}

void CUart::setTxRxCtrlMode(bool on) {
    if (mIndex > 7) {
        gGlobalReportFacility->report(4, "CUart::setTxRxCtrlMode: Commport out of range:%d\n", mIndex + 1);
        return;
    }
    mTxRxCtrlMode = on;
    setDriverField(on ? 0x2 : 0x8);
}

void CUart::setTxDriveEnable(bool on) {
    if (mIndex > 7) {
        gGlobalReportFacility->report(4, "CUart::setTxDriveEnable: Commport out of range:%d\n", mIndex + 1);
        return;
    }
    setDriverField(mTxRxCtrlMode ? (on ? 0x3 : 0x2) : (on ? 0xC : 0x8));
}

void CUart::setDivisor(uint8_t divisor) {
    const uint8_t lcr = reg(kLcr);
    setReg(kLcr, lcr | 0x80);
    setReg(kRbrThr, divisor);
    setReg(kIer, 0);
    setReg(kLcr, lcr & 0x7F);
    mDivisorSet = true;
}

void CUart::setLcrBits(uint8_t mask, uint8_t bits) { setReg(kLcr, static_cast<uint8_t>((reg(kLcr) & ~mask) | bits)); }

int32_t CUart::open() {
    mReadReleased = false;
    CInterruptCtrl::disableSource(kSource);
    setReg(kIirFcr, 0x00);
    setReg(kIirFcr, 0x07);
    setReg(kIirFcr, 0x81);
    {
        // The characters those errors belonged to went with the FIFO.
        std::lock_guard<std::mutex> hold(mLsrLock);
        mKeptLineErrors = 0;
    }
    if (!mDivisorSet) {
        const uint8_t lcr = reg(kLcr);
        setReg(kLcr, lcr | 0x80);
        setReg(kRbrThr, 48);
        setReg(kIer, 0);
        setReg(kLcr, lcr & 0x7F);
    }
    if (!mDataBitsSet) setReg(kLcr, reg(kLcr) | 0x03);
    if (mIndex >= 0 && mIndex < 12) {
        CUart* empty = nullptr;
        gModule.open[mIndex].compare_exchange_strong(empty, this);
    }
    setReg(kIer, 0x05);
    setReg(kMcr, 0x0B);
    if (!mReadLock) {
        mReadLock = new CMutex();
        mWriteLock = new CMutex();
        mWriteEvent = new CEvent();
        mReadEvent = new CEvent();
        const char* failure = nullptr;
        if (!mReadLock->getHandle())
            failure = "CreateMutex (for read) Failed!";
        else if (!mWriteLock->getHandle())
            failure = "CreateMutex (for write) Failed!";
        else if (!mWriteEvent->create(true, true))
            failure = "CreateEvent (for write) Failed!";
        else if (!mReadEvent->create(true, true))
            failure = "CreateEvent (for read) Failed!";
        if (failure) {
            report4(failure);
            CInterruptCtrl::enableSource(kSource);
            return -2;
        }
    }
    CInterruptCtrl::enableSource(kSource);
    setTxDriveEnable(true);
    return 0;
}

void CUart::releaseRead() {
    // The flag before the event: a reader that reset the event after the
    // set sees the flag on its next look.
    mReadReleased = true;
    if (CEvent* event = mReadEvent) event->set();
}

int32_t CUart::close() {
    if (mIndex < 0 || mIndex >= 12 || gModule.open[mIndex].load() != this) return 0;
    CInterruptCtrl::disableSource(kSource);
    setReg(kIirFcr, 0x07);
    setTxDriveEnable(false);
    setReg(kIer, 0);
    setReg(kMcr, 0);
    gModule.open[mIndex].store(nullptr);
    CInterruptCtrl::enableSource(kSource);
    if (mReadEvent) mReadEvent->set();
    if (mWriteEvent) mWriteEvent->set();
    // Waiting readers and writers return before the objects go.
    if (mReadLock) {
        mReadLock->wait(INFINITE);
        mReadLock->unlock();
    }
    if (mWriteLock) {
        mWriteLock->wait(INFINITE);
        mWriteLock->unlock();
    }
    delete mReadLock;
    delete mWriteLock;
    delete mReadEvent;
    delete mWriteEvent;
    mReadLock = mWriteLock = nullptr;
    mReadEvent = mWriteEvent = nullptr;
    return 0;
}

int32_t CUart::reset() {
    close();
    return open() == 0 ? 0 : -1;
}

bool CUart::isTxEmpty() { return (lineStatus() & 0x40) != 0; }

uint8_t CUart::lineStatus() {
    std::lock_guard<std::mutex> hold(mLsrLock);
    const uint8_t lsr = reg(kLsr);
    mKeptLineErrors |= lsr & kLineErrorBits;
    return lsr;
}

uint8_t CUart::takeLineStatus(uint8_t reported, const uint8_t* passRead) {
    // One hold for the read and the take: a read of LSR on another thread
    // between them would keep this character's errors for the next one.
    std::lock_guard<std::mutex> hold(mLsrLock);
    const uint8_t lsr = passRead ? *passRead : reg(kLsr);
    mKeptLineErrors |= lsr & kLineErrorBits;
    const uint8_t taken = mKeptLineErrors & reported;
    mKeptLineErrors &= static_cast<uint8_t>(~reported);
    return lsr | taken;
}

int32_t CUart::ioctl(int32_t code, int32_t value) {
    switch (code) {
        case 0: setReg(kMcr, value ? reg(kMcr) | 0x10 : reg(kMcr) & ~0x10); break;
        case 1: setDivisor(static_cast<uint8_t>(value)); break;
        case 3:
        case 10:
            setLcrBits(0x03, value == 0 ? 0x00 : value == 1 ? 0x01 : value == 2 ? 0x02 : 0x03);
            mDataBitsSet = true;
            break;
        case 4:
        case 11:
            setLcrBits(0x04, value == 1 || value == 2 ? 0x04 : 0x00);
            mStopBitsSet = true;
            break;
        case 5:
        case 12:
            setLcrBits(0x18, value == 0 ? 0x08 : value == 1 ? 0x18 : 0x00);
            mParitySet = true;
            break;
        case 6: mSwFlowControl = value > 0; break;
        case 7:
            if (value == 0 || value == 1)
                mFullDuplex = value == 1;
            else
                gGlobalReportFacility->report(4, "Error: Bad parameter in setDuplexMode for Uart %d", mIndex + 1);
            break;
        case 8: setTxRxCtrlMode(value != 0); break;
        case 9:
            if (value >= 2 && value <= 7) setDivisor(kBaudDivisors[value]);
            break;
        case 13: setReg(kMcr, value ? reg(kMcr) | 0x04 : reg(kMcr) & ~0x04); break;
        case 14: setReg(kMcr, value ? reg(kMcr) | 0x08 : reg(kMcr) & ~0x08); break;
        case 15: setTxDriveEnable(value != 0); break;
        default: break;
    }
    return 0;
}

int32_t CUart::write(const uint8_t* data, int32_t length) {
    // The transmitter starts only once the whole packet is queued, so a
    // longer one would wait for room for ever.
    if (length > kMaxPacket) {
        gGlobalReportFacility->report(4, "Uart %d write of %d bytes exceeds the %d-byte queue", mIndex + 1, length,
                                      kMaxPacket);
        return 0;
    }
    if (!mWriteLock || !mWriteLock->wait(mSendTimeout)) return 0;
    // The waits for the line below end with the send time-out or a close:
    // close takes the write lock only once this write has let it go, and
    // without the interrupt the queue and the transmitter never drain.
    const auto start = std::chrono::steady_clock::now();
    const auto giveUp = [&] {
        if (mIndex < 0 || mIndex >= 12 || gModule.open[mIndex].load() != this) return true;
        return mSendTimeout != INFINITE &&
               std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(mSendTimeout);
    };
    mWriteEvent->reset();
    if (!mTx.empty())
        gGlobalReportFacility->report(4, "Warning Uart %d Xmt Q not empty! numChars=%d", mIndex + 1, mTx.count());
    for (int32_t i = 0; i < length; ++i) {
        bool told = false;
        while (mTx.put(data[i]) < 0) {
            if (giveUp()) {
                mWriteLock->unlock();
                return 0;
            }
            if (!told) std::printf(" Uart %d Send Queue full. numChars=%d\n", mIndex + 1, mTx.count());
            told = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (mTx.count() > 921) std::printf("\nUart %d Xmt Queue 90%% full! numChars=%d", mIndex + 1, mTx.count());
    }
    CommsSendChar();
    if (!mWriteEvent->wait(mSendTimeout)) {
        mWriteEvent->set();
        mWriteLock->unlock();
        return 0;
    }
    if (!mFullDuplex) {
        while (!isTxEmpty() && !giveUp()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        setDriverField(0x0);
    }
    mWriteLock->unlock();
    return mBytesSent.load();
}

void CUart::CommsSendChar() {
    if (mSwFlowControl && mTxSuspended) {
        gGlobalReportFacility->report(2, " CommsSendChar: Suspend Sending for Uart %d", mIndex + 1);
        mBytesSent = 0;
        if (mWriteEvent) mWriteEvent->set();
        return;
    }
    mBytesSent = 0;
    if (mTx.empty()) {
        gGlobalReportFacility->report(4, "CommsSendChar: No data to send for Uart %d", mIndex + 1);
        return;
    }
    // The look at THR and the bytes written after it are one step against
    // the interrupt's feeding: a FIFO filled from both sides drops bytes.
    std::lock_guard<std::mutex> take(mTxTake);
    if (!(lineStatus() & 0x20)) {
        gGlobalReportFacility->report(4, "CommsSendChar: Uart %d THR not empty, previous write() probably timed out",
                                      mIndex + 1);
        return;
    }
    if (!mFullDuplex) setDriverField(0xF);
    setReg(kIer, reg(kIer) & ~0x02);
    for (int i = 0; i < 16 && !mTx.empty(); ++i) {
        setReg(kRbrThr, static_cast<uint8_t>(mTx.get()));
        ++mBytesSent;
    }
    setReg(kIer, reg(kIer) | 0x02);
}

int32_t CUart::read(uint8_t* buffer, int32_t capacity) {
    if (mPendingError) {
        mLastError = mPendingError;
        mPendingError = 0;
        return kReadDevError;
    }
    if (!mReadLock || !mReadLock->wait(mRecvTimeout)) {
        mLastError = 0;
        return kReadDevError;
    }
    if (mRx.empty()) {
        mReadEvent->reset();
        // Looked at again after the reset: a byte stored between the first
        // look and the reset has set the event already, and would wait a
        // whole time-out.
        if (!mRx.empty()) mReadEvent->set();
        bool xonSent = false;
        if (mSwFlowControl && mXoffSent) {
            mXoffSent = false;
            setReg(kRbrThr, kXon);
            mReadEvent->set();
            xonSent = true;
        }
        // The routine sets the event after its whole batch, so a wake can
        // come for bytes an earlier read already took: an empty ring after
        // a wake waits out the rest of the time-out (the XON's own wake
        // ends the read at once).
        const DWORD timeout = mRecvTimeout;
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            if (mReadReleased.exchange(false)) {
                mReadLock->unlock();
                mLastError = 0;
                return 0;
            }
            DWORD left = timeout;
            if (timeout != INFINITE) {
                const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
                left = spent >= int64_t(timeout) ? 0 : DWORD(int64_t(timeout) - spent);
            }
            const bool woken = mReadEvent->wait(left);
            if (!mRx.empty()) break;
            if (!woken || xonSent || left == 0) {
                if (!xonSent && pollReceiver()) break;
                mReadLock->unlock();
                mLastError = 0;
                return 0;
            }
            mReadEvent->reset();
            if (!mRx.empty()) break;
        }
    }
    int32_t copied = 0;
    while (!mRx.empty() && copied < capacity) {
        int32_t b = mRx.get();
        if (b == kEscape) {
            const int32_t next = mRx.get();
            if (next != kEscape) {
                const int32_t code = static_cast<int8_t>(next);
                if (copied == 0) {
                    mReadLock->unlock();
                    mLastError = code;
                    return kReadDevError;
                }
                mPendingError = code;
                break;
            }
        }
        buffer[copied++] = static_cast<uint8_t>(b);
    }
    mReadLock->unlock();
    mLastError = mPendingError;
    return copied;
}

void CUart::storeReceived(uint8_t byte) {
    if (byte == kEscape)
        mRx.put2(kEscape, kEscape);
    else
        mRx.put(byte);
}

bool CUart::pollReceiver() {
    if (!mRegs || mIndex < 0 || mIndex >= 12 || gModule.open[mIndex].load() != this) return false;
    {
        std::lock_guard<std::mutex> one(mService);
        serviceLocked();
    }
    return !mRx.empty();
}

void CUart::serviceInterrupt() {
    std::lock_guard<std::mutex> one(mService);
    serviceLocked();
}

void CUart::serviceLocked() {
    for (;;) {
        const uint8_t iir = reg(kIirFcr);
        bool lsrRead = false;
        uint8_t lsr = 0;
        int kind;
        if (iir & 0x01) {
            lsr = lineStatus();
            lsrRead = true;
            // The transmitter only while its interrupt is on, as only then
            // is it fed: queued bytes held back by an XOFF, with THR empty,
            // would otherwise pick it every pass and the routine would never
            // leave (nor let a close have the interrupt).
            if (mTxServedLast && !mTx.empty() && (lsr & 0x20) && (reg(kIer) & 0x02))
                kind = 2;
            else if (lsr & 0x01)
                kind = 4;
            else if (lsr & 0x9E)
                kind = 6;
            else
                return;
        } else {
            kind = iir & 0x06;
        }
        mTxServedLast = kind == 2;
        if (kind == 2) {
            // Only a write's transmission (its THR interrupt on) is fed, and
            // only while THR is empty, both judged under the take: a pass
            // that read the status as the last write ended would otherwise
            // feed the next write's queue into the FIFO beside that write's
            // own first bytes, and overflow it.
            std::lock_guard<std::mutex> take(mTxTake);
            if ((reg(kIer) & 0x02) && (lineStatus() & 0x20)) {
                int moved = 0;
                for (; moved < 15 && !mTx.empty(); ++moved) {
                    setReg(kRbrThr, static_cast<uint8_t>(mTx.get()));
                    ++mBytesSent;
                }
                if (moved == 0) {
                    setReg(kIer, reg(kIer) & ~0x02);
                    if (mWriteEvent) mWriteEvent->set();
                }
            }
        } else if (kind == 4) {
            bool stored = false;
            // The pass's LSR read is the first status. Each status carries
            // the errors that other reads kept for the character at RBR; an
            // overrun belongs to no character and waits for the line pass.
            for (uint8_t status = takeLineStatus(kCharErrorBits, lsrRead ? &lsr : nullptr); status & 0x01;
                 status = takeLineStatus(kCharErrorBits, nullptr)) {
                const uint8_t byte = reg(kRbrThr);
                if (status & 0x1C) {
                    mRx.put2(kEscape, status & 0x1C);
                    stored = true;
                    continue;
                }
                if (mSwFlowControl && byte == kXon) {
                    mTxSuspended = false;
                } else if (mSwFlowControl && byte == kXoff) {
                    mTxSuspended = true;
                } else {
                    storeReceived(byte);
                    stored = true;
                }
                if (mSwFlowControl) {
                    const int32_t n = mRx.count();
                    if (n >= 768 && !mXoffSent) {
                        setReg(kRbrThr, kXoff);
                        mXoffSent = true;
                    } else if (n <= 256 && mXoffSent) {
                        setReg(kRbrThr, kXon);
                        mXoffSent = false;
                    }
                }
            }
            if (stored && mReadEvent) mReadEvent->set();
        } else if (kind == 0) {
            reg(kMsr);
        } else {
            mLastError = 0;
            bool brk = false;
            if (reg(kIer) & 0x01) {
                lsr = takeLineStatus(kLineErrorBits, lsrRead ? &lsr : nullptr);
                if (lsr & 0x10) {
                    ++mErrorCounters[3];
                    brk = true;
                }
                if (lsr & 0x08) ++mErrorCounters[2];
                if (lsr & 0x04) ++mErrorCounters[1];
                if (lsr & 0x02) ++mErrorCounters[0];
                if (lsr & 0x1C) {
                    reg(kRbrThr);
                    mRx.put2(kEscape, lsr & 0x1C);
                }
                // After the store, so that a woken reader finds the error.
                if (mReadEvent) mReadEvent->set();
            }
            if (!brk) setReg(kIirFcr, 0x83);
        }
    }
}

void UartHwInit(uint32_t uartBase, uint32_t statusRegister, CInterruptCtrl*) {
    if (gModule.initialised.exchange(true)) return;
    CInterruptCtrl::disableSource(kSource);
    for (auto& p : gModule.open) p.store(nullptr);
    gModule.base = uartBase;
    gModule.status = statusRegister;
    gModule.drivers = uartBase + 0x80;
    hw::write16(uartBase + 0x80, 0xAAAA);
    hw::write16(uartBase + 0x82, 0xAAAA);
    for (uint32_t i = 0; i < kNumUartPorts; ++i) {
        const uint32_t regs = uartBase + 16 * i;
        hw::write8(regs + 2 * CUart::kIer, 0);
        hw::write8(regs + 2 * CUart::kIirFcr, 0x07);
        hw::write8(regs + 2 * CUart::kMcr, 0x08);
        hw::write8(regs + 2 * CUart::kLcr, 0);
        hw::write8(regs + 2 * CUart::kScr, static_cast<uint8_t>(i));
        if (hw::read8(regs + 2 * CUart::kMcr) != 0x08)
            gGlobalReportFacility->report(4, "Error in UART %d init! (pUartRegs:0x%X)", i + 1, regs);
    }
    CInterruptCtrl::SetIntHandler(kSource, UartIsr);
    CInterruptCtrl::disableSource(kSource);
}

void UartIsr() {
    const uint32_t status = gModule.status.load();
    if (!status) return;
    for (;;) {
        const uint16_t word = hw::read16(status);
        const uint16_t pending = word == 0xFFFF ? 0 : word & 0x01FE;  // all ones: no board answers
        if (!pending) break;
        const uint16_t bit = pending & static_cast<uint16_t>(-pending);
        int n = 0;
        while (!(bit & (2u << n))) ++n;
        if (CUart* u = gModule.open[n].load()) u->serviceInterrupt();
        hw::write16(status, bit);
    }
    CInterruptCtrl::endOfInterrupt(kSource);
}
