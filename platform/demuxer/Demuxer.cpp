/*
 * Each call here but CreateRecord reaches its Instance through the record's `instance` pointer,
 * since the record itself lies inside the Instance. Opening builds a Media, settles the packet
 * lengths, describes the chosen sound track in the record and only then keeps the Media.
 * PositionAudio and ReadAudio share that Media's `position`. Opening, saving index files and
 * reading run inside Guard, which turns exceptions into a printed message and kFailed.
 * ReleaseRecord must be the last call on a record, whose memory goes with the instance.
 */
#include "platform/demuxer/Demuxer.h"

#include "platform/demuxer/SoundStream.h"

#include <new>

namespace Demuxer {
namespace {

/// An open movie.
struct Media
{
    Media(const mpegInInfo& record, const char16_t* path)
        : source(record, QT::ToFilePath(path)), contents(ReadMovieContents(source))
    {}

    // Declared before `contents`, which is read through it during construction.
    MediaSource source;
    const MovieContents contents;
    /// Of every track; none after a quick open.
    std::vector<PacketLengths> countedLengths;
    // Filled by Describe when the movie has a sound track; ReadAudio fails while it is empty.
    std::optional<SoundStream> stream;
    uint64_t position = 0;
};

template <class Function>
Function LookUp(CallbackLookup lookup, const char* name)
{
    return reinterpret_cast<Function>(lookup(name));
}

// The text goes in as an argument, not as the format, so a percent sign in an exception's message
// stays plain text. A host without the function gets no message.
void Print(PrintFunction print, const char* text)
{
    if (print)
        print("%s", text);
}

} // namespace

/// Lives in the caller's memory, with its record.
class Instance
{
public:
    explicit Instance(CallbackLookup lookup)
        : free(LookUp<FreeFunction>(lookup, "free")),
          printError(LookUp<PrintFunction>(lookup, "err_printf")),
          printWarning(LookUp<PrintFunction>(lookup, "wrn_printf")),
          printProgress(LookUp<PrintFunction>(lookup, "prg_printf"))
    {
        // The host holds only the record; this pointer is the way back to the instance.
        record.instance = this;
    }

    /// Turns what `operation` throws into a message and kFailed.
    template <class Operation>
    int32_t Guard(Operation operation)
    {
        try {
            return operation();
        } catch (const Refusal& refusal) {
            // Only a Refusal sets this field; other exceptions leave it as it was.
            record.isProtected = refusal.isProtected;
            Print(printError, refusal.reason);
        } catch (const std::exception& error) {
            Print(printError, error.what());
        }
        return kFailed;
    }

    /// `findLengths` fills the counted lengths, or leaves them to the tables.
    template <class FindLengths>
    int32_t Open(const char16_t* path, FindLengths findLengths)
    {
        // The previous media closes before the new one opens, so a failed open leaves none open.
        media.reset();
        return Guard([&] {
            if (!path)
                throw Refusal{"no media is named"};
            // Stays local until every step has succeeded: a throw from findLengths or Describe
            // destroys it, and `media` remains null.
            auto opened = std::make_unique<Media>(record, path);
            findLengths(*opened);
            Describe(*opened);
            media = std::move(opened);
            return kDone;
        });
    }

