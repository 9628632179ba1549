/*
 * Records an object's class ids in a small array, root first, and answers class tests by linear
 * search.
 */
#include "engine/foundation/object/CUlRunTimeTypeInfo.h"

#include <algorithm>
#include <atomic>

bool CUlRunTimeTypeInfo::IsKindOf(uint32_t classId) const
{
    const auto ids = GetClassIds();
    return std::find(ids.begin(), ids.end(), classId) != ids.end();
}

void CUlRunTimeTypeInfo::AddClassId(uint32_t classId)
{
    if (IsKindOf(classId))
        return;
    // The bounds check throws on a ninth id, before the count moves.
    mClassIds.at(mCount) = classId;
    ++mCount;
}

uint32_t CUlRunTimeTypeInfo::DrawClassId()
{
    static std::atomic<uint32_t> next = 1;
    return next++;
}
