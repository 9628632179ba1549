/*
 * Turns reads at arbitrary positions into what the importer's kind of access permits. Read first
 * moves with Seek, which for sequential audio may rewind and then reads and discards up to the
 * start, and then fetches the block with ReadOn. The position is shared by these steps and moves
 * on after a successful read.
 */
#include "host/driver/AudioStream.h"

#include "host/driver/ImportError.h"

#include <algorithm>
#include <fmt/core.h>
#include <utility>

namespace Solvane {
namespace {

constexpr int64_t kDiscardedAtOnce = 65536;

} // namespace

AudioStream::AudioStream(const Movie& movie) : mMovie(movie)
{
    if (!movie.GetInfo().hasAudio || movie.GetInfo().audioChannels < 1) {
        throw ImportError(movie.GetName(),
                          "cannot read the audio: there is no audio that can be served",
                          ImportResult::NoStreams);
    }
}

AudioBlock AudioStream::Read(int64_t start, uint32_t count)
{
    Seek(start);
    return ReadOn(count);
}

void AudioStream::Seek(int64_t start)
{
    const AudioAccess access = mMovie.GetInfo().audioAccess;
    if (access == AudioAccess::Random) {
        mPosition = start;
        return;
    }
    if (start < mPosition) {
        // For the other sequential kind, the read at 0 is what rewinds.
        if (access == AudioAccess::SeparateSequential) {
            AudioRecord record{};
            Check(mMovie.Send(Selector::ResetSequentialAudio, record), mMovie.GetName(),
                  "cannot rewind the audio");
        }
        mPosition = 0;
    }
    // From 0 to 150000 this discards blocks of 65536, 65536 and 18928 samples, so memory use stays
    // bounded however far the start is.
    while (mPosition < start) {
        ReadOn(uint32_t(std::min(start - mPosition, kDiscardedAtOnce)));
    }
}

AudioBlock AudioStream::ReadOn(uint32_t count)
{
    AudioBlock block(size_t(mMovie.GetInfo().audioChannels), std::vector<float>(count));
    std::vector<float*> buffers;
    for (std::vector<float>& channel : block) {
        buffers.push_back(channel.data());
    }
    // After a failure nobody knows where a sequential reader stands.
    const int64_t start = std::exchange(mPosition, INT64_MAX);
    const bool separate = mMovie.GetInfo().audioAccess == AudioAccess::SeparateSequential;
    AudioRecord record{start, count, buffers.data()};
    Check(mMovie.Send(separate ? Selector::GetSequentialAudio : Selector::ImportAudio, record),
          mMovie.GetName(), fmt::format("cannot read the audio at sample {}", start));
    mPosition = start + count;
    return block;
}

} // namespace Solvane
