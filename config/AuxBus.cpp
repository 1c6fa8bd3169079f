/*
 * Serves and stores the settings of an aux bus and of its two per-suite objects. A bus registers
 * its own three parameters and then creates the two children, which register theirs under
 * identifiers of their own. A message enters through deliver, which hands routeFrameMsg a callback
 * into processMsg, and both classes answer there through serve. Saving and loading run from the
 * bus down to the children. The registry is held by reference and used again in the destructors,
 * so it must outlive the bus.
 */
#include "config/AuxBus.h"

#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"

namespace {

// The text is joined into one string before it reaches the stream, so the line goes out in a
// single insertion.
void unsupported(const char* className) {
    std::cout << std::string("ERROR: ") + className + "::processMsg() called with un-supported optype.\n"
              << std::flush;
}

// Register, the registry's parameter object, else reported and 0.
uint32_t serve(CFrFeatureXmlBase& object, ObjMap& registry, CFrameMsg& msg, const char* className) {
    if (msg.mOpType == kIOCOpTypeRegister) return object.processRegister(msg);
    if (msg.mOpType == kIOCOpTypeGetParamObject) {
        // The lookup goes by the target identifier in the message, not by the object that received
        // it. A null result is stored as well, and the answer is then kIOCFail.
        msg.mResultParam = registry.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    }
    unsupported(className);
    return kIOCFail;
}

// A present element is taken through the range rule; a missing one keeps
// the value.
void readPresentInt16(CNVXmlNodeRef element, CParamState& param) {
    // Carries only the parameter's name; the stored text arrives in xml.value when the element is
    // found.
    ParamBasicXML xml("param", param.getParamName(), "", "", {});
    int16_t value = 0;
    // Both tests must pass before set is called, so the placeholder 0 never reaches the parameter
    // when the text does not parse.
    if (CNVXmlDoc::instance().readParamNode(element, xml) && nvxml::parseInt16(xml.value, value)) param.set(value);
}

}  // namespace

// ---- per suite ----

CAuxBusPerSuite::CAuxBusPerSuite(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CFrFeatureXmlBase(did, fid, "AuxPerSuite", ""),
      mIsPair(kPIDAuxBusIsPair, false, false),
      mBusName(kPIDAuxVVKName, false, ""),
      mRegistry(registry) {
    mName = "CAuxBusPerSuite";
    mRegistry.registerObj(mDID, &mIsPair, this);
    mRegistry.registerObj(mDID, &mBusName, this);
}

CAuxBusPerSuite::~CAuxBusPerSuite() {
    // The destructor body runs before the members are destroyed, so the registry lets go of both
    // parameters while they still exist.
    mRegistry.unregisterObj(kPIDAuxBusIsPair, mDID);
    mRegistry.unregisterObj(kPIDAuxVVKName, mDID);
}

uint32_t CAuxBusPerSuite::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CAuxBusPerSuite::processMsg(CFrameMsg& msg) { return serve(*this, mRegistry, msg, "CAuxBusPerSuite"); }

void CAuxBusPerSuite::writeXml(CNVXmlNodeRef element) {
    writeBoolParamXML(element, mIsPair);
    saveParamNode(element, mBusName);
}

void CAuxBusPerSuite::readXml(CNVXmlNodeRef element) {
    readBoolParamXML(element, mIsPair);
    loadParamNode(element, mBusName);
}

// ---- aux bus ----

CAuxBus::CAuxBus(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CFrFeatureXmlBase(did, fid, "AuxBus", ""),
      mOutputType(kPIDAuxOutputType, false, 0, 0, 1),
      mDveIndex(kPIDAuxDveIndex, false, 0, 0, 1),
      mChannel(kPIDAuxChannel, false, 8, 0, 8),
      mMutex(false, frfeature::mutexName("AuxBus", did).c_str()),
      mRegistry(registry) {
    mName = "CAuxBus";
    for (CParam* param : std::initializer_list<CParam*>{&mOutputType, &mDveIndex, &mChannel})
        mRegistry.registerObj(mDID, param, this);
    // The low byte of the identifier is the bus number and is passed on to the children: a bus
    // whose low byte is 5 creates its per-suite objects with (0, 5, 0) and (0, 5, 1).
    const uint32_t bus = mDID.getIDValue() & 0xFFu;
    for (uint32_t suite = 0; suite < 2; ++suite)
        mPerSuite[suite].reset(
            new CAuxBusPerSuite(CDeviceID(kDIDAuxBusMappingPerSuite, 0, bus, suite), mFrameID, mRegistry));
}

CAuxBus::~CAuxBus() {
    // Only the bus's own parameters are removed here. The per-suite objects remove theirs when
    // mPerSuite is destroyed, after this body.
    for (uint16_t pid : {kPIDAuxOutputType, kPIDAuxDveIndex, kPIDAuxChannel}) mRegistry.unregisterObj(pid, mDID);
}

std::string CAuxBus::getAuxBusName(int suite) const {
    // Checked before the array of two is indexed; a caller that passes 2 or -1 gets a printed line
    // and an empty name.
    if (suite != 0 && suite != 1) {
        std::cout << "CAuxBus::getAuxBusName(): invalid suite number '" + std::to_string(suite) + "'!\n"
                  << std::flush;
        return "";
    }
    return mPerSuite[suite]->getBusName();
}

bool CAuxBus::getDveChannel(int32_t& dveIndex, int32_t& channel) const {
    // With any other output type both references are left untouched, so a caller may use them only
    // after true.
    if (mOutputType.get() != 1) return false;
    dveIndex = mDveIndex.get();
    channel = mChannel.get();
    return true;
}

uint32_t CAuxBus::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CAuxBus::processMsg(CFrameMsg& msg) { return serve(*this, mRegistry, msg, "CAuxBus"); }

void CAuxBus::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mOutputType);
    writeInt16ParamXML(element, mDveIndex);
    writeInt16ParamXML(element, mChannel);
    for (int suite = 0; suite < 2; ++suite) {
        // Suite 0 is stored as "1" and suite 1 as "2". The text is set just before the object is
        // handed over, and readXml sets the same texts, so a change of numbering has to be made in
        // both.
        mPerSuite[suite]->setIDText(std::to_string(suite + 1));
        xmlBeginObject(element, *mPerSuite[suite]);
    }
}

void CAuxBus::readXml(CNVXmlNodeRef element) {
    // These three go through readPresentInt16, so an element that names only the channel changes
    // the channel and leaves the output type and the DVE index alone.
    readPresentInt16(element, mOutputType);
    readPresentInt16(element, mDveIndex);
    readPresentInt16(element, mChannel);
    for (int suite = 0; suite < 2; ++suite) {
        mPerSuite[suite]->setIDText(std::to_string(suite + 1));
        xmlFindObject(element, *mPerSuite[suite]);
    }
}
