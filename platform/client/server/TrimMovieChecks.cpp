// The trim's checks of the movie that it wrote, read back as readers read it: a copy that they
// show otherwise than the plan asks is no trim of the range.
#include "platform/client/server/FrameReader.h"
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/TrimMovieInternal.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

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

namespace {

struct CodecContextFreer
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

/// A decoder of stream `index` of a file, of one thread, as the movie server's reader decodes,
/// with its input, a frame and a packet.
struct StreamDecoder
{
    InputPtr input;
    std::unique_ptr<AVCodecContext, CodecContextFreer> decoder;
    std::unique_ptr<AVFrame, FrameFreer> frame;
    Packet packet;

    bool Open(const std::string& file, int index)
    {
        input = OpenLocalInput(file);
        if (!input || index < 0 || unsigned(index) >= input->nb_streams) {
            return false;
        }
        const AVCodecParameters& parameters = *input->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
        decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        if (!decoder || !frame || !packet ||
            avcodec_parameters_to_context(decoder.get(), &parameters) < 0) {
            return false;
        }
        return avcodec_open2(decoder.get(), codec, nullptr) >= 0;
    }
};

/// What a scan of a track's packets in decode order tells of samples that last nothing. A shown
/// sample that lasts nothing shares its decode time with the next. Among pictures shown at other
/// times than decoded it moves the times of those after it against the decoder's order by as much
/// as it takes away, a frame or more.
struct ZeroDurationScan
{
    bool lastsNothing = false;
    bool isReordered = false;
    bool wasShown = false;

    /// Takes the next packet of the track; `lastDts` is the decode time of the one before.
    void Take(const AVPacket& packet, int64_t lastDts, bool isHidden)
    {
        lastsNothing = lastsNothing || (lastDts != AV_NOPTS_VALUE && packet.dts == lastDts &&
                                        !isHidden && wasShown);
        isReordered = isReordered || (packet.pts != AV_NOPTS_VALUE &&
                                      packet.dts != AV_NOPTS_VALUE && packet.pts != packet.dts);
        wasShown = !isHidden;
    }
    /// Whether the pictures that a plan finds by the times may be others than the decoder gives
    /// there, however far apart.
    bool MovesPictures() const { return lastsNothing && isReordered; }
};

} // namespace

namespace {

/// The place in the decoder's order of each picture among the packets from `first` to `end` of
/// stream `index` of `file`, decoded from `first` on, by decode index from `first`, -1 for a packet
/// that gives no picture; nothing where the decoder fails or gives a picture twice.
std::optional<std::vector<int64_t>> DecodedPlaces(const std::string& file, int index, size_t first,
                                                  size_t end)
{
    StreamDecoder opened;
    if (!opened.Open(file, index)) {
        return std::nullopt;
    }
    const InputPtr& input = opened.input;
    const auto& decoder = opened.decoder;
    const auto& frame = opened.frame;
    Packet& packet = opened.packet;
    std::vector<int64_t> places;
    int64_t shown = 0;
    bool isWhole = true;
    // Each packet is timed by its decode index, which its picture carries out.
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const int64_t at = frame->pts;
            isWhole = isWhole && at >= 0 && size_t(at) < places.size() && places[size_t(at)] < 0;
            if (isWhole) {
                places[size_t(at)] = shown++;
            }
            av_frame_unref(frame.get());
        }
    };
    size_t decodeIndex = 0;
    while (isWhole && decodeIndex < end && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && decodeIndex++ >= first) {
            packet->pts = int64_t(places.size());
            packet->dts = AV_NOPTS_VALUE;
            packet->flags &= ~AV_PKT_FLAG_DISCARD;
            places.push_back(-1);
            isWhole = avcodec_send_packet(decoder.get(), packet.get()) >= 0;
            receive();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return isWhole ? std::optional(std::move(places)) : std::nullopt;
}

} // namespace

