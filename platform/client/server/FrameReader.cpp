// Opening a movie's picture track for the movie server: the stream that it shows, the decoder
// that tells what its pictures will be, their colour tags and turn, and what the reader gives
// the client of the track's first sample.
#include "platform/client/server/FrameReader.h"

#include "platform/client/server/FirstPictureFields.h"

#include "platform/abi/FourCC.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/ShownStreams.h"
#include "platform/codec/DNxHD.h"
#include "platform/pixels/FramePacker.h"
#include "platform/pixels/Libav.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace LobrinServer {
namespace {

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

/// The codes of IMX, MPEG-2 of intra frames alone at standard definition.
bool IsImxCode(FourCC code)
{
    constexpr FourCC kCodes[] = {MakeFourCC("mx3n"), MakeFourCC("mx4n"), MakeFourCC("mx5n"),
                                 MakeFourCC("mx3p"), MakeFourCC("mx4p"), MakeFourCC("mx5p"),
                                 MakeFourCC("AVmp")};
    return std::ranges::find(kCodes, code) != std::end(kCodes);
}

LobrinProtocol::FieldOrder ToFieldOrder(std::optional<Varnel::DNxHDScan> scan)
{
    using LobrinProtocol::FieldOrder;
    if (!scan) {
        return FieldOrder::Unknown;
    }
    switch (*scan) {
    case Varnel::DNxHDScan::Progressive:
        return FieldOrder::Progressive;
    case Varnel::DNxHDScan::UpperFirst:
        return FieldOrder::UpperFirst;
    case Varnel::DNxHDScan::LowerFirst:
        return FieldOrder::LowerFirst;
    }
    return FieldOrder::Unknown;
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
    // A picture held or slowed by an edit, or a gap between edits, would be shown as other
    // pictures: the host is told that the pictures cannot be served here rather than be shown
    // others, and without sound that the movie has nothing to serve, as where the pictures'
    // times are not known.
    if (HasMisplayedEdit(header.GetDescriptions(), uint32_t(stream.id))) {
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
    // A movie whose sample table holds one picture has no rate, but it is a movie still.
    facts.isMovieFrame = isStill && HasSampleTable(input) ? 1 : 0;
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
    // TIFF's first picture tells what the pixel format does not of its alpha.
    const std::vector<uint8_t> first = stream.codecpar->codec_id == AV_CODEC_ID_TIFF
                                           ? reader->ReadFirstSample()
                                           : std::vector<uint8_t>();
    DescribePictures(stream, reader->mDecoder->pix_fmt, &header, facts, first,
                     reader->mPicturesCarryAlpha);
    // Where no 'fiel' atom tells the fields, DNxHD's frame header does, as the native reader reads.
    if (facts.fieldOrder == LobrinProtocol::FieldOrder::Unknown &&
        stream.codecpar->codec_id == AV_CODEC_ID_DNXHD) {
        facts.fieldOrder = ToFieldOrder(Varnel::ReadDNxHDScan(reader->ReadFirstSample()));
    }
    // Read again only where the stream's word may have replaced the demuxer's reading of it. Of
    // descriptions that name different matrices the demuxer keeps the last's, so the pictures'
    // own word is then told apart from the atoms' (OpenRunDecoder), and the first's describes
    // the movie.
    const ParsedHeader* described = header.GetDescriptions();
    const AVCodecID codecId = stream.codecpar->codec_id;
    const std::vector<uint8_t> sample =
        codecId == AV_CODEC_ID_MPEG4 || codecId == AV_CODEC_ID_MPEG2VIDEO
            ? reader->ReadFirstSample()
            : std::vector<uint8_t>();
    // A sequence that describes its colour names the matrix of its pictures, "unspecified" too
    // of standard definition (IMX at any height), whatever the 'colr' atoms say: the decoder
    // takes its word, and the native road does.
    const bool describesItsColour = DescribesItsColour(
        codecId, sample, !IsImxCode(facts.codecTag) && Pixwell::IsHighDefinition(facts.height));
    if (!describesItsColour) {
        reader->mSampleMatrices = ReadSampleMatrices(described, uint32_t(stream.id));
    }
    const bool isMixed = !reader->mSampleMatrices.empty();
    facts.matricesDiffer = isMixed;
    if (!describesItsColour &&
        (isMixed || !reader->IsStreamsWord(Libav::StoredCode(stream.codecpar->color_space)))) {
        reader->mTaggedMatrix = ReadTaggedMatrix(described, uint32_t(stream.id));
    }
    if (IsImxCode(facts.codecTag) && !Pixwell::NamedYuvMatrix(reader->mTaggedMatrix)) {
        // Standard definition whatever its height (PAL's 608 rows hold the lines above the
        // picture): BT.601 where nothing names a matrix, as the native road offers it by the code.
        reader->mTaggedMatrix = AVCOL_SPC_BT470BG;
    }
    facts.matrix = isMixed && Pixwell::NamedYuvMatrix(reader->mTaggedMatrix)
                       ? reader->mTaggedMatrix
                       : reader->MatrixOfTag(Libav::StoredCode(stream.codecpar->color_space),
                                             reader->mTaggedMatrix);
    reader->mTurn = ReadTurn(stream);
    TurnDescription(reader->mTurn, facts);
    reader->DescribeFirstPictureFields(stream, sample, facts);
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

void FrameReader::DescribeFirstPictureFields(const AVStream& stream,
                                             std::span<const uint8_t> sample,
                                             LobrinProtocol::MovieFacts& facts) const
{
    // Of MPEG-2 and MPEG-4 video the headers of the first stored picture tell what the decoder
    // flags it by, so that the client need not decode it to open the movie.
    const AVCodecID codec = stream.codecpar->codec_id;
    if (codec != AV_CODEC_ID_MPEG4 && codec != AV_CODEC_ID_MPEG2VIDEO) {
        return;
    }
    const std::span<const uint8_t> extradata(stream.codecpar->extradata,
                                             size_t(std::max(stream.codecpar->extradata_size, 0)));
    const std::optional<PictureFields> fields = ReadFirstPictureFields(codec, extradata, sample);
    // Progressive pictures are told so where the movie states no fields, as the decoder flags
    // them and as the native road tells them: MPEG-2 by its first picture, MPEG-4 video where
    // every video object layer of the stream, in its descriptions and its samples, is progressive
    // (a stream may turn interlaced part way).
    const bool isProgressive =
        codec == AV_CODEC_ID_MPEG2VIDEO ? fields && !fields->interlaced : mMpeg4Progressive;
    if (isProgressive && facts.fieldOrder == LobrinProtocol::FieldOrder::Unknown) {
        facts.fieldOrder = LobrinProtocol::FieldOrder::Progressive;
    }
    if (!fields) {
        return;
    }
    // IMX's 'fiel' atom tells the fields of the picture of 486 or 576 rows that it shows, in
    // which 525-line writers state the lower stored first; its pictures are coded (and decoded)
    // with the lines above the picture, an even count of them, in the order that their picture
    // coding extension says, as the decoder flags them and as the native road tells them.
    if (IsImxCode(facts.codecTag) && fields->interlaced) {
        facts.fieldOrder = fields->topFieldFirst ? LobrinProtocol::FieldOrder::UpperFirst
                                                 : LobrinProtocol::FieldOrder::LowerFirst;
    }
    // As the picture's layout is flagged when it is delivered.
    const bool inRows = fields->interlaced && WeavesFlaggedFields() && !mTurn.SwapsSides();
    using LobrinProtocol::FieldOrder;
    facts.firstPictureFields = !inRows                 ? FieldOrder::Progressive
                               : fields->topFieldFirst ? FieldOrder::UpperFirst
                                                       : FieldOrder::LowerFirst;
}

bool FrameReader::WeavesFlaggedFields() const
{
    return !(mCodec && mCodec->id == AV_CODEC_ID_HEVC);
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
    picture.colorspace =
        AVColorSpace(MatrixOfTag(Libav::StoredCode(picture.colorspace),
                                 tagged != mSampleMatrices.end() ? tagged->second : mTaggedMatrix));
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

} // namespace LobrinServer
