#include "engine/script/catalogue/CUlShaderFile.h"

#include "engine/foundation/files/CUlFile.h"
#include "engine/foundation/files/Paths.h"
#include "engine/settings/global/DataFileKey.h"

namespace {

CUlString LoadText(const CUlString& path, std::string_view magic)
{
    CUlFile file;
    if (!file.Open(path) || file.GetSize() >= CUlString::kAll)
        return {};
    std::string bytes(file.GetSize(), '\0');
    if (file.Read(bytes.data(), bytes.size()) != bytes.size())
        return {};
    if (bytes.size() > magic.size() && bytes.starts_with(magic)) {
        bytes.erase(0, magic.size());
        if (!DecipherData({reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()}))
            return {};
    }
    return bytes;
}

} // namespace

CUlShaderFile::CUlShaderFile(const CUlString& path, std::string_view magic)
    : mPath(path), mMagic(magic)
{
    SplitPath(path, nullptr, nullptr, &mName, nullptr);
}

CUlString CUlShaderFile::GetText()
{
    const CUlMutexGuard guard(mMutex);
    if (mText.IsEmpty())
        mText = LoadText(mPath, mMagic);
    return mText;
}

void CUlShaderFile::ClearText()
{
    const CUlMutexGuard guard(mMutex);
    mText.Empty();
}

CUlShaderTemplate::CUlShaderTemplate(const CUlString& path)
    : CUlShaderFile(path, "ULTP"), mGroup(ExtractFolderName(ExtractFolder(path)))
{}

bool CUlShaderTemplate::IsLegacy() const
{
    return mGroup.EqualsNoCase("Legacy") || mGroup.EqualsNoCase("Solvane Color");
}

bool CUlShaderTemplate::IsBase() const
{
    return mGroup.EqualsNoCase("Base");
}
