// The base of every panel data object: the 12-byte big-endian header in
// front of a payload whose layout each class gives.
//
// Header: u8 priority, u8 version (2), u16 type, u16 return identifier,
// u16 payload length, u32 check (unsigned sum of the other five).
#pragma once

#include <cstdint>

class ObjMapBase;

// Panel data type codes (the header's type field).
enum eCpiDataType : uint16_t {
    kCpiTypeHeader = 0,
    kCpiTypeFileLoad = 2,
    kCpiTypeEvent = 5,
    kCpiTypeSet = 6,
    kCpiTypeFileSave = 7,
    kCpiTypeSubscribe = 8,
    kCpiTypeUnsubscribe = 10,
    kCpiTypeIssue = 16,
    kCpiTypeAck = 17,
    kCpiTypeConnect = 31,
    kCpiTypeList = 32,
};

class CpiData {
public:
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint8_t kVersion = 2;

    CpiData() = default;
    // Copies every field but the payload position, which becomes null.
    CpiData(const CpiData& other);
    CpiData& operator=(const CpiData& other);
    virtual ~CpiData();

    // Reads and checks the header at buffer and rewrites its type, return
    // identifier, payload length and check in native (little-endian) order,
    // refused or not. Answers buffer when accepted (payload at buffer + 12),
    // null when the version is not 2 or the check does not match. The
    // one-argument form needs 12 bytes at buffer; the other refuses a shorter
    // length without touching the buffer.
    const uint8_t* readHeader(uint8_t* buffer);
    const uint8_t* readHeader(uint8_t* buffer, uint32_t length);
    // Reads the payload (length bytes available); the base reads nothing.
    virtual uint32_t streamDataIn(const uint8_t* payload, uint32_t payloadLength);
    // Reads a whole object of length bytes without testing version or check;
    // the payload only when all of it is there. Answers getTotalSize(), or 0
    // (nothing read) for fewer bytes than a header.
    uint32_t streamIn(const uint8_t* buffer, uint32_t length);
    // Writes the payload into room bytes; the base writes nothing.
    virtual uint32_t streamDataOut(uint8_t* payload, uint32_t room);
    // Writes the whole object; 0 (nothing written) when it does not fit the
    // room or its payload does not fit the 16-bit length field.
    uint32_t streamOut(uint8_t* buffer, uint32_t room);
    uint32_t getHeaderSize() const { return mHeaderSize; }
    virtual uint32_t getPayloadSize() const { return mPayloadLength; }
    uint32_t getTotalSize() const { return getPayloadSize() + getHeaderSize(); }
    // Hands the object to the handler's operation for its kind; the base
    // handles nothing.
    virtual bool applyTo(ObjMapBase* handler);

    // While the delay is above 0: lowers it and answers its value before;
    // then applies: 0 when applyTo gave true, -1 when it gave false.
    int32_t dispatchAfterDelay(ObjMapBase* handler);

    // Start of the payload of the last header read; null after a refused
    // header and in a copy.
    const uint8_t* getPayload() const { return mPayload; }
    // The header's check sum of the current fields.
    uint32_t computeCheck() const;

    uint8_t mPriority = 0;
    uint8_t mVersion = kVersion;
    uint16_t mType = kCpiTypeHeader;
    // Non-zero asks the receiving panel link for an acknowledgement.
    uint16_t mReturnID = 0;
    uint16_t mPayloadLength = 0;
    uint32_t mCheck = 0;
    // The subscription classes keep their payload's sixth u16 here.
    uint16_t mSpare = 0;
    uint32_t mDispatchDelay = 0;
    // Control point of the panel connection that sent the object; not on
    // the wire.
    uint16_t mControlPoint = 0;
    // The checked view the object was delivered through: the connection and
    // the designator whose access map placed it; kNoView for the frame's own
    // objects. Not on the wire; copies keep it, so that a set put off to a
    // later field goes again through the view that placed it first.
    static constexpr uint8_t kNoView = 0xFF;
    int16_t mViewCPID = -1;
    uint8_t mViewDesignator = kNoView;
    bool hasView() const { return mViewDesignator != kNoView; }

protected:
    explicit CpiData(uint16_t type) : mType(type) {}

private:
    void readFields(const uint8_t* buffer);

    uint32_t mHeaderSize = kHeaderSize;
    const uint8_t* mPayload = nullptr;
};
