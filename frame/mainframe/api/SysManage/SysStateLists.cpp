// The system state's lists: suite assignments (every control unit, and the
// assignable ones), panel connections (the frame's two interfaces and the
// connected units) and the frame's board slots.
#include <iostream>

#include "api/cpi/PIDs.h"
#include "frame/runtime/BuildIdentity.h"
#include "frame/network/IPConfig.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "platform/sockets.h"
#include "nv/ListItems.h"
#include "nv/PISetData.h"

namespace {

// Holds a list's mutex for a scope (waited on without limit).
class CListLock {
public:
    // mMutex must stay declared before mLocked: members are initialised in declaration order, and
    // the wait uses the handle just stored.
    explicit CListLock(CListObj& list) : mMutex(list.getMutex()), mLocked(WaitForSingleObject(mMutex, INFINITE) == WAIT_OBJECT_0) {}
    ~CListLock() {
        // Releases only what the constructor's wait obtained, since a thread may not release a
        // mutex it does not own.
        if (mLocked) ReleaseMutex(mMutex);
    }
    CListLock(const CListLock&) = delete;
    CListLock& operator=(const CListLock&) = delete;

private:
    // Borrowed from the list, so it is released here but not closed.
    HANDLE mMutex;
    bool mLocked;
};

// In list order, without next(), which searches for each step: a search
// per assignment update would cost the square of the units.
template <class Item, class Match>
Item* findFirst(CKeyedListObj& list, Match&& match) {
    // The caller must hold the list's mutex, and keep it for as long as it uses the result,
    // because the pointer leads to the list's own item and not to a copy. Null means that no item
    // matched.
    Item* found = nullptr;
    list.visitInOrder([&](CListItem& item) {
        // An item of another type gives null here and is passed over.
        auto* typed = dynamic_cast<Item*>(&item);
        if (typed && match(*typed)) found = typed;
        // Answers true once a match is held, to end the walk at the first one.
        return found != nullptr;
    });
    return found;
}

// Searches by the DID in value 0, not by list key, so callers take the key from the item found.
CListItemSuitePhysicalAssignment* findAssignment(CKeyedListObj& list, uint32_t did) {
    return findFirst<CListItemSuitePhysicalAssignment>(
        list, [did](const CListItemSuitePhysicalAssignment& item) { return item.getValue(0) == did; });
}

// Fixes the layout of an assignment: DID in value 0, access in 1, logical DID in 2. findAssignment
// depends on the DID staying in value 0.
CListItemSuitePhysicalAssignment makeAssignment(uint32_t did, uint32_t access, uint32_t logicalDID) {
    CListItemSuitePhysicalAssignment item;
    item.setValue(0, did);
    item.setValue(1, access);
    item.setValue(2, logicalDID);
    return item;
}

// Still-store outputs with an even number in bits 4 to 7 stay out of the
// assignable list.
bool isEvenStillStoreOutput(uint32_t did) { return (did >> 24) == kDIDStillStoreOutput && ((did >> 4) & 0xF) % 2 == 0; }

// setFrameHealth and getPowerSupplyStatus find the frame's own item by this kind, so the two
// values must stay distinct.
constexpr uint16_t kFirstInterfaceKind = 0;
constexpr uint16_t kSecondInterfaceKind = 5;

// Bits of a unit's health in value D.
constexpr uint16_t kPowerBits = 0x3;
// With the power bits this gives the masks 0x3, 0x4 and 0x8. They do not overlap, so one kind of
// report leaves the others' bits alone.
constexpr uint16_t kFansBit = 1u << 2;
constexpr uint16_t kBoardsBit = 1u << 3;

// Replaces only the bits under the mask. With word 0xF, mask 0x4 and bits 0 the result is 0xB.
uint16_t withBits(uint16_t word, uint16_t mask, uint16_t bits) { return uint16_t((word & ~mask) | (bits & mask)); }

}  // namespace

// ---- suite assignments ----

