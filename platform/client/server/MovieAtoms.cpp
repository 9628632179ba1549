#include "platform/client/server/MovieAtoms.h"

#include "platform/client/server/Fragments.h"
#include "platform/client/server/Inflate.h"
#include "platform/client/server/LocalInput.h"
#include "platform/container/atoms/ColourAtom.h"
#include "platform/container/atoms/MediaFile.h"
#include "platform/container/reading/Readers.h"
#include "platform/container/tracks/Samples.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace LobrinServer {
namespace {

// Before the track ID in a 'tkhd': version and flags, then the creation and modification times,
// which version 1 widens to 64 bits.
constexpr size_t kBeforeTrackId[2] = {12, 20};
// Before the subtype in an 'hdlr': version and flags, then the component type.
constexpr size_t kBeforeHandlerSubtype = 8;

/// One atom at the start of `rest`, which its parent ends; nothing when none begins there whole.
std::optional<Atom> ReadWholeAtom(std::string_view rest)
{
    const auto header = QT::ReadAtomHeader(AsBytes(rest), rest.size());
    if (!header || header->isClipped) {
        return std::nullopt;
    }
    return Atom{header->type, size_t(header->headerSize),
                rest.substr(0, size_t(header->headerSize + header->bodySize))};
}

/// The bytes of an open file, read where asked, for the container parser.
class DescriptorSource final : public QT::ByteSource
{
public:
    DescriptorSource(int descriptor, uint64_t size) : mDescriptor(descriptor), mSize(size) {}

    uint64_t Size() const override { return mSize; }
    QT::ByteBlock Read(uint64_t offset, uint64_t count) const override
    {
        QT::ByteBlock block(size_t(offset < mSize ? std::min(count, mSize - offset) : 0));
        size_t done = 0;
        while (done < block.size()) {
            const ssize_t read =
                pread(mDescriptor, block.data() + done, block.size() - done, off_t(offset + done));
            if (read <= 0) {
                break;
            }
            done += size_t(read);
        }
        block.resize(done);
        return block;
    }

private:
    int mDescriptor;
    uint64_t mSize;
};

} // namespace

DescriptorCloser::~DescriptorCloser()
{
    if (descriptor >= 0) {
        close(descriptor);
    }
}

bool ReadFileAt(int descriptor, std::string& bytes, uint64_t offset)
{
    return pread(descriptor, bytes.data(), bytes.size(), off_t(offset)) == ssize_t(bytes.size());
}

uint64_t ReadBig(std::string_view bytes, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t index = 0; index < width; ++index) {
        value = value << 8 | uint8_t(bytes[at + index]);
    }
    return value;
}

void WriteBig(std::string& bytes, size_t at, size_t width, uint64_t value)
{
    for (size_t index = width; index-- > 0; value >>= 8) {
        bytes[at + index] = char(value & 0xFF);
    }
}

void AppendBig(std::string& bytes, size_t width, uint64_t value)
{
    bytes.resize(bytes.size() + width);
    WriteBig(bytes, bytes.size() - width, width, value);
}

std::optional<std::vector<Atom>> SplitAtoms(std::string_view body)
{
    std::vector<Atom> atoms;
    for (size_t at = 0; at < body.size();) {
        const std::optional<Atom> atom = ReadWholeAtom(body.substr(at));
        if (!atom) {
            return std::nullopt;
        }
        atoms.push_back(*atom);
        at += atom->whole.size();
    }
    return atoms;
}

const Atom* FindAtom(const std::vector<Atom>& atoms, uint32_t type)
{
    const auto found = std::find_if(atoms.begin(), atoms.end(),
                                    [&](const Atom& atom) { return atom.type == type; });
    return found == atoms.end() ? nullptr : &*found;
}

std::string WrapAtom(uint32_t type, std::string_view body)
{
    std::string atom;
    if (body.size() + QT::kAtomHeaderSize <= std::numeric_limits<uint32_t>::max()) {
        AppendBig(atom, 4, body.size() + QT::kAtomHeaderSize);
        AppendBig(atom, 4, type);
    } else {
        AppendBig(atom, 4, 1);
        AppendBig(atom, 4, type);
        AppendBig(atom, 8, body.size() + QT::kLargeAtomHeaderSize);
    }
    atom += body;
    return atom;
}

