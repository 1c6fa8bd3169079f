/*
 * Holds the fixed tables of the NV files and lets one file job at a time work on the shared XML
 * document. A CNVFile takes the job mutex in its constructor, passes itself to CNVXmlDoc to be
 * filled in, and closes the document before it gives the mutex back in its destructor. A failed
 * create or open shows as console text and an empty root, so callers test getRoot() before they
 * use it.
 */
#include "nv/NVFile.h"

#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "frame/runtime/SyncObjects.h"

namespace {

struct NVFileKind {
    uint16_t kind;
    const char* name;
    const char* defaultFile;
};

// The row position must equal the kind, because the name lookups index the table directly. A row
// left out would leave null pointers at the end, which nvFileKindOfName would then compare with a
// string.
const NVFileKind kFileKinds[kNVFileKindCount] = {
    {0, "SystemConfig", "SysSrc.zve"},   {1, "UserProfile", "UserPref.zvu"}, {2, "Emem", ""},
    {3, "SuiteProfile", "SuitPref.zvs"}, {4, "KeyerSrcMem", "SrcMem.zvm"},   {5, "Rmem", ""},
    {6, "ExtDevEventList", ""},          {7, "UserTransitions", "UserTrns.zvf"}, {8, "PersistentNodes", ""},
    {9, "BkgdSrcMem", "BgSMm.zvm"},      {10, "RemAuxAssign", ""},           {11, "SS_InSrcMem", ""},
    {12, "UserRemAux", "UserRemAux.zvo"}, {13, "Macro", ""},                 {14, "PanelProfile", "PanelPref.zvc"},
    {15, "CueMem", ""},                  {16, "SourceRules", "SourceRules.zvl"}, {17, "Edpm", ""},
    {18, "CacheMgr", ""},
};

struct ResultText {
    uint16_t code;
    const char* text;
};

// Searched by code and not indexed, since the numbers have gaps: 1013 and 1015 have no row and
// give "".
const ResultText kResultTexts[] = {
    {1000, "Valid Value"},
    {1001, "Unknown File Type"},
    {1002, "Error In Section Header"},
    {1003, "Invalid Section Tag"},
    {1004, "Invalid Section Index"},
    {1005, "Missing expected section"},
    {1006, "Missing expected list"},
    {1007, "Invalid File Version"},
    {1008, "Missing Section Begin"},
    {1009, "Missing Section End"},
    {1010, "Invalid Param Type"},
    {1011, "Error Reading Params"},
    {1012, "Incomplete Load"},
    {1014, "Load Failed"},
    {1016, "Save Failed"},
    {1017, "Abrupt End of File"},
    {1018, "File Newer Than System"},
    {1019, "Keyframe Missing"},
    {1020, "Out of Memory"},
    {1021, "Wrong System"},
    {1022, "Section Header ok but Index wrong"},
    {1023, "Incorrect Suite mode Multi v.s. Single"},
    {1024, "Not assigned"},
};

// Base "C:\" and its subfolder, written out whole.
const char* const kDirectories[kNVDirectoryCount] = {
    "C:\\NV",
    "C:\\User",
    "C:\\NV\\suite1",
    "C:\\NV\\suite2",
    "C:\\NV\\suite1\\emems",
    "C:\\NV\\suite2\\emems",
    "C:\\NV\\suite1\\edpms",
    "C:\\NV\\suite2\\edpms",
    "C:\\NV\\suite1\\cues",
    "C:\\NV\\suite2\\cues",
    "C:\\NV\\suite1\\rmems",
    "C:\\NV\\suite2\\rmems",
    "C:\\NV\\suite1\\macros",
    "C:\\NV\\suite2\\macros",
    "C:\\NV\\suite1\\srcmem",
    "C:\\NV\\suite2\\srcmem",
    "C:\\NV\\srcmem",
    "C:\\DUMP\\XFiles",
    "C:\\WRKMCRO",
};

// Held by a descriptor for its whole life: the file tasks ("FileOps",
// "NVDirty") share the one document. Recursive, so a job that opens a
// second descriptor on its own thread gets the documented warning.
CMutex& fileJobMutex()
{
    static CMutex* mutex = new CMutex(false, "NVFileJobMutex");  // lives for the program
    return *mutex;
}

}  // namespace

const char* nvFileKindName(uint16_t kind) { return kind < kNVFileKindCount ? kFileKinds[kind].name : ""; }

uint16_t nvFileKindOfName(const std::string& name)
{
    for (const NVFileKind& k : kFileKinds) {
        if (name == k.name) {
            return k.kind;
        }
    }
    return kNVFileKindNone;
}

const char* nvFileKindDefaultName(uint16_t kind)
{
    return kind < kNVFileKindCount ? kFileKinds[kind].defaultFile : "";
}

const char* getFileOpsResultText(uint16_t code)
{
    for (const ResultText& r : kResultTexts) {
        if (r.code == code) {
            return r.text;
        }
    }
    return "";
}

const char* nvDirectoryName(uint16_t index)
{
    if (index >= kNVDirectoryCount) {
        throw std::out_of_range("nvDirectoryName: index out of range");
    }
    return kDirectories[index];
}

uint8_t nvHexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<uint8_t>(c - 'A' + 10);
    }
    return 0;
}

void CNVFile::lockJob() { fileJobMutex().wait(INFINITE); }

// On success the mutex is kept and not unlocked here; holding it is what stops later jobs on other
// threads. The calling thread must therefore stay alive.
bool nvFinishFileJobs(DWORD timeoutMs) { return fileJobMutex().wait(timeoutMs); }

CNVXmlNodeRef CNVFile::getRoot() const
{
    // A root from an earlier document generation is withheld, as its node belongs to a document
    // that is no longer the current one.
    return mGeneration == CNVXmlDoc::instance().generation() ? mRoot : CNVXmlNodeRef();
}

// The range is checked on the int before it is narrowed: 65536 cast first would become kind 0. A
// refused kind becomes 19, whose name is "".
CNVFile::CNVFile(int kind) : mKind(kind >= 0 && kind < kNVFileKindCount ? static_cast<uint16_t>(kind) : kNVFileKindNone)
{
    lockJob();
    mRootName = nvFileKindName(mKind);
    std::ostringstream err;
    CNVXmlDoc::instance().create(*this, err);
    if (mRoot.isNull()) {
        std::cout << err.str() << std::endl;
    }
}

CNVFile::CNVFile(const char* path)
{
    lockJob();
    std::ostringstream err;
    CNVXmlDoc::instance().open(path, err, *this);
    // The kind is looked up only after a successful open, when the root name is known; otherwise
    // it stays 19.
    if (!mRoot.isNull()) {
        mKind = nvFileKindOfName(mRootName);
    } else {
        mErrorText = err.str();
        std::cout << mErrorText << std::endl;
    }
}

CNVFile::~CNVFile()
{
    // The document is closed and the root released while the mutex is still held. Unlocking first
    // would let a waiting job open its document and have it closed from here.
    CNVXmlDoc::instance().close();
    mRoot.release();
    fileJobMutex().unlock();
}

bool nvSaveXmlDocument(const char* path)
{
    // Takes no job mutex itself, so a CNVFile of the calling thread should be alive around the
    // call.
    std::ostringstream err;
    const bool ok = CNVXmlDoc::instance().save(path, err);
    if (!ok) {
        std::cout << err.str() << std::flush;
    }
    return ok;
}
