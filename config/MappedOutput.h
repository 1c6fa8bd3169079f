// One of the 54 mapped outputs of the system configuration: what it shows
// (a source, an aux bus, the preview, one side of an aux bus pair), for
// which suite, and the output's name, timing and shaping. Its parameters
// live in the configuration's registry, so panels set and query them; the
// sets of what the output shows come to the output itself, which reports
// each change so that the routing is built again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class ObjMap;

class CMappedOutput : public CFrFeatureXmlBase {
public:
    static constexpr uint16_t kNumOutputs = 54;
    // Outputs from here on are the image-store outputs: read-only.
    static constexpr uint16_t kFirstReadOnlyOutput = 49;
    enum eOutputOrigin : int16_t { kOutputSource = 0, kOutputAuxBus = 1, kOutputPreview = 2, kOutputAuxBusPair = 3 };
    enum eOutputShapingMethod : int16_t { kOutputShapingFromSource = 2 };

    // The members at their defaults, without the side-A-of-pair parameter.
    CMappedOutput(const CDeviceID& did, ObjMap& registry, uint16_t output);
    ~CMappedOutput() override;
    CMappedOutput(const CMappedOutput&) = delete;
    CMappedOutput& operator=(const CMappedOutput&) = delete;

    virtual void registerParams();
    virtual void unregisterParams();
    // Makes the side-A-of-pair parameter and applies the factory mapping
    // and name of output n as current values (the defaults stay).
    virtual void setupOutput(uint16_t output);

    uint16_t getOutputNumber() const { return mOutput; }
    bool isOutputReadOnly() const { return mReadOnly; }
    int16_t getOutputOrigin() const { return mOrigin.get(); }
    // Origin 0 the source, 1 the aux bus, 3 the aux bus pair; else 0.
    int32_t getOriginValue() const;
    // Origin 1 its side A flag, 3 its side-A-of-pair flag (true while that
    // parameter is absent); else true.
    bool isSideA() const;
    uint16_t getOriginSuite() const { return mOriginSuite.get(); }
    std::string getOutputName() const { return mOutputName.get(); }
    CParamString& getNameParam() { return mOutputName; }

    // The program's own changes (no message, no rename); each counts.
    void setOutputOrigin(int16_t origin) { mOrigin.set(origin); changed(); }
    void setOutputSource(uint16_t source) { mSource.set(source); changed(); }
    void setOutputAuxBus(int16_t auxBus) { mAuxBus.set(auxBus); changed(); }
    void setOutputAuxBusPair(int16_t auxBus) { mAuxBusPair.set(auxBus); changed(); }
    void setOutputIsSideA(bool sideA) { mSideA.set(sideA); changed(); }
    void setOutputIsSideAOfPair(bool sideA) { if (mSideAOfPair) mSideAOfPair->set(sideA); changed(); }
    void setOutputOriginSuite(uint16_t suite) { mOriginSuite.set(suite); changed(); }

    // The set operations of what the output shows; each reports the change,
    // a refused one too.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;

    // A source of 201 or more names the output after its alias in the
    // origin suite's profile.
    void refreshNameFromSource();
    // Routing changed, then the configuration refreshes what depends on
    // the output.
    void notifyOutputChanged();

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // Counts every change of any mapped output, so that indexes built from
    // them know when to build again.
    static uint32_t getGeneration() { return sGeneration.load(std::memory_order_acquire); }

private:
    enum class SetKind { Abs, Rel, Detent, Default, Toggle };
    uint16_t applySet(CPISetData* setData, SetKind kind);
    static void changed() { sGeneration.fetch_add(1, std::memory_order_acq_rel); }
    inline static std::atomic<uint32_t> sGeneration{0};

    ObjMap& mRegistry;
    bool mRegistered = false;
    uint16_t mOutput;
    bool mReadOnly;
    CParamState mOrigin;
    CParamBool mSideA;
    std::unique_ptr<CParamBool> mSideAOfPair;
    CParamUInt16 mSource;
    CParamState mAuxBus;
    CParamState mAuxBusPair;
    CParamUInt16 mOriginSuite;
    CParamBool mAutoTiming;
    CParamState mShapingMethod;
    CParamString mOutputName;
};

// Output n built, set up and registered; null when it cannot be made.
CMappedOutput* createMappedOutput(const CDeviceID& did, ObjMap& registry, uint16_t output);
