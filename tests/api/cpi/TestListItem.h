// A list item class with one value, registered for a list ID that the frame
// makes no prototype of, shared by the list and registry tests.
#pragma once

#include "nv/ListItem.h"

namespace testlist {

constexpr int32_t kTestListID = kLIDKFData;

class CTestItem : public CListItemOf<CTestItem, kLIDKFData> {
public:
    explicit CTestItem(int value = 0) : mValue(value) {}
    void copy(const CListItem& other) override
    {
        CListItem::copy(other);
        if (auto* item = dynamic_cast<const CTestItem*>(&other)) {
            mValue = item->mValue;
        }
    }
    int mValue;
};

inline void registerTestItem()
{
    if (!CListItemFactory::instance().hasPrototype(kTestListID)) {
        CListItemFactory::instance().registerPrototype(new CTestItem());
    }
}

inline int valueOf(CListItem* item) { return item ? static_cast<CTestItem*>(item)->mValue : -1; }

}  // namespace testlist
