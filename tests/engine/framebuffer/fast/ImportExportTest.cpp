/*
 * Checks how fast frame buffers read foreign pixel layouts and write their own. Bits decodes a
 * source row one bit at a time, SampleOf turns that into the sample a code should yield, and
 * SampleIndex says which sample a channel of a pixel takes; Matches then compares the imported
 * frame with this chain. Formats made by FFmpeg confirm some of the layouts from outside, and
 * exported rows are read back. The remaining tests cover byte swapping, lookup tables, ranges,
 * partial imports and refusals.
 */
#include "engine/framebuffer/fast/kernels/PackingKernels.h"
#include "tests/engine/framebuffer/fast/FastFrames.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

#include <map>
#include <random>

using namespace Testing;
using enum CUlFastDataType;
using Code = FastImportCode;

namespace {

using FastImport = EveryBuild;

/// Random bytes that start at an odd address and end where their allocation does.
class ExactBytes
{
public:
    // The seed is the size, so the same size gives the same bytes in each run. The spare byte goes
    // in front, because reading past the row must leave the allocation for a memory checker to
    // notice it.
    explicit ExactBytes(size_t size) : mMemory(size + 1)
    {
        std::ranges::generate(mMemory, std::mt19937(static_cast<unsigned>(size)));
    }
    uint8_t* Get() { return mMemory.data() + 1; }

private:
    std::vector<uint8_t> mMemory;
};

/// Reads a row bit by bit.
struct Bits
{
    // Bit 0 is the lowest bit of the first byte: the bytes 0x34 0x12 give 0x1234 for LE(0, 16) and
    // 0x23 for LE(4, 8). Bits past the end of the row count as zero, which is also what the import
    // must supply for samples cut off there.
    int LE(int first, int count) const
    {
        int value = 0;
        for (int i = first + count - 1; i >= first; --i)
            value = 2 * value + (i / 8 < size && (row[i / 8] >> i % 8 & 1));
        return value;
    }

    // Flipping the low three bits of the index counts each byte from its top bit, so 0x12 0x34
    // gives 0x23 for BE(4, 8).
    int BE(int first, int count) const
    {
        int value = 0;
        for (int i = first; i < first + count; ++i)
            value = 2 * value + LE(i ^ 7, 1);
        return value;
    }

    // Three samples of ten bits share a little-endian word of 32. By default they start at bits
    // 22, 12 and 2 and leave the lowest two unused; the other callers count upwards from bit 0 or
    // 2.
    int Word(int i, int firstBit = 22, int distance = -10) const
    {
        return LE(i / 3 * 32 + firstBit + i % 3 * distance, 10);
    }

    // Nine samples of 12 bits fill 16 bytes as twelve pieces of 9 bits, three to a word, each in
    // the low end of a field of ten. Sample 0 has its top nine bits in word 0 at bits 18 to 10,
    // and its last three at bits 8 to 6 of the same word.
    int Fields(int i) const
    {
        constexpr int kWord[] = {0, 0, 1, 0, 1, 1, 2, 2, 3, 2, 3, 3};
        constexpr int kField[] = {1, 0, 0, 2, 2, 1, 1, 0, 0, 2, 2, 1};
        int value = 0;
        for (int bit = i % 9 * 12; bit < i % 9 * 12 + 12; ++bit)
            value = 2 * value +
                    LE(i / 9 * 128 + kWord[bit / 9] * 32 + kField[bit / 9] * 10 + 8 - bit % 9, 1);
        return value;
    }

