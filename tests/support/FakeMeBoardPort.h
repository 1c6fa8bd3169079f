// A stand-in for the boards behind the M/E register-block sets: windows of
// plain words per (service, key) and status words the test sets, every
// unset status reading the invalid code 0x1001. Installed for its life.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "hal/MeRegisterBlock.h"

class FakeMeBoardPort : public IMeBoardPort {
public:
    static constexpr uint16_t kInvalid = 0x1001;

    explicit FakeMeBoardPort(uint16_t windowWords = 256) : mWindowWords(windowWords)
    {
        mPrevious = CMeRegisterBlock::getBoardPort();
        CMeRegisterBlock::setBoardPort(this);
    }
    ~FakeMeBoardPort() override { CMeRegisterBlock::setBoardPort(mPrevious); }

    void* openWindow(int service, uint16_t key, uint16_t*& words, uint16_t& count) override
    {
        std::lock_guard<std::mutex> g(mLock);
        std::vector<uint16_t>& w = mWindows[{service, key}];
        if (w.empty()) w.assign(mWindowWords, 0);
        words = w.data();
        count = static_cast<uint16_t>(w.size());
        ++mOpen;
        return &w;
    }
    void closeWindow(void*) override
    {
        std::lock_guard<std::mutex> g(mLock);
        --mOpen;
    }
    uint16_t readStatus(EStatusObject object, int board, int n) override
    {
        std::lock_guard<std::mutex> g(mLock);
        auto it = mStatus.find({object, board, n});
        return it == mStatus.end() ? kInvalid : it->second;
    }

    // The format-conversion objects: a scaler channel's status (bit and
    // code), a set-definition channel's line status; the modes and pairs
    // they are told, in order, and how often a scaler code was read.
    bool readScalerStatusBit(int board, int channel) override
    {
        std::lock_guard<std::mutex> g(mLock);
        auto it = mScalerStatus.find({board, channel});
        return it != mScalerStatus.end() && it->second.first;
    }
    uint16_t readScalerStatusValue(int board, int channel) override
    {
        std::lock_guard<std::mutex> g(mLock);
        ++mScalerValueReads[{board, channel}];
        auto it = mScalerStatus.find({board, channel});
        return it == mScalerStatus.end() ? 0 : it->second.second;
    }
    uint16_t readSetDefLineStatus(int board, int channel) override
    {
        std::lock_guard<std::mutex> g(mLock);
        auto it = mLineStatus.find({board, channel});
        return it == mLineStatus.end() ? 0 : it->second;
    }
    void setScalerMode(int board, int format) override
    {
        std::lock_guard<std::mutex> g(mLock);
        scalerModes.push_back({board, format});
    }
    void setSetDefMode(int board, int standard) override
    {
        std::lock_guard<std::mutex> g(mLock);
        setDefModes.push_back({board, standard});
    }
    void setSetDefPair(int board, uint16_t a, uint16_t b) override
    {
        std::lock_guard<std::mutex> g(mLock);
        setDefPairs.push_back({board, a, b});
    }
    void setScalerStatus(int board, int channel, bool bit, uint16_t code)
    {
        std::lock_guard<std::mutex> g(mLock);
        mScalerStatus[{board, channel}] = {bit, code};
    }
    void setLineStatus(int board, int channel, uint16_t code)
    {
        std::lock_guard<std::mutex> g(mLock);
        mLineStatus[{board, channel}] = code;
    }
    int scalerValueReads(int board, int channel)
    {
        std::lock_guard<std::mutex> g(mLock);
        return mScalerValueReads[{board, channel}];
    }
    // Read by the test after the field routine has returned.
    std::vector<std::pair<int, int>> scalerModes;
    std::vector<std::pair<int, int>> setDefModes;
    std::vector<std::tuple<int, uint16_t, uint16_t>> setDefPairs;

    void setStatus(EStatusObject object, int board, int n, uint16_t word)
    {
        std::lock_guard<std::mutex> g(mLock);
        mStatus[{object, board, n}] = word;
    }
    // The window's words (empty when it was never opened).
    std::vector<uint16_t> window(int service, uint16_t key)
    {
        std::lock_guard<std::mutex> g(mLock);
        auto it = mWindows.find({service, key});
        return it == mWindows.end() ? std::vector<uint16_t>{} : it->second;
    }
    void clearWindows()
    {
        std::lock_guard<std::mutex> g(mLock);
        for (auto& w : mWindows) std::fill(w.second.begin(), w.second.end(), 0);
    }
    int openCount()
    {
        std::lock_guard<std::mutex> g(mLock);
        return mOpen;
    }

private:
    IMeBoardPort* mPrevious;
    uint16_t mWindowWords;
    std::mutex mLock;
    std::map<std::pair<int, uint16_t>, std::vector<uint16_t>> mWindows;
    std::map<std::tuple<int, int, int>, uint16_t> mStatus;
    int mOpen = 0;
    std::map<std::pair<int, int>, std::pair<bool, uint16_t>> mScalerStatus;
    std::map<std::pair<int, int>, uint16_t> mLineStatus;
    std::map<std::pair<int, int>, int> mScalerValueReads;
};