void CFrFeatureSysState::addAcquisitionInfoItem(uint32_t key, uint32_t did, uint32_t access, uint32_t logicalDID,
                                                uint32_t assignability) {
    // One item serves both lists, under the same key. The inner block frees the first mutex before
    // the second is taken, so the two are not held together and need no locking order.
    CListItemSuitePhysicalAssignment item = makeAssignment(did, access, logicalDID);
    {
        CListLock lock(mSuiteAssignments[0]);
        if (!mSuiteAssignments[0].insert(key, &item))
            std::cout << "ERROR CFrFeatureSysState::addAcquisitionInfoItem null ptr" << std::endl;
    }
    // Only assignability 1 enters the second list. For a still-store output, a low byte of 0x25
    // has 2 in bits 4 to 7 and stays out, while 0x15 has 1 and may go in. Zero counts as even.
    if (isEvenStillStoreOutput(did) || assignability != 1) return;
    CListLock lock(mSuiteAssignments[1]);
    if (!mSuiteAssignments[1].insert(key, &item))
        std::cout << "ERROR CFrFeatureSysState::addAcquisitionInfoItem TD list insert failed" << std::endl;
}

void CFrFeatureSysState::updateAcquisitionInfoItem(uint32_t key, uint32_t did, uint32_t access, uint32_t logicalDID,
                                                   uint32_t assignability) {
    CListItemSuitePhysicalAssignment item = makeAssignment(did, access, logicalDID);
    {
        CKeyedListObj& all = mSuiteAssignments[0];
        CListLock lock(all);
        // The match is by DID, and the modification goes to the key already in the list. The key
        // argument matters only when the item has to be inserted.
        if (CListItemSuitePhysicalAssignment* found = findAssignment(all, did)) {
            all.modify(found->getKey(), &item);
        } else {
            std::cout << "ERROR CFrFeatureSysState::updateAcquisitionInfoItem() item=" << std::hex << key << std::dec
                      << "not in SuiteAssignmentsList.  Attempting insert." << std::endl;
            std::cout << (all.insert(key, &item) ? "SUCCESS" : "INSERT FAILED") << std::endl;
        }
    }
    if (isEvenStillStoreOutput(did)) return;
    CKeyedListObj& assignable = mSuiteAssignments[1];
    CListLock lock(assignable);
    CListItemSuitePhysicalAssignment* found = findAssignment(assignable, did);
    // 1 adds or refreshes the entry and 2 removes it. Any other value leaves an existing entry as
    // it was, old access and logical DID included.
    if (assignability == 1) {
        if (found) assignable.modify(found->getKey(), &item);
        else assignable.insert(key, &item);
    } else if (assignability == 2 && found) {
        assignable.remove(found->getKey());
    }
}

void CFrFeatureSysState::acquisitionInfoChanged() {
    CListLock lock(mSuiteAssignments[0]);
    // Touches the full list alone, under its mutex. No assignment is altered, and the assignable
    // list is left out.
    mSuiteAssignments[0].touch();
}

// ---- panel connections ----

void CFrFeatureSysState::addFrameInterfaces() {
    uint32_t address[2] = {0, 0};
    uint32_t gateway[2] = {0, 0};
    uint32_t mask[2] = {0, 0};
    // Both configurations are read before the mutex is taken, so the list is locked only for the
    // inserts.
    for (uint16_t i = 0; i < 2; ++i) {
        CIPConfig config(i);
        config.getIPAddress(&address[i]);
        config.getGateway(&gateway[i]);
        config.getSubnetMask(&mask[i]);
    }
    CListLock lock(mPanelConnections);
    // One item is used for both inserts. Version, date and time carry over to the second, so only
    // the kind, name and three address values are set again.
    CListItemPanelConnection item;
    item.setText(1, kModuleDate);
    item.setText(2, kModuleTime);
    item.mKind = kFirstInterfaceKind;
    item.setText(3, "Frame Facility Interface");
    item.setText(0, gSoftwareVersionText);
    item.mValueA = address[0];
    item.mValueB = gateway[0];
    item.mValueC = mask[0];
    mPanelConnections.insert(0, &item);
    item.mKind = kSecondInterfaceKind;
    item.setText(3, "SS LAN Interface");
    item.mValueA = address[1];
    item.mValueB = gateway[1];
    item.mValueC = mask[1];
    mPanelConnections.insert(0, &item);
}

