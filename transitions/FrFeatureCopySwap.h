// Copy and swap of feature states. Each suite has five copy/swap features
// under one container. A panel's event 325 to a feature names a source and a
// destination; the feature has them write their state as text into its two
// buffers and read the other one back (into E-MEM register 1003), and in the
// next field lets each loaded feature apply what it read. The last copy or
// swap can be undone from the buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/SyncObjects.h"
#include "transitions/CustomActionSender.h"

class CFrFeatureMasterEMem;
class CpiEventData;
class ResourceMgr;

constexpr uint16_t kEIDCopySwapCommand = 325;
// The command's data block, in bytes.
constexpr uint32_t kCopySwapCommandSize = 25;

enum eCopySwapOp : uint8_t {
    kCSAUndo = 0,
    kCSACopy = 1,
    kCSASwap = 2,
    // The last operation when there is nothing to undo.
    kCSANothing = 4,
};

enum eCopySwapBusy : int16_t {
    kCopySwapIdle = 0,
    kCopySwapRunning = 1,
    kCopySwapFailed = 2,
    kCopySwapComplete = 3,
};

class CFrFeatureCopySwap : public CFrFeatureXmlContainer {
public:
    CFrFeatureCopySwap(const CDeviceID& did, const CFrameID& fid, CFrFeatureMasterEMem* masterEMem,
                       ResourceMgr* router);
    ~CFrFeatureCopySwap() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // Event 325: the command; other events are ignored.
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;
    // No copy/swap state is stored.
    void writeXml(CNVXmlNodeRef) override {}
    void readXml(CNVXmlNodeRef) override {}

    // Once per field on the field task: completes the last operation (the
    // loaded features' hooks, busy 3, the completion text). Never waits:
    // while a command holds the E-MEM command mutex the completion waits for
    // a later field.
    virtual void serviceCopySwap();
    // Runs the stored command for the surface that sent it, under the
    // suite's E-MEM command mutex.
    virtual void doCopySwap(uint16_t surface);

    // ---- reading ----
    // 1 to 5.
    uint16_t getFeatureNumber() const { return uint16_t((mDID.getIDValue() >> 12) & 0xFu); }
    // 0 or 1.
    uint32_t getSuite() const { return (mDID.getIDValue() >> 8) & 0xFu; }
    int16_t getBusy() const { return mBusy.get(); }
    bool isClipboardNotEmpty() const { return mClipboardNotEmpty.get(); }
    uint32_t getLastOperation() const { return mLastOperation; }
    uint8_t getOperation() const { return mOperation; }
    uint16_t getSelector() const { return mSelector; }
    bool isCompletionPending() const { return mCompletionPending.load(); }
    CFrFeatureBase* getFirstLoaded() const { return mFirstLoaded; }
    CFrFeatureBase* getSecondLoaded() const { return mSecondLoaded; }
    std::stringstream& getSourceBuffer() { return mSourceBuffer; }
    std::stringstream& getDestinationBuffer() { return mDestinationBuffer; }
    // The sender of the save and load requests (tests hand in a recording
    // one); null: one on the stack over the resource manager.
    void setSender(const CCustomActionSender* sender) { mSender = sender; }

    // The status text to the feature's own suite state (0 seconds keeps the
    // display time the text had).
    void setStatusMessage(const std::string& text, int16_t seconds, uint16_t surface);

protected:
    // The command's fields, as the panel sent them.
    struct Command {
        uint8_t option = 0;
        uint8_t operation = 0;
        uint16_t selector = 0;
        uint32_t source = 0;
        uint32_t destination = 0;
        uint16_t sourceQualifier = 0;
        uint16_t destinationQualifier = 0;
        uint8_t completion = 0;
    };
    // False, and nothing read, unless the block is exactly 25 bytes.
    static bool decodeCommand(const uint8_t* data, size_t size, Command& command);

    // The operation itself, inside the held command mutex.
    virtual void runOperation(uint16_t surface) = 0;

    CFrFeatureBase* saveToBuffer(const CDeviceID& target, std::stringstream& buffer, uint16_t surface, uint32_t value1,
                                 uint32_t value3, uint32_t value2, int16_t action);
    CFrFeatureBase* loadFromBuffer(const CDeviceID& target, std::stringstream& buffer, uint16_t surface,
                                   uint32_t value1, uint32_t value3, uint32_t value2, int16_t action);
    // Feature 1: true when neither M/E uses the other's output as far as the
    // first is asked; a side that is no M/E or partition is a conflict.
    bool checkReentry(const CDeviceID& first, const CDeviceID& second, uint16_t surface);
    void sendCompletionStatus();
    // Features 1 and 2 after their checks: a copy's destination reloaded
    // from its own buffer, a swap swapped back; nothing left to undo.
    void undoCopyOrSwap(uint16_t surface, uint16_t value3);
    void setBusy(int16_t value) { mBusy.set(value); }
    void setClipboard() { mClipboardNotEmpty.set(true); }
    void takeCommandIdentifiers()
    {
        mSourceID = CDeviceID(mSourceValue);
        mDestinationID = CDeviceID(mDestinationValue);
    }
    void swapCommandIdentifiers()
    {
        const uint32_t source = mSourceValue;
        mSourceValue = mDestinationValue;
        mDestinationValue = source;
    }
    // The hooks of the loaded features (each under its M/E's mutex), busy 3,
    // the completion text; the pointers are cleared.
    void completeWithHooks();
    // The completion when it is pending and the command mutex is free at
    // once; false when it has to wait for another field.
    template <class Complete>
    void serviceWhenFree(Complete&& complete);

