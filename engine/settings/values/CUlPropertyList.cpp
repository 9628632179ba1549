#include "engine/settings/values/CUlPropertyList.h"

#include <utility>

namespace {

bool HasPrefix(const CUlValue& value, const CUlString& prefix)
{
    return prefix.IsEmpty() || value.GetName().StartsWith(prefix, false);
}

int MergeRank(const CUlValue* value)
{
    if (!value)
        return -1;
    return value->IsWeak() ? 0 : 1;
}

} // namespace

CUlPropertyList::CUlPropertyList(const CUlPropertyList& other)
{
    Merge(other, true);
}

void CUlPropertyList::SetValue(CUlValue value)
{
    const CUlMutexGuard lock(mMutex);
    const CUlString name = value.GetName();
    mValues.Adopt(name, std::make_unique<CUlValue>(std::move(value)));
}

void CUlPropertyList::Remove(const CUlString& name)
{
    const CUlMutexGuard lock(mMutex);
    mValues.Detach(name);
}

void CUlPropertyList::RemoveEmptyValues()
{
    const CUlMutexGuard lock(mMutex);
    for (uint32_t index = mValues.GetCount(); index-- > 0;) {
        if (mValues.GetAt(index)->GetString().IsEmpty())
            Remove(GetNameAt(index));
    }
}

void CUlPropertyList::RemoveAll()
{
    const CUlMutexGuard lock(mMutex);
    mValues.DeleteAll();
}

void CUlPropertyList::SetWeak(const CUlString& prefix)
{
    const CUlMutexGuard lock(mMutex);
    for (const auto& entry : mValues) {
        if (HasPrefix(*entry.item, prefix))
            entry.item->SetWeak();
    }
}

void CUlPropertyList::MergeValue(CUlValue value, bool override)
{
    if (MergeRank(&value) + (override ? 1 : 0) > MergeRank(mValues.Find(value.GetName())))
        SetValue(std::move(value));
}

// Both merges copy the other list before locking this one. Holding one lock at a time lets two
// threads merge two lists into each other.

void CUlPropertyList::Merge(const CUlPropertyList& other, bool override, const CUlString& prefix,
                            bool exclude)
{
    std::vector<CUlValue> incoming = other.GetValues();
    const CUlMutexGuard lock(mMutex);
    for (CUlValue& value : incoming) {
        if (prefix.IsEmpty() || HasPrefix(value, prefix) != exclude)
            MergeValue(std::move(value), override);
    }
}

void CUlPropertyList::MergeExisting(const CUlPropertyList& other, bool override)
{
    std::vector<CUlValue> incoming = other.GetValues();
    const CUlMutexGuard lock(mMutex);
    for (CUlValue& value : incoming) {
        if (mValues.Find(value.GetName()))
            MergeValue(std::move(value), override);
    }
}

const CUlValue* CUlPropertyList::Find(const CUlString& name) const
{
    const CUlMutexGuard lock(mMutex);
    return mValues.Find(name);
}

CUlValue* CUlPropertyList::Find(const CUlString& name)
{
    const CUlMutexGuard lock(mMutex);
    return mValues.Find(name);
}

const CUlString& CUlPropertyList::GetString(const CUlString& name) const
{
    const CUlMutexGuard lock(mMutex);
    const CUlValue* value = mValues.Find(name);
    return value ? value->GetString() : GetEmptyString();
}

int32_t CUlPropertyList::GetInt(const CUlString& name) const
{
    const CUlMutexGuard lock(mMutex);
    return GetString(name).GetIntValue();
}

uint32_t CUlPropertyList::GetUInt(const CUlString& name) const
{
    const CUlMutexGuard lock(mMutex);
    return GetString(name).GetUIntValue();
}

CUlTimeCode CUlPropertyList::GetTimeCode(const CUlString& name) const
{
    const CUlMutexGuard lock(mMutex);
    const CUlValue* value = mValues.Find(name);
    return value ? value->GetTimeCode(CUlTimeCode()) : CUlTimeCode();
}

uint32_t CUlPropertyList::GetCount() const
{
    const CUlMutexGuard lock(mMutex);
    return mValues.GetCount();
}

CUlString CUlPropertyList::GetNameAt(uint32_t index) const
{
    const CUlMutexGuard lock(mMutex);
    const CUlValue* value = mValues.GetAt(index);
    return value ? value->GetName() : CUlString();
}

std::vector<CUlValue> CUlPropertyList::GetValues(const CUlString& prefix) const
{
    const CUlMutexGuard lock(mMutex);
    std::vector<CUlValue> values;
    for (const auto& entry : mValues) {
        if (HasPrefix(*entry.item, prefix))
            values.push_back(*entry.item);
    }
    return values;
}

// Not cached: a value can change through Find without the list knowing.
uint32_t CUlPropertyList::GetChecksum(const CUlString& prefix) const
{
    CUlString bytes;
    for (const CUlValue& value : GetValues(prefix))
        bytes += value.GetName() + value.GetString();
    return bytes.GetHash(false);
}
