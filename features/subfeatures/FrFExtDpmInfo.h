// One external DPM choice of an effects send: which device and which of its
// input channels. A plain holder of two wrapping State register parameters
// that panels set through the owner's registry and that the E-MEM and
// copy/swap carry with the send ("ExtDpm"). Nothing here checks or claims
// the device.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

#include "emem/RegParamLeaves.h"
#include "features/subfeatures/SubFeature.h"

class CEMemPageStore;
class ObjMap;

class CFrFExtDpmInfo : public CFrSubFeature {
public:
    static constexpr int kNumRegMembers = 2;

    // did: made by makeEfxSendID from the send's owner and the number 1 to
    // 4 (0 for an owner of another kind). Both parameters go into the
    // owner's registry under it.
    CFrFExtDpmInfo(const CDeviceID& did, ObjMap& registry);
    ~CFrFExtDpmInfo() override;

    // Never routed to: the frame's defaults (5 and 6 with their text).
    uint32_t deliver(CFrameMsg& msg) override { return CFrFeatureBase::deliver(msg); }
    uint32_t processMsg(CFrameMsg& msg) override { return CFrFeatureBase::processMsg(msg); }

    // A recall driven by an E-MEM event leaves both values.
    void recallFromRequest(const CEMemRecallRequest&) override {}

    // "RegParam" of the device, then the channel.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // "<device>\t<channel>\n".
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    void attachRegisterParams(CEMemPageStore& pages);

    CRegRangeParamTemplate<int16_t>& getDevice() { return mDevice; }
    CRegRangeParamTemplate<int16_t>& getChannel() { return mChannel; }

private:
    ObjMap& mRegistry;
    CRegRangeParamTemplate<int16_t> mDevice;
    CRegRangeParamTemplate<int16_t> mChannel;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
