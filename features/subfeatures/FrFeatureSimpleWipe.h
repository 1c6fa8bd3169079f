// A keyer's simple wipe: the wipe pattern, a positioner (mode, horizontal and
// vertical position), a rotation (on, mode, angle, magnitude, speed) and an
// aspect control (on, ratio). It shares the keyer's identifier and registry,
// has no frame identifier of its own and is never routed to; its parameters
// apply panel sets themselves. The positions keep one range for 4:3 and one
// for 16:9 pictures and wrap within the range in force; the range selectors
// are the wipe's only record of the format.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

#include "emem/DRegParam.h"
#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "features/subfeatures/SubFeature.h"
#include "features/subfeatures/SubFeatureMembers.h"

class CEMemPageStore;
class ResourceMgr;
struct SmpleWipeState;

class CFrFeatureSimpleWipe : public CFrSubFeature {
public:
    static constexpr int kNumRegMembers = 12;
    // The keyer's copies: mode 12 with action 16 (write) or 17 (read).
    static constexpr uint16_t kModeRotation = 12;
    static constexpr uint32_t kActionWriteAll = 16, kActionReadAll = 17;

    // The owning keyer's identifier and registry; built in 16:9.
    CFrFeatureSimpleWipe(const CDeviceID& keyerDID, ResourceMgr* resourceMgr, ObjMap& registry);
    ~CFrFeatureSimpleWipe() override;

    // Never a routing target: the frame's default answers (5 and 6).
    uint32_t deliver(CFrameMsg& msg) override { return CFrFeatureBase::deliver(msg); }
    uint32_t processMsg(CFrameMsg& msg) override { return CFrFeatureBase::processMsg(msg); }

    // Format 1 is 16:9, any other 4:3. Change type 0 switches the ranges,
    // 1 rescales both positions, 2 resets them; another type is reported
    // (the ranges switched all the same).
    void changeAspectRatio(int16_t format, int16_t changeType);

    // Path group, rotation on and rotation angle from the register.
    void recallRotation(const CEMemReg& reg);
    // Every parameter, then the path group.
    void recallAll(const CEMemReg& reg);

    // The path group's element first, then the parameters.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // Mode 0 or 12: the path group's section, then rotation on and angle;
    // otherwise action 16 (17 reading): all eleven values, then the path
    // group's section; otherwise nothing.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The keyer's source memories.
    void captureState(SmpleWipeState& state) const;
    void applyState(const SmpleWipeState& state);
    // The owner's E-MEM store takes the values and the path settings (once).
    void attachRegisters(CEMemPageStore& pages);

    // Rows in register order: path group, pattern, positioner mode,
    // vertical, horizontal, rotation on, rotation mode, speed, magnitude,
    // angle, aspect on, aspect ratio (the XML order too).
    static const CSubFeatureTable<CFrFeatureSimpleWipe, kNumRegMembers> kMembers;

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CRegParamBool& getAspectOn() { return mAspectOn; }
    CRegIntrpParamPercent& getAspectRatio() { return mAspectRatio; }
    CRegParamBool& getRotationOn() { return mRotationOn; }
    CRegIntrpParamRevolution& getRotationAngle() { return mRotationAngle; }
    CRegIntrpParamRevolution& getRotationMagnitude() { return mRotationMagnitude; }
    CRegIntrpParamRevolution& getRotationSpeed() { return mRotationSpeed; }
    CRegRangeParamTemplate<int16_t>& getRotationMode() { return mRotationMode; }
    CRegRangeParamTemplate<int16_t>& getPositionerMode() { return mPositionerMode; }
    CDRegIntrpParamScreenUnit& getPositionerHoriz() { return mPositionerHoriz; }
    CDRegIntrpParamScreenUnit& getPositionerVert() { return mPositionerVert; }
    CRegRangeParamTemplate<int16_t>& getPattern() { return mPattern; }
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }

private:
    ObjMap& mRegistry;
    CRegParamBool mAspectOn;
    CKfPathGroup mPathGroup;
    CRegIntrpParamPercent mAspectRatio;
    CRegParamBool mRotationOn;
    CRegIntrpParamRevolution mRotationAngle;
    CRegIntrpParamRevolution mRotationMagnitude;
    CRegIntrpParamRevolution mRotationSpeed;
    CRegRangeParamTemplate<int16_t> mRotationMode;
    CRegRangeParamTemplate<int16_t> mPositionerMode;
    CDRegIntrpParamScreenUnit mPositionerHoriz;
    CDRegIntrpParamScreenUnit mPositionerVert;
    CRegRangeParamTemplate<int16_t> mPattern;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
