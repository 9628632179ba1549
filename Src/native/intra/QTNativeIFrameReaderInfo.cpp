// What the intra-frame reader adds to a movie's description, codec by codec.
#include "Src/frontend/DebugFlags.h"
#include "Src/native/AvidQTMetaHelper.h"
#include "Src/native/CodecDescription.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/ColourTag.h"
#include "Src/native/intra/QTNativeIFrameReader.h"
#include "platform/codec/DNxHD.h"
#include "platform/codec/HeaderInfo.h"
#include "platform/container/tracks/MpegHeaders.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FramePacker.h"

namespace {

constexpr int32_t kFullRasterWidth = 1920;
constexpr int32_t kThinRasterWidth = 1440;
constexpr int32_t kRasterHeight = 1080;

/// One past the last of the samples from `first` on whose first `headBytes` lie close enough
/// together in the file to be read in one read of at most `mostBytes`: each begins at or after
/// the one before it, at most `mostGap` bytes past the heads before it, and lies wholly within the
/// file's `fileSize` bytes. `first` alone where the next is not so; `first` itself where it does
/// not lie within the file, whose read is then refused as it would be alone.
size_t EndOfNearbyHeads(const QT::SampleTable& table, size_t first, uint32_t headBytes,
                        uint64_t mostBytes, uint64_t mostGap, uint64_t fileSize)
{
    const auto isInFile = [&](const QT::SampleEntry& entry) {
        return entry.offset <= fileSize && entry.size <= fileSize - entry.offset;
    };
    if (!isInFile(table[first])) {
        return first;
    }
    const uint64_t start = table[first].offset;
    uint64_t end = start + std::min(table[first].size, headBytes);
    size_t past = first + 1;
    for (; past < table.size(); ++past) {
        const QT::SampleEntry& entry = table[past];
        const uint64_t headEnd = entry.offset + std::min(entry.size, headBytes);
        if (!isInFile(entry) || entry.offset < table[past - 1].offset ||
            entry.offset - std::min(entry.offset, end) > mostGap || headEnd - start > mostBytes) {
            break;
        }
        end = std::max(end, headEnd);
    }
    return past;
}

} // namespace

bool QTNativeIFrameReader::IsSupportedTrack(const QT::IQTTrackRef& track)
{
    return IsIntraCodecEligible(track, track->GetCodecType(0));
}

bool QTNativeIFrameReader::CanDecodeNatively(const QT::IQTTrackRef& track, FourCC codec) const
{
    return IsIntraCodecEligible(track, codec);
}

void QTNativeIFrameReader::GetPixelFormats(const QT::IQTTrackRef& track,
                                           std::vector<SvPixelFormat>& formats)
{
    using enum SvPixelFormat;
    mFormatsShortOfMemory = false;
    const FourCC codec = track->GetCodecType(0);
    if (IsOneOf(codec, "jpeg")) {
        formats.push_back(VUYX_4444_8u);
    } else if (codec == kCodecRunLength) {
        formats.insert(formats.end(), {ARGB_4444_8u, PassThroughFormatOf(codec)});
    } else if (IsIMXCodec(codec)) {
        AddImxFormats(formats);
    } else if (IsAVCIntraCodec(codec)) {
        formats.insert(formats.end(), {V210_422_10u_709, CompressedAVCIntra});
    } else if (IsCineFormCodec(codec)) {
        formats.insert(formats.end(), {BGRA_4444_8u, PassThroughFormatOf(codec)});
    } else if (IsDNxHDCodec(codec) && AvidQTMetaHelper(track).GotAllData()) {
        AddDNxHDFormats(formats);
    } else if (!IsProResCodec(codec)) {
        formats.push_back(BGRA_4444_8u);
    } else if (DebugFlags::kEnableDirectProResDecode.IsOn()) {
        AddProResFormats(formats);
    }
}

void QTNativeIFrameReader::AddProResFormats(std::vector<SvPixelFormat>& formats)
{
    Sample first;
    mFormatsShortOfMemory = ReadFirstSample(first) == ImportResult::OutOfMemory;
    if (Varnel::FillProResHeaderInfo(mDepth == 32, first.bytes.data(), first.bytes.size(), formats,
                                     ReadTaggedMatrix(mVideoTrack))) {
        formats.push_back(PassThroughFormatOf(mCodec));
    }
}

