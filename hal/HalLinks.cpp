#include "hal/HalLinks.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<hallinks::ImageTransfer> gImageTransfer{nullptr};
std::atomic<IHalBoardLinks*> gBoardLinks{nullptr};
std::atomic<IHalServiceFactory*> gServiceFactory{nullptr};
}  // namespace

namespace hallinks {

void setBoardLinks(IHalBoardLinks* links) { gBoardLinks.store(links, std::memory_order_release); }
IHalBoardLinks* boardLinks() { return gBoardLinks.load(std::memory_order_acquire); }
void setServiceFactory(IHalServiceFactory* factory) { gServiceFactory.store(factory, std::memory_order_release); }
IHalServiceFactory* serviceFactory() { return gServiceFactory.load(std::memory_order_acquire); }
void setImageTransfer(ImageTransfer transfer) { gImageTransfer.store(transfer, std::memory_order_release); }
ImageTransfer imageTransfer() { return gImageTransfer.load(std::memory_order_acquire); }

void transferTimingLine(int& index, char* buffer, size_t size) {
    const char* text = index == 0 ? "Image Transfer: timings not gathered\n" : "";
    index = index == 0 ? 1 : -1;
    if (buffer && size) std::snprintf(buffer, size, "%s", text);
}

}  // namespace hallinks
