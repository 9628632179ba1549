// Makes test movies with ffmpeg, and asks ffmpeg and ffprobe what a movie holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Testing {

/// A moving, coloured, asymmetric picture. Below about 96 by 64 the pattern repeats within a few
/// frames: a numbered clip differs from frame to frame at any size.
struct Clip
{
    int width = 96;
    int height = 64;
    int frames = 5;
    std::string rate = "25";
    bool alpha = false;    ///< with an alpha ramp that runs from corner to corner
    bool numbered = false; ///< with each frame's number in bits, 2 by 2 pixels, along the top
};

/// Runs ffmpeg quietly and gives its output; throws when it fails. Here and below, `options` are
/// split at blanks, so that no path belongs in them.
std::string Ffmpeg(std::vector<std::string> before, std::string_view options,
                   const std::vector<std::string>& after);

/// `options` choose the codec: "-c:v prores_ks -profile:v 3". They may begin with further inputs,
/// such as SoundInput. Gives `path` back.
std::filesystem::path MakeMovie(const std::filesystem::path& path, const Clip& clip,
                                std::string_view options);

/// Options for an input whose channels all differ. Of several sound tracks ffmpeg enables only the
/// first, unless it is given "-disposition:a default".
std::string SoundInput(int channels, int sampleRate, double seconds);

/// A movie of sound alone; `options` choose the codec.
std::filesystem::path MakeSoundMovie(const std::filesystem::path& path, int channels,
                                     int sampleRate, double seconds, std::string_view options);

/// All frames as ffmpeg decodes them, top row first and unpadded. `options` name the layout:
/// "-pix_fmt uyvy422", or "-c:v v210".
std::string DecodeVideo(const std::filesystem::path& path, std::string_view options);

/// All frames as ffmpeg decodes them into 8-bit 4:2:0 and converts them by `filters` (such as
/// "scale=interl=1:...,format=bgra"), each picture given two rows more below that a crop hides,
/// their chroma the picture's last row but one. Of an interlaced picture of 4 n + 2 rows that is
/// the bottom field's last row of chroma, which ffmpeg's scaler takes the field to have one more
/// of, and reads from below the picture: from the decoder's own rows there where it decodes
/// straight into the scaler.
std::string DecodeVideoWithEdgeChroma(const std::filesystem::path& path, int width, int height,
                                      std::string_view filters);

/// The MD5 of each picture of the first video track as ffmpeg decodes it, after the edits; with
/// `options` such as "-vf fps=30:round=up", of each frame that they make.
std::vector<std::string> FrameChecksums(const std::filesystem::path& path,
                                        std::string_view options = {});

/// Whether no two of `pictures` (or their checksums) are alike: a copy that held a neighbour's
/// picture in place of a frame's would show through them.
bool AreDistinct(const std::vector<std::string>& pictures);

/// The MD5 of each frame of a file of raw frames, `width` by `height` in ffmpeg's `pixelFormat`
/// ("yuv420p"), as FrameChecksums gives them.
std::vector<std::string> RawFrameChecksums(const std::filesystem::path& path,
                                           const std::string& pixelFormat, int width, int height);

/// The interleaved samples of one sound track, by ffmpeg's first decoder for it or the one named,
/// with the decoder's options ("-cons_noisegen 1").
std::vector<float> DecodeSound(const std::filesystem::path& path, int track = 0,
                               const std::string& decoder = {},
                               std::string_view decoderOptions = {});

/// Where the first `length` samples of `kept`, a copy's sound, lie among `sound`, the source's,
/// in samples; nothing where `kept` is shorter or they lie nowhere.
std::optional<size_t> FindSoundAmong(const std::vector<float>& sound,
                                     const std::vector<float>& kept, size_t length = 64);

/// What ffprobe says of `path` as it reads every packet and stream: its complaints, and its exit
/// status where that is not 0; empty where it reads the movie without one.
std::string ProbeComplaints(const std::filesystem::path& path);

/// The interleaved samples of one sound track where the movie's times place them beside its
/// pictures: ffmpeg's decoding at the packets' times from the movie's time 0, its gaps filled with
/// silence, from the time at which the first video stream's first picture is shown (rounded to
/// the nearest sample), or from the movie's time 0 without pictures; and no longer than the
/// pictures last by ffprobe, to which sound that outlasts them is cut.
std::vector<float> DecodeSoundBesidePictures(const std::filesystem::path& path, int track = 0);

/// When the first video stream's first picture is shown, by ffprobe, in samples of a sound track,
/// rounded to the nearest; 0 without pictures.
int64_t FindFirstPictureInSamples(const std::filesystem::path& path, int track = 0);

/// How long the first video stream's pictures last by ffprobe, in samples of a sound track,
/// rounded to the nearest; INT64_MAX without pictures or where ffprobe knows no length.
int64_t FindPicturesLengthInSamples(const std::filesystem::path& path, int track = 0);

struct Packet
{
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
    uint32_t size = 0;
    uint64_t offset = 0;
    bool isKey = false;
    bool isDiscarded = false; ///< needed for decoding only: it lies outside the edit
};

/// The packets of one stream ("v:0", "2") in decode order.
std::vector<Packet> ProbePackets(const std::filesystem::path& path, const std::string& stream,
                                 bool ignoreEdits = false);

/// For each stream the value of one of ffprobe's entries, such as "codec_tag_string".
std::vector<std::string> ProbeStreams(const std::filesystem::path& path, const std::string& entry);

/// The time at which the decoder shows each picture of the first video stream, in the order that
/// it gives them, which may differ from the order of their times.
std::vector<int64_t> ProbeShownTimes(const std::filesystem::path& path);

/// When ffmpeg shows each picture of the first video stream, in seconds, in the order that it
/// gives them: their best-effort times, as its decoding with the edits places them.
std::vector<double> ProbeShownSeconds(const std::filesystem::path& path);

} // namespace Testing
