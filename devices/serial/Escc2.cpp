/*
 * Drives a two-channel HDLC serial controller through memory-mapped registers. CEscc2Device holds
 * the request pool and both channel records and binds a transport to each; its init() must follow,
 * as it installs the working event handlers, and open() then programs the channel. write() copies
 * a frame, starts it on the caller's thread and waits on mTxDone, while escc2Isr and dispatchEvent
 * carry it on through the handler that txState selects. Received windows are gathered under
 * rxState, and finished frames go to mFifo, where read() takes them.
 */
#include "devices/serial/Escc2.h"

#include <cstdio>
#include <cstring>

#include "hal/InterruptCtrl.h"
#include "platform/hwio.h"

namespace {

// Channel register offsets.
constexpr uint32_t kStarCmdr = 0x20, kMode = 0x22, kRbc = 0x2A, kCcr0 = 0x2C, kCcr1 = 0x2D, kCcr2 = 0x2E,
                   kBgr = 0x34, kRlcr = 0x35, kIpc = 0x39, kIsrImr = 0x3A, kPvr = 0x3C, kPcr = 0x3E;
// Board registers behind the controller.
constexpr uint32_t kBoardControl = 0x82, kBoardStatus = 0x86;
// Tested on a read of the offset that takes commands on a write, hence the shared name kStarCmdr.
constexpr uint8_t kStarBusy = 0x04;
// The values are bits that can be joined in one write: kCmdReset (0x41) is kCmdRhr with kCmdXres,
// so it resets both directions, and kCmdXtfXme adds the end-of-message bit 0x02 to kCmdXtf.
constexpr uint8_t kCmdRmc = 0x80, kCmdRhr = 0x40, kCmdReset = 0x41, kCmdXtf = 0x08, kCmdXtfXme = 0x0A,
                  kCmdXres = 0x01;
// A set bit masks its interrupt. The two run masks differ in kXprBit alone (0xEE7C | 0x0100 =
// 0xEF7C), and both leave 0x0002 and 0x1000 clear, the two bits dispatchEvent tests for overflow
// and underrun.
constexpr uint16_t kAllMasked = 0xFFFF, kRunMask = 0xEE7C, kRunMaskNoXpr = 0xEF7C, kXprBit = 0x0100;
constexpr int kSource = CInterruptCtrl::kVbi;
// Bytes moved per FIFO access. The FIFO sits at offsets 0 to 31 and kStarCmdr follows at 0x20, so
// a longer copy would run into the command register.
constexpr uint32_t kWindow = 32;
// A wait for the controller's command to finish: it takes a few clock
// cycles, so a stuck bit is a dead controller, not a wait to sit out.
constexpr int kBusyPolls = 100000;

// The first bind's: shared by both transports.
CInterruptCtrl* gController = nullptr;
// 0 stands for no line control register: hardwareInit and setTxDriveEnable then leave it alone.
uint32_t gLineControl = 0;
uint32_t gAcknowledge = 0;
bool gBound = false;
CEscc2Device* gDevice = nullptr;

}  // namespace

// A read at the mask's offset gives the interrupt status, so the mask last written cannot be read
// back and is remembered here.
std::atomic<uint16_t> CEscc2Device::sKeptMask{kAllMasked};

// ---- the request pool ----

void CHdlcRequestPool::init() {
    std::lock_guard<std::mutex> g(mLock);
    for (int i = 0; i < kRecords; ++i) {
        mRecords[i] = HdlcRequest{};
        // Marks the record as the pool's own; runRequest gives back records with this mark and
        // leaves a caller's stack record alone.
        mRecords[i].poolKind = 1;
        mRecords[i].next = i + 1 < kRecords ? &mRecords[i + 1] : nullptr;
    }
    mHead = &mRecords[0];
    mTail = &mRecords[kRecords - 1];
    mFree = kRecords;
}

HdlcRequest* CHdlcRequestPool::take() {
    std::lock_guard<std::mutex> g(mLock);
    // The last record is never handed out. The list therefore cannot run empty, and mHead and
    // mTail stay valid without a special case here: with n records, n - 1 can be out at once.
    if (mFree <= 1) return nullptr;
    HdlcRequest* r = mHead;
    mHead = r->next;
    r->next = nullptr;
    --mFree;
    return r;
}

