// A register-image window reached through the M/E board port: opened once
// by service and key and closed with its owner. Its 16-bit words are
// addressed by byte offset, as the boards' register maps give them; an
// offset outside the window, or a window that did not open, reads 0 and
// takes no write. Stores are whole words: the image transfer reads the
// images while the field task writes them.
#pragma once

#include <cstdint>

class CMatteConverter;

class CImageWindow {
public:
    CImageWindow() = default;
    ~CImageWindow() { close(); }
    CImageWindow(const CImageWindow&) = delete;
    CImageWindow& operator=(const CImageWindow&) = delete;

    // Nothing opens while no board port is installed.
    void open(int service, uint16_t key);
    void close();
    // Forgets the window without closing it: for a handle of a port that
    // is no longer installed.
    void abandon()
    {
        mHandle = nullptr;
        mWords = nullptr;
        mCount = 0;
    }
    bool isOpen() const { return mWords != nullptr; }
    uint16_t* words() const { return mWords; }
    uint16_t count() const { return mCount; }

    uint16_t read(uint32_t byte) const
    {
        return has(byte) ? __atomic_load_n(&mWords[byte / 2], __ATOMIC_RELAXED) : 0;
    }
    void write(uint32_t byte, uint16_t value) const
    {
        if (has(byte)) __atomic_store_n(&mWords[byte / 2], value, __ATOMIC_RELAXED);
    }
    // The word becomes (word & keep) | set.
    void merge(uint32_t byte, uint16_t keep, uint16_t set) const
    {
        if (has(byte)) write(byte, static_cast<uint16_t>((read(byte) & keep) | set));
    }
    void setBit(uint32_t byte, unsigned bit, bool on) const
    {
        const uint16_t mask = static_cast<uint16_t>(1u << bit);
        merge(byte, static_cast<uint16_t>(~mask), on ? mask : 0);
    }
    // The field of `width` bits at `shift` takes the value's low bits.
    void setField(uint32_t byte, unsigned shift, unsigned width, uint32_t value) const
    {
        const uint32_t mask = ((1u << width) - 1u) << shift;
        merge(byte, static_cast<uint16_t>(~mask), static_cast<uint16_t>((value << shift) & mask));
    }
    // A matte colour's luma and colour-difference values into three words,
    // converted with offsets 0. A colour the converter refuses leaves the
    // words as they are; no colour writes 0 to all three. True when a
    // colour was given.
    bool writeColour(uint32_t luma, uint32_t first, uint32_t second, const CMatteConverter* colour) const;

private:
    bool has(uint32_t byte) const { return mWords && byte / 2 < mCount; }

    void* mHandle = nullptr;
    uint16_t* mWords = nullptr;
    uint16_t mCount = 0;
};
