// The readers that fill MovieData, one for each part of a movie's header.
#pragma once

#include "platform/container/reading/MovieData.h"

namespace QT {

class ByteSource;

Status ReadMovie(const std::filesystem::path& path, MovieData& movie);
/// Here `path` only says from where references to other files are looked up.
Status ReadMovie(const ByteSource& file, const std::filesystem::path& path, MovieData& movie);

/// `folder` holds the movie; references to other files are looked up from there.
TrackData ReadTrack(Bytes trak, const std::filesystem::path& folder);

Matrix ReadMatrix(ByteReader& reader);
SampleTables ReadSampleTables(Bytes stbl);
std::vector<Description> ReadDescriptions(Bytes stsd, uint32_t mediaType);

/// Reads from the field after the data reference index up to the extensions.
void ReadSoundFields(ByteReader& reader, uint8_t tableVersion, Description& description);

/// For L, R, C, LFE, Ls and Rs in turn the channel that feeds it, then the further channels in file
/// order; as many entries as there are channels. Nothing when the atom gives no such reading.
std::optional<std::vector<int32_t>> ReadChannelLayout(Bytes chan, uint16_t channelCount);

std::vector<DataReference> ReadDataReferences(Bytes dref, const std::filesystem::path& folder);

/// Adds the items of the 'udta' and 'meta' atoms among `atoms`; an item that is known stays.
void ReadMetadata(Bytes atoms, MovieData& movie);

} // namespace QT
