/*
 * Checks who owns a frame's pixels and what happens to them when the frame is copied, cropped,
 * wrapped, converted or short of memory. Copies share one reference-counted buffer until one of
 * them asks for writable data; wrappers write straight into the memory of another surface. The
 * tests watch this through data pointers, reference counts, pixel codes and the log, in which each
 * frame continues the history of the one it was made from. One table of operations is run on
 * frames that look alike but are stored differently, and the results have to agree.
 */
#include "tests/engine/framebuffer/support/TestFrames.h"

using namespace Testing;
using namespace Kestrine;
using enum SamplePrecision;

namespace {

const Format kShorts{PixelType::RGBA, Int16};
const Format kHalves{PixelType::RGBA, Float16};
const Format kBytes{PixelType::RGBA, Int8};

std::string Line(const Format& format)
{
    return Describe(format) + "\n";
}

TEST(ComplexFrame, LogsHowItWasMade)
{
    const auto frame = Frame::Create(5, 3, kShorts);
    // The history that the copies below inherit: what they log comes after these lines. Frames
    // made from a bare buffer or a simple surface start a log of their own.
    std::string log = "Constructed empty\nAllocated new buffer\nSize: 5 x 3\n" + Line(kShorts);
    EXPECT_EQ(LogOf(*frame), log);

    const std::string copied = log + "Constructed as a copy (see pipeline above)";
    // With the format unchanged this is a plain copy, so neither a conversion nor a format line is
    // logged.
    EXPECT_EQ(LogOf(*frame->ConvertedCopy(kShorts)), copied + "\n");
    EXPECT_EQ(LogOf(Frame(*frame, kBytes)), copied + " with format conversion\n" + Line(kBytes));
    EXPECT_EQ(LogOf(*frame->ConvertedCopy(kBytes)), log + "Copy conversion\n" + Line(kBytes));
    EXPECT_EQ(LogOf(Frame(Frame::InPlace{}, *frame, kHalves)),
              log + "Constructed in-place (see pipeline above)\n" + Line(kHalves));
    // Four floats take 16 bytes a pixel where the shorts took 8, so the rows no longer fit in the
    // buffer, while the half floats before did.
    const Format floats{PixelType::RGBA, Float32};
    EXPECT_EQ(LogOf(Frame(Frame::InPlace{}, *frame, floats)),
              log + "Constructed in-place with resizing (see pipeline above)\n" + Line(floats));
    EXPECT_EQ(LogOf(Frame(frame->GetSharedBuffer(), 5, 3, kShorts)),
              "Constructed from a shared buffer\nSize: 5 x 3\n" + Line(kShorts));
    EXPECT_EQ(LogOf(Frame(frame->GetSharedBuffer(), 5, 3, kShorts, 2)),
              "Constructed from a shared buffer with resizing\nSize: 5 x 3\n" + Line(kShorts));
    EXPECT_EQ(LogOf(Frame(*NoiseSurface(2, 1, 4, true))),
              "Constructed as a SimpleFB wrapper\nSize: 2 x 1\n" + Line(kBytes));

    const uint8_t* memory = frame->GetConstData();
    const uint32_t id = frame->GetID();
    // Shorts and half floats both take 8 bytes a pixel, so the conversion can stay in the same
    // memory and keep the frame's ID.
    ASSERT_TRUE(frame->ConvertInPlace(kHalves));
    EXPECT_EQ(frame->GetConstData(), memory);
    EXPECT_EQ(frame->GetID(), id);
    frame->GetProperties().SetValue({"Kept", "yes"});
    // With 4 bytes a pixel the conversion goes through a copy. The frame gets another ID, but its
    // properties have to survive the exchange.
    ASSERT_TRUE(frame->ConvertInPlace(kBytes));
    EXPECT_NE(frame->GetID(), id);
    EXPECT_EQ(frame->GetProperties().GetString("Kept"), "yes");

    frame->StripAlpha();
    frame->AddAlpha(0.5f);
    frame->MirrorHorizontal();
    EXPECT_EQ(
        LogOf(*frame),
        log + "In-place conversion\n" + Line(kHalves) + "Copy conversion\n" + Line(kBytes) +
            "Copy conversion was invoked from in-place (in-place failed)\nAlpha channel stripped\n"
            "Alpha channel added, value: 0.5\nMirrored horizontally\n");
}

TEST(ComplexFrame, CopiesShareUntilWritten)
{
    const auto frame = NoiseFrame(5, 3, kShorts);
    const std::string log = LogOf(*frame);
    const auto target = Frame::Create(5, 3, kShorts);
    ASSERT_TRUE(frame->ConvertInto(*target));
    const Frame sameFormat(*frame, kShorts);
    Frame copy(*frame);
    // Assigning a frame to itself must neither release the buffer nor count it twice. The four
    // holders are frame, target, sameFormat and copy.
    copy.Assign(copy);
    EXPECT_EQ(frame->GetSharedBuffer()->GetRefCount(), 4u);
    EXPECT_EQ(target->GetConstRows()[2], frame->GetConstRows()[2]);

    // GetData is what separates a copy from the others, because its caller may write; GetConstData
    // leaves the sharing alone. The second call finds the buffer already unique and must not copy
    // again.
    EXPECT_NE(copy.GetData(), frame->GetConstData());
    EXPECT_EQ(copy.GetData(), copy.GetData());
    EXPECT_EQ(PixelBytes(copy), PixelBytes(*frame));
    EXPECT_EQ(LogOf(copy),
              log +
                  "Constructed as a copy (see pipeline above)\nBuffer was made unique (copied)\n");
    EXPECT_EQ(LogOf(*frame), log);
}

TEST(ComplexFrame, CropCountsStoredRowsAndKeepsTheStride)
{
    Format bottomUp = kShorts;
    bottomUp.topToBottom = false;
    const auto whole = NoiseFrame(7, 6, bottomUp);
    Frame frame(*whole);
    // Larger than the frame on all sides, so it is clipped to the frame and changes nothing.
    frame.Crop({-1, -1, 99, 99});
    EXPECT_TRUE(frame.GetFormat() == bottomUp);
    // The corners come in the wrong order and are sorted to columns 2 to 5 and rows 1 to 3. Those
    // are stored rows: in a bottom-up frame of 6 rows, stored rows 1 and 2 are seen as rows 4 and
    // 3, so the upper one is row 3 of the whole.
    frame.Crop({5, 3, 2, 1});
    EXPECT_EQ(frame.GetExtent(), (CUlRect{0, 0, 3, 2}));
    // Still the 7 * 8 bytes of the uncropped row, as a crop moves no pixels.
    EXPECT_EQ(frame.GetLineStride(), 56u);
    EXPECT_EQ(frame.GetConstRows()[0], whole->GetConstRows()[3] + 2 * 8);
    // Lies wholly to the left, yet one column stays: the frame's first, which is column 2 of the
    // whole. After the flip, row 4 comes before row 3.
    frame.Crop({-9, 0, -4, 2});
    frame.FlipVertical();
    EXPECT_EQ(AllCodes(frame), (std::vector{CodesAt(*whole, 2, 4), CodesAt(*whole, 2, 3)}));
}

using Operation = void (*)(Frame&);

// Changes that must give the same picture however the rows are stored. They take a frame of 5 x 3
// pixels, and the captureless lambdas convert to plain function pointers.
const Operation kChanges[] = {
    [](Frame& f) { f.FlipVertical(); },
    [](Frame& f) { f.MirrorHorizontal(); },
    [](Frame& f) { f.StripAlpha(); },
    [](Frame& f) { f.AddAlpha(0.25f); },
    [](Frame& f) { f.AlignData(4096); },
    [](Frame& f) { f.Assign(Frame(f)); },
    [](Frame& f) {
        // The last pixel of the last row, which in the crops below is also the end of the buffer.
        f.WritePixel(4, 2, Rgba{1, 0, 1, 0}.data());
    },
    [](Frame& f) { f.WritePixels(2, 0, 5, NoiseFloats(20, 2).data()); },
    [](Frame& f) {
        // The frame is its own source, moved by one pixel, so a pixel must not be read after it
        // has been faded.
        f.DrawFrame(f, {1, -1}, nullptr, 0.5f);
    },
    [](Frame& f) {
        NoiseFrame(5, 3, {f.GetFormat().type, Float16})->ConvertInto(f);
    },
    [](Frame& f) {
        // Passing the current stride keeps the spacing of the rows: in a crop that is still the
        // stride of the 12 pixel rows.
        f.ConvertInPlace(
            {f.GetFormat().type, Int32, ChannelOrder::BGR, true, true, 0, f.GetLineStride()});
    },
    [](Frame& f) {
        f.ConvertInPlace(
            {f.GetFormat().type, Float16, ChannelOrder::BGR, false, true, 0, f.GetLineStride()});
    },
};

// The crop ends in the buffer's last byte, so that a whole stride in its last row is an overrun.
TEST(ComplexFrame, CroppedAndSharedFramesChangeLikePlainOnesAndAlone)
{
    for (const Format& format : AllFormats())
        for (const Operation change : kChanges) {
            SCOPED_TRACE(Describe(format));
            const auto whole = NoiseFrame(12, 4, format);
            const std::vector<Codes> before = AllCodes(*whole);
            // The same noise as whole but in a buffer of its own, so this frame may change in
            // place, while shared has to leave the buffer of whole untouched.
            const auto cropped = NoiseFrame(12, 4, format);
            cropped->Crop({7, 1, 12, 4});
            Frame shared(*whole);
            shared.Crop({7, 1, 12, 4});
            const auto plain = Frame::Create(5, 3, format);
            ASSERT_TRUE(shared.ConvertInto(*plain));

            for (Frame* frame : {plain.get(), cropped.get(), &shared})
                change(*frame);
            ASSERT_EQ(AllCodes(*cropped), AllCodes(*plain));
            ASSERT_EQ(AllCodes(shared), AllCodes(*plain));
            ASSERT_EQ(AllCodes(*whole), before);
        }
}

TEST(ComplexFrame, WrappersOfCroppedSurfacesChangeLikePlainFrames)
{
    for (uint32_t bytesPerPixel : {3, 4})
        for (const Operation change : kChanges) {
            const auto surface = NoiseSurface(12, 4, bytesPerPixel, true);
            surface->Crop({7, 1, 12, 4});
            Frame wrapper(*surface);
            ASSERT_EQ(wrapper.GetData(), surface->GetData());
            Frame copy(wrapper);
            ASSERT_EQ(PixelBytes(copy), PixelBytes(*surface));

            // The wrapper changes first. If the copy still read the surface's memory, it would
            // take the change twice and differ.
            change(wrapper);
            change(copy);
            ASSERT_EQ(AllCodes(wrapper), AllCodes(copy));
        }
}

TEST(ComplexFrame, AWrapperThatChangesItsLayoutLeavesTheSurfaceAlone)
{
    const auto surface = NoiseSurface(64, 3, 4, true);
    const Bytes picture = PixelBytes(*surface);
    Frame wrapper(*surface);
    // Three bytes a pixel need another layout, which the wrapper must build in memory of its own.
    wrapper.StripAlpha();
    EXPECT_FALSE(wrapper.HasAlpha());
    EXPECT_EQ(PixelBytes(*surface), picture);
}

TEST(ComplexFrame, GrowingLeavesTheBuffersOtherHoldersAlone)
{
    const auto frame = NoiseFrame(5, 3, kBytes);
    const Bytes pixels = PixelBytes(*frame);
    Frame reallocated(*frame);
    // The size is the same, but the old buffer has a second holder, so it can't be used again;
    // clearing it would wipe the picture of frame.
    ASSERT_TRUE(reallocated.AllocateFormat(5, 3, kBytes));
    std::memset(reallocated.GetData(), 0, reallocated.GetImageSize());

    Bytes foreign = pixels;
    // A buffer over memory that it doesn't own: growing has to copy out of it and leave foreign as
    // it was.
    const auto borrowed = MakeSharedRef<CUlSharedBuffer>(foreign.data(), foreign.size(), 0);
    for (CUlSharedBuffer* buffer : {frame->GetSharedBuffer(), borrowed.Get()}) {
        // 900 rows of 20 bytes are far more than the 60 bytes there are, so the frame takes new
        // memory, with the old pixels at its start.
        Frame taller(buffer, 5, 900, kBytes);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), taller.GetConstData()));
        std::memset(taller.GetData(), 0, taller.GetImageSize());
    }
    EXPECT_EQ(PixelBytes(*frame), pixels);
    EXPECT_EQ(foreign, pixels);
}

