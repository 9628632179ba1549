/*
 * Assembles command lines for ffmpeg and ffprobe, runs them and turns their output into checksums,
 * samples, packets or times. Calls of ffmpeg pass through Ffmpeg and most calls of ffprobe through
 * Probe; Split cuts up both the option strings and the text that comes back. Movies are made from
 * ffmpeg's own generators, so no sample files are needed. DecodeSoundBesidePictures joins several
 * of these parts: it decodes sound on the movie's clock, then trims it by what ffprobe says of the
 * pictures.
 */
#include "tests/support_movies/Ffmpeg.h"

#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <sstream>
#include <stdexcept>

namespace Testing {
namespace {

// Empty words are dropped, so doubled or trailing blanks in options do no harm, and neither does
// the newline that ends a tool's output.
std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> words;
    std::istringstream stream{std::string(text)};
    for (std::string word; std::getline(stream, word, separator);) {
        if (!word.empty())
            words.push_back(word);
    }
    return words;
}

// Gives a filter graph for the lavfi input. The order of its steps matters: the crop comes before
// the numbering, so that the bits lie in the final picture's top rows.
std::string PictureSource(const Clip& clip)
{
    // The generator takes even sizes only.
    std::string source =
        fmt::format("testsrc2=s={}x{}:r={},trim=end_frame={}", (clip.width + 1) & ~1,
                    (clip.height + 1) & ~1, clip.rate, clip.frames);
    // In RGB, since a crop in 4:2:0 would round to whole chroma samples. A width of 95 is
    // generated as 96 and loses its last column.
    if (clip.width % 2 || clip.height % 2)
        source += fmt::format(",format=rgb24,crop={}:{}:0:0", clip.width, clip.height);
    // In 4:2:0, as most encoders take by default, so that the encoder chooses the same layout.
    if (clip.numbered) {
        // Bit X/2 of the frame number N sets the brightness of each 2 by 2 block: frame 5, binary
        // 101, starts white, black, white and goes on black.
        source += ",format=yuv420p,geq=lum='if(lt(Y,2),if(bitand(floor(N/pow(2,floor(X/2))),1),"
                  "235,16),lum(X,Y))':cb='cb(X,Y)':cr='cr(X,Y)'";
    }
    // Alpha is 0 in the top left corner and nears 170 + 85 = 255 in the bottom right one.
    if (clip.alpha)
        source += ",format=gbrap,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='170*X/W+85*Y/H'";
    return source;
}

std::vector<std::string> Probe(const std::filesystem::path& path, std::vector<std::string> options)
{
    // With p=0 the lines carry the values alone, without the section's name, so callers can read
    // them by position.
    options.insert(options.begin(), {"ffprobe", "-v", "error", "-of", "csv=p=0"});
    options.push_back(path);
    return Split(ToolOutput(options), '\n');
}

} // namespace