    mpegInInfo record{};
    const FreeFunction free;
    const PrintFunction printError;
    const PrintFunction printWarning;
    const PrintFunction printProgress;
    std::unique_ptr<Media> media;

private:
    void Describe(Media& opened);
};

// Fills the record's output fields from the opened movie and creates the stream that ReadAudio
// uses. Without sound tracks it stops early and `stream` stays empty.
void Instance::Describe(Media& opened)
{
    const std::vector<SoundTrack>& tracks = opened.contents.soundTracks;
    record.hasVideo = opened.contents.hasVideo;
    record.hasAudio = !tracks.empty();
    record.hasSampleTables = 1;
    if (tracks.empty())
        return;

    // With two tracks, stream number 3 gives wanted 2 and index 1: the last track supplies the
    // format, but its length is reported as 0. Number 0 wraps to 4294967295 and ends the same way.
    const size_t wanted = uint32_t(record.streamNumber) - 1;
    const size_t index = std::min(wanted, tracks.size() - 1);
    const SoundTrack& track = tracks[index];
    // Without counted lengths, as after a quick open, the tables must supply them, and
    // ReadPacketLengths throws when they do not suffice.
    const SoundStream& stream = opened.stream.emplace(opened.source, track,
                                                      opened.countedLengths.empty()
                                                          ? ReadPacketLengths(opened.source, track)
                                                          : opened.countedLengths[index]);
    if (track.isCutShort)
        Print(printWarning, "the file ends before its sound does");

    const SampleFormat& format = stream.GetFormat();
    // A sole surround track is reported as streamCount 0 and surroundStreamCount 1; otherwise all
    // tracks are counted in streamCount.
    const bool isSoleSurround = format.isSurround && tracks.size() == 1 && wanted == index;
    record.streamCount = isSoleSurround ? 0 : int32_t(tracks.size());
    record.surroundStreamCount = isSoleSurround;
    record.audioKind = stream.GetKind();
    // The length bounds both PositionAudio and ReadAudio, so 0 makes a stream beyond the last one
    // read as empty.
    record.audioLength = wanted == index ? int64_t(stream.GetLength()) : 0;
    record.sampleRate = format.rate;
    record.channelCount = format.channels;
    record.bitsPerSample = 8 * format.bytesPerSample;
    record.hasFloatSamples = format.isFloat;
}

mpegInInfo* CreateRecord(CallbackLookup lookup)
{
    const auto allocate = LookUp<MallocFunction>(lookup, "malloc");
    // "free" is looked up before anything is allocated, because ReleaseRecord calls it without a
    // check.
    void* memory = allocate && lookup("free") ? allocate(sizeof(Instance)) : nullptr;
    return memory ? &(new (memory) Instance(lookup))->record : nullptr;
}

void ReleaseRecord(mpegInInfo* record)
{
    Instance* instance = record->instance;
    // Copied out first, since the member is gone once the destructor has run.
    const FreeFunction free = instance->free;
    instance->~Instance();
    free(instance);
}

// Unless quickOpen is set, every packet of every sound track is decoded here to count its samples,
// so the time taken grows with the movie.
int32_t OpenMedia(mpegInInfo* record, const char16_t* path)
{
    return record->instance->Open(path, [&](Media& media) {
        if (record->quickOpen)
            return;
        for (const SoundTrack& track : media.contents.soundTracks) {
            Print(record->instance->printProgress, "parsing a sound track");
            media.countedLengths.push_back(CountPacketLengths(media.source, track));
        }
    });
}

int32_t OpenWithIndexFiles(mpegInInfo* record, const char16_t* audioIndexPath,
                           const char16_t* videoIndexPath)
{
    return record->instance->Open(record->mediaPath, [&](Media& media) {
        // The video index yields no lengths; it is read for its check against the movie, which
        // throws on a mismatch.
        if (videoIndexPath)
            ReadIndexFile(videoIndexPath, media.contents);
        if (audioIndexPath)
            media.countedLengths = ReadIndexFile(audioIndexPath, media.contents);
    });
}

int32_t SaveIndexFiles(mpegInInfo* record, const char16_t* audioIndexPath,
                       const char16_t* videoIndexPath)
{
    const Media* media = record->instance->media.get();
    return record->instance->Guard([&] {
        // After a quick open the counted lengths are empty while the movie has tracks, so this
        // refuses. A movie without sound tracks passes, as 0 equals 0.
        if (!media || media->countedLengths.size() != media->contents.soundTracks.size())
            throw Refusal{"there has been no full parse"};
        // The audio index goes first, and if it fails the video index is not attempted. The video
        // index gets no lengths, only the header.
        if ((audioIndexPath &&
             !WriteIndexFile(audioIndexPath, media->contents, media->countedLengths)) ||
            (videoIndexPath && !WriteIndexFile(videoIndexPath, media->contents, {})))
            throw Refusal{"an index file cannot be written"};
        return kDone;
    });
}

void CloseMedia(mpegInInfo* record)
{
    record->instance->media.reset();
}

void ReleaseMediaFile(mpegInInfo* record)
{
    if (Media* media = record->instance->media.get())
        media->source.Release();
}

void ReacquireMediaFile(mpegInInfo* record)
{
    if (Media* media = record->instance->media.get())
        media->source.Reacquire();
}

int32_t PositionAudio(mpegInInfo* record, int64_t sample)
{
    Media* media = record->instance->media.get();
    // A position equal to the length is allowed; the next read then returns 0 samples.
    if (!media || sample < 0 || sample > record->audioLength)
        return kFailed;
    media->position = uint64_t(sample);
    return kDone;
}

int32_t ReadAudio(mpegInInfo* record, void* buffer, uint32_t sampleCount)
{
    Media* media = record->instance->media.get();
    if (!media || !media->stream)
        return kFailed;
    return record->instance->Guard([&] {
        // INT32_MAX keeps the count within the return type. With length 1000 and position 900, a
        // request for 200 becomes 100. PositionAudio keeps the position within the length, so the
        // subtraction does not wrap.
        const uint64_t count = std::min({uint64_t{sampleCount}, uint64_t{INT32_MAX},
                                         uint64_t(record->audioLength) - media->position});
        const uint64_t done =
            media->stream->Read(media->position, static_cast<uint8_t*>(buffer), count);
        // Failure is reported only when not one sample came; a partial read returns its count, and
        // the next call meets the obstacle first.
        if (done == 0 && count > 0 && media->stream->EndedEarly())
            return kEndsEarly;
        if (done == 0 && count > 0)
            throw Refusal{"a packet of sound cannot be read or decoded"};
        media->position += done;
        return int32_t(done);
    });
}

} // namespace Demuxer
