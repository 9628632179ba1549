/*
 * Works out how many frames a movie has and in which pixel formats and sizes they come, and reads
 * them. ChooseFrameFormat settles one FrameFormat from the lists of formats and sizes, and a read
 * takes such a format together with a frame number, which is turned into a time for the plug-in.
 * TryReadFrame hands a failure back as a result; ReadFrame gives that result to Check, with the
 * frame number in the message.
 */
#include "host/driver/ImportError.h"
#include "host/driver/Movie.h"
#include "platform/client/LobrinClient.h"
#include "platform/frames/OwnedSvPix.h"
#include "platform/mediatypes/FrameRate.h"

#include <algorithm>
#include <fmt/core.h>

namespace Solvane {

int32_t Movie::GetFrameCount() const
{
    if (!mInfo.hasVideo) {
        return 0;
    }
    // Must come before the division below, which a sampleDuration of zero would break.
    if (mInfo.isStill || mInfo.sampleDuration <= 0) {
        return 1;
    }
    // Rounds to the nearest whole frame: a duration of 100 with samples of 30 gives (100 + 15) /
    // 30 = 3, and 110 gives 4.
    const int64_t frames =
        (int64_t{mInfo.videoDuration} + mInfo.sampleDuration / 2) / mInfo.sampleDuration;
    return int32_t(std::max<int64_t>(frames, 0));
}

SvTime Movie::GetFrameTime(int32_t frame) const
{
    const auto rate =
        zelmediatypes::MakeFrameRate(uint32_t(mInfo.timeScale), uint32_t(mInfo.sampleDuration));
    SvTime time = 0;
    // A time too large for SvTime becomes the largest one instead of wrapping round.
    return __builtin_mul_overflow(rate, frame, &time) ? INT64_MAX : time;
}

std::vector<SvPixelFormat> Movie::GetPixelFormats() const
{
    std::vector<SvPixelFormat> formats;
    PixelFormatRecord record{.privateData = mInstance};
    // The next index is the number of formats found so far, and the first answer other than Ok
    // ends the list.
    while (mInfo.hasVideo &&
           mPlugin.SendIndexed(Selector::GetIndexedPixelFormat, int32_t(formats.size()), &record) ==
               ImportResult::Ok) {
        formats.push_back(SvPixelFormat{record.pixelFormat});
    }
    return formats;
}

std::vector<FrameFormat> Movie::GetFrameSizes(SvPixelFormat pixelFormat) const
{
    std::vector<FrameFormat> sizes{{mInfo.width, mInfo.height, pixelFormat}};
    FrameSizeRecord record{.pixelFormat = pixelFormat};
    ImportResult result = SendAsFirst(Selector::GetPreferredFrameSize, record);
    while (result == ImportResult::MoreFrameSizes) {
        // Index 0 stands for the movie's own size, already in the list, so its answer only tells
        // whether more follow. A size that comes with another answer than MoreFrameSizes is still
        // added, as the last: MoreFrameSizes for 0 and 1, then Ok for 2, gives three sizes.
        record = {.pixelFormat = pixelFormat, .sizeIndex = int32_t(sizes.size())};
        result = SendAsFirst(Selector::GetPreferredFrameSize, record);
        if (record.width <= 0 || record.height <= 0) {
            break;
        }
        sizes.push_back({record.width, record.height, pixelFormat});
    }
    return sizes;
}

FrameFormat Movie::ChooseFrameFormat(SvPixelFormat pixelFormat, int32_t draft) const
{
    if (mVideoRefused) {
        Check(ImportResult::BadCodec, mName, "cannot show the video");
    }
    const std::vector<SvPixelFormat> offered = GetPixelFormats();
    // Check has to throw here, because offered.front() below needs a list that is not empty.
    if (offered.empty()) {
        Check(ImportResult::NoStreams, mName, "cannot show the video",
              LobrinClient::IsServerAllowed() ? "there is no video that can be served"
                                              : ExplainWithoutClient(false));
    }
    if (pixelFormat == SvPixelFormat::Any) {
        pixelFormat = offered.front();
    }
    if (std::find(offered.begin(), offered.end(), pixelFormat) == offered.end()) {
        std::string cause =
            fmt::format("the format '{}' is not on offer, only", PixelFormatToText(pixelFormat));
        for (const SvPixelFormat format : offered) {
            cause += fmt::format(" '{}'", PixelFormatToText(format));
        }
        throw ImportError(mName, cause, ImportResult::Unsupported);
    }
    const std::vector<FrameFormat> sizes = GetFrameSizes(pixelFormat);
    // A negative draft turns into a huge size_t, so this refuses it as well.
    if (size_t(draft) >= sizes.size()) {
        throw ImportError(mName, fmt::format("there is no draft size {}", draft),
                          ImportResult::IndexPastEnd);
    }
    return sizes[size_t(draft)];
}

ImportResult Movie::TryReadFrame(int32_t frame, const FrameFormat& format,
                                 TV::VideoFrameRef& picture) const
{
    QB::OwnedSvPix pix;
    SourceVideoRecord record{.frameTime = GetFrameTime(frame),
                             .formats = &format,
                             .formatCount = 1,
                             .outFrame = pix.Receive()};
    const ImportResult result = Send(Selector::GetSourceVideo, record);
    if (result != ImportResult::Ok) {
        return result;
    }
    picture = QB::GetVideoFrameFromSvPix(pix.Get());
    // Ok from the plug-in is not enough: a missing or failed picture counts as DecodeFailed.
    return picture && !QB::IsFrameFailed(picture) ? ImportResult::Ok : ImportResult::DecodeFailed;
}

TV::VideoFrameRef Movie::ReadFrame(int32_t frame, const FrameFormat& format) const
{
    TV::VideoFrameRef picture;
    Check(TryReadFrame(frame, format, picture), mName, fmt::format("cannot read frame {}", frame));
    return picture;
}

} // namespace Solvane
