#include "Src/frontend/FileSet.h"

#include "Src/frontend/Lifecycle.h"
#include "Src/frontend/client/ImportFileInstance.h"

#include "Src/frontend/GetInfo.h"
#include "Src/frontend/MediaSelectors.h"
#include "Src/frontend/OpenFile.h"
#include "Src/frontend/ReaderChoice.h"
#include "Src/frontend/Tovaline.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/QTNativeReader.h"
#include "platform/abi/PixelFormats.h"
#include "platform/abi/Suites.h"
#include "platform/client/ExternalReferences.h"
#include "platform/client/Trim.h"
#include "platform/container/Atomwise.h"
#include "platform/container/Records.h"
#include "platform/container/atoms/MediaFile.h"
#include "platform/core/Text.h"
#include "platform/core/UsageLogger.h"
#include "platform/foundation/File.h"

#include <algorithm>
#include <fmt/format.h>
#include <numeric>
#include <optional>
#include <sys/stat.h>

namespace {

/// Binds the instance to the movie at `path`, with the readers that served it before: the native
/// reader, and the movie client where the description showed that it serves some of the media.
/// The references found there are not kept. A movie that only the client reads is bound once
/// the client opens it; the client's failure alone fails no other movie.
bool Reopen(Tovaline& instance, const std::u16string& path, bool hadNativeReader)
{
    instance.filePath = path;
    instance.clientFile.reset();
    MovieReferences references;
    const bool native =
        CreateNativeReader(path, instance.fileType, instance.hostParams, instance.decoderPoolId,
                           instance.nativeReader, references) == ImportResult::Ok &&
        instance.nativeReader->SetFile(path, instance.fileType) == ImportResult::Ok;
    if (!native) {
        instance.nativeReader.reset();
    }
    bool client = false;
    if (instance.infoRequested && !(instance.nativeVideo && instance.nativeAudio) &&
        IsClientAvailable()) {
        auto file = std::make_shared<ImportFileInstance>(instance.hostParams->GetBasicSuite(),
                                                         instance.decoderPoolId);
        client = file->OpenWithFallback(path, instance.fileType) == ImportResult::Ok;
        if (client) {
            instance.clientFile = std::move(file);
        }
    }
    return hadNativeReader ? native : client;
}

void CloseReaders(Tovaline& instance)
{
    instance.nativeReader.reset();
    instance.clientFile.reset();
}

} // namespace

ImportResult ManageFileSet(Tovaline& instance, const FileSetRecord& record)
{
    if ((!instance.nativeReader && !instance.clientFile) || !record.sourcePath ||
        !record.destinationPath) {
        return ImportResult::FileSetFailed;
    }
    const std::u16string source = record.sourcePath;
    const std::u16string destination = record.destinationPath;
    // An existing destination is never replaced: its bytes would be lost for good should the
    // movie then fail to open there. A copy or move onto the source itself is refused as well.
    const bool isMove = record.move != 0;
    const bool hadNativeReader = instance.nativeReader != nullptr;
    if (isMove) {
        CloseReaders(instance);
    }
    const KVL::Status placed =
        isMove ? KVL::File::Move(source, destination, KVL::File::IfExists::Fail)
               : KVL::File::Copy(source, destination, KVL::File::IfExists::Fail);
    if (!KVL::Failed(placed)) {
        if (Reopen(instance, destination, hadNativeReader)) {
            return ImportResult::Ok;
        }
        CloseReaders(instance);
        // Only the file that this call made goes; a moved movie goes back where it was.
        const KVL::Status undone =
            isMove ? KVL::File::Move(destination, source, KVL::File::IfExists::Fail)
                   : KVL::File::Delete(destination);
        if (isMove && KVL::Failed(undone)) {
            // The movie now lives only at the destination; it stays there, and so does the
            // instance.
            Reopen(instance, destination, hadNativeReader);
            return ImportResult::FileSetFailed;
        }
    }
    CloseReaders(instance);
    Reopen(instance, source, hadNativeReader);
    return ImportResult::FileSetFailed;
}

