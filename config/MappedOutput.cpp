/*
 * Builds a mapped output from a factory table, takes the panels' sets for it and stores it.
 * createMappedOutput constructs the object, then calls setupOutput and last registerParams;
 * registration skips the pair-side parameter while it is absent, and only setupOutput makes it.
 * Sets of what the output shows arrive through five overrides that all end in applySet, which
 * changes the parameter, may rename the output and then reports the change. Reporting raises a
 * generation count shared by all outputs and tells the resource manager, if there is one.
 */
#include "config/MappedOutput.h"

#include <new>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "suite/SuiteProfile.h"

namespace {

// Sources from this number on can rename an output. The source rows of the factory table all lie
// in this range, as does the default source.
constexpr uint16_t kFirstPredefinedSource = 201;

// The factory mapping, nine groups of six outputs: origin, value, name.
struct OutputRow {
    // Decides how the value is read: a source number for origin 0, a zero-based aux bus for origin
    // 1 (value 0 is named "Aux 1"). For origin 2 the value is not used.
    int16_t origin;
    int16_t value;
    const char* name;
};

// Indexed by output number minus one: output 24 is row 23, the preview. Inserting or removing a
// row shifts the mapping of the outputs behind it.
const OutputRow kFactoryMapping[CMappedOutput::kNumOutputs] = {
    {0, 225, "Program"},      {0, 226, "PgmPst B"},     {0, 227, "PgmPst C"},
    {0, 228, "PgmPst D"},     {0, 229, "PgmPst Pvw"},   {0, 230, "PgmPst Pvw 2"},
    {1, 0, "Aux 1"},          {1, 0, "Aux 1"},          {1, 1, "Aux 2"},
    {1, 1, "Aux 2"},          {1, 2, "Aux 3"},          {1, 2, "Aux 3"},
    {0, 201, "M/E 1 Pgm"},    {0, 202, "M/E 1 B"},      {0, 203, "M/E 1 C"},
    {0, 204, "M/E 1 D"},      {0, 205, "M/E 1 Pvw"},    {0, 206, "M/E 1 Pvw 2"},
    {1, 3, "Aux 4"},          {1, 3, "Aux 4"},          {1, 4, "Aux 5"},
    {1, 5, "Aux 6"},          {1, 6, "Aux 7"},          {2, 0, "Preview"},
    {0, 207, "M/E 2 Pgm"},    {0, 208, "M/E 2 B"},      {0, 209, "M/E 2 C"},
    {0, 210, "M/E 2 D"},      {0, 211, "M/E 2 Pvw"},    {0, 212, "M/E 2 Pvw 2"},
    {1, 7, "Aux 8"},          {1, 8, "Aux 9"},          {1, 9, "Aux 10"},
    {1, 10, "Aux 11"},        {1, 11, "Aux 12"},        {1, 12, "Aux 13"},
    {0, 213, "M/E 3 Pgm"},    {0, 214, "M/E 3 B"},      {0, 215, "M/E 3 C"},
    {0, 216, "M/E 3 D"},      {0, 217, "M/E 3 Pvw"},    {0, 218, "M/E 3 Pvw 2"},
    {1, 13, "Aux 14"},        {1, 14, "Aux 15"},        {1, 15, "Aux 16"},
    {1, 16, "Aux 17"},        {1, 17, "Aux 18"},        {1, 18, "Aux 19"},
    {1, 46, "ImageStore 1"},  {1, 46, "ImageStore 2"},  {1, 47, "ImageStore 3"},
    {1, 47, "ImageStore 4"},  {1, 48, "ImageStore 5"},  {1, 48, "ImageStore 6"},
};

bool readOnlyOutput(uint16_t output) { return output >= CMappedOutput::kFirstReadOnlyOutput; }

}  // namespace

// Members are initialized in the order of their declaration, so mReadOnly has to stay declared
// ahead of the parameters that receive it.
CMappedOutput::CMappedOutput(const CDeviceID& did, ObjMap& registry, uint16_t output)
    : CFrFeatureXmlBase(did, "MappedOutput", ""),
      mRegistry(registry),
      mOutput(output),
      mReadOnly(readOnlyOutput(output)),
      mOrigin(kPIDOutputOrigin, mReadOnly, kOutputSource, 0, 3),
      mSideA(kPIDOutputIsSideA, mReadOnly, true),
      mSource(kPIDOutputSource, mReadOnly, kFirstPredefinedSource, 1, 250),
      mAuxBus(kPIDOutputAuxBus, mReadOnly, 0, 0, 48),
      mAuxBusPair(kPIDOutputAuxBusPair, mReadOnly, 0, 0, 48),
      mOriginSuite(kPIDOutputOriginSuite, mReadOnly, 0, 0, 1),
      mAutoTiming(kPIDOutputAutoTimingOn, mReadOnly, true),
      mShapingMethod(kPIDOutputShapingMethod, mReadOnly, kOutputShapingFromSource, 0, 2),
      mOutputName(kPIDOutputName, mReadOnly, "") {
    mName = "CMappedOutput";
    // A bool parameter's stored default is false: these are true.
    mSideA.CParamValue<bool>::setDefault(true);
    mAutoTiming.CParamValue<bool>::setDefault(true);
}

