// The image store's 8192-byte shared memory on the RAMREC bus (0xC0800000)
// and a model of the store behind it. The frame posts a request by writing
// the word at 0 with bit 31 set: bits 1 to 6 flag the text slots it filled
// (512 bytes each from offset 8: three channel slots, jobs, edits, set-up).
// Once the store has booted (a file was played through the CPU board's
// boundary-scan port, which the store's TAP saw as scans) it answers each
// post, before the write returns, with the next scripted reply or its
// responder's: the length at 0x1004, the text from 0x1008, four characters
// per little-endian word, the first in the most significant byte. A store
// that has not booted is plain memory whose reply length stays as written
// (0 from the start). Without a scripted reply or a responder the booted
// store answers with its job model. Past the request and acknowledge words,
// which take the model's lock, the mailbox is one window of the bus's flat
// RAM.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/ImageStoreJobModel.h"
#include "sim/SimBus.h"

namespace sim {

class JtagTap;

class ImageStoreMailbox : public Device {
public:
    static constexpr uint32_t kBase = 0xC0800000;
    static constexpr uint32_t kSize = 8192;
    static constexpr uint32_t kTextOffset = 8;
    static constexpr uint32_t kTextArea = 4088;
    static constexpr uint32_t kReplyLength = 0x1004;
    static constexpr uint32_t kReplyText = 0x1008;
    static constexpr uint32_t kSlots = 6;
    static constexpr uint32_t kSlotSize = 512;
    // The posts kept for tests (the oldest go first).
    static constexpr size_t kKeptPosts = 512;

    // One post as the store saw it: the request word, its slot mask and the
    // text of each slot (up to its first zero byte), flagged or not.
    struct Request {
        uint32_t word = 0;
        uint32_t mask = 0;
        std::array<std::string, kSlots> slots;
        bool flagged(uint32_t slot) const { return (mask >> (slot + 1)) & 1u; }
    };
    // Answers a post with the reply text (at most 4088 bytes are kept); it
    // runs inside the post and must not touch the mailbox.
    using Responder = std::function<std::string(const Request&)>;

    // The store boots from what this TAP received (none: never).
    explicit ImageStoreMailbox(const JtagTap* tap = nullptr);

    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;

    bool booted() const;
    // The store's next reply, queued; scripted replies go before the
    // responder's.
    void scriptReply(const std::string& text);
    void setResponder(Responder responder);
    // The job model (ImageStoreJobModel.h): posts a job runs, fields it
    // reports, a failure for the next job; the JOB and EDIT lines it took.
    void setJobSteps(uint32_t steps, uint32_t images = 1);
    void failNextJob(int32_t status);
    std::vector<std::string> jobLines() const;
    std::vector<std::string> editLines() const;
    // Writes a raw reply length word (any value) and text, as a store that
    // misbehaves would.
    void setReply(uint32_t lengthWord, const std::string& text);
    // The texts of the messages the booted store took, the request word's
    // low bits read as their length, in order (the last kKeptPosts).
    std::vector<std::string> messages() const;
    // Every post, booted or not, decoded (the last kKeptPosts), and counts.
    std::vector<Request> requests() const;
    // Whether posts are kept for messages() and requests() (from the start:
    // yes). Off, a post copies nothing unless a responder needs it.
    void setRecording(bool on);
    uint64_t postCount() const;
    // Writes that left the acknowledge word (offset 4) zero.
    uint64_t acknowledgeClears() const;
    // The slots and mask of a request word and a 4088-byte text area as it
    // lies in memory.
    static Request decode(uint32_t word, const uint8_t* area);
    uint32_t word(uint32_t offset) const;
    void setWord(uint32_t offset, uint32_t value);

    // The RAM window from offset 8 on: its device and its words, for the bus.
    Device* textArea() { return &mTextArea; }
    std::atomic<uint16_t>* textWords() { return mWords.get() + kTextOffset / 2; }

private:
    class TextArea : public Device {
    public:
        explicit TextArea(ImageStoreMailbox& owner) : mOwner(owner) {}
        uint32_t read(uint32_t offset, int width) override { return mOwner.read(offset + kTextOffset, width); }
        void write(uint32_t offset, int width, uint32_t value) override {
            mOwner.write(offset + kTextOffset, width, value);
        }

    private:
        ImageStoreMailbox& mOwner;
    };

    uint8_t byte(uint32_t offset) const {
        const uint16_t w = mWords[offset / 2].load(std::memory_order_relaxed);
        return static_cast<uint8_t>(offset & 1 ? w >> 8 : w);
    }
    void setByte(uint32_t offset, uint8_t value);
    void writeText(uint32_t offset, const std::string& text);
    void setReplyText(const std::string& text);
    // Under mLock.
    void takeRequestLocked();

    const JtagTap* mTap;
    std::unique_ptr<std::atomic<uint16_t>[]> mWords;
    TextArea mTextArea{*this};
    mutable std::mutex mLock;
    bool mPosted = false;
    std::deque<std::string> mReplies;
    Responder mResponder;
    ImageStoreJobModel mJobModel;
    bool mRecording = true;
    std::deque<std::string> mMessages;
    std::deque<Request> mRequests;
    uint64_t mPosts = 0;
    uint64_t mAcknowledgeClears = 0;
};

}  // namespace sim
