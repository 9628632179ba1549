#include "platform/client/server/FrameReader.h"

#include "platform/client/server/DisposablePictures.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/ShownStreams.h"
#include "platform/client/server/SoundPriming.h"
#include "platform/client/server/SoundReader.h"
#include "platform/pixels/FramePacker.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <optional>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace LobrinServer {
namespace {

/// The number of pictures that decoding on costs as much as starting a decoder afresh.
constexpr int32_t kStartCost = 8;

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

/// Whether the times of display order nothing, where decode times rise: two shown pictures
/// share one, as a time scale coarser than the rate rounds them together, or the decoder's own
/// order (`numbers`, where the stream's headers tell it) differs from theirs, as where a writer
/// changed the samples' durations and left their composition offsets.
bool AreTimesShared(const std::vector<PacketFacts>& packets,
                    const std::vector<std::optional<FrameNumber>>& numbers)
{
    std::vector<int64_t> shown;
    std::vector<int64_t> all;
    for (size_t at = 0; at < packets.size(); ++at) {
        if (at > 0 && packets[at].dts <= packets[at - 1].dts) {
            return false;
        }
        if (!packets[at].isHidden) {
            shown.push_back(packets[at].pts);
        }
        all.push_back(packets[at].pts);
    }
    std::ranges::sort(shown);
    if (std::ranges::adjacent_find(shown) != shown.end()) {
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

/// Whether the decoder opens for the stream's pictures.
bool OpenDecoder(const AVStream& stream, const AVCodec& codec, AVCodecContext*& decoder)
{
    decoder = avcodec_alloc_context3(&codec);
    if (!decoder || avcodec_parameters_to_context(decoder, stream.codecpar) < 0) {
        return false;
    }
    // It only tells what the pictures will be: each run of pictures opens its own decoder with
    // the processors' threads. Starting those threads here too took a tenth of the opening.
    decoder->thread_count = 1;
    return avcodec_open2(decoder, &codec, nullptr) >= 0;
}

} // namespace

std::unique_ptr<FrameReader> FrameReader::Open(const std::string& path,
                                               const LobrinProtocol::OpenOptions& options,
                                               LobrinProtocol::MovieFacts& facts)
{
    facts = {};
    DecoderTrouble::Listen();
    std::unique_ptr<FrameReader> reader(new FrameReader);
    reader->mPath = path;
    reader->mFollowReferences = options.resolveDataReferences != 0;
    reader->mInput = OpenLocalInput(path, reader->mFollowReferences);
    if (!reader->mInput) {
        return nullptr;
    }
    AVFormatContext& input = *reader->mInput;
    DescribeSound(input, path, reader->mFollowReferences, options.soundStream, facts);
    const AVCodec* codec = nullptr;
    reader->mStream = FindShownStream(input, AVMEDIA_TYPE_VIDEO, &codec);
    if (reader->mStream == AVERROR_DECODER_NOT_FOUND) {
        reader->mStream = FindShownStream(input, AVMEDIA_TYPE_VIDEO);
        codec = nullptr;
    }
    // The movie's own header, which the demuxer's reading leaves things out of, is parsed once
    // for all who need it here.
    ParsedHeaderOnce header(path);
    DescribeTime(input, reader->mStream, facts, &header);
    if (reader->mStream < 0) {
        return facts.audioChannels > 0 ? std::move(reader) : nullptr;
    }
    const AVStream& stream = *input.streams[reader->mStream];
    reader->mFrame = av_frame_alloc();
    if (!reader->mFrame) {
        return nullptr;
    }
    if (!codec || !OpenDecoder(stream, *codec, reader->mDecoder)) {
        avcodec_free_context(&reader->mDecoder);
        DescribeRefusedPictures(stream, facts);
        TurnDescription(ReadTurn(stream), facts);
        return reader;
    }
    // No rate counts pictures whose times are not known, nor would a still show them all: the
    // movie is unusable but for its sound.
    if (!HasKnownTimes(input, stream, path)) {
        if (facts.audioChannels == 0) {
            return nullptr;
        }
        avcodec_free_context(&reader->mDecoder);
        DescribeRefusedPictures(stream, facts);
        TurnDescription(ReadTurn(stream), facts);
        return reader;
    }
    reader->mCodec = codec;
    reader->ListPackets(header);
    // The demuxer lists the samples of media that lies in another file, but gives none of them
    // when that file is missing or is not to be followed.
    if (reader->mOrder.GetShown().empty() &&
        avformat_index_get_entries_count(input.streams[reader->mStream]) > 0) {
        return nullptr;
    }
    const AVRational rate = reader->ChooseRate(input, header);
    reader->CountFrames(input, rate);
    if (rate.num > 0 && rate.den > 0 && stream.time_base.num > 0 && stream.time_base.den > 0) {
        const auto frame = static_cast<__int128>(rate.den) * stream.time_base.den /
                           (static_cast<__int128>(rate.num) * stream.time_base.num);
        reader->mTieUnits = int64_t(std::min<__int128>(frame / 4, INT64_MAX));
    }
    facts.hasVideo = 1;
    facts.width = stream.codecpar->width;
    facts.height = stream.codecpar->height;
    facts.frameCount = reader->mFrames.GetCount();
    // The host's record holds the video's duration in units of the rate's denominator, in 31
    // bits: a rate stated at a time scale of a billion units a second or more is told in its
    // smallest terms where the movie would not fit so.
    AVRational stated = rate;
    if (rate.num > 0 && rate.den > 0 && int64_t{facts.frameCount} * rate.den > INT32_MAX) {
        const int common = std::gcd(rate.num, rate.den);
        stated = {rate.num / common, rate.den / common};
    }
    facts.rateNumerator = stated.num;
    // A still is a picture file, or a stream without a rate; a movie of one frame keeps its rate.
    const bool isStill = (input.iformat->flags & AVFMT_NOTIMESTAMPS) != 0 ||
                         std::string_view(input.iformat->name).ends_with("_pipe") ||
                         rate.num <= 0 || rate.den <= 0;
    facts.rateDenominator = isStill ? 0 : stated.den;
    facts.codecTag = __builtin_bswap32(stream.codecpar->codec_tag);
    if (facts.codecTag == 0 && stream.codecpar->codec_id == AV_CODEC_ID_DVVIDEO) {
        // A raw DV stream names no codec; its frames are those of the QuickTime DV codecs.
        facts.codecTag = NameDVCodec(facts.height, reader->mDecoder->pix_fmt, stream.r_frame_rate);
    }
    if (facts.codecTag == 0 && stream.codecpar->codec_id == AV_CODEC_ID_QDRAW) {
        // A PICT file is one QuickDraw picture, as a movie's 'qdrw' samples are.
        facts.codecTag = 0x71647277 /* qdrw */;
    }
    // What the stream's headers say of reordering, before any run has shown it.
    reader->mReorderDepth = reader->mDecoder->has_b_frames;
    facts.pixelFormat = reader->mDecoder->pix_fmt;
    DescribePictures(stream, reader->mDecoder->pix_fmt, facts);
    // Read again only where the stream's word may have replaced the demuxer's reading of it. Of
    // descriptions that name different matrices the demuxer keeps the last's, so the pictures'
    // own word is then told apart from the atoms' (OpenRunDecoder), and the first's describes
    // the movie.
    reader->mSampleMatrices = ReadSampleMatrices(header.Get(), uint32_t(stream.id));
    const bool isMixed = !reader->mSampleMatrices.empty();
    facts.matricesDiffer = isMixed;
    if (isMixed || !reader->IsStreamsWord(stream.codecpar->color_space)) {
        reader->mTaggedMatrix = ReadTaggedMatrix(header.Get(), uint32_t(stream.id));
    }
    facts.matrix = isMixed && Pixwell::NamedYuvMatrix(reader->mTaggedMatrix)
                       ? reader->mTaggedMatrix
                       : reader->MatrixOfTag(stream.codecpar->color_space, reader->mTaggedMatrix);
    reader->mTurn = ReadTurn(stream);
    TurnDescription(reader->mTurn, facts);
    // Each run of pictures has a decoder of its own.
    avcodec_free_context(&reader->mDecoder);
    return reader;
}

bool FrameReader::IsStreamsWord(int32_t named) const
{
    // The DNxHD decoder names BT.709 of every picture, which its stream does not say.
    return Pixwell::NamedYuvMatrix(named).has_value() &&
           !(mCodec && mCodec->id == AV_CODEC_ID_DNXHD);
}

int32_t FrameReader::MatrixOfTag(int32_t named, int32_t tagged) const
{
    return IsStreamsWord(named) || !Pixwell::NamedYuvMatrix(tagged) ? named : tagged;
}

int32_t FrameReader::MatrixOf(int32_t named) const
{
    // The pictures of descriptions that name different matrices took their own as they came.
    return mSampleMatrices.empty() ? MatrixOfTag(named, mTaggedMatrix) : named;
}

void FrameReader::TakeOwnMatrix(AVFrame& picture, int32_t packet) const
{
    if (mSampleMatrices.empty()) {
        return;
    }
    const auto tagged = mSampleMatrices.find(uint64_t(mPackets[size_t(packet)].position));
    picture.colorspace = AVColorSpace(MatrixOfTag(
        picture.colorspace, tagged != mSampleMatrices.end() ? tagged->second : mTaggedMatrix));
}

std::vector<uint8_t> FrameReader::ReadFirstSample() const
{
    // Read from an input of its own, so that linear play reads on undisturbed.
    const InputPtr input = mStream >= 0 ? OpenLocalInput(mPath, mFollowReferences) : nullptr;
    AVPacket* packet = av_packet_alloc();
    std::vector<uint8_t> sample;
    while (packet && input && av_read_frame(input.get(), packet) >= 0) {
        const bool isVideo = packet->stream_index == mStream;
        if (isVideo) {
            sample.assign(packet->data, packet->data + packet->size);
        }
        av_packet_unref(packet);
        if (isVideo) {
            break;
        }
    }
    av_packet_free(&packet);
    return sample;
}

FrameReader::~FrameReader()
{
    {
        const std::lock_guard queue(mQueueLock);
        mStopping = true;
    }
    mAheadWake.notify_one();
    if (mAhead.joinable()) {
        mAhead.join();
    }
    ForgetReady();
    av_frame_free(&mDelivered);
    av_frame_free(&mHeld);
    av_packet_free(&mPacket);
    av_frame_free(&mFrame);
    avcodec_free_context(&mDecoder);
}

void FrameReader::ListPackets(ParsedHeaderOnce& header)
{
    AVFormatContext& input = *mInput;
    const AVCodecParameters& parameters = *input.streams[mStream]->codecpar;
    mDescriptions = {{parameters.extradata, parameters.extradata + parameters.extradata_size}};
    int32_t description = 0;
    int32_t palette = -1;
    std::vector<PacketFacts> facts;
    std::vector<int64_t> durations;
    bool hasShown = false;
    bool isReordered = false;
    int64_t lastShown = 0;
    int64_t decodedEnd = 0;
    std::vector<std::optional<FrameNumber>> frameNumbers;
    AVPacket* packet = av_packet_alloc();
    bool isCutShort = false;
    while (packet && av_read_frame(&input, packet) >= 0) {
        if (packet->stream_index == mStream) {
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
            mPackets.push_back({.position = packet->pos,
                                .dts = packet->dts,
                                .pts = time,
                                .description = description,
                                .palette = palette});
            mDisposable.push_back(
                IsDisposablePacket(parameters.codec_id, mDescriptions[size_t(description)],
                                   {packet->data, size_t(std::max(packet->size, 0))}));
            if (parameters.codec_id == AV_CODEC_ID_H264) {
                frameNumbers.push_back(
                    ReadFrameNumber(parameters.codec_id, mDescriptions[size_t(description)],
                                    {packet->data, size_t(std::max(packet->size, 0))}));
            }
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
    if (parameters.codec_id == AV_CODEC_ID_H264) {
        mBelied = CheckFrameNumbers(mDisposable, frameNumbers);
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
    if (edit && hasShown && edit->second > lastShown) {
        mShownEnd = std::min(mShownEnd, edit->second);
    }
    mTimesShared = isReordered && AreTimesShared(facts, frameNumbers);
    if (mTimesShared) {
        for (size_t at = 0; at < facts.size(); ++at) {
            facts[at].pts = facts[at].dts;
            mPackets[at].pts = mPackets[at].dts;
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
    // The end that the track declares is no held picture's where the file ends before it.
    // The demuxer counts what the edit shows from where the edit begins, which may lie inside a
    // picture that it hides, and shifts its times so that the first picture shown begins at 0.
    int64_t held = HeldPictureEnd(*input.streams[mStream], isReordered);
    if (held != AV_NOPTS_VALUE && edit && edit->first <= 0 && held >= INT64_MIN - edit->first) {
        held += edit->first;
    }
    if (held != AV_NOPTS_VALUE && !isCutShort) {
        mShownEnd = std::max(mShownEnd, held);
    }
    mTimesInDecodeOrder = !isReordered;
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
    const auto [starts, end] = ShownTimes();
    if (std::adjacent_find(starts.begin(), starts.end(), std::greater_equal<>()) != starts.end() ||
        starts.empty() || end <= starts.back()) {
        return ChooseFrameRate(input, stream, {}, 0, &header);
    }
    return ChooseFrameRate(input, stream, starts, end, &header);
}

std::pair<std::vector<int64_t>, int64_t> FrameReader::ShownTimes(int64_t frame) const
{
    std::vector<int64_t> starts;
    for (const int32_t place : mOrder.GetShown()) {
        starts.push_back(mPackets[size_t(mOrder.GetPacket(place))].pts);
    }
    // The one before may be jittered or held: a frame of the rate is the last's where it is known.
    int64_t end = mShownEnd;
    if (starts.size() >= 2 && end <= starts.back()) {
        end = starts.back() + (frame > 0 ? frame : starts.back() - starts[starts.size() - 2]);
    }
    return {std::move(starts), end};
}

void FrameReader::CountFrames(const AVFormatContext& input, AVRational rate)
{
    const AVStream& stream = *input.streams[mStream];
    if (!CountsFramesAtRate(input, stream, mPath) || rate.num <= 0 || rate.den <= 0) {
        return;
    }
    const int64_t frame = av_rescale_q(1, {rate.den, rate.num}, stream.time_base);
    auto [starts, end] = ShownTimes(frame);
    mFrames = ShownFrames(std::move(starts), end,
                          {{stream.time_base.num, stream.time_base.den},
                           {uint32_t(rate.num), uint32_t(rate.den), FindSoundPriming(input)}});
}

const AVFrame* FrameReader::DecodePlace(int32_t place, bool mayStart)
{
    mBackwards = mLastTarget >= 0 && place < mLastTarget;
    mLastTarget = place;
    mKept.SetBackwards(mBackwards);
    if (place == mPicturePlace && mPictureGood) {
        return mFrame;
    }
    if (const AVFrame* kept = mKept.Find(place)) {
        return kept;
    }
    int32_t start = ChooseStart(mOrder.FindStart(place));
    if (start < 0) {
        return nullptr;
    }
    // Decoding on is cheaper than a new run when the run has passed the start already, or
    // nearly reached it.
    const bool readsOn =
        !mRunEnded &&
        (mPicks ? IsPickAhead(place)
                : mNextPlace <= place &&
                      (start <= mLastRead || mOrder.GetPlace(start) <= mNextPlace + kStartCost));
    if (!readsOn && !mayStart) {
        return nullptr;
    }
    if (!readsOn) {
        HarvestWanted();
    }
    Outcome outcome = Outcome::Missing;
    bool damageSeen = false;
    if (readsOn) {
        outcome = DecodeUntil(place);
        if (outcome == Outcome::Delivered) {
            return mFrame;
        }
        damageSeen = outcome == Outcome::Damaged;
        EndRun();
    }
    // A further try starts at the start before: the picture may lean on pictures that its own
    // start leaves out, or the decoder may give nothing for it there. When the decoder's times
    // still contradict counting, the last try starts at the first packet; where they contradict
    // it even there, the picture is not given.
    for (int attempt = 0; start >= 0 && attempt < 3; ++attempt) {
        // Where each picture is a key frame of its own, the pictures that the client asks for
        // next are decoded beside this one, each on a thread of the decoder; not where the
        // decoder's own order decides, which only linear play from a known start shows.
        const bool picks =
            attempt == 0 && mOrder.IsAllStarts() && mWantedKnown && !InDecoderOrder();
        const std::optional<Outcome> tried = TryStart(start, place, damageSeen, picks);
        if (!tried) {
            return nullptr;
        }
        if (*tried == Outcome::Delivered) {
            return mFrame;
        }
        EndRun();
        if (attempt == 0) {
            // In the decoder's order the run may have come to know a later start.
            const int32_t known = ChooseStart(mOrder.FindStart(place));
            start = known > start ? known : ChooseStart(mOrder.FindEarlierStart(start));
        } else {
            start = *tried == Outcome::InDoubt && start > 0 ? 0 : -1;
        }
    }
    return nullptr;
}

bool FrameReader::KeepsPassed() const
{
    // Where the client announces its frames, only those are kept while play goes forwards: in
    // sorted play with gaps the others would fill the budget for nothing. Backwards, the next
    // picks lie among those passed, and the client announces few of them: the frames decoded
    // ahead reach past the last that it announced. Where it announces none, as one frame at a
    // time or for the request that goes out before the others wait behind it, the pictures
    // nearest to the one asked for are kept.
    return !mWantedKnown || mWantedPlaces.empty() || mBackwards;
}

int32_t FrameReader::ChooseRunEnd(int32_t start, int32_t place) const
{
    // What a run gives the decoder past the last picture that it is to bring is decoded for
    // nothing: on frame threads as many packets as the decoder has threads, all decoded before
    // it is flushed. A run that the next pick leaves stops after the last announced frame that
    // it reaches; one that may read on to the next pick goes on, as does one that knows nothing
    // of the picks to come but that they lie ahead. In the decoder's own order only linear play
    // places the pictures, and the run goes on.
    if (InDecoderOrder()) {
        return -1;
    }
    const auto reaches = [&](int32_t wanted) {
        const int32_t from = ChooseStart(mOrder.FindStart(wanted));
        return wanted > place && from >= start &&
               (from == start || mOrder.GetPlace(from) <= place + kStartCost);
    };
    bool isLeft = mBackwards && !mWantedKnown;
    if (mWantedKnown) {
        // The picks before this one in the list were decoded ahead already; those kept take no
        // run.
        const auto own = std::ranges::find(mWantedPlaces, place);
        for (auto next = own == mWantedPlaces.end() ? mWantedPlaces.begin() : std::next(own);
             next != mWantedPlaces.end(); ++next) {
            if (*next != place && !mKept.Find(*next)) {
                isLeft = !reaches(*next);
                break;
            }
        }
    }
    if (!isLeft) {
        return -1;
    }
    int32_t furthest = place;
    for (const int32_t wanted : mWantedPlaces) {
        if (reaches(wanted)) {
            furthest = std::max(furthest, wanted);
        }
    }
    int32_t last = start;
    for (int32_t at = mOrder.GetPlace(start); at <= furthest; ++at) {
        last = std::max(last, mOrder.GetPacket(at));
    }
    return last + 1 < int32_t(mPackets.size()) ? last + 1 : -1;
}

void FrameReader::HarvestWanted()
{
    // Before the run is left for another: the announced frames that it reaches by reading on
    // would cost a run of their own later, from their start.
    if (mRunEnded || mPicks || !mWantedKnown) {
        return;
    }
    int32_t furthest = -1;
    for (const int32_t place : mWantedPlaces) {
        const int32_t start = mOrder.FindStart(place);
        if (place >= mNextPlace && place > furthest && start >= 0 && !mKept.Find(place) &&
            (start <= mLastRead || mOrder.GetPlace(start) <= mNextPlace + kStartCost)) {
            furthest = place;
        }
    }
    if (furthest >= 0 && DecodeUntil(furthest) == Outcome::Delivered) {
        mKept.Keep(furthest, *mFrame, furthest);
    }
}

bool FrameReader::OpenRunDecoder(const StoredPacket& first, RunKind kind)
{
    avcodec_free_context(&mDecoder);
    mDecoderSpoilt = false;
    const AVCodecParameters& parameters = *mInput->streams[mStream]->codecpar;
    mDecoder = avcodec_alloc_context3(mCodec);
    if (!mDecoder || avcodec_parameters_to_context(mDecoder, &parameters) < 0) {
        avcodec_free_context(&mDecoder);
        return false;
    }
    // The description of the packets that the run begins with, whatever the stream's first.
    const std::vector<uint8_t>& extradata = mDescriptions[size_t(first.description)];
    av_freep(&mDecoder->extradata);
    mDecoder->extradata_size = 0;
    if (!extradata.empty()) {
        mDecoder->extradata =
            static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!mDecoder->extradata) {
            avcodec_free_context(&mDecoder);
            return false;
        }
        std::ranges::copy(extradata, mDecoder->extradata);
        mDecoder->extradata_size = int(extradata.size());
    }
    mDecoder->has_b_frames = mReorderDepth;
    if (!mSampleMatrices.empty()) {
        // The pictures then name a matrix only where their stream does, not where the demuxer
        // read one 'colr' atom of several.
        mDecoder->colorspace = AVCOL_SPC_UNSPECIFIED;
    }
    // As many threads as there are processors: the server decodes one picture at a time.
    mDecoder->thread_count = kind.oneThread ? 1 : 0;
    mDecoder->opaque = &mTrouble;
    mDecoderOneThread = kind.oneThread;
    mGivenDescription = first.description;
    if (avcodec_open2(mDecoder, mCodec, nullptr) < 0) {
        avcodec_free_context(&mDecoder);
        return false;
    }
    return true;
}

bool FrameReader::StartRun(int32_t start, RunKind kind)
{
    EndRun();
    const StoredPacket& first = mPackets[size_t(start)];
    // The decoder is flushed and goes on, wherever the start lies: a new one started its threads
    // and pools again, a shuffle through one GOP made hundreds of threads, and the pictures kept
    // from the last one held its pools' memory beside the new one's. One that was told of damage,
    // or that decodes another sample description than the start's, is made afresh: not every
    // decoder takes a new description with a packet.
    const bool reuses = mDecoder && !mDecoderSpoilt && mDecoderOneThread == kind.oneThread &&
                        mGivenDescription == first.description;
    if (reuses) {
        avcodec_flush_buffers(mDecoder);
    } else if (!OpenRunDecoder(first, kind)) {
        return false;
    }
    // Before the decoder's threads read it.
    mTrouble.Begin(mCleanStart == start ? mCleanThrough : -1, &mDisposable);
    mDecoder->reordered_opaque = -1;
    mRunStart = start;
    mPicks = kind.picks;
    mFeed.assign(1, start);
    mFed = 0;
    mOut = 0;
    mOneThread = kind.oneThread;
    mStopBefore = kind.stopBefore;
    mFirstRefused = -1;
    mFirstFlagged = -1;
    mMarkedDisposable.clear();
    mNextPlace = mOrder.GetPlace(start);
    mNextHiddenPlace = mNextPlace;
    mGivenPalette = -1;
    mRunEnded = false;

    // The demuxer is put at the start or before it; where it cannot say where it is, it reads
    // again from the beginning.
    for (const bool seeks : {true, false}) {
        if (seeks) {
            mNextRead = -1;
            if (av_seek_frame(mInput.get(), mStream, first.dts,
                              AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
                continue;
            }
        } else {
            mInput = OpenLocalInput(mPath, mFollowReferences);
            if (!mInput) {
                return false;
            }
            mNextRead = 0;
        }
        int32_t index = -1;
        if (ReadPacket(*mPacket, index) && index <= start) {
            mHasPeeked = true;
            mPeekedIndex = index;
            return true;
        }
        av_packet_unref(mPacket);
    }
    EndRun();
    return false;
}

void FrameReader::EndRun()
{
    // The decoder stays for the next run; one that refused a packet, marked a picture or told of
    // trouble does not.
    mDecoderSpoilt = mDecoderSpoilt || mRefused || mFirstFlagged >= 0 ||
                     !mMarkedDisposable.empty() || mTrouble.HasAny();
    if (mPacket) {
        av_packet_unref(mPacket);
    }
    mHasPeeked = false;
    mRunEnded = true;
    mPicks = false;
    mFeed.clear();
    mFed = 0;
    mOut = 0;
    mDraining = false;
    mRefused = false;
    mFirstRefused = -1;
    mMarkedDisposable.clear();
    mRefusedPackets.clear();
    mAwaited.clear();
    mLastGiven = -1;
    mRunStart = -1;
    mLastRead = -1;
    mPicturePlace = -1;
    mPictureGood = false;
}

bool FrameReader::ReadPacket(AVPacket& packet, int32_t& index)
{
    int read = 0;
    while ((read = av_read_frame(mInput.get(), &packet)) >= 0 && packet.stream_index != mStream) {
        av_packet_unref(&packet);
    }
    if (read < 0) {
        return false;
    }
    // Packets are known by their place in the file and their decode time: the next in the list,
    // or, after a seek, any of them.
    const auto isListed = [&](int32_t at) {
        return at >= 0 && size_t(at) < mPackets.size() &&
               mPackets[size_t(at)].position == packet.pos &&
               mPackets[size_t(at)].dts == packet.dts;
    };
    index = mNextRead;
    if (!isListed(index)) {
        const auto found = std::ranges::find_if(mPackets, [&](const StoredPacket& stored) {
            return stored.position == packet.pos && stored.dts == packet.dts;
        });
        index = found == mPackets.end() ? -1 : int32_t(found - mPackets.begin());
    }
    if (index < 0) {
        av_packet_unref(&packet);
        return false;
    }
    mNextRead = index + 1;
    mLastRead = index;
    return true;
}

int32_t FrameReader::ReadRunPacket()
{
    int32_t index = -1;
    if (mHasPeeked) {
        mHasPeeked = false;
        return mPeekedIndex;
    }
    return ReadPacket(*mPacket, index) ? index : -1;
}

bool FrameReader::SendNext()
{
    for (;;) {
        int32_t index = mPicks ? ReadPickPacket() : ReadRunPacket();
        if (index < 0 || (mStopBefore >= 0 && index >= mStopBefore)) {
            // The end of the stream, a packet that the list does not know, or where the run is to
            // stop: the decoder gives what it holds, and the run ends.
            av_packet_unref(mPacket);
            mDraining = true;
            return avcodec_send_packet(mDecoder, nullptr) >= 0;
        }
        if (!mPicks && !mOrder.IsGiven(mRunStart, index)) {
            av_packet_unref(mPacket);
            continue;
        }
        // The run decides which picture is hidden, and what the decoder learns with the packet.
        mPacket->flags &= ~AV_PKT_FLAG_DISCARD;
        av_packet_free_side_data(mPacket);
        const StoredPacket& stored = mPackets[size_t(index)];
        if (stored.description != mGivenDescription) {
            const std::vector<uint8_t>& extradata = mDescriptions[size_t(stored.description)];
            if (uint8_t* data =
                    av_packet_new_side_data(mPacket, AV_PKT_DATA_NEW_EXTRADATA, extradata.size())) {
                std::ranges::copy(extradata, data);
            }
            mGivenDescription = stored.description;
        }
        if (stored.palette >= 0 && stored.palette != mGivenPalette) {
            const std::vector<uint8_t>& palette = mPalettes[size_t(stored.palette)];
            if (uint8_t* data =
                    av_packet_new_side_data(mPacket, AV_PKT_DATA_PALETTE, palette.size())) {
                std::ranges::copy(palette, data);
            }
            mGivenPalette = stored.palette;
        }
        mLastGiven = index;
        if (mTimesShared) {
            mPacket->pts = mPacket->dts;
        } else if (mTimesFromFile) {
            mPacket->pts = stored.pts;
        }
        if (mTimesInDecodeOrder) {
            mAwaited.emplace(stored.pts, index);
        }
        // Whatever the decoder tells while it decodes the packet, on any of its threads, names it.
        mDecoder->reordered_opaque = index;
        const int sent = avcodec_send_packet(mDecoder, mPacket);
        av_packet_unref(mPacket);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            Refuse(index);
        }
        return true;
    }
}

int32_t FrameReader::ChooseStart(int32_t start) const
{
    while (InDecoderOrder() && start > 0 && !mKnownStarts.contains(start)) {
        start = mOrder.FindEarlierStart(start);
    }
    return start;
}

} // namespace LobrinServer
