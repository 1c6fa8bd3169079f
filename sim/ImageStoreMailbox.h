// The image store's 8192-byte shared memory on the RAMREC bus (0xC0800000)
// and a model of the store behind it. The frame posts a message by writing
// its length with bit 31 into the word at 0; once the store has booted (a
// file was played through the CPU board's boundary-scan port, which the
// store's TAP saw as scans) it keeps the message's text and answers with
// the next scripted reply: its length at 0x1004, its text from 0x1008,
// four characters per little-endian word, the first in the most
// significant byte.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimBus.h"

namespace sim {

class JtagTap;

class ImageStoreMailbox : public Device {
public:
    static constexpr uint32_t kBase = 0xC0800000;
    static constexpr uint32_t kSize = 8192;
    static constexpr uint32_t kReplyLength = 0x1004;
    static constexpr uint32_t kReplyText = 0x1008;

    // The store boots from what this TAP received (none: never).
    explicit ImageStoreMailbox(const JtagTap* tap = nullptr) : mTap(tap), mBytes(kSize, 0) {}

    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;

    bool booted() const;
    // The store's next reply, queued.
    void scriptReply(const std::string& text);
    // Writes a raw reply length word (any value) and text, as a store that
    // misbehaves would.
    void setReply(uint32_t lengthWord, const std::string& text);
    // The texts of the messages the store took, in order.
    std::vector<std::string> messages() const;
    uint32_t word(uint32_t offset) const;
    void setWord(uint32_t offset, uint32_t value);

private:
    // Under mLock.
    uint32_t wordLocked(uint32_t offset) const;
    void setWordLocked(uint32_t offset, uint32_t value);
    void writeTextLocked(uint32_t offset, const std::string& text);
    void takeMessageLocked();

    const JtagTap* mTap;
    mutable std::mutex mLock;
    std::vector<uint8_t> mBytes;
    bool mPosted = false;
    std::deque<std::string> mReplies;
    std::vector<std::string> mMessages;
};

}  // namespace sim
