// Random edits of a keyed list of name items against a panel-side model
// that applies the change entries it receives: after every issue cycle the
// model's list must equal the frame's, key for key and byte for byte (an
// item too large for a message arrives without its data).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ObjMap.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "fuzz/QuietReports.h"
#include "nv/ListItems.h"
#include "nv/ListItemsBasic.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The same value is spelled out byte by byte in the subscription entry in LLVMFuzzerTestOneInput
// and is expected back in each message by Model::apply, so the three must change together.
constexpr uint32_t kDevice = 0x01000001u;

// Where the model and the frame parted, for the crash report.
[[noreturn]] void fail(int line) {
    std::fprintf(stderr, "fuzz_list_subscription: mismatch at line %d\n", line);
    std::abort();
}

// The lookup handed to the issue manager: it finds the one list under its exact id, number and
// device, and null for any other key.
struct OneList : ObjMapBase {
    CListObj* list = nullptr;
    CListObj* getAppObjectByKeys(uint16_t id, uint16_t number, uint32_t did, uint32_t) override {
        return id == kLIDNames && number == 0 && did == kDevice ? list : nullptr;
    }
};

// Copies each payload, since the bytes are read only after GenIssues has returned, and reports the
// full length as written.
struct TakingConn : CRDPConn {
    std::vector<Bytes> writes;
    TakingConn() : CRDPConn(true) {}
    int write(const void* payload, int length) override {
        if (!payload || length <= 0 || length > CIssueMgr::kPacketSize) fail(__LINE__);
        const uint8_t* p = static_cast<const uint8_t*>(payload);
        writes.emplace_back(p, p + length);
        return length;
    }
};

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t u32(const uint8_t* p) { return uint32_t(u16(p)) << 16 | u16(p + 2); }

// The panel's copy of the list: keys and item data in order.
struct Model {
    std::vector<std::pair<uint32_t, Bytes>> items;

    // A missing key gives items.size(), which the callers test for and which also serves as the
    // insert position at the end.
    size_t find(uint32_t key) const {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].first == key) return i;
        return items.size();
    }
    // Offsets count from p, past a 12-byte message header: a 16-byte block head holds the type at
    // 4, the entry count at 6, then list id, number and device, all big-endian. Entries follow
    // from 16, each a 12-byte head (key, next key, operation, data size) and its data. An entry
    // with 5 data bytes moves at from 16 to 33.
    void apply(const Bytes& message) {
        if (message.size() < 28) fail(__LINE__);
        const uint8_t* p = message.data() + 12;
        const size_t length = message.size() - 12;
        if (u16(p + 4) != 4 || u16(p + 8) != kLIDNames || u16(p + 10) != 0 || u32(p + 12) != kDevice) fail(__LINE__);
        size_t at = 16;
        for (uint16_t n = u16(p + 6); n > 0; --n) {
            if (at + 12 > length) fail(__LINE__);
            const uint32_t key = u32(p + at), next = u32(p + at + 4);
            const uint16_t op = u16(p + at + 8), size = u16(p + at + 10);
            // Checked before the copy below, which would otherwise read past the message.
            if (at + 12 + size > length) fail(__LINE__);
            const Bytes data(p + at + 12, p + at + 12 + size);
            at += 12 + size;
            const size_t i = find(key);
            switch (op) {
                case CListSubItem::kClear: items.clear(); break;
                case CListSubItem::kInsert: {
                    // Inserting a key the model already holds is a mismatch, as is changing or
                    // deleting one it lacks.
                    if (i != items.size()) fail(__LINE__);
                    // A next key the panel does not know yet (the rest of a
                    // full list, items appended together) means at the end.
                    const size_t before = next ? find(next) : items.size();
                    items.insert(items.begin() + long(before), {key, data});
                    break;
                }
                case CListSubItem::kChanged:
                    if (i == items.size()) fail(__LINE__);
                    items[i].second = data;
                    break;
                case CListSubItem::kDeleted:
                    if (i == items.size()) fail(__LINE__);
                    items.erase(items.begin() + long(i));
                    break;
                // Changes nothing and does not stop the loop; the entry count alone decides where
                // the message ends.
                case CListSubItem::kEnd: break;
                default: fail(__LINE__);
            }
        }
    }
};

