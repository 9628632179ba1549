#include "engine/settings/storage/CUlStorageXMLFile.h"

#include "engine/foundation/files/ReplaceFileContent.h"
#include "engine/foundation/xml/IUlXMLObject.h"
#include "engine/settings/storage/CValueTreeNode.h"
#include "engine/settings/storage/SettingsXml.h"

CUlStorageXMLFile::CUlStorageXMLFile(const CUlString& filePath, const CUlString& rootName,
                                     bool writeEmptyValues)
    : mFilePath(filePath), mRootName(rootName), mWriteEmptyValues(writeEmptyValues)
{
    AddClassId(GetClassId());
    mFilePath.NormalizePath();
}

CUlStorageXMLFile::CUlStorageXMLFile(CUlString* text, const CUlString& rootName,
                                     bool writeEmptyValues)
    : CUlStorageXMLFile(CUlString(), rootName, writeEmptyValues)
{
    mText = text;
}

CUlStorageXMLFile::~CUlStorageXMLFile()
{
    for (const auto& entry : mObjects)
        entry.item->Release();
}

void CUlStorageXMLFile::ReadValue(const CUlString& path, const Reader& read) const
{
    const CUlMutexGuard lock(mMutex);
    read(mValues.Find(path));
}

void CUlStorageXMLFile::EditValue(const CUlString& path, const Editor& edit)
{
    const CUlMutexGuard lock(mMutex);
    CUlValue* const found = mValues.Find(path);
    CUlValue& value = found ? *found : mValues.Adopt(path, std::make_unique<CUlValue>());
    if (const EEdit done = edit(value, found == nullptr); done != EEdit::None)
        OnValueEdited(path, value, done);
}

bool CUlStorageXMLFile::Load()
{
    const CUlMutexGuard lock(mMutex);
    if (mText)
        return LoadFromText(*mText);

    CUlString text;
    return text.LoadFromFile(mFilePath, true) && !text.IsEmpty() && LoadFromText(text);
}

bool CUlStorageXMLFile::LoadFromText(const CUlString& text)
{
    const CUlMutexGuard lock(mMutex);
    mValues.DeleteAll();
    return ParseSettingsXml(*this, text);
}

bool CUlStorageXMLFile::Save(bool sorted)
{
    const CUlMutexGuard lock(mMutex);
    if (mText)
        return SaveToText(*mText, sorted);

    CUlString text;
    const bool complete = SaveToText(text, sorted);
    return ReplaceFileContent(mFilePath, WithFileLineEnds(text)) && complete;
}

bool CUlStorageXMLFile::SaveToText(CUlString& text, bool sorted) const
{
    bool complete = true;
    const auto fitsDepthLimit = [&complete](const CUlString& path) {
        // One element for the root and one more than there are dots.
        const bool fits = path.Count('.') + 2 <= kDeepestSettingsElement;
        complete &= fits;
        return fits;
    };

    const CUlMutexGuard lock(mMutex);
    CValueTreeNode root(mRootName);
    for (const auto& entry : mValues) {
        if (fitsDepthLimit(entry.name))
            root.InsertValue(entry.name, entry.item);
    }
    for (const auto& entry : mObjects) {
        if (fitsDepthLimit(entry.name))
            root.InsertXMLObject(entry.name, entry.item);
    }
    text = kSettingsXmlDeclaration;
    return WriteSettingsNodeToText(root, text, 0, mWriteEmptyValues, sorted) && complete;
}

uint32_t CUlStorageXMLFile::GetValueCount() const
{
    return mValues.GetCount();
}

const CUlValue* CUlStorageXMLFile::FindValue(const CUlString& path) const
{
    return mValues.Find(path);
}

CUlValue* CUlStorageXMLFile::LookupValue(const CUlString& path)
{
    return mValues.Find(path);
}

const CUlValue* CUlStorageXMLFile::GetValueAt(uint32_t index) const
{
    return mValues.GetAt(index);
}

CUlValue* CUlStorageXMLFile::ValueAt(uint32_t index)
{
    return mValues.GetAt(index);
}

const CUlString* CUlStorageXMLFile::GetValueNameAt(uint32_t index) const
{
    return mValues.GetNameAt(index);
}

std::unique_ptr<CUlValue> CUlStorageXMLFile::DetachValueAt(uint32_t index)
{
    const CUlString* path = mValues.GetNameAt(index);
    return path ? mValues.Detach(*path) : nullptr;
}

void CUlStorageXMLFile::RemoveAll()
{
    mValues.DeleteAll();
}

const IUlXMLObject* CUlStorageXMLFile::FindXMLObject(const CUlString& path) const
{
    return mObjects.Find(path);
}

IUlXMLObject* CUlStorageXMLFile::LookupXMLObject(const CUlString& path)
{
    return mObjects.Find(path);
}

bool CUlStorageXMLFile::AddXMLObject(const CUlString& path, IUlXMLObject* object)
{
    IUlXMLObject* const replaced = mObjects.Find(path);
    if (!mObjects.Set(path, object))
        return false;
    if (replaced && replaced != object)
        replaced->Release();
    return true;
}

IUlXMLObject* CUlStorageXMLFile::RemoveXMLObject(const CUlString& path)
{
    IUlXMLObject* const object = mObjects.Find(path);
    mObjects.Set(path, nullptr);
    return object;
}

void CUlStorageXMLFile::SetXMLObjectFactory(const CUlString& elementName,
                                            IUlXMLObjectFactory* factory)
{
    mFactories.Set(elementName, factory);
}
