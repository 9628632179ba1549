// An undoable set of named values. Names are compared without regard to case, and the values stand
// in the order of their names' hashes.
#pragma once

#include "engine/foundation/containers/CUlIndex.h"
#include "engine/foundation/object/CUlUndoData.h"
#include "engine/foundation/object/CUlUniqueObject.h"
#include "engine/settings/values/CUlValue.h"

namespace Kestrine {

/// One thread at a time edits a storage. A pointer to a value is good until the next edit; do not
/// write through it once an undo record has been taken.
class CUlMetaDataStorage : public CUlUniqueObject,
                           public CUlUndoableObject,
                           public CUlRunTimeTypeInfo
{
public:
    class CData : public CUlDeletingIndex<CUlValue>, public CUlUndoData
    {
    public:
        CData() { AddClassId(GetClassId()); }
        CData(const CData& other);

        static uint32_t GetClassId() { return ClassIdOf<CData>(); }
        virtual CData* Clone() const { return new CData(*this); }
        uint32_t GetMemorySize() const override;
    };

    CUlMetaDataStorage() = default;
    explicit CUlMetaDataStorage(CUlSharedRef<CData> data) : mData(std::move(data)) {}
    /// Shares the other's values until either is edited.
    CUlMetaDataStorage(const CUlMetaDataStorage& other) = default;
    CUlMetaDataStorage& operator=(const CUlMetaDataStorage&) = delete;

    /// These two replace a value of that name, its default included.
    virtual void SetNumber(const CUlString& name, double number, const CUlString& defaultText = {});
    virtual void SetText(const CUlString& name, const CUlString& text,
                         const CUlString& defaultText = {});
    /// `patterns` is a list for CUlString::MatchesWildcards.
    virtual void RemoveValues(const CUlString& patterns);

    // A missing name, or an index past the end, gives null.

    virtual const CUlValue* FindValue(const CUlString& name) const { return mData->Find(name); }
    virtual const CUlValue* GetValueAt(uint32_t index) const { return mData->GetAt(index); }
    /// The value for editing. A missing one is added only if `source` has it to copy.
    virtual CUlValue* FindOrAddValue(const CUlString& name,
                                     const CUlMetaDataStorage* source = nullptr);
    virtual CUlValue* EditValueAt(uint32_t index) { return MakeDataUnique().GetAt(index); }

    /// These two read the value or, when it is missing, store what they were given.
    virtual void GetNumber(const CUlString& name, double* number, const CUlString& defaultText);
    virtual void GetText(const CUlString& name, CUlString& text, const CUlString& defaultText);

    /// These two change a value and keep its default; `defaultText` serves a missing one.
    void UpdateNumber(const CUlString& name, double number, const CUlString& defaultText = {});
    void UpdateText(const CUlString& name, const CUlString& text);
    /// Empty when the value is missing.
    const CUlString& FindText(const CUlString& name) const;

    uint32_t GetValueCount() const { return mData->GetCount(); }
    /// Entries whose `item` is the value.
    const CData& GetValues() const { return *mData; }

    virtual CUlSharedRef<CData> CreateData() const { return MakeSharedRef<CData>(); }
    void ResetData() { mData = CUlCopyOnWrite<CData>(CreateData()); }

    CUlUndoData* GetUndoData() override { return mData.GetUndoData(); }
    void RestoreUndoData(CUlUndoData* record) override { mData.RestoreUndoData(record); }

protected:
    CData& MakeDataUnique() { return mData.MakeDataUnique(); }

private:
    CUlValue& Store(CUlValue value);

    CUlCopyOnWrite<CData> mData;
};

} // namespace Kestrine
