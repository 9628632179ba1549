/*
 * Writes two sets of seed files: WriteSeedMovies for the importer alone, WriteClientRoadSeeds for
 * the road through the client. Each runs a table of ffmpeg options through MakeMovie, then adds
 * files that need more than such a row. Some of these are built from atoms; others are made by
 * ffmpeg, loaded and altered. An altered movie is written over the file that it was loaded from,
 * so the helper that makes it has to run before WriteMovie.
 */
#include "fuzz/Src/SeedMovies.h"

#include "tests/support/Scratch.h"
#include "tests/support_movies/Atoms.h"
#include "tests/support_movies/CameraLook.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/Pict.h"
#include "tests/support_movies/TestMovie.h"

namespace {

using namespace Testing;

struct Seed
{
    std::string options;
    // Used when a row gives options only. A row's own clip replaces it whole: {6, 2, 3} is 6 by 2
    // pixels and 3 frames, and what such a clip leaves out takes Clip's defaults, not these.
    Clip clip = {.width = 32, .height = 16, .frames = 2};
};

// SoundInput stands before the codec options because ffmpeg wants its inputs ahead of the output's
// options. In the last row, "-map 1 -map 1" takes input 1 twice and, as any map turns off the
// automatic choice of streams, leaves input 0 out: the file has two sound tracks, one mp3 and one
// A-law.
const Seed kEncodedSeeds[] = {
    {"-c:v prores -timecode 01:00:00:00"},
    {"-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le -flags +ildct"},
    {"-c:v prores_ks -profile:v 5 -pix_fmt yuv444p10le"},
    {"-c:v jpeg2000 -pix_fmt yuv422p"},
    {"-c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p", {256, 120, 2}},
    {"-c:v mjpeg -pix_fmt yuvj422p"},
    {"-c:v png"},
    {"-c:v qtrle -g 1 -pix_fmt argb"},
    {"-c:v cfhd -pix_fmt yuv422p10le", {64, 32, 2}},
    {"-c:v libx264 -g 1 -pix_fmt yuv422p10le -tag:v ai12"},
    {"-c:v mpeg2video -g 1 -pix_fmt yuv422p -tag:v mx5n -q:v 31", {720, 512, 1}},
    {"-c:v dvvideo -pix_fmt yuv411p", {720, 480, 1, "30000/1001"}},
    {"-c:v rawvideo -pix_fmt rgb24", {6, 2, 3}},
    {"-c:v rawvideo -pix_fmt argb", {6, 2, 3}},
    {"-c:v r210", {6, 2, 2}},
    {SoundInput(6, 8000, 0.01) + "-c:v v210 -c:a pcm_s24le", {6, 2, 3}},
    {SoundInput(3, 96000, 0.001) + "-c:v r10k -c:a pcm_f64be", {6, 2, 3}},
    {"-c:v mpeg2video -g 6 -bf 2 -q:v 20", {32, 16, 11}},
    {SoundInput(2, 48000, 0.1) + "-c:v mpeg2video -g 4 -bf 1 -q:v 20 -pix_fmt yuv422p -flags "
                                 "+ildct+ilme -tag:v xd5c -c:a ac3 -b:a 64k",
     {16, 32, 7}},
    {SoundInput(2, 8000, 0.4) + "-c:v rawvideo -pix_fmt rgb24 -c:a aac -b:a 8k", {6, 2, 2}},
    {SoundInput(1, 8000, 0.2) +
     "-map 1 -map 1 -disposition:a default -c:a:0 mp3 -b:a:0 8k -c:a:1 pcm_alaw"},
};

/// What ffmpeg does not write.
TestMovie MovieWithExtras()
{
    // A 4 by 2 picture in 2vuy takes 4 * 2 * 2 = 16 bytes, so the third frame's 24 leave 8 beyond
    // the picture.
    return {.tracks = {VideoTrack("2vuy", 4, 2, {Zeros(16), Zeros(16), Zeros(24)}),
                       SoundTrack({.extensions = ChannelLabels({2, 1})}, Zeros(64), 5),
                       CaptionTrack({Atom("cdat", "ab"), Atom("cdat", "cd")}),
                       TimecodeTrack({107892, 30000, 1001, true, "reel"})},
            .userData = Atom("FIEL", Zeros(18)) + Atom("kggf", "1") + TextAtom("\xA9TSC", "25"),
            .headerFirst = true};
}

/// Both items of a camera's look, each of the type given, in a movie of one tiny frame.
TestMovie MovieWithCameraLook(uint32_t flagType, uint32_t lutType, const std::string& flag)
{
    TestMovie movie{.tracks = {VideoTrack("2vuy", 4, 2, {Zeros(16)})}};
    movie.keyedValues = CameraLookValues(CameraLutBlock({.size = 2}), flag);
    // Relies on the order in which CameraLookValues returns the items: the flag first, then the
    // table.
    movie.keyedValues[0].type = flagType;
    movie.keyedValues[1].type = lutType;
    return movie;
}

/// Its time scale is not its sample rate, which makes the demuxer parse it in full.
TestMovie MovieWithEditedSound(const std::filesystem::path& path)
{
    TestMovie movie = LoadMovie(MakeSoundMovie(path, 1, 8000, 0.2, "-c:a mp3 -b:a 8k"));
    movie.tracks[0].timeScale = 4000;
    // A media time of -1 makes an empty edit. The next one starts at 500, which is 0.125 s at 4000
    // units a second, and the last goes back to the start of the media.
    movie.tracks[0].edits = {{30, -1}, {60, 500}, {30, 0}};
    return movie;
}

} // namespace

