// One NV save and one NV load of an E-MEM register file, each selected,
// run and finished by the file operations manager's job loop, against the
// document write and parse they are made of (BM_FileOpsDocumentOnly): the
// loop's own share of a job. Budget: 1.5 times the document alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/NVFile.h"
#include "stillstore/FileOpsManager.h"

namespace {

class BenchOwner : public CFileOpsOwner {
public:
    uint32_t deliver(CFrameMsg&) override { return kIOCSuccess; }
    void releaseConnectionSemaphore() override {}
    bool isIOCReady() const override { return true; }
    void postStatusMessage(int, const std::string&, int16_t, int) override {}
};

struct FileOpsBench {
    FileOpsBench() {
        // Every identifier its own logical one, as in a running frame.
        setEMemLogicalDIDMapper([](uint32_t did, uint32_t& logical) {
            logical = did;
            return true;
        });
        manager = std::make_unique<CFileOpsManager>(CDeviceID(kDIDSystem, 5), CFrameID(), &owner);
        manager->getSwitcherFullyOperationalParam().set(true);
        CFileOpsManager::findOrCreateDirectory(CFileOpsManager::getDirectoryOfPath(manager->getSlot(6).firstCopy));
    }
    BenchOwner owner;
    CFrFeatureMasterEMem master{CFrFeatureMasterEMem::masterDID(0), CFrameID()};
    std::unique_ptr<CFileOpsManager> manager;
    ~FileOpsBench() { setEMemLogicalDIDMapper(nullptr); }
};

constexpr uint16_t kFileId = 6;  // E-MEM register 5 of suite 1

void BM_FileOpsNVSaveAndLoad(benchmark::State& state) {
    FileOpsBench bench;
    for (auto _ : state) {
        bench.manager->addSaveJob(kFileId, true);
        bench.manager->processNextJob();
        bench.manager->addLoadJob(kFileId, false);
        bench.manager->processNextJob();
    }
}
BENCHMARK(BM_FileOpsNVSaveAndLoad);

void BM_FileOpsDocumentOnly(benchmark::State& state) {
    FileOpsBench bench;
    const std::string path = bench.manager->getSlot(kFileId).firstCopy;
    for (auto _ : state) {
        {
            CNVFile file(2);
            benchmark::DoNotOptimize(bench.master.saveEMemFile(file.getRoot()));
            nvSaveXmlDocument(path.c_str());
        }
        CNVFile file(path.c_str());
        benchmark::DoNotOptimize(bench.master.loadEMemFile(file.getRoot()));
    }
}
BENCHMARK(BM_FileOpsDocumentOnly);

}  // namespace
