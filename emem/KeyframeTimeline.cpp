#include "emem/KeyframeTimeline.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "emem/EMemSublevel.h"
#include "emem/EMemTimeKey.h"
#include "platform/rtos.h"

CKeyframeTimeline::CKeyframeTimeline(CEMemSublevel* sublevel)
    : mSublevel(sublevel), mMutex(false, nullptr), mRegisters(kRegCount)
{
}

int64_t CKeyframeTimeline::wholeMs(float time) { return eMemWholeMs(time); }

CKeyframeTimeline::List* CKeyframeTimeline::listOf(const CEMemReg& reg)
{
    return reg.holdsValues() ? &mRegisters[reg.mRegister] : nullptr;
}

const CKeyframeTimeline::List* CKeyframeTimeline::listOf(const CEMemReg& reg) const
{
    return reg.holdsValues() ? &mRegisters[reg.mRegister] : nullptr;
}

CEMemPageStore* CKeyframeTimeline::store() const
{
    return mSublevel != nullptr ? &mSublevel->getPages() : nullptr;
}

void CKeyframeTimeline::clearRegister(const CEMemReg& reg)
{
    CSyncGuard guard(mMutex, INFINITE);
    if (List* list = listOf(reg)) {
        list->clear();
        if (CEMemPageStore* pages = store(); pages != nullptr && reg.mRegister != kRegWorkingBuffer) {
            pages->holder(reg.mRegister).clearPages();
        }
    }
}

void CKeyframeTimeline::fillNeighboursOf(const List& list, size_t index, uint16_t reg, CEMemLearnRequest& op) const
{
    const auto refAt = [&](long i) {
        return i >= 0 && size_t(i) < list.size() ? CEMemReg{reg, list[size_t(i)].mPage} : gEMemRegNone;
    };
    // Adjust values of keyframe i from its neighbours' times, a missing one
    // mirrored about it; 1 with no neighbour at all.
    const auto adjust = [&](long i, float& in, float& out) {
        in = out = 1.0f;
        if (i < 0 || size_t(i) >= list.size() || list.size() < 2) {
            return;
        }
        const float t = list[size_t(i)].mTime;
        const bool hasPrev = i > 0;
        const bool hasNext = size_t(i) + 1 < list.size();
        const float next = hasNext ? list[size_t(i) + 1].mTime : 2.0f * t - list[size_t(i) - 1].mTime;
        const float prev = hasPrev ? list[size_t(i) - 1].mTime : 2.0f * t - next;
        const float span = next - prev;
        if (span != 0.0f) {
            in = 2.0f * (t - prev) / span;
            out = 2.0f * (next - t) / span;
        }
    };
    const long k = long(index);
    op.mPrev2 = refAt(k - 2);
    op.mPrev = refAt(k - 1);
    op.mRegister = refAt(k);
    op.mRegister2 = refAt(k + 1);
    op.mNext2 = refAt(k + 2);
    adjust(k - 1, op.mPrevIn, op.mPrevOut);
    adjust(k, op.mRegIn, op.mRegOut);
    adjust(k + 1, op.mReg2In, op.mReg2Out);
    op.mAdjustValid = 1;
}