void WriteSeedMovies(const std::filesystem::path& folder)
{
    create_directories(folder);
    // The loop variable must stay a reference, as its address gives the file's number: the first
    // row becomes 0.mov. A row put in the middle renames those after it.
    for (const Seed& seed : kEncodedSeeds) {
        MakeMovie(folder / (std::to_string(&seed - kEncodedSeeds) + ".mov"), seed.clip,
                  seed.options + " -movflags +faststart");
    }
    TestMovie extras = MovieWithExtras();
    WriteMovie(folder / "extras.mov", extras);
    TestMovie edited = MovieWithEditedSound(folder / "edited.mov");
    WriteMovie(folder / "edited.mov", edited);
    // Each item of a camera's look in every type, beside the other in the type that cameras give.
    for (const uint32_t type : kMetadataTypes) {
        const std::string name = "look-" + std::to_string(type);
        TestMovie flag = MovieWithCameraLook(type, 0, "No");
        TestMovie burnedIn = MovieWithCameraLook(type, 0, "Yes");
        // Here the flag keeps type 1 and the table's type varies, the reverse of the two above,
        // where the table keeps type 0. Type 1 thus gives look-1-flag.mov, look-1-flag-yes.mov and
        // look-1-lut.mov.
        TestMovie lut = MovieWithCameraLook(1, type, "No");
        WriteMovie(folder / (name + "-flag.mov"), flag);
        WriteMovie(folder / (name + "-flag-yes.mov"), burnedIn);
        WriteMovie(folder / (name + "-lut.mov"), lut);
    }
}

