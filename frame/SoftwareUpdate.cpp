#include "frame/SoftwareUpdate.h"

#include <cstdio>

void SoftwareUpdate::LoadSoftware(uint32_t senderAddress, const char* fileName) {
    std::printf("SoftwareUpdate: LoadSoftware()\n");
    std::fflush(stdout);
    mProgress = 100;
    mSenderAddress = senderAddress;
    mFileName = fileName ? fileName : "";
    mLocalFileName = "C:\\TFTPFile.bin";
}
