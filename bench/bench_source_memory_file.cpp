// A keyer source-memory user file of five M/Es, saved and loaded by the file
// operations manager's walk (52 deliveries and one write each way) over fake
// owners that write and read five parameters each, against the same
// document built, written, parsed and read by the NV XML layer alone
// ("ratio", budget 2).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "api/cpi/ParamTypes.h"
#include "nv/ListItemsJobs.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/settings.h"
#include "stillstore/FileOpsManager.h"

namespace {

struct CMemoryRecord : CXmlStateIface {
    void writeXml(CNVXmlNodeRef element) override {
        writeBoolParamXML(element, mBool);
        writeInt16ParamXML(element, mInt16);
        writeUInt16ParamXML(element, mUInt16);
        writeUInt32ParamXML(element, mUInt32);
        writeFloatParamXML(element, mFloat);
    }
    void readXml(CNVXmlNodeRef element) override {
        readBoolParamXML(element, mBool);
        readInt16ParamXML(element, mInt16);
        readUInt16ParamXML(element, mUInt16);
        readUInt32ParamXML(element, mUInt32);
        readFloatParamXML(element, mFloat);
    }
    CParamBool mBool{4001, false, true, "Enable"};
    CParamInt16 mInt16{4002, false, -7, -1000, 1000, "Offset"};
    CParamUInt16 mUInt16{4003, false, 9, 0, 1000, "Level"};
    CParamUInt32 mUInt32{4004, false, 900, 0, 100000, "Mask"};
    CParamFloat mFloat{4005, false, 0.25f, 0.0f, 1.0f, "Gain"};
};

// Every owner streams one record into or out of the element it is handed;
// every M/E is reachable; texts are taken and dropped.
class BenchOwners : public CFileOpsOwner {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        if (msg.mXmlElement == nullptr) return kIOCSuccess;
        ++deliveries;
        if (msg.mOpType == kIOCOpTypeUserFileSave) xmlBeginObject(*msg.mXmlElement, record, "Mem", "1");
        else xmlFindObject(*msg.mXmlElement, record, "Mem", "1");
        return kIOCSuccess;
    }
    bool resolveForSurface(const CDeviceID& logical, int16_t, CDeviceID& resolved) const override {
        resolved = CDeviceID(kDIDME, logical.getIDValue() & 0xFu, 0, 0, 0);
        return true;
    }
    void releaseConnectionSemaphore() override {}
    bool isIOCReady() const override { return true; }
    void postStatusMessage(int, const std::string&, int16_t, int) override {}
    CMemoryRecord record;
    size_t deliveries = 0;
};

const char kPath[] = "C:\\User\\SrcMem.zvm";

// The same document without the manager: the aux buses' record in the
// root, five M/E elements of six keyer and four background elements, each
// with its record; written, then parsed and read back.
void bareSaveAndLoad(CMemoryRecord& record) {
    static const char* const kParts[] = {"Keyer", "Background"};
    static const int kCounts[] = {6, 4};
    {
        CNVFile file(4);
        CNVXmlNodeRef root = file.getRoot();
        xmlBeginObject(root, record, "Mem", "1");
        for (int me = 0; me < 5; ++me) {
            SectionXML meNode{"MixEffects", "200000" + std::to_string(me), "obj", {}};
            CNVXmlDoc::instance().writeSection(root, meNode);
            for (int p = 0; p < 2; ++p) {
                for (int n = 1; n <= kCounts[p]; ++n) {
                    SectionXML node{kParts[p], std::to_string(n), "obj", {}};
                    CNVXmlDoc::instance().writeSection(meNode.node, node);
                    xmlBeginObject(node.node, record, "Mem", "1");
                }
            }
        }
        nvSaveXmlDocument(kPath);
    }
    CNVFile file(kPath);
    CNVXmlNodeRef root = file.getRoot();
    xmlFindObject(root, record, "Mem", "1");
    for (pugi::xml_node me : root.node().children("MixEffects")) {
        for (int p = 0; p < 2; ++p) {
            for (int n = 1; n <= kCounts[p]; ++n) {
                SectionXML node{kParts[p], std::to_string(n), "obj", {}};
                CNVXmlDoc::instance().readSection(CNVXmlNodeRef(me), node);
                xmlFindObject(node.node, record, "Mem", "1");
            }
        }
    }
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_KeyerSourceMemoryFile(benchmark::State& state) {
    const std::filesystem::path drive =
        std::filesystem::temp_directory_path() / ("frame-bench-srcmem-" + std::to_string(::getpid()));
    std::filesystem::create_directories(drive / "User");
    platform::settings::set("drive_c", drive.string());
    BenchOwners owners;
    auto manager = std::make_unique<CFileOpsManager>(CDeviceID(kDIDSystem, 5), CFrameID(), &owners);
    CFileOpsJob job;
    job.mFileKind = 4;
    job.setFileId(0);
    job.setSurface(2);
    job.setText(kPath);
    double managerNs = 0.0;
    double bareNs = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        job.mAction = kFileActionSave;
        manager->setCurrentJob(job);
        benchmark::DoNotOptimize(manager->processFileSave());
        job.mAction = kFileActionLoad;
        manager->setCurrentJob(job);
        benchmark::DoNotOptimize(manager->processFileLoad());
        managerNs += since(start);

        start = std::chrono::steady_clock::now();
        bareSaveAndLoad(owners.record);
        bareNs += since(start);
    }
    const double iterations = double(state.iterations());
    state.counters["manager_us"] = managerNs / iterations / 1e3;
    state.counters["bare_us"] = bareNs / iterations / 1e3;
    state.counters["ratio"] = bareNs > 0.0 ? managerNs / bareNs : 0.0;
    state.counters["deliveries"] = double(owners.deliveries) / iterations / 2.0;
    manager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(drive, ignored);
}
BENCHMARK(BM_KeyerSourceMemoryFile)->Unit(benchmark::kMicrosecond);

}  // namespace