void CFrFeatureSysState::addPanelConnection(uint16_t cpid, uint32_t networkAddress, const char* name) {
    CListItemPanelConnection item;
    // The address arrives in network byte order and is stored in host order: bytes 01 02 03 04
    // become 0x01020304. The stale-entry search compares the stored form.
    item.mValueA = ws::ntohl(networkAddress);
    item.setText(3, name ? name : "");
    item.mValueG = cpid;
    CListLock lock(mPanelConnections);
    // A unit that connects again replaces its stale entry.
    if (auto* stale = findFirst<CListItemPanelConnection>(mPanelConnections, [&](const CListItemPanelConnection& c) {
            // Address and name must both match. The cpid is not compared, so a unit that returns
            // under a new cpid still replaces its old entry. Removal and insert share one lock, so
            // no holder of the mutex sees the list between them.
            return c.mValueA == item.mValueA && c.getText(3) == item.getText(3);
        }))
        mPanelConnections.remove(stale->getKey());
    mPanelConnections.insert(0, &item);
}

void CFrFeatureSysState::removePanelConnection(uint16_t cpid) {
    // A cpid with the top bit set counts as no unit: 0xFFFF reads as -1 and returns before the
    // list is locked.
    if (int16_t(cpid) < 0) return;
    CListLock lock(mPanelConnections);
    if (auto* item = findFirst<CListItemPanelConnection>(
            mPanelConnections, [cpid](const CListItemPanelConnection& c) { return c.mValueG == cpid; }))
        mPanelConnections.remove(item->getKey());
}

// What a unit reports about itself lands in its own item. The caller holds
// the panel-connections mutex.
void CFrFeatureSysState::updateConnectionItem(CPISetData& setData) {
    // Must agree with the switch below. A PID added only to the switch is filtered out before it
    // gets there, and one added only here ends in the default case and stores nothing.
    static const uint16_t kReported[] = {
        kPIDVersionNumber, kPIDDateStamp,        kPIDTimeStamp,
        kPIDCpuID,         kPIDCpuVersion,       kPIDPowerSupplyStatus,
        kPIDFanStatusOk,   kPIDPanelControlBoardsOk, kPIDEffectivePanelClientType,
        kPIDNetworkConfigClientSubnetMask, kPIDNetworkConfigGatewayIPAddr,
    };
    bool reported = false;
    for (uint16_t pid : kReported) reported = reported || pid == setData.mPID;
    // Read as signed to reject negative values, then turned back to unsigned for the comparison
    // with mValueG.
    const int16_t cpid = int16_t(setData.mControlPoint);
    if (!reported || cpid < 0) return;
    auto* found = findFirst<CListItemPanelConnection>(
        mPanelConnections, [cpid](const CListItemPanelConnection& c) { return c.mValueG == uint16_t(cpid); });
    if (!found) return;
    CListItemPanelConnection item;
    // Works on a copy and leaves the found item as it was, so the health cases can compare old
    // with new and the change reaches the list through modify.
    item.copyFrom(*found);
    // Stays true for texts, CPU values, kind and addresses, which are stored even when equal. The
    // three health cases clear it when their bits did not change.
    bool store = true;
    switch (setData.mPID) {
        case kPIDVersionNumber:
            item.setText(0, setData.getString().c_str());
            break;
        case kPIDDateStamp:
            item.setText(1, setData.getString().c_str());
            break;
        case kPIDTimeStamp:
            item.setText(2, setData.getString().c_str());
            break;
        case kPIDCpuID:
            // Keeps the low 16 bits: 0x00012345 is stored as 0x2345.
            item.mValueE = setData.getUInt32() & 0xFFFF;
            break;
        case kPIDCpuVersion:
            item.mValueF = setData.getUInt16();
            break;
        case kPIDPowerSupplyStatus:
            // Replaces bits 0 and 1 only. With 0xD stored and a status of 2, the new value is 0xE.
            item.mValueD = withBits(item.mValueD, kPowerBits, uint16_t(setData.getUInt32() & kPowerBits));
            store = item.mValueD != found->mValueD;
            break;
        case kPIDFanStatusOk:
            item.mValueD = withBits(item.mValueD, kFansBit, setData.getBool() ? kFansBit : 0);
            store = item.mValueD != found->mValueD;
            break;
        case kPIDPanelControlBoardsOk:
            item.mValueD = withBits(item.mValueD, kBoardsBit, setData.getBool() ? kBoardsBit : 0);
            store = item.mValueD != found->mValueD;
            break;
        case kPIDEffectivePanelClientType:
            item.mKind = setData.getUInt16();
            break;
        case kPIDNetworkConfigClientSubnetMask:
            item.mValueB = setData.getUInt32();
            break;
        case kPIDNetworkConfigGatewayIPAddr:
            item.mValueC = setData.getUInt32();
            break;
        default:
            return;
    }
    if (store) mPanelConnections.modify(found->getKey(), &item);
}