CMappedOutput::~CMappedOutput() {
    // An output can exist without having been registered, hence the check. In a destructor the
    // virtual call runs this class's version, not one from a derived class.
    if (mRegistered) unregisterParams();
}

CMappedOutput* createMappedOutput(const CDeviceID& did, ObjMap& registry, uint16_t output) {
    CMappedOutput* mapped = new (std::nothrow) CMappedOutput(did, registry, output);
    if (!mapped) return nullptr;
    mapped->setupOutput(output);
    mapped->registerParams();
    return mapped;
}

void CMappedOutput::registerParams() {
    mRegistered = true;
    // The parameters registered as feature objects are the ones applySet has a case for, so a set
    // of them comes to the output and is reported.
    mRegistry.registerFeatureObj(mDID, &mOrigin, this);
    mRegistry.registerFeatureObj(mDID, &mSideA, this);
    if (mSideAOfPair) mRegistry.registerFeatureObj(mDID, mSideAOfPair.get(), this);
    for (CParam* param : std::initializer_list<CParam*>{&mSource, &mAuxBus, &mAuxBusPair, &mOriginSuite})
        mRegistry.registerFeatureObj(mDID, param, this);
    // Timing, shaping and name have no case in applySet; they are registered as plain parameters
    // and a set of them does not count as a routing change.
    for (CParam* param : std::initializer_list<CParam*>{&mAutoTiming, &mShapingMethod, &mOutputName})
        mRegistry.registerObj(mDID, param, this);
}

// Has to name the same parameters as registerParams, or an entry would stay in the registry after
// the output is gone.
void CMappedOutput::unregisterParams() {
    for (uint16_t pid : {kPIDOutputOrigin, kPIDOutputIsSideA}) mRegistry.unregisterObj(pid, mDID);
    if (mSideAOfPair) mRegistry.unregisterObj(kPIDOutputIsSideAOfPair, mDID);
    for (uint16_t pid : {kPIDOutputSource, kPIDOutputAuxBus, kPIDOutputAuxBusPair, kPIDOutputOriginSuite,
                         kPIDOutputAutoTimingOn, kPIDOutputShapingMethod, kPIDOutputName})
        mRegistry.unregisterObj(pid, mDID);
    mRegistered = false;
}

void CMappedOutput::setupOutput(uint16_t output) {
    // Odd outputs are side A of a pair: output 7 gets true, output 8 false. The old parameter
    // object is destroyed here, so this must not run while it is registered.
    mSideAOfPair.reset(new CParamBool(kPIDOutputIsSideAOfPair, mReadOnly, output % 2 == 1));
    mSideAOfPair->CParamValue<bool>::setDefault(output % 2 == 1);
    // A number outside 1 to 54 keeps the constructor's defaults and an empty name, but still gets
    // its pair-side parameter.
    if (output >= 1 && output <= kNumOutputs) {
        const OutputRow& row = kFactoryMapping[output - 1];
        // Origin 0 is the default already, so only the other two are set. Output 7 has the row {1,
        // 0, "Aux 1"} and gets origin 1 here and aux bus 0 below.
        if (row.origin == kOutputAuxBus || row.origin == kOutputPreview) mOrigin.set(row.origin);
        if (row.origin == kOutputSource) mSource.set(uint16_t(row.value));
        else if (row.origin == kOutputAuxBus) mAuxBus.set(row.value);
        // The image-store outputs come in pairs: side A, then side B.
        if (output > kFirstReadOnlyOutput) mSideA.set(output % 2 == 1);
        mOutputName.setValueLocked(row.name);
    }
    changed();
}

// Aux bus 0 is a valid value, so a result of 0 can only be understood together with the origin.
int32_t CMappedOutput::getOriginValue() const {
    switch (mOrigin.get()) {
        case kOutputSource: return mSource.get();
        case kOutputAuxBus: return mAuxBus.get();
        case kOutputAuxBusPair: return mAuxBusPair.get();
        default: return 0;
    }
}

bool CMappedOutput::isSideA() const {
    // Read once, so that both tests judge the same origin even if it is set in between.
    const int16_t origin = mOrigin.get();
    if (origin == kOutputAuxBus) return mSideA.get();
    if (origin == kOutputAuxBusPair) return mSideAOfPair ? mSideAOfPair->get() : true;
    return true;
}

