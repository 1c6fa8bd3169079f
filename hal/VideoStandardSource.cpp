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

    void forget() { haveStandard = haveFieldBit = haveFrameRate = false; }
    // The answers that still hold; null outside a scope.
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

namespace {

// The source's answer to a question, kept for the field scope when one is
// open; `none` without a source.
template <class T>
T answer(T (IVideoStandardSource::*ask)(), bool SFieldAnswers::*have, T SFieldAnswers::*kept, T none)
{
    IVideoStandardSource* source = gSource.load();
    if (!source) return none;
    SFieldAnswers* a = tAnswers.current();
    if (!a) return (source->*ask)();
    if (!(a->*have)) {
        a->*kept = (source->*ask)();
        a->*have = true;
    }
    return a->*kept;
}

}  // namespace

uint32_t IVideoStandardSource::currentStandard()
{
    return answer(&IVideoStandardSource::getStandard, &SFieldAnswers::haveStandard, &SFieldAnswers::standard, 2u);
}

bool IVideoStandardSource::currentFieldBit()
{
    return answer(&IVideoStandardSource::isFieldBitSet, &SFieldAnswers::haveFieldBit, &SFieldAnswers::fieldBit, false);
}

uint32_t IVideoStandardSource::currentFrameRate()
{
    return answer(&IVideoStandardSource::getFrameRate, &SFieldAnswers::haveFrameRate, &SFieldAnswers::frameRate, 60u);
}

IVideoStandardSource::FieldScope::FieldScope()
{
    if (tAnswers.depth++ == 0) tAnswers.forget();
}

IVideoStandardSource::FieldScope::~FieldScope()
{
    if (--tAnswers.depth == 0) tAnswers.forget();
}
