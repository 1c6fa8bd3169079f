// Six texture settings of a background generator: a learn event stores the
// wipe generator's source, mix ratio, length A and stretches into a
// register, a recall event puts them back (each a counted set, so the next
// issue carries it). Registered as the generator identifier's event
// object; the registers are neither saved nor copied.
#pragma once

#include <array>
#include <cstdint>

#include "api/cpi/FrFeature.h"

class BackgroundGen;
class CFrFeatureBkgdWipeGen;
class ResourceMgr;

class CFrFeatureTextureMem : public CFrFeatureXmlBase {
public:
    static constexpr int kNumRegisters = 6;
    static constexpr uint16_t kEIDLearn = 64;
    static constexpr uint16_t kEIDRecall = 65;

    CFrFeatureTextureMem(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, BackgroundGen& owner);
    ~CFrFeatureTextureMem() override;
    CFrFeatureTextureMem(const CFrFeatureTextureMem&) = delete;
    CFrFeatureTextureMem& operator=(const CFrFeatureTextureMem&) = delete;

    // 1 for a set on this identifier, else 0; changes nothing.
    uint16_t setAbs(CPISetData* setData) override;
    // Learn (64): the register in data byte 0; recall (65): in byte 4.
    void enjoyEvent(CpiEventData* eventData) override;

    void learn(int reg);
    void recall(int reg);

    struct CEntry {
        int16_t mSource = 0;
        float mMixRatio = 0.0f;
        int16_t mLengthA = 0;
        int16_t mHStretch = 0;
        int16_t mVMode = 0;
    };
    const CEntry& getRegister(int reg) const { return mRegisters[size_t(reg)]; }

private:
    CFrFeatureBkgdWipeGen& wipe() const;

    ObjMap& mRegistry;
    BackgroundGen& mOwner;
    std::array<CEntry, kNumRegisters> mRegisters{};
};
