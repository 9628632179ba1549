// What a decoder tells of damage through libav's log, on whichever of its threads it finds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace LobrinServer {

/// What a run's decoder tells of trouble, on any of its threads, as it decodes a packet: the first
/// such packet in decode order, of those after the packets that the start is known to decode
/// cleanly. Told through the log, which is written as the trouble is found; -1 for none.
class DecoderTrouble
{
public:
    /// Has the log tell every decoder's DecoderTrouble, the one that its `opaque` points to; the
    /// lines go on to the log's usual printer. Once for the process.
    static void Listen();

    void Begin(int32_t cleanThrough);
    /// `line` is the log's format, a text of the decoder's own that stays where it is.
    void Note(int64_t packet, const char* line);
    int32_t GetFirst() const { return mFirst.load(); }
    /// The lines told in this run, which came with no damage on one thread, are no trouble for
    /// the rest of the movie: some streams make the decoder complain at every picture, such as
    /// of a truncated SEI message, and each such picture would otherwise be decoded again on one
    /// thread from its start. Lines of concealment are always trouble.
    void TakeAsHarmless();

private:
    std::atomic<int32_t> mCleanThrough = -1;
    std::atomic<int32_t> mFirst = -1;
    /// The decoder's threads tell at once; few lines are ever told.
    std::mutex mLinesLock;
    std::vector<const char*> mTold;
    std::vector<const char*> mHarmless;
};

} // namespace LobrinServer
