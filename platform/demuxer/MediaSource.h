// The media's bytes, through the record's file callbacks or else straight from the path.
#pragma once

#include "platform/container/atoms/MediaFile.h"
#include "platform/demuxer/DemuxerRecord.h"

#include <optional>

namespace Demuxer {

class MediaSource final : public QT::ByteSource
{
public:
    /// The record must outlive the source.
    MediaSource(const mpegInInfo& record, std::filesystem::path path);
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;
    ~MediaSource() override { Release(); }

    const std::filesystem::path& Path() const { return mPath; }
    uint64_t Size() const override { return mSize; }
    QT::ByteBlock Read(uint64_t offset, uint64_t count) const override;

    void Release();
    void Reacquire() { Acquire(mRecord.reopen); }

private:
    void Acquire(OpenCallback open);

    const mpegInInfo& mRecord;
    const std::filesystem::path mPath;
    const bool mUsesCallbacks;
    uint64_t mSize = 0;
    uint32_t mHandle = kNoFileHandle;
    std::optional<QT::MediaFile> mFile;
};

} // namespace Demuxer
