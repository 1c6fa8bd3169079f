// A panel's request to load (panel data type 2) or save (type 7) user files.
//
// Payload: u16 file type, u16 value A, u32 device identifier, u32 value B,
// u32 value C, u16 first, u16 last, u16 offset, then the file name and one
// NUL. The name is only carried here: whoever opens it keeps it inside its
// folder.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/DeviceID.h"
#include "nv/PIData.h"

class CPIFileData : public CpiData {
public:
    static constexpr uint32_t kFixedSize = 22;
    // Names of this many characters or more are refused on reading.
    static constexpr uint32_t kMaxNameLength = 512;

    explicit CPIFileData(uint16_t type) : CpiData(type) {}

    uint32_t getDID() const { return mDeviceID.getIDValue(); }
    uint16_t getValueA() const { return mValueA; }
    uint16_t getFileType() const { return mFileType; }
    const std::string& getFileName() const { return mFileName; }

    void setDID(uint32_t did) { mDeviceID.setIDValue(did); }
    void setValueA(uint16_t value) { mValueA = value; }
    void setFileType(uint16_t fileType) { mFileType = fileType; }
    // Sets value B (the operation that sets the set command of set data).
    void setCommand(uint32_t value) { mValueB = value; }
    // False (with a console line, the name unchanged) for a null text.
    bool setFileName(const char* text);

    // Fields that do not fit are not read; an unterminated name, or one of
    // 512 characters or more, is reported and leaves the name empty.
    uint32_t streamDataIn(const uint8_t* payload, uint32_t payloadLength) override;
    uint32_t streamDataOut(uint8_t* payload, uint32_t room) override;
    uint32_t getPayloadSize() const override { return static_cast<uint32_t>(mFileName.size()) + kFixedSize + 1; }

    // For register files the register number (1001 the working buffer).
    CDeviceID mDeviceID{0u};
    uint16_t mValueA = 0;
    uint16_t mFileType = 0;
    uint32_t mValueB = 0;
    uint32_t mValueC = 0;
    uint16_t mFirst = 0;
    uint16_t mLast = 99;
    // Signed: added to both ends of the range for the target.
    uint16_t mOffset = 0;
    std::string mFileName;
    // Not on the wire.
    bool mRequestFlag = true;
    int32_t mRequestMode = -1;
    bool mRequestMark = false;
};
