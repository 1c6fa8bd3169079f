// CpiListData: streamIn of any bytes with the start-up prototypes and one
// item class that really streams (list identifier 17: a u32 and a text), and
// a stable round trip of what it read.
#include <string>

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
    return 0;
}
