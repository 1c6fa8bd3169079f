// Change notification: a sub-feature or parameter whose changes its owner
// follows tells its listeners, in the order they were added.
#pragma once

#include <algorithm>
#include <vector>

class CChangeListener {
public:
    virtual ~CChangeListener() = default;
    virtual void changed() = 0;
};

class CChangeNotifier {
public:
    // Whether a listener added again is appended again (and then told once
    // per add) or kept once.
    enum eRepeats { kOnce, kEach };
    explicit CChangeNotifier(eRepeats repeats = kOnce) : mRepeats(repeats) {}

    // Added at start-up.
    void addListener(CChangeListener* listener)
    {
        if (listener == nullptr) return;
        if (mRepeats == kOnce && std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end()) return;
        mListeners.push_back(listener);
    }
    void clearListeners() { mListeners.clear(); }
    void notifyListeners() const
    {
        for (CChangeListener* listener : mListeners) {
            listener->changed();
        }
    }
    std::size_t listenerCount() const { return mListeners.size(); }

private:
    eRepeats mRepeats;
    std::vector<CChangeListener*> mListeners;
};
