/*
 * Holds a switcher's system-wide video options as parameter objects, puts them in an object
 * registry, and passes changes on to the devices that depend on them. Sets arrive with a parameter
 * ID: the picture aspect and the definition are handled directly, and the remaining IDs go through
 * a shared crop path that ignores whatever is not a production crop. Crop values go out as one
 * message per keyer target, aspect changes as one message per interested device, both through a
 * router pointer that may be null. Saving and loading walk the same parameters in XML, and a load
 * ends by sending the crops out again. High definition forces the 16:9 aspect on both the set and
 * the load path.
 */
#include <cstring>
#include <mutex>
#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ObjMap.h"
#include "config/SystemConfig.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"

// The position in this table carries meaning: i / 4 picks the picture shape (0 for 4:3, 1 for
// 16:9) and i % 4 the side (left, right, top, bottom). The helpers below and mProductionCrops use
// the same index, so reordering entries would give crops the wrong limits and defaults.
const uint16_t CSystemOptions::kProductionCropPIDs[kNumProductionCrops] = {
    kPIDTEProductionCropLeftPos,      kPIDTEProductionCropRightPos,      kPIDTEProductionCropTopPos,
    kPIDTEProductionCropBottomPos,    kPIDTEProductionCropLeftPos16by9,  kPIDTEProductionCropRightPos16by9,
    kPIDTEProductionCropTopPos16by9,  kPIDTEProductionCropBottomPos16by9,
};

// The first eight values are the raster extents and the last eight the defaults; each half holds
// 4:3 horizontal, 4:3 vertical, 16:9 horizontal, 16:9 vertical, as a positive and negative pair.
// The helpers below read only the positive entry of a pair and apply the sign themselves.
const float CSystemOptions::kProductionCropLimits[16] = {
    4.0677967f, -4.0677967f, 3.0375f, -3.0375f, 16.410257f, -16.410257f, 9.2307692f, -9.2307692f,
    4.0f,       -4.0f,       3.0f,    -3.0f,    16.0f,      -16.0f,      9.0f,       -9.0f,
};

namespace {

// Crop i (table order) lies on the horizontal extent for left and right,
// the vertical one for top and bottom; a crop may reach a little beyond the
// raster, 0.25 in 4:3 and 0.5 in 16:9.
float cropExtent(int i) { return CSystemOptions::kProductionCropLimits[(i / 4) * 4 + ((i % 4) / 2) * 2]; }
float cropMargin(int i) { return i < 4 ? 0.25f : 0.5f; }
// Left and bottom take the negative default.
float cropDefault(int i) {
    // For i = 7, the 16:9 bottom, the index is 8 + 4 + 2 = 14, which gives 9.0, and the sign rule
    // then makes it -9.0.
    const float magnitude = CSystemOptions::kProductionCropLimits[8 + (i / 4) * 4 + ((i % 4) / 2) * 2];
    return (i % 4 == 0 || i % 4 == 3) ? -magnitude : magnitude;
}

// Gives the table position of a crop's ID, or -1 for an ID that is no crop, which is how callers
// tell the two apart.
int cropIndex(uint16_t pid) {
    for (int i = 0; i < CSystemOptions::kNumProductionCrops; ++i)
        if (CSystemOptions::kProductionCropPIDs[i] == pid) return i;
    return -1;
}

}  // namespace

// ---- the parameter classes ----

uint16_t CParamDefinition::after(uint16_t result) {
    // The listener is optional, and it hears of the change before the table below is built.
    if (mListener) mListener->changed();
    // A table made afresh reprograms the genlock lines when the reference
    // standard changed.
    CVideoStandardTable refreshed;
    (void)refreshed;
    // The caller's result passes through untouched, so a set can end by returning after(...)
    // around its own result.
    return result;
}

void CParamReferenceInput::applyToGenlock() {
    // One table for the program's life; sets and loads come from several
    // threads.
    static std::mutex sMutex;
    // The lock covers both the table's creation and the mode change, so two threads cannot program
    // it at the same time.
    std::lock_guard<std::mutex> lock(sMutex);
    static CVideoStandardTable* sTable = new CVideoStandardTable();
    sTable->setVideoMode(uint32_t(int32_t(get())));
}

// ---- construction ----