    const uint8_t* row;
    int size;
};

// A curve of eight straight segments with 512 codes each. Code 1000 is 488 into the second and
// gives 488 + 256 = 744, codes up to 256 give 0, and 4095 gives 65247.
int Decompanded(int code)
{
    constexpr int kSlopes[] = {1, 1, 2, 4, 8, 16, 32, 64};
    constexpr int kStarts[] = {-256, 256, 768, 1793, 3843, 7943, 16143, 32543};
    // Words of 16 bits can exceed 4095, and without this cap the segment index would leave both
    // tables.
    code = std::min(code, 4095);
    return std::max(code % 512 * kSlopes[code / 512] + kStarts[code / 512], 0);
}

/// Sample i of a row, after unpacking and regrouping.
int SampleOf(int code, const Bits& b, int i, bool oddRow)
{
    // Four samples of the row come from a group of eight in ten bytes, from its first or its
    // second half. In a row that ends after five bytes the second half reads as zero.
    const auto half = [&](bool high) { return b.BE((i / 4 * 8 + high * 4 + i % 4) * 10, 10); };
    // The place within a group of eight from which each sample is taken.
    constexpr int kMixed[] = {3, 0, 1, 4, 7, 2, 5, 6};
    // clang-format off
    switch (code) {
    // The source has no fourth sample, so i - i / 4 skips it: sample 5, the green of pixel 1, is
    // byte 4.
    case 2: return i % 4 == 3 ? 255 : b.LE((i - i / 4) * 8, 8);
    // One byte serves two pixels: sample 2 is byte 1, and the odd samples are zero.
    case 6: case 7: return i % 2 ? 0 : b.LE(i * 4, 8);
    // The stored value is one too high, and zero must not wrap round.
    case 8: return std::max(b.LE(i * 16, 16) - 1, 0);
    case 9: return b.Fields(i);
    case 10: return b.LE(i * 12, 12);
    case 11: return b.BE(i * 12, 12);
    case 12: return b.BE(i * 14, 14);
    case 13: return b.LE(i * 10, 10);
    case 14: case 26: return b.BE(i * 10, 10);
    case 15: case 23: return half(false);
    // This half alternates with the rows; the next code starts with the other one.
    case 16: case 24: return half(oddRow);
    case 17: return half(!oddRow);
    case 18: case 25: return half(true);
    case 19: case 20: case 21: case 22:
        // The even codes ignore the fourth sample of the source and make it opaque, the odd ones
        // keep it.
        return code % 2 == 0 && i % 4 == 3 ? 1023 : b.BE((i / 8 * 8 + kMixed[i % 8]) * 10, 10);
    case 27: case 33: case 34: return b.Word(i, 0, 10);
    case 28: case 32: case 35: return b.Word(i);
    case 29: case 30: case 31: return i % 4 == 3 ? 1023 : b.Word(i - i / 4);
    case 36: return b.Word(i, 2, 10);
    case 37: return Decompanded(b.BE(i * 12, 12));
    case 38: return Decompanded(b.LE(i * 16, 16));
    default: return b.LE(i * 8, 8);
    }
    // clang-format on
}

struct SCodes
{
    int first, last;
    double bytesPerPixel;
    // A row is rounded up to a multiple of this many bytes.
    int granule;
    Type type;
    Layout layout;
};

// A row serves a run of codes with the same size, type and layout, which may still differ in how
// SampleOf reads them. Code 5 has no row here.
constexpr SCodes kCodes[] = {
    {0, 0, 4, 1, UInt8, Layout::RGBA},           {1, 1, 1, 1, UInt8, Layout::Raw},
    {2, 2, 3, 1, UInt8, Layout::RGBA},           {3, 3, 4, 1, UInt8, Layout::RGBA},
    {4, 4, 2, 1, UInt8, Layout::YCbCrA422},      {6, 6, 0.5, 1, UInt8, Layout::YCbCr422},
    {7, 7, 0.5, 1, UInt8, Layout::YCbCr420},     {8, 8, 2, 1, UInt16, Layout::Raw},
    {9, 9, 16. / 9, 16, UInt12, Layout::Raw},    {10, 11, 1.5, 3, UInt12, Layout::Raw},
    {12, 12, 1.75, 7, UInt14, Layout::Raw},      {13, 14, 1.25, 5, UInt10, Layout::Raw},
    {15, 18, 2.5, 5, UInt10, Layout::Raw},       {19, 20, 5, 5, UInt10, Layout::RGBA},
    {21, 22, 5, 5, UInt10, Layout::YCbCrA},      {23, 25, 5, 5, UInt10, Layout::YCbCrA422},
    {26, 26, 2.5, 5, UInt10, Layout::YCbCrA422}, {27, 28, 8. / 3, 8, UInt10, Layout::YCbCrA422},
    {29, 29, 4, 1, UInt10, Layout::YCbCrA422},   {30, 30, 4, 1, UInt10, Layout::YCbCrA},
    {31, 31, 4, 1, UInt10, Layout::RGBA},        {32, 33, 16. / 3, 4, UInt10, Layout::RGBA},
    {34, 36, 4. / 3, 4, UInt10, Layout::Raw},    {37, 37, 1.5, 3, UInt16, Layout::Raw},
    {38, 38, 2, 1, UInt16, Layout::Raw}};

/// Which sample of the row a channel of a pixel is; negative for none.
int SampleIndex(int code, const SFastShape& shape, int x, int c)
{
    if (shape.planar)
        return x;
    // Codes 21 and 22 store the first channel third, so channels 0, 1 and 2 are samples 2, 0 and 1
    // of the pixel.
    if (shape.channelLayout != Layout::YCbCrA422)
        return 4 * x + (code == 21 || code == 22 ? std::array{2, 0, 1, 3}[c] : c);
    // Two pixels share one pair of chroma samples, stored with the even pixel. The odd one has its
    // own channel 0 and nothing else.
    constexpr int kPair[2][4] = {{0, 1, 3, -1}, {2, -1, -1, -1}};
    // Here a pair spans eight samples, because SampleOf adds an opaque one after three read from a
    // word. Both pixels have an alpha, at 2 and 6.
    constexpr int kAlphaPair[2][4] = {{1, 0, 4, 2}, {5, -1, -1, 6}};
    // The table is chosen before it is indexed: GCC 12, when it checks `%` or a shift for overflow,
    // drops such an index from `(a ? b : c)[x % 2]` on built-in arrays and reads element 0.
    const auto& pairs = code == 29 ? kAlphaPair : kPair;
    const int inPair = pairs[x % 2][c], size = code == 29 ? 8 : 4;
    // In an odd width the last pixel may find the row ending before its channel 2, and then takes
    // that of the pair before. With code 4 and 9 pixels, pixel 8 would need byte 19 of 18 and uses
    // byte 15.
    const bool borrowed = c == 2 && x > 0 && x == int(shape.width) - 1 &&
                          (code == 4 || code == 29 || (code >= 27 && shape.width % 3 == 0));
    return inPair < 0 ? -1 : (x / 2 - borrowed) * size + inPair;
}

std::string FFmpeg(std::vector<std::string> arguments, const std::string& format)
{
    arguments.insert(arguments.begin(), {"ffmpeg", "-v", "error", "-nostdin"});
    // FFmpeg applies options to the file named after them, so these have to follow the inputs and
    // stand right before the output.
    arguments.insert(arguments.end(), {"-frames:v", "1", "-f", format, "-"});
    return ToolOutput(arguments);
}

/// The same picture of six rows, packed by a codec or pixel format, and as planes.
struct SPackedAndPlanar
{
    SPackedAndPlanar(const std::string& planarFormat, const std::string& option,
                     const std::string& value, uint32_t width)
    {
        const ScratchFolder folder;
        const std::string size = std::to_string(width) + "x6";
        // The planes are made first and then packed from the file, so both strings hold the same
        // samples and neither depends on a second scaling.
        planar = FFmpeg({"-f", "lavfi", "-i", "testsrc2=s=200x120", "-vf",
                         "scale=" + std::to_string(width) + ":6", "-pix_fmt", planarFormat},
                        "rawvideo");
        WriteFile(folder / "planes", planar);
        packed = FFmpeg({"-f", "rawvideo", "-s", size, "-pix_fmt", planarFormat, "-i",
                         folder / "planes", option, value},
                        "rawvideo");
        // The codec keeps its samples within 4 to 1019, so the planes are those that it gives back.
        if (value == "v210") {
            WriteFile(folder / "packed", packed);
            planar = FFmpeg(
                {"-f", "v210", "-s", size, "-i", folder / "packed", "-pix_fmt", planarFormat},
                "rawvideo");
        }
    }