namespace {

std::u16string ReadHostString(const StringSuite& strings, const HostString& string)
{
    uint32_t length = 0;
    if (strings.CopyToUTF16(&string, nullptr, &length) != 0 || length == 0) {
        return {};
    }
    std::u16string text(size_t{length} + 1, u'\0');
    uint32_t room = length + 1;
    if (strings.CopyToUTF16(&string, text.data(), &room) != 0) {
        return {};
    }
    text.resize(std::min<size_t>(room, length));
    return text;
}

/// A movie as the host finds it when it opens and describes it: each stream's description, and
/// the pixel formats that its video is offered in, which tell the road that serves it.
struct Sighting
{
    struct Stream
    {
        FileInfoRecord info{};
        std::u16string codecDescription;
        std::vector<SvPixelFormat> pixelFormats;
        /// The host's other question for a camera look: the native road offers one that lies
        /// in the movie's keyed metadata as an effect, which the record's flag need not tell.
        bool offersCameraLook = false;
        /// Whether the native road serves its picture, and its sound, rather than the client.
        bool isVideoNative = false;
        bool isSoundNative = false;
        /// The importer refuses the picture (its edits hold it or play it at another speed)
        /// and serves the sound beside it, which the description still tells.
        bool isVideoRefused = false;
    };
    std::vector<Stream> streams; ///< empty when it does not open
    /// The native road does not read the movie's header (a compressed one) or the samples that
    /// it leaves to fragments, so the movie client serves it all, as it finds it there.
    bool isHeaderRefused = false;
    /// How the movie and its picture's track turn the picture, where the header is read.
    std::optional<QT::MatrixKind> turn;
};

/// Describing reads no frame, so the probe needs no frame cache of its own.
constexpr uint32_t kProbePool = 0xFFFFFFFF;
/// More streams, and more pixel formats, than any movie that a host would trim has.
constexpr int32_t kMostStreams = 64;
constexpr int32_t kMostPixelFormats = 64;

std::vector<SvPixelFormat> ListPixelFormats(Tovaline& instance)
{
    std::vector<SvPixelFormat> formats;
    for (int32_t index = 0; index < kMostPixelFormats; ++index) {
        PixelFormatRecord record{};
        if (GetIndexedPixelFormat(instance, index, record) != ImportResult::Ok) {
            break;
        }
        formats.push_back(record.pixelFormat);
    }
    return formats;
}

/// Asks for the size of the camera look alone, as a host that only asks whether there is one does.
bool OffersCameraLook(Tovaline& instance)
{
    SourceSettingsRecord record{};
    return GetSourceSettings(instance, 0, record) == ImportResult::Ok && record.dataSize > 0;
}

/// Opens and describes the movie as the host does, one instance for each stream.
Sighting LookAt(HostParams* hostParams, const StringSuite& strings, const std::u16string& path,
                FourCC fileType)
{
    Sighting sighting;
    QT::IQTMovieRef movie;
    sighting.isHeaderRefused = QT::MakeParser()->OpenMovie(path, movie) == QT::kUnsupported;
    if (movie) {
        sighting.isHeaderRefused |= movie->IsFragmented();
        if (const QT::IQTTrackRef video = FindEnabledTrack(movie, kMediaVideo)) {
            sighting.turn = video->GetMatrixKind();
        }
    }
    for (int32_t stream = 0; stream < kMostStreams; ++stream) {
        Tovaline probe;
        probe.SetHostParams(hostParams);
        OpenRecord open{};
        open.fileType = fileType;
        open.path = path.c_str();
        open.decoderPoolId = kProbePool;
        FileAccessRecord access{};
        access.fileType = fileType;
        access.path = path.c_str();
        Sighting::Stream seen;
        seen.info.streamIndex = stream;
        const ImportResult opened = OpenFile(probe, nullptr, open);
        const ImportResult described =
            opened == ImportResult::Ok ? GetInfo(probe, access, seen.info) : opened;
        seen.codecDescription = ReadHostString(strings, seen.info.codecDescription);
        if (seen.info.codecDescription.units) {
            strings.Dispose(&seen.info.codecDescription);
        }
        seen.info.codecDescription = {};
        if (seen.info.hasVideo) {
            seen.pixelFormats = ListPixelFormats(probe);
            seen.offersCameraLook = OffersCameraLook(probe);
        }
        seen.isVideoNative = probe.nativeVideo;
        seen.isSoundNative = probe.nativeAudio;
        CloseFile(probe);
        // Whether more streams follow a refused picture is not told.
        if (described == ImportResult::BadCodec && seen.info.hasAudio) {
            seen.info.hasVideo = 0;
            seen.isVideoRefused = true;
            sighting.streams.push_back(std::move(seen));
            return sighting;
        }
        if (described != ImportResult::Ok && described != ImportResult::MoreStreams &&
            described != ImportResult::NoMoreStreams) {
            if (stream == 0) {
                sighting.streams.clear();
            }
            return sighting;
        }
        sighting.streams.push_back(std::move(seen));
        if (described != ImportResult::MoreStreams) {
            break;
        }
    }
    return sighting;
}

/// Which road's choice a facet of a stream is, rather than the movie's; or, for `Header`, what
/// only the native road reads of the movie's header, and so tells of none that it refuses.
enum class RoadOf
{
    None,
    Video,
    Sound,
    Header,
};

/// What the host is told of a stream in one respect, as words, and whether that depends on the
/// road that serves its picture or its sound rather than on the movie.
struct Facet
{
    const char* name;
    std::string (*tell)(const Sighting::Stream& stream);
    RoadOf road = RoadOf::None;
};

std::string TellFourCC(FourCC code)
{
    return "'" + FourCCToText(code) + "'";
}

std::string TellFieldOrder(FieldOrder order)
{
    switch (order) {
    case FieldOrder::Progressive:
        return "progressive";
    case FieldOrder::UpperFirst:
        return "upper field first";
    case FieldOrder::LowerFirst:
        return "lower field first";
    default:
        return "unknown";
    }
}

/// A copy of one frame may be a still, which has no rate: its rate is then the source's.
std::string TellRate(const Sighting::Stream& stream)
{
    const FileInfoRecord& info = stream.info;
    if (info.isStill) {
        return "none (a still)";
    }
    const int32_t common = std::gcd(info.timeScale, info.sampleDuration);
    return common == 0 ? "none"
                       : fmt::format("{}/{} frames a second", info.timeScale / common,
                                     info.sampleDuration / common);
}

/// Whether a copy of `frames` frames is at the source's rate. A few frames cannot show how their
/// time scale rounds a rate that it cannot state (two of 24000/1001 at 90000 last 3754 units
/// each, and read as 90000/3754), so the copy's rate may differ from the source's by as much as
/// puts its frames within two of its units of the source's, as the server's own check of the copy
/// allows.
bool IsAtTheRateOf(const FileInfoRecord& source, const FileInfoRecord& copy, uint32_t frames)
{
    constexpr __int128 kUnitsApart = 2;
    const __int128 apart = __int128{copy.sampleDuration} * source.timeScale -
                           __int128{source.sampleDuration} * copy.timeScale;
    return (apart < 0 ? -apart : apart) * (frames > 1 ? frames - 1 : 0) <=
           kUnitsApart * source.timeScale;
}

std::string TellSound(const Sighting::Stream& stream)
{
    const FileInfoRecord& info = stream.info;
    return info.hasAudio ? fmt::format("{} channels at {} Hz, sample type {}", info.audioChannels,
                                       info.audioSampleRate, int32_t(info.audioSampleType))
                         : "none";
}

std::string TellPixelFormats(const Sighting::Stream& stream)
{
    std::vector<std::string> names;
    for (const SvPixelFormat format : stream.pixelFormats) {
        names.push_back("'" + PixelFormatToText(format) + "'");
    }
    return names.empty() ? "none" : fmt::format("{}", fmt::join(names, ", "));
}

// Of a stream with video; the sound is told of every stream.
constexpr Facet kPictureFacets[] = {
    // The native reader of long-GOP MPEG-2 tells 'MPEG' of every member of the family, the movie
    // client the sample description's code.
    {"codec", [](const Sighting::Stream& s) { return TellFourCC(s.info.codec); }, RoadOf::Video},
    {"size",
     [](const Sighting::Stream& s) { return fmt::format("{}x{}", s.info.width, s.info.height); }},
    {"depth", [](const Sighting::Stream& s) { return fmt::format("{} bits", s.info.depth); }},
    {"pixel aspect",
     [](const Sighting::Stream& s) {
         return (s.info.uncertainties & kPixelAspectUncertain) != 0 ||
                        s.info.pixelAspectDenominator == 0
                    ? std::string("unknown")
                    : fmt::format("{}:{}", s.info.pixelAspectNumerator,
                                  s.info.pixelAspectDenominator);
     }},
    {"field order", [](const Sighting::Stream& s) { return TellFieldOrder(s.info.fieldOrder); }},
    {"alpha", [](const Sighting::Stream& s) { return fmt::format("kind {}", int(s.info.alpha)); }},
    {"rate", TellRate},
    // Both roads tell DV's pulldown; the movie client alone tells the kind of any other
    // pictures' alpha in the same fields, which a copy that the native road reads, such as one
    // frame of Animation that needs no other, lacks.
    {"pulldown",
     [](const Sighting::Stream& s) {
         return s.info.hasPulldown && IsDVCodec(s.info.codec)
                    ? fmt::format("code {}", s.info.pulldownCode)
                    : std::string("none");
     }},
    {"alpha code",
     [](const Sighting::Stream& s) {
         return s.info.hasPulldown && !IsDVCodec(s.info.codec)
                    ? fmt::format("code {}", s.info.pulldownCode)
                    : std::string("none");
     },
     RoadOf::Video},
    {"camera look",
     [](const Sighting::Stream& s) {
         return std::string(s.info.hasCameraLook || s.offersCameraLook ? "one" : "none");
     },
     RoadOf::Header},
    {"projection",
     [](const Sighting::Stream& s) {
         return fmt::format("type {}, layout {}, {}x{} degrees", int32_t(s.info.projectionType),
                            int32_t(s.info.frameLayout), s.info.horizontalView,
                            s.info.verticalView);
     }},
    {"pixel formats", TellPixelFormats, RoadOf::Video},
    {"compressor name",
     [](const Sighting::Stream& s) {
         return s.codecDescription.empty()
                    ? std::string("none")
                    : "\"" + vodurav::utility::UTF16to8(s.codecDescription) + "\"";
     },
     RoadOf::Video},
};

constexpr Facet kSoundFacets[] = {
    {"sound", TellSound},
    {"sound access",
     [](const Sighting::Stream& s) {
         return std::string(s.info.audioAccess == AudioAccess::Random ? "random" : "sequential");
     },
     RoadOf::Sound},
};

/// Where the copy would be told otherwise than its source, as words; nothing when it is told
/// alike in all but its length. What the road alone decides is passed over where the copy's
/// picture, or its sound, takes another road than the source's, or where `isHeaderRefused`; what
/// only the native road reads of the header, where `isHeaderRefused`.
std::optional<std::string> CompareFacet(const Facet& facet, const Sighting::Stream& source,
                                        const Sighting::Stream& copy, bool isHeaderRefused)
{
    if (facet.road != RoadOf::None &&
        (isHeaderRefused ||
         (facet.road == RoadOf::Video && source.isVideoNative != copy.isVideoNative) ||
         (facet.road == RoadOf::Sound && source.isSoundNative != copy.isSoundNative))) {
        return std::nullopt;
    }
    const std::string was = facet.tell(source);
    const std::string is = facet.tell(copy);
    return was == is ? std::nullopt
                     : std::optional(fmt::format("{}: {}, not {}", facet.name, is, was));
}

std::optional<std::string> FindSoundDifference(const Sighting::Stream& source,
                                               const Sighting::Stream& copy, bool isHeaderRefused)
{
    for (const Facet& facet : kSoundFacets) {
        if (auto difference = CompareFacet(facet, source, copy, isHeaderRefused)) {
            return difference;
        }
    }
    return std::nullopt;
}

std::optional<std::string> FindDifference(const Sighting::Stream& source,
                                          const Sighting::Stream& copy, uint32_t frames,
                                          bool withSound, bool isHeaderRefused)
{
    const auto compare = [&](const Facet& facet) {
        return CompareFacet(facet, source, copy, isHeaderRefused);
    };
    if (source.info.hasVideo != copy.info.hasVideo) {
        return fmt::format("video: {}, not {}", copy.info.hasVideo ? "some" : "none",
                           source.info.hasVideo ? "some" : "none");
    }
    // A copy of one frame may be a still, which has no rate.
    const bool isStillCopy = copy.info.isStill && !source.info.isStill;
    for (const Facet& facet : kPictureFacets) {
        const bool isRate = facet.tell == TellRate;
        if (!source.info.hasVideo ||
            (isRate && (isStillCopy || IsAtTheRateOf(source.info, copy.info, frames)))) {
            continue;
        }
        // A name that the source's road told none of is none to keep: a road that reads only the
        // copy's header by itself, as the native road reads one at a time scale that it cannot
        // describe the source at, tells the copy's.
        if (std::string_view(facet.name) == "compressor name" && source.codecDescription.empty()) {
            continue;
        }
        if (auto difference = compare(facet)) {
            return difference;
        }
    }
    return withSound ? FindSoundDifference(source, copy, isHeaderRefused) : std::nullopt;
}

/// Which of the source's streams each of the copy's is, in their order, where the copy holds
/// fewer: a range over which some of the movie's sound tracks have no sound leaves those out,
/// and the copy's streams are then the others, each told as one of them. Nothing where some
/// stream of the copy is told as none of the source's that remain.
std::optional<std::vector<size_t>> MatchKeptStreams(const Sighting& source, const Sighting& copy,
                                                    bool isHeaderRefused)
{
    std::vector<size_t> kept;
    size_t next = 0;
    for (const Sighting::Stream& stream : copy.streams) {
        while (next < source.streams.size() &&
               FindSoundDifference(source.streams[next], stream, isHeaderRefused)) {
            ++next;
        }
        if (next == source.streams.size()) {
            return std::nullopt;
        }
        kept.push_back(next++);
    }
    return kept;
}

std::string TellTurn(QT::MatrixKind turn)
{
    switch (turn) {
    case QT::MatrixKind::Identity:
        return "none";
    case QT::MatrixKind::Rotated90:
        return "a quarter turn";
    case QT::MatrixKind::Rotated180:
        return "a half turn";
    case QT::MatrixKind::Rotated270:
        return "three quarter turns";
    case QT::MatrixKind::Other:
        break;
    }
    return "another transformation";
}

/// Why the copy is no trim of its source, in words; nothing when the host would find it described
/// as its source in all but its length. The copy may take another road than its source: the
/// muxer writes its header plainly, with every sample in its tables and its edit on a picture,
/// where the source's was compressed, fragmented, or began inside a picture or before its first
/// time. What the road alone decides (the pixel formats on offer, the compressor's name, the
/// access to the sound) may then differ, as it may where the source's header is one that the
/// native road refuses, which the movie client reads otherwise than a plain one; what the host
/// sees of the picture may not. The camera look, which the native road alone reads from a
/// header, is then one that the copy keeps and the host finds in it, as in its source's header
/// where that is written plainly. The pictures themselves the server has compared already: it
/// reads the copy back and finds each planned picture's bytes at its time, and the planned
/// count and rate, whichever road then decodes them.
std::optional<std::string> FindDifference(const Sighting& source, const Sighting& copy,
                                          uint32_t frames)
{
    if (copy.streams.empty()) {
        return "its copy does not open as a movie";
    }
    if (source.streams.empty()) {
        return "the movie no longer opens";
    }
    const bool isHeaderRefused = source.isHeaderRefused && !copy.isHeaderRefused;
    const auto differs = [&](std::string what) {
        return "its copy would be described otherwise than the movie, in " + what;
    };
    // Every reader shows the picture turned as the headers say; a copy turned otherwise shows
    // other pictures, however alike its description.
    if (source.turn && copy.turn && *source.turn != *copy.turn) {
        return differs(fmt::format("its turn of the picture: {}, not {}", TellTurn(*copy.turn),
                                   TellTurn(*source.turn)));
    }
    // A range over which the movie has no sound, such as before a sound track begins, leaves the
    // copy without any, for it holds no sample of it.
    const bool lacksSound =
        source.streams.front().info.hasAudio && !copy.streams.front().info.hasAudio;
    if (lacksSound && copy.streams.size() == 1) {
        const auto difference = FindDifference(source.streams.front(), copy.streams.front(), frames,
                                               false, isHeaderRefused);
        return difference ? std::optional(differs("its " + *difference)) : std::nullopt;
    }
    if (source.streams.size() == copy.streams.size()) {
        for (size_t at = 0; at < source.streams.size(); ++at) {
            if (const auto difference = FindDifference(source.streams[at], copy.streams[at], frames,
                                                       true, isHeaderRefused)) {
                return differs(at == 0 ? "its " + *difference
                                       : fmt::format("stream {}'s {}", at, *difference));
            }
        }
        return std::nullopt;
    }
    // The picture is stream 0's alone, whichever sound the copy's first stream keeps.
    const auto kept = source.streams.size() > copy.streams.size()
                          ? MatchKeptStreams(source, copy, isHeaderRefused)
                          : std::nullopt;
    if (!kept) {
        return differs(fmt::format("its number of streams: {}, not {}", copy.streams.size(),
                                   source.streams.size()));
    }
    const auto difference = FindDifference(source.streams.front(), copy.streams.front(), frames,
                                           false, isHeaderRefused);
    return difference ? std::optional(differs("its " + *difference)) : std::nullopt;
}

/// The result code alone would tell the host that no copy of the samples shows the range, as the
/// server's refusal does, or that a copy cannot hold some track's codec; the host learns the
/// reason, or the track, through its usage events, as it does the native road's reasons for
/// leaving a track to the movie client.
void LogTrimRefusal(const std::string& reason)
{
    if (const auto logger = vodurav::config::UsageLogger::Get()) {
        logger->LogEvent({{"Importers", "Trim"},
                          "zel_qt_native",
                          {{"direction", "TRIM"}, {"reason_for_refusal", reason}}});
    }
}

/// The file's identity, to be sure that what is removed is what the trim made.
std::optional<std::pair<dev_t, ino_t>> IdentityOf(const std::u16string& path)
{
    struct stat status = {};
    return lstat(QT::ToFilePath(path).c_str(), &status) == 0
               ? std::optional(std::pair(status.st_dev, status.st_ino))
               : std::nullopt;
}

} // namespace

