#include "hal/VideoStandardSource.h"

#include <atomic>

#include "platform/settings.h"

namespace {
std::atomic<IVideoStandardSource*> gSource{nullptr};
// Raised with every installation: a source made where the last one was
// has its address, not its answers.
std::atomic<unsigned long> gInstalls{0};

// A field scope's answers on its thread, each kept once asked.
struct SFieldAnswers {
    int depth = 0;
    unsigned long installs = 0;
    unsigned long generation = 0;
    bool haveStandard = false, haveFieldBit = false, haveFrameRate = false;
    uint32_t standard = 2;
    bool fieldBit = false;
    uint32_t frameRate = 60;

    void forget()
    {
        haveStandard = haveFieldBit = haveFrameRate = false;
    }
    // The answers to keep for this source now; null outside a scope.
    SFieldAnswers* current()
    {
        if (depth == 0) return nullptr;
        const unsigned long i = gInstalls.load(), g = platform::settings::generation();
        if (i != installs || g != generation) {
            forget();
            installs = i;
            generation = g;
        }
        return this;
    }
};
thread_local SFieldAnswers tAnswers;

}  // namespace

void IVideoStandardSource::install(IVideoStandardSource* source)
{
    gSource.store(source);
    gInstalls.fetch_add(1);
}

uint32_t IVideoStandardSource::currentStandard()
{
    IVideoStandardSource* source = gSource.load();
    if (!source) return 2;
    SFieldAnswers* a = tAnswers.current();
    if (!a) return source->getStandard();
    if (!a->haveStandard) {
        a->standard = source->getStandard();
        a->haveStandard = true;
    }
    return a->standard;
}

bool IVideoStandardSource::currentFieldBit()
{
    IVideoStandardSource* source = gSource.load();
    if (!source) return false;
    SFieldAnswers* a = tAnswers.current();
    if (!a) return source->isFieldBitSet();
    if (!a->haveFieldBit) {
        a->fieldBit = source->isFieldBitSet();
        a->haveFieldBit = true;
    }
    return a->fieldBit;
}

uint32_t IVideoStandardSource::currentFrameRate()
{
    IVideoStandardSource* source = gSource.load();
    if (!source) return 60;
    SFieldAnswers* a = tAnswers.current();
    if (!a) return source->getFrameRate();
    if (!a->haveFrameRate) {
        a->frameRate = source->getFrameRate();
        a->haveFrameRate = true;
    }
    return a->frameRate;
}

IVideoStandardSource::FieldScope::FieldScope()
{
    if (tAnswers.depth++ == 0) tAnswers.forget();
}

IVideoStandardSource::FieldScope::~FieldScope()
{
    if (--tAnswers.depth == 0) tAnswers.forget();
}
