// The catalogue of the shader templates ("*.ultp") and shader programs ("*.afp") that lie in the
// subfolders of the shader folder.
#pragma once

#include "engine/foundation/containers/CUlIndex.h"
#include "engine/script/catalogue/CUlShaderFile.h"

/// Any thread may call any operation. Entries live until the next Scan or Clear.
class CUlShaderManager
{
public:
    /// The process's catalogue. Only the first call's folder counts; an empty one stands for the
    /// shader folder of the global settings.
    static CUlShaderManager& GetInstance(const CUlString& folder = {});

    /// Scans the folder. A missing one gives an empty catalogue.
    explicit CUlShaderManager(const CUlString& folder);
    virtual ~CUlShaderManager() = default;

    /// Subfolders are read in the order of their names. Of two files of one name the later wins.
    void Scan();
    virtual void Clear();
    void ClearTexts();

    /// Names ignore case. Null when there is no such file.
    CUlShaderTemplate* FindTemplate(const CUlString& name) const;
    CUlShader* FindShader(const CUlString& name) const;
    uint32_t GetTemplateCount() const;
    uint32_t GetShaderCount() const;

private:
    void ScanGroup(const CUlString& folder);

    mutable CUlMutex mMutex; ///< guards the indexes
    CUlDeletingIndex<CUlShader> mShaders;
    CUlDeletingIndex<CUlShaderTemplate> mTemplates;
    CUlString mFolder;
};
