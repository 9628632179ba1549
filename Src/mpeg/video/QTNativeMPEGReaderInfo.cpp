// What the long-GOP reader takes on, and how it describes it.
#include "Src/mpeg/video/QTNativeMPEGReader.h"

#include "Src/mpeg/video/DecodeTestRecord.h"
#include "Src/mpeg/video/StreamDescription.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/ColourTag.h"
#include "platform/container/atoms/ColourAtom.h"
#include "platform/container/tracks/MpegHeaders.h"
#include "platform/core/Trace.h"
#include "platform/pixels/FramePacker.h"

#include <array>

namespace {

bool Is422Codec(FourCC codec)
{
    return IsOneOf(codec, "xd59", "xd5a", "xd5b", "xd5c", "xd5d", "xd5e", "xd5f");
}

bool IsInterlaced420Codec(FourCC codec)
{
    return IsOneOf(codec, "xdv2", "xdv3", "xdvb", "xdvc", "hdv2", "hdv3");
}

bool IsProgressive420Codec(FourCC codec)
{
    return IsOneOf(codec, "xdv1", "xdv4", "xdv5", "xdv6", "xdv7", "xdv8", "xdv9", "xdva", "xdvd",
                   "xdve", "xdvf", "hdv1", "hdv4", "hdv5", "hdv6", "hdv7", "hdv8", "hdv9", "hdva",
                   "m2v1");
}

bool IsLongGopCodec(FourCC codec)
{
    return Is422Codec(codec) || IsInterlaced420Codec(codec) || IsProgressive420Codec(codec);
}

/// Of a sequence that is not progressive, a picture's headers without its whole picture coding
/// extension are cut short: they cannot tell its fields.
bool IsCutShort(const QT::MpegHeaders& headers)
{
    return !headers.isProgressiveSequence && !headers.hasPictureCodingExtension;
}

/// progressive_frame is what a decoder flags each picture by, as ffmpeg's does; a progressive
/// sequence has progressive frames only. Nothing where the headers are cut short.
std::optional<FieldOrder> FieldsOf(const QT::MpegHeaders& headers)
{
    if (IsCutShort(headers)) {
        return std::nullopt;
    }
    if (headers.isProgressiveSequence || headers.isProgressiveFrame) {
        return FieldOrder::Progressive;
    }
    return headers.isTopFieldFirst ? FieldOrder::UpperFirst : FieldOrder::LowerFirst;
}

/// As a decoder of the stream converts its pictures, and as the movie client does: by the matrix
/// that the sequence describes, else the one the description's 'colr' names, else by the height;
/// of the two that layouts name, the nearest. A sequence of standard definition that describes
/// its colour as "unspecified" is taken at its word, over the 'colr' atom, as the decoder takes it.
Pixwell::YuvMatrix ChooseLayoutMatrix(const QT::IQTTrackRef& track,
                                      const std::optional<QT::MpegHeaders>& headers)
{
    const int32_t height =
        headers && headers->hasSequenceHeader ? headers->Height() : track->GetHeight(0);
    const int32_t named =
        headers && headers->NamesMatrixOverContainer(Pixwell::IsHighDefinition(height))
            ? headers->colourMatrix
            : ReadTaggedMatrix(track);
    return Pixwell::NearestLayoutMatrix(Pixwell::ChooseYuvMatrix(named, height));
}

} // namespace

bool QTNativeMPEGReader::IsSupportedTrack(const QT::IQTTrackRef& track)
{
    return IsLongGopCodec(track->GetCodecType(0)) &&
           (!track->NeedsMPEGStructureCheck() || track->PassesMPEGStructureCheck());
}

bool QTNativeMPEGReader::CanDecodeNatively(const QT::IQTTrackRef&, FourCC codec) const
{
    return IsLongGopCodec(codec);
}

FieldOrder QTNativeMPEGReader::GetFieldOrder(bool& known) const
{
    // A description that states its fields ('fiel') tells them as the stream was coded, whatever
    // the codec code suggests, as the movie client reads them too; the code tells them only
    // where the description does not.
    bool isStated = false;
    const FieldOrder stated = QTNativeReader::GetFieldOrder(isStated);
    known = true;
    if (isStated && stated != FieldOrder::Unknown) {
        return stated;
    }
    // Else the first pictures tell their fields and order, as the decoder flags them and as the
    // movie client tells them: progressive pictures are progressive whatever the code; the code
    // tells only where the headers cannot be read.
    if (mFirstPicturesFields) {
        return *mFirstPicturesFields;
    }
    return IsInterlaced420Codec(mCodec) || IsOneOf(mCodec, "xd5b", "xd5c")
               ? FieldOrder::UpperFirst
               : FieldOrder::Progressive;
}

