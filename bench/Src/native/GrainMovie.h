// Movies of distinct frames under moving grain for the jobs that play them through the host,
// and ffmpeg's commands that decode them beside it.
#pragma once

#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace Testing {

constexpr int kDistinctFrames = 200;
constexpr char kGrain[] = "-vf format=yuv422p10le,noise=alls=12:allf=t+u ";

/// ffmpeg's words for "this many threads", for decoding and for the filters after it.
struct Threads
{
    std::vector<std::string> input;
    std::string output;
};
const Threads kAllCores{{}, ""};
const Threads kOneThread{{"-threads", "1"}, "-threads 1 -filter_threads 1 "};

inline std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

/// ffmpeg decoding `path` on those threads and through `options` into nothing.
inline std::vector<std::string> FfmpegDecodes(const std::string& path, const Threads& threads,
                                              const std::string& options)
{
    std::vector<std::string> command{"ffmpeg", "-loglevel", "error", "-nostdin"};
    command.insert(command.end(), threads.input.begin(), threads.input.end());
    command.insert(command.end(), {"-i", path});
    for (std::string& word : Words(threads.output + options + " -f null"))
        command.push_back(std::move(word));
    command.push_back("-");
    return command;
}

/// `distinct` frames, 200 unless said otherwise, repeated without encoding them again to the
/// length of the job. Grain comes first, unless the encoding brings filters of its own.
class GrainMovie
{
public:
    GrainMovie(const std::string& encoding, int frames, int distinct = kDistinctFrames,
               int width = 1920, int height = 1080)
    {
        const bool filtered = encoding.starts_with("-vf ");
        distinct = std::min(frames, distinct);
        const auto clip = MakeMovie(mFolder / "clip.mov", {width, height, distinct},
                                    (filtered ? "" : kGrain) + encoding);
        if (frames == distinct) {
            std::filesystem::rename(clip, Path());
            return;
        }
        const int loops = (frames + distinct - 1) / distinct - 1;
        Ffmpeg({"-stream_loop", std::to_string(loops), "-i", clip},
               "-c copy -frames:v " + std::to_string(frames), {Path()});
    }

    std::string Path() const { return mFolder / "movie.mov"; }
    std::filesystem::path Folder() const { return mFolder / ""; }

    std::vector<std::string> PlayCommand(bool synchronous = false) const
    {
        std::vector<std::string> command{
            BinFolder() / "solvane", "--no-fallback", "frames", Path(), "-o", "/dev/null"};
        if (synchronous)
            command.push_back("--sync");
        return command;
    }

    /// The frames of the pick, in its order, through the movie client where the native road
    /// does not take the movie.
    std::vector<std::string> PickCommand(const std::string& pick) const
    {
        return {BinFolder() / "solvane", "frames", Path(), "--pick", pick, "-o", "/dev/null"};
    }

private:
    ScratchFolder mFolder;
};

} // namespace Testing