std::optional<std::pair<uint64_t, uint64_t>> FindMovieAtom(int descriptor, uint64_t fileSize)
{
    std::string bytes(QT::kLargeAtomHeaderSize, '\0');
    for (uint64_t at = 0; at < fileSize;) {
        bytes.resize(std::min<uint64_t>(QT::kLargeAtomHeaderSize, fileSize - at));
        if (!ReadFileAt(descriptor, bytes, at)) {
            return std::nullopt;
        }
        const auto header = QT::ReadAtomHeader(AsBytes(bytes), fileSize - at);
        if (!header || header->isClipped) {
            return std::nullopt;
        }
        const uint64_t size = header->headerSize + header->bodySize;
        if (header->type == MakeFourCC("moov")) {
            return std::pair(at, size);
        }
        at += size;
    }
    return std::nullopt;
}

/// The plain movie atom that the compressed one `movie` holds; nothing when it holds none, or
/// not one whole movie atom.
std::optional<std::string> InflateMovieAtom(std::string_view movie)
{
    // A 'cmov' holds the compressor's kind in a 'dcom', and the uncompressed size and the bytes in
    // a 'cmvd'. The size is taken as room, as the demuxer takes it: a header that states more than
    // it holds opens on every road, and one that holds more than it states on none.
    constexpr size_t kSizeWidth = 4;
    const QT::Bytes compressed =
        QT::FindAtom(AsBytes(movie), {MakeFourCC("moov"), MakeFourCC("cmov")})
            .value_or(QT::Bytes());
    QT::ByteReader kind = QT::OpenAtom(compressed, {MakeFourCC("dcom")});
    const uint32_t compressor = kind.U32();
    const std::optional<QT::Bytes> data = QT::FindAtom(compressed, {MakeFourCC("cmvd")});
    if (!kind.Ok() || compressor != MakeFourCC("zlib") || !data || data->size() < kSizeWidth) {
        return std::nullopt;
    }
    const std::string_view body(reinterpret_cast<const char*>(data->data()), data->size());
    // As the container parser reads no plain one larger.
    constexpr uint64_t kLargestPlain = uint64_t{1} << 30;
    const uint64_t room = ReadBig(body, 0, kSizeWidth);
    if (room > kLargestPlain) {
        return std::nullopt;
    }
    std::optional<std::string> plain = InflateZlib(body.substr(kSizeWidth), room);
    return plain && MovieChildren(*plain) ? plain : std::nullopt;
}

std::optional<std::string> ReadMovieAtom(const std::string& path)
{
    bool isDamaged = false;
    return ReadMovieAtom(path, isDamaged);
}

std::optional<std::string> ReadMovieAtom(const std::string& path, bool& isCompressedDamaged)
{
    isCompressedDamaged = false;
    const DescriptorCloser file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat status = {};
    if (file.descriptor < 0 || fstat(file.descriptor, &status) != 0) {
        return std::nullopt;
    }
    const auto place = FindMovieAtom(file.descriptor, uint64_t(status.st_size));
    std::optional<std::string> movie;
    if (place) {
        movie.emplace(place->second, '\0');
        if (!ReadFileAt(file.descriptor, *movie, place->first)) {
            movie.reset();
        }
    }
    const auto children = movie ? MovieChildren(*movie) : std::nullopt;
    if (children && FindAtom(*children, MakeFourCC("cmov"))) {
        movie = InflateMovieAtom(*movie);
        isCompressedDamaged = !movie;
    }
    return movie;
}

std::optional<std::vector<Atom>> MovieChildren(std::string_view movie)
{
    const auto atoms = SplitAtoms(movie);
    return atoms && atoms->size() == 1 && atoms->front().type == MakeFourCC("moov")
               ? SplitAtoms(atoms->front().Body())
               : std::nullopt;
}

uint32_t TrackIdOf(const Atom& track)
{
    QT::ByteReader header = QT::OpenAtom(AsBytes(track.Body()), {MakeFourCC("tkhd")});
    const uint8_t version = header.Version();
    if (version > 1) {
        return 0;
    }
    header.Skip(kBeforeTrackId[version] - 4);
    const uint32_t id = header.U32();
    return header.Ok() ? id : 0;
}