ImportResult TrimFile(HostParams* hostParams, const FileAccessRecord& source,
                      const TrimRecord& trim)
{
    const StringSuite* strings =
        hostParams ? AcquireSuite<StringSuite>(*hostParams->GetBasicSuite()) : nullptr;
    if (!source.path || !trim.destinationPath || !strings) {
        return ImportResult::OtherError;
    }
    const std::u16string sourcePath = source.path;
    const std::u16string destination = trim.destinationPath;
    const LobrinServer::TrimMovieParams params{trim.startFrame,     trim.frameCount, trim.timeScale,
                                               trim.sampleDuration, sourcePath,      destination};
    // A movie of sound alone counts its frames in sample frames, as the host reads them here: a
    // range past them is one that the movie lacks, whatever samples the demuxer would hand the
    // server past that count (the rest of a file cut short, or an edit that reaches past its
    // media), and no copy is written for it. Its copy holds the range's sample frames exactly.
    const Sighting seen = LookAt(hostParams, *strings, sourcePath, source.fileType);
    const std::optional<int64_t> soundFrames =
        !seen.streams.empty() && seen.streams.front().info.hasAudio &&
                !seen.streams.front().info.hasVideo
            ? std::optional(seen.streams.front().info.audioDuration)
            : std::nullopt;
    if (soundFrames && uint64_t{trim.startFrame} + trim.frameCount >
                           uint64_t(std::max<int64_t>(*soundFrames, 0))) {
        return ImportResult::Unsupported;
    }
    std::string refusedTrack;
    const auto trimmed = ImportResult{LobrinClient::TrimFile(params, &refusedTrack)};
    if ((trimmed == ImportResult::BadCodec || trimmed == ImportResult::BadFile ||
         trimmed == ImportResult::Unsupported) &&
        !refusedTrack.empty()) {
        LogTrimRefusal(refusedTrack);
    }
    if (trimmed != ImportResult::Ok) {
        return trimmed;
    }
    // The server reads the copy back as ffmpeg and as itself read it; the host reads it as this
    // module does, on the native road where that serves it. A copy that the host would find
    // otherwise than its source, in anything but its length and timecode, is no trim of it.
    const auto made = IdentityOf(destination);
    const Sighting copy = LookAt(hostParams, *strings, destination, source.fileType);
    // A copy of the sound beside pictures that the importer refuses holds those pictures' samples
    // too, which its one plain edit may let it show: no copy shows the range as the movie does.
    const bool showsRefusedPictures =
        !seen.streams.empty() && !copy.streams.empty() && seen.streams.front().isVideoRefused &&
        !copy.streams.front().isVideoRefused && copy.streams.front().info.hasVideo;
    std::optional<std::string> difference =
        showsRefusedPictures ? std::nullopt : FindDifference(seen, copy, trim.frameCount);
    if (soundFrames && !showsRefusedPictures && !difference &&
        copy.streams.front().info.audioDuration != int64_t{trim.frameCount}) {
        difference = fmt::format("its copy holds {} sample frames, not the range's {}",
                                 copy.streams.front().info.audioDuration, trim.frameCount);
    }
    if (!difference && !showsRefusedPictures) {
        return ImportResult::Ok;
    }
    if (made && IdentityOf(destination) == made) {
        KVL::File::Delete(destination);
    }
    if (difference) {
        LogTrimRefusal(*difference);
    }
    return ImportResult::BadFile;
}