    int Get(size_t index, Type type) const
    {
        // The index counts samples from the start of the whole picture, across planes. Ten-bit
        // samples are read as the 16-bit little-endian words that the pixel format uses.
        const Bits bits{reinterpret_cast<const uint8_t*>(planar.data()), int(planar.size())};
        return bits.LE(index * 8 * GetBytesPerSample(type), 8 * GetBytesPerSample(type));
    }

    std::string packed, planar;
};

struct SVideoFormats
{
    explicit SVideoFormats(uint32_t width)
        : v210("yuv422p10le", "-c:v", "v210", width), r10k("gbrp10le", "-c:v", "r10k", width),
          yuyv("yuv422p", "-pix_fmt", "yuyv422", width),
          uyvy("yuv422p", "-pix_fmt", "uyvy422", width),
          yvyu("yuv422p", "-pix_fmt", "yvyu422", width)
    {}

    SPackedAndPlanar v210, r10k, yuyv, uyvy, yvyu;
};

/// Made once for each width, whichever build asks.
const SVideoFormats& VideoFormats(uint32_t width)
{
    static std::map<uint32_t, SVideoFormats> made;
    // The entry is built when the width is first asked for, so FFmpeg does not run again for
    // another build in the same process. References into a map stay valid when more entries are
    // added.
    return made.try_emplace(width, width).first->second;
}

} // namespace

