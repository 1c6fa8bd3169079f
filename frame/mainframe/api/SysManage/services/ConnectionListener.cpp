/*
 * Keeps the list of connection listeners and calls them in turn when a CPID is opened or closed.
 * Adding, removing, counting and both walks run under the one mutex handed in at construction, so
 * a change from another thread waits until a running walk has ended.
 */
#include "frame/mainframe/api/SysManage/services/ConnectionListener.h"

#include <algorithm>

bool CConnectionListenerRegistry::addConnectionListener(CConnectionListener* listener) {
    if (!listener) return false;
    CSyncGuard guard(mMutex, INFINITE);
    // The duplicate check and the push share one lock, so two threads adding the same listener
    // cannot both get past the check.
    if (std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end()) return false;
    mListeners.push_back(listener);
    return true;
}

bool CConnectionListenerRegistry::removeConnectionListener(CConnectionListener* listener) {
    CSyncGuard guard(mMutex, INFINITE);
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it == mListeners.end()) return false;
    mListeners.erase(it);
    return true;
}

// By index: a listener may add or remove listeners from inside its call
// (the mutex is recursive), which would invalidate an iterator.
void CConnectionListenerRegistry::notifyConnectionOpened(uint16_t cpid) {
    CSyncGuard guard(mMutex, INFINITE);
    for (size_t i = 0; i < mListeners.size(); ++i) mListeners[i]->connectionOpened(cpid);
}

void CConnectionListenerRegistry::notifyConnectionClosed(uint16_t cpid) {
    CSyncGuard guard(mMutex, INFINITE);
    for (size_t i = 0; i < mListeners.size(); ++i) mListeners[i]->connectionClosed(cpid);
}

size_t CConnectionListenerRegistry::getCount() {
    CSyncGuard guard(mMutex, INFINITE);
    return mListeners.size();
}
