// One macro of a suite's macro manager: its name and size parameters and
// its file on drive C, "C:\NV\suite<s>\macros\macro<nnn>.nva".
//
// File format (bytes, lines ended by LF alone):
//   #MACRO:V1
//   <name>
//   <kind> <count> <byte> <byte> ... <byte>     one step a line, lowercase hex
// Steps are kinds 3 (set data), 4 (list data), 7 and 8 (event data) with 1 to
// 65536 bytes. The macro keeps no steps in memory: a recording hands each
// step's bytes to its writer thread, which formats the lines and appends them
// to the file in order; a playback reads straight from the file.
//
// No lock but the writer's: the manager's busy checks keep the operations
// on one macro apart.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ParamTypes.h"

class CFrFeatureMacroMgr;
class CFrameMsg;
class CMacro;
class CpiData;
class ObjMap;


// A macro full at this many step bytes (4 MiB).
constexpr uint32_t kMacroStepLimit = 4194304;
constexpr uint32_t kMacroStepMaxCount = 65536;
// Longest name a file's line 2 holds: the reader takes 99 characters with
// the line end.
constexpr size_t kMacroNameMax = 98;

// The macro's name; a panel's set rewrites the name line of a closed file.
class CMacroNameParam : public CParamString {
public:
    explicit CMacroNameParam(CMacro* macro);
    ~CMacroNameParam() override;
    uint16_t setAbs(CPISetData* setData) override;
    // The program's own name changes: no file is touched.
    void setMacroName(const std::string& text);

private:
    CMacro* mMacro;
};

class CMacro {
public:
    CMacro();
    ~CMacro();

    // Takes suite and macro number from the identifier and registers the
    // two parameters under it (when a registry is given).
    void bindMacro(CFrFeatureMacroMgr* manager, ObjMap* registry, const CDeviceID& did);
    std::string getMacroPath() const;
    // "M001" ... "M999".
    std::string defaultMacroName() const;

    // Loads name and size from the file's head and leaves it open for
    // reading; false (name empty, size 0, file untouched) for no file or
    // one that does not begin with "#MACRO".
    bool openForReading();
    bool startNewRecording();
    bool openForAppend();
    // Writes a changed name into the file once it is closed.
    void closeMacro();
    bool rewriteNameLine();

    // Queues the step's line for the writer; the size counts it at once.
    void writeStepLine(uint32_t kind, uint32_t count, const uint8_t* bytes);
    // The message as a step of this recording when the recording filter
    // takes it: its panel data's payload, streamed into the writer's queue.
    // Nothing without a file open for recording or once the steps reach
    // 4 MiB.
    void recordStep(const CFrameMsg& msg);
    // The next valid step of an open file: its kind and its panel data
    // object, read from the step's bytes (zero-filled where the line ends
    // early). false at the end of the steps.
    bool readNextStep(uint32_t& kind, std::unique_ptr<CpiData>& data);

    // While recording: the source's steps go to the end of this file, or
    // this macro is marked full when they would reach the limit.
    void appendMacroSteps(CMacro& source);
    void copyMacroFrom(CMacro& source);
    void clearMacro();
    // Exchanges the files of this macro and the other; the side that had
    // no file is left to the caller to empty.
    void swapMacroFiles(CMacro& other);

    // The file's bytes, then "#END\n".
    bool doSave(std::ostream& out);
    // Replaces the file by the stream's text up to "#END" (CR dropped).
    bool doLoad(std::istream& in);
    // The stream's text up to "#END" (CR dropped, the rest of that line
    // skipped); false when the stream ends first, text then holding what
    // doLoad would store.
    static bool readStreamForm(std::istream& in, std::string& text);
    // Replaces the file by the text as a whole and reads its head back.
    bool storeMacroText(const std::string& text);

    void updateFullFlag();