CSystemOptions::CSystemOptions(CChangeListener* listener, const CDeviceID& did, ObjMap* registry,
                               const uint16_t* loadOptions)
    : CFrFeatureXmlBase(did, "SysOptions", "1"),
      mVideoAspect(kPIDVideoAspect, false, 1, 0, 1),
      mAncDataOn(kPIDVideoSettingsSelectAncDataOn, false, true),
      mMatteGenLimiter(kPIDVideoMatteGenLimiter, false, 0, 0, 4),
      mFieldDominance(kPIDVideoFieldDominance, false, 1, 1, 3),
      mSystemClock(kPIDSystemClock, false, 1.0f, 1.0f, 24.0f),
      mTestPatternTop(kPIDTestPatternTopSignal, false, 0, 0, 7),
      mTestPatternBottom(kPIDTestPatternBottomSignal, false, 0, 0, 7),
      mDefinition(listener, kPIDDefinition, 1, 0, 1),
      mReferenceInput(kPIDReferenceInput, 0, 0, 3),
      mRefVOffset(kPIDReferenceVerticalOffset, 0, -1124, 1124),
      mRefHOffset(&mRefVOffset, kPIDReferenceHorizontalOffset, 0.0f, -2749.0f, 2749.0f),
      mReferenceInputNumber(kPIDReferenceInputNumber, 1, 1, 96),
      mAnalyzerInputNumber(kPIDAnalyzerSourceInputNumber, 1, 1, 96),
      mForcedVideoScan(kPIDForcedVideoScan, false, 0, 0, 2),
      mListener(listener),
      mLoadOptions(loadOptions),
      mRegistry(registry) {
    mName = "CSystemOptions";
    // Its factory default is the default given (the bool template's own
    // rule would keep false, and a load without it would switch it off).
    mAncDataOn.CParamValue<bool>::setDefault(true);
    // The range is symmetric about zero whatever side the crop is on. The 4:3 left crop, for
    // example, defaults to -4.0 and may run from -4.3177967 to 4.3177967, that is 4.0677967 + 0.25
    // either way.
    for (int i = 0; i < kNumProductionCrops; ++i) {
        const double reach = double(cropExtent(i)) + double(cropMargin(i));
        mProductionCrops[i].reset(
            new CParamFloat(kProductionCropPIDs[i], false, cropDefault(i), float(-reach), float(reach)));
    }
    // Without a registry the object still works as a plain set of values; the destructor makes the
    // same test, so nothing is unregistered that was never registered.
    if (mRegistry == nullptr) return;
    ObjMap& map = *mRegistry;
    // The registry is given the addresses of members, so whatever is registered here needs its ID
    // in the destructor's list as well.
    map.registerObj(mDID, &mSystemClock, this);
    map.registerObj(mDID, &mTestPatternTop, this);
    map.registerObj(mDID, &mTestPatternBottom, this);
    map.registerFeatureObj(mDID, &mDefinition, this);
    map.registerObj(mDID, &mReferenceInput, this);
    map.registerObj(mDID, &mRefHOffset, this);
    map.registerObj(mDID, &mRefVOffset, this);
    map.registerObj(mDID, &mReferenceInputNumber, this);
    map.registerObj(mDID, &mAnalyzerInputNumber, this);
    map.registerObj(mDID, &mForcedVideoScan, this);
    map.registerFeatureObj(mDID, &mVideoAspect, this);
    map.registerObj(mDID, &mAncDataOn, this);
    map.registerObj(mDID, &mMatteGenLimiter, this);
    map.registerObj(mDID, &mFieldDominance, this);
    for (auto& crop : mProductionCrops) map.registerFeatureObj(mDID, crop.get(), this);
}

// With no load options either, a load through this object reads the full set of parameters.
CSystemOptions::CSystemOptions() : CSystemOptions(nullptr, CDeviceID(kDIDSystemConfig, 0, 0), nullptr, nullptr) {}

// Members are destroyed after this body runs, so the registry is told to drop each parameter while
// it still exists.
CSystemOptions::~CSystemOptions() {
    if (mRegistry == nullptr) return;
    for (uint16_t pid : {kPIDSystemClock, kPIDTestPatternTopSignal, kPIDTestPatternBottomSignal, kPIDDefinition,
                         kPIDReferenceInput, kPIDReferenceHorizontalOffset, kPIDReferenceVerticalOffset,
                         kPIDReferenceInputNumber, kPIDAnalyzerSourceInputNumber, kPIDForcedVideoScan,
                         kPIDVideoAspect, kPIDVideoSettingsSelectAncDataOn, kPIDVideoMatteGenLimiter,
                         kPIDVideoFieldDominance})
        mRegistry->unregisterObj(pid, mDID);
    for (uint16_t pid : kProductionCropPIDs) mRegistry->unregisterObj(pid, mDID);
}

