// The decompressors alone, on one thread, beside ffmpeg making the same pixel layout.
#include "bench/support/Compare.h"
#include "tests/platform/codec/Decoding.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

namespace {

using namespace Testing;

// The encoding given to ffmpeg must produce what the decoder settings expect, and the layout must
// name the same pixels as the frame's format, or the sides do different work.
Bench::Times RaceDecoding(const char* encoding, Decoding decoding, const std::string& layout)
{
    // Enough frames for the start of ffmpeg's process to matter little.
    constexpr int kRounds = 40;
    const ScratchFolder folder;
    const auto path =
        MakeMovie(folder / "clip.mov", {decoding.width, decoding.height, 5}, encoding);
    // The samples are loaded before the race, so our side reads no file while timed, whereas
    // ffmpeg opens and demuxes the clip itself.
    const std::vector<TestSample> samples = LoadMovie(path).tracks[0].samples;
    const QB::OwnedSvPix frame = decoding.MakeFrame(decoding.width, decoding.height);

    const auto ours = [&] {
        // Walks the clip kRounds times, the modulo leading back to its first sample.
        for (size_t index = 0; index < kRounds * samples.size(); ++index) {
            if (decoding.DecodeInto(frame.Get(), samples[index % samples.size()].bytes,
                                    decoding.width, decoding.height) != Varnel::kDecoded)
                throw std::runtime_error("a frame failed");
        }
    };
    return Bench::Race(ours, [&] {
        // stream_loop counts the repeats after the first pass, so 39 makes 40 passes, as on our
        // side.
        Ffmpeg({"-threads", "1", "-stream_loop", std::to_string(kRounds - 1), "-i", path},
               "-threads 1 -filter_threads 1 " + layout + " -f null", {"-"});
    });
}

} // namespace

COMPARISON("Decompress 1080p ProRes 422 HQ to v210", "ffmpeg, one thread", 0.85)
{
    // Profile 3 is ProRes 422 HQ, whose code is apch; the two must change together.
    return RaceDecoding("-c:v prores -profile:v 3",
                        {MakeFourCC("apch"), SvPixelFormat::V210_422_10u_709, 1920, 1080},
                        "-c:v v210");
}

COMPARISON("Decompress 1080p DNxHD to UYVY", "ffmpeg, one thread", 0.85)
{
    return RaceDecoding("-c:v dnxhd -b:v 185M -pix_fmt yuv422p",
                        {Varnel::kCodecDNxHD, SvPixelFormat::UYVY_422_8u_709, 1920, 1080},
                        "-pix_fmt uyvy422");
}
