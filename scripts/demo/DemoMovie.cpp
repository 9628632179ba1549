// Makes the movie that `scripts/run` shows with no arguments: ProRes pictures that move, stereo
// sound, a timecode track with a reel name, and a camera look in the keyed metadata.
#include "tests/support_movies/CameraLook.h"
#include "tests/support_movies/Ffmpeg.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo-movie OUT.mov\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    try {
        using namespace Testing;
        const Clip clip{.width = 640, .height = 360, .frames = 25};
        std::filesystem::path source = path;
        source += ".source.mov";
        TestMovie movie = LoadMovie(
            MakeMovie(source, clip, SoundInput(2, 48000, 1) + "-c:v prores -c:a pcm_s24le"));
        std::filesystem::remove(source);
        movie.tracks.push_back(TimecodeTrack(
            {.startFrame = 90000, .reelName = "A001", .frames = uint32_t(clip.frames)}));
        movie.keyedValues = CameraLookValues(CameraLutBlock({.size = 17}));
        WriteMovie(path, movie);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo-movie: %s: %s\n", path.c_str(), error.what());
        return 1;
    }
    return 0;
}
