#include "nv/PIEventData.h"

void CpiEventData::setData(const void* bytes, size_t count)
{
    if (bytes == nullptr || count == 0) {
        mData.clear();
        return;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    mData.assign(first, first + count);
}
