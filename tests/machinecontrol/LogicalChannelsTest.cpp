// The two channel kinds: the still-store channel's stills with and without
// its still-store machine, and where each channel's refused panel events go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "machinecontrol/cue/LogicalChannels.h"
#include "machinecontrol/cue/StillStoreMachineIface.h"
#include "machinecontrol/emem/OstrelaControlEMemLevel.h"
#include "machinecontrol/physical/ClosedSourceMachine.h"
#include "nv/PIEventData.h"

namespace {

using Lines = std::vector<std::string>;

// The names carry "loaded" or "shown" in front, so a result reveals which query the channel made.
class FakeStillStore : public CClosedSourceMachine, public CStillStoreMachineIface {
public:
    FakeStillStore() : CClosedSourceMachine(nullptr, 7) {}
    std::string getLoadedStillName() override { return "loaded " + mName; }
    std::string getDisplayedStillName() override { return "shown " + mName; }
    uint16_t getStillCount() override { return 9; }
    uint16_t getLoadedStillPosition() override { return 3; }
    uint16_t getDisplayedStillPosition() override { return 4; }
    int32_t isExternal() override { return 0; }
    std::string mName = "* NO STILL *";
};

// The channel's notices to its machine and its loads, as lines.
class WatchedStillChannel : public CLogicalImageStoreChannel {
public:
    WatchedStillChannel(ObjMap& map)
        : CLogicalImageStoreChannel(CDeviceID(kDIDMachine, 2, 34, 0), CFrameID(), nullptr, &map, 34, nullptr, 0) {}
    // Records the notice and stops there, without calling the base. A notice with text is logged
    // as "8 Still 2", one without as its two values, "14 3/0".
    uint32_t notify(int16_t action, uint32_t value1, uint32_t value2, const std::string* text) override {
        log.push_back(std::to_string(action) + (text ? " " + *text : " " + std::to_string(value1) + "/" +
                                                                    std::to_string(value2)));
        return kIOCSuccess;
    }
    // The brackets make an empty name visible as "load []".
    void loadClip(const std::string& name) override { log.push_back("load [" + name + "]"); }
    // The accessors open up protected members of the channel for checking.
    uint16_t cursor() const { return mClipCursor; }
    uint16_t loaded() const { return mLoadedClipIndex; }
    Lines take() {
        Lines out;
        out.swap(log);
        return out;
    }
    Lines log;
};

TEST(StillStoreChannel, WithoutAMachineOnlyThePositionsGoOut) {
    ObjMap map;
    WatchedStillChannel channel(map);
    channel.refreshAll(nullptr);
    channel.refreshClipList();
    // 3: the position code of a list without entries.
    EXPECT_EQ(channel.take(), (Lines{"14 3/0", "14 3/0"}));
    EXPECT_EQ(channel.getStillName(), "");
    EXPECT_GT(channel.getRefreshSeconds(), 0);
    EXPECT_EQ(channel.getClipCount(), 0u);
    // With nothing selected the load is still requested, with an empty name.
    channel.loadSelected();
    EXPECT_EQ(channel.take(), (Lines{"load []"}));
    channel.syncCurrentClip("Still 2");
    EXPECT_EQ(channel.take(), (Lines{"8 Still 2", "14 3/0"}));
    EXPECT_EQ(channel.getCueData()->getLoadedClipName(), "Still 2");
    // The name is announced and recorded even without a machine, but the loaded index stays at 0.
    EXPECT_EQ(channel.loaded(), 0);
}

TEST(StillStoreChannel, ItsClipsAreTheStillStoresStills) {
    ObjMap map;
    WatchedStillChannel channel(map);
    FakeStillStore still;
    channel.attachDevice(unownedDevice(&still));
    // Drops whatever attaching the machine logged, so that the count of four lines further down
    // covers the two refreshes alone.
    channel.take();
    EXPECT_EQ(channel.getClipCount(), 9u);

    // Each refresh takes its own query; a machine without a still names
    // none, and a name of any length is kept whole.
    channel.refreshClipList();
    // Refreshing the clip list asks for the loaded still, while refreshAll below asks for the
    // displayed one; the name kept is that of the latest refresh. The placeholder text is passed
    // on as it stands.
    EXPECT_EQ(channel.getStillName(), "loaded * NO STILL *");
    EXPECT_EQ(channel.cursor(), 4);
    still.mName = std::string(300, 'n');
    channel.refreshAll(nullptr);
    EXPECT_EQ(channel.getStillName(), "shown " + still.mName);
    const Lines sent = channel.take();
    // Each refresh sends two notices with the name first, so the names are at 0 and 2.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "8 loaded * NO STILL *");
    EXPECT_EQ(sent[2], "8 shown " + still.mName);
    channel.loadSelected();
    EXPECT_EQ(channel.take(), (Lines{"load [shown " + still.mName + "]"}));

    channel.syncCurrentClip("Still 3");
    EXPECT_EQ(channel.getCueData()->getLoadedClipName(), "Still 3");
    EXPECT_EQ(channel.loaded(), 3);
    // Syncing the loaded clip moves the loaded index but leaves the cursor where the refresh put
    // it.
    EXPECT_EQ(channel.cursor(), 4);
    EXPECT_EQ(channel.take().front(), "8 Still 3");

    // Ejected (which unloads): a clip loaded changes nothing.
    channel.setDeviceTransportMode(16);
    channel.take();
    // Read only after the eject, since unloading may itself change the name; the check is that the
    // sync leaves it alone.
    const std::string unloaded = channel.getCueData()->getLoadedClipName();
    channel.syncCurrentClip("Still 5");
    EXPECT_EQ(channel.getCueData()->getLoadedClipName(), unloaded);
    EXPECT_EQ(channel.take(), Lines());
}

// A panel event the disk-recorder channel does not take reaches its
// level, which acts on 105 only; the still-store channel has no level.
TEST(ChannelEvents, TheDiskRecorderChannelHandsTheEventsItRefusesToItsLevel) {
    ObjMap map;
    const CDeviceID did(kDIDMachine, 2, 4, 0);
    COstrelaControlEMemLevel level(did, CFrameID(CFrameID(), 2), map);
    CLogicalOstrelaChannel channel(did, CFrameID(CFrameID(), 1), nullptr, &map, 4, nullptr, &level);
    // Channel and level share one device identifier and one map, but the map gives events to the
    // channel, so the level sees an event only if the channel passes it on.
    ASSERT_EQ(map.findEventObj(did.getIDValue()), &channel);
    for (uint16_t id : {uint16_t(104), uint16_t(105), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(id);
        // Set again on each pass, because event 105 clears it; for 104 and 0xFFFF it must still be
        // true afterwards.
        level.stopped().apply(true);
        CpiEventData event(id, did);
        // The result is 0 whether or not the level acts, so only the stopped flag tells the cases
        // apart.
        EXPECT_EQ(map.processEventMessage(&event), 0);
        EXPECT_EQ(level.stopped().get(), id != 105);
    }

    ObjMap internalMap;
    WatchedStillChannel still(internalMap);
    ASSERT_EQ(internalMap.findEventObj(CDeviceID(kDIDMachine, 2, 34, 0).getIDValue()), &still);
    CpiEventData reset(105, CDeviceID(kDIDMachine, 2, 34, 0));
    // The event that resets a disk recorder's level is also answered with 0 here, but it produces
    // neither a notice nor a load.
    EXPECT_EQ(internalMap.processEventMessage(&reset), 0);
    EXPECT_EQ(still.take(), Lines());
}

}  // namespace
