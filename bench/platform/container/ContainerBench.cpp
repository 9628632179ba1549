/*
 * Times opening a movie with a very long sample table against ffprobe listing its streams. A short
 * encoded clip is loaded, its video samples are repeated up to the wanted count, and the result is
 * written once before the race.
 */
#include "bench/support/Compare.h"
#include "platform/container/Atomwise.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

using namespace Testing;

COMPARISON("Open a movie of 90,000 samples and read its table", "ffprobe", 1.0)
{
    constexpr size_t kSamples = 90000;
    const ScratchFolder folder;
    TestMovie source = LoadMovie(MakeMovie(folder / "short.mov", {32, 32, 25}, "-c:v libx264"));
    TestTrack& video = source.tracks[0];
    video.edits.clear();
    // The index trails the growing end, so the clip's samples repeat in order. At least one sample
    // must be there to start from.
    for (size_t index = 0; video.samples.size() < kSamples; ++index)
        video.samples.push_back(TestSample(video.samples[index]));
    const auto path = WriteMovie(folder / "long.mov", source);

    const auto ours = [&] {
        QT::IQTMovieRef movie;
        QT::SampleTable table;
        QT::MakeParser()->OpenMovie(path.u16string(), movie);
        movie->GetTrack(0)->GetSampleTable(true, false, table);
        // A table cut short would make our side look fast, so the count is checked each round.
        if (table.size() != kSamples)
            throw std::runtime_error("samples are missing");
    };
    return Bench::Race(ours, [&] {
        ToolOutput({"ffprobe", "-v", "error", "-show_streams", path});
    });
}
