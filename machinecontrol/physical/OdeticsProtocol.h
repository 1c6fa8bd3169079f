// The client of a disk recorder on a serial line (protocol type 4): the
// serial packets of the line extended with clip names, clip loading and in
// and out previews, which make its loop mode. A transport command after a
// clip load or a cue to mark-in cues once more first when the device stands
// on the edge of the clip.
#pragma once

#include <atomic>

#include "machinecontrol/physical/SerialReceiveTask.h"

class COdeticsProtocol : public CSerialMachineClient {
public:
    static constexpr uint32_t kPreviewSleepMs = 10;
    static constexpr uint32_t kRecueSleepMs = 100;

    COdeticsProtocol(CSourceMachine* owner, const std::atomic<uint32_t>& traceFlags, uint16_t machineNumber);
    ~COdeticsProtocol() override;

    int32_t play() override;
    int32_t cueToTimecode(uint32_t frames) override;
    int32_t cueToMarkIn(uint32_t frames) override;
    int32_t rewind() override;
    int32_t fastForward() override;
    int32_t shuttleForward(float speed) override;
    int32_t shuttleReverse(float speed) override;
    int32_t variablePlayForward(float speed) override;
    int32_t variablePlayReverse(float speed) override;
    int32_t requestStatus() override;
    int32_t loadClipToBeginning(const char* name) override;
    int32_t loadClipToTime(const char* name, uint32_t frames) override;
    int32_t setOutPreset(uint32_t frames) override;
    int32_t requestCurrentClip() override;
    int32_t stepForward() override;
    int32_t stepReverse() override;
    int32_t setLoopMode(bool on) override;

    bool isPreviewMode() const { return mPreviewMode.load(); }
    bool arePreviewsLost() const { return mPreviewsLost.load(); }
    uint32_t getInPoint();
    uint32_t getOutPoint();
    bool isCuePending();

protected:
    void statusExtra(const uint8_t* data, size_t n) override;

private:
    enum eRecue { kRecueForward, kRecueReverse, kRecueShuttleForward, kRecueShuttleReverse };
    // At the beginning (frames 0, the name only) or at a position.
    int32_t loadClip(const char* name, uint32_t frames, bool toTime);
    void recue(eRecue kind);
    // A speed command after its re-cue, traced by its text.
    int32_t atSpeed(const char* text, eRecue kind, uint16_t code, float speed);
    void cue(uint32_t frames);
    void setPreviewMode(bool on);
    void sendPreviews();
    void resetPreviews();
    void setInPreview(uint32_t frames);
    void setOutPreview(uint32_t frames);

    std::atomic<bool> mPreviewMode{false};
    std::atomic<bool> mPreviewsLost{false};
};
