// The settings store that holds its values itself and keeps them in a settings file or in a text.
// The file format is described in docs/formats.md.
#pragma once

#include "engine/foundation/containers/CUlIndex.h"
#include "engine/foundation/threads/CUlMutex.h"
#include "engine/settings/storage/CUlStorage.h"

class IUlXMLObjectFactory;

/// Nothing is loaded or saved unasked.
class CUlStorageXMLFile : public CUlStorage
{
public:
    static uint32_t GetClassId() { return ClassIdOf<CUlStorageXMLFile>(); }

    CUlStorageXMLFile(const CUlString& filePath, const CUlString& rootName, bool writeEmptyValues);
    /// Load parses the text and Save replaces it; it must outlive the store.
    CUlStorageXMLFile(CUlString* text, const CUlString& rootName, bool writeEmptyValues);
    ~CUlStorageXMLFile() override;

    void ReadValue(const CUlString& path, const Reader& read) const override;
    void EditValue(const CUlString& path, const Editor& edit) override;

    /// A missing or empty file gives false and leaves the values alone.
    bool Load() override;
    /// A file is replaced whole or not at all. An entry that could not be loaded again (a quote in
    /// its text, a path that is no element name) is left out: the rest is saved, the result false.
    bool Save(bool sorted) override;
    /// The same with a text in place of the store's own file or text.
    bool LoadFromText(const CUlString& text);
    bool SaveToText(CUlString& text, bool sorted) const;

    uint32_t GetValueCount() const override;
    const CUlValue* FindValue(const CUlString& path) const override;
    CUlValue* LookupValue(const CUlString& path) override;
    const CUlValue* GetValueAt(uint32_t index) const override;
    CUlValue* ValueAt(uint32_t index) override;
    const CUlString* GetValueNameAt(uint32_t index) const override;
    std::unique_ptr<CUlValue> DetachValueAt(uint32_t index) override;
    void RemoveAll() override;

    const IUlXMLObject* FindXMLObject(const CUlString& path) const override;
    IUlXMLObject* LookupXMLObject(const CUlString& path) override;
    /// An object that was there before is released.
    bool AddXMLObject(const CUlString& path, IUlXMLObject* object) override;
    IUlXMLObject* RemoveXMLObject(const CUlString& path) override;

    /// Load hands the content of every element of this name to the factory, which is not owned.
    void SetXMLObjectFactory(const CUlString& elementName, IUlXMLObjectFactory* factory);

protected:
    /// Called under the lock after each change made through a Set or a GetOrCreate.
    virtual void OnValueEdited(const CUlString& /*path*/, CUlValue& /*value*/, EEdit /*edit*/) {}

    mutable CUlMutex mMutex;

private:
    friend class CSettingsXmlParser;

    CUlString mFilePath;
    CUlString* mText = nullptr;
    CUlString mRootName;
    bool mWriteEmptyValues;
    CUlDeletingIndex<CUlValue> mValues;
    CUlIndex<IUlXMLObject> mObjects;
    CUlIndex<IUlXMLObjectFactory> mFactories;
};
