#include "emem/FrFeatureMasterEMem.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemXml.h"
#include "api/cpi/PIDs.h"
#include "emem/MemoryCheck.h"
#include "nv/ListItemsResources.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/fileapi.h"
#include "platform/rtos.h"
#include "stillstore/FileOpsManager.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

const CEMemReg kReg5{5, 0};
const CEMemReg kReg6{6, 0};

// Records whether the master reports the register as loading while the
// sublevel reads it.
class LoadWatchingOwner : public RecordingOwner {
public:
    void readRegisterXml(CNVXmlNodeRef element) override
    {
        if (master != nullptr) {
            loadingSeen.push_back(master->isRegisterLoading(gRegisterTarget.getRegRef(), 0));
            loadingSeen.push_back(master->isRegisterLoading(gRegisterTarget.getRegRef(), 2));
        }
        RecordingOwner::readRegisterXml(element);
    }
    CFrFeatureMasterEMem* master = nullptr;
    std::vector<bool> loadingSeen;
};

// The file job's delivery: straight to the suite's master, which answers
// the streaming operations.
class MasterDelivery : public CFileOpsOwner {
public:
    uint32_t deliver(CFrameMsg& msg) override { return master ? master->deliver(msg) : uint32_t(kIOCTargetNotResolved); }
    void releaseConnectionSemaphore() override {}
    bool isIOCReady() const override { return true; }
    void postStatusMessage(int, const std::string&, int16_t, int) override {}
    CFrFeatureMasterEMem* master = nullptr;
};

class MasterEMemFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateDirectoryA("C:\\NV", nullptr);
        // Every identifier is its own logical identifier.
        setEMemLogicalDIDMapper([](uint32_t did, uint32_t& logical) {
            logical = did;
            return true;
        });
        master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
        owner.master = master.get();
        delivery.master = master.get();
        edpmOwner.kind = 2;
        for (CEMemSublevel* s : {static_cast<CEMemSublevel*>(&plain), static_cast<CEMemSublevel*>(&edpm)}) {
            ASSERT_TRUE(CFrFeatureMasterEMem::registerSublevel2(s));
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeSuiteAssignment;
            msg.mSenderDID = s->getDID();
            msg.mArg[0] = 1;
            ASSERT_EQ(master->processMsg(msg), kIOCSuccess);
        }
    }
    void TearDown() override
    {
        CFrFeatureMasterEMem::unregisterSublevel2(&plain);
        CFrFeatureMasterEMem::unregisterSublevel2(&edpm);
        setEMemLogicalDIDMapper(nullptr);
        gNVLoadMode = 0;
        gRegisterTarget.set(0, 0, 0);
    }

    // A register that holds something everywhere the E-MEM file reaches.
    void fill(const CEMemReg& reg, const std::string& text, float delay)
    {
        master->getSeqDelayParam().setRegisterValue(reg, delay);
        master->getRegLockedParam().setRegisterValue(reg, true);
        master->getNameItem(reg.mRegister)->setName(text.c_str());
        master->getNameItem(reg.mRegister)->setComment((text + " wide").c_str());
        master->getCurRegNameParam().setRegisterValue(reg, text);
        master->getRegCommentParam().setRegisterValue(reg, text + " wide");
        master->getModeLearnedParam().setRegisterValue(reg, 1);
        master->getEnableParam(1, 0)->setRegisterValue(reg, false);
        master->levelAt(3)->getSeqNextRegister().setRegisterValue(reg, 7);
        master->levelAt(3)->getForcedDurScalerParam().setRegisterValue(reg, 0.5f);
        master->levelAt(3)->getMappedSublevels().findEntry(0, 2)->setRegisterValue(reg, true);
        master->levelAt(3)->getMappedSublevels().getDefinitionEmpty().setRegisterValue(reg, false);
        owner.values[RecordingOwner::key(reg)] = text;
        plain.markRegisterLoaded(reg);
        edpmOwner.values[RecordingOwner::key(reg)] = "dpm " + text;
        edpm.markRegisterLoaded(reg);
    }
    void expectFilled(const CEMemReg& reg, const std::string& text, float delay)
    {
        SCOPED_TRACE(reg.mRegister);
        EXPECT_EQ(master->getSeqDelayParam().registerValue(reg), delay);
        EXPECT_TRUE(master->getRegLockedParam().registerValue(reg));
        EXPECT_EQ(master->getNameItem(reg.mRegister)->getName(), text);
        EXPECT_EQ(master->getNameItem(reg.mRegister)->getComment(), text + " wide");
        EXPECT_EQ(master->getCurRegNameParam().getRegisterValue(reg), text);
        EXPECT_EQ(master->getRegCommentParam().getRegisterValue(reg), text + " wide");
        EXPECT_EQ(master->getModeLearnedParam().registerValue(reg), 1);
        EXPECT_FALSE(master->getEnableParam(1, 0)->registerValue(reg));
        EXPECT_EQ(master->levelAt(3)->getSeqNextRegister().registerValue(reg), 7);
        EXPECT_EQ(master->levelAt(3)->getForcedDurScalerParam().registerValue(reg), 0.5f);
        CEMemLevelMappedSublevels& mapped = master->levelAt(3)->getMappedSublevels();
        EXPECT_TRUE(mapped.findEntry(0, 2)->registerValue(reg));
        EXPECT_FALSE(mapped.getDefinitionEmpty().registerValue(reg));
        EXPECT_EQ(owner.values[RecordingOwner::key(reg)], text);
        EXPECT_FALSE(plain.isRegisterEmpty(reg));
    }

    // The master's file code as a file job runs it, for registers the
    // fixture fills without a learn (the master's own empty set stays as
    // it is): the file register, the document, the master's save or load.
    bool runJob(bool save, uint32_t kind, uint32_t number, const char* path)
    {
        gRegisterTarget.set(CFileOpsManager::fileRegisterNumber(number), 0, 0);
        gNVLoadMode = 1;
        const bool edpm = kind == 17;
        if (save) {
            CNVFile file(static_cast<int>(kind));
            const CNVXmlNodeRef root = file.getRoot();
            if (root.isNull() || gRegisterTarget.mRegister == kRegNone) return false;
            if (!(edpm ? master->saveEdpmFile(root) : master->saveEMemFile(root))) return false;
            return nvSaveXmlDocument(path);
        }
        CNVFile file(path);
        const CNVXmlNodeRef root = file.getRoot();
        if (root.isNull() || gRegisterTarget.mRegister == kRegNone) return false;
        return edpm ? master->loadEdpmFile(root) : master->loadEMemFile(root);
    }
    // A job of the file operations manager: one streaming message to the
    // master.
    bool runStreamJob(bool save, uint32_t kind, uint32_t number, const char* path, uint32_t fileId)
    {
        CFileOpsJob job;
        job.setFileId(fileId);
        job.mFileKind = kind;
        job.mValueB = number;
        job.mAction = save ? 1 : 0;
        job.mValueF = master->getDID().getIDValue();
        job.setText(path);
        files.setCurrentJob(job);
        return save ? files.processFileSave() : files.processFileLoad();
    }

    std::string hostText(const char* relative)
    {
        std::ifstream in(drive.host(relative), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    testsupport::TempDrive drive;
    std::unique_ptr<CFrFeatureMasterEMem> master;
    ObjMap registry;
    LoadWatchingOwner owner;
    RecordingOwner edpmOwner;
    CEMemSublevelByMap plain{CDeviceID(0x84000010u), CFrameID(), registry, &owner};
    CEMemSublevelByMap edpm{CDeviceID(0x84000020u), CFrameID(), registry, &edpmOwner};
    MasterDelivery delivery;
    CFileOpsManager files{CDeviceID(kDIDSystem, 7, 1, 0), CFrameID(), &delivery};
};

// A save through the file job writes the register in the file's order;
// after the register is cleared a load brings every value back, and only
// that register's.
TEST_F(MasterEMemFiles, SaveClearLoadRoundTrip)
{
    fill(kReg5, "Studio", 2.5f);
    fill(kReg6, "Other", 1.5f);
    ASSERT_TRUE(runJob(true, 2, 5, "C:\\NV\\E0005.zvr"));
    const std::string bytes = hostText("NV/E0005.zvr");
    // The master section, its header before the sublevels and levels.
    const size_t section = bytes.find("<MasterEmemLevel ID=\"" + master->getXmlIdText() + "\" nType=\"MEL\">");
    const size_t enable = bytes.find("<RegHdr name=\"" + master->getEnableParam(1, 0)->getParamName() +
                                     "\" datatype=\"Bool\">false</RegHdr>");
    const size_t delay = bytes.find("<RegHdr name=\"Seq_Delay\" datatype=\"Float\">2.5</RegHdr>");
    const size_t name = bytes.find("<RegHdrStr name=\"CurRegName\" datatype=\"String\">Studio</RegHdrStr>");
    const size_t empty = bytes.find("<param name=\"Empty_Bits\" datatype=\"adtParam\">false</param>");
    const size_t sublevel = bytes.find("<EmemSublevel ID=\"84000010\" nType=\"ESL\">");
    const size_t level = bytes.find("<EmemLevel ID=\"" + eMemObjIdText(master->levelAt(3)->getDID()) + "\" nType=\"EL\">");
    ASSERT_NE(section, std::string::npos) << bytes;
    ASSERT_NE(enable, std::string::npos) << bytes;
    EXPECT_LT(section, enable);
    EXPECT_LT(enable, delay);
    EXPECT_LT(delay, name);
    // The master's register is not in the empty set (nothing learned it):
    // its flag is not written.
    EXPECT_EQ(empty, std::string::npos);
    EXPECT_LT(name, sublevel);
    EXPECT_NE(level, std::string::npos);
    EXPECT_LT(sublevel, level);
    // The level's mapping inside its header.
    const size_t mapping =
        bytes.find("<MappedSublevels ID=\"" + logicalDIDText(master->levelAt(3)->getMappedSublevels()) + "\" nType=\"obj\">");
    const size_t aux = bytes.find("<RegHdr name=\"EMemLevel_Aux_3\" datatype=\"Bool\">true</RegHdr>");
    const size_t maps = bytes.find("<RegHdr name=\"EMemLevel_DfMT\" datatype=\"Bool\">false</RegHdr>");
    ASSERT_NE(mapping, std::string::npos) << bytes;
    EXPECT_LT(level, mapping);
    EXPECT_LT(mapping, aux);
    EXPECT_LT(aux, maps);
    // The eDPM sublevel is not the E-MEM file's; defaults are not written.
    EXPECT_EQ(bytes.find("84000020"), std::string::npos);
    EXPECT_EQ(bytes.find("Disolve_Rate"), std::string::npos);
    EXPECT_EQ(bytes.find("Reg_Locked\" datatype=\"Bool\">false"), std::string::npos);
    EXPECT_NE(bytes.find("<RegHdrStr name=\"RegComment\" datatype=\"String\">Studio wide</RegHdrStr>"),
              std::string::npos);
    const size_t mode = bytes.find("<RegHdr name=\"EMemModeLearnedInRegister\"");
    EXPECT_NE(mode, std::string::npos) << bytes;
    EXPECT_LT(name, mode);

    // Clear register 5 by loading a file that holds none of it.
    {
        CNVFile file(2);
        ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\Blank.zvr"));
    }
    StdoutCapture blankOut;
    ASSERT_TRUE(runJob(false, 2, 5, "C:\\NV\\Blank.zvr"));
    EXPECT_NE(blankOut.text().find("has no MasterEmemLevel"), std::string::npos);
    EXPECT_EQ(master->getSeqDelayParam().registerValue(kReg5), 0.0f);
    EXPECT_FALSE(master->getRegLockedParam().registerValue(kReg5));
    EXPECT_EQ(master->getNameItem(5)->getName(), "");
    // A file without the learned mode (an older one) gives the default.
    EXPECT_EQ(master->getModeLearnedParam().registerValue(kReg5), 0);
    EXPECT_EQ(master->getRegCommentParam().getRegisterValue(kReg5), "");
    EXPECT_TRUE(plain.isRegisterEmpty(kReg5));
    EXPECT_TRUE(master->getEnableParam(1, 0)->registerValue(kReg5));
    // The eDPM register stays what it was.
    EXPECT_FALSE(edpm.isRegisterEmpty(kReg5));

    StdoutCapture out;
    owner.loadingSeen.clear();
    ASSERT_TRUE(runJob(false, 2, 5, "C:\\NV\\E0005.zvr"));
    const std::string log = out.text();
    EXPECT_NE(log.find("Loading EMem reg:5 File...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Load Complete\n"), std::string::npos) << log;
    expectFilled(kReg5, "Studio", 2.5f);
    expectFilled(kReg6, "Other", 1.5f);
    // The level's register maps a sublevel again.
    EXPECT_FALSE(master->levelAt(3)->getMappedSublevels().getEmptyRegisters().test(5));
    // Loading only while the load runs, and only for its kind.
    EXPECT_EQ(owner.loadingSeen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(master->isRegisterLoading(kReg5, 0));
    EXPECT_FALSE(master->isRegisterLoading(CEMemReg{kRegNone, 0}, 0));
}

// A load changes its one register: another register's values, also those
// changed after the save, stay.
TEST_F(MasterEMemFiles, LoadChangesOnlyItsRegister)
{
    fill(kReg5, "Five", 2.5f);
    ASSERT_TRUE(runJob(true, 2, 5, "C:\\NV\\E0005.zvr"));
    fill(kReg6, "Six", 3.0f);
    master->getSeqDelayParam().setRegisterValue(kReg5, 9.0f);
    owner.values[RecordingOwner::key(kReg5)] = "changed";
    ASSERT_TRUE(runJob(false, 2, 5, "C:\\NV\\E0005.zvr"));
    expectFilled(kReg5, "Five", 2.5f);
    expectFilled(kReg6, "Six", 3.0f);
    EXPECT_EQ(edpmOwner.values[RecordingOwner::key(kReg6)], "dpm Six");
}

// Failures keep what is stored: a root of the other kind is refused before
// anything changes, an unparsable file loads nothing, a refused save (no
// section, register 1023) leaves the old file byte-identical.
TEST_F(MasterEMemFiles, FailuresKeepTheOldFileAndTheRegister)
{
    fill(kReg5, "Kept", 2.5f);
    ASSERT_TRUE(runJob(true, 2, 5, "C:\\NV\\E0005.zvr"));
    const std::string before = hostText("NV/E0005.zvr");
    ASSERT_TRUE(runJob(true, 17, 5, "C:\\NV\\D0005.zvr"));

    master->getSeqDelayParam().setRegisterValue(kReg5, 4.0f);
    StdoutCapture out;
    EXPECT_FALSE(runJob(false, 2, 5, "C:\\NV\\D0005.zvr"));
    EXPECT_NE(out.text().find("FileOps Error: EMem reg:5 root 'Edpm' is not 'Emem'"), std::string::npos);
    EXPECT_EQ(master->getSeqDelayParam().registerValue(kReg5), 4.0f);

    {
        std::ofstream garbage(drive.host("NV/Bad.zvr"), std::ios::binary);
        garbage << "<Emem><MasterEmemLevel";
    }
    EXPECT_FALSE(runJob(false, 2, 5, "C:\\NV\\Bad.zvr"));
    EXPECT_EQ(master->getSeqDelayParam().registerValue(kReg5), 4.0f);
    EXPECT_FALSE(plain.isRegisterEmpty(kReg5));

    EXPECT_FALSE(runJob(true, 2, 1023, "C:\\NV\\E0005.zvr"));
    EXPECT_FALSE(runJob(false, 2, 1023, "C:\\NV\\E0005.zvr"));
    EXPECT_EQ(hostText("NV/E0005.zvr"), before);
    // A section that cannot be added is a failed save.
    EXPECT_FALSE(master->saveEMemFile(CNVXmlNodeRef()));
    EXPECT_FALSE(master->saveEdpmFile(CNVXmlNodeRef()));
    EXPECT_EQ(CFileOpsManager::fileRegisterNumber(1010), 999);
    EXPECT_EQ(CFileOpsManager::fileRegisterNumber(1003), 1003);
}

// A load refused for memory is a failed job and changes nothing.
TEST_F(MasterEMemFiles, LoadRefusedForMemory)
{
    fill(kReg5, "Five", 2.5f);
    ASSERT_TRUE(runJob(true, 2, 5, "C:\\NV\\E0005.zvr"));
    master->getSeqDelayParam().setRegisterValue(kReg5, 4.0f);
    // One keyframed parameter family, and then neither heap nor pools.
    for (uint32_t c = 0; c < CMemoryCheck::kCounterCount; ++c) {
        const auto counter = CMemoryCheck::eCounter(c);
        if (CMemoryCheck::isKeyframed(counter)) {
            CMemoryCheck::count(counter, 64);
            break;
        }
    }
    CParamPercent memAvail{kPIDMemAvail, false, 0.0f, 0.0f, 1.0f};
    CMemoryCheck check{nullptr, &memAvail};
    {
        StdoutCapture quiet;
        check.computeTotals();
    }
    ASSERT_GT(CMemoryCheck::getKeyframeTotal(), 0u);
    platform::setMemoryStatsHook([](ETS_MEMORY_STATS* stats) {
        *stats = ETS_MEMORY_STATS();
        return TRUE;
    });
    CMemoryCheck::setPoolFiguresSource([] { return CEMemPoolFigures(); });
    StdoutCapture out;
    const bool loaded = runJob(false, 2, 5, "C:\\NV\\E0005.zvr");
    const std::string log = out.text();
    platform::setMemoryStatsHook(nullptr);
    CMemoryCheck::setPoolFiguresSource(nullptr);
    EXPECT_FALSE(loaded);
    EXPECT_NE(log.find("FileOps Error: Out of Memory\n error Message: \n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Loading EMem"), std::string::npos);
    EXPECT_EQ(master->getSeqDelayParam().registerValue(kReg5), 4.0f);
    EXPECT_FALSE(master->isRegisterLoading(kReg5, 0));
}

// The eDPM file holds the eDPM sublevels only; an E-MEM file that names an
// eDPM sublevel does not rewrite its register.
TEST_F(MasterEMemFiles, EachFileLoadsOnlyItsKind)
{
    fill(kReg5, "Five", 2.5f);
    ASSERT_TRUE(runJob(true, 17, 5, "C:\\NV\\D0005.zvr"));
    const std::string dpm = hostText("NV/D0005.zvr");
    EXPECT_NE(dpm.find("<Edpm"), std::string::npos);
    EXPECT_NE(dpm.find("nType=\"MED\""), std::string::npos);
    EXPECT_NE(dpm.find("<EmemSublevel ID=\"84000020\""), std::string::npos);
    EXPECT_EQ(dpm.find("84000010"), std::string::npos);
    EXPECT_EQ(dpm.find("Seq_Delay"), std::string::npos);

    // An E-MEM file whose sublevel element names the eDPM sublevel.
    ASSERT_TRUE(runJob(true, 2, 5, "C:\\NV\\E0005.zvr"));
    std::string bytes = hostText("NV/E0005.zvr");
    const std::string mine = "<EmemSublevel ID=\"84000010\"";
    bytes.replace(bytes.find(mine), mine.size(), "<EmemSublevel ID=\"84000020\"");
    {
        std::ofstream edited(drive.host("NV/Edited.zvr"), std::ios::binary);
        edited << bytes;
    }
    edpmOwner.values[RecordingOwner::key(kReg5)] = "untouched";
    StdoutCapture out;
    ASSERT_TRUE(runJob(false, 2, 5, "C:\\NV\\Edited.zvr"));
    EXPECT_NE(out.text().find("FileOps Error: EMem reg:5 1 EmemSublevel elements skipped"), std::string::npos);
    EXPECT_EQ(edpmOwner.values[RecordingOwner::key(kReg5)], "untouched");
    EXPECT_TRUE(edpmOwner.reads.empty());
    // The E-MEM sublevel, missing from the file, cleared the register.
    EXPECT_TRUE(plain.isRegisterEmpty(kReg5));

    // The eDPM file brings the eDPM register back.
    edpmOwner.values[RecordingOwner::key(kReg5)] = "changed";
    ASSERT_TRUE(runJob(false, 17, 5, "C:\\NV\\D0005.zvr"));
    EXPECT_EQ(edpmOwner.values[RecordingOwner::key(kReg5)], "dpm Five");
}

// Sublevel identifiers in files: with or without "0x", either case; more
// than eight digits read as 0, other characters as 0 digits.
TEST_F(MasterEMemFiles, SublevelIdentifierTexts)
{
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {{"84000010", 0x84000010u}, {"0x84000010", 0x84000010u}, {"0X84000010", 0x84000010u},
                 {"8400001a", 0x8400001au}, {"8400001A", 0x8400001au},  {"0x184000010", 0},
                 {"184000010", 0},          {"8g", 0x80u},              {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(CFrFeatureMasterEMem::parseSublevelIdText(c.text), c.value) << c.text;
    EXPECT_EQ(master->findSublevelDID(0x84000010u), 0x84000010u);
    EXPECT_EQ(master->findSublevelDID(0x84000099u), kDIDNoneValue);
    EXPECT_EQ(master->findSublevelDID(0xFFFFFFFFu), kDIDNoneValue);
    EXPECT_EQ(master->findSublevelDID(0xFFFFFFFEu), kDIDNoneValue);
    // Aux buses: the first suite keeps them, the second makes them its own
    // whatever suite the file names.
    const uint32_t aux = CDeviceID(kDIDAuxVVK, 3, 0, 0).getIDValue();
    const uint32_t secondAux = CDeviceID(kDIDAuxVVK, 3, 0, 1).getIDValue();
    EXPECT_EQ(master->findSublevelDID(aux), aux);
    EXPECT_EQ(master->findSublevelDID(secondAux), secondAux);
    auto second = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(1), CFrameID());
    EXPECT_EQ(second->findSublevelDID(aux), secondAux);
    EXPECT_EQ(second->findSublevelDID(secondAux), secondAux);
}

// Types 213 and 212 share the names EmemEnableGroup_DPM_K_1 and _2: both
// are written once either is set, and read back one by one; a file with
// one element of the name gives it to both.
TEST_F(MasterEMemFiles, SharedEnableNamesRoundTrip)
{
    CSublevelEnableEntry* k213 = master->getEnableParam(213, 0);
    CSublevelEnableEntry* k212 = master->getEnableParam(212, 4);
    ASSERT_NE(k213, nullptr);
    ASSERT_NE(k212, nullptr);
    ASSERT_EQ(k213->getParamName(), k212->getParamName());
    k213->setRegisterValue(kReg5, false);
    ASSERT_TRUE(runJob(true, 2, 5, "C:\\NV\\E0005.zvr"));
    std::string bytes = hostText("NV/E0005.zvr");
    const std::string name = "name=\"" + k213->getParamName() + "\"";
    const size_t first = bytes.find(name);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(bytes.find(name, first + 1), std::string::npos);
    k213->setRegisterValue(kReg5, true);
    ASSERT_TRUE(runJob(false, 2, 5, "C:\\NV\\E0005.zvr"));
    EXPECT_FALSE(k213->registerValue(kReg5));
    EXPECT_TRUE(k212->registerValue(kReg5));

    // An older file with one element of the name.
    const size_t second = bytes.find(name, first + 1);
    const size_t start = bytes.rfind('<', second);
    bytes.erase(start, bytes.find('\n', second) + 1 - start);
    {
        std::ofstream older(drive.host("NV/Older.zvr"), std::ios::binary);
        older << bytes;
    }
    ASSERT_TRUE(runJob(false, 2, 5, "C:\\NV\\Older.zvr"));
    // The first element of the name is 212's (true), given to both.
    EXPECT_TRUE(k213->registerValue(kReg5));
    EXPECT_TRUE(k212->registerValue(kReg5));
}

// The names list: changed names only; a level missing from the list takes
// its default; a missing list keeps every name and says so.
TEST_F(MasterEMemFiles, LevelNamesList)
{
    CNVXmlDoc::instance().newDocument("SystemConfig");
    const CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    master->saveLevelNames(root);
    pugi::xml_node list = root.node().child("List");
    ASSERT_TRUE(list);
    EXPECT_STREQ(list.attribute("Name").value(), "EmemLevelNamesList");
    EXPECT_FALSE(list.attribute("Count"));
    EXPECT_FALSE(list.attribute("ID"));
    EXPECT_FALSE(list.first_child());

    CEMemLevel& level = *master->levelAt(12);
    level.getNameParam().setValueLocked("Studio");
    root.node().remove_child(list);
    master->saveLevelNames(root);
    list = root.node().child("List");
    std::vector<std::string> params;
    for (pugi::xml_node p : list.children()) {
        params.push_back(std::string(p.name()) + " " + p.attribute("name").value() + " " +
                         p.attribute("datatype").value() + " " + p.text().get());
    }
    EXPECT_EQ(params, (std::vector<std::string>{"param Name_lvl_12 String Studio"}));

    // Loading: the element is read whatever its datatype.
    list.child("param").attribute("datatype") = "Text";
    const std::string defaultName = level.getNameParam().getConstructionDefault();
    level.getNameParam().setValueLocked("Other");
    master->loadLevelNames(root);
    EXPECT_EQ(level.getNameParam().get(), "Studio");
    // A list without the level's element, or with an empty one: the default.
    pugi::xml_node param = list.child("param");
    param.remove_child(param.first_child());
    master->loadLevelNames(root);
    EXPECT_EQ(level.getNameParam().get(), defaultName);

    level.getNameParam().setValueLocked("Studio");
    root.node().remove_child(list);
    StdoutCapture out;
    master->loadLevelNames(root);
    EXPECT_EQ(out.text(),
              "FileOps Error: Missing expected list\n"
              " error Message:  CFrFeatureMasterEMem list EmemLevelNamesList\n");
    EXPECT_EQ(level.getNameParam().get(), "Studio");
    CNVXmlDoc::instance().close();
}

// A user's load of a register whose name changed counts one change of the
// names list; the same file again counts none.
TEST_F(MasterEMemFiles, NamesListCountedOncePerChange)
{
    fill(kReg5, "Twelve", 1.0f);
    master->getNameItem(5)->setComment("note");
    ASSERT_TRUE(runJob(true, 2, 5, "C:\\NV\\E0005.zvr"));
    master->getNameItem(5)->setName("Renamed");
    master->getNameItem(5)->setComment("other");
    const uint32_t before = master->getNamesList().getChangeCount();
    ASSERT_TRUE(runJob(false, 2, 5, "C:\\NV\\E0005.zvr"));
    EXPECT_EQ(master->getNamesList().getChangeCount(), before + 1);
    EXPECT_EQ(master->getNameItem(5)->getName(), "Twelve");
    EXPECT_EQ(master->getNameItem(5)->getComment(), "note");
    ASSERT_TRUE(runJob(false, 2, 5, "C:\\NV\\E0005.zvr"));
    EXPECT_EQ(master->getNamesList().getChangeCount(), before + 1);
}

// A register save or a names-list save killed at any moment leaves the old
// file or the new one, whole (both write through the NV layer's replacing
// save).
TEST_F(MasterEMemFiles, KilledSavesNeverTearTheFile)
{
    const testsupport::StoredFileKind registerFile{"E-MEM register file", {"NV/E0005.zvr"}, [&](int version) {
        const char c = version == 0 ? 'A' : 'B';
        fill(kReg5, std::string(200000, c), c == 'A' ? 1.0f : 2.0f);
        return runJob(true, 2, 5, "C:\\NV\\E0005.zvr");
    }};
    const testsupport::StoredFileKind namesList{"level-name list", {"NV/Names.xml"}, [&](int version) {
        for (uint32_t n = 0; n < CFrFeatureMasterEMem::kLevelCount; ++n) {
            if (CEMemLevel* level = master->levelAt(n))
                level->getNameParam().setValueLocked(std::string(5000, version == 0 ? 'A' : 'B'));
        }
        CNVXmlDoc::instance().newDocument("SystemConfig");
        master->saveLevelNames(CNVXmlDoc::instance().getRoot());
        return nvSaveXmlDocument("C:\\NV\\Names.xml");
    }};
    testsupport::expectKillsLeaveOldOrNew(drive, registerFile, {20, 100, 8, 94});
    testsupport::expectKillsLeaveOldOrNew(drive, namesList, {20, 100, 8, 95});
}

// Golden files byte for byte: an eDPM register (the eDPM enables only,
// 212's none) and the user-default register 1001 (enables, register maps,
// the sublevels' objects without "RegEmpty", empty level elements).
TEST_F(MasterEMemFiles, GoldenFiles)
{
    fill(kReg5, "Five", 2.5f);
    fill(CEMemReg{kRegWorkingBuffer, 0}, "UD", 2.5f);
    master->getEnableParam(213, 1)->setRegisterValue(kReg5, false);
    master->getEnableParam(212, 5)->setRegisterValue(kReg5, false);
    master->getRegisterMap(5)->setRegisterValue(CEMemReg{kRegWorkingBuffer, 0}, 12);
    ASSERT_TRUE(runJob(true, 17, 5, "C:\\NV\\D0005.zvr"));
    ASSERT_TRUE(runJob(true, 2, 1001, "C:\\NV\\E1001.zvr"));
    const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n";
    const std::string ns = " xmlns=\"" + std::string(CNVXmlDoc::kNamespace) + "\">\n";
    EXPECT_EQ(hostText("NV/D0005.zvr"),
              head + "<Edpm" + ns +
                  "<MasterEmemLevel ID=\"35000001\" nType=\"MED\">\n"
                  "<RegHdr name=\"EmemEnableGroup_DPM_K_2\" datatype=\"Bool\">false</RegHdr>\n"
                  "<EmemSublevel ID=\"84000020\" nType=\"ESL\">\n"
                  "<param name=\"RegEmpty\" datatype=\"adtParam\">false</param>\n"
                  "<Recorder ID=\"3000010\" nType=\"obj\">\n"
                  "<param name=\"V\" datatype=\"dAdt\">dpm Five</param>\n"
                  "</Recorder>\n"
                  "</EmemSublevel>\n"
                  "<EmemLevel ID=\"34000051\" nType=\"EL\" />\n"
                  "<EmemLevel ID=\"340001e1\" nType=\"EL\" />\n"
                  "</MasterEmemLevel>\n"
                  "</Edpm>\n");
    std::string levels;
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) {
        if (id != 5 && id != 30) levels += "<EmemLevel ID=\"" + eMemObjIdText(master->levelAt(id)->getDID()) + "\" nType=\"EL\" />\n";
    }
    EXPECT_EQ(hostText("NV/E1001.zvr"),
              head + "<Emem" + ns +
                  "<MasterEmemLevel ID=\"35000001\" nType=\"MEL\">\n"
                  "<RegHdr name=\"" + master->getEnableParam(1, 0)->getParamName() +
                  "\" datatype=\"Bool\">false</RegHdr>\n"
                  "<RegHdr name=\"VexaMode_eDPM_Pri\" datatype=\"UInt16\">12</RegHdr>\n"
                  "<EmemSublevel ID=\"84000010\" nType=\"ESL\">\n"
                  "<Recorder ID=\"3000010\" nType=\"obj\">\n"
                  "<param name=\"V\" datatype=\"dAdt\">UD</param>\n"
                  "</Recorder>\n"
                  "</EmemSublevel>\n" +
                  levels + "</MasterEmemLevel>\n</Emem>\n");
}

// E-DPM registers through the streaming operations of a master without a
// resource manager, which holds the external DPM as its file code says: an
// NV copy and an operator's file load (33, 31); a save of a register the
// master does not hold is refused (32) and writes nothing.
TEST_F(MasterEMemFiles, EdpmThroughTheStreamingOperations)
{
    fill(kReg5, "Five", 2.5f);
    ASSERT_TRUE(runJob(true, 17, 5, "C:\\NV\\EDPM005.nva"));
    for (uint32_t fileId : {2006u, 0u}) {
        SCOPED_TRACE(fileId);
        edpmOwner.values[RecordingOwner::key(kReg5)] = "changed";
        StdoutCapture out;
        EXPECT_TRUE(runStreamJob(false, 17, 5, "C:\\NV\\EDPM005.nva", fileId));
        const std::string text = out.text();
        EXPECT_NE(text.find("Loading EDPM reg:5 File..."), std::string::npos) << text;
        EXPECT_EQ(edpmOwner.values[RecordingOwner::key(kReg5)], "dpm Five");
    }
    StdoutCapture out;
    EXPECT_FALSE(runStreamJob(true, 17, 7, "C:\\NV\\EDPM007.nva", 2008));
    const std::string text = out.text();
    EXPECT_NE(text.find("Not Saved, EDPM reg:7 is Empty\n"), std::string::npos) << text;
    EXPECT_FALSE(drive.exists("NV/EDPM007.nva"));
}

// An operator's file load leaves the register unlike its stored copy: the
// NV-changed query (10, and 11 for the external DPM) answers it once; a
// load of the stored copy leaves both queries answering no.
TEST_F(MasterEMemFiles, OperatorsLoadMarksTheRegisterUnsaved)
{
    fill(kReg5, "Five", 2.5f);
    ASSERT_TRUE(runJob(true, 2, 5, "C:\\NV\\E0005.zvr"));
    ASSERT_TRUE(runJob(true, 17, 5, "C:\\NV\\EDPM005.nva"));
    const auto unsaved = [&](uint32_t op) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mArg[1] = 5;
        EXPECT_EQ(master->processMsg(msg), kIOCSuccess);
        return msg.mArg[0] != 0;
    };
    unsaved(10);
    unsaved(11);
    for (uint32_t fileId : {2006u, 0u}) {
        SCOPED_TRACE(fileId);
        StdoutCapture out;
        ASSERT_TRUE(runStreamJob(false, 2, 5, "C:\\NV\\E0005.zvr", fileId));
        ASSERT_TRUE(runStreamJob(false, 17, 5, "C:\\NV\\EDPM005.nva", fileId));
        EXPECT_EQ(unsaved(10), fileId == 0);
        EXPECT_EQ(unsaved(11), fileId == 0);
        EXPECT_FALSE(unsaved(10));
        EXPECT_FALSE(unsaved(11));
    }
}

}  // namespace
