// The interface through which a physical source machine drives the device
// behind it: every protocol client fills these slots, in this order. Also
// the serial packet of the machines on serial lines: CMD1 (group in the high
// nibble, data count in the low), CMD2, the data and a checksum, with the
// encodings of its speed, name and position fields.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/runtime/ReportFacility.h"
#include "frame/runtime/SyncObjects.h"
#include "machinecontrol/SourceMachineBase.h"
#include "machinecontrol/timecode/Timecode.h"

class CSerialPortSettings;
class CSourceMachine;

// The transport state code that clients decode and machines report: the
// machine states of the base, with these flags added to play.
enum eTransportFlag : uint32_t {
    kTransportVariable = 0x1000,
    kTransportShuttle = 0x2000,
    kTransportJog = 0x4000,
    kTransportReverse = 0x8000,
};

// The trace bits of a machine's trace word.
enum eMachineTrace : uint32_t {
    kTraceStatusReceived = 1u << 0,
    kTraceStatusSent = 1u << 1,
    kTraceTimecodeReceived = 1u << 2,
    kTraceTimecodeSent = 1u << 3,
    kTraceResponses = 1u << 4,
    kTraceControlSent = 1u << 5,
    kTraceErrors = 1u << 6,
    kTraceInfo = 1u << 7,
};

// Packet builders: each fills out (kMaxPacket bytes at least) and answers the
// packet's length. The count nibble of CMD1 is the caller's.
namespace serialpacket {

constexpr size_t kMaxPacket = 18;  // 15 data bytes with CMD1, CMD2 and the sum
constexpr size_t kNameBytes = 8;

uint8_t checksum(const uint8_t* bytes, size_t n);
// 0 for exactly 0.0; else 32 x log10(speed) + 64 truncated, held to 0 to
// 255 (a slow speed must not wrap to a fast one); NaN gives 0.
uint8_t speedByte(float speed);
// The first 8 characters, padded with blanks; no terminator.
void nameField(const char* name, uint8_t out[kNameBytes]);
// Frames, seconds, minutes, hours of 2 x frames fields at the rate and flag.
void positionField(uint32_t frames, uint32_t rate, uint32_t dropFrame, uint8_t out[4]);

size_t command(uint16_t code, uint8_t* out);
size_t commandWithSpeed(uint16_t code, float speed, uint8_t* out);
size_t commandWithName(uint16_t code, const char* name, uint8_t* out);
size_t commandWithPosition(uint16_t code, uint32_t frames, const CTimecode& current, uint8_t* out);
size_t commandWithPositionAndName(uint16_t code, uint32_t frames, const CTimecode& current, const char* name,
                                  uint8_t* out);

// Lowercase hex, two digits a byte, at most the first 255 bytes; the text is
// always ended within size. Answers out.
char* hexText(const uint8_t* bytes, size_t n, char* out, size_t size);
constexpr size_t kMaxTracedBytes = 255;
constexpr size_t kHexTextSize = 2 * kMaxTracedBytes + 1;

// Status bytes 1 and 2 to the transport state code.
uint32_t transportState(uint8_t status1, uint8_t status2);

}  // namespace serialpacket

