#include "platform/client/server/TrimMovie.h"

#include "platform/client/Trim.h"
#include "platform/client/server/LocalInput.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace LobrinServer {
namespace {

struct OutputCloser
{
    void operator()(AVFormatContext* context) const
    {
        if (context->pb) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

/// A frame of the stream that the range counts in, as it lies in decode order.
struct Frame
{
    int64_t pts = 0;
    bool isKey = false;
};

/// Which packets of the counting stream go into the copy, by decode index, and where the range
/// begins and ends in that stream's time base.
struct Range
{
    size_t firstPacket = 0;
    size_t lastPacket = 0;
    int64_t startPts = 0;
    int64_t endPts = INT64_MAX;
};

std::optional<Range> FindRange(const std::vector<Frame>& frames, uint32_t start, uint32_t count)
{
    std::vector<int64_t> shown;
    for (const Frame& frame : frames) {
        shown.push_back(frame.pts);
    }
    std::sort(shown.begin(), shown.end());
    if (start >= shown.size() || count == 0) {
        return std::nullopt;
    }
    Range range;
    range.startPts = shown[start];
    range.endPts = size_t{start} + count < shown.size() ? shown[start + count] : INT64_MAX;
    range.firstPacket = frames.size();
    for (size_t at = 0; at < frames.size(); ++at) {
        if (frames[at].pts >= range.startPts && frames[at].pts < range.endPts) {
            range.firstPacket = std::min(range.firstPacket, at);
            range.lastPacket = at;
        }
    }
    while (range.firstPacket > 0 && !frames[range.firstPacket].isKey) {
        --range.firstPacket;
    }
    return range;
}

int CountingStream(const AVFormatContext& input)
{
    const int video = av_find_best_stream(const_cast<AVFormatContext*>(&input), AVMEDIA_TYPE_VIDEO,
                                          -1, -1, nullptr, 0);
    return video >= 0 ? video
                      : av_find_best_stream(const_cast<AVFormatContext*>(&input),
                                            AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
}

bool IsCopied(const AVStream& stream)
{
    const AVMediaType type = stream.codecpar->codec_type;
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

std::vector<Frame> ReadFrames(AVFormatContext& input, int counting)
{
    std::vector<Frame> frames;
    Packet packet(av_packet_alloc());
    while (av_read_frame(&input, packet.get()) >= 0) {
        if (packet->stream_index == counting) {
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            frames.push_back({pts, (packet->flags & AV_PKT_FLAG_KEY) != 0});
        }
        av_packet_unref(packet.get());
    }
    return frames;
}

/// The output's streams, one for each copied input stream; -1 for those left out.
std::vector<int> AddStreams(const AVFormatContext& input, AVFormatContext& output)
{
    std::vector<int> map(input.nb_streams, -1);
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        const AVStream& from = *input.streams[at];
        if (!IsCopied(from)) {
            continue;
        }
        AVStream* to = avformat_new_stream(&output, nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from.codecpar) < 0) {
            return {};
        }
        // The stored tag stays when the muxer knows it for the codec; else the muxer chooses.
        const AVCodecTag* const* tags = output.oformat->codec_tag;
        to->codecpar->codec_tag =
            tags && av_codec_get_id(tags, from.codecpar->codec_tag) == from.codecpar->codec_id
                ? from.codecpar->codec_tag
                : 0;
        to->time_base = from.time_base;
        map[at] = to->index;
    }
    return map;
}

/// Copies the packets of the range, each moved so that the range begins at 0.
bool CopyPackets(AVFormatContext& input, AVFormatContext& output, const std::vector<int>& map,
                 int counting, const Range& range)
{
    const AVRational countingBase = input.streams[counting]->time_base;
    Packet packet(av_packet_alloc());
    size_t decodeIndex = 0;
    while (av_read_frame(&input, packet.get()) >= 0) {
        const int from = packet->stream_index;
        const AVRational base = input.streams[from]->time_base;
        const int64_t offset = av_rescale_q(range.startPts, countingBase, base);
        bool keep = false;
        if (from == counting) {
            keep = decodeIndex >= range.firstPacket && decodeIndex <= range.lastPacket;
            ++decodeIndex;
        } else if (map[size_t(from)] >= 0 && packet->pts != AV_NOPTS_VALUE) {
            const int64_t end = range.endPts == INT64_MAX
                                    ? INT64_MAX
                                    : av_rescale_q(range.endPts, countingBase, base);
            keep = packet->pts >= offset && packet->pts < end;
        }
        if (keep) {
            packet->stream_index = map[size_t(from)];
            av_packet_rescale_ts(packet.get(), base,
                                 output.streams[packet->stream_index]->time_base);
            const int64_t shift =
                av_rescale_q(offset, base, output.streams[packet->stream_index]->time_base);
            if (packet->pts != AV_NOPTS_VALUE) {
                packet->pts -= shift;
            }
            if (packet->dts != AV_NOPTS_VALUE) {
                packet->dts -= shift;
            }
            packet->pos = -1;
            if (av_interleaved_write_frame(&output, packet.get()) < 0) {
                return false;
            }
        }
        av_packet_unref(packet.get());
    }
    return true;
}

/// Writes the movie into `temporary`, which the caller makes and removes.
int WriteTrimmed(uint32_t startFrame, uint32_t frameCount, const std::string& source,
                 const std::string& temporary)
{
    InputPtr input = OpenLocalInput(source);
    if (!input) {
        return TrimExit::kBadSource;
    }
    const int counting = CountingStream(*input);
    if (counting < 0) {
        return TrimExit::kBadSource;
    }
    const std::optional<Range> range =
        FindRange(ReadFrames(*input, counting), startFrame, frameCount);
    if (!range) {
        return TrimExit::kOutOfRange;
    }
    // Read again from the start: seeking back is not exact for every demuxer.
    input = OpenLocalInput(source);
    AVFormatContext* created = nullptr;
    if (!input || avformat_alloc_output_context2(&created, nullptr, "mov", nullptr) < 0) {
        return TrimExit::kWriteFailed;
    }
    Output output(created);
    const std::vector<int> map = AddStreams(*input, *output);
    const bool written =
        !map.empty() &&
        avio_open(&output->pb, ("file:" + temporary).c_str(), AVIO_FLAG_WRITE) >= 0 &&
        avformat_write_header(output.get(), nullptr) >= 0 &&
        CopyPackets(*input, *output, map, counting, *range) &&
        av_write_trailer(output.get()) >= 0 && avio_closep(&output->pb) >= 0;
    return written ? TrimExit::kOk : TrimExit::kWriteFailed;
}

/// A file without a name in the destination's folder: should the server die while writing it,
/// nothing is left behind. Null where the file system cannot make one.
struct UnnamedFile
{
    int descriptor = -1;
    ~UnnamedFile()
    {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    std::string ProcPath() const { return "/proc/self/fd/" + std::to_string(descriptor); }
};

/// A named temporary file, for file systems without unnamed ones; removed with the object.
struct NamedTemporary
{
    std::string path;
    ~NamedTemporary()
    {
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
};

bool SyncToDisk(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && fsync(descriptor) == 0;
    if (descriptor >= 0) {
        close(descriptor);
    }
    return synced;
}

/// Gives the written file its name; a file that appeared meanwhile is never replaced.
int Publish(const std::string& written, const std::string& destination, bool isUnnamed)
{
    const int linked = isUnnamed ? linkat(AT_FDCWD, written.c_str(), AT_FDCWD, destination.c_str(),
                                          AT_SYMLINK_FOLLOW)
                                 : link(written.c_str(), destination.c_str());
    if (linked == 0) {
        return TrimExit::kOk;
    }
    return errno == EEXIST ? TrimExit::kDestinationTaken : TrimExit::kWriteFailed;
}

} // namespace

int TrimMovie(uint32_t startFrame, uint32_t frameCount, const std::string& source,
              const std::string& destination)
{
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(destination, error)) ||
        std::filesystem::equivalent(source, destination, error)) {
        return TrimExit::kDestinationTaken;
    }
    const std::filesystem::path parent = std::filesystem::path(destination).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    // As any new file would be: the mask applies to the mode given here.
    UnnamedFile unnamed{open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)};
    NamedTemporary named;
    std::string written;
    if (unnamed.descriptor >= 0) {
        written = unnamed.ProcPath();
    } else {
        named.path = folder + "/.trim-XXXXXX";
        const int descriptor = mkstemp(named.path.data());
        if (descriptor < 0) {
            named.path.clear();
            return TrimExit::kWriteFailed;
        }
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
        close(descriptor);
        written = named.path;
    }
    int result = WriteTrimmed(startFrame, frameCount, source, written);
    if (result == TrimExit::kOk) {
        result = SyncToDisk(written) ? Publish(written, destination, unnamed.descriptor >= 0)
                                     : TrimExit::kWriteFailed;
    }
    return result;
}

} // namespace LobrinServer
