// The TCP client socket under the router protocol: connect to the router,
// blocking sends and receives, close, and the socket error texts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class RouterComm {
public:
    RouterComm() = default;
    ~RouterComm();

    // A socket is created and held whether or not the connection succeeds;
    // only close releases it.
    bool connect(const char* address, uint16_t port);
    // Bytes sent or received (0 when the peer closed), -1 on an error, 0
    // when no socket is held.
    int32_t send(const char* bytes, int32_t length);
    int32_t receive(char* buffer, int32_t capacity);
    // Shuts the socket down both ways, which wakes a send or receive under
    // way on another thread, waits for them to leave it and only then
    // closes the handle: a descriptor number that the host hands out again
    // never reaches a call meant for this socket.
    void close();

    bool hasSocket() const;
    void setVerboseErrors(bool on) { mVerbose.store(on, std::memory_order_relaxed); }
    bool isVerboseErrors() const { return mVerbose.load(std::memory_order_relaxed); }

    enum class Operation { Connect, Send, Receive };
    // The text for a socket error code of an operation; a code the
    // operation does not list gets "Unknown socket error <code>." (with the
    // operation's trailing blank).
    static const char* errorText(Operation op, int code, char* spare, size_t spareSize);

    RouterComm(const RouterComm&) = delete;
    RouterComm& operator=(const RouterComm&) = delete;

private:
    // Takes the handle for one call; false when none is held or it is
    // closing.
    bool acquire(uint32_t& handle);
    void releaseUse();

    mutable std::mutex mMutex;
    std::condition_variable mIdle;
    uint32_t mHandle = 0;
    bool mHeld = false;
    bool mClosing = false;
    int mUsers = 0;
    std::atomic<bool> mVerbose{false};
};
