// An opened movie. It keeps no file open, and any thread may ask it.
#pragma once

#include "platform/container/IQTTrack.h"

#include <boost/variant/variant_fwd.hpp>
#include <string_view>

namespace QT {

/// Bytes, or UTF-8 text as stored: it has no terminator, and may hold zero bytes. Whoever makes
/// one includes <boost/variant.hpp>.
using MetadataValue = boost::variant<TV::BinaryData, std::string>;

class IQTMovie
{
public:
    virtual ~IQTMovie() = default;

    virtual uint32_t GetTrackCount() const = 0;
    /// Null beyond the last track. A track stays valid after its movie is released.
    virtual IQTTrackRef GetTrack(uint32_t index) const = 0;
    virtual uint32_t GetTimeScale() const = 0;
    virtual int64_t GetDuration() const = 0;
    /// The poster time of the movie's header: the moment that stands for the movie, in units of
    /// its time scale.
    virtual uint32_t GetHeaderValue() const = 0;
    /// Whether the samples lie in fragments after the header, whose tables do not list them.
    virtual bool IsFragmented() const = 0;
    /// An item of user data. For a key that begins with the copyright sign it is the text alone,
    /// without a terminator.
    virtual bool GetMetadataItem(uint32_t key, TV::BinaryData& item) const = 0;
    /// An item of keyed metadata, of the movie or else of one of its tracks.
    virtual bool GetMetadataValue(std::string_view key, MetadataValue& value) const = 0;
};

using IQTMovieRef = KVL::InterfaceRef<IQTMovie>;

} // namespace QT