std::vector<int64_t> PlacesInDecoderOrder(const std::string& file, int index, size_t first,
                                          size_t end)
{
    std::optional<std::vector<int64_t>> places = DecodedPlaces(file, index, first, end);
    const bool isWhole = places && std::none_of(places->begin(), places->end(),
                                                [](int64_t place) { return place < 0; });
    return isWhole ? std::move(*places) : std::vector<int64_t>{};
}

PlacesNearARange PlacesAroundFrames(const std::string& file, int index,
                                    const std::vector<PacketTimes>& packets, uint32_t start,
                                    uint32_t count, size_t end)
{
    const size_t total = packets.size();
    const auto whole = [&] {
        return PlacesNearARange{PlacesInDecoderOrder(file, index, 0, end), 0, total};
    };
    // A decoder holds no more than 16 pictures back, and pictures whose times are in doubt lie
    // near each other: the range's pictures are among those a few places from where their times
    // put them.
    constexpr size_t kReach = kDecoderReach;
    std::vector<size_t> byTime;
    for (size_t at = 0; at < total; ++at) {
        if (packets[at].isShown) {
            byTime.push_back(at);
        }
    }
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&](size_t a, size_t b) { return packets[a].pts < packets[b].pts; });
    const size_t fromRank = start > kReach ? size_t{start} - kReach : 0;
    const size_t toRank = std::min(byTime.size(), size_t{start} + count + kReach);
    if (fromRank >= toRank) {
        return whole();
    }
    size_t first = total;
    size_t last = 0;
    for (size_t rank = fromRank; rank < toRank; ++rank) {
        first = std::min(first, byTime[rank]);
        last = std::max(last, byTime[rank]);
    }
    std::optional<PlacesNearARange> near = PlacesAroundPackets(file, index, packets, first, last);
    return near ? std::move(*near) : whole();
}

std::optional<PlacesNearARange> PlacesAroundPackets(const std::string& file, int index,
                                                    const std::vector<PacketTimes>& packets,
                                                    size_t first, size_t last)
{
    // Pictures are given out within 16 packets of the last of those around them.
    constexpr size_t kReach = kDecoderReach;
    const size_t total = packets.size();
    if (first > last || last >= total) {
        return std::nullopt;
    }
    const size_t wanted = std::min(total, last + kReach + 1);
    const size_t decodedEnd = std::min(total, wanted + 4 * kReach);
    size_t key = first;
    while (key > 0 && !packets[key].isKey) {
        --key;
    }
    // The copy of pictures after an open GOP's key frame begins with the group before, which
    // the window holds whole; a track that opens with such a key frame has none before it.
    if (key > 0 && packets[key].isOpenKey) {
        do {
            --key;
        } while (key > 0 && !packets[key].isKey);
    }
    // Decoded from the key frame before the window, or from one before that where the pictures
    // after it lean on an earlier group (an open GOP's leading pictures), the window's packets
    // are placed as in the whole track's decoding where the decoder gives out every one of them,
    // after each picture decoded before the window and before each decoded after it: the window
    // ends where its packets' places are as many, one after another, as the packets.
    constexpr int kEarlierGroups = 3;
    size_t from = key;
    for (int earlier = 0; earlier <= kEarlierGroups; ++earlier) {
        const std::optional<std::vector<int64_t>> places =
            DecodedPlaces(file, index, from, decodedEnd);
        if (!places || places->size() != decodedEnd - from) {
            return std::nullopt;
        }
        const auto placeOf = [&](size_t at) { return (*places)[at - from]; };
        int64_t before = 0;
        for (size_t at = from; at < key; ++at) {
            before += placeOf(at) >= 0;
        }
        bool isStartClean = true;
        for (size_t at = from; at < key; ++at) {
            isStartClean = isStartClean && placeOf(at) < before;
        }
        size_t end = 0;
        int64_t latest = before - 1;
        for (size_t at = key; at < decodedEnd && isStartClean && end == 0; ++at) {
            isStartClean = placeOf(at) >= before;
            latest = std::max(latest, placeOf(at));
            if (isStartClean && at + 1 >= wanted && latest - before == int64_t(at - key)) {
                end = at + 1;
            }
        }
        if (end > 0) {
            PlacesNearARange near{std::vector<int64_t>(total), key, end};
            for (size_t at = 0; at < total; ++at) {
                near.places[at] =
                    at >= key && at < end ? int64_t(key) + placeOf(at) - before : int64_t(at);
            }
            return near;
        }
        if (isStartClean || from == 0) {
            break;
        }
        do {
            --from;
        } while (from > 0 && !packets[from].isKey);
    }
    return std::nullopt;
}