void QTNativeIFrameReader::AddImxFormats(std::vector<SvPixelFormat>& formats)
{
    // As the decoder converts the pictures, and as the movie client does: by the matrix that the
    // sequence describes (even "unspecified", which the decoder takes over the container's word),
    // else the one the 'colr' atom names, else BT.601, for IMX is of standard definition whatever
    // its height; in the layout of the nearest.
    Sample first;
    mFormatsShortOfMemory = ReadFirstSample(first) == ImportResult::OutOfMemory;
    const std::optional<QT::MpegHeaders> headers =
        first.bytes.empty() ? std::nullopt : QT::ParseMpegHeaders(first.bytes);
    const int32_t named = headers && headers->NamesMatrixOverContainer(false)
                              ? headers->colourMatrix
                              : ReadTaggedMatrix(mVideoTrack);
    const Pixwell::YuvMatrix matrix =
        Pixwell::NamedYuvMatrix(named).value_or(Pixwell::YuvMatrix::BT601);
    mImxMatrix = int32_t(matrix);
    // The lines dropped above the picture are an even count: it keeps its fields' coded order.
    mImxLowerFirst = headers && !headers->isProgressiveSequence &&
                     headers->hasPictureCodingExtension && !headers->isProgressiveFrame &&
                     !headers->isTopFieldFirst;
    // A muxer may store the raster of the code's system (576 rows for a PAL code) over pictures
    // coded with fewer rows (512): the frame is the picture as coded, as the movie client and
    // ffmpeg give it, where it was refused as damaged. Pictures coded with more rows keep the
    // stored raster, the lines above the picture dropped.
    if (headers && headers->hasSequenceHeader && headers->Height() > 0 &&
        headers->Height() < mHeight && headers->Width() == mWidth) {
        mHeight = headers->Height();
    }
    formats.push_back(Pixwell::NearestLayoutMatrix(matrix) == Pixwell::YuvMatrix::BT709
                          ? SvPixelFormat::YUYV_422_8u_709
                          : SvPixelFormat::YUYV_422_8u_601);
}

void QTNativeIFrameReader::AddDNxHDFormats(std::vector<SvPixelFormat>& formats)
{
    const AvidQTMetaHelper metadata(mVideoTrack);
    const std::optional<QT::SampleEntry> first = FindFrameSample(0);
    bool compressed = false;
    mDNxHDAlpha = DNxHDAlpha::None;
    if (first && HasDNxHDExtraPlane(*first, metadata, mWidth, mHeight, compressed)) {
        mDNxHDAlpha = compressed ? DNxHDAlpha::Compressed : DNxHDAlpha::Uncompressed;
    }
    formats.insert(formats.end(),
                   {ChooseDNxHDFormat(metadata, mDNxHDAlpha, ReadTaggedMatrix(mVideoTrack),
                                      IsTaggedFullRange(mVideoTrack)),
                    PassThroughFormatOf(mCodec)});
}

ImportResult QTNativeIFrameReader::GetVideoInfo(const FileAccessRecord& access,
                                                FileInfoRecord& info, bool inDecodeOrder,
                                                NativeInfoFlags& flags)
{
    const ImportResult result = QTNativeReader::GetVideoInfo(access, info, inDecodeOrder, flags);
    if ((result != ImportResult::Ok && result != ImportResult::MoreStreams) || !info.hasVideo ||
        flags.videoFallback) {
        return result;
    }
    if (mFormatsShortOfMemory) {
        return ImportResult::OutOfMemory;
    }
    mVideoTrack->GetDescriptionExtensionData(0, mCodecHeader);
    ImportResult described = ImportResult::Ok;
    if (IsDNxHDCodec(mCodec)) {
        described = DescribeDNxHD(info, flags);
    } else if (IsCineFormCodec(mCodec)) {
        described = DescribeCineForm(info);
    } else if (IsOneOf(mCodec, "png ")) {
        described = DescribePng(info);
    }
    if (described != ImportResult::Ok) {
        return described;
    }
    info.supportsAsyncReads = 1;
    return result;
}

