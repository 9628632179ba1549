// The sound of one of a movie's sound tracks, decoded from its start on into 32-bit floats at its
// own rate, channel after channel.
#pragma once

#include "platform/client/server/LocalInput.h"
#include "platform/container/tracks/SoundEdits.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct SwrContext;

namespace LobrinServer {

/// The sound streams, whatever their rates and channels: of a QuickTime or MP4 movie its enabled
/// tracks in the file's order, as on the native road (the demuxer tells a track header's enabled
/// flag as the default disposition); of another file the demuxer's best sound stream first, then
/// the others in the file's order. Empty for a movie without sound.
std::vector<int> ListSoundStreams(const AVFormatContext& input);

/// The sample frames, counted from the track's first, that the one edit of the movie's sound
/// stream `index` shows, where that edit begins inside the track's last sample: libavformat then
/// takes the edit's length for that sample's and drops the sample, so that it hands out nothing
/// that the edit shows (a trim of the last few samples makes such a movie). Nothing for any other
/// stream, whose edits libavformat applies.
std::optional<std::pair<int64_t, int64_t>> FindEditInLastSample(const AVFormatContext& input,
                                                                int index, const std::string& path);

/// The sound of the movie's sound stream `index` as its edits lay it out, from the host's time 0
/// at `origin` sample frames from the movie's, where that stream is linear PCM whose edits all
/// play at normal speed: the demuxer, which cuts a packet only at the first edit, then reads it
/// without them, and the samples that they show are picked to the sample. Nothing for another
/// stream, or one without edits, whose edits the demuxer applies.
std::optional<QT::SoundLayout> LayOutPcmEdits(const AVFormatContext& input, int index,
                                              const std::string& path, int64_t origin);

/// One of the host's sound streams: a whole sound stream, or one channel of a stream whose
/// channels have no usual layout (neither 1, 2 nor 6 of them), each of which is a stream of its
/// own.
struct HostSoundStream
{
    int index = -1;
    int channel = -1; ///< -1 for every channel
};

/// In the host's order: ListSoundStreams, each split as HostSoundStream says.
std::vector<HostSoundStream> ListHostSoundStreams(const AVFormatContext& input);

/// The host's time 0, in the time base of stream `index`: where the first of the pictures that
/// the server serves is shown, as the frames count from it, and never before the movie's time 0;
/// the movie's time 0 for sound alone. Each frame thus goes with the sound that the movie's times
/// place beside it: sound before the first picture (such as the priming packet that a fragmented
/// movie's muxer lengthens to the pictures' reorder delay) is not heard.
int64_t FindSoundOrigin(const AVFormatContext& input, int index);

class SoundReader
{
public:
    /// The track of the host's sound stream `hostStream`, with all its channels. Null when the
    /// movie has no such stream, or it does not decode.
    static std::unique_ptr<SoundReader> Open(const std::string& path, bool followReferences = true,
                                             int32_t hostStream = 0);
    ~SoundReader();

    /// Of the track, all of which each block holds.
    int32_t GetChannelCount() const { return mChannelCount; }

    /// Up to `frames` sample frames, channel after channel; fewer only at the end of the sound.
    /// The time before the sound begins or goes on, as its packets' times put it after an empty
    /// edit or a gap, is silence, so that the sound stays in time with the pictures. Empty for
    /// the end, or for sound that stops decoding.
    std::vector<float> Read(uint32_t frames);
    bool Rewind();
    /// The packets ended before the movie's tables do (a file cut short, or one that fails to
    /// read), so that the end that Read gives is no end of the sound that the movie states.
    bool IsCutShort() const { return mCutShort; }

private:
    /// Decoded samples, one vector for each channel of a stream, after silence that is not yet
    /// laid out: a gap of hours costs no memory.
    struct Piece
    {
        int64_t silence = 0;
        std::vector<std::vector<float>> channels;
    };

    struct Stream
    {
        int index = -1;
        AVCodecContext* decoder = nullptr;
        SwrContext* resampler = nullptr;
        size_t firstChannel = 0;
        int32_t channels = 0;
        /// The stream's time base, which its packets' and frames' times count in.
        int timeBaseNum = 0;
        int timeBaseDen = 1;
        /// Sample frames decoded since the start, silence included.
        int64_t decoded = 0;
        /// The host's time 0, in sample frames from the stream's time 0.
        int64_t origin = 0;
        /// Decoded but not yet delivered, in order.
        std::deque<Piece> pending;
        /// Sample frames in `pending`, silence included.
        int64_t pendingFrames = 0;
        /// Where the packets read so far end, in the time base; INT64_MIN, which is libav's
        /// mark of no time, for none yet.
        int64_t end = INT64_MIN;
        /// Packets read since the start.
        int64_t packets = 0;
        /// The sound as the track's edits lay it out, from the host's time 0, where the reader
        /// applies them itself: the one edit that begins inside the last sample (see
        /// FindEditInLastSample), or the edits of linear PCM (see LayOutPcmEdits). Then every
        /// packet is decoded from the track's first, and the edits pick its samples.
        std::optional<QT::SoundLayout> ownEdits;
        /// The piece of `ownEdits` that the next samples go to.
        size_t nextPiece = 0;
        /// Sample frames of the media passed so far, for `ownEdits`.
        int64_t decodedRaw = 0;
        /// A piece shows media before `decodedRaw`: the track is read again from its start.
        bool mustReadAgain = false;
    };

    SoundReader() = default;
    bool OpenStreams(int32_t hostStream);
    /// Decodes one more packet's samples; false at the end of every stream.
    bool DecodeMore();
    /// Moves the samples that the stream's decoder has finished into its pending pieces.
    bool ReceiveSamples(Stream& stream);
    /// Of the next `count` sample frames of the media, `samples` (one vector for each channel;
    /// null for silence, as in a gap between packets), keeps those that the stream's own edits
    /// show, laying out their silence as it comes.
    static void TakeWhatTheEditsShow(Stream& stream, const std::vector<std::vector<float>>* samples,
                                     int64_t count);
    /// Reads the movie again from its start, for a piece whose media lies behind.
    bool ReadAgain(Stream& stream);
    /// The silence of a gap in the media before a packet at `time`, in the stream's time base.
    static void SkipGapBefore(Stream& stream, int64_t time);
    /// Of the `converted` sample frames just added to the stream's last pending piece, keeps
    /// those from `from` up to `to`, and answers how many.
    static int KeepPart(Stream& stream, int converted, int64_t from, int64_t to);
    /// Silence up to `time`, in the stream's time base: where the frame that the decoder gave
    /// begins, or where the last packet ends. Answers how many sample frames of a frame that
    /// begins there lie before the end of those already decoded, where its packet is placed
    /// earlier (ffmpeg's muxer so places the last packet of MPEG audio in fragments): they are
    /// dropped, as ffmpeg's sample-exact alignment drops them, so that the frame keeps its time.
    static int64_t FillUpTo(Stream& stream, int64_t time);
    /// Moves `count` sample frames of the stream into `block`, whose channels hold `size` each,
    /// and silence after its end.
    static void Deliver(Stream& stream, std::vector<float>& block, size_t size, size_t count);

    std::string mPath;
    bool mFollowReferences = true;
    /// The demuxer leaves the edits to the reader (see LayOutPcmEdits).
    bool mWithoutEdits = false;
    InputPtr mInput;
    AVFrame* mFrame = nullptr;
    std::vector<Stream> mStreams;
    bool mDraining = false;
    bool mCutShort = false;
    int32_t mChannelCount = 0;
};

} // namespace LobrinServer
