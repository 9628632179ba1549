// The track's packets listed once at opening, in decode order, with their times and the headers
// that they carry; where those times order nothing, the decoder's own order of pictures; and
// the rate and count of the frames over them.
#include "platform/client/server/FrameReader.h"

#include "platform/client/server/DisposablePictures.h"
#include "platform/client/server/FirstPictureFields.h"
#include "platform/client/server/Fragments.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/SoundPriming.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace LobrinServer {
namespace {

/// The parts of a frame within which pictures' times tell nothing of their order.
constexpr size_t kPartsOfAFrameApart = 4;

int64_t TimeOf(const AVPacket& packet)
{
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

/// Whether the packet is the part of a sample that the file's end cuts through: the sample table
/// names more bytes than the demuxer could read, and samples after it that the file lacks.
bool IsCutByTheEnd(AVFormatContext& input, AVStream& stream, const AVPacket& packet)
{
    const int64_t fileSize = input.pb ? avio_size(input.pb) : -1;
    if (packet.pos < 0 || fileSize < 0 || packet.pos + packet.size < fileSize) {
        return false;
    }
    for (int at = avformat_index_get_entries_count(&stream) - 1; at >= 0; --at) {
        const AVIndexEntry* entry = avformat_index_get_entry(&stream, at);
        if (entry && entry->pos == packet.pos) {
            return entry->size > packet.size;
        }
    }
    return false;
}

/// For each packet, whether it shares its decode time with the one before it in a run of samples
/// that last nothing, whose shared time stands for theirs: a run at that time of two pictures or
/// more, one of them shown and the others shown too or hidden by the edit's end (after
/// `lastShown`, the latest time shown). The hidden packets of an empty edit, which share a time
/// too, lie before what it shows, and are no such samples.
template <typename Packets, typename IsHidden>
std::vector<uint8_t> LastNothingAmongShown(const Packets& packets, IsHidden isHidden,
                                           int64_t lastShown)
{
    std::vector<uint8_t> lastsNothing(packets.size(), 0);
    for (size_t from = 0, to = 0; from < packets.size(); from = to) {
        size_t shown = 0;
        size_t pastTheEnd = 0;
        for (to = from; to < packets.size() && packets[to].dts == packets[from].dts; ++to) {
            if (!isHidden(to)) {
                ++shown;
            } else if (packets[to].pts > lastShown) {
                ++pastTheEnd;
            }
        }
        if (shown >= 1 && shown + pastTheEnd >= 2) {
            std::fill(lastsNothing.begin() + ptrdiff_t(from + 1),
                      lastsNothing.begin() + ptrdiff_t(to), 1);
        }
    }
    return lastsNothing;
}

/// The latest time of the packets that are shown, or the earliest time where none is.
template <typename Packets, typename IsHidden>
int64_t LastShownTime(const Packets& packets, IsHidden isHidden)
{
    int64_t last = std::numeric_limits<int64_t>::min();
    for (size_t at = 0; at < packets.size(); ++at) {
        if (!isHidden(at)) {
            last = std::max(last, packets[at].pts);
        }
    }
    return last;
}

/// Whether the times of display order nothing, where decode times rise: two shown pictures
/// share one, as a time scale coarser than the rate rounds them together, or the decoder's own
/// order (`numbers`, where the stream's headers tell it) differs from theirs, as where a writer
/// changed the samples' durations and left their composition offsets. Shown samples that last
/// nothing share their decode time with the next, which the decoder takes after them all the same:
/// among B frames such a sample moves the times of the pictures after it onto or past others'.
/// `packets` are those of one edit, `numbers` theirs.
bool AreTimesSharedInEdit(std::span<const PacketFacts> packets,
                          const std::vector<std::optional<FrameNumber>>& numbers)
{
    std::vector<int64_t> shown;
    std::vector<int64_t> all;
    // Those that share a decode time are told apart a unit after each other (where the times order
    // nothing), which must leave them before the next decode time.
    size_t sharing = 0;
    const auto isHidden = [&](size_t in) { return packets[in].isHidden; };
    const std::vector<uint8_t> lastNothing =
        LastNothingAmongShown(packets, isHidden, LastShownTime(packets, isHidden));
    for (size_t at = 0; at < packets.size(); ++at) {
        const bool lastsNothing = lastNothing[at] != 0;
        if (at > 0 && packets[at].dts <= packets[at - 1].dts && !lastsNothing) {
            return false;
        }
        if (at > 0 && !lastsNothing && packets[at].dts - packets[at - 1].dts <= int64_t(sharing)) {
            return false;
        }
        sharing = lastsNothing ? sharing + 1 : 0;
        if (!packets[at].isHidden) {
            shown.push_back(packets[at].pts);
        }
        all.push_back(packets[at].pts);
    }
    std::ranges::sort(shown);
    if (std::ranges::adjacent_find(shown) != shown.end() &&
        IsTimeScaleCoarse(packets.front().dts, packets.back().dts, packets.size())) {
        return true;
    }
    // Pictures shown within a quarter of the mean decode duration of each other, as the times of
    // pictures that jitter lie, the decoder orders all the same (FollowDecoder).
    const int64_t near = packets.size() < 2
                             ? 0
                             : (packets.back().dts - packets.front().dts) /
                                   int64_t(kPartsOfAFrameApart * (packets.size() - 1));
    return ContradictsOrderCounts(numbers, all, near);
}

/// AreTimesSharedInEdit for any of the track's edits. The demuxer gives each edit's packets from
/// the key frame before it, with hidden ones around what it shows, so that decode times go back
/// where the next edit begins.
bool AreTimesShared(const std::vector<PacketFacts>& packets,
                    const std::vector<std::optional<FrameNumber>>& numbers)
{
    for (size_t from = 0; from < packets.size();) {
        size_t to = from + 1;
        while (to < packets.size() && !(packets[to].dts < packets[to - 1].dts &&
                                        (packets[to].isHidden || packets[to - 1].isHidden))) {
            ++to;
        }
        std::vector<std::optional<FrameNumber>> own;
        if (numbers.size() == packets.size()) {
            own.assign(numbers.begin() + ptrdiff_t(from), numbers.begin() + ptrdiff_t(to));
        }
        if (AreTimesSharedInEdit(std::span(packets).subspan(from, to - from), own)) {
            return true;
        }
        from = to;
    }
    return false;
}

/// The index of `value` in `list`, which gets it when it is new.
int32_t FindOrAdd(std::vector<std::vector<uint8_t>>& list, const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> value(data, data + size);
    const auto found = std::ranges::find(list, value);
    if (found != list.end()) {
        return int32_t(found - list.begin());
    }
    list.push_back(value);
    return int32_t(list.size() - 1);
}

/// How long each sample of a movie in fragments lasts, by where it lies, as its fragment's header
/// says: the demuxer gives every packet of the fragments the duration of the track's first sample,
/// so that a last picture after a first one that the muxer lengthened by the sound's priming, or
/// after one held, would last as long. Empty for a whole movie, where the fragments cannot be read,
/// or where the stream's time base is not the track's time scale.
std::unordered_map<int64_t, int64_t> ReadFragmentDurations(ParsedHeaderOnce& header,
                                                           const AVStream& stream)
{
    std::unordered_map<int64_t, int64_t> durations;
    const ParsedHeader* parsed = stream.id > 0 ? header.GetDescriptions() : nullptr;
    const QT::TrackData* track = parsed ? parsed->FindTrack(uint32_t(stream.id)) : nullptr;
    if (!track || !parsed->movie.isFragmented || stream.time_base.num != 1 ||
        stream.time_base.den <= 0 || uint32_t(stream.time_base.den) != track->timeScale) {
        return durations;
    }
    const std::optional<std::vector<FragmentSample>> samples =
        ListFragmentSamples(parsed->movie, uint32_t(stream.id));
    for (const FragmentSample& sample : samples.value_or(std::vector<FragmentSample>())) {
        if (sample.duration > 0) {
            durations.emplace(int64_t(sample.offset), sample.duration);
        }
    }
    return durations;
}

/// The packet of the earliest picture shown; a hidden one where none is shown.
std::vector<PacketFacts>::const_iterator FirstShown(const std::vector<PacketFacts>& facts)
{
    return std::ranges::min_element(facts, {}, [](const PacketFacts& packet) {
        return packet.isHidden ? std::numeric_limits<int64_t>::max() : packet.pts;
    });
}

} // namespace

void FrameReader::ListPackets(ParsedHeaderOnce& header)
{
    AVFormatContext& input = *mInput;
    const AVCodecParameters& parameters = *input.streams[mStream]->codecpar;
    mDescriptions = {{parameters.extradata, parameters.extradata + parameters.extradata_size}};
    int32_t description = 0;
    int32_t palette = -1;
    std::vector<PacketFacts> facts;
    std::vector<int64_t> durations;
    std::vector<bool> timed;
    bool hasShown = false;
    bool isReordered = false;
    int64_t lastShown = 0;
    int64_t decodedEnd = 0;
    std::vector<std::optional<FrameNumber>> frameNumbers;
    AVPacket* packet = av_packet_alloc();
    bool isCutShort = false;
    const std::unordered_map<int64_t, int64_t> fragmentDurations =
        ReadFragmentDurations(header, *input.streams[mStream]);
    // Of MPEG-4 video, what the layer headers within the samples tell, and of each description
    // whether its samples carry a progressive layer.
    const bool isMpeg4 = parameters.codec_id == AV_CODEC_ID_MPEG4;
    Mpeg4Layers storedLayers = Mpeg4Layers::None;
    std::vector<uint8_t> layersStored;
    // Of MPEG-2 video, the layout that the decoder lays its pictures out in, that of the first
    // sequence or of the last that changed the picture size, which opens the decoder afresh, and
    // the chroma format of the sequence that the packet is in.
    std::optional<SequenceLayout> decoderLayout;
    std::optional<uint32_t> chroma;
    while (packet && av_read_frame(&input, packet) >= 0) {
        if (packet->stream_index == mStream) {
            if (const auto stated = fragmentDurations.find(packet->pos);
                stated != fragmentDurations.end()) {
                packet->duration = stated->second;
            }
            isCutShort = isCutShort || IsCutByTheEnd(input, *input.streams[mStream], *packet);
            if (packet->dts != AV_NOPTS_VALUE && packet->duration > 0 &&
                packet->dts <= INT64_MAX - packet->duration) {
                decodedEnd = std::max(decodedEnd, packet->dts + packet->duration);
            }
            // The demuxer hands over a new sample description where the packets' one changes,
            // and the palette once.
            size_t size = 0;
            if (const uint8_t* data =
                    av_packet_get_side_data(packet, AV_PKT_DATA_NEW_EXTRADATA, &size)) {
                description = FindOrAdd(mDescriptions, data, size);
            }
            if (const uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_PALETTE, &size)) {
                palette = FindOrAdd(mPalettes, data, size);
            }
            // A packet without any time stands where it is stored.
            const int64_t time = TimeOf(*packet) != AV_NOPTS_VALUE ? TimeOf(*packet)
                                 : mPackets.empty()                ? 0
                                                                   : mPackets.back().pts;
            durations.push_back(packet->duration);
            timed.push_back(TimeOf(*packet) != AV_NOPTS_VALUE);
            mPackets.push_back({.position = packet->pos,
                                .dts = packet->dts,
                                .pts = time,
                                .description = description,
                                .palette = palette,
                                .isDiscarded = (packet->flags & AV_PKT_FLAG_DISCARD) != 0});
            mDisposable.push_back(
                IsDisposablePacket(parameters.codec_id, mDescriptions[size_t(description)],
                                   {packet->data, size_t(std::max(packet->size, 0))}));
            mPicturesInSlices =
                mPicturesInSlices ||
                HoldsSeveralSlices(parameters.codec_id, mDescriptions[size_t(description)],
                                   {packet->data, size_t(std::max(packet->size, 0))});
            if (parameters.codec_id == AV_CODEC_ID_H264) {
                frameNumbers.push_back(
                    ReadFrameNumber(parameters.codec_id, mDescriptions[size_t(description)],
                                    {packet->data, size_t(std::max(packet->size, 0))}));
            }
            // A stream may turn interlaced at any sample: each one's layers are read, until one
            // is not known progressive.
            if (isMpeg4 && storedLayers != Mpeg4Layers::Unsure) {
                const Mpeg4Layers layers =
                    ReadMpeg4Layers({packet->data, size_t(std::max(packet->size, 0))});
                storedLayers = JoinMpeg4Layers(storedLayers, layers);
                layersStored.resize(std::max(layersStored.size(), size_t(description) + 1), 0);
                layersStored[size_t(description)] |= layers == Mpeg4Layers::Progressive;
            }
            mPicturesCarryAlpha =
                mPicturesCarryAlpha ||
                PictureCarriesAlpha(parameters.codec_id,
                                    {packet->data, size_t(std::max(packet->size, 0))});
            mPackets.back().isRefresh =
                IsRefreshPacket(parameters.codec_id, mDescriptions[size_t(description)],
                                {packet->data, size_t(std::max(packet->size, 0))});
            if (const std::optional<SequenceLayout> opened = ReadSequenceLayout(
                    parameters.codec_id, {packet->data, size_t(std::max(packet->size, 0))})) {
                chroma = opened->chromaFormat;
                if (!decoderLayout || decoderLayout->pictureSize != opened->pictureSize) {
                    decoderLayout = opened;
                }
            }
            mPackets.back().isOfOtherChroma =
                decoderLayout && chroma != decoderLayout->chromaFormat;
            isReordered |= packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE &&
                           packet->pts != packet->dts;
            // The last picture shown lasts as its packet says, as it does for a trim.
            if ((packet->flags & AV_PKT_FLAG_DISCARD) == 0 && TimeOf(*packet) != AV_NOPTS_VALUE &&
                (!hasShown || time >= lastShown)) {
                hasShown = true;
                lastShown = time;
                mShownEnd = packet->duration > 0 && time <= INT64_MAX - packet->duration
                                ? time + packet->duration
                                : time;
            }
            facts.push_back({.pts = time,
                             .dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : time,
                             .isKey = (packet->flags & AV_PKT_FLAG_KEY) != 0,
                             .isHidden = (packet->flags & AV_PKT_FLAG_DISCARD) != 0 ||
                                         TimeOf(*packet) == AV_NOPTS_VALUE});
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (isMpeg4) {
        layersStored.resize(mDescriptions.size(), 0);
        bool isProgressive = storedLayers != Mpeg4Layers::Unsure;
        for (size_t at = 0; at < mDescriptions.size() && isProgressive; ++at) {
            const Mpeg4Layers described = ReadMpeg4Layers(mDescriptions[at]);
            isProgressive = described == Mpeg4Layers::Progressive ||
                            (described == Mpeg4Layers::None && layersStored[at]);
        }
        mMpeg4Progressive = isProgressive;
    }
    // An empty edit's samples come hidden, all at the decode time where the next edit begins, which
    // shows them again from the same key frame: decoding them first adds nothing, and their
    // copies would share times with the pictures shown. They are left out.
    std::vector<uint8_t> isLeftOut(facts.size(), 0);
    for (size_t from = 0; from < facts.size();) {
        size_t to = from;
        while (to < facts.size() && facts[to].isHidden && mPackets[to].isDiscarded &&
               facts[to].dts == facts[from].dts) {
            ++to;
        }
        const bool isCopied =
            to > from + 1 && to < facts.size() && !facts[to].isHidden &&
            facts[to].dts == facts[from].dts && mPackets[to].position == mPackets[from].position &&
            std::all_of(mPackets.begin() + ptrdiff_t(from), mPackets.begin() + ptrdiff_t(to),
                        [&](const StoredPacket& copy) {
                            return std::any_of(mPackets.begin() + ptrdiff_t(to), mPackets.end(),
                                               [&](const StoredPacket& shown) {
                                                   return shown.position == copy.position;
                                               });
                        });
        if (isCopied) {
            std::fill(isLeftOut.begin() + ptrdiff_t(from), isLeftOut.begin() + ptrdiff_t(to), 1);
        }
        from = std::max(to, from + 1);
    }
    if (std::ranges::count(isLeftOut, 1) > 0) {
        size_t kept = 0;
        for (size_t at = 0; at < facts.size(); ++at) {
            if (isLeftOut[at]) {
                mLeftOut.emplace_back(mPackets[at].position, mPackets[at].dts);
                continue;
            }
            mPackets[kept] = mPackets[at];
            facts[kept] = facts[at];
            durations[kept] = durations[at];
            mDisposable[kept] = mDisposable[at];
            if (!frameNumbers.empty()) {
                frameNumbers[kept] = frameNumbers[at];
            }
            ++kept;
        }
        mPackets.resize(kept);
        facts.resize(kept);
        durations.resize(kept);
        mDisposable.resize(kept);
        if (!frameNumbers.empty()) {
            frameNumbers.resize(kept);
        }
    }
    if (parameters.codec_id == AV_CODEC_ID_H264) {
        mBelied = CheckFrameNumbers(mDisposable, frameNumbers);
        mDecoderOrders = DecoderOrders(frameNumbers);
    }
    const std::optional<std::pair<int64_t, int64_t>> edit = TakeTrackTimes(facts, header);
    if (mTimesFromFile) {
        isReordered = std::ranges::any_of(
            facts, [](const PacketFacts& packet) { return packet.pts != packet.dts; });
        hasShown = false;
        for (size_t at = 0; at < facts.size(); ++at) {
            if (!facts[at].isHidden && (!hasShown || facts[at].pts >= lastShown)) {
                hasShown = true;
                lastShown = facts[at].pts;
                mShownEnd = durations[at] > 0 && lastShown <= INT64_MAX - durations[at]
                                ? lastShown + durations[at]
                                : lastShown;
            }
        }
    }
    // The edit ends showing the last picture, however long its packet says that it lasts.
    const int64_t packetsEnd = mShownEnd;
    const bool isEndedByEdit = edit && hasShown && edit->second > lastShown;
    if (isEndedByEdit) {
        mShownEnd = std::min(mShownEnd, edit->second);
    }
    // The demuxer ends the track's last packet with the edit; the sample's own length tells a
    // cut. Among B frames, or before later samples that the edit hides, the last picture shown is
    // no packet that the demuxer ends so: ffmpeg shows it for its packet's length, no cut.
    int64_t sampleEnd = packetsEnd;
    for (size_t at = 0;
         hasShown && !isReordered && mOwnDurations.size() == facts.size() && at < facts.size();
         ++at) {
        if (!facts[at].isHidden && facts[at].pts == lastShown && mOwnDurations[at] > 0 &&
            lastShown <= INT64_MAX - mOwnDurations[at]) {
            sampleEnd = std::max(sampleEnd, lastShown + mOwnDurations[at]);
        }
    }
    mIsEndCutByEdit =
        isEndedByEdit && !isReordered && edit->second < sampleEnd &&
        std::ranges::none_of(facts, [&](const PacketFacts& fact) { return fact.pts > lastShown; });
    mTimesShared = isReordered && AreTimesShared(facts, frameNumbers);
    if (mTimesShared) {
        for (size_t at = 0; at < facts.size(); ++at) {
            // Each picture is known by its time, which the decoder gives back with it: those of
            // samples that last nothing, at the next one's decode time, are a unit after each
            // other there (AreTimesShared).
            facts[at].pts = at > 0 && facts[at].dts == facts[at - 1].dts ? facts[at - 1].pts + 1
                                                                         : facts[at].dts;
            mPackets[at].pts = mPackets[at].dts != AV_NOPTS_VALUE
                                   ? mPackets[at].dts + (facts[at].pts - facts[at].dts)
                                   : mPackets[at].dts;
            mHidesByPacket = mHidesByPacket || facts[at].isHidden;
        }
        isReordered = false;
        // Each picture lasts as its sample does, which the demuxer may leave to be guessed; those
        // that the edit hides show nothing, however long.
        mShownEnd = decodedEnd;
        if (mOwnDurations.size() == facts.size()) {
            mShownEnd = 0;
            for (size_t at = 0; at < facts.size(); ++at) {
                if (!facts[at].isHidden) {
                    mShownEnd = std::max(mShownEnd, facts[at].dts + mOwnDurations[at]);
                }
            }
        }
    }
    if (edit && !mTimesShared && mBeginsWithTheTrack) {
        const std::optional<size_t> inside = QT::FindPictureAtEditStart(
            facts.size(), [&](size_t at) { return facts[at].pts; },
            [&](size_t at) { return facts[at].dts; },
            [&](size_t at) { return !facts[at].isHidden; },
            [&](size_t at) { return facts[at].isHidden && timed[at]; }, edit->first);
        if (inside) {
            facts[*inside].isHidden = false;
            // Its frames count from that picture's own time, before the edit's: the last one
            // ends with the edit however little of it is shown, no end rounded from there.
            mIsEndCutByEdit = false;
        }
    }
    // Where the edit begins inside the track's first picture and that stays hidden, the demuxer
    // begins at the next picture and counts the edit's length from there (CountFrames). Within
    // the track, the length counts from the edit's start.
    if (isEndedByEdit && !mTimesShared && mBeginsWithTheTrack) {
        const auto shown = FirstShown(facts);
        if (!shown->isHidden && shown->pts > edit->first &&
            edit->second <= std::numeric_limits<int64_t>::max() - (shown->pts - edit->first)) {
            mHiddenFirstShown = shown->pts - edit->first;
            mLengthFromFirstShown = std::min(packetsEnd, edit->second + shown->pts - edit->first);
        }
    }
    // The end that the track declares is no held picture's where the file ends before it.
    // The demuxer counts what the edit shows from where the edit begins, which may lie inside a
    // picture that it hides, and shifts its times so that the first picture shown begins at 0.
    int64_t showingDelay = 0;
    if (!edit && !facts.empty()) {
        const auto shown = FirstShown(facts);
        // From the track's first decode time, 0, which the demuxer moves earlier where some
        // picture would be shown before it is decoded, and the declared end with it.
        showingDelay = shown->isHidden ? 0 : shown->pts - std::max<int64_t>(0, facts.front().dts);
    }
    int64_t held = HeldPictureEnd(*input.streams[mStream], isReordered, showingDelay);
    if (held != AV_NOPTS_VALUE && edit && edit->first <= 0 && held >= INT64_MIN - edit->first) {
        held += edit->first;
    }
    if (held != AV_NOPTS_VALUE && !isCutShort) {
        mShownEnd = std::max(mShownEnd, held);
    }
    mTimesInDecodeOrder = !isReordered;
    // Pictures timed in decode order, as a writer that dropped the composition offsets of
    // reordered pictures leaves them, come out of the decoder in its own order: a packet that the
    // edit hides keeps its picture out of the frames, whichever place the decoder gives it, as
    // ffmpeg leaves it out (the last of 50 a second at 10, which lasts nothing after the edit).
    // Pictures that the stream never reorders keep their runs as they were.
    mHidesByPacket =
        mHidesByPacket ||
        (mTimesInDecodeOrder && parameters.video_delay > 0 &&
         std::ranges::any_of(facts, [](const PacketFacts& packet) { return packet.isHidden; }));
    mOrder = DisplayOrder(facts);
    mFrames = ShownFrames(mOrder.GetShown().size());
    mPacket = av_packet_alloc();
    mDelivered = av_frame_alloc();
    mHeld = av_frame_alloc();
}

AVRational FrameReader::ChooseRate(const AVFormatContext& input, ParsedHeaderOnce& header) const
{
    const AVStream& stream = *input.streams[mStream];
    if (!CountsFramesAtRate(input, stream, mPath)) {
        return ChooseFrameRate(input, stream, {}, 0, &header);
    }
    auto [starts, end] = ShownTimes();
    if (std::adjacent_find(starts.begin(), starts.end(), std::greater<>()) != starts.end() ||
        starts.empty() || end <= starts.back()) {
        return ChooseFrameRate(input, stream, {}, 0, &header);
    }
    // Pictures that share a time are one picture shown there (ShownFrames).
    const size_t pictures = starts.size();
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return ChooseFrameRate(input, stream, starts, end, &header, starts.size() < pictures);
}

std::pair<std::vector<int64_t>, int64_t> FrameReader::ShownTimes(int64_t frame) const
{
    std::vector<int64_t> starts;
    for (const int32_t place : mOrder.GetShown()) {
        starts.push_back(mPackets[size_t(mOrder.GetPacket(place))].pts);
    }
    // The one before may be jittered or held: a frame of the rate is the last's where it is known.
    // Pictures that share the last time are one picture.
    int64_t end = mShownEnd;
    if (starts.size() >= 2 && end <= starts.back()) {
        const auto before = std::find_if(starts.rbegin(), starts.rend(),
                                         [&](int64_t start) { return start != starts.back(); });
        end = starts.back() + (frame > 0                 ? frame
                               : before != starts.rend() ? starts.back() - *before
                                                         : 0);
    }
    return {std::move(starts), end};
}

void FrameReader::CountFrames(const AVFormatContext& input, AVRational rate)
{
    const AVStream& stream = *input.streams[mStream];
    if (!CountsFramesAtRate(input, stream, mPath) || rate.num <= 0 || rate.den <= 0) {
        return;
    }
    // A sample before the last that lasts nothing shares its decode time with the next: each of
    // the two is a frame of its own, as ffmpeg decodes them and as the importer's own reader
    // counts them, and the frames count the pictures. Among B frames it moves a picture onto the
    // shown time of another or to a unit from it, which is no pile of pictures at one time that
    // shows its last. Hidden samples of an empty edit share a time so too, and are no such samples.
    const auto isHidden = [&](size_t in) { return mOrder.IsHidden(int32_t(in)); };
    if (std::ranges::count(
            LastNothingAmongShown(mPackets, isHidden, LastShownTime(mPackets, isHidden)), 1) > 0) {
        return;
    }
    const int64_t frame = av_rescale_q(1, {rate.den, rate.num}, stream.time_base);
    auto [starts, end] = ShownTimes(frame);
    // A hidden first picture that the edit shows for a frame or more, as a clock that jitters
    // leaves it where it put that picture before the movie's start, takes that frame from the
    // start; ffmpeg's frames keep the edit's length, the last picture lasting that much later as
    // its packet says (25 a second, the first picture cut 0.3 of a frame: 439 frames, not 438).
    // A cut that `-ss` leaves shows less than a frame of it, and the frames end with the edit,
    // one for each picture.
    if (mHiddenFirstShown >= frame) {
        end = std::max(end, mLengthFromFirstShown);
    }
    // Pictures within a quarter of a frame of each other that the decoder gives in the order
    // opposite to their times', as it places them (FollowDecoder).
    std::vector<uint8_t> givenFirst(starts.size(), 0);
    const std::vector<int32_t>& shown = mOrder.GetShown();
    if (!mTimesInDecodeOrder && !mTimesShared && mDecoderOrders.size() == mPackets.size()) {
        const auto orderOf = [&](size_t at) {
            return mDecoderOrders[size_t(mOrder.GetPacket(shown[at]))];
        };
        for (size_t at = 1; at < starts.size(); ++at) {
            givenFirst[at] = starts[at] > starts[at - 1] &&
                             starts[at] - starts[at - 1] <= frame / 4 &&
                             orderOf(at) < orderOf(at - 1);
        }
    }
    FrameClock clock{
        {stream.time_base.num, stream.time_base.den},
        {uint32_t(rate.num), uint32_t(rate.den), FindSoundPriming(input, stream, mPath)}};
    clock.isEndCut = mIsEndCutByEdit && !starts.empty() && clock.IsEndCutAt(starts.back(), end);
    std::vector<std::pair<int64_t, uint8_t>> all;
    if (!mUndelivered.empty()) {
        for (const int64_t start : starts) {
            all.emplace_back(start, 0);
        }
        for (const int64_t start : mUndelivered) {
            all.emplace_back(start, 1);
        }
        std::ranges::stable_sort(all, {}, &std::pair<int64_t, uint8_t>::first);
    }
    mFrames = ShownFrames(std::move(starts), end, clock);
    mFrames.SetGivenFirst(std::move(givenFirst));
    if (all.empty()) {
        return;
    }
    // Counted with the pictures that the demuxer leaves out, the frames that show one of them.
    std::vector<int64_t> allStarts;
    for (const auto& [start, isLeftOut] : all) {
        allStarts.push_back(start);
        mIsUndelivered.push_back(isLeftOut);
    }
    const int64_t allEnd = std::max(end, allStarts.back() + std::max<int64_t>(frame, 1));
    mWithUndelivered = ShownFrames(std::move(allStarts), allEnd, clock);
    if (mWithUndelivered.GetCount() != mFrames.GetCount()) {
        mIsUndelivered.clear();
    }
}

bool FrameReader::ShowsUndelivered(int32_t frame) const
{
    if (mUndelivered.empty()) {
        return false;
    }
    if (!mIsUndelivered.empty()) {
        const size_t picture = mWithUndelivered.GetPicture(frame);
        return picture < mIsUndelivered.size() && mIsUndelivered[picture];
    }
    // Not the same frames: any that shows a picture which lasts past the first left out may be
    // one of those.
    const std::vector<int32_t>& shown = mOrder.GetShown();
    const size_t picture = mFrames.GetPicture(frame);
    return picture + 1 >= shown.size() ||
           mPackets[size_t(mOrder.GetPacket(shown[picture + 1]))].pts > mUndelivered.front();
}

bool FrameReader::ShowsOtherChroma(int32_t frame) const
{
    const std::vector<int32_t>& shown = mOrder.GetShown();
    const size_t picture = mFrames.GetPicture(frame);
    return picture < shown.size() &&
           mPackets[size_t(mOrder.GetPacket(shown[picture]))].isOfOtherChroma;
}

} // namespace LobrinServer