DecodedOrder JudgeDecodedOrder(const std::string& file, int index, size_t first, size_t end,
                               int64_t near, int64_t apart, const std::set<uint64_t>* shown)
{
    const InputPtr input = OpenLocalInput(file);
    if (!input || index < 0 || unsigned(index) >= input->nb_streams) {
        return DecodedOrder::OtherwiseThanTimed;
    }
    struct Picture
    {
        int64_t edit = 0;
        int64_t pts = AV_NOPTS_VALUE;
        bool isShown = false;
        bool isKey = false;
    };
    std::vector<Picture> pictures;
    Packet packet(av_packet_alloc());
    int64_t lastDts = AV_NOPTS_VALUE;
    int64_t edit = 0;
    ZeroDurationScan scan;
    while (packet && pictures.size() < end && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            scan.Take(*packet, lastDts, (packet->flags & AV_PKT_FLAG_DISCARD) != 0);
            // Each edit is decoded after the last, its decode times falling back.
            edit +=
                lastDts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE && packet->dts < lastDts;
            lastDts = packet->dts != AV_NOPTS_VALUE ? packet->dts : lastDts;
            pictures.push_back({edit, packet->pts, !shown || shown->contains(DigestOf(*packet)),
                                (packet->flags & AV_PKT_FLAG_KEY) != 0});
        }
        av_packet_unref(packet.get());
    }
    // The pictures decoded before the first may be shown among its own: they are decoded from the
    // key frame before it.
    size_t from = std::min(first, pictures.size());
    if (from > 0) {
        --from;
        while (from > 0 && !pictures[from].isKey) {
            --from;
        }
    }
    pictures.erase(pictures.begin(), pictures.begin() + ptrdiff_t(from));
    if (scan.MovesPictures()) {
        near = INT64_MAX;
        apart = INT64_MAX;
    }
    // Pictures whose times lie further apart than `near` leave no doubt of their order.
    std::vector<std::pair<int64_t, int64_t>> times;
    for (const Picture& picture : pictures) {
        if (picture.pts != AV_NOPTS_VALUE) {
            times.emplace_back(picture.edit, picture.pts);
        }
    }
    std::sort(times.begin(), times.end());
    const bool isInDoubt =
        std::adjacent_find(times.begin(), times.end(), [&](auto a, auto b) {
            return a.first == b.first && b.second > a.second && b.second - a.second <= near;
        }) != times.end();
    if (!isInDoubt) {
        return DecodedOrder::NotInDoubt;
    }
    const std::vector<int64_t> places = PlacesInDecoderOrder(file, index, from, end);
    if (places.size() != pictures.size()) {
        return DecodedOrder::OtherwiseThanTimed;
    }
    std::vector<size_t> byPlace(places.size());
    for (size_t at = 0; at < places.size(); ++at) {
        byPlace[size_t(places[at])] = at;
    }
    // Each picture against those that the decoder gave before it, of a later time.
    std::set<std::tuple<int64_t, int64_t, size_t>> given;
    for (const size_t at : byPlace) {
        const Picture& picture = pictures[at];
        if (picture.pts == AV_NOPTS_VALUE) {
            continue;
        }
        for (auto later = given.upper_bound({picture.edit, picture.pts, SIZE_MAX});
             later != given.end() && std::get<0>(*later) == picture.edit &&
             std::get<1>(*later) - picture.pts <= apart;
             ++later) {
            if (picture.isShown || pictures[std::get<2>(*later)].isShown) {
                return DecodedOrder::OtherwiseThanTimed;
            }
        }
        given.emplace(picture.edit, picture.pts, at);
    }
    return DecodedOrder::AsTimed;
}

