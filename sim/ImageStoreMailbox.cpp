#include "sim/ImageStoreMailbox.h"

#include "sim/JtagTap.h"

namespace sim {

namespace {
constexpr uint32_t kReady = 0x80000000u;
constexpr uint32_t kAcknowledge = 4;
constexpr uint32_t kHeader = 8;

template <class T>
void keepLast(std::deque<T>& list, T item) {
    list.push_back(std::move(item));
    if (list.size() > ImageStoreMailbox::kKeptPosts) list.pop_front();
}
}  // namespace

ImageStoreMailbox::ImageStoreMailbox(const JtagTap* tap) : mTap(tap), mWords(new std::atomic<uint16_t>[kSize / 2]()) {}

void ImageStoreMailbox::setByte(uint32_t offset, uint8_t value) {
    std::atomic<uint16_t>& w = mWords[offset / 2];
    const unsigned shift = offset & 1 ? 8 : 0;
    uint16_t old = w.load(std::memory_order_relaxed);
    while (!w.compare_exchange_weak(old, static_cast<uint16_t>((old & ~(0xFFu << shift)) | (value << shift)),
                                    std::memory_order_relaxed)) {
    }
}

uint32_t ImageStoreMailbox::read(uint32_t offset, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width / 8 && offset + i < kSize; ++i) v |= static_cast<uint32_t>(byte(offset + i)) << (8 * i);
    return v;
}

// The text areas are memory; the words in front are where the frame posts
// and acknowledges, so they go under the lock.
void ImageStoreMailbox::write(uint32_t offset, int width, uint32_t value) {
    if (offset >= kHeader) {
        for (int i = 0; i < width / 8 && offset + i < kSize; ++i) setByte(offset + i, static_cast<uint8_t>(value >> (8 * i)));
        return;
    }
    std::lock_guard<std::mutex> g(mLock);
    for (int i = 0; i < width / 8 && offset + i < kSize; ++i) setByte(offset + i, static_cast<uint8_t>(value >> (8 * i)));
    if (offset + width / 8 > kAcknowledge && offset < kAcknowledge + 4 && read(kAcknowledge, 32) == 0)
        ++mAcknowledgeClears;
    if (offset >= kAcknowledge) return;
    const bool ready = (read(0, 32) & kReady) != 0;
    if (ready && !mPosted) takeRequestLocked();
    mPosted = ready;
}

bool ImageStoreMailbox::booted() const { return mTap && mTap->scanCount() > 0; }

void ImageStoreMailbox::writeText(uint32_t offset, const std::string& text) {
    for (size_t i = 0; i < text.size() && offset + i < kSize; ++i)
        setByte(offset + static_cast<uint32_t>((i & ~size_t{3}) + 3 - (i & 3)), static_cast<uint8_t>(text[i]));
    // The rest of the last word is zero.
    for (size_t i = text.size(); i % 4 != 0 && offset + i < kSize; ++i)
        setByte(offset + static_cast<uint32_t>((i & ~size_t{3}) + 3 - (i & 3)), 0);
}

void ImageStoreMailbox::setReplyText(const std::string& text) {
    const std::string kept = text.substr(0, kTextArea);
    writeText(kReplyText, kept);
    for (int i = 0; i < 4; ++i) setByte(kReplyLength + i, static_cast<uint8_t>(kept.size() >> (8 * i)));
}

ImageStoreMailbox::Request ImageStoreMailbox::decode(uint32_t word, const uint8_t* area) {
    Request r;
    r.word = word;
    r.mask = word & 0x7Eu;
    for (uint32_t s = 0; s < kSlots; ++s) {
        const uint32_t start = s * kSlotSize;
        for (uint32_t i = 0; i < kSlotSize && start + i < kTextArea; ++i) {
            const char c = static_cast<char>(area[start + (i & ~3u) + 3 - (i & 3)]);
            if (c == '\0') break;
            r.slots[s] += c;
        }
    }
    return r;
}

