// The update program's frame description form on the simulated chassis: a
// new name goes straight to the EEPROM, bad fields change nothing, and an
// erased or failing EEPROM still gives a page.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "frame/FrameMain.h"
#include "frame/HttpServer.h"
#include "frame/StatusPages.h"
#include "frame/WebPages.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "renova/RenovaPageData.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/TestSupport.h"

namespace {

// Submits the frame description form by calling the page handler directly with query strings, then
// checks both the returned page and the identity texts read back from the chassis. All steps share
// one simulated chassis, so each starts from what the step before it left stored. The last part
// repeats a submission with the EEPROM chips absent.
const CFrameProgram kProgram = {"ReportLogTask", -15, "software update program", "V1.5.0", "Jul 21 2009",
                                "18:01:16",      true};

std::string descriptionPage(const char* query) {
    // The copy gives the request a writable, terminated buffer, also for an empty query, and it
    // lives until the handler has returned.
    std::string text = query;
    HTTP_REQUEST request{};
    request.mQuery = &text[0];
    HTTP_RESPONSE response{};
    initResponse(&response);
    writeFrameDescriptionPage(&request, &response);
    // The body has to be copied out before the entity is released below; a response without an
    // entity gives an empty string.
    std::string body = response.mEntityBody ? std::string(response.mEntityBody, size_t(response.mEntityLength)) : "";
    releaseResponseEntity(&response);
    return body;
}

// Taking the getter as a member pointer lets one helper read the name, the asset tag and the
// location. The zeroed buffer reads as empty if a getter writes nothing.
std::string identity(bool (CChassisInfoServices::*get)(char*, size_t) const) {
    char text[CChassisInfoServices::kTextBufferSize] = {};
    (CChassisInfoServices().*get)(text, sizeof text);
    return text;
}

TEST(RenovaPages, DescriptionFormWritesTheChassisName) {
    sim::FrameHardware hw;
    hw.install();
    testsupport::freshChassisMemory(hw);
    initPageHandlerLock();
    installUpdateStatusPageData(kProgram);
    testsupport::StdoutCapture console;

    // Erased fields: the accessor's defaults.
    EXPECT_NE(descriptionPage("").find("NAME=\"FrameName\" VALUE=\"SystemA\""), std::string::npos);
    // A rejected form stores none of its fields: the 17-letter name is refused and B2 is not
    // stored either. The empty name is different, since B5 is still stored beside its error line.
    // The last row sends only a 15-letter name, and the omitted asset tag and location then read
    // back empty.
    struct Step {
        const char* query;
        const char* shown;  // null: no error line
        const char* name;   // then
        const char* assetTag;
        const char* location;
    } steps[] = {
        {"FrameName=Studio%204&AssetTag=A1&Location=Rack%203", nullptr, "Studio 4", "A1", "Rack 3"},
        {"FrameName=ABCDEFGHIJKLMNOPQ&AssetTag=B2", "Error parsing frame description: Invalid data for field FrameName",
         "Studio 4", "A1", "Rack 3"},
        {"AssetTag=B3&Shelf=2", "Error parsing frame description: Unknown field -- Shelf", "Studio 4", "A1", "Rack 3"},
        {"FrameName=%zz&AssetTag=B4", "Error parsing frame description: Could not process form.", "Studio 4", "A1",
         "Rack 3"},
        // Asset tag and location as the frame program stores them.
        {"FrameName=&AssetTag=B5&Location=", "Frame name not changed: the name is empty", "Studio 4", "B5", ""},
        {"FrameName=ABCDEFGHIJKLMNO", nullptr, "ABCDEFGHIJKLMNO", "", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.query);
        const std::string page = descriptionPage(s.query);
        // Rows without an error text rule out only the "not changed" lines here; a parse error
        // would show up in the stored values checked next.
        if (s.shown) EXPECT_NE(page.find(s.shown), std::string::npos) << page;
        else EXPECT_EQ(page.find("not changed"), std::string::npos) << page;
        EXPECT_EQ(identity(&CChassisInfoServices::getSystemName), s.name);
        EXPECT_EQ(identity(&CChassisInfoServices::getAssetTag), s.assetTag);
        EXPECT_EQ(identity(&CChassisInfoServices::getLocation), s.location);
    }

    // EEPROMs that stopped answering: the page says so and still renders
    // its form.
    for (auto& chip : hw.i2c.identityEeprom) chip->setAbsent(true);
    // This name is as long as the accepted "Studio 4", so the error comes from the absent chips
    // and not from the field check.
    const std::string page = descriptionPage("FrameName=Studio%205");
    EXPECT_NE(page.find("Frame name not changed: the chassis EEPROM did not take it"), std::string::npos) << page;
    EXPECT_NE(page.find("VALUE=\"Save New Settings\""), std::string::npos) << page;
    EXPECT_NE(console.text().find("CChassisInfoServices::setSystemName(): Sytem name not set"), std::string::npos);
    setStatusPageData(nullptr);
}

}  // namespace