bool AreShownAtTheirFrames(const std::string& file, int index, uint32_t start, uint32_t count,
                           size_t end, const std::set<uint64_t>& shown)
{
    const InputPtr input = OpenLocalInput(file);
    if (!input || index < 0 || unsigned(index) >= input->nb_streams) {
        return false;
    }
    std::vector<uint64_t> digests;
    std::vector<PacketTimes> times;
    ZeroDurationScan scan;
    bool isHidden = false;
    int64_t lastDts = AV_NOPTS_VALUE;
    Packet packet(av_packet_alloc());
    while (packet && digests.size() < end && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            const bool hides = (packet->flags & AV_PKT_FLAG_DISCARD) != 0;
            scan.Take(*packet, lastDts, hides);
            isHidden = isHidden || hides;
            lastDts = packet->dts != AV_NOPTS_VALUE ? packet->dts : lastDts;
            digests.push_back(DigestOf(*packet));
            times.push_back({.pts = packet->pts,
                             .dts = packet->dts,
                             .isKey = (packet->flags & AV_PKT_FLAG_KEY) != 0,
                             .isShown = !hides});
        }
        av_packet_unref(packet.get());
    }
    // Where the edit hides packets the decoder's places are not the copy's; the other checks
    // judge those trims.
    if (!scan.MovesPictures() || isHidden) {
        return true;
    }
    // The places around the range are the decoder's, where the frames of the range lie among
    // them; else those of the whole decoding up to `end`.
    PlacesNearARange near = PlacesAroundFrames(file, index, times, start, count, digests.size());
    if (near.first > start || near.end < size_t{start} + count) {
        near = {PlacesInDecoderOrder(file, index, 0, digests.size()), 0, digests.size()};
    }
    const std::vector<int64_t>& places = near.places;
    if (places.size() != digests.size()) {
        return false;
    }
    // Each picture that the decoder gives at a frame of the range is one that the copy shows.
    size_t inRange = 0;
    for (size_t at = 0; at < places.size(); ++at) {
        if (places[at] >= int64_t(start) && places[at] < int64_t(start) + count) {
            if (!shown.contains(digests[at])) {
                return false;
            }
            ++inRange;
        }
    }
    return inRange == count;
}

std::set<uint64_t> ShownDigests(const Trim& trim)
{
    std::set<uint64_t> digests;
    for (const auto& [time, digest] : trim.shownPictures) {
        digests.insert(digest);
    }
    return digests;
}

namespace {

/// Whether the first picture of an H.264 or HEVC stream, its key frame, is one that a decoder
/// starts from without saying so: a picture of an open GOP (an I slice that is no IDR picture, a
/// CRA or BLA picture), whose decoder gives out what follows only once it has taken the key frame
/// for the point that it recovers from, and may drop the pictures that it still holds at the end.
/// The samples hold NAL units prefixed by their lengths, as the stream's configuration says.
bool IsOpenStart(const AVCodecParameters& parameters, const AVPacket& packet)
{
    const bool isAvc = parameters.codec_id == AV_CODEC_ID_H264;
    const bool isHevc = parameters.codec_id == AV_CODEC_ID_HEVC;
    const uint8_t* config = parameters.extradata;
    const int configSize = parameters.extradata_size;
    if ((!isAvc && !isHevc) || !config || configSize < (isAvc ? 5 : 22) || config[0] != 1) {
        return false;
    }
    const size_t lengthSize = size_t((config[isAvc ? 4 : 21] & 3) + 1);
    size_t at = 0;
    const auto size = size_t(packet.size);
    while (at + lengthSize < size) {
        size_t length = 0;
        for (size_t byte = 0; byte < lengthSize; ++byte) {
            length = length << 8 | packet.data[at + byte];
        }
        at += lengthSize;
        if (length == 0 || length > size - at) {
            return false;
        }
        const uint8_t header = packet.data[at];
        if (isAvc) {
            const int type = header & 0x1f;
            if (type == 5) {
                return false;
            }
            if (type == 1) {
                return true;
            }
        } else {
            const int type = (header >> 1) & 0x3f;
            if (type == 19 || type == 20) {
                return false;
            }
            if (type < 32) {
                return true;
            }
        }
        at += length;
    }
    return false;
}

} // namespace

