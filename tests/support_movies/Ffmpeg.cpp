#include "tests/support_movies/Ffmpeg.h"

#include "tests/support/Tools.h"

#include <cstring>
#include <fmt/format.h>
#include <sstream>

namespace Testing {
namespace {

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

std::string PictureSource(const Clip& clip)
{
    // The generator takes even sizes only.
    std::string source =
        fmt::format("testsrc2=s={}x{}:r={},trim=end_frame={}", (clip.width + 1) & ~1,
                    (clip.height + 1) & ~1, clip.rate, clip.frames);
    if (clip.width % 2 || clip.height % 2)
        source += fmt::format(",format=rgb24,crop={}:{}:0:0", clip.width, clip.height);
    if (clip.alpha)
        source += ",format=gbrap,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='170*X/W+85*Y/H'";
    return source;
}

std::vector<std::string> Probe(const std::filesystem::path& path, std::vector<std::string> options)
{
    options.insert(options.begin(), {"ffprobe", "-v", "error", "-of", "csv=p=0"});
    options.push_back(path);
    return Split(ToolOutput(options), '\n');
}

} // namespace

std::string Ffmpeg(std::vector<std::string> before, std::string_view options,
                   const std::vector<std::string>& after)
{
    before.insert(before.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    for (const auto& words : {Split(options, ' '), after})
        before.insert(before.end(), words.begin(), words.end());
    return ToolOutput(before);
}

std::filesystem::path MakeMovie(const std::filesystem::path& path, const Clip& clip,
                                std::string_view options)
{
    Ffmpeg({"-f", "lavfi", "-i", PictureSource(clip)}, options, {path});
    return path;
}

std::string SoundInput(int channels, int sampleRate, double seconds)
{
    std::string waves;
    for (int channel = 0; channel < channels; ++channel) {
        // A rising tone, so that no stretch repeats another.
        waves += fmt::format("{}0.8*sin(2*PI*t*({}+90*t))", channel ? "|" : "", 210 + 67 * channel);
    }
    return fmt::format("-f lavfi -i aevalsrc={}:s={}:d={} ", waves, sampleRate, seconds);
}

std::filesystem::path MakeSoundMovie(const std::filesystem::path& path, int channels,
                                     int sampleRate, double seconds, std::string_view options)
{
    Ffmpeg({}, SoundInput(channels, sampleRate, seconds) + std::string(options), {path});
    return path;
}

std::string DecodeVideo(const std::filesystem::path& path, std::string_view options)
{
    return Ffmpeg({"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough"}, options,
                  {"-f", "rawvideo", "-"});
}

std::vector<std::string> FrameHashes(const std::filesystem::path& path)
{
    std::vector<std::string> hashes;
    std::istringstream lines(Ffmpeg({"-i", path, "-map", "0:v:0"}, "-f framemd5", {"-"}));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#')
            hashes.push_back(line.substr(line.rfind(',') + 1));
    }
    return hashes;
}

std::vector<float> DecodeSound(const std::filesystem::path& path, int track,
                               const std::string& decoder)
{
    std::vector<std::string> input = {"-i", path};
    if (!decoder.empty())
        input.insert(input.begin(), {"-c:a", decoder});
    const std::string bytes = Ffmpeg(input, fmt::format("-map 0:a:{} -f f32le", track), {"-"});
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::vector<Packet> ProbePackets(const std::filesystem::path& path, const std::string& stream,
                                 bool ignoreEdits)
{
    std::vector<Packet> packets;
    for (const std::string& line :
         Probe(path, {"-ignore_editlist", ignoreEdits ? "1" : "0", "-fflags", "+noparse",
                      "-select_streams", stream, "-show_entries",
                      "packet=pts,dts,duration,size,pos,flags"})) {
        const std::vector<std::string> fields = Split(line, ',');
        const auto number = [&](size_t i) { return fields.at(i) == "N/A" ? 0 : stoll(fields[i]); };
        packets.push_back({number(0), number(1), number(2), static_cast<uint32_t>(number(3)),
                           static_cast<uint64_t>(number(4)), fields.at(5).at(0) == 'K',
                           fields.at(5).at(1) == 'D'});
    }
    return packets;
}

std::vector<std::string> ProbeStreams(const std::filesystem::path& path, const std::string& entry)
{
    std::vector<std::string> values = Probe(path, {"-show_entries", "stream=" + entry});
    for (std::string& value : values)
        value = value.substr(0, value.find(','));
    return values;
}

} // namespace Testing