TEST(ComplexFrame, AligningKeepsThePixels)
{
    Bytes memory = NoiseBytes(61, 4);
    // Starting one byte into the block puts the data on an odd address, so that aligning has
    // something to move.
    Frame frame(MakeSharedRef<CUlSharedBuffer>(memory.data() + 1, 60, 0).Get(), 5, 3, kBytes);
    frame.EnsureDataAlignment();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.GetConstData()) % 16, 0u);
    EXPECT_TRUE(LogOf(frame).ends_with("Data was shifted to ensure alignment\n"));
    frame.AlignData(4096);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.GetConstData()) % 4096, 0u);
    EXPECT_EQ(PixelBytes(frame), Bytes(memory.begin() + 1, memory.end()));
}

TEST(ComplexFrame, AnAlignedBufferOffersOnlyTheRoomAfterItsDataStart)
{
    // A block rarely starts on 4096 bytes; several of them, all alive, make sure that the data
    // start moves. One that does start there keeps its tight room, too small for the wider rows
    // below.
    std::vector<std::unique_ptr<Frame>> frames;
    int moved = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const auto& frame = frames.emplace_back(NoiseFrame(5, 3, {PixelType::RGB, Int8}));
        const uint8_t* const before = frame->GetConstData();
        frame->AlignData(4096);
        if (frame->GetConstData() == before)
            continue;
        ++moved;
        // A view through a wrapper may take all of the room that the frame offers.
        Format wide = kBytes;
        // The widest stride in whole pixels of 4 bytes that fits three times: 200 bytes would give
        // 66, rounded down to 64. If the frame also counted the bytes before its data start, the
        // view would run past the end of the buffer.
        wide.lineStride = static_cast<uint32_t>(frame->GetBufferSize() / 3 / 4 * 4);
        // The cast picks the constructor that wraps a surface; without it the frame would be
        // copied.
        Frame view(Frame::InPlace{}, Frame(static_cast<const CUlFrameBuffer&>(*frame)), wide);
        ASSERT_EQ(LogOf(view).find("resizing"), std::string::npos);
        std::memset(view.GetData(), 0, view.GetImageSize());
        EXPECT_EQ(view.GetConstData(), frame->GetConstData());
    }
    // Fails if no data start moved, as the checks in the loop would then not have run at all.
    EXPECT_GT(moved, 0);
}

