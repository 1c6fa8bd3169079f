#include "nv/ListItemsJobs.h"

#include <cmath>
#include <cstdio>

namespace {

// The characters an image name or a job description may hold; the text is
// cut at the first other one.
constexpr char kAllowedNameChars[] = "- _0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

void cutAtDisallowed(std::string& text)
{
    const size_t bad = text.find_first_not_of(kAllowedNameChars);
    if (bad != std::string::npos) {
        text.erase(bad);
    }
}

constexpr int32_t kJobStatusCodes[] = {200, 201, 202, 203, 301, 302, 303, 304,
                                       400, 401, 403, 404, 500, 501, 502, 503};

bool isJobStatus(int32_t code)
{
    for (int32_t known : kJobStatusCodes) {
        if (known == code) {
            return true;
        }
    }
    return false;
}

int32_t clampTo(int32_t value, int32_t low, int32_t high)
{
    // The lower bound first, as the rules read: with high < low the result
    // is high.
    if (value < low) {
        value = low;
    }
    if (value > high) {
        value = high;
    }
    return value;
}

bool readSigned8(CPayloadReader& in, int32_t& value)
{
    uint8_t raw = 0;
    if (!in.read(raw)) {
        return false;
    }
    value = static_cast<int8_t>(raw);
    return true;
}

}  // namespace

CListItemImage::CListItemImage(int32_t videoStandard, int32_t rate) : CListItem(kLIDImageList)
{
    reset();
    mVideoStandard = videoStandard;
    mRate = rate;
    mValueD = videoStandard == 2 ? 0 : 3;
}

void CListItemImage::reset()
{
    mItemNumber = 0;
    mValueB = 0;
    mValueC = 0;
    mValueD = 0;
    mValueE = 0;
    mFlagF = 0;
    mG.fill(0);
    mVideoStandard = -1;
    mRate = 999;
    mName.clear();
}

void CListItemImage::copyFields(const CListItemImage& from)
{
    mItemNumber = from.mItemNumber;
    mValueB = from.mValueB;
    mVideoStandard = from.mVideoStandard;
    mRate = from.mRate;
    mValueC = from.mValueC;
    mValueD = from.mValueD;
    mValueE = from.mValueE;
    mFlagF = from.mFlagF;
    mG = from.mG;
    mName = from.mName;
}

void CListItemImage::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemImage*>(&other)) {
        copyFields(*from);
        normalise();
        touch(true);
    }
}

CListItem* CListItemImage::create() const { return new (std::nothrow) CListItemImage(mVideoStandard, mRate); }

uint32_t CListItemImage::streamDataIn(const uint8_t* source, uint32_t length)
{
    if (length == 0) {
        return 0;
    }
    CPayloadReader in(source, length);
    CListItemImage next;
    bool ok = in.read(next.mItemNumber) && in.readSigned16(next.mValueB) && in.readSigned16(next.mVideoStandard) &&
              in.readSigned16(next.mRate) && in.readSigned16(next.mValueC) && readSigned8(in, next.mValueD) &&
              in.read(next.mValueE) && readSigned8(in, next.mFlagF);
    for (int16_t& g : next.mG) {
        uint16_t raw = 0;
        ok = ok && in.read(raw);
        g = static_cast<int16_t>(raw);
    }
    if (!ok) {
        return 0;
    }
    listitem::readText(in, next.mName);
    copyFields(next);
    normalise();
    touch(true);
    return length - in.remaining();
}

uint32_t CListItemImage::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        return 0;
    }
    putU32(destination, mItemNumber);
    putU16(destination, static_cast<uint16_t>(mValueB));
    putU16(destination, static_cast<uint16_t>(mVideoStandard));
    putU16(destination, static_cast<uint16_t>(mRate));
    putU16(destination, static_cast<uint16_t>(mValueC));
    putU8(destination, static_cast<uint8_t>(mValueD));
    putU8(destination, mValueE);
    putU8(destination, static_cast<uint8_t>(mFlagF));
    for (int16_t g : mG) {
        putU16(destination, static_cast<uint16_t>(g));
    }
    listitem::putText(destination, mName);
    return getStreamSize();
}

