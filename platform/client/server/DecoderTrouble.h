// What a decoder tells of damage through libav's log, on whichever of its threads it finds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace LobrinServer {

/// What a run's decoder tells of trouble, on any of its threads, as it decodes a packet: the first
/// such packet in decode order that other pictures may be decoded from, and the disposable ones,
/// of those after the packets that the start is known to decode cleanly. Told through the log,
/// which is written as the trouble is found.
class DecoderTrouble
{
public:
    /// Has the log tell every decoder's DecoderTrouble, the one that its `opaque` points to; the
    /// lines go on to the log's usual printer. Once for the process.
    static void Listen();

    /// `disposable` says of each packet whether no other picture is decoded from its own; it
    /// stays as it is for the run.
    void Begin(int32_t cleanThrough, const std::vector<uint8_t>* disposable);
    /// `line` is the log's format, a text of the decoder's own that stays where it is.
    void Note(int64_t packet, const char* line);
    /// Whether any trouble was told in the run.
    bool HasAny() const;
    /// Whether the picture of the packet may lean on trouble: its own, or that of a packet before
    /// it that is not disposable.
    bool Reaches(int32_t packet) const;
    /// Whether the decoder found the packet's picture to differ from the hash that the stream
    /// gives for it (HEVC's decoded picture hash): a mark on the picture, as sure as a flag.
    bool HasWrongHash(int32_t packet) const;
    /// The lines told in this run, in which one thread refused and marked nothing, are no trouble
    /// for the rest of the movie: some streams make the decoder complain at every picture, such as
    /// of a truncated SEI message, and each such picture would otherwise be decoded again on one
    /// thread from its start. Lines of concealment are always trouble.
    void TakeAsHarmless();

private:
    std::atomic<int32_t> mCleanThrough = -1;
    std::atomic<int32_t> mFirst = -1;
    const std::vector<uint8_t>* mDisposable = nullptr;
    /// The decoder's threads tell at once; few lines are ever told, of few packets.
    mutable std::mutex mLinesLock;
    std::vector<int32_t> mDisposableTroubled;
    std::vector<int32_t> mWrongHashes;
    std::vector<const char*> mTold;
    std::vector<const char*> mHarmless;
};

} // namespace LobrinServer
