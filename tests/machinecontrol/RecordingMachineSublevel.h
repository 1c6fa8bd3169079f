// A machine E-MEM sublevel whose machine is a transcript: every machine
// command is appended as one line; the machine's answers (attached, clip,
// timecode and its mode, number) are settable. The transcript has a lock of
// its own: in the running tree a recall may come from an E-MEM thread while
// the test reads it.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "machinecontrol/emem/MachineControlEMemSubLevel.h"

class CRecordingMachineSublevel : public CMachineControlEMemSubLevel {
public:
    using CMachineControlEMemSubLevel::CMachineControlEMemSubLevel;

    bool getMachineClipName(std::string& clip) override
    {
        if (!mAttached || mClip.empty()) return false;
        clip = mClip;
        return true;
    }
    bool getMachineTimecode(uint32_t& timecode) override
    {
        if (!mAttached) return false;
        timecode = mTimecodeNow;
        return true;
    }
    int getMachineTimecodeMode() override { return mModeNow; }
    bool isMachineAttached() override { return mAttached; }
    void loadClip(const std::string& clip) override { record("loadClip " + clip); }
    void cueClip(const std::string& clip, uint32_t timecode) override
    {
        record("cueClip " + clip + " " + std::to_string(timecode));
    }
    void cueToTimecode(uint32_t timecode) override { record("cueToTimecode " + std::to_string(timecode)); }
    void setLoop(int on) override { record("setLoop " + std::to_string(on)); }
    void variablePlay(float speed, int flag) override
    {
        char text[48];
        std::snprintf(text, sizeof text, "variablePlay %.2f %d", double(speed), flag);
        record(text);
    }
    void play(int flag) override { record("play " + std::to_string(flag)); }
    void stop() override { record("stop"); }
    void selectClip(const std::string& clip) override { record("selectClip " + clip); }
    uint16_t getMachineNumber() override { return mNumber; }

    // The transcript since the last call, emptied.
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(mLock);
        std::vector<std::string> lines;
        lines.swap(mLines);
        return lines;
    }
    size_t commandCount()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mCommands;
    }

    bool mAttached = true;
    std::string mClip;
    uint32_t mTimecodeNow = 0;
    int mModeNow = 0;
    uint16_t mNumber = 5;
    // Off: commands are only counted (the bench).
    bool mRecord = true;

private:
    void record(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(mLock);
        ++mCommands;
        if (mRecord) mLines.push_back(line);
    }
    std::mutex mLock;
    std::vector<std::string> mLines;
    size_t mCommands = 0;
};
