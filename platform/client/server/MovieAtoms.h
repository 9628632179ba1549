// The few atom tools that the trim needs to rewrite the header that the muxer has just written:
// atoms as views of their bytes, split, found and wrapped again. Atoms are read by the container
// parser's walker (QT::ReadAtomHeader, QT::FindAtom); what is rewritten must be whole, so a child
// that the walker would clip to its parent is refused here.
#pragma once

#include "platform/container/atoms/AtomWalker.h"
#include "platform/container/reading/MovieData.h"
#include "platform/container/tracks/EditStart.h"
#include "platform/container/tracks/Samples.h"
#include "platform/mediatypes/PixelAspectRatio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace LobrinServer {

/// The same bytes, as the container parser reads them.
inline QT::Bytes AsBytes(std::string_view bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

/// Big-endian numbers of `width` bytes; the caller keeps them within the bytes.
uint64_t ReadBig(std::string_view bytes, size_t at, size_t width);
void WriteBig(std::string& bytes, size_t at, size_t width, uint64_t value);
void AppendBig(std::string& bytes, size_t width, uint64_t value);

struct Atom
{
    uint32_t type = 0;
    size_t headerSize = 0;
    std::string_view whole;

    std::string_view Body() const { return whole.substr(headerSize); }
};

/// The atoms that fill `body` exactly; nothing when one runs past it, or a header does.
std::optional<std::vector<Atom>> SplitAtoms(std::string_view body);
const Atom* FindAtom(const std::vector<Atom>& atoms, uint32_t type);
std::string WrapAtom(uint32_t type, std::string_view body);

/// Closes a file descriptor, if any, as it goes.
struct DescriptorCloser
{
    int descriptor;
    ~DescriptorCloser();
};

/// Fills `bytes` from the file at `offset`; false when the file holds fewer.
bool ReadFileAt(int descriptor, std::string& bytes, uint64_t offset);

/// Where the file's movie atom begins and how long it is; nothing when the file's top level is
/// not whole up to it, or it has none.
std::optional<std::pair<uint64_t, uint64_t>> FindMovieAtom(int descriptor, uint64_t fileSize);

/// The whole movie atom of the file at `path`, inflated where it is compressed; nothing when it
/// cannot be read.
std::optional<std::string> ReadMovieAtom(const std::string& path);
/// The same, telling whether the file's movie atom is compressed and does not inflate into one
/// whole plain movie atom: a damaged header, which a lenient reader may still take for a movie.
std::optional<std::string> ReadMovieAtom(const std::string& path, bool& isCompressedDamaged);

/// The children of a movie atom that is all of `movie`; nothing when it is not whole.
std::optional<std::vector<Atom>> MovieChildren(std::string_view movie);

/// The ID in a track's 'tkhd'; 0 when there is none.
uint32_t TrackIdOf(const Atom& track);
/// The handler's kind of media in a track's 'mdia' ('vide', 'soun', 'tmcd'); 0 when none.
uint32_t HandlerOf(const Atom& track);

/// The header of the very file that the demuxer reads, which the client holds, as the container
/// parser reads it: what the demuxer leaves out or gets wrong of a track is taken from it. A
/// movie's opening reads it once and hands it to each reader below; a null header is one that
/// could not be read.
struct ParsedHeader
{
    QT::MovieData movie;

    /// The track with the ID; null where there is none.
    const QT::TrackData* FindTrack(uint32_t trackId) const;
};

/// The header of the movie at a path, read when it is first asked for and kept for those who ask
/// after: a movie's opening parses it once, and not at all where none asks.
class ParsedHeaderOnce
{
public:
    explicit ParsedHeaderOnce(std::string path) : mPath(std::move(path)) {}
    /// Null where the file cannot be read so, is fragmented, or states no time scale.
    const ParsedHeader* Get();
    /// The same as far as it describes the tracks, also of a movie in fragments, whose samples
    /// it does not list: null where the file cannot be read so.
    const ParsedHeader* GetDescriptions();

private:
    void Read();

    std::string mPath;
    bool mIsRead = false;
    bool mIsParsed = false;
    bool mIsWhole = false;
    ParsedHeader mHeader;
};

/// The pixel aspect that the first sample description of the track `trackId` states in its
/// 'pasp' atom, by its terms as they are stored (which the demuxer reduces, and approximates
/// where they exceed 15 bits); nothing where it has none, or the movie cannot be read.
std::optional<zelmediatypes::PixelAspectRatio> ReadStatedPixelAspect(const ParsedHeader* header,
                                                                     uint32_t trackId);

/// The matrix that the first sample description of the track `trackId` names in its 'colr' atom,
/// as the demuxer reads it before a decoder's word replaces it (an AVColorSpace);
/// QT::kUnnamedMatrix where it names none, or the movie cannot be read. Also of a movie in
/// fragments, whose header `header` describes as GetDescriptions gives it.
int32_t ReadTaggedMatrix(const ParsedHeader* header, uint32_t trackId);

/// Where the track's sample descriptions name different matrices in their 'colr' atoms (each as
/// ReadTaggedMatrix reads the first's): the matrix of each sample's own description, by where the
/// sample lies in the file, in its sample table and its fragments. Empty where they all name one,
/// or the movie cannot be read. `header` as GetDescriptions gives it.
std::map<uint64_t, int32_t> ReadSampleMatrices(const ParsedHeader* header, uint32_t trackId);

/// What a track's own header and sample table say of its times, where the demuxer leaves some
/// out or gets them wrong: it drops a table of composition offsets that it takes for too large
/// (from about 2^28 units on), and shifts its times so that the first picture that an edit shows
/// begins at 0, though the edit may begin inside the picture before it.
struct TrackTimes
{
    struct SampleTimes
    {
        int64_t decodeTime = 0;        ///< in the track's units
        int64_t compositionOffset = 0; ///< in the track's units
        uint32_t duration = 0;         ///< in the track's units
    };
    /// Each sample's, by where it lies in the file.
    std::map<uint64_t, SampleTimes> samples;
    /// The media time and duration of the one edit at normal speed, in the track's units; nothing
    /// where the track has none, or another. `edits` counts them all.
    std::optional<std::pair<int64_t, int64_t>> edit;
    size_t edits = 0;
};

/// Whether an edit of the track with the ID shows its time otherwise than the demuxer plays it, so
/// that its frames would show pictures that the movie does not show there: one that shows media at
/// a rate other than 1 (0 holds one picture for its whole length, 0.25 shows each a quarter as
/// fast), both of which the demuxer plays at normal speed, or an empty edit after one that shows
/// media, a gap in which the demuxer plays the media from its start, and after which it shows any
/// next edit's pictures before their time.
bool HasMisplayedEdit(const ParsedHeader* header, uint32_t trackId);

/// The times of the track with the ID, as the movie's header states them; nothing when they
/// cannot be read so.
std::optional<TrackTimes> ReadTrackTimes(const ParsedHeader* header, uint32_t trackId);

/// Of a track, its one edit at normal speed as TrackTimes gives it, and where its last sample
/// begins in decode order, in the track's units.
struct LastSampleEdit
{
    std::pair<int64_t, int64_t> edit;
    int64_t lastStart = 0;
};

/// LastSampleEdit of the track with the ID; nothing where it has no such edit or no samples, or
/// they cannot be read. Of a track whose samples are shown in the order decoded, as sound's are,
/// only the last sample is listed, however many it has.
std::optional<LastSampleEdit> ReadEditBesideLastSample(const ParsedHeader* header,
                                                       uint32_t trackId);

/// A track's sample table as it stands, which the demuxer's index is not where several edits
/// show the media: the index lists the samples of each edit in turn, repeats those that lead to
/// a later edit's first picture, with decode times that step back, and lets the last run to the
/// media's end.
struct SampleDurations
{
    uint32_t timeScale = 0;
    std::vector<uint32_t> durations; ///< each sample's once, in decode order, from the key
                                     ///< frame before the first that an edit shows to the last
    size_t edits = 0;                ///< of the track, of every kind
};

/// The sample table of the track with the ID; nothing where it cannot be read, or the movie lies
/// in fragments.
std::optional<SampleDurations> ReadSampleDurations(const ParsedHeader* header, uint32_t trackId);

/// A track's edits and samples as its own tables state them, for a trim that follows the edits.
struct EditedTrack
{
    uint32_t movieScale = 0;
    uint32_t trackScale = 0;
    std::vector<QT::Edit> edits;
    std::vector<QT::Sample> samples; ///< in decode order
};

/// The edits and samples of the track with the ID in the movie at `path`; nothing where they
/// cannot be read, the movie lies in fragments or the track's media lies in another file.
std::optional<EditedTrack> ReadEditedTrack(const std::string& path, uint32_t trackId);

/// A track's packets as the demuxer gives them, in decode order: where each lies in the file, and
/// its decode and display times in the demuxer's units.
struct DemuxedTimes
{
    std::vector<int64_t> positions;
    std::vector<int64_t> dts;
    std::vector<int64_t> pts;
};

/// The track's own times of its packets, where the demuxer's differ from them.
struct OwnTimes
{
    /// The track's one edit in the demuxer's times of display: where showing begins and ends.
    std::optional<std::pair<int64_t, int64_t>> edit;
    /// Whether the first packet is the track's first sample: an edit within the track has the
    /// demuxer begin at the key frame before it, which may be the only picture before the edit.
    bool beginsWithTheTrack = false;
    /// Whether the demuxer's times of display are not the track's, so that `pts` and `isHidden`
    /// replace them: each packet at its decode time and the track's own composition offset, and
    /// hidden where the edit does not show it.
    bool isFromFile = false;
    std::vector<int64_t> pts;
    std::vector<bool> isHidden;
    /// How long each packet's sample lasts in decode order, as the track says; the demuxer may
    /// leave that out and have it guessed from a rate.
    std::vector<int64_t> durations;
    /// In the demuxer's times of display, in order, those of the samples that the edit shows and
    /// that the demuxer gives no packet of, where the track has several descriptions: it leaves
    /// out the samples of a description in another coding than the one that it reads.
    std::vector<int64_t> undelivered;
};

/// What the sample table of the track with the ID in the movie at `path` says of the packets;
/// nothing where its times cannot be matched to them (a packet lies where the track has no
/// sample, its decode times differ by more than one shift for all, or it has several edits), so
/// that the demuxer's hold.
std::optional<OwnTimes> MatchTrackTimes(const ParsedHeader* header, uint32_t trackId,
                                        const DemuxedTimes& packets);
/// The same for the movie at `path`, whose header it reads.
std::optional<OwnTimes> MatchTrackTimes(const std::string& path, uint32_t trackId,
                                        const DemuxedTimes& packets);

} // namespace LobrinServer