void CHdlcRequestPool::give(HdlcRequest* record) {
    if (!record) return;
    std::lock_guard<std::mutex> g(mLock);
    record->next = nullptr;
    // Returned records join at the tail while take() works from the head, so a record rests as
    // long as possible before it is used again.
    if (mTail) mTail->next = record;
    mTail = record;
    if (!mHead) mHead = record;
    ++mFree;
}

int CHdlcRequestPool::freeCount() const {
    std::lock_guard<std::mutex> g(mLock);
    return mFree;
}

void CEscc2Channel::clearBookkeeping() {
    // txState is not touched here; hwSetup, divisor and the transmit handlers set it.
    sendFirst = nullptr;
    sendLast = nullptr;
    txSource = nullptr;
    txRemaining = 0;
    rxWrite = nullptr;
    rxLength = 0;
    rxState = 0;
}

// ---- the transport ----

CHdlcTransport& CHdlcTransport::transport(int channel) {
    static CHdlcTransport transports[2];
    // Any number other than 1 yields the first transport.
    return transports[channel == 1 ? 1 : 0];
}

CHdlcTransport::CHdlcTransport() = default;

CHdlcTransport::~CHdlcTransport() {
    delete mReadLock;
    delete mWriteLock;
    delete mTxDone;
}

void CHdlcTransport::bind(int16_t channel, CHdlcRequestPool* pool, CEscc2Channel* record,
                          CInterruptCtrl* controller, uint32_t lineControl) {
    // The controller and line control of the first bind hold for both channels; a later bind's
    // values are ignored.
    if (!gBound) {
        gBound = true;
        gController = controller;
        gLineControl = lineControl;
        gAcknowledge = lineControl - 0x10;
    }
    mOpen = false;
    mTxRxCtrlMode = false;
    mPool = pool;
    mRecord = record;
    mChannel = channel;
    if (mRecord) mRecord->clearBookkeeping();
    // Both channels use one pool, so each bind refills it from the start. Bind before any request
    // is in flight.
    mPool->init();
    mInitRecord = mPool->take();
    if (mInitRecord) {
        static const char kType[] = "HDLC_TRANSPORT";
        mInitRecord->code = HdlcRequest::kInit;
        mInitRecord->channel = channel;
        mInitRecord->data = kType;
        runRequest(*mInitRecord);
    }
    // The init request above filled the tables, and these loops put every entry back to noop.
    // Events do nothing until CEscc2Device::init() sends its own init requests.
    for (auto& row : mRx)
        for (Handler& h : row) h = &call<&CHdlcTransport::noop>;
    for (auto& row : mTx)
        for (Handler& h : row) h = &call<&CHdlcTransport::noop>;
}

void CHdlcTransport::runRequest(HdlcRequest& request) {
    if (request.channel > 1) return;
    switch (request.code) {
        case HdlcRequest::kInit:
            // Init, set-up and send return at once, without reaching the give() at the end. A send
            // must not get there: the interrupt side still reads its record after this call.
            initRequest(request);
            return;
        case HdlcRequest::kHwSetup:
            hwSetup(request);
            return;
        case HdlcRequest::kLoopback:
            loopback(request.area[0]);
            break;
        case HdlcRequest::kDivisor: {
            uint16_t d = 0;
            // Copied bytewise, as poolRequest wrote it, so the area needs no particular alignment.
            std::memcpy(&d, request.area, sizeof d);
            divisor(d);
            break;
        }
        case HdlcRequest::kEncoding:
            encoding(request.area[0]);
            break;
        case HdlcRequest::kSend:
            send(request);
            return;
        default:
            return;
    }
    // The small settings are complete by now, so their record can go straight back.
    if (request.poolKind && mPool) mPool->give(&request);
}

