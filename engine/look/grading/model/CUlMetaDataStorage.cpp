/*
 * Keeps named values in a block that copies of a storage and undo records can share. Edits get at
 * the block through MakeDataUnique, and new values enter it through Store. The reading and
 * updating helpers call the virtual FindValue, FindOrAddValue and setters, so a derived class that
 * translates names does so for them too.
 */
#include "engine/look/grading/model/CUlMetaDataStorage.h"

namespace Kestrine {

// The index owns its values, so it starts out empty and receives a clone of each one; copying the
// pointers would give them two owners.
CUlMetaDataStorage::CData::CData(const CData& other) : CUlDeletingIndex(), CUlUndoData(other)
{
    for (const SEntry& entry : other)
        Adopt(entry.name, entry.item->Clone());
}

uint32_t CUlMetaDataStorage::CData::GetMemorySize() const
{
    uint32_t bytes = 0;
    for (const SEntry& entry : *this)
        bytes += sizeof(CUlValue) + entry.name.GetLength() + entry.item->GetString().GetLength();
    // Splits the size among the holders of the block: 300 bytes held three times count as 100 for
    // each.
    return bytes / GetRefCount();
}

CUlValue& CUlMetaDataStorage::Store(CUlValue value)
{
    auto stored = std::make_unique<CUlValue>(std::move(value));
    // Read ahead of the call, because the order in which arguments are evaluated is not fixed and
    // `stored` might already have been moved from.
    const std::string_view name = stored->GetName();
    return MakeDataUnique().Adopt(name, std::move(stored));
}

void CUlMetaDataStorage::SetNumber(const CUlString& name, double number,
                                   const CUlString& defaultText)
{
    CUlValue value(name, number);
    value.SetDefault(defaultText);
    Store(std::move(value));
}

void CUlMetaDataStorage::SetText(const CUlString& name, const CUlString& text,
                                 const CUlString& defaultText)
{
    CUlValue value(name, text);
    value.SetDefault(defaultText);
    Store(std::move(value));
}

void CUlMetaDataStorage::RemoveValues(const CUlString& patterns)
{
    CData& data = MakeDataUnique();
    // Backwards, so that detaching an entry does not shift those still to be visited.
    for (uint32_t index = data.GetCount(); index-- > 0;) {
        const CUlString& name = data.GetAt(index)->GetName();
        if (name.MatchesWildcards(patterns))
            data.Detach(name);
    }
}

CUlValue* CUlMetaDataStorage::FindOrAddValue(const CUlString& name,
                                             const CUlMetaDataStorage* source)
{
    if (CUlValue* value = MakeDataUnique().Find(name))
        return value;
    const CUlValue* original = source ? source->FindValue(name) : nullptr;
    // The copy is stored under the name that was asked for. It goes directly to Store, so the name
    // must already be in its final form.
    return original ? &Store(CUlValue(name, *original)) : nullptr;
}

void CUlMetaDataStorage::GetNumber(const CUlString& name, double* number,
                                   const CUlString& defaultText)
{
    // Reading can thus be an edit: a missing value is stored, and the caller's number stays as it
    // was.
    if (const CUlValue* value = FindValue(name))
        *number = value->GetDouble();
    else
        SetNumber(name, *number, defaultText);
}

void CUlMetaDataStorage::GetText(const CUlString& name, CUlString& text,
                                 const CUlString& defaultText)
{
    if (const CUlValue* value = FindValue(name))
        text = value->GetString();
    else
        SetText(name, text, defaultText);
}

void CUlMetaDataStorage::UpdateNumber(const CUlString& name, double number,
                                      const CUlString& defaultText)
{
    if (CUlValue* value = FindOrAddValue(name))
        value->SetDouble(number);
    else
        SetNumber(name, number, defaultText);
}

void CUlMetaDataStorage::UpdateText(const CUlString& name, const CUlString& text)
{
    if (CUlValue* value = FindOrAddValue(name))
        value->SetString(text);
    else
        SetText(name, text);
}

const CUlString& CUlMetaDataStorage::FindText(const CUlString& name) const
{
    const CUlValue* value = FindValue(name);
    // The shared empty string allows a reference to be returned even when there is no value.
    return value ? value->GetString() : GetEmptyString();
}

} // namespace Kestrine
