/*
 * Carries a file request's fixed fields and name to and from payload bytes. Reading takes the
 * fields one by one through a reader that knows the payload length, then the name; writing tests
 * the room once and puts the same fields in the same order. The name's length decides the payload
 * size, so the size has to be asked again after the name changes.
 */
#include "nv/PIFileData.h"

#include <cstdio>
#include <cstring>

#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"

bool CPIFileData::setFileName(const char* text)
{
    if (text == nullptr) {
        std::printf("Error: CPIFileData::setFileName called with NULL char ptr\n");
        std::fflush(stdout);
        return false;
    }
    mFileName = text;
    return true;
}

uint32_t CPIFileData::streamDataIn(const uint8_t* payload, uint32_t payloadLength)
{
    CPayloadReader in(payload, payloadLength);
    uint32_t did = 0;
    in.read(mFileType);
    in.read(mValueA);
    if (in.read(did)) {
        mDeviceID.setIDValue(did);
    }
    in.read(mValueB);
    in.read(mValueC);
    in.read(mFirst);
    in.read(mLast);
    in.read(mOffset);
    // Cleared before the check, so a refused name cannot leave one from an earlier read in a
    // reused object.
    mFileName.clear();
    bool terminated = false;
    const uint32_t length = in.textLength(terminated);
    // A terminated name of 511 characters still passes.
    if (!terminated || length >= kMaxNameLength) {
        std::printf("ERROR: File name too long in CPIFileData::streamDataIn\n");
        std::fflush(stdout);
    } else {
        mFileName.assign(reinterpret_cast<const char*>(in.position()), length);
    }
    return getPayloadSize();
}

uint32_t CPIFileData::streamDataOut(uint8_t* payload, uint32_t room)
{
    const uint32_t size = getPayloadSize();
    // The size includes the NUL: the name "a.txt" needs 22 + 5 + 1 = 28 bytes.
    if (payload == nullptr || room < size) {
        return 0;
    }
    uint8_t* cursor = payload;
    putU16(cursor, mFileType);
    putU16(cursor, mValueA);
    putU32(cursor, mDeviceID.getIDValue());
    putU32(cursor, mValueB);
    putU32(cursor, mValueC);
    putU16(cursor, mFirst);
    putU16(cursor, mLast);
    putU16(cursor, mOffset);
    if (!mFileName.empty()) {
        std::memcpy(cursor, mFileName.data(), mFileName.size());
        cursor += mFileName.size();
    }
    putU8(cursor, 0);
    return size;
}
