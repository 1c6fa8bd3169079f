// What the HAL is handed before one exists: the frame's boards as it reaches
// them, the factory of its services and the field's image transfer. The
// hardware side installs them when the chassis is made; a program that runs
// no HAL (the update program) links these and none of the HAL.
#pragma once

#include <cstddef>
#include <cstdint>

class IHalServiceFactory;

// What the HAL reaches of the frame's boards, installed by the hardware side
// at start-up. Without it the HAL answers the CPU board's fixed interrupt
// block and reaches no DMA and no transfer callback, and takes every format
// as progressive.
class IHalBoardLinks {
public:
    virtual ~IHalBoardLinks() = default;
    // The CPU board's interrupt register block; 0 when it cannot be found.
    virtual uint32_t interruptRegisterBlock() = 0;
    // The image-transfer DMA's completion routine and its interrupt source
    // (4 or 5); false when there is no DMA control.
    virtual bool dmaCompletion(void (*&routine)(), int& source) = 0;
    // False when the transfer callback is refused.
    virtual bool setTransferCallback(void (*callback)(void*), void* context) = 0;
    // The video-standard table's answer whether field 1 is current.
    virtual bool isFieldOne() = 0;
    // Whether the CPU board's boot switch selects the function.
    virtual bool bootSwitchFcnSelected(int selector) = 0;
};

namespace hallinks {

void setBoardLinks(IHalBoardLinks* links);
IHalBoardLinks* boardLinks();
// The factory of the services each HAL makes when it is constructed (null:
// a HAL without the hardware side, which makes none).
void setServiceFactory(IHalServiceFactory* factory);
IHalServiceFactory* serviceFactory();
// The transfer of a phase's images to the boards (none: nothing is
// transferred).
using ImageTransfer = void (*)(uint32_t phase);
void setImageTransfer(ImageTransfer transfer);
ImageTransfer imageTransfer();
// The image transfers' timing lines, from index 0; index becomes -1 after
// the last.
void transferTimingLine(int& index, char* buffer, size_t size);

}  // namespace hallinks
