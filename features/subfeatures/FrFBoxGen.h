// A keyer's box generator: one rectangle on the screen as four edges, its
// centre as two positioners and a box size derived from the edges. Shares
// the keyer's identifier and registry and is never routed to: its seven
// parameters are feature objects, so panel sets arrive at its setAbs and
// setRel, which keep centre and size consistent with the edges. The edges
// are keyframed register parameters (the HAL reads them each field); the
// positioners and the size are plain. Ranges follow the format (16:9
// horizontal units are four, vertical three times 4:3's).
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

#include "emem/DRegParam.h"
#include "api/cpi/DualParam.h"
#include "emem/CurvePath.h"
#include "features/subfeatures/SubFeature.h"
#include "features/subfeatures/SubFeatureMembers.h"

class CEMemPageStore;
class ResourceMgr;
struct BOX_GEN_STATE;

// A plain dual-range float of a given value type.
class CBoxGenPlainParam : public CParamDualRangeTemplate<float> {
public:
    CBoxGenPlainParam(uint16_t pid, uint32_t valueType, float defA, float minA, float maxA, float defB, float minB,
                      float maxB)
        : CParamDualRangeTemplate<float>(pid, false, defA, minA, maxA, defB, minB, maxB)
    {
        mValueType = valueType;
    }
};

class CFrFBoxGen : public CFrSubFeature {
public:
    static constexpr int kNumRegMembers = 5;
    static constexpr float kSizeFactor43 = 0.020833334f, kSizeFactor169 = 0.0017361111f;

    // The owning keyer's identifier and registry; built in 16:9.
    CFrFBoxGen(const CDeviceID& keyerDID, ResourceMgr* resourceMgr, ObjMap& registry);
    ~CFrFBoxGen() override;

    // Never a routing target: the frame's default answers (5 and 6).
    uint32_t deliver(CFrameMsg& msg) override { return CFrFeatureBase::deliver(msg); }
    uint32_t processMsg(CFrameMsg& msg) override { return CFrFeatureBase::processMsg(msg); }

    // Panel sets of the seven parameters; 0 in every case.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;

    // Format 1 is 16:9, any other 4:3; change types as the simple wipe's.
    void changeAspectRatio(int16_t format, int16_t changeType);
    int16_t getFormat() const { return mFormat; }

    // Its own register recall of 1003.
    void recallFromScratch() override;

    // The recalls, swaps and the working buffer recompute the positioners
    // and the size; learn and copy do not.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;

    // "DRegIntrp" of the four edges, then the path group's element (the
    // reader recomputes before the path group).
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The four edges on one line, then the path group's section.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The keyer's source memories: the four edges.
    bool captureState(BOX_GEN_STATE& state) const;
    bool applyState(const BOX_GEN_STATE& state);
    // The owner's E-MEM store takes the edges and the path settings (once).
    void attachRegisters(CEMemPageStore& pages);

    // Size := |Top - Bottom| * |Right - Left| * k, clamped to 0-1.
    void updateBoxSize();

    // Rows path group, Left, Right, Bottom, Top.
    static const CSubFeatureTable<CFrFBoxGen, kNumRegMembers> kMembers;

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CDRegIntrpParamScreenUnit& getLeft() { return mLeft; }
    CDRegIntrpParamScreenUnit& getRight() { return mRight; }
    CDRegIntrpParamScreenUnit& getBottom() { return mBottom; }
    CDRegIntrpParamScreenUnit& getTop() { return mTop; }
    CBoxGenPlainParam& getHorzPositioner() { return mHorzPositioner; }
    CBoxGenPlainParam& getVertPositioner() { return mVertPositioner; }
    CBoxGenPlainParam& getBoxSize() { return mBoxSize; }
    // Kept for the keyer's use; the box generator itself sends nothing.
    ResourceMgr* getResourceMgr() const { return mResourceMgr; }

private:
    // Both positioners from the edges, then the size.
    void recompute();
    void moveEdges(CPISetData* setData, bool relative);

    ObjMap& mRegistry;
    ResourceMgr* mResourceMgr;
    CKfPathGroup mPathGroup;
    CDRegIntrpParamScreenUnit mLeft;
    CDRegIntrpParamScreenUnit mRight;
    CDRegIntrpParamScreenUnit mBottom;
    CDRegIntrpParamScreenUnit mTop;
    CBoxGenPlainParam mHorzPositioner;
    CBoxGenPlainParam mVertPositioner;
    CBoxGenPlainParam mBoxSize;
    int16_t mFormat = 1;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
