#include "engine/settings/storage/CUlStorageValidated.h"

#include <algorithm>

CUlStorageValidated::CUlStorageValidated(const CUlString& filePath, const CUlString& rootName,
                                         bool writeEmptyValues)
    : CUlStorageXMLFile(filePath, rootName, writeEmptyValues)
{
    AddClassId(GetClassId());
}

CUlStorageValidated::CUlStorageValidated(CUlString* text, const CUlString& rootName,
                                         bool writeEmptyValues)
    : CUlStorageXMLFile(text, rootName, writeEmptyValues)
{
    AddClassId(GetClassId());
}

void CUlStorageValidated::SetValidator(IValidator* validator)
{
    const CUlMutexGuard lock(mMutex);
    mValidator = validator;
}

void CUlStorageValidated::AddListener(INotify* listener)
{
    const CUlMutexGuard lock(mMutex);
    mListeners.push_back(listener);
}

void CUlStorageValidated::RemoveListener(INotify* listener)
{
    const CUlMutexGuard lock(mMutex);
    const auto found = std::find(mListeners.begin(), mListeners.end(), listener);
    if (found != mListeners.end())
        mListeners.erase(found);
}

void CUlStorageValidated::OnValueEdited(const CUlString& path, CUlValue& value, EEdit edit)
{
    CUlString message;
    const bool accepted =
        edit != EEdit::Set || !mValidator || mValidator->Validate(path, *this, &value, message);
    NotifyListeners(path, value, accepted, message);
}

void CUlStorageValidated::NotifyListeners(const CUlString& path, CUlValue& value, bool accepted,
                                          CUlString& message)
{
    // A listener may remove itself or another one while it is being called.
    const std::vector<INotify*> listeners = mListeners;
    for (INotify* listener : listeners) {
        if (std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end())
            listener->OnValueChanged(path, *this, &value, accepted, message);
    }
}
