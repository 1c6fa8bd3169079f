// The transform-engine hardware interface: one per program, made on first
// use. The TE manager sets the video format and hands it, once per field,
// each attached engine's channel record for its hardware channel.
#pragma once

#include <cstdint>

struct CTEChannelRecord;

// Packs an engine's record into the packet block its board's DSPs read;
// the application installs the chassis side's builder at start-up.
class CTEPacketBuilder {
public:
    virtual ~CTEPacketBuilder() = default;
    virtual void buildEngine(uint32_t engine, const CTEChannelRecord& record, uint32_t standard, uint32_t scan,
                             uint32_t frameRate) = 0;
};

class CTEHardwareIface {
public:
    static constexpr uint32_t kNumEngines = 20;

    virtual ~CTEHardwareIface() = default;

    // The one interface, created on the first call; null when it cannot be
    // allocated.
    static CTEHardwareIface* getTEHardware();

    // standard 0 525, 1 625, 2 720, 3 1080; scan 0 progressive, 1
    // interlaced, 2 segmented frame; the whole frame rate.
    virtual void setVideoFormat(uint32_t standard, uint32_t scan, uint32_t frameRate);
    // Board events of the transform engines; none changes anything yet.
    virtual void hardwareEvent(uint32_t, uint32_t, uint32_t, uint32_t) {}
    // The engine's record for the next field; engines outside 0 to 19 are
    // ignored.
    virtual void writeChannel(const CTEChannelRecord& record, uint32_t engine);
    // True for engines 0 to 19 that the hardware has.
    virtual bool isEngineAvailable(uint32_t engine) const;

    uint32_t getStandard() const { return mStandard; }
    uint32_t getScan() const { return mScan; }
    uint32_t getFrameRate() const { return mFrameRate; }
    // What writeTEChannel last took for the engine: the record (null before
    // the first write) and the format it was written under. The records
    // are the engines', which live as long as the program.
    const CTEChannelRecord* lastRecord(uint32_t engine) const;
    uint32_t writeCount(uint32_t engine) const;

    // Every later write also goes to the builder (none: the records are only
    // kept); the builder lives as long as the program.
    static void installPacketBuilder(CTEPacketBuilder* builder);
    static CTEPacketBuilder* packetBuilder();

    // Test hooks: creation fails; forget the interface.
    static bool sFailCreate;
    static void resetInstance();

protected:
    CTEHardwareIface();

private:
    // Keeps the record and the format and hands both to the builder.
    void writeTEChannel(const CTEChannelRecord& record, uint32_t engine);

    struct ChannelImage {
        const CTEChannelRecord* record = nullptr;
        uint32_t standard = 0;
        uint32_t scan = 0;
        uint32_t frameRate = 0;
        uint32_t writes = 0;
    };

    uint32_t mStandard = 0;
    uint32_t mScan = 0;
    uint32_t mFrameRate = 0;
    ChannelImage mChannels[kNumEngines];
};