bool DecodesEveryShownPicture(const std::string& written, int to)
{
    StreamDecoder opened;
    if (!opened.Open(written, to)) {
        return false;
    }
    const InputPtr& input = opened.input;
    const AVCodecParameters& parameters = *input->streams[to]->codecpar;
    const auto& decoder = opened.decoder;
    const auto& frame = opened.frame;
    Packet& packet = opened.packet;
    std::multiset<int64_t> expected;
    std::multiset<int64_t> given;
    bool isFirst = true;
    bool isWhole = true;
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            given.insert(frame->pts);
            av_frame_unref(frame.get());
        }
    };
    while (isWhole && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == to) {
            if (isFirst && !IsOpenStart(parameters, *packet)) {
                return true;
            }
            isFirst = false;
            if ((packet->flags & AV_PKT_FLAG_DISCARD) == 0 && packet->pts != AV_NOPTS_VALUE) {
                expected.insert(packet->pts);
            }
            packet->flags &= ~AV_PKT_FLAG_DISCARD;
            isWhole = avcodec_send_packet(decoder.get(), packet.get()) >= 0;
            receive();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return isWhole && std::includes(given.begin(), given.end(), expected.begin(), expected.end());
}

bool ShowsThePlannedPictures(const std::string& written, int to, AVRational base, const Trim& trim,
                             bool isOrderInDoubt)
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
    // The demuxer's times and bytes say nothing of the order in which the decoder gives the
    // pictures, which a reader follows where it doubts their times.
    return !isOrderInDoubt || JudgeDecodedOrder(written, to, 0, SIZE_MAX, INT64_MAX, INT64_MAX,
                                                nullptr) != DecodedOrder::OtherwiseThanTimed;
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

std::vector<uint64_t> ShownPictureDigests(const std::string& file, AVRational rate, uint32_t first,
                                          uint32_t count, int64_t pictures)
{
    LobrinProtocol::MovieFacts facts;
    const std::unique_ptr<FrameReader> reader = FrameReader::Open(file, {}, facts);
    if (!reader || !facts.hasVideo || facts.videoRefused || count == 0 ||
        (pictures > 0 && facts.frameCount == pictures && reader->ShowsAFrameForEachPicture()) ||
        facts.frameCount < int64_t{first} + count ||
        (rate.num != 0 &&
         int64_t{facts.rateNumerator} * rate.den != int64_t{facts.rateDenominator} * rate.num)) {
        return {};
    }
    std::vector<uint64_t> digests;
    for (uint32_t frame = first; frame < first + count; ++frame) {
        const AVFrame* picture = reader->Read(int32_t(frame));
        const AVPixFmtDescriptor* format =
            picture ? av_pix_fmt_desc_get(AVPixelFormat(picture->format)) : nullptr;
        if (!format || (format->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0) {
            return {};
        }
        // The rows of each plane, without what pads them.
        std::string bytes;
        for (int plane = 0; plane < 4 && picture->data[plane]; ++plane) {
            const int width =
                av_image_get_linesize(AVPixelFormat(picture->format), picture->width, plane);
            const int rows = plane == 1 || plane == 2
                                 ? AV_CEIL_RSHIFT(picture->height, format->log2_chroma_h)
                                 : picture->height;
            for (int row = 0; row < rows && width > 0; ++row) {
                bytes.append(reinterpret_cast<const char*>(picture->data[plane]) +
                                 ptrdiff_t(row) * picture->linesize[plane],
                             size_t(width));
            }
        }
        digests.push_back(std::hash<std::string>{}(bytes));
    }
    return digests;
}

} // namespace LobrinServer
