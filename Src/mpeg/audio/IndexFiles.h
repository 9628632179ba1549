// The demuxer's index files, which spare the next open of a movie the full parse. They live in the
// host's media cache. No failure here makes an open fail.
#pragma once

#include "Src/mpeg/CachedMedia.h"

struct mpegInInfo;

struct IndexFilePaths
{
    std::u16string audio;
    std::u16string video;

    /// As the demuxer takes them: null when empty.
    const char16_t* AudioOrNull() const { return audio.empty() ? nullptr : audio.c_str(); }
    const char16_t* VideoOrNull() const { return video.empty() ? nullptr : video.c_str(); }
};

/// Nothing unless both files are there. The path of one without content is left empty.
std::optional<IndexFilePaths> FindIndexFiles(const std::u16string& mediaPath);

/// Saves and registers the index of a record that has made a full parse.
void StoreIndexFiles(mpegInInfo& record, const std::u16string& mediaPath);
