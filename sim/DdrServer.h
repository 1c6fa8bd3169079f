// A disk-recorder server at one network address, with its channels, as the
// client kit reaches it: it announces the channels, answers actions with
// replies and serves each channel's clip list in pages. Every request it
// takes is logged for the tests.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ddr_kit.h"

class CSimDdrServer : public ddrkit::Server {
public:
    static constexpr const char* kPreviousMarker = " -- Previous List ---";
    static constexpr const char* kNextMarker = "~~~ Next List ~~~";

    // ipv4: network order. Registers with the kit; the destructor leaves it.
    explicit CSimDdrServer(uint32_t ipv4);
    ~CSimDdrServer() override;

    // A channel (service) of the server; announced ones answer finds.
    void addChannel(const std::string& name, uint32_t type, uint32_t instance, bool announced = true);
    // Marks the channel announced and reports it with the availability.
    void announce(const std::string& name, uint32_t availability);
    // The channel's clips, served pageSize names a page (0: one page).
    void setClips(const std::string& name, const std::vector<std::string>& clips, size_t pageSize = 0);
    // Raw page data the next requests for the list are answered with, one
    // each, before the generated pages.
    void queuePage(const std::string& name, std::vector<uint8_t> page);
    // The state report that action 30 is answered with.
    void setState(const std::string& name, uint32_t value, uint32_t flags);
    // In and out points (BCD) of the file reply to a load.
    void setClipPoints(const std::string& name, uint32_t inPoint, uint32_t outPoint);
    // A refused action is answered "not sent"; file action 4 is -4.
    void refuse(int action, bool on);
    // Requests of action 29 are taken but not answered (a silent server).
    void setSilent(bool on);

    // "29 5", "60 0", "load <clip> <position>", "page <marker>", in order.
    std::vector<std::string> log();
    // Off: nothing is kept in the log (a server that runs for the program).
    void setRecording(bool on);
    // Each request is also printed on standard output after the prefix and
    // its channel's name; an empty prefix prints nothing.
    void setEcho(const std::string& prefix);
    void clearLog();
    // The slot the client last used for the channel; -1 none.
    int slotOf(const std::string& name);
    uint32_t ipv4() const { return mIpv4; }
    DzLocation locationOf(const std::string& name);

    // One page of entries of 60 bytes, each NUL-terminated in its field.
    static std::vector<uint8_t> page(const std::vector<std::string>& entries);

    void find(uint32_t type) override;
    int action(int action, int32_t argument, int slot, const DzLocation& to) override;
    int fileAction(int action, int slot, const char* clip, const char* path, int32_t position,
                   const DzLocation& to) override;

private:
    struct Channel {
        std::string name;
        uint32_t type = 8;
        uint32_t instance = 0;
        bool announced = true;
        uint32_t availability = 1;
        std::vector<std::string> clips;
        size_t pageSize = 0;
        size_t page = 0;
        std::vector<std::vector<uint8_t>> queued;
        uint32_t stateValue = 2;
        uint32_t stateFlags = 0;
        uint32_t inPoint = 0;
        uint32_t outPoint = 0;
        int slot = -1;
    };
    Channel* channelAt(const DzLocation& to);
    void note(const Channel& channel, const std::string& request);
    Channel* channelNamed(const std::string& name);
    DzLocation locationOf(const Channel& channel) const;
    void sendPage(Channel& channel, int slot);

    uint32_t mIpv4;
    std::mutex mLock;
    std::vector<Channel> mChannels;
    std::vector<std::string> mLog;
    std::vector<int> mRefused;
    bool mSilent = false;
    bool mRecording = true;
    std::string mEcho;
};