void CFrFeatureSysState::setFrameHealth(uint32_t word) {
    // The word carries the fans in bits 16 to 23 and the temperature in bits 24 to 31. Its low six
    // bits are kept as they are, and bits 6 to 15 are dropped.
    const uint32_t fans = (word >> 16) & 0xFF;
    const uint32_t temperature = (word >> 24) & 0xFF;
    // Packs the fans from bit 6 and the temperature from bit 7, above the low six bits. For
    // 0x01010003 both are 1, so (1 << 1 | 1) << 6 gives 0xC0, and with the low 3 the result is
    // 0xC3. This differs from the layout used for connected units.
    const uint16_t health = uint16_t(((((temperature << 1) | fans) << 6) | (word & 0x3F)) & 0xFFFF);
    CListLock lock(mPanelConnections);
    auto* first = findFirst<CListItemPanelConnection>(
        mPanelConnections, [](const CListItemPanelConnection& c) { return c.mKind == kFirstInterfaceKind; });
    // Without a frame item, or with the same health as before, the list is not modified.
    if (!first || first->mValueD == health) return;
    CListItemPanelConnection item;
    item.copyFrom(*first);
    item.mValueD = health;
    mPanelConnections.modify(first->getKey(), &item);
}

uint16_t CFrFeatureSysState::getPowerSupplyStatus() {
    CListLock lock(mPanelConnections);
    auto* first = findFirst<CListItemPanelConnection>(
        mPanelConnections, [](const CListItemPanelConnection& c) { return c.mKind == kFirstInterfaceKind; });
    // Reads back the six low bits that setFrameHealth stored, so 0xC3 gives 3. Zero is also the
    // answer when there is no frame item, so it does not prove that a status was stored.
    return first ? uint16_t(first->mValueD & 0x3F) : 0;
}

// ---- board slots ----

void CFrFeatureSysState::updateFrameBoardStatus(const CFrameBoardRecord* records) {
    // A null pointer leaves the list unchanged. Otherwise the array must hold at least
    // getNumSlots() records, because the loop indexes it up to that count.
    if (!records) return;
    CListLock lock(mFrameBoardStatus);
    // List and array are walked in step: the first item is paired with record 0, the second with
    // record 1. Position decides the pairing, not mSlot, so the order of the list matters.
    CListItem* next = mFrameBoardStatus.first();
    for (uint16_t slot = 0; slot < mChassisInfo.getNumSlots(); ++slot) {
        const CFrameBoardRecord& record = records[slot];
        auto* item = dynamic_cast<CListItemFrameBoardStatus*>(next);
        // The list has run out, so the remaining slots are inserted. With three items and five
        // slots, 0 to 2 are compared, then 3 and 4 are added. next stays null, so later slots come
        // here too.
        if (!next) {
            CListItemFrameBoardStatus fresh;
            fresh.mSlot = record.mSlotCode;
            fresh.mCodeA = record.mCodeA;
            fresh.mValueC = record.mValueC;
            fresh.mCodeB = record.mCodeB;
            fresh.setText1(record.mText1.c_str());
            fresh.setText2(record.mText2.c_str());
            mFrameBoardStatus.insert(0, &fresh);
            continue;
        }
        // Steps on before the item may be modified, so the walk does not depend on what modify
        // does to it. It also comes before the type check, so an item of another type still uses
        // up its slot.
        next = mFrameBoardStatus.next(next);
        if (!item) continue;
        if (item->mSlot == record.mSlotCode && item->mCodeA == record.mCodeA && item->mValueC == record.mValueC &&
            item->mCodeB == record.mCodeB)
            continue;
        // Starts from the existing item, so whatever the four assignments below do not set is
        // carried over.
        CListItemFrameBoardStatus changed;
        changed.copyFrom(*item);
        changed.mSlot = record.mSlotCode;
        changed.mCodeA = record.mCodeA;
        changed.mValueC = record.mValueC;
        changed.mCodeB = record.mCodeB;
        mFrameBoardStatus.modify(item->getKey(), &changed);
    }
}
