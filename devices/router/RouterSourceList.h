// The router-fed switcher sources 1 to 96: which router source feeds each,
// takes asked for by panels and router memories, and each source's
// protection level.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class CFrFeatureLogicalRouter;

class CRouterSource : public CFrFeatureContainer {
public:
    CRouterSource(CFrFeatureLogicalRouter& router, const CDeviceID& did, const CFrameID& fid);
    ~CRouterSource() override;

    static CDeviceID makeID(uint32_t source) {
        return CDeviceID((uint32_t(kDIDRouterSource) << 24) | ((source & 0xFFu) << 4));
    }

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // A panel set of kPIDName asks the router for that crosspoint; the name
    // itself changes only when the router reports it.
    uint16_t setAbs(CPISetData* set) override;

    void setName(const std::string& name);
    std::string getRouterName() const { return mSourceName.get(); }
    CParamString& getNameParam() { return mSourceName; }
    CParamBool& getRMemEnableParam() { return mRMemEnable; }
    bool getRMemEnable() const { return mRMemEnable.get(); }
    uint16_t getNumber() const { return mNumber; }
    int32_t getSuite() const { return mSuite.load(std::memory_order_relaxed); }
    bool isAssigned() const { return mAssigned.load(std::memory_order_relaxed); }
    int32_t getProtectionLevel() const { return mLevel.load(std::memory_order_relaxed); }

private:
    bool fetchProtectionLevel();

    CFrFeatureLogicalRouter& mRouter;
    CParamString mSourceName;
    uint16_t mNumber;
    CParamBool mRMemEnable;
    std::atomic<int32_t> mSuite{0};
    std::atomic<bool> mAssigned{true};
    // Until a suite's preference says otherwise: unprotected.
    std::atomic<int32_t> mLevel{0};
};

class CRouterSourceList : public CFrFeatureContainer {
public:
    static constexpr uint16_t kNumSources = 96;

    CRouterSourceList(CFrFeatureLogicalRouter& router, const CDeviceID& did, const CFrameID& fid);
    ~CRouterSourceList() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;

    // Sources 1 to 96; any other number does nothing or answers the empty
    // value ("" , false, -1).
    void setSourceName(const std::string& name, uint32_t number);
    std::string getSourceName(uint32_t number) const;
    void setRMemEnable(uint32_t number, bool value);
    bool getRMemEnable(uint32_t number) const;
    bool isSuiteAssigned(uint32_t number) const;
    int32_t getProtectionLevel(uint32_t number) const;
    CRouterSource* getSource(uint32_t number) const {
        return number >= 1 && number <= kNumSources ? mSources[number].get() : nullptr;
    }

private:
    std::unique_ptr<CRouterSource> mSources[kNumSources + 1];
    CIOCMailBox* mChildren[kNumSources + 1] = {};
};
