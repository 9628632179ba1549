// The entries of the shader catalogue: files whose text is read, and deciphered, on first use.
#pragma once

#include "engine/foundation/text/CUlString.h"
#include "engine/foundation/threads/CUlMutex.h"

/// Any thread may call any operation.
class CUlShaderFile
{
public:
    /// The file's name without folder and extension.
    const CUlString& GetName() const { return mName; }
    const CUlString& GetPath() const { return mPath; }

    /// Empty when the file cannot be read or deciphered; the next call then tries again.
    CUlString GetText();
    /// Makes the next GetText read the file again.
    void ClearText();

protected:
    /// An enciphered file begins with `magic`.
    CUlShaderFile(const CUlString& path, std::string_view magic);

private:
    CUlString mName;
    CUlString mPath;
    std::string_view mMagic;
    CUlMutex mMutex; ///< guards the text
    CUlString mText;
};

/// A shader program.
class CUlShader : public CUlShaderFile
{
public:
    explicit CUlShader(const CUlString& path) : CUlShaderFile(path, "ULFP") {}
};

class CUlShaderTemplate : public CUlShaderFile
{
public:
    explicit CUlShaderTemplate(const CUlString& path);

    /// The name of the folder that holds the file.
    const CUlString& GetGroup() const { return mGroup; }
    bool IsLegacy() const;
    bool IsBase() const;

private:
    CUlString mGroup;
};
