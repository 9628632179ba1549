// The trim's checks of the movie that it wrote, read back as readers read it: a copy that they
// show otherwise than the plan asks is no trim of the range.
#include "platform/client/server/FrameReader.h"
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/TrimMovieInternal.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace LobrinServer {

std::optional<unsigned> FindRefusedCodec(const AVFormatContext& output)
{
    for (unsigned at = 0; at < output.nb_streams; ++at) {
        AVFormatContext* created = nullptr;
        if (avformat_alloc_output_context2(&created, output.oformat, nullptr, nullptr) < 0) {
            return at;
        }
        const std::unique_ptr<AVFormatContext, decltype(&avformat_free_context)> trial(
            created, &avformat_free_context);
        const AVStream& from = *output.streams[at];
        AVStream* to = avformat_new_stream(trial.get(), nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from.codecpar) < 0 ||
            avio_open_dyn_buf(&trial->pb) < 0) {
            return at;
        }
        to->time_base = from.time_base;
        const bool isTaken = avformat_init_output(trial.get(), nullptr) >= 0;
        uint8_t* written = nullptr;
        avio_close_dyn_buf(trial->pb, &written);
        trial->pb = nullptr;
        av_free(written);
        if (!isTaken) {
            return at;
        }
    }
    return std::nullopt;
}

bool ShowsThePlannedPictures(const std::string& written, int to, AVRational base, const Trim& trim)
{
    const InputPtr input = OpenLocalInput(written);
    if (!input || to < 0 || unsigned(to) >= input->nb_streams) {
        return false;
    }
    const AVRational writtenBase = input->streams[to]->time_base;
    std::vector<std::pair<int64_t, uint64_t>> shown;
    DemuxedTimes demuxed;
    Packet packet(av_packet_alloc());
    while (packet && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == to) {
            demuxed.positions.push_back(packet->pos);
            demuxed.dts.push_back(packet->dts);
            demuxed.pts.push_back(packet->pts);
        }
        if (packet->stream_index == to && packet->pts != AV_NOPTS_VALUE &&
            (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
            shown.emplace_back(packet->pts, DigestOf(*packet));
        }
        av_packet_unref(packet.get());
    }
    // A copy whose own table orders its pictures otherwise than the demuxer reads them (whose
    // composition offsets it drops) is shown otherwise by one reader or the other.
    const int id = input->streams[to]->id;
    const std::optional<OwnTimes> own =
        id > 0 ? MatchTrackTimes(written, uint32_t(id), demuxed) : std::nullopt;
    if (own && own->isFromFile) {
        return false;
    }
    std::sort(shown.begin(), shown.end());
    const auto& planned = trim.shownPictures;
    if (shown.size() != planned.size()) {
        return false;
    }
    for (size_t at = 0; at < shown.size(); ++at) {
        const int64_t after = av_rescale_q(planned[at].first, base, writtenBase) -
                              av_rescale_q(planned[0].first, base, writtenBase);
        if (shown[at].first - shown[0].first != after || shown[at].second != planned[at].second) {
            return false;
        }
    }
    return true;
}

RangeDescription DescribeTheRange(const std::string& written, AVRational rate, uint32_t count,
                                  int timeScale)
{
    LobrinProtocol::MovieFacts facts;
    const std::unique_ptr<FrameReader> reader = FrameReader::Open(written, {}, facts);
    if (!reader || !facts.hasVideo || facts.videoRefused) {
        return RangeDescription::AtTheRate;
    }
    if (facts.frameCount != int64_t{count}) {
        return RangeDescription::Other;
    }
    // A copy of one frame, or of no stated rate, counts its frames alone.
    if (count < 2 || rate.num <= 0 || rate.den <= 0) {
        return RangeDescription::AtTheRate;
    }
    if (facts.rateNumerator <= 0 || facts.rateDenominator <= 0) {
        return RangeDescription::Other;
    }
    // The two frame durations in units differ by |apart| / (num * facts num); over the copy's
    // frames that may add up to two units.
    constexpr int kUnitsApart = 2;
    const __int128 apart = __int128{timeScale} * (__int128{facts.rateDenominator} * rate.num -
                                                  __int128{rate.den} * facts.rateNumerator);
    if (apart == 0) {
        return RangeDescription::AtTheRate;
    }
    return (apart < 0 ? -apart : apart) * (count - 1) <=
                   __int128{kUnitsApart} * rate.num * facts.rateNumerator
               ? RangeDescription::NearTheRate
               : RangeDescription::Other;
}

} // namespace LobrinServer
