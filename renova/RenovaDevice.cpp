#include "platform/sockets.h"

#include "renova/RenovaDevice.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "platform/fileapi.h"

namespace {

void say(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
}

// Exactly these names, in this case: a node file spelt otherwise goes.
const char* const kKeptNames[] = {"Nodes.nva", "Nodes.nvb", "nodes.nva", "nodes.nvb"};

bool isKept(const char* name) {
    for (const char* kept : kKeptNames)
        if (std::strcmp(name, kept) == 0) return true;
    return false;
}

// A download that did not stop in time keeps its object for its thread.
void retire(std::unique_ptr<CTftpDownload>& download) {
    if (download && !download->stop()) keepForStuckThread(std::shared_ptr<CTftpDownload>(download.release()));
    download.reset();
}

}  // namespace

const char* renova::buildDate() { return __DATE__; }

void renova::drainFolder(const char* folder) {
    // The walk keeps one open search per level, not one stack frame: a deep
    // tree does not reach the Ravelnet thread's stack limit.
    struct Level {
        std::string path;
        HANDLE search;
    };
    std::vector<Level> open;
    WIN32_FIND_DATAA entry;
    auto enter = [&](const std::string& path) {
        HANDLE h = FindFirstFileA((path + "\\*").c_str(), &entry);
        if (h == INVALID_HANDLE_VALUE) return false;
        open.push_back({path, h});
        return true;
    };
    bool have = enter(folder);
    while (!open.empty()) {
        if (!have) {
            FindClose(open.back().search);
            open.pop_back();
            if (open.empty()) break;
            have = FindNextFileA(open.back().search, &entry) != FALSE;
            continue;
        }
        const std::string name = entry.cFileName;
        const std::string path = open.back().path + "\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name != "." && name != ".." && enter(path)) {
                have = true;
                continue;
            }
        } else if (!isKept(name.c_str())) {
            DeleteFileA(path.c_str());  // one that cannot go stays
        }
        have = FindNextFileA(open.back().search, &entry) != FALSE;
    }
}

CRenovaRavelnetDevice::~CRenovaRavelnetDevice() { retire(mDownload); }

void CRenovaRavelnetDevice::setSystemName(const char* name) { CChassisInfoServices().setSystemName(name); }

void CRenovaRavelnetDevice::drainNV() {
    say(" Draining NV files.");
    renova::drainFolder("NV");
}

void CRenovaRavelnetDevice::loadSoftware(uint32_t senderAddress, const char* fileName, uint32_t) {
    say("SoftwareUpdate: LoadSoftware()\n");
    retire(mDownload);  // a running download ends first: one writer of the file
    const std::string name = fileName ? fileName : "";
    auto ended = [](const CTftpDownload& d) {
        if (d.outcome() != CTftpDownload::kFailed) return;
        ws::in_addr a;
        a.s_addr = d.serverAddress();
        std::printf("SoftwareUpdate: download of %s from %s failed: %s\n", d.fileName().c_str(), ws::inet_ntoa(a),
                    d.failure().c_str());
        std::fflush(stdout);
    };
    mDownload.reset(new (std::nothrow)
                        CTftpDownload(senderAddress, name, renova::kDownloadFile, renova::kDownloadPart, ended));
    if (!mDownload) return;
    mDownload->start();
    if (!mDownload->isRunning() && mDownload->outcome() == CTftpDownload::kRunning) {
        std::printf("SoftwareUpdate: download of %s failed: the TFTP thread did not start\n", name.c_str());
        std::fflush(stdout);
        mDownload.reset();
    }
}

int CRenovaRavelnetDevice::softwareStatus() {
    return mDownload && mDownload->outcome() == CTftpDownload::kComplete ? 100 : 0;
}

CRavelnetDevice* makeRenovaRavelnetDevice(uint32_t index) { return new (std::nothrow) CRenovaRavelnetDevice(index); }
