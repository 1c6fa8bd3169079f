// The update program's Ravelnet device (index 0): a fixed identity, a new
// name straight into the chassis EEPROM, the NV folder drained by the
// program itself and the software file fetched by TFTP.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/RavelnetChassisDevice.h"
#include "frame/TftpClient.h"

namespace renova {
// Where the download lands, and the name it comes in under.
constexpr const char* kDownloadFile = "C:\\TFTPFile.bin";
constexpr const char* kDownloadPart = "C:\\TFTPFile.part";
// This program's build date as the device reports it ("Jul 21 2009").
const char* buildDate();
// Deletes every file under the folder (a drive-C path, relative or full),
// depth first, but the four node files; folders stay, a file that cannot be
// deleted stays, a missing folder is nothing to do.
void drainFolder(const char* folder);
}  // namespace renova

class CRenovaRavelnetDevice : public CRavelnetChassisDevice {
public:
    explicit CRenovaRavelnetDevice(uint32_t index) : CRavelnetChassisDevice(index) {}
    // Stops a running download.
    ~CRenovaRavelnetDevice() override;

    // The chassis's system name: what main reports after its next start.
    void setSystemName(const char* name) override;
    // The NV folder of drive C, emptied but for the node files.
    void drainNV() override;
    // Starts the download of the file from the request's sender, replacing
    // one that is running.
    void loadSoftware(uint32_t senderAddress, const char* fileName, uint32_t argument) override;
    // 100 once the file is complete and in place, else 0.
    int softwareStatus() override;
    const char* getSystemName() override { return "RENOVA"; }
    const char* getUpdateFolder() override { return "Switcher\\Solvane\\RENOVA\\Frame\\000"; }
    const char* getSoftwareVersion() override { return "1.0"; }
    const char* getBuildDate() override { return renova::buildDate(); }

private:
    std::unique_ptr<CTftpDownload> mDownload;
};

// The device maker of the update program (setRavelnetDeviceMaker).
CRavelnetDevice* makeRenovaRavelnetDevice(uint32_t index);