TEST(ComplexFrame, WithoutMemoryNothingIsWrittenToSharedPixels)
{
    const auto frame = NoiseFrame(5, 3, kShorts);
    const Bytes pixels = PixelBytes(*frame);
    Frame copy(*frame);
    // Made after both frames, which need memory themselves. From here on a copy can't get pixels
    // of its own, so each change has to give up rather than write to the shared ones.
    const NoPixelMemory exhausted;
    EXPECT_EQ(copy.GetData(), nullptr);
    copy.WritePixel(0, 0, Rgba{}.data());
    copy.WritePixels(1, 0, 1, Rgba{}.data());
    copy.StripAlpha();
    copy.DrawFrame(*frame, {1, 1}, nullptr, 1);
    EXPECT_FALSE(copy.MirrorHorizontal());
    EXPECT_FALSE(copy.ConvertInPlace(kHalves));
    EXPECT_EQ(PixelBytes(copy), pixels);
    EXPECT_EQ(PixelBytes(*frame), pixels);
    // A failed allocation leaves the frame empty, not with its old size.
    EXPECT_FALSE(copy.AllocateFormat(6, 6, kShorts));
    EXPECT_EQ(copy.GetExtent(), CUlRect{});
}

TEST(ComplexFrame, SizesThatWrapInThirtyTwoBitsAreNotAllocatedSmall)
{
    // Static, because a hook is a plain function pointer and its lambda can't capture.
    static size_t asked = 0;
    SetAllocationHooks(
        [](size_t size) -> void* {
            asked = size;
            return nullptr;
        },
        std::free);
    // 16384 * 4 * 65537 bytes are 2^32 + 65536, which in 32 bits would be just 65536. The hook
    // notes the size and refuses, so no memory of that size is taken.
    EXPECT_EQ(Frame::Create(16384, 65537, kBytes), nullptr);
    // Back to 0, so that the next check can't pass on the size noted here.
    EXPECT_GT(std::exchange(asked, 0), UINT32_MAX);
    EXPECT_FALSE(CUlSimpleFrameBuffer().Allocate(16384, 65537, 4, true));
    EXPECT_GT(asked, UINT32_MAX);
    SetAllocationHooks(nullptr, nullptr);
    // Without the hook the refusal must come from the frame itself: one row takes 2^32 + 4 bytes,
    // which would wrap to 4.
    EXPECT_EQ(Frame::Create(0x40000001, 1, kBytes), nullptr);
    EXPECT_FALSE(CUlSimpleFrameBuffer().Allocate(0x40000001, 1, 4, true));
}

} // namespace
