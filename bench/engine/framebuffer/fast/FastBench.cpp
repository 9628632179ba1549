// The fast frame buffer on one thread, against the faster of libyuv and libswscale. Where we make
// new planes, the peers are given fresh memory too.
#include "bench/support/Compare.h"
#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"

#include <libyuv.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

using Fast = CUlFastFrameBuffer;
using Layout = CUlFastChannelLayout;
using Order = CUlFastPixelFormat;
using enum CUlFastDataType;

namespace {

// One pixel layout under two namings: type and order describe it to our frame, name to libswscale.
struct SFormat
{
    CUlFastDataType type;
    Order order;
    AVPixelFormat name; ///< None where libswscale has no such format.
};

constexpr SFormat kRGBA8{UInt8, Order::RGBA, AV_PIX_FMT_RGBA};
constexpr SFormat kBGRA8{UInt8, Order::BGRA, AV_PIX_FMT_BGRA};
constexpr SFormat kRGBA16{UInt16, Order::RGBA, AV_PIX_FMT_RGBA64};
constexpr SFormat kBGRA16{UInt16, Order::BGRA, AV_PIX_FMT_BGRA64};
constexpr SFormat kPlane8{UInt8, Order::R, AV_PIX_FMT_GRAY8};
constexpr SFormat kPlane16{UInt16, Order::R, AV_PIX_FMT_GRAY16};
constexpr SFormat kPlaneHalf{Float16, Order::R, AV_PIX_FMT_NONE};
constexpr SFormat kPlaneFloat{Float32, Order::R, AV_PIX_FMT_GRAYF32};

// Order::R stands for a single plane and gives a planar frame with the Raw layout; any other order
// gives packed RGBA pixels. A new layout in the table has to fit one of these two cases.
Fast Allocate(const SFormat& format, uint32_t width, uint32_t height)
{
    const bool planar = format.order == Order::R;
    Fast frame(width, height, planar, format.type, planar ? Layout::Raw : Layout::RGBA,
               format.order);
    frame.AllocateBuffers();
    return frame;
}

/// A frame as the peers take it. Strides count samples.
struct SImage
{
    // Left implicit so that Race can hand frames straight to a peer. The image only points into
    // the frame's memory, so the frame must outlive the call.
    SImage(const Fast& frame)
        : bytes(frame.GetRow(0, 0)), shorts(reinterpret_cast<uint16_t*>(bytes)),
          byteStride(frame.GetShape().GetRowStride()),
          stride(byteStride / GetBytesPerSample(frame.GetShape().dataType)),
          width(frame.GetWidth()), height(frame.GetHeight()),
          samples(width * (frame.GetShape().planar ? 1 : 4))
    {}

