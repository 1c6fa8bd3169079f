// A software update that the configuration tool asked for over Ravelnet.
// The frame fetches no file: the request is recorded and counts as complete.
#pragma once

#include <cstdint>
#include <string>

class SoftwareUpdate {
public:
    // Records the request: complete at once, with the local file it names.
    void LoadSoftware(uint32_t senderAddress, const char* fileName);

    int getProgress() const { return mProgress; }
    uint32_t getSenderAddress() const { return mSenderAddress; }
    const std::string& getFileName() const { return mFileName; }
    const std::string& getLocalFileName() const { return mLocalFileName; }

private:
    int mProgress = 0;
    uint32_t mSenderAddress = 0;  // network order
    std::string mFileName;
    std::string mLocalFileName;
};