void ImageStoreMailbox::takeRequestLocked() {
    const uint32_t word = read(0, 32);
    ++mPosts;
    const bool answer = booted();
    if (!mRecording && !(answer && mReplies.empty())) {
        if (answer && !mReplies.empty()) {
            setReplyText(mReplies.front());
            mReplies.pop_front();
        }
        return;
    }
    uint8_t area[kTextArea];
    for (uint32_t i = 0; i < kTextArea; ++i) area[i] = byte(kTextOffset + i);
    const Request request = decode(word, area);
    if (mRecording) keepLast(mRequests, request);
    if (!answer) return;
    if (mRecording) {
        uint32_t length = word & ~kReady;
        if (length > kTextArea) length = kTextArea;
        std::string text;
        for (uint32_t i = 0; i < length; ++i) text += static_cast<char>(area[(i & ~3u) + 3 - (i & 3)]);
        keepLast(mMessages, std::move(text));
    }
    if (!mReplies.empty()) {
        setReplyText(mReplies.front());
        mReplies.pop_front();
    } else if (mResponder) {
        setReplyText(mResponder(request));
    } else if (const auto reply = mJobModel.answer(request.slots[3], request.slots[4])) {
        setReplyText(*reply);
    }
}

void ImageStoreMailbox::setJobSteps(uint32_t steps, uint32_t images) {
    std::lock_guard<std::mutex> g(mLock);
    mJobModel.setSteps(steps);
    mJobModel.setImages(images);
}

void ImageStoreMailbox::failNextJob(int32_t status) {
    std::lock_guard<std::mutex> g(mLock);
    mJobModel.failNextJob(status);
}

std::vector<std::string> ImageStoreMailbox::jobLines() const {
    std::lock_guard<std::mutex> g(mLock);
    return mJobModel.jobs();
}

std::vector<std::string> ImageStoreMailbox::editLines() const {
    std::lock_guard<std::mutex> g(mLock);
    return mJobModel.edits();
}

void ImageStoreMailbox::setRecording(bool on) {
    std::lock_guard<std::mutex> g(mLock);
    mRecording = on;
}

void ImageStoreMailbox::scriptReply(const std::string& text) {
    std::lock_guard<std::mutex> g(mLock);
    mReplies.push_back(text.substr(0, kTextArea));
}

void ImageStoreMailbox::setResponder(Responder responder) {
    std::lock_guard<std::mutex> g(mLock);
    mResponder = std::move(responder);
}

void ImageStoreMailbox::setReply(uint32_t lengthWord, const std::string& text) {
    std::lock_guard<std::mutex> g(mLock);
    writeText(kReplyText, text.substr(0, kSize - kReplyText));
    for (int i = 0; i < 4; ++i) setByte(kReplyLength + i, static_cast<uint8_t>(lengthWord >> (8 * i)));
}

std::vector<std::string> ImageStoreMailbox::messages() const {
    std::lock_guard<std::mutex> g(mLock);
    return {mMessages.begin(), mMessages.end()};
}

std::vector<ImageStoreMailbox::Request> ImageStoreMailbox::requests() const {
    std::lock_guard<std::mutex> g(mLock);
    return {mRequests.begin(), mRequests.end()};
}

uint64_t ImageStoreMailbox::postCount() const {
    std::lock_guard<std::mutex> g(mLock);
    return mPosts;
}

uint64_t ImageStoreMailbox::acknowledgeClears() const {
    std::lock_guard<std::mutex> g(mLock);
    return mAcknowledgeClears;
}

uint32_t ImageStoreMailbox::word(uint32_t offset) const {
    uint32_t v = 0;
    for (int i = 0; i < 4 && offset + i < kSize; ++i) v |= static_cast<uint32_t>(byte(offset + i)) << (8 * i);
    return v;
}

void ImageStoreMailbox::setWord(uint32_t offset, uint32_t value) {
    std::lock_guard<std::mutex> g(mLock);
    for (int i = 0; i < 4 && offset + i < kSize; ++i) setByte(offset + i, static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace sim
