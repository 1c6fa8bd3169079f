// One aux bus of a suite (0 to 45): an output bus with a fill (video) and a
// second output (its key, or a second video). It registers its parameters in
// the registry of its owner (the suite's aux bus group), keeps the front and
// back fill lists that pair each fill source with its key source, and saves
// them under the owner's element.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "features/me/XptBus.h"
#include "suite/BusLinking.h"

class CFrFeatureAuxVVKBus : public CFrFeatureBase, public CXptBus {
public:
    static constexpr int kNumFillSources = 250;
    // Bus number of an identifier that is no aux bus kind.
    static constexpr uint32_t kOtherBusNumber = 49;
    // Op type 22: the fill-list follow (change tracking) switch.
    static constexpr uint32_t kOpTypeFillListFollow = 22;

    // registry: the owner's; the bus registers into it and answers it as its
    // own. videoKeyDefault: kPIDAuxBusIsVideoKey's default.
    CFrFeatureAuxVVKBus(CDeviceID did, const CFrameID& fid, ObjMap& registry, int suite, bool videoKeyDefault);
    ~CFrFeatureAuxVVKBus() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Register, set parameter, parameter lookup, suite assignment and
    // release, the IOC-ready notification and the fill-list follow switch.
    uint32_t processMsg(CFrameMsg& msg) override;
    // A panel set of one of the bus's own flags; raises the changed flag
    // while change tracking is on. 3 for a PID the bus does not take.
    uint16_t setAbs(CPISetData* setData) override;

    ObjMap& getObjMap() { return mRegistry; }
    uint32_t getBusNumber() const { return mBusNumber; }
    const CDeviceID& getRegistrationDID() const { return mRegistrationDID; }
    bool isVideoKey() const { return mIsVideoKey.get(); }
    int getAssignedSuite() const { return mAssignedSuite; }

    // Change tracking: while on, setAbs raises the changed flag.
    void setFillListFollow(bool on) { mFillListFollow = on; }
    bool getFillListFollow() const { return mFillListFollow.load(); }
    void markChanged() { mChanged = true; }
    // Reads and clears the changed flag in one step: a change made while the
    // file task polls is either seen now or kept for the next poll.
    bool takeChanged() { return mChanged.exchange(false); }

    // The text the bus's element is saved and found under.
    void setXmlIdText(const std::string& text) { mXmlIdText = text; }
    const std::string& getXmlIdText() const { return mXmlIdText; }
    // The bus's element ("AuxBus", its identifier text, "obj") under the
    // parent, with the fill lists inside.
    void save(CNVXmlNodeRef parent);
    // A missing element leaves identity lists.
    void load(CNVXmlNodeRef parent);
    void saveFillLists(CNVXmlNodeRef node);
    void loadFillLists(CNVXmlNodeRef node);
    // The key source paired with fill source 1 to 250 (0 outside).
    uint16_t getFrontFill(int source) const { return inFillRange(source) ? mFrontFill[source] : 0; }
    uint16_t getBackFill(int source) const { return inFillRange(source) ? mBackFill[source] : 0; }
    // Fill source 1 to 250 pairs with key source 1 to 250; false otherwise.
    bool setFrontFill(int source, uint16_t key);
    bool setBackFill(int source, uint16_t key);

    // One call of the bus's periodic work.
    void periodicService() { ++mServiceCount; }
    uint32_t getServiceCount() const { return mServiceCount.load(); }
    // The root's call on a change of the source aliases (operation type
    // 19): the bus has nothing to redo; only counted.
    virtual void sourceAliasChanged() { ++mSourceAliasChanges; }
    uint32_t getSourceAliasChanges() const { return mSourceAliasChanges.load(); }

    CBusLinking& getBusLink() { return mBusLink; }

    // The crosspoint: the source selected for the fill and for the second
    // output, with the inputs of their source objects.
    uint16_t getVideoInput(CSystemConfig* config) override;
    uint16_t getKeyInput(CSystemConfig* config) override;
    uint16_t getVideoSource() override { return mFillSource; }
    uint16_t getKeySource() override { return mKeySource; }

private:
    using FillList = uint16_t[kNumFillSources + 1];
    // The saved name of each fill list.
    struct FillListEntry {
        const char* tag;
        FillList CFrFeatureAuxVVKBus::*list;
    };
    static const FillListEntry kFillLists[2];

    static bool inFillRange(int source) { return source >= 1 && source <= kNumFillSources; }
    static bool setFill(FillList& list, int source, uint16_t key);
    void resetFillLists();
    // Buses 0 to 45 register their parameters under the registration
    // identifier, the others under their own.
    const CDeviceID& paramDID() const { return mBusNumber <= 45 ? mRegistrationDID : mDID; }

    ObjMap& mRegistry;
    uint32_t mBusNumber;
    CDeviceID mRegistrationDID;
    CParamBool mIsVideoKey;
    CParamBool mIsXptOverride;
    CParamBool mIsBusHeld;
    std::atomic<bool> mFillListFollow{true};
    std::atomic<bool> mChanged{false};
    int mAssignedSuite = 0;
    bool mUnassigned = true;
    FillList mFrontFill;
    FillList mBackFill;
    uint16_t mFillSource = xptbus::kNoSource;
    uint16_t mKeySource = xptbus::kNoSource;
    std::string mXmlIdText;
    std::atomic<uint32_t> mServiceCount{0};
    std::atomic<uint32_t> mSourceAliasChanges{0};
    CBusLinking mBusLink;
};
