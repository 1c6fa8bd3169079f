// A protocol client that records what its machine asks of it, for the
// machine's tests; installed in the client factory for a protocol type.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machinecontrol/physical/MachineProtocol.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "tests/support/TestSupport.h"

// Takes the place of a protocol client inside a machine and writes the operations asked of it as
// text into a Shared record that the test owns. Install puts a maker for it into the client
// factory, the machine then gets its client from there, and the test reads calls, wire bytes and
// client counts from Shared. Since clients and maker hold Shared by reference, it must outlive
// them both. Operations that are recorded return 0, so the machine sees them succeed.
class RecordingProtocol : public CMachineProtocol {
public:
    struct Shared {
        std::mutex lock;
        std::vector<std::string> calls;
        std::vector<uint8_t> wire;
        // Goes down again when a client is destroyed, while made only rises: after one client has
        // been replaced by another, alive is 1 and made is 2.
        std::atomic<int> alive{0};
        std::atomic<int> made{0};
        // The kernel id of the thread that polls the timecode: the send task.
        std::atomic<int> pollingThread{0};
        // When false, connect and open are still recorded and still return 0, but the client is
        // not marked as started.
        bool startOnOpen = true;
        RecordingProtocol* last = nullptr;
        std::vector<std::string> snapshot() {
            std::lock_guard<std::mutex> g(lock);
            // Returns a copy taken under the lock; wire has no such helper, so a reader must hold
            // lock itself while clients may be writing.
            return calls;
        }
        size_t count(const std::string& call) {
            std::lock_guard<std::mutex> g(lock);
            return size_t(std::count(calls.begin(), calls.end(), call));
        }
    };

    RecordingProtocol(CSourceMachine* owner, const std::atomic<uint32_t>& trace, Shared& shared)
        : CMachineProtocol(owner, trace), mShared(shared) {
        mShared.alive.fetch_add(1);
        mShared.made.fetch_add(1);
        std::lock_guard<std::mutex> g(mShared.lock);
        mShared.last = this;
    }
    ~RecordingProtocol() override {
        mShared.alive.fetch_sub(1);
        std::lock_guard<std::mutex> g(mShared.lock);
        // A replacement may be built before the old client goes. Then last already points to the
        // new one and must be kept; it is cleared only by the client it names.
        if (mShared.last == this) mShared.last = nullptr;
    }

    // Installs a maker of these for the type; the previous maker comes back
    // when the guard goes.
    class Install {
    public:
        Install(uint32_t type, Shared& shared) : mType(type) {
            // The factory hands back the maker it had, which is kept for the destructor. Guards
            // for the same type must therefore end in reverse order of their creation, or an older
            // maker would be put back over a newer one.
            mPrevious = CMachineProtocolFactory::install(
                type, [&shared](CSourceMachine& owner, const std::atomic<uint32_t>& trace, const ProtocolClientArgs&) {
                    return std::unique_ptr<CMachineProtocol>(new RecordingProtocol(&owner, trace, shared));
                });
        }
        ~Install() { CMachineProtocolFactory::install(mType, mPrevious); }

    private:
        uint32_t mType;
        CMachineProtocolFactory::Maker mPrevious;
    };

    int32_t connect() override { return started("connect"); }
    int32_t open(int16_t channel, int32_t mode, CSerialPortSettings*) override {
        // The port settings are left out of the text: open(2, 1, settings) is recorded as "open 2
        // 1".
        return started("open " + std::to_string(channel) + " " + std::to_string(mode));
    }
    int32_t close() override {
        setStarted(false);
        return log("close");
    }
    int32_t localDisable() override { return log("localDisable"); }
    int32_t setTimecodeMode() override { return log("setTimecodeMode"); }
    int32_t play() override { return log("play"); }
    int32_t record() override { return log("record"); }
    int32_t cueToTimecode(uint32_t f) override { return log("cueToTimecode " + std::to_string(f)); }
    int32_t cueToMarkIn(uint32_t f) override { return log("cueToMarkIn " + std::to_string(f)); }
    int32_t stop() override { return log("stop"); }
    int32_t jogForward(float) override { return log("jogForward"); }
    int32_t jogReverse(float) override { return log("jogReverse"); }
    int32_t rewind() override { return log("rewind"); }
    int32_t fastForward() override { return log("fastForward"); }
    // Reads the base's current timecode and leaves no entry, so position queries do not fill the
    // list.
    int32_t getTimecodeFields() override { return mCurrentTimecode.mFieldCount; }
    int32_t requestTimecode() override {
        // Stored before the entry is made, so a test that has seen "requestTimecode" can rely on
        // the thread id being set.
        mShared.pollingThread.store(testsupport::currentThreadId());
        return log("requestTimecode");
    }
    int32_t eject() override { return log("eject"); }
    // std::to_string writes six decimals, so a speed of 0.5 is recorded as "shuttleForward
    // 0.500000".
    int32_t shuttleForward(float s) override { return log("shuttleForward " + std::to_string(s)); }
    int32_t shuttleReverse(float s) override { return log("shuttleReverse " + std::to_string(s)); }
    int32_t variablePlayForward(float s) override { return log("variablePlayForward " + std::to_string(s)); }
    int32_t variablePlayReverse(float s) override { return log("variablePlayReverse " + std::to_string(s)); }
    int32_t requestStatus() override { return log("requestStatus"); }
    uint32_t getStatusWord() override { return 0; }
    int32_t requestFirstClip() override { return log("requestFirstClip"); }
    int32_t requestNextClip() override { return log("requestNextClip"); }
    int32_t loadClipToBeginning(const char* n) override { return log(std::string("loadClipToBeginning ") + n); }
    // Only the name is recorded, not the time, so a test cannot tell two loads of the same clip
    // apart by their target.
    int32_t loadClipToTime(const char* n, uint32_t) override { return log(std::string("loadClipToTime ") + n); }
    int32_t setFolder(const char* n) override { return log(std::string("setFolder ") + n); }
    int32_t setOutPreset(uint32_t f) override { return log("setOutPreset " + std::to_string(f)); }
    int32_t requestFirstFolder() override { return log("requestFirstFolder"); }
    int32_t requestNextFolder() override { return log("requestNextFolder"); }
    int32_t requestCurrentClip() override { return log("requestCurrentClip"); }
    int32_t requestCurrentFolder() override { return log("requestCurrentFolder"); }
    int32_t stepForward() override { return log("stepForward"); }
    int32_t stepReverse() override { return log("stepReverse"); }

    // A packet through the client's send, byte by byte on the wire.
    int32_t sendRaw(const uint8_t* bytes, size_t n) { return sendPacket(bytes, n); }

protected:
    int32_t writeBytes(const uint8_t* bytes, size_t n) override {
        for (size_t i = 0; i < n; ++i) {
            {
                // The lock is held for one byte only and the thread yields after each. Two packets
                // written at the same time can thus mix in wire, which lets a test see whether the
                // sends above this level are kept apart.
                std::lock_guard<std::mutex> g(mShared.lock);
                mShared.wire.push_back(bytes[i]);
            }
            std::this_thread::yield();
        }
        return int32_t(n);
    }

private:
    int32_t started(const std::string& call) {
        // The started state is set before the call is recorded, so whoever finds the entry finds
        // the client already started.
        if (mShared.startOnOpen) setStarted(true);
        return log(call);
    }
    int32_t log(const std::string& call) {
        std::lock_guard<std::mutex> g(mShared.lock);
        mShared.calls.push_back(call);
        // The common result of the recorded operations; no failure is ever reported from here.
        return 0;
    }
    Shared& mShared;
};
