/*
 * Talks to an asynchronous importer through the entry function and the private pointer that the
 * movie's importer hands over at construction. Frame numbers become times through the movie before
 * they are sent. GetFrame asks once and checks what comes back; WaitForFrame repeats it as frames
 * arrive in the shared cache, until a deadline. Close goes out on destruction with the same pair.
 */
#include "host/driver/AsyncImporter.h"

#include "host/driver/ImportError.h"
#include "host/suites/FrameCache.h"
#include "platform/frames/OwnedSvPix.h"

namespace Solvane {

AsyncImporter::AsyncImporter(const Movie& movie) : mMovie(movie)
{
    AsyncImporterRecord record{};
    // When this throws, the destructor does not run, so Close is not sent through an entry that
    // was never set.
    Check(movie.SendAsFirst(Selector::CreateAsyncImporter, record), movie.GetName(),
          "cannot start reading frames");
    mEntry = record.entry;
    mImporter = record.importer;
}

AsyncImporter::~AsyncImporter()
{
    mEntry(AsyncSelector::Close, mImporter);
}

ImportResult AsyncImporter::InitiateRead(int32_t frame, const FrameFormat& format) const
{
    return SendRead(AsyncSelector::InitiateRead, frame, format);
}

ImportResult AsyncImporter::CancelRead(int32_t frame, const FrameFormat& format) const
{
    return SendRead(AsyncSelector::CancelRead, frame, format);
}

ImportResult AsyncImporter::Flush() const
{
    return mEntry(AsyncSelector::Flush, mImporter);
}

ImportResult AsyncImporter::SendRead(AsyncSelector selector, int32_t frame,
                                     const FrameFormat& format) const
{
    AsyncReadRecord record{
        .importer = mImporter,
        .request = {.frameTime = mMovie.GetFrameTime(frame), .formats = &format, .formatCount = 1}};
    return mEntry(selector, &record);
}

ImportResult AsyncImporter::GetFrame(int32_t frame, const FrameFormat& format,
                                     TV::VideoFrameRef& picture) const
{
    // The importer accepts only lists that allow its full size, so a draft size needs the second
    // entry.
    const FrameFormat formats[] = {format, {0, 0, format.pixelFormat}};
    // A width of 0 leaves the size open and is no draft. For a 1920x1080 movie, 960x540 is a draft
    // and sends both formats; 1920x1080 sends just the first.
    const bool isDraft = format.width != 0 && (format.width != mMovie.GetInfo().width ||
                                               format.height != mMovie.GetInfo().height);

    QB::OwnedSvPix pix;
    SourceVideoRecord record{.privateData = mImporter,
                             .frameTime = mMovie.GetFrameTime(frame),
                             .formats = formats,
                             .formatCount = isDraft ? 2 : 1,
                             .outFrame = pix.Receive()};
    const ImportResult result = mEntry(AsyncSelector::GetFrame, &record);
    if (result != ImportResult::Ok) {
        return result;
    }
    const TV::VideoFrameRef found = QB::GetVideoFrameFromSvPix(pix.Get());
    const SvRect wanted{0, 0, format.width, format.height};
    // The second format lets the importer answer a draft request at another size. Such a frame
    // counts as "not yet", so WaitForFrame goes on waiting for the wanted one.
    if (!found ||
        (isDraft && !IsPassThroughFormat(format.pixelFormat) && found->GetBounds() != wanted)) {
        return ImportResult::Unsupported;
    }
    picture = found;
    return ImportResult::Ok;
}

TV::VideoFrameRef AsyncImporter::WaitForFrame(int32_t frame, const FrameFormat& format,
                                              std::chrono::milliseconds patience) const
{
    using Clock = std::chrono::steady_clock;
    const FrameCache& cache = FrameCache::Instance();
    const Clock::time_point deadline = Clock::now() + patience;

    TV::VideoFrameRef picture;
    // Read before GetFrame asks, here and in the loop: a frame that arrives between the question
    // and the wait then still differs from this count. Other results than Unsupported end the loop
    // at once.
    uint64_t arrivals = cache.GetArrivalCount();
    while (GetFrame(frame, format, picture) == ImportResult::Unsupported &&
           Clock::now() < deadline && cache.WaitForArrival(arrivals, deadline)) {
        arrivals = cache.GetArrivalCount();
    }
    return picture;
}

std::optional<int32_t> AsyncImporter::AliasFrame(int32_t frame, PlayMode mode, double rate) const
{
    AliasFrameRecord record{.importer = mImporter,
                            .frameTime = mMovie.GetFrameTime(frame),
                            .playMode = mode,
                            .playRate = rate};
    // The time of frame 1 serves as the length of a frame, which takes evenly spaced frames from
    // time 0.
    const SvTime frameDuration = mMovie.GetFrameTime(1);
    if (mEntry(AsyncSelector::AliasFrame, &record) != ImportResult::Ok || frameDuration == 0) {
        return std::nullopt;
    }
    return int32_t(record.frameTime / frameDuration);
}

} // namespace Solvane