uint16_t CMappedOutput::applySet(CPISetData* setData, SetKind kind) {
    // Null data, an unhandled parameter or an absent pair-side parameter ends with 0 and without a
    // report; otherwise the parameter's own result is returned.
    if (!setData) return 0;
    CParam* param = nullptr;
    switch (setData->mPID) {
        case kPIDOutputOrigin: param = &mOrigin; break;
        case kPIDOutputIsSideA: param = &mSideA; break;
        case kPIDOutputIsSideAOfPair: param = mSideAOfPair.get(); if (!param) return 0; break;
        case kPIDOutputSource: param = &mSource; break;
        case kPIDOutputAuxBus: param = &mAuxBus; break;
        case kPIDOutputAuxBusPair: param = &mAuxBusPair; break;
        case kPIDOutputOriginSuite: param = &mOriginSuite; break;
        default: return 0;
    }
    uint16_t result = 0;
    switch (kind) {
        case SetKind::Abs: result = param->setAbs(setData); break;
        case SetKind::Rel: result = param->setRel(setData); break;
        case SetKind::Detent: result = param->setDetent(setData); break;
        case SetKind::Default: result = param->setToFactoryDefault(setData); break;
        case SetKind::Toggle: result = param->setToggle(setData); break;
    }
    // Only an operator's choice of source renames; a reset keeps the name.
    if (param == &mSource && (kind == SetKind::Abs || kind == SetKind::Rel)) refreshNameFromSource();
    // Comes after the rename, so whoever reacts to the report finds the new name in place.
    notifyOutputChanged();
    return result;
}

uint16_t CMappedOutput::setAbs(CPISetData* setData) { return applySet(setData, SetKind::Abs); }
uint16_t CMappedOutput::setRel(CPISetData* setData) { return applySet(setData, SetKind::Rel); }
uint16_t CMappedOutput::setDetent(CPISetData* setData) { return applySet(setData, SetKind::Detent); }
uint16_t CMappedOutput::setToFactoryDefault(CPISetData* setData) { return applySet(setData, SetKind::Default); }
uint16_t CMappedOutput::setToggle(CPISetData* setData) { return applySet(setData, SetKind::Toggle); }

void CMappedOutput::refreshNameFromSource() {
    const uint16_t source = mSource.get();
    // A source such as 50 leaves the name as it is, and so does a missing resource manager or
    // suite profile.
    if (source < kFirstPredefinedSource) return;
    ResourceMgr* manager = ResourceMgr::instance();
    CSuiteProfile* profile = manager ? manager->getSuiteProfile(mOriginSuite.get()) : nullptr;
    if (!profile) return;
    // Refreshed for every alias change: only a new name is a change.
    const std::string name = profile->getSourceAliases().getSourceName(source);
    if (mOutputName.get() != name) mOutputName.setValueLocked(name);
}

void CMappedOutput::notifyOutputChanged() {
    // Counted before the manager is called, so that an index checked during those calls is already
    // seen as out of date. Without a manager the count is the only sign of the change.
    changed();
    if (ResourceMgr* manager = ResourceMgr::instance()) {
        manager->setConfigChanged();
        manager->outputMappingChanged(mOutput);
    }
}

void CMappedOutput::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mOrigin);
    writeBoolParamXML(element, mSideA);
    writeUInt16ParamXML(element, mSource);
    writeInt16ParamXML(element, mAuxBus);
    writeUInt16ParamXML(element, mOriginSuite);
    writeBoolParamXML(element, mAutoTiming);
    saveParamNode(element, mOutputName);
    if (mSideAOfPair) writeBoolParamXML(element, *mSideAOfPair);
    writeInt16ParamXML(element, mAuxBusPair);
    writeInt16ParamXML(element, mShapingMethod);
}

// Loads straight into the parameters, not through applySet, so the stored name is not replaced by
// the source's alias. A single report at the end covers all the values.
void CMappedOutput::readXml(CNVXmlNodeRef element) {
    readInt16ParamXML(element, mOrigin);
    readBoolParamXML(element, mSideA);
    readUInt16ParamXML(element, mSource);
    readInt16ParamXML(element, mAuxBus);
    readUInt16ParamXML(element, mOriginSuite);
    readBoolParamXML(element, mAutoTiming);
    loadParamNode(element, mOutputName);
    if (mSideAOfPair) readBoolParamXML(element, *mSideAOfPair);
    readInt16ParamXML(element, mAuxBusPair);
    readInt16ParamXML(element, mShapingMethod);
    notifyOutputChanged();
}