// Walks list and model in step, so order counts as well as content. The loop catches a model that
// is too short, the test after it one that is too long.
void check(CKeyedListObj& list, const Model& model) {
    size_t i = 0;
    for (CListItem* item = list.first(); item; item = list.next(item), ++i) {
        if (i >= model.items.size() || model.items[i].first != item->getKey()) fail(__LINE__);
        Bytes data(item->getStreamSize());
        // Above 984 bytes the model must hold the key with empty data. 984 plus the 12, 16 and 12
        // bytes of heads that apply() steps over makes 1024.
        data.resize(data.size() > 984 ? 0 : item->streamDataOut(data.data(), uint32_t(data.size())));
        if (data != model.items[i].second) fail(__LINE__);
    }
    if (i != model.items.size()) fail(__LINE__);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    // Static, so the prototypes are registered once per process and not once per input.
    static const int registered = registerListItemPrototypes();
    (void)registered;
    if (size > 2000) return 0;
    CKeyedListObj list(kLIDNames, 0, CDeviceID(kDevice));
    OneList access;
    access.list = &list;
    TakingConn connection;
    CIssueMgr manager(0, &access);
    CpiSubscriptionData request;
    request.mTag1 = 1;
    request.mTag3 = 4;
    request.mRequestKind = 2;
    // List id, list number and device id, big-endian as apply() reads them back; the id's high
    // byte is fixed at 0.
    const uint8_t entry[8] = {0, uint8_t(kLIDNames), 0, 0, 0x01, 0, 0, 0x01};
    request.setBlock(entry, sizeof entry);
    manager.queueSubscribeRequest(&connection, &request);
    Model model;
    // One issue cycle: pending subscriptions first, then the changes, then every captured message
    // into the model before the comparison.
    auto cycle = [&] {
        manager.HandleSubs();
        manager.GenIssues();
        for (const Bytes& datagram : connection.writes)
            for (size_t at = 0; at + 12 <= datagram.size();) {
                // A datagram may carry several messages back to back. The length at offset 6
                // leaves out the 12-byte header, so a value of 40 puts the next message 52 bytes
                // on.
                const size_t n = 12 + u16(datagram.data() + at + 6);
                if (at + n > datagram.size()) fail(__LINE__);
                model.apply(Bytes(datagram.begin() + long(at), datagram.begin() + long(at + n)));
                at += n;
            }
        // Messages left here would be applied again next cycle, and a repeated insert would fail
        // as a duplicate key.
        connection.writes.clear();
        check(list, model);
    };
    // Serves the subscription while the list is still empty, so the edits below arrive as changes
    // to a subscribed list.
    cycle();
    for (size_t at = 0; at + 2 <= size; at += 2) {
        // Two bytes make one step, and an odd last byte is ignored. Bytes 2 and 7 on a list of
        // five remove the item at index 2.
        const uint8_t op = data[at] % 8, arg = data[at + 1];
        const int32_t count = list.count();
        CListItem* target = count ? list.itemAt(uint16_t(arg % count)) : nullptr;
        CListItemNames source;
        // Mostly short names; now and then one too large for a message.
        source.setName(std::string(arg == 255 ? 1000 : arg % 40, char('a' + arg % 26)).c_str());
        switch (op) {
            case 0:
            case 1:
                // Operation 1 inserts before the target; operation 0, or an empty list, passes key
                // 0 and names no item to go before.
                if (count < 300) list.insert(target && op == 1 ? target->getKey() : 0, &source);
                break;
            case 2:
                if (target) list.remove(target->getKey());
                break;
            case 3:
                if (target) list.modify(target->getKey(), &source);
                break;
            case 4:
                if (target) {
                    // The neighbour is read while the target is still in the list; the new item
                    // then takes the old one's place, with no issue cycle between removal and
                    // insert.
                    CListItem* next = list.next(target);
                    list.remove(target->getKey());
                    list.insert(next ? next->getKey() : 0, &source);
                }
                break;
            case 5: list.touch(); break;
            case 6: manager.forceIssueAll(&connection); break;
            // Only this operation issues, so edits between two cycles pile up and must still bring
            // the model to the same list.
            default: cycle(); break;
        }
    }
    // Issues and checks the edits made since the last cycle.
    cycle();
    return 0;
}