    uint8_t* bytes;
    uint16_t* shorts;
    // Initialised in the order of declaration: stride is worked out from byteStride, and samples
    // from width. An unpadded RGBA row of 1920 pixels at 16 bits has a byteStride of 15360, a
    // stride of 7680 and 7680 samples.
    int byteStride, stride, width, height, samples;
};

using Peer = void (*)(SImage from, SImage to);

// A job either converts at scale 1 or scales within one format. It needs a libyuv function or a
// libswscale name for the target, or Race has no peer to time.
struct SJob
{
    const char* name;
    SFormat from, to;
    Peer yuv; ///< Null where libyuv cannot do it.
    double scale = 1;
};

// The channels are filtered alike, so RGBA may pass as libyuv's ARGB. An exact halving (1920 to
// 960) averages boxes of pixels, as our side does with its Box filter.
void ScalePixels(SImage a, SImage b)
{
    libyuv::ARGBScale(a.bytes, a.stride, a.width, a.height, b.bytes, b.stride, b.width, b.height,
                      2 * b.width == a.width ? libyuv::kFilterBox : libyuv::kFilterBilinear);
}

void ScalePlane(SImage a, SImage b)
{
    const auto filter = 2 * b.width == a.width ? libyuv::kFilterBox : libyuv::kFilterBilinear;
    // The two strides agree only when a sample takes one byte, which tells 8-bit planes from
    // 16-bit ones.
    if (a.stride == a.byteStride)
        libyuv::ScalePlane(a.bytes, a.stride, a.width, a.height, b.bytes, b.stride, b.width,
                           b.height, filter);
    else
        libyuv::ScalePlane_16(a.shorts, a.stride, a.width, a.height, b.shorts, b.stride, b.width,
                              b.height, filter);
}

const SJob kJobs[] = {
    {"8 to 16 bits, RGBA", kRGBA8, kRGBA16,
     [](SImage a, SImage b) {
         // Passing samples instead of width treats a packed row as one long plane, so all four
         // channels are converted: 7680 values for 1920 pixels.
         libyuv::Convert8To16Plane(a.bytes, a.stride, b.shorts, b.stride, 0xFFFF, a.samples,
                                   a.height);
     }},
    {"16 to 8 bits, RGBA", kRGBA16, kRGBA8,
     [](SImage a, SImage b) {
         // The scale is in 65536ths, so 256 keeps the high byte: 0xABCD becomes 0xAB.
         libyuv::Convert16To8Plane(a.shorts, a.stride, b.bytes, b.stride, 256, a.samples, a.height);
     }},
    {"8 bits to float, plane", kPlane8, kPlaneFloat,
     [](SImage a, SImage b) {
         // This function takes a count and no strides, so the plane is read as one run of width *
         // height samples, with no padding between rows.
         libyuv::ByteToFloat(a.bytes, reinterpret_cast<float*>(b.bytes), 1.f / 255,
                             a.width * a.height);
     }},
    {"Float to 8 bits, plane", kPlaneFloat, kPlane8, nullptr},
    {"16 bits to half, plane", kPlane16, kPlaneHalf,
     [](SImage a, SImage b) {
         // Unlike the other 16-bit calls here, this one takes its strides in bytes. The factor
         // brings 65535 to 1.0.
         libyuv::HalfFloatPlane(a.shorts, a.byteStride, b.shorts, b.byteStride, 1.f / 0xFFFF,
                                a.width, a.height);
     }},
    {"Reorder, 8 bits", kRGBA8, kBGRA8,
     [](SImage a, SImage b) {
         // The function swaps the first and third byte of each pixel, which is also what turns
         // RGBA into BGRA.
         libyuv::ARGBToABGR(a.bytes, a.stride, b.bytes, b.stride, a.width, a.height);
     }},
    {"Reorder, 16 bits", kRGBA16, kBGRA16,
     [](SImage a, SImage b) {
         libyuv::AR64ToAB64(a.shorts, a.stride, b.shorts, b.stride, a.width, a.height);
     }},
    {"Halve, 8-bit RGBA", kRGBA8, kRGBA8, ScalePixels, 0.5},
    {"Halve, 8-bit plane", kPlane8, kPlane8, ScalePlane, 0.5},
    {"Bilinear to 70%, 8-bit RGBA", kRGBA8, kRGBA8, ScalePixels, 0.7},
    {"Bilinear to 30%, 8-bit RGBA", kRGBA8, kRGBA8, ScalePixels, 0.3},
    {"Bilinear to 130%, 8-bit RGBA", kRGBA8, kRGBA8, ScalePixels, 1.3},
    {"Bilinear to 70%, 16-bit RGBA", kRGBA16, kRGBA16, nullptr, 0.7},
    {"Bilinear to 70%, 8-bit plane", kPlane8, kPlane8, ScalePlane, 0.7},
    {"Bilinear to 70%, 16-bit plane", kPlane16, kPlane16, ScalePlane, 0.7},
};

Bench::Times Race(const SJob& job, uint32_t width, uint32_t height)
{
    // Rounding keeps a product that falls just below a whole number from losing a pixel. At 0.7,
    // 1920 x 1080 becomes 1344 x 756.
    const int newWidth = std::lround(width * job.scale),
              newHeight = std::lround(height * job.scale);
    const bool halves = job.scale == 0.5;
    const FastFilter filter = halves ? FastFilter::Box : FastFilter::Bilinear;
    Fast source = Allocate(job.from, width, height);
    source.Fill(kAllChannels, {0.2f, 0.4f, 0.6f, 1});
    const auto ours = [&] {
        // Each round starts from a copy, so the source stays as filled. Every job makes both
        // calls, but only one has work to do: the format is unchanged in scaling jobs, the size in
        // converting ones.
        Fast frame = source;
        const SFastShape& shape = frame.GetShape();
        if (!frame.ConvertFormat(job.to.type, shape.channelLayout, job.to.order, shape.planar) ||
            !frame.Resize(newWidth, newHeight, filter, filter))
            std::abort();
    };
    // True for both reorderings and for 16 bits to half, where source and target samples are the
    // same size. The peer then writes into a copy of the source; its format label does not matter,
    // since SImage passes on only memory and sizes.
    const bool inPlace =
        job.scale == 1 && GetBytesPerSample(job.from.type) == GetBytesPerSample(job.to.type);
    const auto target = [&] { return inPlace ? source : Allocate(job.to, newWidth, newHeight); };

    // Any finished race beats infinity. The pair is replaced as a whole, so our time comes from
    // the same race as the peer's that it is divided by.
    Bench::Times best{INFINITY, INFINITY};
    const auto raceAgainst = [&](const std::function<void(SImage, SImage)>& peer) {
        // The target is made inside the timed call, so its memory counts towards the peer. As a
        // temporary it lives until the peer returns.
        const Bench::Times times = Bench::Race(ours, [&] { peer(source, target()); });
        if (times.peer < best.peer)
            best = times;
    };
    if (job.yuv)
        raceAgainst(job.yuv);
    if (job.to.name != AV_PIX_FMT_NONE) {
        // Made once outside the timed calls, so its setup is not counted. SWS_AREA is the
        // counterpart of our Box filter when halving.
        SwsContext* scaler =
            sws_getContext(width, height, job.from.name, newWidth, newHeight, job.to.name,
                           halves ? SWS_AREA : SWS_BILINEAR, nullptr, nullptr, nullptr);
        raceAgainst([=](SImage a, SImage b) {
            // libswscale expects four planes with strides in bytes. The arrays leave the three
            // unused entries null or zero.
            sws_scale(scaler, std::array<const uint8_t*, 4>{a.bytes}.data(),
                      std::array<int, 4>{a.byteStride}.data(), 0, a.height,
                      std::array<uint8_t*, 4>{b.bytes}.data(),
                      std::array<int, 4>{b.byteStride}.data());
        });
        sws_freeContext(scaler);
    }
    return best;
}

/// Neither library reads v210. The decoder writes planes, which take half the bytes of our pixels.
Bench::Times RaceV210(uint32_t width, uint32_t height)
{
    // v210 packs 6 pixels into 16 bytes, so 1920 pixels take 5120 bytes and 3840 take 10240.
    // Dividing first needs a width that is a multiple of 6, as both registered widths are.
    const uint32_t stride = width / 6 * 16;
    AVCodecContext* decoder = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_V210));
    decoder->width = width;
    decoder->height = height;
    decoder->thread_count = 1;
    avcodec_open2(decoder, nullptr, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* planes = av_frame_alloc();
    av_new_packet(packet, stride * height);
    std::fill_n(packet->data, packet->size, 0x15);

    // Made once, outside the race, so a round times the import alone and not the allocation.
    Fast frame(width, height, false, UInt10, Layout::YCbCrA422, Order::RGBA);
    frame.AllocateBuffers();
    const Bench::Times times = Bench::Race(
        [&] {
            frame.ImportPixels({.sourceCode = FastImportCode::PairsWordsFromBit0,
                                .sourceOrder = Order::GRAB,
                                .sourceData = packet->data,
                                .sourceStride = stride});
        },
        [&] {
            // One packet yields one frame, so taking it at once leaves the decoder ready for the
            // packet of the next round.
            if (avcodec_send_packet(decoder, packet) < 0 ||
                avcodec_receive_frame(decoder, planes) < 0)
                std::abort();
        });
    av_frame_free(&planes);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return times;
}

// The closures run long after this returns, so they copy the job and the size. A goal of 0.8 lets
// our side take up to 1.25 times as long as the peer.
bool RegisterAt(const std::string& size, uint32_t width, uint32_t height)
{
    constexpr double kGoal = 0.8;
    for (const SJob& job : kJobs)
        Bench::Register(job.name + size, job.yuv ? "libyuv or libswscale" : "libswscale", kGoal,
                        [=] { return Race(job, width, height); });
    return Bench::Register("v210 import" + size, "libavcodec, to planes", 0,
                           [=] { return RaceV210(width, height); });
}

// Initialising this constant registers the jobs before main runs. The second call depends on the
// first returning true.
const bool kRegistered = RegisterAt(", 1080p", 1920, 1080) && RegisterAt(", UHD", 3840, 2160);

} // namespace
