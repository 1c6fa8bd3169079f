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
    // Added at start-up; a listener already present is not added again.
    void addListener(CChangeListener* listener)
    {
        if (listener != nullptr && std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end()) {
            mListeners.push_back(listener);
        }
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
    std::vector<CChangeListener*> mListeners;
};
