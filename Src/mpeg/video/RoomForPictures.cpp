// How much memory long-GOP play keeps in use. Each of its parts has a bound of its own: the frames
// that the host's read-ahead asked for and has not collected yet, the pictures that GOP decodes
// hold, the decoders' anchors, what a GOP brings along unasked. But each part meets its bound at
// its own moment, and the longer play goes on, the nearer their sum comes to the sum of the
// bounds: the peak grew with the length of play.
//
// What play needs follows from the track and the host: the frames that the read-ahead asks for at
// once, a GOP beyond them that a decode brings along, for each decoder a picture in the making and
// one on its way to the host, and the compressed GOP that each decoder works on; besides, the
// pictures that decodes brought along unasked, which are the cache's rather than play's: a host
// that jumps about may never ask for them. Counted only once the host had passed them over, they
// held decodes that run ahead to their wait whenever it jumped. What play has counts in a tally of
// the track's own: the pictures and GOPs that its decodes made, wherever they went, until the host
// collects them (from then on the host answers for them, and may keep them in its cache as long as
// it likes), and the anchors that the decoders remember, collected or not. Another movie or the
// host's own frames change nothing here. A decode that runs ahead waits before its next picture
// while play has more than it needs, less that picture's room: the host collects what is ready, and
// memory comes back.
//
// Play meets that need as it starts when the read-ahead asks for its whole window at once and
// every decoder takes a GOP. From then on, decodes that run ahead leave room for a picture more of
// each decoder, so that the pictures that the host waits for, which never wait, keep play below
// its start, and the recycler gives back the blocks that only the start had in use: a long play
// peaks where a short one does. Where the start stays below the need (short GOPs, which bring
// little along; few processors, where the host mostly waits), a long play meets more moments when
// decodes run ahead, and peaks higher, though never much beyond the need.
//
// Nothing that the host waits for waits here. A decode goes on at once when the host waits for one
// of its frames, or for one whose decode waits for a decoder (a waiting decode holds its own), when
// it is synchronous or cancelled, or when it has waited long enough, so that a host that asks
// ahead and collects nothing is not held up for ever.
#include "Src/mpeg/video/MPEGDecodeRequest.h"

#include "platform/core/Trace.h"
#include "platform/framework/PixelFormats.h"
#include "platform/mediatypes/FrameLayout.h"

#include <algorithm>

namespace {

/// Those of a track that its start makes: a few GOPs beyond the read-ahead's first window.
constexpr int64_t kPicturesOfTheStart = 96;
/// All waits of one decode together.
constexpr std::chrono::milliseconds kLongestWaitForRoom{100};
/// How often a waiting decode looks whether the host has come to wait.
constexpr std::chrono::microseconds kWaitStep{1000};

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
    const bool isStarting =
        mState->picturesMade.fetch_add(1, std::memory_order_relaxed) < kPicturesOfTheStart;
    const auto layout = zelmediatypes::GetFrameLayout(TV::SDKToBEPixelFormat(mFormat.pixelFormat),
                                                      mFormat.width, mFormat.height);
    const size_t picture = layout ? layout->size : 0;
    const size_t decoders = mState->decoders.GetMostDecoders();
    const vodurav::utility::MemoryTally& tally = *mState->memory;
    size_t unasked = 0;
    {
        const size_t mostAlive = GetMostUnaskedAlive(tally.GetBytes(), picture);
        const std::lock_guard lock(mState->inFlightLock);
        unasked = mState->unaskedFrames.Count(mostAlive);
    }
    const size_t pictures = size_t(mState->mostLiveRequests.load()) + mState->longestChain.load() +
                            2 * decoders + unasked;
    const size_t need = pictures * picture + decoders * mState->gopBlockSize.load();
    // The picture to come, with its host frame; the anchors, which the tally may have let go of.
    const size_t room =
        (2 + (isStarting ? 0 : decoders)) * picture + mState->decoders.CountAnchors() * picture;
    const size_t most = need - std::min(need, room);
    bool isHeldUp = false;
    while (tally.GetBytes() > most && waited < kLongestWaitForRoom) {
        if (IsUrgent()) {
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
        if (tally.WaitForAtMost(most, kWaitStep)) {
            return;
        }
        waited += std::chrono::steady_clock::now() - start;
    }
}
