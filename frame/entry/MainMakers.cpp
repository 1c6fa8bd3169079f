// The frame program's side of the frame platform, registered before
// anything runs in every program that links the frame library: the frame
// and its Ravelnet device, and the data of the status pages. The library
// compiles this file into each of them, so that no program or test that
// starts a frame finds the factory empty.
#include "frame/CorvantaFrame.h"
#include "frame/MainPageData.h"
#include "frame/Ravelnet.h"
#include "frame/RavelnetFrameDevice.h"

namespace {
const bool gMainMakersRegistered = [] {
    setFrameMaker(createCorvantaFrame);
    setRavelnetDeviceMaker(makeRavelnetFrameDevice);
    installMainStatusPageData();
    return true;
}();
}  // namespace
