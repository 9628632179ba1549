// The parser's movie: the header as it was read, and a track object for each of its tracks.
#pragma once

#include "platform/container/IQTMovie.h"
#include "platform/container/reading/MovieData.h"

#include <memory>

namespace QT {

class Movie final : public IQTMovie
{
public:
    explicit Movie(std::shared_ptr<const MovieData> data);

    const MovieData& Data() const { return *mData; }

    uint32_t GetTrackCount() const override;
    IQTTrackRef GetTrack(uint32_t index) const override;
    uint32_t GetTimeScale() const override { return mData->timeScale; }
    int64_t GetDuration() const override;
    uint32_t GetHeaderValue() const override { return mData->posterTime; }
    bool IsFragmented() const override { return mData->isFragmented; }
    bool GetMetadataItem(uint32_t key, TV::BinaryData& item) const override;
    bool GetMetadataValue(std::string_view key, MetadataValue& value) const override;

private:
    std::shared_ptr<const MovieData> mData;
    std::vector<IQTTrackRef> mTracks;
};

} // namespace QT
