// How a suite protects one router destination: the level of one of the 96
// router sources, a child of the suite profile at the tier of its number.
// Every panel set and every load passes the level on to the router source.
#pragma once

#include <cstdint>
#include <functional>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class ObjMap;

class CRouterSuitePreference : public CFrFeatureXmlBase {
public:
    static constexpr uint16_t kSources = 96;
    static constexpr int16_t kMaxLevel = 2;
    static constexpr int16_t kActionProtectLevel = 1;
    using Sender = std::function<uint32_t(CFrameMsg&)>;

    // Router source r (1 to 96) of suite 0 or 1.
    static CDeviceID makeID(uint32_t suite, uint32_t source);

    CRouterSuitePreference(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, int16_t surface,
                           Sender sender);
    ~CRouterSuitePreference() override;

    uint32_t getRouterSource() const { return (getDID().getIDValue() >> 4) & 0xFFu; }
    int16_t getLevel() const { return mLevel.get(); }
    CParamInt16& getLevelParam() { return mLevel; }

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration only.
    uint32_t processMsg(CFrameMsg& msg) override;
    uint16_t setAbs(CPISetData* set) override;
    void notifyProtectLevelChange();

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;
    // The load in two steps, for a reader that finds the element itself:
    // the level stored in the element (false: none or unreadable), then
    // that level (null: the default) taken and passed on.
    bool storedLevel(CNVXmlNodeRef element, int16_t& level) const;
    void loadLevel(const int16_t* level);

private:
    ObjMap& mRegistry;
    const int16_t mSurface;
    Sender mSender;
    CParamInt16 mLevel;
};
