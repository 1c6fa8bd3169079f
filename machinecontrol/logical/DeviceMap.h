// A set of logical machines (gang members, cue assignments): machine n, 1 to
// 38, is bit n - 1 of a 64-bit set kept as a low and a high word, with the
// value the caller gives (a gang map's state code; 0 while the set is empty).
#pragma once

#include <cstdint>

class CDeviceMap {
public:
    static constexpr uint16_t kFirstDevice = 1;
    static constexpr uint16_t kLastDevice = 38;

    void clear();
    void assign(const CDeviceMap& other);
    void set(uint32_t low, uint32_t high, uint32_t value);
    // Machines outside 1 to 38, or already in the set, change nothing; 0.
    int32_t addDevice(uint16_t n, uint32_t value);
    // The value drops to 0 with the last member; 0.
    int32_t removeDevice(uint16_t n);
    // False for any number outside 1 to 64, where no bit stands for it.
    bool contains(uint16_t n) const;
    uint16_t count() const;

    uint32_t getValue() const { return mValue; }
    uint32_t getLow() const { return mLow; }
    uint32_t getHigh() const { return mHigh; }
    uint64_t getSet() const { return (uint64_t(mHigh) << 32) | mLow; }

protected:
    uint32_t mValue = 0;
    uint32_t mReserved = 0;
    uint32_t mLow = 0;
    uint32_t mHigh = 0;
};

// With the first member kept: firstDevice stores and answers the lowest
// machine of the set, 0 (nothing stored) for an empty one.
class CDeviceMapEx : public CDeviceMap {
public:
    void clear();
    void assign(const CDeviceMapEx& other);
    uint16_t firstDevice();
    uint16_t getFirst() const { return mFirst; }
    uint16_t getValid() const { return mValid; }

private:
    uint16_t mValid = 0;
    uint16_t mFirst = 0;
};