void CHdlcTransport::initRequest(const HdlcRequest& request) {
    mChannel = request.channel;
    if (mChannel != 0 && mChannel != 1) {
        std::printf("\nEscc2TransportInit: Illegal Ch Number=%x", unsigned(uint16_t(mChannel)));
        std::fflush(stdout);
        return;
    }
    if (!mRecord) return;
    const char* type = static_cast<const char*>(request.data);
    mRecord->hdlcMode = type && std::strcmp(type, "HDLC_TRANSPORT") == 0;
    mRecord->clearBookkeeping();
    // First index rxState (0 between frames, 1 inside a long one), second the event (0 window
    // full, 1 message end). A message end in state 0 is thus a frame that fitted one window.
    mRx[0][0] = &call<&CHdlcTransport::rxStartLongFrame>;
    mRx[0][1] = &call<&CHdlcTransport::rxShortFrame>;
    mRx[1][0] = &call<&CHdlcTransport::rxContinueLongFrame>;
    mRx[1][1] = &call<&CHdlcTransport::rxEndLongFrame>;
    // First index txState: 0 waiting for the transmitter, 1 idle, 2 sending a long frame, 3 ending
    // a frame. Second index 0 is the pool-ready event, 1 a short send and 2 a long one.
    mTx[0][0] = &call<&CHdlcTransport::txReady>;
    mTx[1][0] = &call<&CHdlcTransport::txReady>;
    mTx[1][1] = &call<&CHdlcTransport::txStartShort>;
    mTx[1][2] = &call<&CHdlcTransport::txStartLong>;
    mTx[2][0] = &call<&CHdlcTransport::txContinue>;
    mTx[3][0] = &call<&CHdlcTransport::txFrameDone>;
    // A send outside the idle state starts nothing, so its write() ends at the send time-out.
    for (int s : {0, 2, 3})
        for (int e : {1, 2}) mTx[s][e] = &call<&CHdlcTransport::noop>;
    // Made once: a second init keeps the locks and event it has.
    if (!mReadLock) {
        mReadLock = new CMutex();
        mWriteLock = new CMutex();
        if (!mReadLock->getHandle() || !mWriteLock->getHandle()) {
            std::printf("\nCreateMutex Failed!");
            std::fflush(stdout);
        }
        mTxDone = new CEvent();
        if (!mTxDone->create(true, true)) {
            std::printf("\nCreateEvent Failed!");
            std::fflush(stdout);
        }
    }
    mFifo.setTimeout(int32_t(mRecvTimeout));
    mFifo.enable(true);
}

// ---- registers ----

uint8_t CHdlcTransport::reg(uint32_t offset) const { return hw::read8(mRecord->regs + offset); }
void CHdlcTransport::setReg(uint32_t offset, uint8_t value) { hw::write8(mRecord->regs + offset, value); }
void CHdlcTransport::command(uint8_t value) { setReg(kStarCmdr, value); }

void CHdlcTransport::waitNotBusy() const {
    // Gives up after kBusyPolls reads and returns either way; callers then issue their command.
    for (int i = 0; i < kBusyPolls && (reg(kStarCmdr) & kStarBusy); ++i) {
    }
}

void CHdlcTransport::setMask(uint16_t mask) {
    hw::write16(mRecord->regs + kIsrImr, mask);
    CEscc2Device::sKeptMask = mask;
}

void CHdlcTransport::maskTxPoolReady() {
    // The kept mask is tested first, so a mask that already has the bit costs no register write.
    if (!(CEscc2Device::sKeptMask.load() & kXprBit)) setMask(kRunMaskNoXpr);
}

void CHdlcTransport::unmaskTxPoolReady() {
    if (CEscc2Device::sKeptMask.load() & kXprBit) setMask(kRunMask);
}

void CHdlcTransport::acknowledge(bool receive) {
    if (!gAcknowledge) return;
    // Channel 0 uses bits 2 (transmit) and 3 (receive), channel 1 bits 6 and 7. A receive event on
    // channel 1 gives 1 << 7 = 0x80.
    const uint16_t bit = uint16_t(1u << ((mChannel == 1 ? 6 : 2) + (receive ? 1 : 0)));
    hw::write16(gAcknowledge, uint16_t(hw::read16(gAcknowledge) | bit));
}

void CHdlcTransport::copyIn(uint8_t* to, uint16_t n) {
    // n must not exceed kWindow: the next offset is no longer FIFO.
    for (uint16_t i = 0; i < n; ++i) to[i] = reg(i);
}

void CHdlcTransport::copyOut(const uint8_t* from, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) setReg(i, from[i]);
}

// ---- requests ----

