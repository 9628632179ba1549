// A view of the part of another settings store that lies below one name.
#pragma once

#include "engine/settings/storage/CUlStorage.h"

/// The parent must outlive the view. A view can't be enumerated.
class CUlStorageSubLevel : public CUlStorage
{
public:
    static uint32_t GetClassId() { return ClassIdOf<CUlStorageSubLevel>(); }

    CUlStorageSubLevel(CUlStorage& parent, const CUlString& name);

    void ReadValue(const CUlString& path, const Reader& read) const override;
    void EditValue(const CUlString& path, const Editor& edit) override;

    /// Both work on the whole parent, which is always saved unsorted.
    bool Load() override;
    bool Save(bool sorted) override;

    const CUlValue* FindValue(const CUlString& path) const override;
    CUlValue* LookupValue(const CUlString& path) override;
    /// Enumerates the parent, and so removes nothing when that is a view itself.
    void RemoveAll() override;

    const IUlXMLObject* FindXMLObject(const CUlString& path) const override;
    IUlXMLObject* LookupXMLObject(const CUlString& path) override;
    bool AddXMLObject(const CUlString& path, IUlXMLObject* object) override;
    IUlXMLObject* RemoveXMLObject(const CUlString& path) override;

private:
    CUlStorage& mParent;
    CUlString mPrefix; ///< with its final dot
};