TEST_P(FastImport, EveryCodeIsReadFromUnalignedRowsOfTheExactSize)
{
    ExpectBuild(Kestrine::PackingKernels());
    for (const SCodes& codes : kCodes)
        for (int code = codes.first; code <= codes.last; ++code)
            for (const uint32_t width : {1, 2, 9, 37, 144, 191}) {
                const uint32_t channels = GetChannelCount(codes.layout);
                // Layouts with fewer than four channels are planar here, the others packed in an
                // order unlike the source's, so lanes are rearranged as well.
                const SFastShape shape{width,        3,
                                       channels < 4, codes.type,
                                       codes.layout, ResizePixelFormat(Order::GARB, channels)};
                // Nine pixels of code 27 take 24 bytes and 37 take 98.7, which become 104 in steps
                // of 8. The tiny subtraction keeps a rounding error in the quotient from adding a
                // granule.
                const int bytes =
                    std::ceil(width * codes.bytesPerPixel / codes.granule - 1e-9) * codes.granule;
                // Code 7 has half as many chroma rows as the picture, so three rows need two.
                ExactBytes source(bytes * (code == 7 ? 2 : 3));
                Fast frame = Poisoned(shape);
                // Code 7 is given a stride of 999 although its rows lie closer together; the
                // expected values hold only if that stride is ignored.
                ASSERT_TRUE(frame.ImportPixels({.sourceCode = Code(code),
                                                .sourceOrder = Order::RGBA,
                                                .planeMask = channels == 3 ? kKindCr : 0u,
                                                .sourceData = source.Get(),
                                                .sourceStride = code == 7 ? 999u : bytes}))
                    << code;
                EXPECT_TRUE(Matches(frame,
                                    [&](int x, int y, int c) -> double {
                                        const int i = SampleIndex(code, shape, x, c);
                                        // With three channels the mask admits a single plane, and
                                        // the others must keep their poison, which equals white.
                                        // An alpha that the source lacks must come out as white
                                        // too.
                                        if ((channels == 3 && c != 2) || (i < 0 && c == 3))
                                            return White(codes.type);
                                        // Pixels without chroma of their own get zero, and so does
                                        // the row between two chroma rows of code 7.
                                        if (i < 0 || (code == 7 && y == 1))
                                            return 0;
                                        return SampleOf(
                                            code,
                                            {source.Get() + (code == 7 ? y / 2 : y) * bytes, bytes},
                                            i, y % 2);
                                    }))
                    << "code " << code;
            }
}

