// A trim's copy keeps the source's sample descriptions byte for byte: its codec tag and every atom
// that follows the fixed fields ('pasp', 'clap', 'fiel', 'colr', 'avcC' ...), which the muxer
// would otherwise choose or leave out; and so its tracks' headers, which say which track plays and
// how its picture is turned, their languages and handlers' names, the movie's own header (its rate,
// volume and matrix) and the metadata of the movie and of its tracks. They are read here from the
// source's movie atom, and its timecode's start is put into the copy's timecode sample as the
// source's description counts it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace LobrinServer {

struct SourceDescriptions
{
    /// The whole 'stsd' atom of each track that has a single description, by track ID: the
    /// samples of a track of several may need any of them, and the copy holds one.
    std::map<uint32_t, std::string> byTrack;
    /// That of the movie's first timecode track, as the importer takes it whichever track the
    /// pictures refer to, and that track's ID (0 for none), whose header the copy's timecode
    /// track takes.
    std::string timecode;
    uint32_t timecodeTrack = 0;
    /// The whole 'tkhd' atom of each track, and its media's 'hdlr' and 'mdhd', by track ID.
    std::map<uint32_t, std::string> headers;
    std::map<uint32_t, std::string> handlers;
    std::map<uint32_t, std::string> mediaHeaders;
    /// The whole 'tapt' (the picture's clean and production apertures) and 'load' (its preload)
    /// atoms of each track, in that order, and its 'tref', by track ID; none is empty.
    std::map<uint32_t, std::string> trackAtoms;
    std::map<uint32_t, std::string> references;
    /// The whole 'mvhd' atom.
    std::string movieHeader;
    /// The metadata atoms ('udta', 'meta') of each track, by track ID, and of the movie, whole
    /// and in their order; empty for none. What counts in the file's times or offsets (a chapter
    /// list, a 'meta' that locates its items in the file) would be wrong in the copy, and is left
    /// out.
    std::map<uint32_t, std::string> trackMetadata;
    std::string movieMetadata;
};

/// The references of a 'tref' atom (`references`, whole) to the tracks that a copy keeps, each
/// named by its ID in the copy as `ids` gives it for the source's: those to a track that it leaves
/// out (a chapter track) are left out, and so is a kind of reference with none left. Empty for
/// none left.
std::string MapReferences(std::string_view references, const std::map<uint32_t, uint32_t>& ids);

/// Nothing is found in a movie whose header cannot be read as atoms; a compressed one is read as
/// it inflates.
SourceDescriptions ReadSourceDescriptions(const std::string& path);

/// A picture's whole 'stsd' of one entry that states a depth of 32, where it states neither 32 nor
/// 64: the host knows alpha by that depth, and a copy of opaque PNG, TIFF, SGI or Targa pictures
/// from a movie whose later ones carry alpha is described as its source so. A palette's colour
/// table is left out, as the depth no longer states one. What is no such description is given
/// back as it is.
std::string StateAlphaDepth(std::string description);

/// The frame number that a timecode sample holds for `text` ("10:59:59:20", or with ';' before
/// the frames for drop-frame counting) under a timecode track's 'stsd': counted in its number
/// of frames a second, and with its drop-frame flag. Nothing when the description is not one of
/// timecode, or the text is not a timecode that it counts.
std::optional<uint32_t> TimecodeSampleOf(std::string_view description, std::string_view text);

/// Writes `frameNumber` as the sample of the file's timecode track, whose sample the muxer wrote
/// from its own description; false when there is no such track of one sample of 4 bytes.
bool WriteTimecodeSample(const std::string& path, uint32_t frameNumber);

} // namespace LobrinServer
