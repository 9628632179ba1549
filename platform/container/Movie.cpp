/*
 * Answers questions about a parsed movie from one shared, constant MovieData. The constructor
 * makes every track object up front, in the order of the data's tracks, so an index means the same
 * in both lists.
 */
#include "platform/container/Movie.h"

#include "platform/container/tracks/Track.h"

#include <boost/variant/variant.hpp>

namespace QT {

Movie::Movie(std::shared_ptr<const MovieData> data) : mData(std::move(data))
{
    for (uint32_t index = 0; index < mData->tracks.size(); ++index)
        mTracks.push_back(KVL::MakeRef<Track>(mData, index));
}

uint32_t Movie::GetTrackCount() const
{
    return static_cast<uint32_t>(mTracks.size());
}

IQTTrackRef Movie::GetTrack(uint32_t index) const
{
    // An index past the end gives an empty reference.
    return index < mTracks.size() ? mTracks[index] : IQTTrackRef();
}

int64_t Movie::GetDuration() const
{
    // The stored duration is unsigned, and one above INT64_MAX would turn negative in the cast.
    return static_cast<int64_t>(std::min<uint64_t>(mData->duration, INT64_MAX));
}

bool Movie::GetMetadataItem(uint32_t key, TV::BinaryData& item) const
{
    const auto found = mData->userData.find(key);
    // When the key is absent, `item` keeps what the caller had in it.
    if (found == mData->userData.end())
        return false;
    item = TV::BinaryData(found->second);
    return true;
}

bool Movie::GetMetadataValue(std::string_view key, MetadataValue& value) const
{
    const auto found = mData->keyedItems.find(key);
    if (found == mData->keyedItems.end())
        return false;
    const Bytes bytes = found->second.value;
    // Whole, zero bytes and all: a writer may give any bytes the type of text.
    if (found->second.isText)
        value = std::string(bytes.begin(), bytes.end());
    else
        value = TV::BinaryData(bytes);
    return true;
}

} // namespace QT