TEST_P(FastImport, VideoFormatsAgreeWithFFmpeg)
{
    // v210 packs six pixels into 16 bytes: these widths end in a group of four and of two.
    for (const uint32_t width : {100u, 98u}) {
        const auto& [v210, r10k, yuyv, uyvy, yvyu] = VideoFormats(width);
        const auto import = [&](const SPackedAndPlanar& picture, Code code, Order order, Type type,
                                Layout layout) {
            Fast frame = Poisoned({width, 6, false, type, layout, Order::RBGA});
            // The stride comes from the size of the packed picture, so padding that a codec adds
            // to its rows is included.
            EXPECT_TRUE(frame.ImportPixels({.sourceCode = code,
                                            .byteSwap = code == Code::RGBWords,
                                            .sourceOrder = order,
                                            .sourceData = picture.packed.data(),
                                            .sourceStride = uint32_t(picture.packed.size() / 6)}));
            return frame;
        };
        const int plane = 6 * width, chromaWidth = (width + 1) / 2;
        for (const auto& [picture, order] : {std::pair{&v210, Order::GR},
                                             {&yuyv, Order::None},
                                             {&uyvy, Order::GRAB},
                                             {&yvyu, Order::RABG}}) {
            const Type type = picture == &v210 ? UInt10 : UInt8;
            const Code code = picture == &v210 ? Code::PairsWordsFromBit0 : Code::Pairs;
            EXPECT_TRUE(Matches(import(*picture, code, order, type, Layout::YCbCrA422),
                                [&](int x, int y, int c) -> double {
                                    // Planar 4:2:2 stores all of channel 0, then the two chroma
                                    // planes at half width. The import leaves chroma on even
                                    // pixels and zero on odd ones instead of repeating it.
                                    if (c == 0 || c == 3)
                                        return c == 0 ? picture->Get(width * y + x, type)
                                                      : White(type);
                                    return x % 2 ? 0
                                                 : picture->Get(plane + 6 * chromaWidth * (c - 1) +
                                                                    chromaWidth * y + x / 2,
                                                                type);
                                }))
                << int(order) << ", width " << width;
        }

        const Fast rgb = import(r10k, Code::RGBWords, Order::None, UInt10, Layout::RGBA);
        EXPECT_TRUE(Matches(rgb, [&](int x, int y, int c) {
            // The planes lie in the order green, blue, red, so red is plane 2, green 0 and blue 1.
            return c == 3 ? 1023 : r10k.Get((c + 2) % 3 * plane + width * y + x, UInt10);
        }));
        std::string exported(r10k.packed.size(), ' ');
        ASSERT_TRUE(rgb.ExportPixels(
            {FastExportCode::RGBWords, Type::None, true, exported.data(), 4 * width}));
        // Comparing whole strings also checks the two spare bits of each word.
        EXPECT_EQ(exported, r10k.packed);
    }
}

TEST_P(FastImport, ExportWritesItsRowsAndImportReadsThemBack)
{
    using enum FastExportCode;
    const struct
    {
        FastExportCode out;
        Code in;
        Type type;
        double bytesPerPixel;
    } cases[] = {{Native, Code::FourSamples, UInt10, 8},
                 {AllSamples, Code::FourSamples, Float32, 16},
                 {ThreeSamples, Code::ThreeSamples, UInt8, 3},
                 {ThreeSamples, Code::ThreeSamples, UInt10, 6},
                 {ThreeSamples, Code::ThreeSamples, Float16, 6},
                 {ThreeSamples, Code::ThreeSamples, Float32, 12},
                 {RGBWords, Code::RGBWords, UInt10, 4},
                 {SampleWords, Code::RGBAWords, UInt10, 16. / 3}};
    for (const auto& test : cases)
        for (const uint32_t width : {1, 16, 47})
            for (const bool swap : {false, true}) {
                const Fast source = Noise(Shape(width, 3, UInt10, false, Order::GBAR));
                // Samples in words are counted across pixels: 47 pixels are 188 samples, which
                // need 63 words or 252 bytes.
                const uint32_t bytes =
                    test.out == SampleWords ? (4 * width + 2) / 3 * 4 : width * test.bytesPerPixel;
                // Three extra bytes leave the rows unaligned, with a gap between them that the
                // export must not touch. The buffer ends with the last row, without a gap.
                const uint32_t stride = bytes + 3;
                std::vector<uint8_t> rows(1 + 2 * stride + bytes, 0xA5);
                // A stride shorter than the row would make rows overlap and is refused.
                EXPECT_FALSE(source.ExportPixels({test.out, test.type, swap, &rows[1], bytes - 1}));
                ASSERT_TRUE(
                    source.ExportPixels({test.out, test.type, swap, &rows[1], stride, true}));
                // The byte before the first row, and the first and last byte of both gaps.
                for (const size_t gap :
                     {0u, bytes + 1, bytes + 3, stride + bytes + 1, stride + bytes + 3})
                    EXPECT_EQ(rows[gap], 0xA5);
                if (test.out == SampleWords && !swap) {
                    // No width here is a multiple of 3, so the last word has a spare field after
                    // the final sample, and it must be zero. Word reads little-endian, hence the
                    // check without swapping.
                    EXPECT_EQ((Bits{&rows[1], int(bytes)}.Word(4 * width)), 0);
                }

                // This frame has another lane order and is bottom up, yet it must show the same
                // picture as the source.
                Fast frame = Poisoned(Shape(width, 3, UInt10, false, Order::BGRA, true));
                ASSERT_TRUE(frame.ImportPixels({.sourceCode = test.in,
                                                .sourceType = test.type,
                                                .byteSwap = swap,
                                                .sourceData = &rows[1],
                                                .sourceStride = stride}));
                const bool opaque = test.out == ThreeSamples || test.out == RGBWords;
                // Eight bits keep about every fourth of 1024 codes, so a round trip may be off by
                // 2 and 3 is allowed. For halves the comparison yields 1, and for the rest 0,
                // which demands the exact code.
                EXPECT_TRUE(Matches(
                    frame,
                    [&](int x, int y, int c) {
                        return c == 3 && opaque ? 1023 : Get(source, x, y, c);
                    },
                    test.type == UInt8 ? 3 : test.type == Float16))
                    << &test - cases;
            }
}

