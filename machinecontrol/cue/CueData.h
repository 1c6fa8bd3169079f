// The cue state of one logical machine: the selected cue, the loop flag,
// the mark points, the loaded clip and folder and the gang primary this
// machine follows, each kept per E-MEM register. Its parameters live in the
// machine's registry under the cue data's identifier, so panels set them
// on the machine; the ones with side effects reach setAbs here, which
// tells the machine by custom actions to its own identifier.
//
// No lock: everything runs on the thread that delivers the message, and
// the messages sent from here are delivered before the call returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemLevelParams.h"
#include "emem/RegParamLeaves.h"

class CMsgDeliveryIface;
class ObjMap;

class CCueData : public CFrFeatureXmlContainer {
public:
    static constexpr const char* kClassText = "CCueData";
    // Recall leaves every gang on this primary value.
    static constexpr uint16_t kLeaveGang = 0xFFFF;

    // did: the channel's (its machine's); fid: the channel's plus tier 1;
    // objMap: the machine's registry (null: nothing registered).
    CCueData(const CDeviceID& did, const CFrameID& fid, ObjMap* objMap);
    ~CCueData() override;
    CCueData(const CCueData&) = delete;
    CCueData& operator=(const CCueData&) = delete;

    uint16_t setAbs(CPISetData* set) override;
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // The register of gRegisterTarget: seven "param" elements.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // A register of 1004 and above other than 1023 acts on 999; 1023 (none)
    // has no slot and learns or recalls nothing.
    void learnRegister(uint32_t reg, bool withGang);
    void recallRegister(uint32_t reg, bool withGang);
    uint16_t setMarkIn(CPISetData& set);
    uint16_t setMarkOut(CPISetData& set);
    uint16_t setPrimaryGangDevice(CPISetData& set);

    // ---- for the channel: direct, without telling anyone ----
    uint16_t getMarkInStatus() const { return mMarkInStatus.get(); }
    void setMarkInStatus(uint16_t v) { write(mMarkInStatus, v); }
    uint32_t getMarkInPoint() const { return mMarkIn.get(); }
    void setMarkInPoint(uint32_t v) { write(mMarkIn, v); }
    uint32_t getMarkOutPoint() const { return mMarkOut.get(); }
    void setMarkOutPoint(uint32_t v) { write(mMarkOut, v); }
    std::string getLoadedClipName() const { return mClipName.get(); }
    void setLoadedClipName(const std::string& v) { write(mClipName, v); }
    std::string getCurrentFolder() const { return mFolder.get(); }
    void setCurrentFolder(const std::string& v) { write(mFolder, v); }
    // 0 not ganged, 0xFFFF gang primary, n a member of machine n's gang.
    uint16_t getPrimaryGangDevice() const { return mPrimaryGang.get(); }
    void setPrimaryGangDevice(uint16_t v) { write(mPrimaryGang, v); }
    bool getLoopFlag() const { return mLoop.get(); }
    void setLoopFlag(bool v) { write(mLoop, v); }
    uint16_t getCueSelection() const { return mCueSelect.get(); }
    // Written by the gang work of a panel scheduler or the event task, read
    // by the console's show page.
    uint16_t getServerGangId() const { return mServerGangId.load(std::memory_order_relaxed); }
    void setServerGangId(uint16_t id) { mServerGangId.store(id, std::memory_order_relaxed); }
    // Leaves the gang (primary 0) with its messages.
    void clearGang();
    void changePrimaryGangDevice(uint16_t value);
    // The messages of leaving the gang of a primary.
    void leaveGangOf(uint16_t primary);
    // Custom action 38 to the cue of the machine's suite; nothing when the
    // machine names no suite.
    void notifySuiteCue(uint16_t value1, uint16_t value2);
    // The mark-in status to the machine (custom action 9).
    void publishMarkInStatus();

    uint16_t getMachineNumber() const { return mMachine; }
    // Where the messages go; the resource manager when none is set.
    void setRouter(CMsgDeliveryIface* router) { mRouter = router; }

private:
    template <class P, class T>
    static void write(P& param, const T& value) {
        param.set(value);
        param.countChange();
    }
    // Custom action to machine m (the own one by default).
    CFrameMsg message(int16_t action, uint16_t machine = 0) const;
    uint32_t send(CFrameMsg& msg);
    uint16_t applyPrimary(CPISetData& set, uint16_t value);
    uint32_t saveOrLoad(CFrameMsg& msg);
    uint32_t customAction(CFrameMsg& msg);

    ObjMap* mMachineMap;
    uint16_t mMachine;
    CMsgDeliveryIface* mRouter = nullptr;
    CRegParamLevelTemplate<uint16_t> mCueSelect;
    CRegParamLevelTemplate<bool> mLoop;
    CParamUInt16 mMarkInStatus;
    CRegParamLevelTemplate<uint32_t> mMarkIn;
    CRegParamLevelTemplate<uint32_t> mMarkOut;
    CRegParamString mClipName;
    CRegParamString mFolder;
    CRegParamLevelTemplate<uint16_t> mPrimaryGang;
    std::atomic<uint16_t> mServerGangId{0};
};

// What a machine without a started device answers for its cue data's save
// and load (custom action 49): a "CueData" object "1" of seven items all at
// their defaults, so a save writes an empty object element and a load
// reads into a throw-away copy. Anything else answers 3.
class CCueDataSubstitute : public CXmlStateIface {
public:
    CCueDataSubstitute();
    uint32_t processMsg(CFrameMsg& msg);
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    struct Item {
        const char* name;
        std::string value;
        std::string byDefault;
    };
    static constexpr unsigned kItems = 7;
    const Item& item(unsigned i) const { return mItems[i]; }

private:
    Item mItems[kItems];
};
