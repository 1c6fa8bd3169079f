#include "sim/ImageStoreMailbox.h"

#include "sim/JtagTap.h"

namespace sim {

namespace {
constexpr uint32_t kReady = 0x80000000u;
constexpr uint32_t kTextArea = 4088;
}  // namespace

uint32_t ImageStoreMailbox::wordLocked(uint32_t offset) const {
    if (offset + 4 > kSize) return 0;
    return mBytes[offset] | mBytes[offset + 1] << 8 | mBytes[offset + 2] << 16 |
           static_cast<uint32_t>(mBytes[offset + 3]) << 24;
}

void ImageStoreMailbox::setWordLocked(uint32_t offset, uint32_t value) {
    if (offset + 4 > kSize) return;
    for (int i = 0; i < 4; ++i) mBytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t ImageStoreMailbox::read(uint32_t offset, int width) {
    std::lock_guard<std::mutex> g(mLock);
    uint32_t v = 0;
    for (int i = 0; i < width / 8 && offset + i < kSize; ++i) v |= static_cast<uint32_t>(mBytes[offset + i]) << (8 * i);
    return v;
}

void ImageStoreMailbox::write(uint32_t offset, int width, uint32_t value) {
    std::lock_guard<std::mutex> g(mLock);
    for (int i = 0; i < width / 8 && offset + i < kSize; ++i) mBytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    if (offset >= 4) return;
    const bool ready = (wordLocked(0) & kReady) != 0;
    if (ready && !mPosted) takeMessageLocked();
    mPosted = ready;
}

bool ImageStoreMailbox::booted() const { return mTap && mTap->scanCount() > 0; }

void ImageStoreMailbox::writeTextLocked(uint32_t offset, const std::string& text) {
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4; ++k)
            w |= static_cast<uint32_t>(static_cast<uint8_t>(i + k < text.size() ? text[i + k] : 0)) << (24 - 8 * k);
        setWordLocked(offset + static_cast<uint32_t>(i), w);
    }
}

void ImageStoreMailbox::takeMessageLocked() {
    if (!booted()) return;
    uint32_t length = wordLocked(0) & ~kReady;
    if (length > kTextArea) length = kTextArea;
    std::string text;
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t w = wordLocked(8 + (i & ~3u));
        text += static_cast<char>(w >> (24 - 8 * (i & 3)));
    }
    mMessages.push_back(text);
    if (mReplies.empty()) return;
    const std::string reply = mReplies.front();
    mReplies.pop_front();
    writeTextLocked(kReplyText, reply);
    setWordLocked(kReplyLength, static_cast<uint32_t>(reply.size()));
}

void ImageStoreMailbox::scriptReply(const std::string& text) {
    std::lock_guard<std::mutex> g(mLock);
    mReplies.push_back(text.substr(0, kTextArea));
}

void ImageStoreMailbox::setReply(uint32_t lengthWord, const std::string& text) {
    std::lock_guard<std::mutex> g(mLock);
    writeTextLocked(kReplyText, text.substr(0, kSize - kReplyText));
    setWordLocked(kReplyLength, lengthWord);
}

std::vector<std::string> ImageStoreMailbox::messages() const {
    std::lock_guard<std::mutex> g(mLock);
    return mMessages;
}

uint32_t ImageStoreMailbox::word(uint32_t offset) const {
    std::lock_guard<std::mutex> g(mLock);
    return wordLocked(offset);
}

void ImageStoreMailbox::setWord(uint32_t offset, uint32_t value) {
    std::lock_guard<std::mutex> g(mLock);
    setWordLocked(offset, value);
}

}  // namespace sim