uint32_t HandlerOf(const Atom& track)
{
    QT::ByteReader handler =
        QT::OpenAtom(AsBytes(track.Body()), {MakeFourCC("mdia"), MakeFourCC("hdlr")});
    handler.Skip(kBeforeHandlerSubtype);
    const uint32_t subtype = handler.U32();
    return handler.Ok() ? subtype : 0;
}

const QT::TrackData* ParsedHeader::FindTrack(uint32_t trackId) const
{
    const auto track = std::ranges::find_if(movie.tracks, [&](const QT::TrackData& data) {
        const std::string_view body(reinterpret_cast<const char*>(data.atoms.data()),
                                    data.atoms.size());
        return TrackIdOf(Atom{.whole = body}) == trackId;
    });
    return track == movie.tracks.end() ? nullptr : &*track;
}

void ParsedHeaderOnce::Read()
{
    if (mIsRead) {
        return;
    }
    mIsRead = true;
    const DescriptorCloser file{OpenMovieFile(mPath.c_str())};
    struct stat status = {};
    mIsParsed = file.descriptor >= 0 && fstat(file.descriptor, &status) == 0 &&
                QT::ReadMovie(DescriptorSource(file.descriptor, uint64_t(status.st_size)), mPath,
                              mHeader.movie) == QT::kOk;
    mIsWhole = mIsParsed && !mHeader.movie.isFragmented && mHeader.movie.timeScale != 0;
}

const ParsedHeader* ParsedHeaderOnce::Get()
{
    Read();
    return mIsWhole ? &mHeader : nullptr;
}

const ParsedHeader* ParsedHeaderOnce::GetDescriptions()
{
    Read();
    return mIsParsed ? &mHeader : nullptr;
}

namespace {

/// The track with the ID, as the movie's header states it; null where it cannot be read so, or
/// has no time scale. Its samples, in decode order, go to `samples`.
const QT::TrackData* ListTrackSamples(const ParsedHeader* header, uint32_t trackId,
                                      std::vector<QT::Sample>& samples)
{
    const QT::TrackData* track = header ? header->FindTrack(trackId) : nullptr;
    if (!track || track->timeScale == 0 ||
        QT::ListSamples(header->movie, *track, 0, track->tables.sampleCount, samples) != QT::kOk) {
        return nullptr;
    }
    return track;
}

} // namespace

std::optional<zelmediatypes::PixelAspectRatio> ReadStatedPixelAspect(const ParsedHeader* header,
                                                                     uint32_t trackId)
{
    const QT::TrackData* track = header ? header->FindTrack(trackId) : nullptr;
    if (!track || track->descriptions.empty()) {
        return std::nullopt;
    }
    QT::ByteReader pasp = QT::OpenAtom(track->DescriptionAt(0).extensions, {MakeFourCC("pasp")});
    const zelmediatypes::PixelAspectRatio stated{pasp.U32(), pasp.U32()};
    return pasp.Ok() ? std::optional(stated) : std::nullopt;
}

int32_t ReadTaggedMatrix(const ParsedHeader* header, uint32_t trackId)
{
    const QT::TrackData* track = header ? header->FindTrack(trackId) : nullptr;
    return track ? QT::ReadColourMatrix(track->DescriptionAt(0).extensions) : QT::kUnnamedMatrix;
}

std::map<uint64_t, int32_t> ReadSampleMatrices(const ParsedHeader* header, uint32_t trackId)
{
    const QT::TrackData* track = header ? header->FindTrack(trackId) : nullptr;
    std::map<uint64_t, int32_t> matrices;
    if (!track || track->descriptions.size() < 2) {
        return matrices;
    }
    std::vector<int32_t> named;
    for (const QT::Description& description : track->descriptions) {
        named.push_back(QT::ReadColourMatrix(description.extensions));
    }
    // The samples are listed only where the descriptions differ so, as few tracks' do: those of
    // the sample table, and those of the fragments, whose headers name their descriptions. A
    // movie in fragments may list its first samples in its own header.
    if (std::ranges::count(named, named.front()) == std::ssize(named)) {
        return matrices;
    }
    std::vector<FragmentSample> placed;
    // The sample table of a movie in fragments is listed as that of a whole movie of its size:
    // the samples of its fragments follow.
    QT::MovieData table;
    table.fileSize = header->movie.fileSize;
    if (std::vector<QT::Sample> samples;
        header->movie.timeScale != 0 &&
        QT::ListSamples(table, *track, 0, track->tables.sampleCount, samples) == QT::kOk) {
        for (const QT::Sample& sample : samples) {
            placed.push_back({sample.offset, sample.description});
        }
    }
    if (header->movie.isFragmented) {
        const std::vector<FragmentSample> fragments =
            ListFragmentSamples(header->movie, trackId).value_or(std::vector<FragmentSample>());
        placed.insert(placed.end(), fragments.begin(), fragments.end());
    }
    for (const FragmentSample& sample : placed) {
        matrices.emplace(sample.offset, sample.description < named.size()
                                            ? named[sample.description]
                                            : QT::kUnnamedMatrix);
    }
    return matrices;
}