void QTNativeMPEGReader::GetPixelFormats(const QT::IQTTrackRef& track,
                                         std::vector<SvPixelFormat>& formats)
{
    using enum SvPixelFormat;
    const FourCC codec = track->GetCodecType(0);
    // Fixed by the codec's chroma and the pictures' matrix: the decoder takes its chroma format
    // from these codes, and hosts convert each code by the matrix it names. Of 4:2:0, the
    // layout follows the pictures, whose chroma rows belong to their fields only where they were
    // coded as fields: the codec code and the description's 'fiel' may say otherwise ('m2v1' of a
    // camera's interlaced pictures; fields stated over progressive ones), and a host that takes
    // the wrong layout converts the chroma across the fields, or by fields where there are none.
    // 4:2:2 keeps its layout, whose rows of chroma are each row's own; its first pictures tell
    // the field order that no description states.
    mFormatsShortOfMemory = false;
    const std::optional<QT::MpegHeaders> headers =
        IsLongGopCodec(codec) ? ReadFirstPictureHeaders() : std::nullopt;
    mFirstPicturesFields = headers ? FieldsOf(*headers) : std::nullopt;
    const std::optional<bool> interlaced =
        mFirstPicturesFields ? std::optional(*mFirstPicturesFields != FieldOrder::Progressive)
                             : std::nullopt;
    const bool is601 = ChooseLayoutMatrix(track, headers) == Pixwell::YuvMatrix::BT601;
    const bool inFields = interlaced.value_or(IsInterlaced420Codec(codec));
    // The stream's own chroma, which the compressed frames keep.
    const SvPixelFormat coded = Is422Codec(codec) ? YUYV_422_8u_709
                                : inFields        ? YUV_420_Interlaced_Planar_8u_709
                                                  : YUV_420_Planar_8u_709;
    // No layout of BT.601 keeps the fields of 4:2:0: such pictures are packed in 4:2:2, their
    // chroma brought to every row field by field, as ffmpeg converts them.
    const SvPixelFormat pictures = !IsLongGopCodec(codec) ? BGRA_4444_8u
                                   : Is422Codec(codec) || (inFields && is601)
                                       ? (is601 ? YUYV_422_8u_601 : YUYV_422_8u_709)
                                   : inFields ? YUV_420_Interlaced_Planar_8u_709
                                   : is601    ? YUV_420_Planar_8u_601
                                              : YUV_420_Planar_8u_709;
    formats.insert(formats.end(), {pictures, MPEGStreamDescription});
    mCompressedFormat = GetCompressedFormat(coded);
    if (IsLongGopCodec(codec)) {
        formats.push_back(mCompressedFormat);
    }
}

std::optional<QT::MpegHeaders> QTNativeMPEGReader::ReadFirstPictureHeaders()
{
    // The first stored frame leads its GOP with the sequence header and its extensions. The
    // headers lie within their first bytes, as the parser looks for them.
    constexpr size_t kHeaderBytes = 4096;
    if (mSampleTable.empty()) {
        return std::nullopt;
    }
    std::array<uint8_t, kHeaderBytes> bytes{};
    const auto readHeaders = [&](const QT::SampleEntry& sample) -> std::optional<QT::MpegHeaders> {
        const size_t size = std::min<size_t>(sample.size, bytes.size());
        const ImportResult read = ReadBytesNow(sample.offset, std::span(bytes).first(size));
        // Short of memory the pictures tell nothing of the movie, which is not described without
        // them (GetVideoInfo answers so).
        mFormatsShortOfMemory = mFormatsShortOfMemory || read == ImportResult::OutOfMemory;
        if (read != ImportResult::Ok) {
            return std::nullopt;
        }
        return QT::ParseMpegHeaders(QT::Bytes(bytes.data(), size));
    };
    std::optional<QT::MpegHeaders> headers = readHeaders(mSampleTable.front());
    // A first sample cut short within its picture's coding extension tells the sequence, but not
    // the fields: the next pictures' extensions do, as they follow the same sequence. Where none
    // of the first few does, the description or the codec tells them.
    constexpr size_t kPicturesAsked = 8;
    for (size_t at = 1; headers && IsCutShort(*headers) && !mFormatsShortOfMemory &&
                        at < std::min(mSampleTable.size(), kPicturesAsked);
         ++at) {
        const std::optional<QT::MpegHeaders> next = readHeaders(mSampleTable[at]);
        if (next && next->hasPictureCodingExtension) {
            headers->isFieldPicture = next->isFieldPicture;
            headers->isTopFieldFirst = next->isTopFieldFirst;
            headers->isProgressiveFrame = next->isProgressiveFrame;
            headers->hasPictureCodingExtension = true;
        }
    }
    return headers;
}