void CHdlcTransport::hwSetup(const HdlcRequest& request) {
    if (!mRecord) return;
    mRecord->number = request.channel;
    // Interrupts stay masked while the channel is half programmed; the run mask comes back after
    // the reset command.
    setMask(kAllMasked);
    setReg(kMode, 0x88);
    setReg(kRlcr, 0x92);
    setReg(kCcr0, 0x90);
    setReg(kCcr1, 0x16);
    setReg(kCcr2, 0x18);
    setReg(kBgr, 2);
    // Clears the two upper divisor bits and sets 0x20, turning 0x18 into 0x38. With the 2 in kBgr
    // this is what divisor(6) would leave.
    setReg(kCcr2, uint8_t((reg(kCcr2) & 0x3F) | 0x20));
    setReg(kIpc, 3);
    setReg(kPcr, 0);
    setReg(kPvr, 0x0C);
    CInterruptCtrl::disableSource(kSource);
    mRecord->txState = 1;
    mRecord->rxState = 0;
    // Reads back the mode written above; another value means the registers do not answer as
    // expected.
    if (reg(kMode) != 0x88) {
        std::printf("\nERROR IN HDLC HW INIT!");
        std::fflush(stdout);
    }
    waitNotBusy();
    command(kCmdReset);
    setMask(kRunMask);
    CInterruptCtrl::enableSource(kSource);
    mOpen = true;
}

void CHdlcTransport::loopback(uint8_t value) {
    CInterruptCtrl::disableSource(kSource);
    // Values other than 0 and 1 leave the mode register as it is.
    if (value == 0)
        setReg(kMode, uint8_t(reg(kMode) & ~0x01));
    else if (value == 1)
        setReg(kMode, uint8_t(reg(kMode) | 0x01));
    CInterruptCtrl::enableSource(kSource);
}

void CHdlcTransport::divisor(uint16_t d) {
    CInterruptCtrl::disableSource(kSource);
    // A divisor outside 1 to 2048 changes nothing. The upper limit gives n = 1023, the largest
    // value the ten-bit field holds.
    if (d >= 1 && d <= 2048) {
        setReg(kMode, uint8_t(reg(kMode) & ~0x08));
        if (d == 1) {
            setReg(kBgr, 0);
            setReg(kCcr2, uint8_t(reg(kCcr2) & 0x1F));
        } else {
            // Eight bits of n go to kBgr and its bits 8 and 9 to bits 6 and 7 of kCcr2. For d =
            // 1000, n is 499 (0x1F3): kBgr gets 0xF3 and kCcr2 gets 0x40 | 0x20. Odd divisors
            // round down, so 7 acts as 6.
            const uint16_t n = uint16_t(d / 2 - 1);
            setReg(kBgr, uint8_t(n & 0xFF));
            setReg(kCcr2, uint8_t((reg(kCcr2) & 0x1F) | ((n >> 2) & 0xC0) | 0x20));
        }
        // State 0 makes sends no-ops until a pool-ready event after the reset calls txReady.
        mRecord->txState = 0;
        waitNotBusy();
        setReg(kMode, uint8_t(reg(kMode) | 0x08));
        waitNotBusy();
        command(kCmdReset);
    }
    CInterruptCtrl::enableSource(kSource);
}

void CHdlcTransport::encoding(uint8_t value) {
    CInterruptCtrl::disableSource(kSource);
    if (value == 0 || (value >= 4 && value <= 6)) {
        if (value == 4) waitNotBusy();
        // The code occupies bits 2 to 4: value 5 writes 0x14, and the other bits of the register
        // are kept.
        setReg(kCcr0, uint8_t((reg(kCcr0) & ~0x1C) | ((value & 0x07) << 2)));
    }
    CInterruptCtrl::enableSource(kSource);
}

void CHdlcTransport::poolRequest(int16_t code, const void* value, uint16_t length) {
    HdlcRequest* r = mPool ? mPool->take() : nullptr;
    if (!r) return;
    r->code = code;
    r->channel = mChannel;
    r->length = length;
    // The value is copied into the record, and length must fit its area. With no record to spare
    // the method has already returned and nothing is run.
    std::memcpy(r->area, value, length);
    r->data = r->area;
    runRequest(*r);
}

