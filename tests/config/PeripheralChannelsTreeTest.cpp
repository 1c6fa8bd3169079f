// The peripheral set-up's serial lines in a built tree, through its files:
// when a DVE and the contact tally name one channel, a save of what the
// loads left loads back to the same holder and saves the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "config/PeripheralSetup.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t ext(uint32_t type, uint32_t n) { return (64u << 24) | (n << 4) | type; }

class PeripheralChannels : public ::testing::Test {
protected:
    void TearDown() override { fresh(false); }
    // A newly built tree (none with false).
    void fresh(bool build = true) {
        testsupport::StdoutCapture quiet;
        mRoot.reset();
        if (build) mRoot.reset(new CSysResourceMgr());
        mConfig = build ? mRoot->getSystemConfig() : nullptr;
    }
    void send(uint32_t opType, CNVXmlNodeRef root) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mArg[0] = 0;
        msg.mXmlElement = &root;
        EXPECT_EQ(mConfig->processMsg(msg), uint32_t(kIOCSuccess));
    }
    // A system configuration file loaded outside a user file (mode 0).
    void load(const std::string& bytes) {
        mDrive.write("cfg.nv", bytes);
        testsupport::StdoutCapture quiet;
        CNVFile file("C:\\cfg.nv");
        ASSERT_FALSE(file.getRoot().isNull());
        send(kIOCOpTypeNVLoad, file.getRoot());
    }
    std::string save() {
        testsupport::StdoutCapture quiet;
        {
            CNVFile file(0);
            EXPECT_FALSE(file.getRoot().isNull());
            send(kIOCOpTypeNVSave, file.getRoot());
            EXPECT_TRUE(nvSaveXmlDocument("C:\\saved.nv"));
        }
        return mDrive.read("saved.nv");
    }
    static std::string periSetup(const std::string& content) {
        return "<?xml version=\"1.0\"?>\n<SystemConfig xmlns=\"urn:x\">\n<SystemCfg ID=\"62000000\" nType=\"obj\">\n"
               "<PeriSetup ID=\"1\" nType=\"obj\">\n" +
               content + "</PeriSetup>\n</SystemCfg>\n</SystemConfig>\n";
    }
    static std::string dve(int id, int port) {
        return "<DveIF ID=\"" + std::to_string(id) +
               "\" nType=\"obj\">\n<param name=\"DeviceName\" datatype=\"String\">Left</param>\n"
               "<param name=\"SerialPortNum\" datatype=\"Int16\">" +
               std::to_string(port) + "</param>\n</DveIF>\n";
    }
    static std::string tally(int port) {
        return "<ConTallyIF ID=\"1\" nType=\"obj\">\n<param name=\"SerialPortNum\" datatype=\"Int16\">" +
               std::to_string(port) + "</param>\n</ConTallyIF>\n";
    }
    static std::string periSetupOf(const std::string& saved) {
        const size_t begin = saved.find("<PeriSetup");
        return begin == std::string::npos ? "" : saved.substr(begin, saved.find("</PeriSetup>") - begin);
    }
    int16_t port(CPeripheralSetup::eGroup group, int position) {
        auto* device = static_cast<CSerialBusDevice*>(mConfig->getPeripheralSetup().getMember(group, position));
        return device->getSerialPortNum();
    }
    uint32_t holder(int32_t channel) {
        return mRoot->getSerialChannelAssignments()->getChannelInterface(channel).getIDValue();
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CSystemConfig* mConfig = nullptr;
};

// The tally's port 6 is its default and takes channel 6; a DVE that names
// channel 6 keeps naming it after the tally took it. Loaded back, the DVE
// takes the channel first, and the tally must take it back.
TEST_F(PeripheralChannels, ATallyOnADvesChannelKeepsItThroughASave) {
    const struct {
        const char* name;
        std::vector<std::string> files;
    } cases[] = {
        {"one DVE, then the tally", {periSetup(dve(1, 6) + tally(6))}},
        // DVE 0 keeps its port through the second file, which names only DVE 1.
        {"two DVEs, a file each", {periSetup(dve(0, 6) + tally(6)), periSetup(dve(1, 6) + tally(6))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        ASSERT_NE(mConfig, nullptr);
        for (const std::string& file : c.files) load(file);
        // The tally loaded last holds the channel; the DVEs still name it.
        EXPECT_EQ(holder(6), ext(9, 0));
        EXPECT_EQ(port(CPeripheralSetup::kTally, 0), 6);

        const std::string first = save();
        load(first);
        EXPECT_EQ(port(CPeripheralSetup::kDve, 1), 6);
        EXPECT_EQ(holder(6), ext(9, 0));
        EXPECT_EQ(port(CPeripheralSetup::kTally, 0), 6);
        const std::string second = save();
        EXPECT_EQ(periSetupOf(second), periSetupOf(first));
        EXPECT_TRUE(second == first);
    }
}

}  // namespace
