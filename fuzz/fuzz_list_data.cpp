// CpiListData: streamIn of any bytes with the start-up prototypes and one
// item class that really streams (list identifier 17: a u32 and a text), and
// a stable round trip of what it read; what it read goes to a master E-MEM's
// list edit, and to a keyframe list and a level's assigned-sublevel and
// definable-sublevel lists, which refuse every panel change.
#include <cstdlib>
#include <memory>
#include <string>

#include "api/cpi/ObjMap.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/KfLists.h"
#include "fuzz/PanelDataFuzz.h"
#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"
#include "nv/ListItems.h"
#include "nv/PIListData.h"

namespace {

class CFuzzItem : public CListItemOf<CFuzzItem, kLIDMacroAttach> {
public:
    void copyFrom(const CListItem& other) override
    {
        mNumber = static_cast<const CFuzzItem&>(other).mNumber;
        mText = static_cast<const CFuzzItem&>(other).mText;
    }
    uint32_t getStreamSize() const override { return static_cast<uint32_t>(4 + mText.size() + 1); }
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override
    {
        CPayloadReader in(source, length);
        bool terminated = false;
        if (!in.read(mNumber)) {
            return 0;
        }
        const uint32_t textLength = in.textLength(terminated);
        if (!terminated) {
            return 0;
        }
        mText.assign(reinterpret_cast<const char*>(in.position()), textLength);
        return getStreamSize();
    }
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override
    {
        if (length < getStreamSize()) {
            return 0;
        }
        putU32(destination, mNumber);
        std::memcpy(destination, mText.c_str(), mText.size() + 1);
        return getStreamSize();
    }
    uint32_t mNumber = 0;
    std::string mText;
};

// Built once: a master takes a while to build.
CFrFeatureMasterEMem& master()
{
    static CFrFeatureMasterEMem* const instance =
        new CFrFeatureMasterEMem(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    return *instance;
}

// A keyframe list with two keyframes, registered once.
struct CKeyframeFixture {
    ObjMap registry;
    CKfTree tree;
    CKeyframesList list{CDeviceID(0x84000101u), nullptr, registry};
    CKeyframeFixture()
    {
        tree.add(new CListItemRegKeyframe(1.0f, false), 0);
        tree.add(new CListItemRegKeyframe(2.0f, true), 0);
        list.showTree(&tree);
        list.renumberAndRefresh();
    }
};

CKeyframeFixture& keyframes()
{
    static CKeyframeFixture* const instance = new CKeyframeFixture();
    return *instance;
}

// A level of the master, registered in a map of its own, with one
// assigned-sublevel item and one definable-sublevel item.
struct CLevelFixture {
    ObjMap registry;
    CDefEMemSublevelsStateMachine definable;
    CEMemLevel level{&master(), 3, CDeviceID(kDIDEMemLevels, 1, 3, 0), CFrameID(), &definable, &registry};
    CLevelFixture()
    {
        level.getAssignedList()->insert(0, nullptr);
        definable.define(3, 0, 3, true);
    }
};

CLevelFixture& assigned()
{
    static CLevelFixture* const instance = new CLevelFixture();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        registerListItemPrototypes();
        CListItemFactory::getInstance().registerPrototype(new CFuzzItem());
        return true;
    }();
    (void)registered;
    fuzzPanelData<CpiListData>(data, size, [] { return new CpiListData(); });
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(exact.get(), data, size);
    CpiListData list;
    list.streamIn(exact.get(), static_cast<uint32_t>(size));
    master().setList(&master().getNamesList(), &list);
    // The same change addressed to the keyframe list: refused, nothing
    // changes.
    CKeyframeFixture& fixture = keyframes();
    list.mListID = kLIDKFData;
    list.mListNumber = 1;
    list.mDeviceID = fixture.list.getDID();
    CListItem* first = fixture.list.getList().first();
    if (fixture.registry.processListMessage(&list) != -1 || fixture.list.getList().count() != 2 ||
        fixture.list.getList().findItem(first->getKey()) != first) {
        std::abort();
    }
    CLevelFixture& level = assigned();
    CKeyedListObj& items = *level.level.getAssignedList();
    list.mDeviceID = level.level.getDID();
    for (CKeyedListObj* written : {&items, level.level.getDefinableList()}) {
        list.mListID = written->getListID();
        if (level.registry.processListMessage(&list) != -1 || written->count() != 1) std::abort();
    }
    return 0;
}
