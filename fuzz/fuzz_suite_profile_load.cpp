// A suite profile's element in a stored file: any bytes as the file, loaded
// (whole and partial) into a profile in either load mode. Whatever loaded
// saves, loads back and saves to the same bytes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "fuzz/TempDrive.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "platform/crt.h"
#include "suite/SuiteProfile.h"

namespace {

void send(CSuiteProfile& profile, uint32_t opType, uint16_t mask) {
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mTargetDID = profile.getDID();
    msg.mArg[0] = mask;
    msg.mXmlElement = &root;
    profile.processMsg(msg);
}

std::string save(CSuiteProfile& profile) {
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("NVData");
    send(profile, kIOCOpTypeNVSave, 0);
    if (!doc.save("C:\\saved.nv")) __builtin_trap();
    return readDriveFile("C:\\saved.nv");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string drive = makeTempDrive("suite-profile");
    (void)drive;
    static CSuiteProfile* profile =
        new CSuiteProfile(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), CFrameID(CFrameID(), 57), 2);
    writeDriveFile("C:\\fuzz.nv", data, size);
    if (!CNVXmlDoc::instance().load("C:\\fuzz.nv")) return 0;
    gNVLoadMode = size % 2;
    send(*profile, size % 3 ? kIOCOpTypeNVLoad : kIOCOpTypeUserFileLoad, uint16_t(size));
    gNVLoadMode = 0;
    const std::string first = save(*profile);
    if (!CNVXmlDoc::instance().load("C:\\saved.nv")) __builtin_trap();
    send(*profile, kIOCOpTypeNVLoad, 0);
    if (save(*profile) != first) __builtin_trap();
    return 0;
}
