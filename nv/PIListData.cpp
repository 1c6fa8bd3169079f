#include "nv/PIListData.h"

CListItem* CpiListData::getItem()
{
    if (!mItem) {
        mItem.reset(CListItemFactory::instance().create(static_cast<uint32_t>(mListID)));
    }
    return mItem.get();
}