void CHdlcTransport::send(HdlcRequest& request) {
    if (!mRecord) return;
    request.next = nullptr;
    // The list holds one request at a time: this one replaces what was there. write() holds
    // mWriteLock from before this call until the frame is done or withdrawn, which keeps writers
    // from overlapping.
    mRecord->sendLast = &request;
    mRecord->sendFirst = &request;
    const int16_t state = mRecord->txState.load();
    // A frame of exactly 32 bytes still counts as short and goes out with a single command.
    mTx[state & 3][request.length <= kWindow ? 1 : 2](*this);
}

// ---- the interrupt side ----

void CHdlcTransport::dispatchEvent(uint16_t mask) {
    if (!mRecord) return;
    switch (mask) {
        case kRxPoolFull:
            mRx[mRecord->rxState & 1][0](*this);
            return;
        case kRxMessageEnd:
            mRx[mRecord->rxState & 1][1](*this);
            return;
        case kTxPoolReady:
            mTx[mRecord->txState.load() & 3][0](*this);
            return;
        case kOther: {
            // Read once into a local, so both bits are judged from the same status and one event
            // can report an overflow and an underrun together.
            const uint16_t isr = hw::read16(mRecord->regs + kIsrImr);
            if (isr & 0x0002) rxOverflow();
            if (isr & 0x1000) txUnderrun();
            return;
        }
        default:
            return;
    }
}

void CHdlcTransport::goodFrame(const uint8_t* bytes, uint16_t n) {
    // A frame with no room in the queue is dropped by it.
    mFifo.put(bytes, n);
}

void CHdlcTransport::badFrame() { command(kCmdRhr); }

void CHdlcTransport::rxStartLongFrame() {
    acknowledge(true);
    // Holds off the transmit event while the receive FIFO is being emptied.
    maskTxPoolReady();
    mRecord->rxWrite = mRecord->longBuffer.data();
    copyIn(mRecord->rxWrite, kWindow);
    // Releases the window to the controller, so it must come after the copy.
    command(kCmdRmc);
    mRecord->rxWrite += kWindow;
    mRecord->rxLength = kWindow;
    mRecord->rxState = 1;
    unmaskTxPoolReady();
}

void CHdlcTransport::rxContinueLongFrame() {
    acknowledge(true);
    maskTxPoolReady();
    // Checked before the copy, so longBuffer is not written past kMaxFrame. The receiver is reset
    // and the state returns to 0, which drops the bytes gathered so far.
    if (mRecord->rxLength + kWindow > kMaxFrame) {
        // No message end in time: a frame longer than any this channel takes.
        badFrame();
        mRecord->rxState = 0;
        command(kCmdRmc);
    } else {
        copyIn(mRecord->rxWrite, kWindow);
        command(kCmdRmc);
        mRecord->rxWrite += kWindow;
        mRecord->rxLength = uint16_t(mRecord->rxLength + kWindow);
    }
    unmaskTxPoolReady();
}

void CHdlcTransport::rxEndLongFrame() {
    acknowledge(true);
    maskTxPoolReady();
    // The low five bits give what is left beyond whole windows: with 64 bytes gathered and a
    // remainder of 6, rxLength becomes 70.
    const uint16_t n = uint16_t(hw::read16(mRecord->regs + kRbc) & 31u);
    if (mRecord->rxLength + n > kMaxFrame) {
        badFrame();
    } else {
        copyIn(mRecord->rxWrite, n);
        mRecord->rxLength = uint16_t(mRecord->rxLength + n);
        // The controller puts a status byte after the data. In a total of 70 it is at index 69,
        // and 69 bytes go to the queue. An upper nibble of 0xA marks a good frame.
        const uint8_t status = mRecord->longBuffer[mRecord->rxLength - 1];
        if ((status & 0xF0) == 0xA0)
            goodFrame(mRecord->longBuffer.data(), uint16_t(mRecord->rxLength - 1));
        else
            badFrame();
    }
    mRecord->rxState = 0;
    command(kCmdRmc);
    unmaskTxPoolReady();
}