std::optional<SampleDurations> ReadSampleDurations(const ParsedHeader* header, uint32_t trackId)
{
    std::vector<QT::Sample> samples;
    const QT::TrackData* track = ListTrackSamples(header, trackId, samples);
    if (!track) {
        return std::nullopt;
    }
    const QT::MovieData& movie = header->movie;
    SampleDurations table{.timeScale = track->timeScale, .edits = track->edits.size()};
    // From the first sample that some edit shows to the last, in decode order, for those before
    // and after may be of another rate; those between stay, as the rate is told from the times at
    // which the samples begin, and so do those that lead to the first from its key frame. The
    // demuxer shows an edit's media for as long as the edit lasts, whatever its speed.
    std::vector<std::pair<__int128, __int128>> shown;
    for (const QT::Edit& edit : track->edits) {
        if (edit.mediaTime >= 0 && movie.timeScale > 0) {
            const __int128 length =
                (__int128(edit.duration) * track->timeScale + movie.timeScale - 1) /
                movie.timeScale;
            shown.emplace_back(edit.mediaTime, edit.mediaTime + length);
        }
    }
    const auto isShown = [&](const QT::Sample& sample) {
        const __int128 begin = sample.compositionTime;
        const __int128 end = begin + std::max<uint32_t>(sample.duration, 1);
        return std::ranges::any_of(
            shown, [&](const auto& span) { return begin < span.second && end > span.first; });
    };
    // As the demuxer's index, from the key frame that the first shown sample needs.
    auto first = std::ranges::find_if(samples, isShown);
    while (first != samples.begin() && first != samples.end() && !first->isSync) {
        --first;
    }
    const auto last = std::ranges::find_if(samples.rbegin(), samples.rend(), isShown).base();
    for (auto sample = first; sample < last; ++sample) {
        table.durations.push_back(sample->duration);
    }
    return table;
}

namespace {

/// The track's one edit at normal speed, in its units, as TrackTimes gives it; `mediaEnd` is
/// where its samples' media ends. Nothing where it has none, or another.
std::optional<std::pair<int64_t, int64_t>> ReadOneEdit(const QT::MovieData& movie,
                                                       const QT::TrackData& track, int64_t mediaEnd)
{
    // A gap, or an edit at another speed, says nothing of where the pictures are shown.
    if (track.edits.size() != 1 || track.edits.front().mediaTime < 0 ||
        track.edits.front().rate != QT::kFixedOne) {
        return std::nullopt;
    }
    // Movie units into the track's; both scales are below 2^32. Sound's edits end at the sample
    // frame nearest to them, as the demuxer and the importer both cut sound (986 ms at 44.1 kHz
    // shows 43483 sample frames, not 43482), pictures' at the unit before.
    const QT::Edit& edit = track.edits.front();
    const bool isSound = track.mediaType == MakeFourCC("soun");
    const auto duration = (static_cast<unsigned __int128>(edit.duration) * track.timeScale +
                           (isSound ? movie.timeScale / 2 : 0)) /
                          movie.timeScale;
    std::pair<int64_t, int64_t> shown(edit.mediaTime,
                                      int64_t(std::min<unsigned __int128>(duration, INT64_MAX)));
    // A writer rounds the edit's end down to the movie's units: one that ends less than a unit
    // before the media does shows it all, as the importer takes it. Compared in both scales at
    // once, as the edit's length in the track's units is rounded down too: 991 ms ends 0.4 of a
    // unit of 600 before a media of 595 units does.
    const __int128 shownMedia = __int128{mediaEnd} - shown.first;
    const __int128 shownInMovieUnits = shownMedia * movie.timeScale;
    if (shownInMovieUnits > __int128(edit.duration) * track.timeScale &&
        shownInMovieUnits < (__int128(edit.duration) + 1) * track.timeScale) {
        shown.second = mediaEnd - shown.first;
    }
    return shown;
}

} // namespace

