/*
 * Puts questions about one media file to the host's media cache suite. Identify fetches the two
 * identifiers that the other methods pass along, and it yields an object only when that worked, so
 * those methods use the suite without testing it. The suite is not owned and must outlive the
 * object.
 */
#include "Src/mpeg/CachedMedia.h"

#include "platform/core/Guid.h"
#include "platform/foundation/PathUtils.h"

namespace {

constexpr int32_t kPathCapacity = 4095;

/// Calls a suite function that writes a path.
template <class Function>
std::u16string ReceivePath(Function function)
{
    // The suite is told one character less than there is, so the last zero stays as a terminator
    // even for a path of full length.
    char16_t path[kPathCapacity + 1] = {};
    return function(path) >= 0 ? path : u"";
}

} // namespace

std::optional<CachedMedia> CachedMedia::Identify(const MediaAcceleratorSuite* suite,
                                                 std::u16string mediaPath)
{
    CachedMedia media;
    media.mSuite = suite;
    media.mMediaPath = std::move(mediaPath);
    // The parameter has been moved from by now, so the path is read from the member.
    if (!suite || suite->GetMediaIdentifiers(media.mMediaPath.c_str(), 0, media.mDocumentId.data(),
                                             media.mContentId.data()) < 0) {
        return std::nullopt;
    }
    return media;
}

std::u16string CachedMedia::FindByKey(const char16_t* key) const
{
    return ReceivePath([&](char16_t* path) {
        return mSuite->FindFileByKey(kPathCapacity, path, mDocumentId.data(), mContentId.data(),
                                     key);
    });
}

std::u16string CachedMedia::FindByExtension(const char16_t* extension) const
{
    return ReceivePath([&](char16_t* path) {
        return mSuite->FindFileByExtension(kPathCapacity, path, mDocumentId.data(),
                                           mContentId.data(), extension);
    });
}

std::u16string CachedMedia::MakePath(std::u16string_view extension) const
{
    const std::u16string folder = ReceivePath([&](char16_t* path) {
        return mSuite->GetCacheFolder(mMediaPath.c_str(), kPathCapacity, path);
    });
    // The GUID's text is passed without its closing NUL.
    const auto guid = vodurav::utility::Guid::StringToGUID({mContentId.data(), kGuidTextSize - 1});
    // Without this test a missing folder would give a path that starts at the root or the working
    // directory.
    if (folder.empty() || !guid) {
        return {};
    }
    return (KVL::PathUtils::AddTrailingSlash(folder) + guid->AsString() + u'.').append(extension);
}

bool CachedMedia::Register(const std::u16string& path, const char16_t* key) const
{
    return mSuite->RegisterFile(mDocumentId.data(), mContentId.data(), path.c_str(), key,
                                mMediaPath.c_str()) >= 0;
}