TEST_P(FastImport, SamplesAreSwappedLookedUpAndScaled)
{
    std::vector<uint16_t> inverse(65536);
    for (int i = 0; i < 65536; ++i)
        inverse[i] = static_cast<uint16_t>(65535 - i);
    ExactBytes source(3 * 88);
    const Bits bits{source.Get(), 3 * 88};
    const std::array<float, 4> gains{2, 0.5, 3, 0.25};
    Fast::SImportDescriptor d{.sourceCode = Code::FourSamples,
                              .sourceType = UInt16,
                              .byteSwap = true,
                              .lookupTable = inverse.data(),
                              .sourceOrder = Order::ABGR,
                              .sourceData = source.Get(),
                              .sourceStride = 88,
                              .rangeMode = FastRangeMode::ByChannel,
                              .ranges = gains};
    // Reading big-endian stands for the byte swap, and the subtraction from 1 for the inverting
    // table. A row has 11 x 4 = 44 samples.
    const auto sample = [&](int i, int y) { return 1 - bits.BE((y * 44 + i) * 16, 16) / 65535.; };
    Fast frame = Poisoned(Shape(11, 3, Float32, false, Order::BGRA));
    // Swapping 64 bits at once reverses the four samples of a pixel along with their bytes. RGBA
    // read that way must equal ABGR with each sample swapped by itself.
    for (const auto& [kind, order] :
         {std::pair{FastSwapKind::Automatic, Order::ABGR}, {FastSwapKind::Bits64, Order::RGBA}}) {
        d.swapKind = kind, d.sourceOrder = order;
        ASSERT_TRUE(frame.ImportPixels(d));
        EXPECT_TRUE(Matches(
            frame, [&](int x, int y, int c) { return sample(4 * x + 3 - c, y) * gains[c]; }, 1e-6));
    }

    Fast mosaic = Poisoned({44, 3, true, Float32, Layout::Raw, Order::R});
    // Gains now follow the place in a 2 x 2 cell: 2 and 0.5 on even rows, 3 and 0.25 on odd ones.
    d.sourceCode = Code::Plane, d.swapKind = {}, d.rangeMode = FastRangeMode::ByCellSite;
    ASSERT_TRUE(mosaic.ImportPixels(d));
    EXPECT_TRUE(Matches(
        mosaic, [&](int x, int y, int) { return sample(x, y) * gains[y % 2 * 2 + x % 2]; }, 1e-6));

    Fast bytes = Poisoned({88, 3, true, UInt8, Layout::Raw, Order::R});
    d.sourceType = UInt8, d.rangeMode = {};
    EXPECT_FALSE(bytes.ImportPixels(d));
    // The table has 65536 entries, so bytes are refused until they are widened to 16 bits first.
    // Byte v becomes 257 * v, the table gives 257 * (255 - v), and back in 8 bits that is 255 - v.
    d.secondaryType = UInt16;
    ASSERT_TRUE(bytes.ImportPixels(d));
    EXPECT_TRUE(Matches(bytes, [&](int x, int y, int) { return 255 - source.Get()[88 * y + x]; }));
}

