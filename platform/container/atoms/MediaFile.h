// A regular file, open for reading at any offset.
#pragma once

#include "platform/container/atoms/ByteReader.h"

#include <filesystem>

namespace QT {

class MediaFile
{
public:
    /// Pipes and devices are not opened: a movie can name any path, and reading them may block.
    explicit MediaFile(const std::filesystem::path& path);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    bool IsOpen() const { return mDescriptor >= 0; }
    uint64_t Size() const { return mSize; }

    /// Fewer bytes than asked for at the end of the file or after an error.
    ByteBlock Read(uint64_t offset, uint64_t count) const;

private:
    int mDescriptor = -1;
    uint64_t mSize = 0;
};

bool IsRegularFile(const std::filesystem::path& path);

std::filesystem::path ToFilePath(std::u16string_view path);
std::u16string FromFilePath(const std::filesystem::path& path);

} // namespace QT
