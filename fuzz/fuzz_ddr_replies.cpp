// What a disk-recorder server hands the client through the kit, on a bound
// channel: the first byte picks the callback (clip-list page, file reply,
// status report, action reply), the second the slot (also outside 0 to
// 31), the rest is the page data, the file reply record or the values.
// Page requests the client makes go to the simulated server, which answers
// with its own pages.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "frame/api/DDRControl/protocolclient/OstrelaAvailabilityTask.h"
#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "platform/ddr_kit.h"
#include "sim/DdrServer.h"

namespace {

// Derives from the machine only to reach its protected channel members, so that a device can be
// bound without the usual start.
class Owner : public CLogicalExternalSrcMachine {
public:
    Owner() : CLogicalExternalSrcMachine(CDeviceID(kDIDMachine, 2, 5, 0), CFrameID()) {}
    void bind(CSourceMachineBase* device) {
        replacePhysical(device, false);
        // The channel gets the device unowned because Bound's client pointer keeps ownership; an
        // owning channel would delete it a second time.
        mChannel->attachDevice(unownedDevice(device));
        mActiveChannel.store(mChannel.get());
    }
};

// Members are destroyed in reverse order, so the client goes before the owner whose pointer it was
// given.
struct Bound {
    std::unique_ptr<COstrelaClient> master;
    std::unique_ptr<CSimDdrServer> server;
    std::unique_ptr<Owner> owner;
    std::unique_ptr<COstrelaClient> client;
    uint32_t address = 0;
    Bound() {
        // The list item kinds must be registered before Owner is constructed; the check keeps them
        // from being registered twice.
        if (!CListItemFactory::getInstance().hasPrototype(kLIDPanelConnections)) registerListItemPrototypes();
        ddrkit::setErrorOutput(nullptr);
        const uint8_t b[4] = {10, 0, 0, 7};
        // Copying the bytes keeps their order in memory the same on any host, which a shifted
        // integer would not.
        std::memcpy(&address, b, 4);
        master.reset(new COstrelaClient(nullptr, 0, "", 0));
        master->open();
        COstrelaAvailabilityTask::createInstance("MachCtrlConnRetry", -7);
        server.reset(new CSimDdrServer(address));
        server->addChannel("Deck-2", 8, 1);
        server->setClips("Deck-2", {"Alpha", "Bravo", "Charlie"}, 2);
        std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
        (void)quiet;
        COstrelaClient::findAllServices();
        owner.reset(new Owner());
        client.reset(new COstrelaClient(owner.get(), 5, "Deck-2", address));
        owner->bind(client.get());
        client->open();
        // Without a slot no input would meet a bound channel, so setup stops here.
        if (client->getChannelSlot() < 0) __builtin_trap();
    }
};

// Reads four bytes, lowest first; bytes past the end count as zero. With size 6 and at 4, bytes 34
// 12 (hex) give 0x1234.
uint32_t word(const uint8_t* data, size_t size, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < size; ++i) v |= uint32_t(data[at + i]) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once and kept, so what one input changes is still there for the next.
    static Bound bound;
    if (size < 2) return 0;
    // Gives -8 to 55: a byte of 0x08 is slot 0, 0x28 is slot 32, the first one too high.
    const int slot = int(data[1] & 0x3F) - 8;
    const uint8_t* rest = data + 2;
    const size_t length = size - 2;
    switch (data[0] & 3) {
        case 0:
            COstrelaClient::onDataReply(nullptr, (data[0] & 4) ? 61 : 60, slot, rest, uint32_t(length));
            break;
        case 1: {
            DzFileReply reply;
            // A short input leaves the record's tail as 0xFF, so text fields there have no
            // terminating zero.
            std::memset(&reply, 0xFF, sizeof(reply));
            std::memcpy(&reply, rest, length < sizeof(reply) ? length : sizeof(reply));
            uint8_t from[16] = {};
            std::memcpy(from, rest, length < sizeof(from) ? length : sizeof(from));
            // The word at 136 is zero unless the input reaches that far.
            COstrelaClient::onFileReply(nullptr, 4, (data[0] & 4) ? -1 : slot, word(rest, length, 136), &reply,
                                        from);
            break;
        }
        case 2:
            COstrelaClient::onStatus(nullptr, (data[0] & 4) ? 30 : 29, slot, word(rest, length, 0),
                                     word(rest, length, 4), nullptr);
            break;
        default:
            // Only the low byte of each word counts, sign-extended: 0xFF becomes -1.
            COstrelaClient::onActionReply(nullptr, int(int8_t(word(rest, length, 0))), slot,
                                          int(int8_t(word(rest, length, 4))), nullptr);
            break;
    }
    // Uses the client after each callback, so that bad state left behind shows up with the input
    // that caused it.
    bound.client->getCurrentTimecode();
    bound.client->loadClip("Alpha");
    return 0;
}
