/*
 * Holds the preview settings of one device identifier and converts the six screen-unit values
 * among them when the picture's aspect ratio changes. The constructor gives the parameters their
 * ranges and enters them in the map, and the destructor takes the same fifteen out again.
 * changeAspectRatio first selects a range in each dual parameter and then scales or resets the
 * value. mDuals fixes the order in which conversion, save and load pass through those six.
 */
#include "suite/SuitePreviewPrefs.h"

#include <iostream>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"

// Each limit is given once and used with both signs: 4.0 makes the range -4.0 to 4.0.
CScreenUnitDualParam::CScreenUnitDualParam(uint16_t pid, float default43, float limit43, float default169,
                                           float limit169)
    : CParamDualRangeTemplate<float>(pid, false, default43, -limit43, limit43, default169, -limit169, limit169) {
    mValueType = kParamTypeScreenUnit;
}

namespace {

// Screen units across and down the picture in each aspect ratio.
constexpr float kAcross43 = 4.0f, kAcross169 = 16.0f, kDown43 = 3.0f, kDown169 = 9.0f;

}  // namespace

CSuitePreviewPrefs::CSuitePreviewPrefs(const CDeviceID& did, ObjMap& map)
    : CFrFeatureXmlBase(did, "PrevPrefs", ""),
      mMap(map),
      mPreviewMode(kPIDMePreviewMode, false, 0, 0, 3),
      mIsolatedHoldToPvwOn(kPIDIsolatedHoldToPvwOn, false, false),
      mSafeTitleOn(kPIDSafeTitleOn, false, false),
      mSafeActionOn(kPIDSafeActionOn, false, false),
      mSafeCenterOn(kPIDSafeCenterOn, false, false),
      mSafeScreenUnitGridOn(kPIDSafeScreenUnitGridOn, false, false),
      mSafe43TitleOn(kPIDSafe43TitleOn, false, false),
      mSafe43ActionOn(kPIDSafe43ActionOn, false, false),
      mSafeUserLinesOn(kPIDSafeUserLinesOn, false, false),
      mUserLineHorizontal(kPIDSafeUserLineHorizontal, 0.0f, kAcross43, 0.0f, kAcross169),
      mUserLineVertical(kPIDSafeUserLineVertical, 0.0f, kDown43, 0.0f, kDown169),
      mAreaLeft(kPIDSafeAreaLeft, -3.2f, kAcross43, -14.4f, kAcross169),
      mAreaRight(kPIDSafeAreaRight, 3.2f, kAcross43, 14.4f, kAcross169),
      mAreaTop(kPIDSafeAreaTop, 2.4f, kDown43, 8.1f, kDown169),
      mAreaBottom(kPIDSafeAreaBottom, -2.4f, kDown43, -8.1f, kDown169),
      mDuals{&mUserLineHorizontal, &mUserLineVertical, &mAreaLeft, &mAreaRight, &mAreaTop, &mAreaBottom} {
    mName = "CSuitePreviewPrefs";
    CParam* const registered[] = {&mPreviewMode,    &mIsolatedHoldToPvwOn, &mSafeTitleOn,        &mAreaLeft,
                                  &mAreaRight,      &mAreaTop,             &mAreaBottom,         &mSafe43TitleOn,
                                  &mSafeUserLinesOn, &mUserLineHorizontal, &mUserLineVertical,   &mSafeActionOn,
                                  &mSafeCenterOn,   &mSafeScreenUnitGridOn, &mSafe43ActionOn};
    // A parameter added to this table also needs its PID in the destructor's table, or the map
    // would keep a pointer to it after the object is gone.
    for (CParam* p : registered) mMap.registerObj(did, p, this);
}

CSuitePreviewPrefs::~CSuitePreviewPrefs() {
    const uint16_t pids[] = {kPIDMePreviewMode,     kPIDIsolatedHoldToPvwOn,   kPIDSafeTitleOn,
                             kPIDSafeAreaLeft,      kPIDSafeAreaRight,         kPIDSafeAreaTop,
                             kPIDSafeAreaBottom,    kPIDSafe43TitleOn,         kPIDSafeUserLinesOn,
                             kPIDSafeUserLineHorizontal, kPIDSafeUserLineVertical, kPIDSafeActionOn,
                             kPIDSafeCenterOn,      kPIDSafeScreenUnitGridOn,  kPIDSafe43ActionOn};
    for (uint16_t pid : pids) mMap.unregisterObj(pid, getDID());
}

void CSuitePreviewPrefs::changeAspectRatio(int16_t format, int16_t changeType) {
    const bool wide = format == 1;
    // The range changes before the values, since a scaled value can lie outside the old range: 3.2
    // times 4 is 12.8, above the 4:3 limit of 4.0. This happens for every change type, the unknown
    // ones included.
    for (CScreenUnitDualParam* p : mDuals) p->selectRange(wide);
    switch (changeType) {
    case 0:
        return;
    case 1: {
        // The first three are horizontal units, the others vertical.
        const float across = wide ? 4.0f : 0.25f, down = wide ? 3.0f : 1.0f / 3.0f;
        // Going to 16:9, area right 3.2 becomes 12.8 and area top 2.4 becomes 7.2; going back
        // gives 3.2 and 2.4 again. The factors take for granted that the other ratio was in force
        // before: a second call for the same format would scale the values once more.
        for (int i = 0; i < kNumDuals; ++i) {
            const bool horizontal = i == 0 || i == 2 || i == 3;
            mDuals[i]->set(mDuals[i]->get() * (horizontal ? across : down));
        }
        return;
    }
    case 2:
        // Not the same result as scaling: area left at its 4:3 default of -3.2 becomes -14.4 here,
        // but -12.8 with type 1.
        for (CScreenUnitDualParam* p : mDuals) p->set(p->getTriple(wide).mDefault);
        return;
    default:
        std::cout << "CSuitePreviewPrefs::changeAspectRatio(): illegal aspect ratio change type '" << changeType
                  << "'!" << std::endl;
    }
}

void CSuitePreviewPrefs::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mPreviewMode);
    for (CParamBool* p : {&mIsolatedHoldToPvwOn, &mSafeTitleOn, &mSafeActionOn, &mSafeCenterOn,
                          &mSafeScreenUnitGridOn, &mSafe43TitleOn, &mSafe43ActionOn, &mSafeUserLinesOn})
        writeBoolParamXML(element, *p);
    // Load and save both name kInForce, so a value left out as default is read back against the
    // same kind of default.
    for (CScreenUnitDualParam* p : mDuals) writeDualFloatParamXML(element, *p, DualDefault::kInForce);
}

void CSuitePreviewPrefs::readXml(CNVXmlNodeRef element) {
    readInt16ParamXML(element, mPreviewMode);
    for (CParamBool* p : {&mIsolatedHoldToPvwOn, &mSafeTitleOn, &mSafeActionOn, &mSafeCenterOn,
                          &mSafeScreenUnitGridOn, &mSafe43TitleOn, &mSafe43ActionOn, &mSafeUserLinesOn})
        readBoolParamXML(element, *p);
    for (CScreenUnitDualParam* p : mDuals) readDualFloatParamXML(element, *p, DualDefault::kInForce);
}