void CHdlcTransport::rxShortFrame() {
    maskTxPoolReady();
    const uint16_t n = uint16_t(hw::read16(mRecord->regs + kRbc) & 0x0FFFu);
    // A count of 0 has no status byte, one above a window more bytes than it holds.
    if (n == 0 || n > kWindow) {
        command(kCmdRmc);
        badFrame();
        return;
    }
    // The count includes the status byte: n = 5 means four data bytes and the status at index 4.
    copyIn(mRecord->shortBuffer, n);
    command(kCmdRmc);
    if ((mRecord->shortBuffer[n - 1] & 0xF0) == 0xA0) {
        goodFrame(mRecord->shortBuffer, uint16_t(n - 1));
        unmaskTxPoolReady();
    } else {
        badFrame();
    }
}

void CHdlcTransport::rxOverflow() {
    acknowledge(true);
    // Each command waits for the one before it: first the FIFO is released, then the receiver is
    // reset.
    waitNotBusy();
    command(kCmdRmc);
    waitNotBusy();
    command(kCmdRhr);
    // A long frame that was under way has lost bytes, so its next window must not be appended.
    if (mRecord->rxState == 1) mRecord->rxState = 0;
}

void CHdlcTransport::txReady() { mRecord->txState = 1; }

void CHdlcTransport::txStartShort() {
    acknowledge(false);
    CInterruptCtrl::disableSource(kSource);
    HdlcRequest* r = mRecord->sendFirst.load();
    copyOut(static_cast<const uint8_t*>(r->data), r->length);
    // txFrameDone masked the pool-ready interrupt; without this the end of the frame would not be
    // reported. A frame of length 0 copies nothing and still issues the command.
    setMask(kRunMask);
    waitNotBusy();
    // The state first: the command's pool-ready event may be served at
    // once, and it must find the frame ending, not the idle state.
    mRecord->txState = 3;
    command(kCmdXtfXme);
    CInterruptCtrl::enableSource(kSource);
}

void CHdlcTransport::txStartLong() {
    acknowledge(false);
    HdlcRequest* r = mRecord->sendFirst.load();
    mRecord->txSource = static_cast<const uint8_t*>(r->data);
    mRecord->txRemaining = r->length;
    copyOut(mRecord->txSource, kWindow);
    mRecord->txSource += kWindow;
    // send() brings frames above 32 bytes here, so at least one byte remains for txContinue, which
    // ends the frame.
    mRecord->txRemaining = uint16_t(mRecord->txRemaining - kWindow);
    setMask(kRunMask);
    // The state first: this runs on the writer's thread, and the command's
    // pool-ready event may be served before the next store. Served in the
    // idle state, it would leave the frame unsent and the channel in state
    // 2 for good, each later write ending at its time-out.
    mRecord->txState = 2;
    command(kCmdXtf);
}

void CHdlcTransport::txContinue() {
    acknowledge(false);
    // Exactly 32 left is the last window. A 70-byte frame goes out as 32, 32 and 6, a 64-byte one
    // as 32 and 32.
    if (mRecord->txRemaining > kWindow) {
        copyOut(mRecord->txSource, kWindow);
        mRecord->txSource += kWindow;
        mRecord->txRemaining = uint16_t(mRecord->txRemaining - kWindow);
        command(kCmdXtf);
    } else {
        copyOut(mRecord->txSource, mRecord->txRemaining);
        mRecord->txSource += mRecord->txRemaining;
        mRecord->txRemaining = 0;
        command(kCmdXtfXme);
        mRecord->txState = 3;
    }
}

void CHdlcTransport::txFrameDone() {
    acknowledge(false);
    setMask(kRunMaskNoXpr);
    HdlcRequest* r = mRecord->sendFirst.load();
    // send() clears next, so the usual case is an empty list: the channel turns idle and the
    // waiting writer is woken. A null head, left by a write that timed out, ends the same way.
    HdlcRequest* next = r ? r->next : nullptr;
    mRecord->sendFirst = next;
    if (!next) {
        mRecord->sendLast = nullptr;
        mRecord->txState = 1;
        if (mTxDone) mTxDone->set();
    }
}

void CHdlcTransport::txUnderrun() {
    command(kCmdXres);
    // State 3 lets the next pool-ready event run txFrameDone, which frees the channel for another
    // frame.
    mRecord->txState = 3;
}

// ---- the port ----