std::string Ffmpeg(std::vector<std::string> before, std::string_view options,
                   const std::vector<std::string>& after)
{
    // ffmpeg applies options to the file named after them, hence the order: inputs, options,
    // output. Paths travel in `before` and `after`, which are not split, so blanks in them
    // survive. -nostdin keeps ffmpeg from reading the test's own input.
    before.insert(before.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    for (const auto& words : {Split(options, ' '), after})
        before.insert(before.end(), words.begin(), words.end());
    return ToolOutput(before);
}

std::filesystem::path MakeMovie(const std::filesystem::path& path, const Clip& clip,
                                std::string_view options)
{
    // The generated picture is input 0; inputs that `options` begin with are numbered from 1.
    Ffmpeg({"-f", "lavfi", "-i", PictureSource(clip)}, options, {path});
    return path;
}

namespace {

/// The checksums of ffmpeg's framemd5 text, one for each frame.
std::vector<std::string> ChecksumsOf(const std::string& framemd5)
{
    std::vector<std::string> checksums;
    for (const std::string& line : Split(framemd5, '\n')) {
        // The header's lines start with '#'. The hash is the last column and keeps the blank after
        // its comma, so these strings compare with one another but not with a bare MD5.
        if (!line.empty() && line[0] != '#')
            checksums.push_back(line.substr(line.rfind(',') + 1));
    }
    return checksums;
}

} // namespace

std::vector<std::string> FrameChecksums(const std::filesystem::path& path, std::string_view options)
{
    return ChecksumsOf(
        Ffmpeg({"-i", path, "-map", "0:v:0"}, fmt::format("{} -f framemd5", options), {"-"}));
}

bool AreDistinct(const std::vector<std::string>& pictures)
{
    // Sorting a copy brings equal entries side by side, where one pass finds them. An empty or
    // single list counts as distinct.
    std::vector<std::string> sorted = pictures;
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

std::vector<std::string> RawFrameChecksums(const std::filesystem::path& path,
                                           const std::string& pixelFormat, int width, int height)
{
    // Raw frames have no header, so layout and size must come before -i, as options of the input.
    return ChecksumsOf(Ffmpeg({"-f", "rawvideo", "-pix_fmt", pixelFormat, "-s",
                               fmt::format("{}x{}", width, height), "-i", path},
                              "-f framemd5", {"-"}));
}

std::string SoundInput(int channels, int sampleRate, double seconds)
{
    std::string waves;
    for (int channel = 0; channel < channels; ++channel) {
        // A rising tone, so that no stretch repeats another.
        waves += fmt::format("{}0.8*sin(2*PI*t*({}+90*t))", channel ? "|" : "", 210 + 67 * channel);
    }
    // The blank at the end separates the input from the options that callers append.
    return fmt::format("-f lavfi -i aevalsrc={}:s={}:d={} ", waves, sampleRate, seconds);
}

std::filesystem::path MakeSoundMovie(const std::filesystem::path& path, int channels,
                                     int sampleRate, double seconds, std::string_view options)
{
    // The input travels within the options here, which leaves `before` empty.
    Ffmpeg({}, SoundInput(channels, sampleRate, seconds) + std::string(options), {path});
    return path;
}

std::string DecodeVideo(const std::filesystem::path& path, std::string_view options)
{
    // Passthrough hands on each decoded frame once; otherwise ffmpeg could repeat or drop some to
    // keep a steady rate.
    return Ffmpeg({"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough"}, options,
                  {"-f", "rawvideo", "-"});
}

std::string DecodeVideoWithEdgeChroma(const std::filesystem::path& path, int width, int height,
                                      std::string_view filters)
{
    const std::string planes = DecodeVideo(path, "-pix_fmt yuv420p");
    const auto lumaBytes = size_t(width) * size_t(height);
    const auto chromaRowBytes = size_t(width + 1) / 2;
    const auto chromaRows = size_t(height + 1) / 2;
    // The chroma planes round up: 96 by 6 has 576 bytes of luma and two planes of 3 rows of 48, in
    // all 864.
    const size_t pictureBytes = lumaBytes + 2 * chromaRowBytes * chromaRows;
    // The row copied below is the last but one, so there must be at least two rows of chroma.
    if (planes.empty() || planes.size() % pictureBytes || chromaRows < 2)
        throw std::runtime_error("ffmpeg decoded no whole pictures of 4:2:0");
    std::string taller;
    for (size_t at = 0; at < planes.size(); at += pictureBytes) {
        // Two rows of grey luma go with one more row of chroma per plane, so the result is a
        // proper 4:2:0 picture of height + 2.
        taller.append(planes, at, lumaBytes).append(2 * size_t(width), '\x80');
        for (size_t plane = 0; plane < 2; ++plane) {
            const size_t chroma = at + lumaBytes + plane * chromaRowBytes * chromaRows;
            // Rows of chroma alternate between the fields. With 3 rows, row 1 is the bottom
            // field's last, and its copy becomes row 3, which belongs to that field too.
            taller.append(planes, chroma, chromaRowBytes * chromaRows)
                .append(planes, chroma + (chromaRows - 2) * chromaRowBytes, chromaRowBytes);
        }
    }
    const std::filesystem::path raw = path.parent_path() / (path.stem().string() + ".taller.yuv");
    WriteFile(raw, taller);
    // The crop must come first in the chain. It narrows the view without moving the rows, so those
    // added still lie in memory below the picture when `filters` read there.
    std::string converted = Ffmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                                    fmt::format("{}x{}", width, height + 2), "-i", raw},
                                   fmt::format("-vf crop={}:{}:0:0,{}", width, height, filters),
                                   {"-f", "rawvideo", "-"});
    std::filesystem::remove(raw);
    return converted;
}

