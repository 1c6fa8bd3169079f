// What hands a message to the object tree: in the running program the
// resource manager facade, which the application gives to the objects that
// send messages from below it.
#pragma once

#include <cstdint>

class CFrameMsg;

class CMsgDeliveryIface {
public:
    virtual ~CMsgDeliveryIface() = default;
    virtual uint32_t deliver(CFrameMsg& msg) = 0;
};