ImportResult QTNativeMPEGReader::GetVideoInfo(const FileAccessRecord& access, FileInfoRecord& info,
                                              bool, NativeInfoFlags& flags)
{
    const ImportResult result = QTNativeReader::GetVideoInfo(access, info, true, flags);
    if ((result != ImportResult::Ok && result != ImportResult::MoreStreams) || !info.hasVideo) {
        return result;
    }
    SetOrigin(info);
    if (flags.videoFallback) {
        return result;
    }
    if (mFormatsShortOfMemory) {
        return ImportResult::OutOfMemory;
    }
    // Of a movie that is still being written, the last second is not offered yet.
    if (flags.hasVideoInfo && flags.nativeTimingPreferred && info.videoDuration > info.timeScale) {
        info.videoDuration -= info.timeScale;
    }
    const std::optional<bool> passed = PassesDecodeTest(access.path);
    if (!passed) {
        return ImportResult::OutOfMemory;
    }
    flags.videoFallback = !*passed;
    return result;
}

/// The frames before the origin, and those after the edit's end, are decoded for the sake of the
/// others, but do not count. Track units are counted in frames of the rate to the nearest, as a
/// time scale that cannot state the rate rounds the frames' times.
void QTNativeMPEGReader::SetOrigin(FileInfoRecord& info)
{
    const uint64_t perFrame = uint64_t{mTrackScale} * mSampleDuration;
    if (mHasNoRate || perFrame == 0) {
        return;
    }
    const auto toFrames = [&](uint64_t units) {
        return int64_t((static_cast<unsigned __int128>(units) * mTimeScale + perFrame / 2) /
                       perFrame);
    };
    if (mVideoTrack->HasMediaStartOffset()) {
        const int64_t origin = toFrames(mVideoTrack->GetMediaStartTime());
        mState->origin = uint32_t(origin);
        info.videoDuration =
            int32_t(std::max<int64_t>(info.videoDuration - origin * mSampleDuration, 0));
    }
    const int64_t shownFrames =
        toFrames(uint64_t(std::max<int64_t>(mVideoTrack->GetDuration(), 0)));
    info.videoDuration =
        int32_t(std::min<int64_t>(info.videoDuration, shownFrames * mSampleDuration));
}

std::optional<bool> QTNativeMPEGReader::PassesDecodeTest(const std::u16string& mediaPath)
{
    static vodurav::debug::TraceSite trace("Tovaline", 6);
    const auto media = CachedMedia::Identify(mSuites.mediaAccelerator, mediaPath);
    if (const std::optional<bool> recorded = media ? ReadDecodeTestRecord(*media) : std::nullopt) {
        trace.Write("{}", *recorded ? "Decode test recorded as passed: using native video decoding."
                                    : "Native decode test recorded as failed: using Quicktime.");
        return *recorded;
    }

    const FrameFormat format{mWidth, mHeight, mPixelFormats.front()};
    const ImportResult decoded =
        GetSourceVideo({.formats = &format, .formatCount = 1}, kDecodeOnly);
    if (decoded == ImportResult::OutOfMemory) {
        trace.Write("Decode test short of memory: not recorded.");
        return std::nullopt;
    }
    const bool passed = decoded == ImportResult::Ok;
    trace.Write("{}", passed ? "Decode test passed: using native video decoding."
                             : "Native decode test failed: using Quicktime.");
    if (media) {
        WriteDecodeTestRecord(*media, passed);
    }
    return passed;
}