class CMachineProtocol {
public:
    // owner: the machine that made the client, which outlives it; traceFlags:
    // the owner's word, read at every report and never written.
    CMachineProtocol(CSourceMachine* owner, const std::atomic<uint32_t>& traceFlags);
    // slot 0
    virtual ~CMachineProtocol();
    virtual int32_t connect() { return 0; }
    virtual int32_t open(int16_t serialChannel, int32_t timecodeMode, CSerialPortSettings* settings) = 0;
    virtual int32_t reservedHook(uint32_t) { return 0; }
    virtual int32_t close() { return 0; }
    virtual int32_t localDisable() = 0;
    virtual int32_t setTimecodeMode() = 0;
    virtual int32_t play() = 0;
    virtual int32_t setRecordDuration(uint32_t) { return 0; }
    virtual int32_t record() { return 0; }
    // slot 10; 0xFFFFFFFF asks for the end.
    virtual int32_t cueToTimecode(uint32_t frames) = 0;
    virtual int32_t cueToMarkIn(uint32_t frames) = 0;
    virtual int32_t stop() = 0;
    virtual int32_t jogForward(float speed) = 0;
    virtual int32_t jogReverse(float speed) = 0;
    virtual int32_t rewind() = 0;
    virtual int32_t fastForward() = 0;
    virtual int32_t getTimecodeFields() = 0;
    virtual int32_t requestTimecode() = 0;
    virtual int32_t eject() = 0;
    // slot 20
    virtual int32_t shuttleForward(float speed) = 0;
    virtual int32_t shuttleReverse(float speed) = 0;
    virtual int32_t variablePlayForward(float speed) = 0;
    virtual int32_t variablePlayReverse(float speed) = 0;
    virtual int32_t requestStatus() = 0;
    virtual int32_t requestDeviceName() { return 0; }
    virtual uint32_t getStatusWord() = 0;
    virtual int32_t requestFirstClip() = 0;
    virtual int32_t requestNextClip() = 0;
    virtual int32_t loadClipToBeginning(const char* name) = 0;
    // slot 30
    virtual int32_t loadClipToTime(const char* name, uint32_t frames) = 0;
    virtual int32_t setRecordData(const char*, uint32_t) { return 0; }
    virtual int32_t setFolder(const char* name) = 0;
    virtual int32_t setOutPreset(uint32_t frames) = 0;
    virtual int32_t requestFirstFolder() = 0;
    virtual int32_t requestNextFolder() = 0;
    virtual int32_t requestCurrentClip() = 0;
    virtual int32_t requestCurrentFolder() = 0;
    virtual int32_t stepForward() = 0;
    virtual int32_t stepReverse() = 0;
    // slot 40
    virtual int32_t setLoopMode(bool) { return 0; }
    virtual int32_t setGangId(uint16_t) { return 0; }
    virtual int32_t getGangInfo() { return 0; }
    virtual uint16_t getMachineNumber() { return 0; }
    virtual uint16_t allocateGangId() { return 0; }
    virtual int32_t releaseGangId(uint16_t) { return 0; }

    // Decodes status bytes 1 and 2, keeps the code and hands it to the owner.
    uint32_t decodeTransportState(uint8_t status1, uint8_t status2);

    bool isStarted() const { return mStarted.load(std::memory_order_acquire); }
    uint32_t getTransportState() const { return mTransportState.load(std::memory_order_relaxed); }
    CSourceMachine* getOwner() const { return mOwner; }
    uint32_t traceFlags() const { return mTraceFlags.load(std::memory_order_relaxed); }

    CMachineProtocol(const CMachineProtocol&) = delete;
    CMachineProtocol& operator=(const CMachineProtocol&) = delete;

protected:
    void setStarted(bool started) { mStarted.store(started, std::memory_order_release); }
    // One packet to the device whole: two threads may send at once. Traced
    // after the write (traceSent) unless traced is false.
    int32_t sendPacket(const uint8_t* bytes, size_t n, bool traced = true);
    // The client's one write of a packet's bytes.
    virtual int32_t writeBytes(const uint8_t*, size_t) { return 0; }
    // By default under kTraceControlSent for any packet not starting with 0x61.
    virtual void traceSent(const uint8_t* bytes, size_t n);

    CReportFacility mReport;
    CSourceMachine* mOwner;
    std::atomic<bool> mStarted{false};
    const std::atomic<uint32_t>& mTraceFlags;
    CTimecode mCurrentTimecode{0, 30, 0};
    std::atomic<uint32_t> mTransportState{0};
    uint32_t mInPoint = 0;
    uint32_t mOutPoint = 0;
    bool mCuePending = false;

private:
    CMutex mSendLock;
};
