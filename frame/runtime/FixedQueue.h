// A first-in first-out queue of at most N values in place: it never
// allocates, and it does not lock (its owner does).
#pragma once

template <class T, int N>
class CFixedQueue {
public:
    static constexpr int kCapacity = N;

    // False, and the value dropped, when the queue is full.
    bool push(const T& value) {
        if (mCount == N) return false;
        mValues[(mHead + mCount) % N] = value;
        ++mCount;
        return true;
    }
    // The oldest value; false when none waits.
    bool pop(T& value) {
        if (mCount == 0) return false;
        value = mValues[mHead];
        mHead = (mHead + 1) % N;
        --mCount;
        return true;
    }
    int size() const { return mCount; }

private:
    T mValues[N] = {};
    int mHead = 0;
    int mCount = 0;
};