namespace {

// In the rows with "-g 4", key frames are at most 4 frames apart and the frames between depend on
// others, so a read of the last frame, which AskForFrames makes early, needs more than that one
// sample. The first row has to stay first, for its place makes it the .mp4.
const Seed kClientRoadSeeds[] = {
    {SoundInput(2, 8000, 0.2) + "-c:v libx264 -bf 2 -g 4 -pix_fmt yuv420p -c:a aac -b:a 16k",
     {34, 18, 8}},
    {"-c:v mpeg4 -bf 2 -g 4 -timecode 00:59:59:20", {34, 18, 6}},
    {"-c:v qtrle -g 3", {33, 17, 4}},
    {"-c:v smc -pix_fmt pal8 -g 2", {32, 16, 4}},
    {"-c:v mjpeg -pix_fmt yuvj420p -metadata:s:v reel_name=TAPE", {34, 18, 3}},
    {SoundInput(1, 8000, 0.2) + "-c:v svq1 -c:a pcm_mulaw", {32, 16, 3}},
    {"-c:v jpeg2000 -pix_fmt yuv444p", {33, 17, 2}},
};

/// H.264 in two edits, which only the client shows as they are.
TestMovie MovieWithEdits(const std::filesystem::path& path)
{
    TestMovie movie = LoadMovie(MakeMovie(path, {.width = 34, .height = 18, .frames = 8},
                                          "-c:v libx264 -bf 2 -g 4 -pix_fmt yuv420p"));
    TestTrack& video = movie.tracks[0];
    const uint32_t frame = video.samples[0].duration;
    const uint32_t twoFrames = 2 * movie.timeScale / 25;
    // The lengths count in the movie's time scale, the starts in the track's. With a movie scale
    // of 1000 and 512 units a frame, this is 80 from 2560, then 80 from 512: the later part of the
    // media comes first.
    video.edits = {{twoFrames, int32_t(5 * frame)}, {twoFrames, int32_t(frame)}};
    movie.tracks.resize(1);
    return movie;
}

/// H.264 with B frames in fragments, whose two sample descriptions name different matrices: the
/// second from the second fragment on, as only the fragments' own headers say.
void WriteFragmentedSeed(const std::filesystem::path& folder)
{
    const std::filesystem::path made = folder / "whole.mov";
    // The description is read from the unfragmented file; the later "-c copy" keeps the encoded
    // stream, so it still fits. With "-g 3" over 6 frames there is a second key frame by frame 3,
    // and frag_keyframe starts a fragment there, which gives the second description a place to
    // begin.
    const std::string plain = LoadMovie(MakeMovie(made, {.width = 34, .height = 18, .frames = 6},
                                                  "-c:v libx264 -bf 2 -g 3 -pix_fmt yuv420p"))
                                  .tracks.at(0)
                                  .descriptions.at(0);
    const auto tagged = [&](uint32_t matrix) {
        constexpr size_t kFixedFields = 86;
        std::string description = plain;
        description.insert(kFixedFields, Atom("colr", "nclc" + U16(1) + U16(1) + U16(matrix)));
        // The description starts with its own size, which must count the atom just put in. That
        // takes 8 + 4 + 3 * 2 = 18 bytes, so a description of 150 bytes becomes 168.
        return description.replace(0, 4, U32(description.size()));
    };
    const std::filesystem::path fragmented = folder / "fragments.mov";
    Ffmpeg({"-i", made.string()}, "-c copy -movflags +frag_keyframe+empty_moov+default_base_moof",
           {fragmented.string()});
    // Left in the folder, it would become a seed of its own.
    std::filesystem::remove(made);
    // BT.709, then BT.601.
    WriteFile(fragmented,
              WithFragmentDescriptions(ReadFile(fragmented), {tagged(1), tagged(6)}, 1).value());
}

} // namespace

void WriteClientRoadSeeds(const std::filesystem::path& folder)
{
    create_directories(folder);
    for (const Seed& seed : kClientRoadSeeds) {
        // True for the first row only. The extension picks ffmpeg's muxer; the fuzzer sees only
        // bytes, and its ExtensionFor names such an input .mov again.
        const bool isMp4 = &seed == kClientRoadSeeds;
        MakeMovie(folder / (std::to_string(&seed - kClientRoadSeeds) + (isMp4 ? ".mp4" : ".mov")),
                  seed.clip, seed.options);
    }
    TestMovie edited = MovieWithEdits(folder / "edits.mov");
    WriteMovie(folder / "edits.mov", edited);
    WriteFragmentedSeed(folder);
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25"},
           "-frames:v 2 -target pal-dv -pix_fmt yuv420p", {(folder / "pal.dv").string()});
    // At 30000/1001 the third frame would start at 0.06673 s, just past the limit of 0.0667, so
    // two frames are written. The 0.1 s of sound outlasts them.
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001", "-f", "lavfi", "-i",
            "aevalsrc=0.5*sin(2*PI*t*440)|0.3*sin(2*PI*t*300):s=48000:d=0.1"},
           // The muxer writes no frame without its sound, which -frames:v would cut short.
           "-t 0.0667 -c:v dvvideo -pix_fmt yuv422p -c:a pcm_s16le -f dv",
           {(folder / "dv50.dv").string()});
    // Both sound files begin with "FORM", by which ExtensionFor in the fuzzer gives them .aif.
    MakeSoundMovie(folder / "sound.aif", 3, 8000, 0.1, "-c:a pcm_s16be -f aiff");
    MakeSoundMovie(folder / "float.aifc", 2, 8000, 0.1, "-c:a pcm_f32be -f aiff");
    WriteFile(folder / "still.pct", MakePict(9, 5, false));
    WriteFile(folder / "alpha.pct", MakePict(6, 3, true));
}
