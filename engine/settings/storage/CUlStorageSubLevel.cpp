#include "engine/settings/storage/CUlStorageSubLevel.h"

CUlStorageSubLevel::CUlStorageSubLevel(CUlStorage& parent, const CUlString& name)
    : mParent(parent), mPrefix(name + ".")
{
    AddClassId(GetClassId());
}

void CUlStorageSubLevel::ReadValue(const CUlString& path, const Reader& read) const
{
    mParent.ReadValue(mPrefix + path, read);
}

void CUlStorageSubLevel::EditValue(const CUlString& path, const Editor& edit)
{
    mParent.EditValue(mPrefix + path, edit);
}

bool CUlStorageSubLevel::Load()
{
    return mParent.Load();
}

bool CUlStorageSubLevel::Save(bool /*sorted*/)
{
    return mParent.Save(false);
}

const CUlValue* CUlStorageSubLevel::FindValue(const CUlString& path) const
{
    return mParent.FindValue(mPrefix + path);
}

CUlValue* CUlStorageSubLevel::LookupValue(const CUlString& path)
{
    return mParent.LookupValue(mPrefix + path);
}

void CUlStorageSubLevel::RemoveAll()
{
    for (uint32_t index = mParent.GetValueCount(); index-- > 0;) {
        if (mParent.GetValueNameAt(index)->StartsWith(mPrefix, false))
            mParent.DetachValueAt(index);
    }
}

const IUlXMLObject* CUlStorageSubLevel::FindXMLObject(const CUlString& path) const
{
    return mParent.FindXMLObject(mPrefix + path);
}

IUlXMLObject* CUlStorageSubLevel::LookupXMLObject(const CUlString& path)
{
    return mParent.LookupXMLObject(mPrefix + path);
}

bool CUlStorageSubLevel::AddXMLObject(const CUlString& path, IUlXMLObject* object)
{
    return mParent.AddXMLObject(mPrefix + path, object);
}

IUlXMLObject* CUlStorageSubLevel::RemoveXMLObject(const CUlString& path)
{
    return mParent.RemoveXMLObject(mPrefix + path);
}
