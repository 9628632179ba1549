// Undo by copy-on-write. An editable object keeps its contents in a shared data block; an undo
// record is one more reference to that block, and the next edit works on a copy.
#pragma once

#include "engine/foundation/object/CUlRunTimeTypeInfo.h"
#include "engine/foundation/object/CUlSharedObject.h"

/// A snapshot that nobody changes once it has been handed out.
class CUlUndoData : public CUlRunTimeTypeInfo, public Kestrine::CUlSharedObject
{
public:
    CUlUndoData() { AddClassId(GetClassId()); }

    static uint32_t GetClassId() { return ClassIdOf<CUlUndoData>(); }
    /// The bytes kept alive, divided by the reference count: one holder's share.
    virtual uint32_t GetMemorySize() const = 0;
};

class CUlUndoableObject
{
public:
    virtual ~CUlUndoableObject() = default;

    /// The current data block, with a reference that the caller must release.
    virtual CUlUndoData* GetUndoData() = 0;
    /// Makes the record the current data block. A record of another class is ignored.
    virtual void RestoreUndoData(CUlUndoData* record) = 0;
    /// Not null only for an object that is undo data itself.
    virtual CUlUndoData* AsUndoData() { return nullptr; }
};

/// The data block of an undoable object. Copies of the holder share the block. `Data` derives from
/// CUlUndoData and has a class id of its own.
template <class Data>
class CUlCopyOnWrite
{
public:
    using Ref = Kestrine::CUlSharedRef<Data>;

    CUlCopyOnWrite() : mData(Kestrine::MakeSharedRef<Data>()) {}
    explicit CUlCopyOnWrite(Ref data) : mData(std::move(data)) {}
    CUlCopyOnWrite(const CUlCopyOnWrite&) = default;
    CUlCopyOnWrite& operator=(const CUlCopyOnWrite&) = default;

    const Data* operator->() const { return mData.Get(); }
    const Data& operator*() const { return *mData; }

    /// The block for editing. A shared one is copied first, by its Clone if it has one.
    Data& MakeDataUnique()
    {
        if (mData->GetRefCount() == 1)
            return *mData;
        if constexpr (requires { mData->Clone(); })
            mData = Ref::Adopt(static_cast<Data*>(mData->Clone()));
        else
            mData = Kestrine::MakeSharedRef<Data>(**this);
        return *mData;
    }

    [[nodiscard]] CUlUndoData* GetUndoData() const { return Ref(mData).Detach(); }

    /// False, and no change, for null or a record of another class.
    bool RestoreUndoData(CUlUndoData* record)
    {
        if (!record || !record->IsKindOf(Data::GetClassId()))
            return false;
        mData = Ref::Share(static_cast<Data*>(record));
        return true;
    }

private:
    Ref mData;
};
