// A decoded picture that the packer cannot convert for want of memory says so to its thread; one
// that it cannot convert for any other reason does not.
#include "platform/pixels/FramePacker.h"
#include "platform/core/AllocationFailures.h"
#include "platform/pixels/Libav.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <climits>
#include <vector>

namespace {

using vodurav::utility::AllocationWatch;

/// An odd-sized 4:2:0 picture with a ramp in each plane.
Libav::FramePtr MakePicture(int width, int height)
{
    Libav::FramePtr frame = Libav::MakeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? (height + 1) / 2 : height;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[plane]; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] =
                    uint8_t(16 + (x + 3 * y) % 200);
    }
    return frame;
}

TEST(FramePacker, AScalerThatFindsNoMemoryLeavesTheMarkOfIt)
{
    const Libav::FramePtr picture = MakePicture(203, 117);
    std::vector<float> pixels(size_t(203) * 117 * 4);
    const Pixwell::Picture into{reinterpret_cast<uint8_t*>(pixels.data()),
                                ptrdiff_t(203 * 4 * sizeof(float)), kPWFormat_RGBA_32f, 203, 117};
    {
        Pixwell::FramePacker packer;
        av_max_alloc(64);
        const AllocationWatch memory;
        const bool packed = packer.Pack(*picture, into);
        av_max_alloc(INT_MAX);
        EXPECT_FALSE(packed);
        EXPECT_TRUE(memory.SawFailure());
    }
    {
        Pixwell::FramePacker packer;
        const AllocationWatch memory;
        EXPECT_TRUE(packer.Pack(*picture, into));
        EXPECT_FALSE(memory.SawFailure());
        // A picture too small for the frame fails without any allocation failing.
        const Pixwell::Picture nowhere{nullptr, 0, kPWFormat_RGBA_32f, 203, 117};
        EXPECT_FALSE(packer.Pack(*picture, nowhere));
        EXPECT_FALSE(memory.SawFailure());
    }
}

} // namespace
