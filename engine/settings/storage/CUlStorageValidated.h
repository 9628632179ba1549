// A settings store that tells listeners about every change and can ask a validator for a verdict.
#pragma once

#include "engine/settings/storage/CUlStorageXMLFile.h"

#include <vector>

/// Validator and listeners are not owned. They run on the changing thread under the store's lock
/// and may use the store, but must not remove the value that they are told about. Load and
/// RemoveAll notify nobody.
class CUlStorageValidated : public CUlStorageXMLFile
{
public:
    class IValidator
    {
    public:
        virtual ~IValidator() = default;

        /// The verdict only reaches the listeners: a refused value stays in the store.
        virtual bool Validate(const CUlString& path, CUlStorage& store, CUlValue* value,
                              CUlString& message) = 0;
    };

    class INotify
    {
    public:
        virtual ~INotify() = default;

        virtual void OnValueChanged(const CUlString& path, CUlStorage& store, CUlValue* value,
                                    bool accepted, CUlString& message) = 0;
    };

    static uint32_t GetClassId() { return ClassIdOf<CUlStorageValidated>(); }

    CUlStorageValidated(const CUlString& filePath, const CUlString& rootName,
                        bool writeEmptyValues);
    CUlStorageValidated(CUlString* text, const CUlString& rootName, bool writeEmptyValues);

    /// Null accepts everything. Defaults written by a GetOrCreate are not validated.
    void SetValidator(IValidator* validator);
    void AddListener(INotify* listener);
    void RemoveListener(INotify* listener);

private:
    void OnValueEdited(const CUlString& path, CUlValue& value, EEdit edit) override;
    void NotifyListeners(const CUlString& path, CUlValue& value, bool accepted, CUlString& message);

    IValidator* mValidator = nullptr;
    std::vector<INotify*> mListeners;
};