bool HasMisplayedEdit(const ParsedHeader* header, uint32_t trackId)
{
    const QT::TrackData* track = header ? header->FindTrack(trackId) : nullptr;
    if (!track) {
        return false;
    }
    // Edits without length show nothing, and are no gap after those before them. A gap after
    // media is misplaced whether media follows it or the track ends in it: the demuxer shows the
    // media's first pictures in it either way.
    bool isMediaBefore = false;
    for (const QT::Edit& edit : track->edits) {
        if (edit.duration == 0) {
            continue;
        }
        if (edit.mediaTime < 0 ? isMediaBefore : edit.rate != QT::kFixedOne) {
            return true;
        }
        isMediaBefore |= edit.mediaTime >= 0;
    }
    return isMediaBefore && track->endsInGap;
}

std::optional<TrackTimes> ReadTrackTimes(const ParsedHeader* header, uint32_t trackId)
{
    std::vector<QT::Sample> samples;
    const QT::TrackData* track = ListTrackSamples(header, trackId, samples);
    if (!track) {
        return std::nullopt;
    }
    TrackTimes times;
    int64_t mediaEnd = 0;
    for (const QT::Sample& sample : samples) {
        times.samples[sample.offset] = {
            sample.decodeTime, sample.compositionTime - sample.decodeTime, sample.duration};
        mediaEnd = std::max(mediaEnd, sample.compositionTime + int64_t{sample.duration});
    }
    times.edits = track->edits.size();
    if (track->timeScale != 0 && header->movie.timeScale != 0) {
        times.edit = ReadOneEdit(header->movie, *track, mediaEnd);
    }
    return times;
}

std::optional<LastSampleEdit> ReadEditBesideLastSample(const ParsedHeader* header, uint32_t trackId)
{
    const QT::TrackData* track = header ? header->FindTrack(trackId) : nullptr;
    if (!track || track->timeScale == 0 || header->movie.timeScale == 0 ||
        track->tables.sampleCount == 0) {
        return std::nullopt;
    }
    // Where samples are shown in another order, or a duration runs back, any may end last.
    const bool isInOrder =
        track->tables.compositionOffsets.empty() &&
        std::ranges::none_of(track->tables.durations,
                             [](const QT::SampleTables::TimeRun& run) { return run.value < 0; });
    if (!isInOrder) {
        const std::optional<TrackTimes> times = ReadTrackTimes(header, trackId);
        if (!times || !times->edit || times->samples.empty()) {
            return std::nullopt;
        }
        int64_t lastStart = std::numeric_limits<int64_t>::min();
        for (const auto& [offset, sample] : times->samples) {
            lastStart = std::max(lastStart, sample.decodeTime);
        }
        return LastSampleEdit{*times->edit, lastStart};
    }
    // Else the last sample ends the media: a track of sound in samples of a frame each lists
    // only that one, however long it plays.
    std::vector<QT::Sample> last;
    if (QT::ListSamples(header->movie, *track, track->tables.sampleCount - 1, 1, last) != QT::kOk ||
        last.empty()) {
        return std::nullopt;
    }
    const std::optional<std::pair<int64_t, int64_t>> edit = ReadOneEdit(
        header->movie, *track, last.back().compositionTime + int64_t{last.back().duration});
    if (!edit) {
        return std::nullopt;
    }
    return LastSampleEdit{*edit, last.back().decodeTime};
}

std::optional<EditedTrack> ReadEditedTrack(const std::string& path, uint32_t trackId)
{
    ParsedHeaderOnce header(path);
    EditedTrack edited;
    const QT::TrackData* track = ListTrackSamples(header.Get(), trackId, edited.samples);
    if (!track || header.Get()->movie.timeScale == 0 ||
        !std::ranges::all_of(track->references, [](const QT::DataReference& reference) {
            return reference.isLocal && reference.path.empty();
        })) {
        return std::nullopt;
    }
    edited.movieScale = header.Get()->movie.timeScale;
    edited.trackScale = track->timeScale;
    edited.edits = track->edits;
    return edited;
}

} // namespace LobrinServer