void CListItemImage::append(const CListItemImage* other)
{
    if (other == nullptr) {
        return;
    }
    mG[0] = static_cast<int16_t>(clampTo(mG[0] + other->mG[0], INT16_MIN, INT16_MAX));
    normalise();
    touch(false);
}

void CListItemImage::normalise()
{
    if (mValueB < 0 || mValueB > 3) {
        mValueB = 0;
    }
    if (mVideoStandard < 0 || mVideoStandard > 3) {
        mVideoStandard = 2;
    }
    if (mRate != 50 && mRate != 60) {
        mRate = 60;
    }
    if (mValueC < 0 || mValueC > 3) {
        mValueC = 0;
    }
    if (mValueD < 1 || mValueD > 3) {
        mValueD = 0;
    }
    if (mFlagF != 1) {
        mFlagF = 0;
    }
    const int32_t bound = mG[0];
    for (size_t k : {1, 2, 3, 6, 7}) {
        mG[k] = static_cast<int16_t>(clampTo(mG[k], 0, bound));
    }
    for (size_t k : {4, 5}) {
        mG[k] = static_cast<int16_t>(clampTo(mG[k], -bound, bound));
    }
    cutAtDisallowed(mName);
}

bool CListItemImage::isSameAs(const CListItemImage& other) const
{
    return mItemNumber == other.mItemNumber && mValueB == other.mValueB && mVideoStandard == other.mVideoStandard &&
           mRate == other.mRate && mValueC == other.mValueC && mValueD == other.mValueD &&
           mValueE == other.mValueE && mFlagF == other.mFlagF && mG == other.mG;
}

void CEssenceJob::copyFields(const CEssenceJob& from)
{
    mItemNumber = from.mItemNumber;
    mJobKind = from.mJobKind;
    mStatus = from.mStatus;
    mVideoStandard = from.mVideoStandard;
    mRate = from.mRate;
    mBitsD = from.mBitsD;
    mNumberE = from.mNumberE;
    mDescription = from.mDescription;
    mProgress = from.mProgress;
    mNumberH = from.mNumberH;
    mTexts = from.mTexts;
}

void CEssenceJob::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CEssenceJob*>(&other)) {
        copyFields(*from);
        normalise();
        touch(true);
    }
}

uint32_t CEssenceJob::getStreamSize() const
{
    uint32_t size = 34 + listitem::textSize(mDescription);
    for (const std::string& text : mTexts) {
        size += listitem::textSize(text);
    }
    return size;
}

uint32_t CEssenceJob::streamDataIn(const uint8_t* source, uint32_t length)
{
    CPayloadReader in(source, length);
    CEssenceJob next;
    uint32_t itemNumber = 0;
    uint32_t kind = 0;
    uint32_t status = 0;
    uint32_t standard = 0;
    uint32_t rate = 0;
    uint16_t numberE = 0;
    uint32_t progress = 0;
    const bool ok = in.read(itemNumber) && in.read(kind) && in.read(status) && in.read(standard) &&
                    in.read(rate) && in.read(next.mBitsD) && in.read(numberE) &&
                    listitem::readText(in, next.mDescription) && in.read(progress) && in.read(next.mNumberH) &&
                    listitem::readText(in, next.mTexts[0]) && listitem::readText(in, next.mTexts[1]);
    if (!ok) {
        return 0;
    }
    listitem::readText(in, next.mTexts[2]);
    next.mItemNumber = static_cast<int32_t>(itemNumber);
    next.mJobKind = static_cast<int32_t>(kind);
    next.mStatus = static_cast<int32_t>(status);
    next.mVideoStandard = static_cast<int32_t>(standard);
    next.mRate = static_cast<int32_t>(rate);
    next.mNumberE = static_cast<int16_t>(numberE);
    std::memcpy(&next.mProgress, &progress, sizeof progress);
    copyFields(next);
    normalise();
    touch(true);
    return length - in.remaining();
}

