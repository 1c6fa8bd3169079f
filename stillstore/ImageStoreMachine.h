// A still-store playback channel as a physical source machine, driven by
// its internal logical machine (33 to 38): the transport commands become
// the output's machine operations, a record command a grab on the pair's
// input, a cue by name selects an image of the suite's cache, and what the
// output and the input report goes back to the logical machine. The pair
// owns two, machine A over output 1 and machine B over output 2; each
// registers with the source-machine pool at IOC ready.
//
// Threads: the operations run on the machine-control threads and the panel
// scheduler; the output calls back on whichever thread changed it (the
// panel scheduler, a machine thread, the field task through the input's
// record state). The hand-overs are the output's parameters and the input's
// request word. The browse state is atomics; the browse cursor holds the
// image's list key, looked up in the cache on use, so an image that a clear
// or a clip edit removes meanwhile leaves no dangling reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "machinecontrol/SourceMachineBase.h"
#include "machinecontrol/cue/StillStoreMachineIface.h"
#include "nv/ListItemsJobs.h"
#include "stillstore/FrFeatureImageStoreInput.h"
#include "stillstore/ImageStoreOutputLinks.h"

class CFrFeatureImageStoreOutput;

// The still store's kind of source machine: the services beyond the
// machine slots that the pair and the logical channel use.
class CStillStoreSourceMachine : public CSourceMachineBase {
public:
    // Custom action 1 to the source-machine pool, then the loop state.
    virtual void registerWithPool() = 0;
    // Browsing the suite's cache: a display name, "* NO STILL *" for none.
    virtual std::string nextClipName() = 0;
    virtual std::string previousClipName() = 0;
    virtual uint16_t clipCount() = 0;

protected:
    CStillStoreSourceMachine(CLogicalSrcMachine* owner, uint32_t protocolType)
        : CSourceMachineBase(owner, protocolType) {}
};

class CImageStoreMachine : public CStillStoreSourceMachine,
                           public CStillStoreMachineIface,
                           public CImageStoreOutputMachine,
                           public CImageStoreInputMachine {
public:
    static constexpr const char* kNoStill = "* NO STILL *";
    static constexpr uint32_t kProtocolType = 8;
    // What the pool reads of the registration: the internal kind.
    static constexpr uint32_t kPoolMachineKind = 5;
    // The transport report while the output shows no image.
    static constexpr uint16_t kModeNoStill = 16;

    // channel: 0 to 5, even for channel A. links: null for the tree's.
    CImageStoreMachine(CFrFeatureImageStoreOutput& output, CFrFeatureImageStoreInput& input, uint16_t channel,
                       CImageStoreOutputLinks* links = nullptr);
    ~CImageStoreMachine() override;
    CImageStoreMachine(const CImageStoreMachine&) = delete;
    CImageStoreMachine& operator=(const CImageStoreMachine&) = delete;

    // ---- the machine slots ----
    int32_t open() override;
    int32_t close() override;
    bool isOpen() override { return mConnected.load(std::memory_order_relaxed); }
    int32_t refreshStatus() override;
    int32_t refreshClipList() override;
    int32_t refresh() override { return 0; }
    int32_t varPlay(float speed) override;
    int32_t play() override;
    int32_t shuttle(float speed) override;
    int32_t stop() override;
    int32_t rewind() override;
    int32_t fastForward() override;
    int32_t jogReverse() override;
    int32_t jogForward() override;
    // The clip length (2 fields a frame), then a record.
    int32_t setRecordDuration(uint32_t frames) override;
    int32_t record() override;
    int32_t loadClip(const char* name) override;
    int32_t loadClipToTime(const char*, uint32_t) override { return 0; }
    int32_t setFolder(const char*) override { return 0; }
    int32_t cue(uint32_t) override { return 0; }
    int32_t cueToMarkIn(uint32_t timecode) override { return cue(timecode); }
    int32_t reserved(uint32_t) override { return 0; }
    int32_t setOutPoint(uint32_t) override { return 0; }
    int32_t setLoopMode(bool on) override;
    uint32_t getCurrentTimecode() override { return 0; }
    int32_t refreshMachineState() override { return 0; }
    int32_t isExternal() override { return 0; }
    int32_t presetRecordDuration(uint32_t frames) override;
    // The mode to the logical machine, 16 while the output shows no image.
    void setMachineState(uint32_t state) override;

    // ---- the still store's ----
    void registerWithPool() override;
    std::string nextClipName() override;
    std::string previousClipName() override;
    uint16_t clipCount() override;

    // ---- the logical channel's (positions: the browse index) ----
    std::string getLoadedStillName() override { return nextClipName(); }
    std::string getDisplayedStillName() override { return previousClipName(); }
    uint16_t getStillCount() override { return clipCount(); }
    uint16_t getLoadedStillPosition() override { return getBrowseIndex(); }
    uint16_t getDisplayedStillPosition() override { return getBrowseIndex(); }

    // ---- the output's calls ----
    void reportTransportStatus(uint16_t code) override { setMachineState(code); }
    void reportLoopIndicator(bool looping) override { reportLoopMode(looping); }
    void showClipText(const CImageStoreMachineLabel& label) override;
    void refreshTransport(uint16_t request) override { reportConnectionState(request); }
    void reportSuiteAssignment(bool assigned) override;

    // ---- the input's ----
    // 1 shows the record code; any other state stops a recording output.
    void reportRecordState(uint32_t state) override;

    // A display name: the image number text, then a blank and the name.
    static std::string displayName(const CListItemImage& item);
    // By the first four characters (shorter texts whole).
    static bool sameClip(const std::string& a, const std::string& b);

    uint16_t getChannel() const { return mChannel; }
    uint16_t getBrowseIndex() const { return mBrowseIndex.load(std::memory_order_relaxed); }
    // The cursor's list key, 0 for none.
    uint32_t getCursorKey() const { return mCursorKey.load(std::memory_order_relaxed); }
    std::string getCurrentClipName() const;
    CFrFeatureImageStoreOutput& getOutput() const { return mOutput; }

private:
    CFrFeatureImageStoreInput::MachineSlot inputSlot() const;
    // Carried out only while the output's transport mode is not 0; else the
    // transport refresh.
    template <class Op>
    int32_t gated(Op&& op);
    // The suite's cache requests, through the tree; none without a cache.
    std::optional<CListItemImage> request(int16_t action, uint32_t number);
    uint16_t requestCount();
    // The cursor's image as cached now; none (and the cursor dropped) when
    // it vanished.
    std::optional<CListItemImage> cursorItem();
    void setCursor(const CListItemImage& item, uint16_t index);
    // The cached image that matches the text by its first four characters
    // and its position from 1.
    std::optional<CListItemImage> findClip(const std::string& text, uint16_t& position);
    std::string browse(bool next);

    CFrFeatureImageStoreOutput& mOutput;
    CFrFeatureImageStoreInput& mInput;
    CImageStoreOutputLinks& mLinks;
    const uint16_t mChannel;
    // The last clip text the output reported; its own small lock, as the
    // output calls on more than one thread.
    mutable std::mutex mClipNameLock;
    std::string mCurrentClipName;
    std::atomic<uint16_t> mBrowseIndex{0};
    std::atomic<uint32_t> mCursorKey{0};
    std::atomic<bool> mConnected{false};
};