ImportResult QTNativeIFrameReader::DescribeDNxHD(FileInfoRecord& info, NativeInfoFlags& flags)
{
    if (mDNxHDAlpha == DNxHDAlpha::Compressed && DebugFlags::kSendDNxHDAlphaToClient.IsOn()) {
        flags.videoFallback = true;
    }
    const bool hasAlpha = mDNxHDAlpha != DNxHDAlpha::None;
    info.alpha = hasAlpha ? AlphaCode::Straight : AlphaCode::Opaque;
    info.depth = hasAlpha ? 32 : 24;
    // Where no 'fiel' atom tells the fields, the frame's header does: the metadata's count of
    // fields tells not which is shown first.
    bool isStated = false;
    QTNativeReader::GetFieldOrder(isStated);
    if (!isStated) {
        Sample first;
        if (ReadFirstSample(first) == ImportResult::OutOfMemory) {
            return ImportResult::OutOfMemory;
        }
        if (const std::optional<Varnel::DNxHDScan> scan =
                first.buffer ? Varnel::ReadDNxHDScan(first.bytes) : std::nullopt) {
            info.fieldOrder = *scan == Varnel::DNxHDScan::Progressive  ? FieldOrder::Progressive
                              : *scan == Varnel::DNxHDScan::UpperFirst ? FieldOrder::UpperFirst
                                                                       : FieldOrder::LowerFirst;
        }
    }

    // DNxHR takes any size, and at another height a width of 1440 is meant as it is.
    if (mWidth != kThinRasterWidth || mHeight != kRasterHeight) {
        return ImportResult::Ok;
    }
    info.width = mWidth = kFullRasterWidth;
    // The decoder does the stretching that such a ratio asks for.
    if (mPixelAspect == zelmediatypes::PixelAspectRatio{kFullRasterWidth, kThinRasterWidth}) {
        mPixelAspect = zelmediatypes::kPixelAspectRatio_Square;
        info.pixelAspectNumerator = info.pixelAspectDenominator = 1;
    }
    return ImportResult::Ok;
}

ImportResult QTNativeIFrameReader::DescribePng(FileInfoRecord& info)
{
    // The host knows alpha by a depth of 32 or 64, which movies state of PNG of RGBA of 8 bits
    // alone: one of grey with alpha, of 16 bits, or of a palette or a colour made transparent, is
    // stated as 24 or 8. Each picture has its own header, and an opaque one may come before
    // pictures with alpha, whose alpha would be lost were the first to tell: any picture that
    // carries alpha does, as on the movie client. Of each only its chunks' heads are read, which
    // lie in its first bytes but where a large chunk comes before its pixels.
    if (mDepth == 32 || mDepth == 64) {
        return ImportResult::Ok;
    }
    constexpr uint32_t kWindowBytes = 4096;
    // A read is a round trip to the reader's threads, which costs more than the bytes of a small
    // sample: the heads of samples that lie close together are read in one, reading at most a
    // window's bytes between two that no head needs, and the reads of several such runs are
    // queued together. A picture with alpha ends the search: what is read past it is bounded.
    constexpr uint64_t kMostRunBytes = 1 << 20;
    constexpr uint64_t kMostGap = kWindowBytes;
    constexpr size_t kMostRunsAtOnce = 32;
    const vodurav::threads::RecursiveMutex::ScopedLock lock(mLock);
    bool carriesAlpha = false;
    // A picture that could not be read for want of memory was not looked at: the movie is not
    // described as opaque for it. A run's read that could not be had leaves its samples to their
    // own reads, whose failure counts.
    bool isShortOfMemory = false;
    // Each run's samples end before the sample that its end names; its heads are read from the
    // offset of its read. A run without bytes leaves its samples to their own reads.
    std::vector<size_t> runEnds;
    std::vector<QT::SampleEntry> runReads;
    std::vector<Sample> runHeads;
    size_t run = 0;
    for (size_t index = 0; index < mSampleTable.size() && !carriesAlpha && !isShortOfMemory;
         ++index) {
        const QT::SampleEntry& entry = mSampleTable[index];
        if (run < runEnds.size() && index >= runEnds[run]) {
            ++run;
        }
        if (run >= runEnds.size()) {
            runEnds.clear();
            runReads.clear();
            // The file's size is looked up for each group of reads, as the reads of a sample
            // alone do; where it cannot be, each sample is left to its own reads.
            uint64_t fileSize = 0;
            if (KVL::Failed(KVL::File::SizeOnDisk(mSamplePath, fileSize))) {
                fileSize = 0;
            }
            uint64_t groupBytes = 0;
            for (size_t first = index; first < mSampleTable.size() &&
                                       runEnds.size() < kMostRunsAtOnce &&
                                       groupBytes < kMostRunBytes;) {
                const size_t past = EndOfNearbyHeads(mSampleTable, first, kWindowBytes,
                                                     kMostRunBytes, kMostGap, fileSize);
                if (past == first) {
                    runEnds.push_back(first + 1);
                    runReads.push_back({});
                    ++first;
                    continue;
                }
                const QT::SampleEntry& last = mSampleTable[past - 1];
                const uint64_t at = mSampleTable[first].offset;
                runReads.push_back(
                    {.offset = at,
                     .size = uint32_t(last.offset + std::min(last.size, kWindowBytes) - at)});
                runEnds.push_back(past);
                groupBytes += runReads.back().size;
                first = past;
            }
            runHeads.clear();
            runHeads.resize(runReads.size());
            ReadSampleStarts(runReads, runHeads);
            run = 0;
        }
        const Sample& nearby = runHeads[run];
        const uint64_t nearbyAt = runReads[run].offset;
        // A window of the sample's bytes, read afresh only where a chunk's head lies past it, or
        // past the heads read together.
        Sample window;
        uint64_t windowAt = 0;
        const auto read = [&](uint64_t at, size_t bytes) -> std::span<const uint8_t> {
            if (nearby.buffer) {
                const uint64_t from = entry.offset - nearbyAt + at;
                const uint64_t wanted = std::min<uint64_t>(bytes, entry.size - at);
                if (from + wanted <= nearby.bytes.size()) {
                    return nearby.bytes.subspan(size_t(from), size_t(wanted));
                }
            }
            if (!window.buffer || at < windowAt || at + bytes > windowAt + window.bytes.size()) {
                window = {};
                windowAt = at;
                const QT::SampleEntry rest{.offset = entry.offset + at,
                                           .size = uint32_t(entry.size - at)};
                if (const ImportResult read = ReadSampleStart(rest, kWindowBytes, window);
                    read != ImportResult::Ok) {
                    isShortOfMemory |= read == ImportResult::OutOfMemory;
                    return {};
                }
            }
            const size_t start = size_t(at - windowAt);
            return window.bytes.subspan(start, std::min(bytes, window.bytes.size() - start));
        };
        carriesAlpha = Varnel::FindPngAlpha(entry.size, read).value_or(false);
    }
    mFile.reset();
    if (isShortOfMemory) {
        return ImportResult::OutOfMemory;
    }
    if (carriesAlpha) {
        info.depth = 32;
        info.alpha = AlphaCode::Straight;
    }
    return ImportResult::Ok;
}