// Null means the ID is not a production crop. The object keeps ownership of the parameter it
// returns.
CParamFloat* CSystemOptions::getProductionCropParam(uint16_t pid) {
    const int i = cropIndex(pid);
    return i < 0 ? nullptr : mProductionCrops[i].get();
}

// ---- sets ----

uint16_t CSystemOptions::applyCrop(CPISetData* setData, uint16_t (CAppObj::*op)(CPISetData*)) {
    // A null request and an ID that is not a crop both end here with 0, the same value a
    // successful set returns, so the result does not tell them apart.
    CParamFloat* crop = setData == nullptr ? nullptr : getProductionCropParam(setData->getPID());
    if (crop == nullptr) return 0;
    (crop->*op)(setData);
    // Reads the value back after the operation instead of using the request, so the keyers get
    // what the parameter actually holds, also for relative and default sets.
    sendFloatToAllKeyers(setData->getPID(), crop->get());
    return 0;
}

uint16_t CSystemOptions::setAbs(CPISetData* setData) {
    if (setData == nullptr) return 0;
    const uint16_t pid = setData->getPID();
    if (pid == kPIDVideoAspect) {
        // The aspect's range wraps for an absolute set too: 2 from 16:9 is
        // 4:3.
        const int16_t before = mVideoAspect.get();
        mVideoAspect.set(int16_t(setData->getUInt16()));
        // Compares the stored values, not the request, so a set that lands on the current aspect
        // sends no messages.
        if (mVideoAspect.get() != before) notifyAspectRatioChange(1);
        return 0;
    }
    if (pid == kPIDDefinition) {
        mDefinition.setAbs(setData);
        // Tests the definition as stored after the set. Going back to standard definition leaves
        // the aspect as it is.
        if (mDefinition.get() == 1) {
            // High definition has only the 16:9 picture.
            const int16_t before = mVideoAspect.get();
            mVideoAspect.set(1);
            if (before != 1) notifyAspectRatioChange(1);
        }
        return 0;
    }
    return applyCrop(setData, &CAppObj::setAbs);
}

// Only the crops respond to a relative set here; the aspect and the definition have no branch as
// they do in setAbs.
uint16_t CSystemOptions::setRel(CPISetData* setData) { return applyCrop(setData, &CAppObj::setRel); }

uint16_t CSystemOptions::setToFactoryDefault(CPISetData* setData) {
    return applyCrop(setData, &CAppObj::setToFactoryDefault);
}

// ---- messages ----

void CSystemOptions::sendFloatToAllKeyers(uint16_t pid, float value) {
    // The router is read once, so all the messages of this call go the same way even if it is
    // replaced meanwhile.
    CMsgDeliveryIface* router = mRouter.load(std::memory_order_relaxed);
    for (uint32_t me = 0; me <= 4; ++me) {
        // A fresh message each time: routing fills in the frame path.
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeKeyerFloat;
        msg.mArg[0] = pid;
        // Copies the float's bit pattern; a plain assignment to an integer argument would convert
        // the number and lose its fraction.
        std::memcpy(&msg.mArg[1], &value, sizeof value);
        msg.mResolveTarget = 1;
        msg.mTargetDID = CDeviceID(kDIDME, me, 0, 0, 0);
        // A failed delivery, or having no router, is logged for that target and the loop carries
        // on, so one missing device does not keep the value from the others.
        if (router != nullptr && router->deliver(msg) == kIOCSuccess) continue;
        std::cout << "IOC deliver Error CSystemOptions::sendFloatToAllKeyers DID = " << std::hex
                  << msg.mTargetDID.getIDValue() << std::dec << std::endl;
    }
}

void CSystemOptions::sendProductionCrops() {
    for (int i = 0; i < kNumProductionCrops; ++i) sendFloatToAllKeyers(kProductionCropPIDs[i], mProductionCrops[i]->get());
}