int CKeyframeTimeline::addKeyframe(CEMemLearnRequest& op, float time, uint32_t mode, float shift, float,
                                   float scaler)
{
    CSyncGuard guard(mMutex, INFINITE);
    List* list = listOf(op.mRegister);
    if (list == nullptr || list->size() >= kMaxKeyframes) {
        return -1;
    }
    const int64_t ms = wholeMs(time);
    if (std::any_of(list->begin(), list->end(), [ms](const CKeyframe& k) { return wholeMs(k.mTime) == ms; })) {
        std::cout << "Attempted to add a keyframe where one already exists!" << std::endl;
        return -1;
    }
    if (shift != 0.0f) {
        for (CKeyframe& k : *list) {
            if (wholeMs(k.mTime) >= ms) {
                k.mTime += shift;
                k.mUnscaledTime = scaler != 0.0f ? k.mTime / scaler : k.mTime;
            }
        }
    }
    CKeyframe keyframe;
    keyframe.mTime = time;
    keyframe.mUnscaledTime = scaler != 0.0f ? time / scaler : time;
    keyframe.mPause = mode == 2;
    const auto at = std::upper_bound(list->begin(), list->end(), time,
                                     [](float t, const CKeyframe& k) { return t < k.mTime; });
    const size_t index = size_t(at - list->begin());
    const uint16_t reg = op.mRegister.mRegister;
    // A keyframe's page is its place in the register's page list: the new
    // page goes in at the keyframe's position, later ones move up.
    keyframe.mPage = static_cast<uint16_t>(index);
    for (CKeyframe& k : *list) {
        k.mPage = k.mPage >= index ? uint16_t(k.mPage + 1) : k.mPage;
    }
    list->insert(list->begin() + long(index), keyframe);
    if (CEMemPageStore* pages = store()) {
        pages->holder(reg).addPage(CEMemReg{reg, keyframe.mPage}, pages->getPage(gEMemRegWorkingBuffer));
    }
    op.mMode = list->size() == 1 ? 3 : index == 0 ? 1 : index + 1 == list->size() ? 2 : 0;
    fillNeighboursOf(*list, index, reg, op);
    return 0;
}

bool CKeyframeTimeline::fillNeighbours(CEMemLearnRequest& op, float time) const
{
    CSyncGuard guard(mMutex, INFINITE);
    const List* list = listOf(op.mRegister);
    if (list == nullptr) {
        return false;
    }
    const int64_t ms = wholeMs(time);
    for (size_t i = 0; i < list->size(); ++i) {
        if (wholeMs((*list)[i].mTime) == ms) {
            fillNeighboursOf(*list, i, op.mRegister.mRegister, op);
            return true;
        }
    }
    return false;
}

int CKeyframeTimeline::deleteKeyframeAt(CEMemLearnRequest& op, float time)
{
    CSyncGuard guard(mMutex, INFINITE);
    List* list = listOf(op.mRegister);
    if (list == nullptr) {
        return -1;
    }
    const int64_t ms = wholeMs(time);
    const auto found =
        std::find_if(list->begin(), list->end(), [ms](const CKeyframe& k) { return wholeMs(k.mTime) == ms; });
    if (found == list->end()) {
        return -1;
    }
    const size_t index = size_t(found - list->begin());
    const uint16_t reg = op.mRegister.mRegister;
    const uint16_t page = found->mPage;
    list->erase(found);
    for (CKeyframe& k : *list) {
        k.mPage = k.mPage > page ? uint16_t(k.mPage - 1) : k.mPage;
    }
    if (CEMemPageStore* pages = store()) {
        pages->holder(reg).removePage(CEMemReg{reg, page});
    }
    if (list->empty()) {
        op.mMode = 0;
        return 0;
    }
    // The keyframe that took the deleted one's place.
    const size_t left = std::min(index, list->size() - 1);
    op.mMode = list->size() == 1 ? 3 : left == 0 ? 1 : left + 1 == list->size() ? 2 : 0;
    fillNeighboursOf(*list, left, reg, op);
    return 0;
}

int CKeyframeTimeline::modifyKeyframe(CEMemLearnRequest& op, float time, uint32_t mode)
{
    CSyncGuard guard(mMutex, INFINITE);
    List* list = listOf(op.mRegister);
    if (list == nullptr) {
        return -1;
    }
    const int64_t ms = wholeMs(time);
    for (size_t i = 0; i < list->size(); ++i) {
        if (wholeMs((*list)[i].mTime) == ms) {
            (*list)[i].mPause = mode == 2;
            fillNeighboursOf(*list, i, op.mRegister.mRegister, op);
            return 0;
        }
    }
    return -1;
}

void CKeyframeTimeline::selectRegister(const CEMemReg& reg)
{
    CSyncGuard guard(mMutex, INFINITE);
    mSelected = CEMemReg{reg.mRegister, 0};
}

CEMemReg CKeyframeTimeline::getSelectedRegister() const
{
    CSyncGuard guard(mMutex, INFINITE);
    return mSelected;
}