std::vector<float> DecodeSound(const std::filesystem::path& path, int track,
                               const std::string& decoder, std::string_view decoderOptions)
{
    std::vector<std::string> input = Split(decoderOptions, ' ');
    // The decoder has to stand before -i to apply to the input; after it, -c:a would choose an
    // encoder.
    if (!decoder.empty())
        input.insert(input.begin(), {"-c:a", decoder});
    input.insert(input.end(), {"-i", path});
    const std::string bytes = Ffmpeg(input, fmt::format("-map 0:a:{} -f f32le", track), {"-"});
    std::vector<float> samples(bytes.size() / sizeof(float));
    // The bytes are little-endian floats, taken over as they are, which presumes a host of the
    // same order. An empty vector's data() may be null, so nothing is copied then.
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::optional<size_t> FindSoundAmong(const std::vector<float>& sound,
                                     const std::vector<float>& kept, size_t length)
{
    if (kept.size() < length) {
        return std::nullopt;
    }
    // Compares floats exactly, so both sounds must come from the same decoding. The result counts
    // interleaved values: 96 in stereo is the 48th moment.
    const auto found = std::search(sound.begin(), sound.end(), kept.begin(),
                                   kept.begin() + std::ptrdiff_t(length));
    return found == sound.end() ? std::nullopt : std::optional(size_t(found - sound.begin()));
}

std::string ProbeComplaints(const std::filesystem::path& path)
{
    // Uses RunTool directly, because a failing exit status is part of the answer here.
    const ToolResult probed =
        RunTool({"ffprobe", "-v", "error", "-show_packets", "-show_streams", path.string()});
    return probed.exitCode == 0 ? probed.err
                                : fmt::format("exit {}: {}", probed.exitCode, probed.err);
}

namespace {

std::string ProbeEntry(const std::filesystem::path& path, const std::string& stream,
                       const std::string& name)
{
    const std::vector<std::string> lines =
        Probe(path, {"-select_streams", stream, "-show_entries", "stream=" + name});
    // A stream that does not exist yields no line, and so an empty string.
    return lines.empty() ? std::string() : lines.front();
}

} // namespace

int64_t FindPicturesLengthInSamples(const std::filesystem::path& path, int track)
{
    const std::string length = ProbeEntry(path, "v:0", "duration_ts");
    // Callers must test for INT64_MAX before they calculate with it.
    if (length.empty() || length == "N/A")
        return INT64_MAX;
    const std::string timeBase = ProbeEntry(path, "v:0", "time_base");
    const int64_t num = stoll(timeBase.substr(0, timeBase.find('/')));
    const int64_t den = stoll(timeBase.substr(timeBase.find('/') + 1));
    // Whole numbers keep the result exact. A length of 1001 in units of 1/30000 at 48000 Hz is
    // 1601.6 samples: (96096000 + 30000) / 60000 gives 1602.
    const int64_t rate = stoll(ProbeEntry(path, fmt::format("a:{}", track), "sample_rate"));
    // To the nearest sample, as libavformat reads an edit of that length in a sound track.
    return (2 * stoll(length) * num * rate + den) / (2 * den);
}

int64_t FindFirstPictureInSamples(const std::filesystem::path& path, int track)
{
    const auto entry = [&](const std::string& stream, const std::string& name) {
        return ProbeEntry(path, stream, name);
    };
    const std::string start = entry("v:0", "start_pts");
    if (start.empty() || start == "N/A")
        return 0;
    const std::string timeBase = entry("v:0", "time_base");
    // The time base reads "1/30000": seconds per tick, as a fraction.
    const int64_t num = stoll(timeBase.substr(0, timeBase.find('/')));
    const int64_t den = stoll(timeBase.substr(timeBase.find('/') + 1));
    const int64_t rate = stoll(entry(fmt::format("a:{}", track), "sample_rate"));
    // The nearest sample, a half away from 0; never before the movie's time 0.
    return std::max<int64_t>((2 * stoll(start) * num * rate + den) / (2 * den), 0);
}

std::vector<float> DecodeSoundBesidePictures(const std::filesystem::path& path, int track)
{
    // -copyts keeps the movie's times instead of starting them at 0. The filter then pads from
    // time 0 and, with both thresholds at 0, corrects even the smallest gap, so that a sample's
    // position tells its time.
    const std::string bytes =
        Ffmpeg({"-copyts", "-i", path},
               fmt::format("-map 0:a:{} -af "
                           "aresample=async=1:min_comp=0:min_hard_comp=0:first_pts=0 -f f32le",
                           track),
               {"-"});
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    const std::vector<std::string> channels = Probe(
        path, {"-select_streams", fmt::format("a:{}", track), "-show_entries", "stream=channels"});
    // Times count samples per channel, while the vector interleaves the channels. In stereo, a
    // first picture at 960 removes 1920 values.
    const size_t skipped = size_t(FindFirstPictureInSamples(path, track)) * stoul(channels.at(0));
    samples.erase(samples.begin(), samples.begin() + ptrdiff_t(std::min(skipped, samples.size())));
    const int64_t pictures = FindPicturesLengthInSamples(path, track);
    // Cut after the start is gone, since the length counts from the first picture. The check also
    // keeps INT64_MAX out of the multiplication, and the minimum keeps shorter sound from being
    // padded.
    if (pictures != INT64_MAX)
        samples.resize(std::min(samples.size(), size_t(pictures) * stoul(channels.at(0))));
    return samples;
}

std::vector<Packet> ProbePackets(const std::filesystem::path& path, const std::string& stream,
                                 bool ignoreEdits)
{
    std::vector<Packet> packets;
    // With noparse the packets come as the file stores them, not as a parser would divide them
    // anew.
    for (const std::string& line :
         Probe(path, {"-ignore_editlist", ignoreEdits ? "1" : "0", "-fflags", "+noparse",
                      "-select_streams", stream, "-show_entries",
                      "packet=pts,dts,duration,size,pos,flags"})) {
        const std::vector<std::string> fields = Split(line, ',');
        // Fields are read by position, in ffprobe's own order, which the request follows. An
        // unknown time or position becomes 0.
        const auto number = [&](size_t i) { return fields.at(i) == "N/A" ? 0 : stoll(fields[i]); };
        // The flags read like "KD_": K in the first place marks a key packet, D in the second a
        // discarded one.
        packets.push_back({number(0), number(1), number(2), static_cast<uint32_t>(number(3)),
                           static_cast<uint64_t>(number(4)), fields.at(5).at(0) == 'K',
                           fields.at(5).at(1) == 'D'});
    }
    return packets;
}

std::vector<std::string> ProbeStreams(const std::filesystem::path& path, const std::string& entry)
{
    std::vector<std::string> values = Probe(path, {"-show_entries", "stream=" + entry});
    // ffprobe may add side data behind a comma; without a comma, find gives npos and the whole
    // line stays.
    for (std::string& value : values)
        value = value.substr(0, value.find(','));
    return values;
}

std::vector<double> ProbeShownSeconds(const std::filesystem::path& path)
{
    std::vector<double> times;
    for (const std::string& line : Probe(path, {"-select_streams", "v:0", "-show_entries",
                                                "frame=best_effort_timestamp_time"})) {
        // A frame's side data ends its line with a comma, and adds an empty one.
        const std::string time = line.substr(0, line.find(','));
        // Frames without a time are passed over, so the result can be shorter than the number of
        // pictures.
        if (!time.empty() && time != "N/A")
            times.push_back(std::stod(time));
    }
    return times;
}

std::vector<int64_t> ProbeShownTimes(const std::filesystem::path& path)
{
    std::vector<int64_t> times;
    for (const std::string& line :
         Probe(path, {"-select_streams", "v:0", "-show_entries", "frame=pts"})) {
        // These are ticks of the stream's time base, not seconds.
        const std::string value = line.substr(0, line.find(','));
        if (!value.empty())
            times.push_back(std::stoll(value));
    }
    return times;
}

} // namespace Testing