int32_t CHdlcTransport::open() {
    HdlcRequest setup;
    // The request lives on the stack, which works because runRequest finishes the set-up before it
    // returns.
    setup.code = HdlcRequest::kHwSetup;
    setup.channel = mChannel;
    runRequest(setup);
    return 0;
}

int32_t CHdlcTransport::close() {
    if (!mRecord) return 0;
    setMask(kAllMasked);
    setReg(kMode, 0);
    return 0;
}

int32_t CHdlcTransport::reset() {
    close();
    open();
    return 0;
}

uint32_t CHdlcTransport::setRecvTimeout(uint32_t ms) {
    mRecvTimeout = ms;
    // The queue gets the same limit that read() applies to its lock.
    mFifo.setTimeout(int32_t(ms));
    return ms;
}

uint32_t CHdlcTransport::setSendTimeout(uint32_t ms) { return mSendTimeout = ms; }

int32_t CHdlcTransport::write(const uint8_t* data, int32_t length) {
    // 0 means the lock was not obtained in time, -1 a bad argument or a frame not finished in
    // time; a sent frame returns its length.
    if (!mWriteLock || !mWriteLock->wait(mSendTimeout)) return 0;
    // Clears the signal of an earlier frame, which would otherwise end the wait below at once. It
    // has to precede runRequest, or this frame's own signal could be lost.
    mTxDone->reset();
    if (length < 0 || length > kMaxFrame || (length > 0 && !data)) {
        mWriteLock->unlock();
        return -1;
    }
    // The interrupt side reads from the stage and not from the caller's buffer. mWriteLock guards
    // the stages as well.
    uint8_t* stage = length <= 8 ? mStage8 : length <= 32 ? mStage32 : mStage1028;
    if (length > 0) std::memcpy(stage, data, size_t(length));
    HdlcRequest request;
    request.code = HdlcRequest::kSend;
    request.channel = mChannel;
    request.length = uint16_t(length);
    request.data = stage;
    runRequest(request);
    const bool done = mTxDone->wait(mSendTimeout);
    // Not sent: the list must not keep a record that ends with this call.
    HdlcRequest* mine = &request;
    // Exchanged only if the head is still this request, so a list that txFrameDone has already
    // emptied is left as it is.
    if (mRecord && mRecord->sendFirst.compare_exchange_strong(mine, nullptr)) mRecord->sendLast = nullptr;
    mWriteLock->unlock();
    return done ? length : -1;
}

int32_t CHdlcTransport::read(uint8_t* buffer, int32_t capacity) {
    if (!mReadLock || !mReadLock->wait(mRecvTimeout)) return -1;
    if (capacity > kMaxFrame) {
        mReadLock->unlock();
        return -2;
    }
    // A negative capacity is passed on as 0. Queue errors are printed and returned as 0, so 0 does
    // not tell an error from an empty result; -1 and -2 come from the checks above.
    int32_t n = mFifo.get(buffer, uint32_t(capacity < 0 ? 0 : capacity));
    if (n < 0) {
        switch (n) {
            case -5: std::printf("Supplied buffer is too small!\n"); break;
            case -4: std::printf("Cannot lock FIFO buffer.\n"); break;
            case -3: std::printf("Fifo is disabled!\n"); break;
            case -2: std::printf("No buffer supplied!\n"); break;
            default: break;
        }
        std::fflush(stdout);
        n = 0;
    }
    mReadLock->unlock();
    return n;
}

int32_t CHdlcTransport::ioctl(int32_t code, int32_t value) {
    switch (code) {
        case 0: {
            // The request takes 0 or 1; any other low half is refused there.
            const uint16_t low = uint16_t(value & 0xFFFF);
            // Plain narrowing would turn 0x100 into 0, a valid request; mapping it to 0xFF makes
            // loopback() leave the mode alone.
            const uint8_t v = low <= 1 ? uint8_t(low) : uint8_t(0xFF);
            poolRequest(HdlcRequest::kLoopback, &v, 1);
            return 0;
        }
        case 1: {
            const uint16_t d = uint16_t(value);
            poolRequest(HdlcRequest::kDivisor, &d, 2);
            return 0;
        }
        case 2: {
            const uint8_t v = uint8_t(value);
            poolRequest(HdlcRequest::kEncoding, &v, 1);
            return 0;
        }
        case 8:
            setTxRxCtrlMode(value != 0);
            return 0;
        case 15:
            setTxDriveEnable(value != 0);
            return 0;
        default:
            std::printf("The Ioctl control information is not supported\n");
            std::fflush(stdout);
            return 0;
    }
}

