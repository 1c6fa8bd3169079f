// The fixed vocabulary of the NV files (file kinds and their root names,
// load/save result texts, NV directories, hex digits) and the descriptor
// of the one XML document while it is built or read.
#pragma once

#include <cstdint>
#include <string>

#include "nv/NVXmlDoc.h"
#include "platform/win32.h"

constexpr uint16_t kNVFileKindCount = 19;
constexpr uint16_t kNVFileKindNone = 19;
constexpr uint16_t kNVDirectoryCount = 19;

// The root element name of a kind; "" outside 0 to 18.
const char* nvFileKindName(uint16_t kind);
// The kind of a root name (exact, case-sensitive); 19 for any other text.
uint16_t nvFileKindOfName(const std::string& name);
// The default file name of a kind ("SysSrc.zve"); "" when it has none.
const char* nvFileKindDefaultName(uint16_t kind);
// The text of a load/save result code (1000 to 1024); "" for others.
const char* getFileOpsResultText(uint16_t code);
// "C:\NV", "C:\NV\suite1" ...; the index must be below 19 (std::out_of_range).
const char* nvDirectoryName(uint16_t index);
// '0'-'9' 0 to 9, 'A'-'F' 10 to 15, anything else (lower case too) 0.
uint8_t nvHexDigitValue(char c);

// One file job's descriptor. While one exists no other thread can make
// one: the shared document belongs to one job for the job's whole life.
class CNVFile {
public:
    // Creates the document of the kind (the console shows why it failed; a
    // kind outside 0 to 18 has no root name and fails).
    explicit CNVFile(int kind);
    // Opens the document stored at the path; the kind follows its root name.
    explicit CNVFile(const char* path);
    // Closes the document.
    ~CNVFile();

    // Empty when creating or opening failed, or once the document was
    // closed by another descriptor; objects write and read under it.
    CNVXmlNodeRef getRoot() const;
    uint16_t getKind() const { return mKind; }
    const std::string& getRootName() const { return mRootName; }
    const std::string& getNamespace() const { return mNamespace; }
    const std::string& getErrorText() const { return mErrorText; }

    CNVFile(const CNVFile&) = delete;
    CNVFile& operator=(const CNVFile&) = delete;

private:
    friend class CNVXmlDoc;
    void lockJob();

    std::string mRootName;
    std::string mNamespace;
    std::string mErrorText;
    uint16_t mKind = kNVFileKindNone;
    CNVXmlNodeRef mRoot;
    uint32_t mGeneration = 0;  // of the document mRoot belongs to
};

// The program's end: waits up to timeoutMs for the file job in progress
// (a save being written) to end, and from then on keeps any other from
// starting on another thread. false when the job had not ended in time.
bool nvFinishFileJobs(DWORD timeoutMs);

// Saves the open document to the path; on failure the console shows why.
bool nvSaveXmlDocument(const char* path);