    uint32_t getSize() const { return mSizeParam.get(); }
    bool isFull() const { return mFull; }
    bool isOpen() const { return mFile != nullptr; }
    // Open for writing steps (a new recording or an append).
    bool isRecording() const { return mFile != nullptr && mWriting; }
    uint32_t getHeaderLength() const { return mHeaderLength; }
    std::string getName() const { return mNameParam.get(); }
    const std::string& getStoredName() const { return mStoredName; }
    uint16_t getNumber() const { return mNumber; }
    uint32_t getSuite() const { return mSuite; }
    CFrFeatureMacroMgr* getManager() const { return mManager; }
    CMacroNameParam& getNameParam() { return mNameParam; }
    CParamUInt32& getSizeParam() { return mSizeParam; }

    CMacro(const CMacro&) = delete;
    CMacro& operator=(const CMacro&) = delete;

private:
    static std::FILE* openBuffered(const std::string& path, const char* mode);
    // The recording's temporary, empty or with the macro's steps so far.
    std::FILE* openRecording(bool keepSteps);
    void closeFile();
    // The writer's lines to the file (a failure marked).
    void flushPending(std::string& pending);
    // The writer thread of an open recording; stopping it writes every
    // queued step first.
    void startWriter();
    void stopWriter();
    void runWriter();
    // The chunk being filled to the writer (under the queue lock), and a
    // free one to fill.
    void publishChunk(std::unique_lock<std::mutex>& lock);
    void nextChunk();
    void formatStep(std::string& pending, uint32_t kind, uint32_t count, const uint8_t* bytes);
    void setSize(uint32_t size) {
        mSizeNow = size;
        mSizeParam.set(size);
    }
    // Room for a step of count bytes in the chunk being filled, and the step
    // taken into it.
    uint8_t* reserveStep(uint32_t count) {
        if (uint32_t(mFillEnd - mFillAt) < kStepHead + count) nextChunk();
        return mFillAt;
    }
    void commitStep(uint8_t* slot, uint32_t kind, uint32_t count);
    static constexpr uint32_t kStepHead = 5;

    CFrFeatureMacroMgr* mManager = nullptr;
    ObjMap* mRegistry = nullptr;
    CDeviceID mDID;
    uint32_t mSuite = 0;
    uint16_t mNumber = 0;
    std::FILE* mFile = nullptr;
    // While recording, mFile is this temporary beside the macro's file; the
    // end of the recording renames it over the file, so a recording cut off
    // leaves the old macro whole.
    std::string mRecordingPath;
    CParamUInt32 mSizeParam;
    CMacroNameParam mNameParam;
    std::string mStoredName;
    uint32_t mHeaderLength = 0;
    uint32_t mSizeNow = 0;  // the size as the recording counts it
    bool mFull = false;
    bool mWriting = false;
    // Queued steps, records of kind (1 byte), count (4) and the bytes, in
    // chunks allocated when a recording starts: the recording fills one
    // without a lock and hands it over whole (the lock only then); the
    // writer formats the handed chunks in order and returns them.
    std::mutex mQueueLock;
    std::condition_variable mQueueReady;
    std::condition_variable mQueueRoom;
    // A cache line each: the recording's chunk and the writer's apart.
    struct alignas(64) StepChunk {
        std::unique_ptr<uint8_t[]> bytes;
        size_t used = 0;
    };
    std::vector<StepChunk> mChunks;
    int mFilling = -1;
    // The free part of the chunk being filled (both null while none is):
    // the recording's own, its used count is set when it is handed over.
    uint8_t* mFillAt = nullptr;
    uint8_t* mFillEnd = nullptr;
    std::deque<int> mFilled;  // under the lock, as the rest below
    std::vector<int> mFree;
    bool mStopWriter = false;
    std::atomic<bool> mWriteFailed{false};
    std::thread mWriter;
};

// The name as line 2 takes it: control characters dropped, cut to 98.
std::string macroNameLine(const std::string& name);
// Replaces the destination by a copy of the source file; false when the
// source cannot be read or the destination not be replaced in full (it
// then keeps what it held).
bool copyMacroFile(const std::string& source, const std::string& destination);