void CSystemOptions::notifyAspectRatioChange(uint16_t changeType) {
    // The message carries only a 4:3 flag, so any value other than 0 or 1 would pass for 16:9; it
    // is refused before anything is sent.
    const int16_t aspect = mVideoAspect.get();
    if (aspect != 0 && aspect != 1) {
        std::cout << "ERROR: CSuiteProfile::notifyAspectRatioChange: invalid aspect ratio value '" << aspect << "'!"
                  << std::endl;
        return;
    }
    // M/E 0 to 4, the external DPM's M/E, then both suite profiles.
    const CDeviceID targets[] = {
        CDeviceID(kDIDME, 0, 0, 0, 0),  CDeviceID(kDIDME, 1, 0, 0, 0),  CDeviceID(kDIDME, 2, 0, 0, 0),
        CDeviceID(kDIDME, 3, 0, 0, 0),  CDeviceID(kDIDME, 4, 0, 0, 0),  CDeviceID(kDIDME, 10, 0, 0, 0),
        CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), CDeviceID(kDIDSuiteSurfaceCtlPoint, 1, 0, 0),
    };
    CMsgDeliveryIface* router = mRouter.load(std::memory_order_relaxed);
    for (const CDeviceID& target : targets) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeAspectRatioChange;
        // The 4:3 flag, then the change type.
        msg.mArg[0] = aspect == 0 ? 1 : 0;
        msg.mArg[1] = changeType;
        msg.mResolveTarget = 1;
        msg.mTargetDID = target;
        if (router != nullptr && router->deliver(msg) == kIOCSuccess) continue;
        std::cout << "IOC deliver Error CSystemOptions::notifyAspectRatioChange DID = " << std::hex
                  << target.getIDValue() << std::dec << std::endl;
    }
}

// ---- persistence ----

void CSystemOptions::writeXml(CNVXmlNodeRef element) {
    // Writes the definition whatever the load mode, although readXml takes it from the file only
    // in mode 1. The system clock is neither written here nor read back.
    writeInt16ParamXML(element, mTestPatternTop);
    writeInt16ParamXML(element, mTestPatternBottom);
    writeInt16ParamXML(element, mDefinition);
    writeInt16ParamXML(element, mReferenceInput);
    writeFloatParamXML(element, mRefHOffset);
    writeInt16ParamXML(element, mRefVOffset);
    writeUInt16ParamXML(element, mReferenceInputNumber);
    writeUInt16ParamXML(element, mAnalyzerInputNumber);
    writeInt16ParamXML(element, mForcedVideoScan);
    writeInt16ParamXML(element, mVideoAspect);
    writeBoolParamXML(element, mAncDataOn);
    writeInt16ParamXML(element, mMatteGenLimiter);
    writeInt16ParamXML(element, mFieldDominance);
    for (auto& crop : mProductionCrops) writeFloatParamXML(element, *crop);
}

void CSystemOptions::readXml(CNVXmlNodeRef element) {
    readInt16ParamXML(element, mTestPatternTop);
    readInt16ParamXML(element, mTestPatternBottom);
    // The option word is looked at on each load through the pointer, so it must outlive this
    // object's loads. With the bit set, everything below is skipped, including the genlock
    // updates, the aspect notice and the crop messages.
    if (mLoadOptions != nullptr && (*mLoadOptions & kLoadTestPatternsOnly) != 0) return;
    // An operator's file brings its definition; the NV copy follows the
    // chassis's stored format.
    if (gNVLoadMode == 1)
        readInt16ParamXML(element, mDefinition);
    else
        mDefinition.setFromLoad(CVideoStandardTable().isStoredFormatHD() ? 1 : 0);
    readInt16ParamXML(element, mReferenceInput);
    mReferenceInput.applyToGenlock();
    readFloatParamXML(element, mRefHOffset);
    mRefHOffset.applyToGenlock();
    readInt16ParamXML(element, mRefVOffset);
    mRefVOffset.applyToGenlock();
    readUInt16ParamXML(element, mReferenceInputNumber);
    readUInt16ParamXML(element, mAnalyzerInputNumber);
    readInt16ParamXML(element, mForcedVideoScan);
    // Remembers the aspect from before the load so that only a real change is announced. The
    // definition must already be settled at this point, because in high definition the file's
    // aspect is not read at all.
    const int16_t aspect = mVideoAspect.get();
    if (mDefinition.get() == 1)
        mVideoAspect.set(1);
    else
        readInt16ParamXML(element, mVideoAspect);
    if (mVideoAspect.get() != aspect) notifyAspectRatioChange(1);
    readBoolParamXML(element, mAncDataOn);
    readInt16ParamXML(element, mMatteGenLimiter);
    readInt16ParamXML(element, mFieldDominance);
    for (auto& crop : mProductionCrops) readFloatParamXML(element, *crop);
    // Goes out once all eight crops are loaded, changed or not: eight values to five targets make
    // 40 messages.
    sendProductionCrops();
}