namespace {

/// Fills as many entries as there is room for; the first refusal is the answer.
ImportResult WriteList(const StringSuite& strings, InputFileListRecord& record,
                       const std::vector<std::u16string>& paths)
{
    const size_t count = std::min(size_t(record.count), paths.size());
    for (size_t at = 0; at < count; ++at) {
        if (const SuiteResult result = strings.FromUTF16(paths[at].c_str(), &record.paths[at]);
            result != 0) {
            return ImportResult{result};
        }
    }
    return ImportResult::Ok;
}

} // namespace

ImportResult GetInputFileList(HostParams* hostParams, InputFileListRecord& record)
{
    const StringSuite* strings =
        hostParams ? AcquireSuite<StringSuite>(*hostParams->GetBasicSuite()) : nullptr;
    if (!strings) {
        return ImportResult::OtherError;
    }
    const std::u16string path = ReadHostString(*strings, record.moviePath);
    if (path.empty()) {
        return ImportResult::Ok;
    }
    std::shared_ptr<QTNativeReader> reader;
    MovieReferences references;
    const ImportResult parsed =
        CreateNativeReader(path, kFileTypeMovie, hostParams, 0, reader, references);
    reader.reset();

    std::vector<std::u16string> paths;
    if (!references.HasMedia()) {
        paths = {path};
    } else {
        if (parsed == ImportResult::Ok) {
            LobrinClient::GetExternalReferencesList(path, references.video, references.audio,
                                                    references.other, paths);
        }
        // Tracks in the movie itself have empty entries.
        std::erase(paths, std::u16string());
        if (paths.empty()) {
            return ImportResult::Unsupported;
        }
        std::sort(paths.begin(), paths.end());
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    }
    if (record.count == 0) {
        record.count = int32_t(paths.size());
        return references.HasMedia() ? parsed : ImportResult::Ok;
    }
    return record.count < 0 || !record.paths ? ImportResult::OtherError
                                             : WriteList(*strings, record, paths);
}
