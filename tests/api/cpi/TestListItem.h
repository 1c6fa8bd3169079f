// A list item class with one value, registered for a list ID that the frame
// makes no prototype of, shared by the list and registry tests.
#pragma once

#include "nv/ListItem.h"

namespace testlist {

constexpr int32_t kTestListID = kLIDKFData;

class CTestItem : public CListItemOf<CTestItem, kLIDKFData> {
public:
    explicit CTestItem(int value = 0) : mValue(value) {}
    void copyFrom(const CListItem& other) override
    {
        if (auto* item = dynamic_cast<const CTestItem*>(&other)) {
            mValue = item->mValue;
        }
    }
    uint32_t getStreamSize() const override { return 0; }
    uint32_t streamDataIn(const uint8_t*, uint32_t) override { return 0; }
    uint32_t streamDataOut(uint8_t*, uint32_t) override { return 0; }
    int mValue;
};

inline void registerTestItem()
{
    if (!CListItemFactory::getInstance().hasPrototype(kTestListID)) {
        CListItemFactory::getInstance().registerPrototype(new CTestItem());
    }
}

inline int valueOf(CListItem* item) { return item ? static_cast<CTestItem*>(item)->mValue : -1; }

}  // namespace testlist