ImportResult QTNativeIFrameReader::DescribeCineForm(FileInfoRecord& info)
{
    mPixelFormats.clear();
    Sample first;
    if (ReadFirstSample(first) == ImportResult::OutOfMemory) {
        return ImportResult::OutOfMemory;
    }
    uint8_t fieldOrder = 0;
    bool success = true;
    if (first.buffer) {
        Varnel::FillCineformHeaderInfo(first.bytes.data(), first.bytes.size(), mPixelFormats,
                                       fieldOrder, success, ReadTaggedMatrix(mVideoTrack));
    }
    const bool hasAlpha =
        !mPixelFormats.empty() && TV::SDKToBEPixelFormat(mPixelFormats.front()).HasAlpha();
    info.alpha = hasAlpha ? AlphaCode::Straight : AlphaCode::Opaque;
    // The host knows alpha by the depth, which a movie may state as 24 of CineForm with alpha.
    if (hasAlpha) {
        info.depth = 32;
    }
    info.fieldOrder = FieldOrder{fieldOrder};
    return success ? ImportResult::Ok : ImportResult::BadHeader;
}

FieldOrder QTNativeIFrameReader::GetFieldOrder(bool& known) const
{
    const FieldOrder order = QTNativeReader::GetFieldOrder(known);
    if (IsIMXCodec(mCodec) && order == FieldOrder::UpperFirst && mImxLowerFirst) {
        return FieldOrder::LowerFirst;
    }
    if (known || mHeight != kRasterHeight || !IsDNxHDCodec(mCodec)) {
        return order;
    }
    const AvidQTMetaHelper metadata(mVideoTrack);
    known = metadata.GotAllData() && metadata.GetHasFields();
    return known ? FieldOrder::UpperFirst : order;
}
