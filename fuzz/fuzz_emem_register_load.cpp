// An E-MEM file register element from any bytes: written to drive C,
// opened through the NV XML loader and loaded into a keyframe sublevel
// with a recording owner and its timeline (a user register and the working
// buffer, with the object load mode on and off), then saved again. The
// timeline never holds more than its 128 keyframes, and each keyframe's
// time is a finite, non-negative time in order. The element is also read as
// an external DPM group's register header, as a keyframe path group's
// element (the curve's values stay in their range) and, element by element,
// as rotation texts (never a zero or non-finite rotation) and as a level's
// mapped sublevels, directly and through the object element (the
// register's empty bit follows its marker entry).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "fuzz/TempDrive.h"
#include "emem/RotationParam.h"
#include "emem/CurvePath.h"
#include "emem/EMemLevelMappedSublevels.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MEGroup.h"
#include "nv/ListItemsResources.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "platform/settings.h"
#include "tests/emem/EMemTestOwner.h"

namespace {

struct Objects {
    ObjMap registry;
    RecordingOwner owner;
    CEMemSublevelKfsByMap sublevel{CDeviceID(0x84000010u), CFrameID(), registry, &owner};
    ObjMap groupRegistry;
    CMEGroup dpm{nullptr, CDeviceID(kDIDME, 10, 0, 0, 0), CFrameID(), groupRegistry, CMEGroup::kNoSuite};
    CEMemPageStore pathPages;
    CKfPathGroup path{CDeviceID(0x84000020u), nullptr, groupRegistry, 0, -32768, 32767};
    CRegIntrpParamTemplate<CVector4> rotation{0, false, CVector4(), path};
    CEMemLevelMappedSublevels mapped{CDeviceID(kDIDDefEMemLevels, 6, 0, 0, 0), CFrameID(CFrameID(), 1), 6,
                                     &groupRegistry};
    Objects()
    {
        path.attach(pathPages);
        rotation.attach(pathPages);
    }
};

void checkCurve(CKfPathGroup& group, const CEMemReg& reg)
{
    CCurvePath& curve = group.getCurve();
    for (float v : {curve.tension().registerValue(reg), curve.continuity().registerValue(reg),
                    curve.bias().registerValue(reg)}) {
        if (!(v >= -9.99f && v <= 9.99f)) __builtin_trap();
    }
}

void loadRotations(Objects& o, CNVXmlNodeRef root, uint16_t reg)
{
    for (pugi::xml_node child : root.node().children()) {
        std::istringstream in(child.text().get());
        CRegisterTarget target;
        target.set(reg, 0, 0);
        o.rotation.readRegisterValue(in, target);
        const CVector4 v = o.rotation.registerValue(CEMemReg{reg, 0});
        const double length = v.dot(v);
        if (!std::isfinite(length) || length == 0.0) __builtin_trap();
    }
}

void check(const CKeyframeTimeline& timeline, uint16_t reg)
{
    const int count = timeline.keyframeCount(CEMemReg{reg, 0});
    if (count < 0 || count > int(CKeyframeTimeline::kMaxKeyframes)) {
        __builtin_trap();
    }
    float previous = -1.0f;
    CKeyframe k;
    for (uint32_t n = 1; timeline.findKeyframe(CEMemReg{reg, 0}, n, k); ++n) {
        if (!std::isfinite(k.mTime) || k.mTime < 0.0f || k.mTime < previous) {
            __builtin_trap();
        }
        previous = k.mTime;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Drive C is set before the first object is built (the targets' shared
    // initialisation hands the fatal signals back to libFuzzer).
    static Objects* objects = [] {
        makeTempDrive("emem-register");
        return new Objects();
    }();
    Objects& o = *objects;
    std::FILE* f = crt::fopen("C:\\fuzz_emem.xml", "wb");
    if (f == nullptr) {
        __builtin_trap();
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        CNVFile file("C:\\fuzz_emem.xml");
        gNVLoadMode = size % 2 == 0 ? 1 : 0;
        const uint16_t reg = uint16_t(size % 1000);
        gRegisterTarget = CRegisterTarget();
        gRegisterTarget.set(reg, 0, 0);
        o.sublevel.doEMemLoad(file.getRoot());
        check(o.sublevel.getTimeline(), reg);
        gRegisterTarget.set(reg, 0, 0);
        o.sublevel.saveRegisterXml(file.getRoot());
        gRegisterTarget.set(kRegWorkingBuffer, 0, 0);
        o.sublevel.doEMemLoad(file.getRoot());
        gRegisterTarget = CRegisterTarget();
        const CEMemReg header(reg, 0);
        o.dpm.readRegHdr(file.getRoot(), header);
        if (o.dpm.getNameItem(reg) == nullptr || o.dpm.getNameItem(reg)->getRegNum() != reg) __builtin_trap();
        gRegisterTarget.set(reg, 0, 0);
        o.path.readRegisterXml(file.getRoot());
        checkCurve(o.path, header);
        gRegisterTarget = CRegisterTarget();
        loadRotations(o, file.getRoot(), reg);
        gRegisterTarget.set(reg, 0, 0);
        o.mapped.readRegisterXml(file.getRoot());
        loadObjNode(file.getRoot(), o.mapped);
        if (o.mapped.getEmptyRegisters().test(reg) != o.mapped.getDefinitionEmpty().registerValue(header))
            __builtin_trap();
        o.mapped.writeRegisterXml(file.getRoot());
        gRegisterTarget = CRegisterTarget();
        gNVLoadMode = 0;
    }
    o.owner.ops.clear();
    o.owner.reads.clear();
    o.owner.writeModes.clear();
    o.owner.values.clear();
    return 0;
}
