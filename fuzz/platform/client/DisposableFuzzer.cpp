// Reads any bytes as a packet of H.264 or HEVC units, as the movie server does to learn which
// pictures no other is decoded from, and the H.264 frame number that checks it: a read past the
// bytes, an endless loop or a fault is a finding, as is a packet called disposable that holds no
// unit which says so.
//
// An input is a byte that picks the codec (its low bit: HEVC), two bytes of the description's
// size, the description (an 'avcC' or 'hvcC' record, start-code delimited units, or nothing) and
// the packet. The seeds are the packets of small movies that ffmpeg makes with B-pyramids.
#include "fuzz/Seeds.h"
#include "platform/client/server/DisposablePictures.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using namespace Testing;
namespace fs = std::filesystem;

/// Each packet of the movie's video as an input, into `folder`.
void WritePackets(const fs::path& movie, const fs::path& folder, int codec)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, movie.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(input, nullptr) < 0 || input->nb_streams < 1) {
        std::abort();
    }
    const AVCodecParameters& parameters = *input->streams[0]->codecpar;
    const std::vector<uint8_t> description(parameters.extradata,
                                           parameters.extradata + parameters.extradata_size);
    AVPacket* packet = av_packet_alloc();
    for (int count = 0; packet && av_read_frame(input, packet) >= 0 && count < 12; ++count) {
        std::ofstream out(folder / (movie.stem().string() + "-" + std::to_string(count)),
                          std::ios::binary);
        out.put(char(codec == AV_CODEC_ID_HEVC));
        out.put(char(description.size() >> 8));
        out.put(char(description.size()));
        out.write(reinterpret_cast<const char*>(description.data()),
                  std::streamsize(description.size()));
        out.write(reinterpret_cast<const char*>(packet->data), packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    av_log_set_level(AV_LOG_QUIET);
    static std::string seeds = ProcessScratch() / "seeds";
    static std::vector<char*> arguments(*argv, *argv + *argc);
    if (std::any_of(arguments.begin() + 1, arguments.end(),
                    [](const char* argument) { return fs::is_directory(argument); })) {
        MakeSeeds(seeds, [](const fs::path& folder) {
            const fs::path movies = ProcessScratch() / "movies";
            fs::create_directories(movies);
            fs::create_directories(folder);
            const Clip clip{.width = 98, .height = 62, .frames = 9};
            const struct
            {
                const char* name;
                int codec;
                const char* options;
            } kinds[] = {
                {"avc.mp4", AV_CODEC_ID_H264,
                 "-c:v libx264 -bf 3 -x264-params b-pyramid=normal:slices=2"},
                {"avc.h264", AV_CODEC_ID_H264, "-c:v libx264 -bf 3 -x264-params b-pyramid=normal"},
                {"hevc.mp4", AV_CODEC_ID_HEVC,
                 "-c:v libx265 -pix_fmt yuv420p -x265-params bframes=3:b-pyramid=1:log-level=none"},
                {"hevc.hevc", AV_CODEC_ID_HEVC,
                 "-c:v libx265 -pix_fmt yuv420p -x265-params bframes=3:b-pyramid=1:log-level=none"},
            };
            for (const auto& kind : kinds) {
                WritePackets(MakeMovie(movies / kind.name, clip, kind.options), folder, kind.codec);
            }
        });
        arguments.push_back(seeds.data());
    }
    *argc = int(arguments.size());
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const int codec = (data[0] & 1) != 0 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    const size_t described = std::min(size - 3, size_t(data[1]) << 8 | data[2]);
    // Copies of their own size, so that the sanitizer sees any read past either.
    const std::vector<uint8_t> description(data + 3, data + 3 + described);
    const std::vector<uint8_t> packet(data + 3 + described, data + size);
    LobrinServer::ReadFrameNumber(codec, description, packet);
    if (LobrinServer::IsDisposablePacket(codec, description, packet)) {
        // Some unit begins with a header byte of a non-reference slice.
        bool says = false;
        for (size_t at = 0; at < packet.size() && !says; ++at) {
            says = codec == AV_CODEC_ID_H264 ? packet[at] == 0x01
                                             : (packet[at] & 0x81) == 0 && packet[at] >> 1 < 16;
        }
        if (!says) {
            std::abort();
        }
    }
    return 0;
}
