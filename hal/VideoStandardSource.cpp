#include "hal/VideoStandardSource.h"

#include <atomic>

namespace {
std::atomic<IVideoStandardSource*> gSource{nullptr};
}

void IVideoStandardSource::install(IVideoStandardSource* source) { gSource.store(source); }

uint32_t IVideoStandardSource::currentStandard()
{
    IVideoStandardSource* source = gSource.load();
    return source ? source->getStandard() : 2;
}

bool IVideoStandardSource::currentFieldBit()
{
    IVideoStandardSource* source = gSource.load();
    return source && source->isFieldBitSet();
}

uint32_t IVideoStandardSource::currentFrameRate()
{
    IVideoStandardSource* source = gSource.load();
    return source ? source->getFrameRate() : 60;
}