CEMemReg CKeyframeTimeline::getCurrentKeyframeRegister() const
{
    CSyncGuard guard(mMutex, INFINITE);
    const List* list = listOf(mSelected);
    if (list == nullptr || list->empty()) {
        return CEMemReg{0, 0};
    }
    return CEMemReg{mSelected.mRegister, list->front().mPage};
}

bool CKeyframeTimeline::findKeyframe(const CEMemReg& reg, uint32_t number, CKeyframe& out) const
{
    CSyncGuard guard(mMutex, INFINITE);
    const List* list = listOf(reg);
    if (list == nullptr || number == 0 || number > list->size()) {
        return false;
    }
    out = (*list)[number - 1];
    return true;
}

void CKeyframeTimeline::shiftKeyframes(float time, float delta, float scaler)
{
    CSyncGuard guard(mMutex, INFINITE);
    List* list = listOf(mSelected);
    if (list == nullptr) {
        return;
    }
    const int64_t ms = wholeMs(time);
    for (CKeyframe& k : *list) {
        if (wholeMs(k.mTime) >= ms) {
            k.mTime += delta;
            if (scaler != 0.0f) {
                k.mUnscaledTime = k.mTime / scaler;
            }
        }
    }
    std::stable_sort(list->begin(), list->end(),
                     [](const CKeyframe& a, const CKeyframe& b) { return a.mTime < b.mTime; });
}

int CKeyframeTimeline::moveCurrentKeyframe(float time, bool relative, float scaler)
{
    float from = 0.0f;
    float shift = 0.0f;
    {
        CSyncGuard guard(mMutex, INFINITE);
        const List* list = listOf(mSelected);
        if (list == nullptr || list->empty()) {
            return -1;
        }
        from = list->front().mTime;
        shift = relative ? time : time - from;
        if (wholeMs(from + shift) < 0) {
            shift = -from;
        }
    }
    shiftKeyframes(from, shift, scaler);
    return 0;
}

void CKeyframeTimeline::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    CSyncGuard guard(mMutex, INFINITE);
    const List* source = listOf(from);
    List* target = listOf(to);
    if (source != nullptr && target != nullptr && source != target) {
        *target = *source;
        if (CEMemPageStore* pages = store()) {
            pages->mirrorPages(from, to);
        }
    }
}

int CKeyframeTimeline::keyframeCount(const CEMemReg& reg) const
{
    CSyncGuard guard(mMutex, INFINITE);
    const List* list = listOf(reg);
    return list != nullptr ? int(list->size()) : -1;
}

bool CKeyframeTimeline::isEmpty() const
{
    return isRegisterEmpty(getSelectedRegister());
}

bool CKeyframeTimeline::isRegisterEmpty(const CEMemReg& reg) const
{
    return keyframeCount(reg) <= 0;
}

void CKeyframeTimeline::listKeyframes(const CEMemReg& reg, std::vector<CEMemReg>& list) const
{
    CSyncGuard guard(mMutex, INFINITE);
    if (const List* keyframes = listOf(reg)) {
        for (const CKeyframe& k : *keyframes) {
            list.push_back(CEMemReg{reg.mRegister, k.mPage});
        }
    }
}

void CKeyframeTimeline::getInterpolation(CEMemRecallRequest& request) const
{
    CSyncGuard guard(mMutex, INFINITE);
    const List* list = listOf(mSelected);
    if (list == nullptr || list->empty()) {
        request.mLeave = true;
        request.mSource = mSelected;
        request.mTarget = mSelected;
        return;
    }
    request.mLeave = false;
    const float time = request.mEffectTime;
    size_t from = 0;
    while (from + 1 < list->size() && (*list)[from + 1].mTime <= time) {
        ++from;
    }
    const size_t to = from + 1 < list->size() && (*list)[from].mTime <= time ? from + 1 : from;
    const CKeyframe& a = (*list)[from];
    const CKeyframe& b = (*list)[to];
    request.mSource = CEMemReg{mSelected.mRegister, a.mPage};
    request.mTarget = CEMemReg{mSelected.mRegister, b.mPage};
    float t = b.mTime != a.mTime ? (time - a.mTime) / (b.mTime - a.mTime) : 0.0f;
    t = std::min(1.0f, std::max(0.0f, t));
    request.keyframeWeights(t);
}
