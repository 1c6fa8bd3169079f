// The channel interface that network connections share with the serial
// ports: open, read, write, close and reopen.
#pragma once

class CCommChannel {
public:
    virtual ~CCommChannel() = default;
    virtual int open() = 0;
    virtual int read(void* buffer, int length) = 0;
    virtual int write(const void* buffer, int length) = 0;
    virtual int close() = 0;
    virtual int reopen() = 0;

    CCommChannel(const CCommChannel&) = delete;
    CCommChannel& operator=(const CCommChannel&) = delete;

protected:
    CCommChannel() = default;
};
