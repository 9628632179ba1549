// Whole files as text, and the members of CUlString that take a path apart.
#include "engine/foundation/files/CUlFile.h"
#include "engine/foundation/files/Paths.h"
#include "engine/foundation/files/ReplaceFileContent.h"
#include "engine/foundation/text/CUlString.h"

namespace {
/// The drive or root, or the server and share, and then each folder or file name.
std::vector<CUlString> SplitIntoComponents(CUlString path)
{
    path.NormalizePath();
    std::vector<CUlString> components;
    if (path.GetFirstChar() == '\\')
        components.emplace_back(IsServerPath(path) ? "\\\\" : "\\");
    for (CUlString component; path.ExtractToken("\\", component);)
        components.push_back(component);
    return components;
}
} // namespace

bool CUlString::LoadFromFile(CUlString path, bool keepLineEnds)
{
    CUlFile file;
    if (!file.Open(path) || file.GetSize() >= kAll)
        return false;
    const auto size = static_cast<uint32_t>(file.GetSize());
    CUlString text;
    if (file.Read(text.GetBuffer(size), size) != size)
        return false;
    text.ReleaseBuffer();
    if (!keepLineEnds)
        text.NormalizeLineEnds(kLineEndLf);
    Swap(text);
    return true;
}

bool CUlString::SaveToFile(CUlString path, bool rawBytes) const
{
    CUlString bytes = *this;
    if (!rawBytes)
        bytes.Replace("\n", "\r\n");
    return ReplaceFileContent(path, bytes);
}

bool CUlString::MakeRelativePath(const CUlString& base)
{
    if (!IsAbsolutePath(*this) || !IsAbsolutePath(base))
        return false;
    const std::vector<CUlString> target = SplitIntoComponents(*this);
    const std::vector<CUlString> origin = SplitIntoComponents(base);

    // Names under the local root differ by case; those on drives and servers do not.
    const ECompare mode = target.front() == "\\" ? ECompare::Exact : ECompare::IgnoreCase;
    size_t shared = 0;
    while (shared < target.size() && shared < origin.size() &&
           target[shared].Compare(origin[shared], mode) == 0)
        ++shared;
    constexpr size_t kMarkServerAndShare = 3;
    if (shared < (target.front() == "\\\\" ? kMarkServerAndShare : 1))
        return false;

    Empty();
    for (size_t i = shared; i < origin.size(); ++i)
        Append("..\\");
    for (size_t i = shared; i < target.size(); ++i)
        Append(target[i] + '\\');
    CutRight(1);
    return true;
}

bool CUlString::AddDefaultExtension(const CUlString& extension)
{
    if (!ExtractExtension(*this).IsEmpty())
        return false;
    Take(MakePath({}, {}, *this, extension));
    return true;
}

void CUlString::GetMediaExtension(CUlString& extension) const
{
    CUlString name;
    SplitPath(*this, nullptr, nullptr, &name, &extension);
    int32_t frameNumber = 0;
    if (extension.IsEmpty() || extension.Mid(1).ToInt(frameNumber))
        extension = ExtractExtension(name);
}
