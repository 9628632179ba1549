// How much memory long-GOP play keeps in use. Each of its parts has a bound of its own: the frames
// that the host's read-ahead asked for and has not collected yet, the pictures that GOP decodes
// hold, the decoders' anchors, what a GOP brings along unasked. But each part meets its bound at
// its own moment, and the longer play goes on, the nearer their sum comes to the sum of the
// bounds: the peak grew with the length of play.
//
// Play meets its real need as it starts, when the read-ahead asks for its whole window at once and
// every decoder takes a GOP. So the most memory in large blocks that the process had in use while
// decodes ran ahead of the host through the first pictures of a movie is the top for the rest of
// play, less the room of the picture to come, and a decode that runs ahead waits before its next
// picture while more is in use: the host collects what is ready, and memory comes back. The top is
// the same for a long play as for a short one, and so is the peak.
//
// Nothing that the host waits for waits here. A decode goes on at once when the host waits for one
// of its frames, or for one whose decode waits for a decoder (a waiting decode holds its own), when
// it is synchronous or cancelled, or when it has waited long enough, so that a host that asks
// ahead and collects nothing is not held up for ever.
#include "Src/mpeg/video/MPEGDecodeRequest.h"

#include "platform/core/RecycledMemory.h"
#include "platform/core/Trace.h"
#include "platform/framework/PixelFormats.h"
#include "platform/mediatypes/FrameLayout.h"

#include <algorithm>

using vodurav::utility::RecycledMemory;

namespace {

/// Those of a movie through which the top is measured: a few GOPs beyond the read-ahead's first
/// window.
constexpr int64_t kPicturesMeasured = 96;
/// All waits of one decode together.
constexpr std::chrono::milliseconds kLongestWaitForRoom{100};
/// How often a waiting decode looks whether the host has come to wait.
constexpr std::chrono::microseconds kWaitStep{1000};

/// Of the whole process, as its memory is one: a movie that starts while another plays measures
/// both.
std::atomic<size_t> gTopBytes = 0;

void RaiseTop(size_t bytes)
{
    size_t top = gTopBytes.load(std::memory_order_relaxed);
    while (top < bytes && !gTopBytes.compare_exchange_weak(top, bytes)) {}
}

} // namespace

bool MPEGDecodeRequest::IsUrgent() const
{
    if (mIsSynchronous || mIsCancelled) {
        return true;
    }
    const bool isDecoderAwaited = mState->decoders.CountWaiting() > 0;
    const std::lock_guard lock(mState->inFlightLock);
    return mState->IsHostWaitingFor(mInFlightFrames, isDecoderAwaited);
}

void MPEGDecodeRequest::WaitForRoom(int64_t storageIndex, std::vector<HeldPicture>& asked,
                                    std::chrono::steady_clock::duration& waited)
{
    if (mState->picturesMeasured.load(std::memory_order_relaxed) < kPicturesMeasured) {
        // What the host waits for is no share of running ahead.
        if (!IsUrgent()) {
            mState->picturesMeasured.fetch_add(1, std::memory_order_relaxed);
            RaiseTop(RecycledMemory::GetLargeBytesInUse());
        }
        return;
    }
    // The picture to come, with its host frame, fits under the top beside those in use.
    const auto layout = zelmediatypes::GetFrameLayout(TV::SDKToBEPixelFormat(mFormat.pixelFormat),
                                                      mFormat.width, mFormat.height);
    const size_t room = 2 * (layout ? layout->size : 0);
    const size_t top = gTopBytes.load(std::memory_order_relaxed);
    const size_t most = top - std::min(top, room);
    size_t inUse = RecycledMemory::GetLargeBytesInUse();
    bool isHeldUp = false;
    while (inUse > most && waited < kLongestWaitForRoom) {
        if (IsUrgent()) {
            // Held up here, it kept the host waiting: play needs more now than as it started,
            // as when another movie has come to play beside it.
            if (isHeldUp) {
                RaiseTop(inUse + room);
            }
            return;
        }
        if (!isHeldUp) {
            static vodurav::debug::TraceSite trace(kTraceChannel, 7);
            trace.Write("Waiting for room before storage frame {}", storageIndex);
            // The host may have looked for them before they were decoded, and now waits only for
            // the cache: held back, they would be waited for until this gave up.
            CacheAsked(std::exchange(asked, {}));
        }
        isHeldUp = true;
        const auto start = std::chrono::steady_clock::now();
        if (RecycledMemory::WaitForLargeBytesAtMost(most, kWaitStep)) {
            return;
        }
        waited += std::chrono::steady_clock::now() - start;
        inUse = RecycledMemory::GetLargeBytesInUse();
    }
}