TEST_P(FastImport, YCCKIsInvertedAndWeightedByItsBlack)
{
    ExactBytes source(4 * 21);
    Fast frame = Poisoned(Shape(21, 1, Float32, false, Order::ARGB));
    ASSERT_TRUE(frame.ImportPixels({.sourceCode = Code::YCCK, .sourceData = source.Get()}));
    const auto expected = [&](int x, int, int c) {
        const uint8_t* p = source.Get() + 4 * x;
        const double cb = p[1] - 128, cr = p[2] - 128;
        // The usual JPEG conversion from YCbCr, with chroma centred on 128. Results are not
        // clamped, so random input can give values below 0, which the float frame must keep.
        const double rgb[] = {p[0] + 1.402 * cr, p[0] - 0.34414 * cb - 0.71414 * cr,
                              p[0] + 1.772 * cb};
        // Dividing by 255 * 255 scales both factors at once: with neutral chroma, Y = 0 and black
        // at 255 the result is 1.
        return c == 3 ? 1 : (255 - rgb[c]) * p[3] / 65025;
    };
    EXPECT_TRUE(Matches(frame, expected, 1e-6));
}

IN_EVERY_BUILD(FastImport);

TEST(FastImportRows, OnlyTheRowsAndColumnsAskedForAreFilled)
{
    const uint8_t rows[4][8] = {
        {1, 2, 3, 4, 5, 6, 7, 8}, {11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32}};
    // The null pointers belong to rows 0 and 3, which lie outside the range asked for and must not
    // be read.
    const void* pointers[] = {nullptr, rows[3], rows[0], nullptr};
    const SFastShape shape{8, 4, true, UInt8, Layout::Raw, Order::R};
    Fast byPointers = Poisoned(shape), half = Poisoned(shape);
    ASSERT_TRUE(byPointers.ImportPixels(
        {.sourceCode = Code::Plane, .rowPointers = pointers, .firstRow = 1, .lastRow = 2}));
    // Row 1 comes from rows[3] and row 2 from rows[0]; the outer two keep their poison.
    EXPECT_TRUE(Matches(byPointers,
                        [&](int x, int y, int) { return y % 3 ? rows[y == 1 ? 3 : 0][x] : 255; }));
    ASSERT_TRUE(half.ImportPixels({.sourceCode = Code::Plane,
                                   .sourceData = rows,
                                   .sourceStride = 8,
                                   .halfWidth = true,
                                   .firstRow = 1}));
    // Row y is still read from rows[y], so the data pointer stands for row 0 even when the import
    // starts at row 1. Half the width fills columns 0 to 3.
    EXPECT_TRUE(
        Matches(half, [&](int x, int y, int) { return y > 0 && x < 4 ? rows[y][x] : 255; }));

    // Among these are an import without data, codes on either side of the valid range, layouts and
    // plane masks that do not suit a raw frame, two sources at once, and a first row below the
    // picture.
    const Fast::SImportDescriptor refused[] = {
        {.sourceCode = Code::Plane},
        {.sourceCode = Code(39), .sourceData = rows},
        {.sourceCode = Code(-1), .sourceData = rows},
        {.sourceCode = Code::FourSamples, .sourceData = rows},
        {.sourceCode = Code::Chroma422, .planeMask = kKindRaw, .sourceData = rows},
        {.sourceCode = Code::Plane, .planeMask = kKindRed, .sourceData = rows},
        {.sourceCode = Code::Plane, .sourceData = rows, .rowPointers = pointers},
        {.sourceCode = Code::Plane, .sourceData = rows, .firstRow = 4},
        {.sourceCode = Code::Plane,
         .sourceType = Float32,
         .sourceData = rows,
         .rangeMode = FastRangeMode::ByChannel}};
    for (const auto& descriptor : refused)
        EXPECT_FALSE(half.ImportPixels(descriptor)) << &descriptor - refused;
    EXPECT_FALSE(Poisoned(Shape(2, 1, UInt10))
                     .ImportPixels({.sourceCode = Code::YCbCrWords, .sourceData = rows}));
}
