// solvane audio MOVIE [--stream N] [--start S] [--count K] -o OUT.wav
#include "host/driver/AudioStream.h"
#include "host/driver/ImportError.h"
#include "host/output/Progress.h"
#include "host/output/WavWriter.h"
#include "host/solvane/Commands.h"

#include <algorithm>
#include <cmath>
#include <fmt/core.h>

namespace Solvane {
namespace {

// Counted for each channel. It bounds the memory used, however long the stream is: a full stereo
// block interleaves into 65536 * 2 * 4 = 524288 bytes.
constexpr int64_t kSamplesAtOnce = 65536;

/// Only the streams before it can say whether a stream exists: asked about one that does not, the
/// importer may describe its last one instead.
void CheckStreamExists(const Plugin& plugin, const std::string& path, int32_t stream)
{
    // For stream 2 this opens streams 0 and 1 in turn, and both must say that more follow. Stream
    // 0 needs no such answer.
    for (int32_t before = 0; before < stream; ++before) {
        if (!Movie(plugin, path, before).HasMoreStreams()) {
            throw ImportError(path, fmt::format("there is no audio stream {}", stream),
                              ImportResult::NoMoreStreams);
        }
    }
}

class AudioCommand final : public Command
{
public:
    void Declare(Arguments& arguments) override
    {
        arguments.Movie(mMovie);
        arguments.Optional("--stream", mStream, "The audio stream, counted from 0");
        arguments.Optional("--start", mStart, "The first sample (default: 0)");
        arguments.Optional("--count", mCount, "At most this many samples (default: up to the end)");
        arguments.Output(mOutput, "The WAV file, or -");
    }

    void Run(const Plugin& plugin) override
    {
        CheckStreamExists(plugin, mMovie, mStream);
        const Movie movie(plugin, mMovie, mStream);
        AudioStream audio(movie);
        const FileInfoRecord& info = movie.GetInfo();
        const int64_t length = info.audioDuration;
        // A start equal to the length passes and gives a WAV with a header and no samples. A
        // larger one would make the count below negative.
        if (mStart > length) {
            throw ImportError(mMovie,
                              fmt::format("there is no sample {} among its {}", mStart, length),
                              ImportResult::IndexPastEnd);
        }
        // Taking the smaller of the two avoids adding start and count, which could overflow with
        // the default count. Starting at 90000 of 100000 samples, it leaves 10000.
        const int64_t count = std::min(mCount, length - mStart);

        // Opened only after the stream and the start have been checked, so a request that cannot
        // be met does not touch the output.
        OutputFile file(mOutput, mMovie);
        file.Write(MakeWavHeader({uint16_t(info.audioChannels),
                                  uint32_t(std::llround(info.audioSampleRate)), uint64_t(count)}));
        Progress progress("samples", count);
        for (int64_t done = 0; done < count; done += kSamplesAtOnce) {
            // The last block takes what is left: a count of 150000 is read as 65536, 65536 and
            // 18928, which together match the header.
            const auto now = uint32_t(std::min(kSamplesAtOnce, count - done));
            WriteWavSamples(audio.Read(mStart + done, now), file);
            progress.Advance(now);
        }
        // Reached only when every block is written. If a read throws, the file at the output path
        // stays as it was.
        file.Commit();
    }

private:
    std::string mMovie;
    int32_t mStream = 0;
    int64_t mStart = 0;
    // Stands for "up to the end", as Run cuts it down to the samples that remain.
    int64_t mCount = INT64_MAX;
    std::string mOutput;
};

} // namespace

std::unique_ptr<Command> MakeAudioCommand()
{
    return std::make_unique<AudioCommand>();
}

} // namespace Solvane