    CSyncObject& commandMutex();

    std::stringstream mSourceBuffer;
    std::stringstream mDestinationBuffer;
    CDeviceID mSourceID;
    CDeviceID mDestinationID;
    // Changed under the command mutex; the field service reads it first
    // without, so that a field with nothing pending takes no mutex.
    std::atomic<bool> mCompletionPending{false};
    uint8_t mOption = 0;
    uint8_t mOperation = 0;
    uint16_t mSelector = 0;
    uint32_t mSourceValue = 0;
    uint32_t mDestinationValue = 0;
    uint16_t mSourceQualifier = 0;
    uint16_t mDestinationQualifier = 0;
    uint8_t mCompletion = 0;
    CFrFeatureBase* mFirstLoaded = nullptr;
    CFrFeatureBase* mSecondLoaded = nullptr;
    CFrFeatureMasterEMem* mMasterEMem;
    ResourceMgr* mRouter;
    uint32_t mLastOperation = kCSANothing;
    CParamState mBusy;
    CParamBool mClipboardNotEmpty;

private:
    const CCustomActionSender& sender(CCustomActionSender& local) const;

    const CCustomActionSender* mSender = nullptr;
    // Stands in for the master's command mutex when the suite has none, so
    // that operations are still serialised.
    CMutex mOwnCommandMutex;
};

// Saves and loads of whole states; the only feature with failure checks
// (save results and video re-entry).
class CFrFeatureCopySwap1 : public CFrFeatureCopySwap {
public:
    using CFrFeatureCopySwap::CFrFeatureCopySwap;

protected:
    void runOperation(uint16_t surface) override;
};

// As feature 1 with the selector in value slot 3, and no checks.
class CFrFeatureCopySwap2 : public CFrFeatureCopySwap {
public:
    using CFrFeatureCopySwap::CFrFeatureCopySwap;

protected:
    void runOperation(uint16_t surface) override;
};

// Parts of a state: each side's qualifier in value slot 1; the undo of a
// swap reloads both sides from their own buffers.
class CFrFeatureCopySwap3 : public CFrFeatureCopySwap {
public:
    using CFrFeatureCopySwap::CFrFeatureCopySwap;

protected:
    void runOperation(uint16_t surface) override;
    // Feature 4's copy differs; the rest is shared.
    virtual void copy(uint16_t surface);
};

// As feature 3 with the option byte; it reports completion only on request.
class CFrFeatureCopySwap4 : public CFrFeatureCopySwap3 {
public:
    using CFrFeatureCopySwap3::CFrFeatureCopySwap3;
    void serviceCopySwap() override;
    // The selector of a copy's destination save: 5 -> 7, 6 -> 8, 10 -> 11.
    static uint16_t translateSelector(uint16_t selector);

protected:
    void copy(uint16_t surface) override;
};

// Actions 16 and 17; copy and undo only.
class CFrFeatureCopySwap5 : public CFrFeatureCopySwap {
public:
    using CFrFeatureCopySwap::CFrFeatureCopySwap;

protected:
    void runOperation(uint16_t surface) override;
};

// A suite's copy/swap container: the addressable parent of its five
// features, routing by tier and running their completion service.
class CCopySwapMgr : public CFrFeatureContainer {
public:
    static constexpr uint16_t kNumFeatures = 5;

    CCopySwapMgr(const CDeviceID& did, const CFrameID& fid, CFrFeatureMasterEMem* masterEMem, ResourceMgr* router,
                 int suite);
    ~CCopySwapMgr() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // Features 1 to 5, in this order.
    void service();

    int getSuite() const { return mSuite; }
    // 1 to 5; null for another number or a feature that could not be made.
    CFrFeatureCopySwap* getFeature(int n) const { return n >= 1 && n <= kNumFeatures ? mTiers[n] : nullptr; }

private:
    int mSuite;
    // Index 0 is the container itself.
    CFrFeatureCopySwap* mTiers[kNumFeatures + 1] = {};
};