void CHdlcTransport::setTxRxCtrlMode(bool on) {
    mTxRxCtrlMode = on;
    // The field is coded differently in each mode, so it is rewritten at once, with the drive
    // switched on.
    if (gLineControl) setTxDriveEnable(true);
}

void CHdlcTransport::setTxDriveEnable(bool on) {
    if (!gLineControl) return;
    // Each channel has four bits, channel 1 the upper nibble. With 0x00AA in the register, control
    // mode on and the drive enabled, channel 1 writes 0x003A and channel 0's nibble stays.
    const uint8_t field = mTxRxCtrlMode ? (on ? 0x3 : 0x2) : (on ? 0xC : 0x8);
    const int shift = mChannel == 1 ? 4 : 0;
    const uint16_t old = hw::read16(gLineControl);
    hw::write16(gLineControl, uint16_t((old & ~(0xF << shift)) | (field << shift)));
}

// ---- the device ----

CEscc2Device::CEscc2Device(uint32_t base, CInterruptCtrl* controller, uint32_t lineControl)
    : mBase(base) {
    mA.regs = base;
    // Channel 1's registers repeat those of channel 0, 0x40 higher.
    mB.regs = base + 0x40;
    mA.number = 0;
    mB.number = 1;
    CHdlcTransport::transport(0).bind(0, &mPool, &mA, controller, lineControl);
    CHdlcTransport::transport(1).bind(1, &mPool, &mB, controller, lineControl);
    // The interrupt routine takes no argument and finds the device through this pointer, set once
    // both transports are bound.
    gDevice = this;
}

CEscc2Device* CEscc2Device::instance() { return gDevice; }

void CEscc2Device::hardwareInit() {
    hw::write8(mA.regs + kIpc, 3);
    // Both channels are masked before the handler is installed at the end, so no event arrives
    // while the records are being cleared.
    hw::write16(mA.regs + kIsrImr, kAllMasked);
    hw::write16(mB.regs + kIsrImr, kAllMasked);
    sKeptMask = kAllMasked;
    for (CEscc2Channel* c : {&mA, &mB}) {
        c->hdlcMode = true;
        c->clearBookkeeping();
    }
    if (gLineControl) hw::write16(gLineControl, 0x00AA);
    hw::write16(mBase + kBoardControl, uint16_t(hw::read16(mBase + kBoardControl) | 0x0004));
    // Source 1 carries the field on this frame: a refusal keeps that handler.
    CInterruptCtrl::SetIntHandler(kSource, &escc2Isr);
}

void CEscc2Device::init() {
    hardwareInit();
    // Takes back the records used during bind; both transports must be free of pending requests.
    mPool.init();
    for (int t = 0; t < 2; ++t) {
        HdlcRequest* r = mPool.take();
        if (!r) continue;
        static const char kType[] = "HDLC_TRANSPORT";
        r->code = HdlcRequest::kInit;
        r->channel = int16_t(t);
        r->data = kType;
        // Replaces the noop entries left by bind with the working handlers, and keeps locks and
        // events that already exist.
        CHdlcTransport::transport(t).runRequest(*r);
    }
}

void escc2Isr() {
    CEscc2Device* device = CEscc2Device::instance();
    if (!device) return;
    const uint16_t status = hw::read16(device->base() + kBoardStatus);
    static const uint16_t kMasks[4] = {CHdlcTransport::kRxPoolFull, CHdlcTransport::kRxMessageEnd,
                                       CHdlcTransport::kTxPoolReady, CHdlcTransport::kOther};
    // Bit 2 selects the channel and bits 0 and 1 the event: status 6 is pool-ready on channel 1.
    CHdlcTransport::transport((status & 0x4) ? 1 : 0).dispatchEvent(kMasks[status & 0x3]);
    // Signalled after the handler has run, so the event has been dealt with by the time the source
    // is released.
    CInterruptCtrl::endOfInterrupt(kSource);
}
