// A regular file, open for reading at any offset.
#pragma once

#include "platform/container/atoms/ByteReader.h"

#include <filesystem>

namespace QT {

/// Whatever a movie can be read from.
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    virtual uint64_t Size() const = 0;
    /// Fewer bytes than asked for at the end of the file or after an error.
    virtual ByteBlock Read(uint64_t offset, uint64_t count) const = 0;
};

class MediaFile final : public ByteSource
{
public:
    /// Pipes and devices are not opened: a movie can name any path, and reading them may block.
    explicit MediaFile(const std::filesystem::path& path);
    ~MediaFile() override;
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    bool IsOpen() const { return mDescriptor >= 0; }
    uint64_t Size() const override { return mSize; }
    ByteBlock Read(uint64_t offset, uint64_t count) const override;

private:
    int mDescriptor = -1;
    uint64_t mSize = 0;
};

bool IsRegularFile(const std::filesystem::path& path);

std::filesystem::path ToFilePath(std::u16string_view path);
std::u16string FromFilePath(const std::filesystem::path& path);

} // namespace QT