uint32_t CEssenceJob::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        std::printf("CEssenceJob::streamDataOut: output buffer too small!\n");
        std::fflush(stdout);
        return 0;
    }
    putU32(destination, static_cast<uint32_t>(mItemNumber));
    putU32(destination, static_cast<uint32_t>(mJobKind));
    putU32(destination, static_cast<uint32_t>(mStatus));
    putU32(destination, static_cast<uint32_t>(mVideoStandard));
    putU32(destination, static_cast<uint32_t>(mRate));
    putU32(destination, mBitsD);
    putU16(destination, static_cast<uint16_t>(mNumberE));
    listitem::putText(destination, mDescription);
    putFloat(destination, mProgress);
    putU32(destination, mNumberH);
    for (const std::string& text : mTexts) {
        listitem::putText(destination, text);
    }
    return getStreamSize();
}

void CEssenceJob::normalise()
{
    if (mItemNumber < 0 || mItemNumber > 9999) {
        mItemNumber = 0;
    }
    if (mJobKind < 1 || mJobKind > 2) {
        mJobKind = 0;
    }
    if (!isJobStatus(mStatus)) {
        mStatus = 0;
    }
    if (mVideoStandard < 0 || mVideoStandard > 3) {
        mVideoStandard = -1;
    }
    if (mRate != 50 && mRate != 60) {
        mRate = 60;
    }
    mBitsD &= 3u;
    if (mNumberE < 0 || mNumberE > 9999) {
        mNumberE = 0;
    }
    if (mDescription.empty()) {
        mDescription = "---";
    }
    cutAtDisallowed(mDescription);
    // A percentage that is not a number from a panel counts as none done.
    if (std::isnan(mProgress) || mProgress < 0.0f) {
        mProgress = 0.0f;
    } else if (mProgress > 100.0f) {
        mProgress = 100.0f;
    }
}

void CFileOpsJob::copyFields(const CFileOpsJob& from)
{
    mFileKind = from.mFileKind;
    mValueB = from.mValueB;
    mValueC = from.mValueC;
    mAction = from.mAction;
    mValueE = from.mValueE;
    mText = from.mText;
    mValueF = from.mValueF;
    mValueG = from.mValueG;
    mValueH = from.mValueH;
    mValueI = from.mValueI;
}

void CFileOpsJob::setText(std::string&& text)
{
    const size_t end = text.find('\0');
    if (end != std::string::npos || text.size() > listitem::kMaxText) {
        text.resize(end < listitem::kMaxText ? end : listitem::kMaxText);
    }
    mText = std::move(text);
}

void CFileOpsJob::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CFileOpsJob*>(&other)) {
        copyFields(*from);
        touch(true);
    }
}

uint32_t CFileOpsJob::streamDataIn(const uint8_t* source, uint32_t length)
{
    CPayloadReader in(source, length);
    CFileOpsJob next;
    if (!in.read(next.mFileKind) || !in.read(next.mValueB) || !in.read(next.mValueC) || !in.read(next.mAction) ||
        !in.read(next.mValueE) || !in.read(next.mValueF) || !in.read(next.mValueG) || !in.read(next.mValueH) ||
        !in.read(next.mValueI)) {
        return 0;
    }
    listitem::readText(in, next.mText);
    copyFields(next);
    touch(true);
    return length - in.remaining();
}

uint32_t CFileOpsJob::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        std::printf("CFileOpsJob::streamDataOut: output buffer too small!\n");
        std::fflush(stdout);
        return 0;
    }
    putU32(destination, mFileKind);
    putU32(destination, mValueB);
    putU32(destination, mValueC);
    putU32(destination, mAction);
    putU32(destination, mValueE);
    putU32(destination, mValueF);
    putU16(destination, mValueG);
    putU16(destination, mValueH);
    putU32(destination, mValueI);
    listitem::putText(destination, mText);
    return getStreamSize();
}
