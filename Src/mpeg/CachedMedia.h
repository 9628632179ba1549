// A media file as the host's media cache knows it: its identifiers, and the files that are kept for
// it from one run to the next.
#pragma once

#include "platform/abi/Suites.h"

#include <array>
#include <optional>
#include <string>

class CachedMedia
{
public:
    /// Nothing without the suite, or when it does not know the file.
    static std::optional<CachedMedia> Identify(const MediaAcceleratorSuite* suite,
                                               std::u16string mediaPath);

    /// The media's GUID, with a NUL.
    const std::array<char, kGuidTextSize>& GetGuidText() const { return mContentId; }

    /// These three give an empty path on failure.
    std::u16string FindByKey(const char16_t* key) const;
    std::u16string FindByExtension(const char16_t* extension) const;
    /// Where a new file belongs: the cache folder, the GUID, a dot and the extension.
    std::u16string MakePath(std::u16string_view extension) const;

    bool Register(const std::u16string& path, const char16_t* key) const;

private:
    CachedMedia() = default;

    const MediaAcceleratorSuite* mSuite = nullptr;
    std::u16string mMediaPath;
    std::array<char, kGuidTextSize> mDocumentId{};
    std::array<char, kGuidTextSize> mContentId{};
};
