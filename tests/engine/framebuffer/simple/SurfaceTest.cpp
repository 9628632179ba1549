/*
 * Checks that copying, turning, flipping, sharing, aligning and swapping a surface does to its
 * pixels and layout what callers rely on. Several tests start from CroppedSurface, whose rows lie
 * inside a larger buffer, so code that assumes tightly packed rows fails at once. Expected bytes
 * are taken with PixelBytes before an operation and compared with a second reading after it, which
 * leaves row direction and padding out of the comparison. Where the layout itself matters,
 * strides, row pointers or data offsets are checked separately.
 */
#include "engine/foundation/files/CUlFile.h"
#include "tests/engine/framebuffer/support/TestFrames.h"
#include "tests/support/Scratch.h"

using namespace Testing;
using Surface = CUlSimpleFrameBuffer;

namespace {

/// A blue-first surface that ends in its buffer's last pixel, with a stride far beyond its width.
std::unique_ptr<Surface> CroppedSurface(uint32_t bytesPerPixel, bool topToBottom)
{
    // The crop corners are given in reverse, 12,4 before 7,1, and leave columns 7 to 11 and rows 1
    // to 3, a 5 by 3 picture. The stride stays that of 12 pixels, 36 or 48 bytes.
    auto surface = NoiseSurface(12, 4, bytesPerPixel, topToBottom);
    surface->Crop({12, 4, 7, 1});
    surface->SetChannelOrder(ChannelOrder::BGR);
    return surface;
}

// Builds the expected result of a format change by hand. Going from 4 to 3 bytes drops the fourth;
// going from 3 to 4 appends the given alpha. From 4 to 4 the pixel's own alpha stays and the
// argument is ignored.
Bytes Repacked(const Surface& surface, size_t bytesPerPixel, uint8_t alpha)
{
    const Bytes pixels = PixelBytes(surface);
    const size_t from = surface.GetBytesPerPixel();
    Bytes result;
    for (size_t i = 0; i < pixels.size(); i += from)
        for (size_t c = 0; c < bytesPerPixel; ++c)
            result.push_back(c < from ? pixels[i + c] : alpha);
    return result;
}

TEST(Surface, CopiesOfACroppedFrameHoldItsPicture)
{
    for (uint32_t bytesPerPixel : {3, 4})
        for (bool topToBottom : {false, true}) {
            const auto surface = CroppedSurface(bytesPerPixel, topToBottom);
            // Properties and the resolution flag must reach the clone, while the pipeline text
            // must not.
            surface->SetHighResolution(true);
            surface->GetProperties().SetValue({"Name", "value"});
            surface->GetPipeline().AppendText("Not cloned");
            const auto clone = surface->Clone();
            EXPECT_EQ(PixelBytes(*clone), PixelBytes(*surface));
            EXPECT_EQ(clone->GetChannelOrder(), ChannelOrder::BGR);
            EXPECT_EQ(clone->GetProperties().GetString("Name"), "value");
            EXPECT_EQ(LogOf(*clone), "");
            EXPECT_TRUE(dynamic_cast<Surface&>(*clone).IsHighResolution());

            // Both expectations have to be computed first, because CopyToRGBA below writes into
            // the very surface it reads from.
            const Bytes rgb = Repacked(*surface, 3, 0), rgba = Repacked(*surface, 4, 77);
            Frame target;
            ASSERT_TRUE(surface->CopyToRGB(target));
            EXPECT_EQ(PixelBytes(target), rgb);
            EXPECT_EQ(target.GetChannelOrder(), ChannelOrder::BGR);
            ASSERT_TRUE(surface->CopyToRGBA(*surface, 77));
            EXPECT_EQ(PixelBytes(*surface), rgba);

            const auto stripped = CroppedSurface(bytesPerPixel, topToBottom);
            stripped->StripAlpha();
            EXPECT_EQ(PixelBytes(*stripped), rgb);
            // Stripping 4-byte pixels packs the rows anew: 5 * 3 = 15 bytes, rounded up to 16. A
            // 3-byte surface has nothing to strip and keeps its 36.
            EXPECT_EQ(stripped->GetLineStride(), bytesPerPixel == 4 ? 16u : 36u);
        }
}

TEST(Surface, RotatingTurnsColumnsIntoStoredRows)
{
    for (uint32_t bytes : {3, 4})
        for (bool topToBottom : {false, true})
            for (uint32_t mode : {0, 1}) {
                const auto before = CroppedSurface(bytes, topToBottom),
                           after = CroppedSurface(bytes, topToBottom);
                // The two turns are checked by their combined result, a 3 by 5 picture.
                after->Rotate(Surface::Rotation{2});
                after->Rotate(Surface::Rotation{mode});
                ASSERT_EQ(after->GetExtent(), (CUlRect{0, 0, 3, 5}));
                EXPECT_EQ(after->IsTopToBottom(), topToBottom);
                for (uint32_t x = 0; x < 5; ++x)
                    for (uint32_t y = 0; y < 3; ++y) {
                        // Rows are 12 bytes apart for both pixel sizes, since 3 * 3 = 9 is rounded
                        // up to 12 and 3 * 4 is 12 already. In mode 1 the pixel at x 4, y 0 is
                        // expected in stored row 0 at position 2; in mode 0 it is in stored row 4
                        // at position 0.
                        const uint8_t* moved =
                            after->GetData() + (mode ? 4 - x : x) * 12 + (mode ? 2 - y : y) * bytes;
                        EXPECT_EQ(std::memcmp(moved, before->GetRows()[y] + x * bytes, bytes), 0);
                    }
            }
}

TEST(Surface, FramesOverOneBufferShareDrawingButNotLayout)
{
    const auto buffer = Kestrine::MakeSharedRef<Kestrine::CUlSharedBuffer>(5 * 3 * 4);
    Surface first(buffer.Get(), 5, 3, 4, true), second(buffer.Get(), 5, 3, 4, true),
        third(buffer.Get(), 5, 3, 4, true);
    first.Clear(0xFF030201);
    first.SetPixel({1, 0}, 0xFF090807);
    const Bytes picture = PixelBytes(first);
    EXPECT_EQ(PixelBytes(second), picture);
    // A flip reverses the row pointers of this frame alone, so its last row is now the first row
    // of the other.
    second.FlipVertical();
    EXPECT_EQ(second.GetRows()[2], first.GetRows()[0]);

    // After Allocate the second frame has memory of its own, so clearing it must leave the shared
    // picture alone. The same holds for the third, whose narrower pixels may not be packed into
    // the shared buffer.
    ASSERT_TRUE(second.Allocate(500, 30, 4, true));
    second.Clear(0);
    third.StripAlpha();
    EXPECT_EQ(PixelBytes(first), picture);
    // Four rows would need 5 * 4 * 4 = 80 bytes, but the buffer holds 60, so the frame stays
    // empty.
    EXPECT_EQ(Surface(buffer.Get(), 5, 4, 4, true).GetExtent(), CUlRect{});
}

TEST(Surface, LegalizingHonoursTheChannelOrder)
{
    Surface surface;
    surface.Allocate(2, 1, 4, true);
    surface.SetChannelOrder(ChannelOrder::BGR);
    surface.Clear(0xFF808080);
    EXPECT_TRUE(surface.LegalizeNTSC());
    surface.SetPixel({1, 0}, 0xFF0000FF);
    EXPECT_FALSE(surface.LegalizeNTSC());
    // With blue first, the third byte is red. The strong red is pulled down to 229 and the other
    // two are raised to 11, while the grey pixel keeps its 128s.
    EXPECT_EQ(PixelBytes(surface), (Bytes{128, 128, 128, 255, 11, 11, 229, 255}));
}

TEST(Surface, AligningForAFileKeepsThePicture)
{
    const ScratchFolder folder;
    CUlFile file;
    ASSERT_TRUE(file.Create((folder / "frame.bin").string(), true));
    const auto surface = CroppedSurface(3, false);
    const Bytes picture = PixelBytes(*surface);
    surface->AlignForFile(file);
    // Data minus offset is where the buffer begins, and that address must be a multiple of the
    // sector size, which rounding up 1 byte yields. The pixels themselves may start later.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(surface->GetData()) - surface->GetDataOffset()) %
                  file.RoundUpToSector(1),
              0u);
    EXPECT_EQ(PixelBytes(*surface), picture);
}

TEST(Surface, SwapExchangesEverything)
{
    const auto first = NoiseSurface(5, 3, 3, true);
    const Bytes picture = PixelBytes(*first);
    const uint32_t id = first->GetID();
    first->GetProperties().SetValue({"Name", "first"});
    // High resolution is set on the second surface alone, so finding it on the first afterwards
    // proves that the flag moved too.
    Surface second(true);
    second.Swap(*first);
    EXPECT_EQ(PixelBytes(second), picture);
    EXPECT_EQ(second.GetID(), id);
    EXPECT_EQ(second.GetProperties().GetString("Name"), "first");
    EXPECT_EQ(first->GetProperties().GetCount(), 0u);
    EXPECT_TRUE(first->IsHighResolution());
    EXPECT_EQ(first->GetConstData(), nullptr);
}

} // namespace
