/*
 * Checks the reading and writing of BMP files and the reading of TGA files, with the ffmpeg
 * program as the reference decoder. Small files are built byte by byte or made by ffmpeg, decoded
 * by both sides, and compared as RGBA bytes with the top row first. Broken inputs come from a good
 * file, by overwriting header fields at fixed offsets or by cutting it short. The files pass
 * through a scratch folder owned by the fixture, and names are reused there, so a test keeps the
 * contents it still needs in strings.
 */
#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"
#include "engine/framebuffer/imagefiles/CUlBMPFileIO.h"
#include "engine/framebuffer/imagefiles/ReadTGAFile.h"
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"
#include "engine/settings/storage/CUlStorageXMLFile.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

using namespace Testing;
using namespace std::string_literals;
using Frame = CUlImageFileIO::Frame;

namespace {

// Copies the low bytes as they lie in memory, so the result is little-endian only on a
// little-endian machine. Negative values keep their two's complement: -11 in 4 bytes gives F5 FF
// FF FF. More than 8 bytes would read past `value`.
std::string Little(int64_t value, int bytes)
{
    return {reinterpret_cast<const char*>(&value), size_t(bytes)};
}

// Changes its own copy and puts in as many bytes as it takes out, so the offsets behind the patch
// stay valid. An offset past the end throws std::out_of_range.
std::string Patched(std::string file, size_t offset, int64_t value, int bytes = 4)
{
    return file.replace(offset, bytes, Little(value, bytes));
}

/// With a palette of distinct colours where the depth needs one.
std::string Bitmap(int width, int height, int bits, int compression, const std::string& data)
{
    std::string palette;
    // An entry is stored as blue, green, red and 0: entry 1 is 0x132D55 and lies in the file as 55
    // 2D 13 00. The step is odd, so 256 entries stay distinct even when the sums are cut to 24
    // bits.
    for (int i = 0; bits <= 8 && i < 1 << bits; ++i)
        palette += Little(0x102030 + i * 0x030D25, 3) + '\0';
    const int offset = 54 + palette.size();
    // Writing the size with 8 bytes also fills the reserved fields, which puts the data's offset
    // at 10, the width at 18, the height at 22, the depth at 28 and the compression at 30, where
    // the tests patch them. The 20 zeros include the count of colours at 46; 0 there means a full
    // palette.
    return "BM" + Little(offset + data.size(), 8) + Little(offset, 4) + Little(40, 4) +
           Little(width, 4) + Little(height, 4) + Little(1, 2) + Little(bits, 2) +
           Little(compression, 4) + std::string(20, '\0') + palette + data;
}

class ImageFiles : public testing::Test
{
protected:
    std::string Make(const std::string& name, std::vector<std::string> options)
    {
        // The caller's options follow the input, so ffmpeg applies them to the output file. With
        // 37 pixels a 24-bit row has 111 bytes, so BMP rows need padding. Alpha ends at 5*36+10 =
        // 190 and does not wrap.
        options.insert(options.begin(), {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=s=148x44,format=rgba,scale=37:11,geq=r='r(X,Y)':"
                                         "g='g(X,Y)':b='b(X,Y)':a='5*X+Y'",
                                         "-frames:v", "1"});
        options.push_back(mFolder / name);
        ToolOutput(options);
        return ReadFile(mFolder / name);
    }

    std::string DecodedByFFmpeg(const std::string& file, const std::string& name = "peer.bmp")
    {
        WriteFile(mFolder / name, file);
        return ToolOutput({"ffmpeg", "-v", "error", "-i", mFolder / name, "-pix_fmt", "rgba", "-f",
                           "rawvideo", "-"});
    }

    /// From memory of the exact size.
    static std::unique_ptr<Frame> Read(const std::string& file, FrameBufferRenderKey key = {},
                                       bool keepOrder = false)
    {
        // A string may have spare room and ends in a terminator, which would hide a read just past
        // the end. The vector is gone when the caller uses the frame, so the frame must own its
        // pixels.
        std::vector<char> exact(file.begin(), file.end());
        return CUlBMPFileIO().Read(
            Kestrine::CUlHeapBuffer(exact.data(), exact.size(), exact.size()), nullptr, key,
            keepOrder);
    }

    static std::string AsRGBA(const CUlFrameBuffer* frame)
    {
        std::string pixels;
        // A null frame gives an empty string, so a refused file shows up as a failed comparison
        // and not as a crash.
        for (uint32_t i = 0; frame && i < frame->GetWidth() * frame->GetHeight(); ++i) {
            uint8_t p[4];
            frame->GetPixel8(i % frame->GetWidth(), i / frame->GetWidth(), p[0], p[1], p[2], p[3]);
            p[3] = frame->HasAlpha() ? p[3] : 255;
            pixels.append(p, p + 4);
        }
        return pixels;
    }

    CUlString Path(const char* name) const { return (mFolder / name).c_str(); }

    ScratchFolder mFolder;
};

// Three rows of 6, bottom row first: 7 7 7 and the literals 1 2 3 with a padding byte; then 9 9
// and an early end of line, which leaves four pixels unset; then the literals 4 5 6 7, 1 1 and the
// end of the bitmap. The `s` suffix is needed because a plain literal would stop at the first zero
// byte.
const std::string kRuns8 = "\3\7\0\3\1\2\3\0\0\0"s + "\2\11\0\0"s + "\0\4\4\5\6\7\2\1\0\1"s;
// Two rows of 8 in half bytes: a run of 5 alternates 1 2 1 2 1 and the literals A B C follow; then
// the literals 1 2 3 4 5, padded to an even number of bytes, and a run 6 7 6.
const std::string kRuns4 = "\5\x12\0\3\xAB\xC0\0\0"s + "\0\5\x12\x34\x50\0\3\x67\0\1"s;

} // namespace

TEST_F(ImageFiles, BitmapsOfEveryDepthAgreeWithFFmpeg)
{
    // The end of the bitmap comes early in the last three; in the second of them, bytes follow it.
    std::vector<std::string> files{Bitmap(6, 3, 8, 1, kRuns8),
                                   Bitmap(8, 2, 4, 2, kRuns4),
                                   Bitmap(5, -2, 4, 0, "\x12\x34\x50\0\xFE\xDC\xB0\0"s),
                                   Bitmap(3, 3, 8, 1, "\1\1\0\0\2\2\0\1"s),
                                   Bitmap(3, -4, 4, 2, "\2\x31\0\1\3\x45\0\0"s),
                                   Bitmap(3, 4, 4, 2, "\0\1"s)};
    for (const char* format : {"monob", "pal8", "rgb555le", "rgb565le", "bgr24", "bgra"})
        files.push_back(Make("made.bmp", {"-pix_fmt", format}));
    // Index 10 is the bgr24 file: six files are listed above and monob, pal8 and the two 16-bit
    // ones come before it. Adding to either list moves it. The negative height makes the same rows
    // count from the top.
    files.push_back(Patched(files[10], 22, -11));
    // The fourth bytes are all 0, as they are where they are not used, or they are alpha.
    std::string unused;
    for (int i = 0; i < 24; ++i)
        unused += char(i % 4 == 3 ? 0 : 37 * i + 11);
    files.push_back(Bitmap(3, 2, 32, 0, unused));
    // Offset 19 is the fourth byte of the fifth pixel. A single 1 among zeros is all that
    // separates this file from the one before.
    files.push_back(Bitmap(3, 2, 32, 0, Patched(unused, 19, 1, 1)));

    for (const std::string& file : files) {
        std::string expected = DecodedByFFmpeg(file);
        // For 16-bit files only the top five bits of each colour are kept in the expected value,
        // so 0xFF becomes 0xF8. The reader's own result is not masked: it has to leave the low
        // three bits at 0, for the six-bit green of rgb565le too.
        for (size_t i = 0; file[28] == 16 && i < expected.size(); ++i)
            expected[i] &= i % 4 == 3 ? 0xFF : 0xF8;
        EXPECT_EQ(AsRGBA(Read(file).get()), expected) << &file - files.data();

        FrameBufferRenderKey key;
        key.precision = FrameBufferRenderKey::Precision::Float32;
        // Keeping the order leaves the frame as BGR, yet ReadPixel must still give red first, as
        // the comparison with ffmpeg's bytes shows. Files without alpha must give 1 for it.
        const auto floats = Read(file, key, true);
        ASSERT_TRUE(floats);
        EXPECT_EQ(floats->GetFormat().precision, SamplePrecision::Float32);
        EXPECT_EQ(floats->GetChannelOrder(), ChannelOrder::BGR);
        float first[4];
        floats->ReadPixel(0, 0, first);
        // Without the cast, a plain char may be signed and 200 would be compared as -56.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(first[c] * 255, uint8_t(expected[c]), 1e-3);
    }
}

TEST_F(ImageFiles, RunsAndIndicesStayInsideRowAndPalette)
{
    // A run of 255 fills the row of two and the rest is dropped; the three literals behind it find
    // no room left. Both pixels keep entry 1.
    EXPECT_EQ(AsRGBA(Read(Bitmap(2, 1, 8, 1, "\xFF\1\0\3\2\2\2\0\0\1"s)).get()),
              "\x13\x2D\x55\xFF\x13\x2D\x55\xFF"s);
    // The pixel that the early end leaves out takes index 0, whose colour is 0x102030, not black.
    EXPECT_EQ(AsRGBA(Read(Bitmap(2, 1, 8, 1, "\1\1\0\1"s)).get()),
              "\x13\x2D\x55\xFF\x10\x20\x30\xFF"s);
    // With the count of colours set to 2, index 255 lies outside the palette and becomes opaque
    // black, although the file still holds 256 entries.
    EXPECT_EQ(AsRGBA(Read(Patched(Bitmap(2, 1, 8, 0, "\1\xFF\0\0"s), 46, 2)).get()),
              "\x13\x2D\x55\xFF\0\0\0\xFF"s);
}

TEST_F(ImageFiles, DamagedAndUnsupportedBitmapsAreRefused)
{
    const std::string plain = Bitmap(2, 2, 24, 0, std::string(16, 'x'));
    const std::string indexed = Bitmap(4, 1, 8, 0, "abcd"), runs = Bitmap(6, 3, 8, 1, kRuns8);
    // The unpatched files must be readable, or the refusals below would prove nothing about the
    // patches.
    ASSERT_TRUE(Read(plain) && Read(indexed) && Read(runs));
    // Some values aim at arithmetic: 0x55555556 pixels of 3 bytes wrap to 2 in 32 bits, and
    // INT32_MIN has no positive counterpart. Offset 54 in `indexed` would place the pixels on top
    // of the palette. The last file has a complete stream of 4000 line ends, but claims
    // 4,000,000,000 pixels in about 9 KB.
    const std::string refused[] = {Patched(plain, 10, 0xFFFFFFF0), // the data's offset
                                   Patched(plain, 10, 2),
                                   Patched(indexed, 10, 54),
                                   Patched(plain, 14, 108), // a later header
                                   Patched(plain, 18, -2),  // the width
                                   Patched(plain, 18, 0x55555556),
                                   Patched(plain, 22, INT32_MIN), // the height
                                   Patched(plain, 22, 0),
                                   Patched(plain, 28, 0, 2), // the depth
                                   Patched(plain, 28, 2, 2),
                                   Patched(plain, 30, 1), // the compression
                                   Patched(plain, 30, 3),
                                   Bitmap(1, 1, 16, 1, "\1\1\0\1"s),
                                   Make("444.bmp", {"-pix_fmt", "rgb444le"}),
                                   Bitmap(4, 1, 8, 1, "\0\2\1\0\0\1"s), // a delta
                                   Bitmap(1000000, 4000, 8, 1, std::string(8000, '\0'))};
    for (const std::string& file : refused)
        EXPECT_FALSE(Read(file)) << &file - refused;
    // Each proper prefix is tried, the empty one included. So a file is refused even when only the
    // row padding of `plain` or the closing end mark of `runs` is cut.
    for (const std::string& file : {plain, indexed, runs})
        for (size_t size = 0; size < file.size(); ++size)
            EXPECT_FALSE(Read(file.substr(0, size))) << size;
}

TEST_F(ImageFiles, WrittenBitmapsAreReadByFFmpeg)
{
    CUlString text;
    CUlStorageXMLFile strip(&text, "Options", false);
    strip.SetBool("StripAlpha", true);
    for (const PixelType type : {PixelType::Intensity, PixelType::RGB, PixelType::RGBA})
        for (const bool strips : {false, true}) {
            const auto frame = Frame::Create(
                3, 2, {type, strips ? SamplePrecision::Int16 : SamplePrecision::Int8});
            const uint32_t channels = frame->GetFormat().GetChannelCount(), size = 1 + strips;
            std::string expected;
            for (uint32_t i = 0; i < 6; ++i)
                for (uint32_t c = 0; c < 4; ++c) {
                    // With two bytes per sample the same byte is written twice, so the high byte
                    // alone gives the expected value in both precisions. The largest value,
                    // 40*5+9*3 = 227, fits a byte.
                    if (c < channels)
                        std::fill_n(frame->GetRows()[i / 3] + (i % 3 * channels + c) * size, size,
                                    40 * i + 9 * c);
                    // Intensity repeats its one channel as red, green and blue through the
                    // remainder. Alpha is 255 when the frame has none or the option strips it.
                    expected += char(
                        c == 3 && (channels < 4 || strips) ? 255 : 40 * i + 9 * (c % channels));
                }
            ASSERT_TRUE(
                CUlBMPFileIO().WriteFile(Path("out.bmp"), *frame, strips ? &strip : nullptr));
            const std::string file = ReadFile(mFolder / "out.bmp");
            EXPECT_EQ(DecodedByFFmpeg(file), expected) << channels << " channels";
            const int bits = channels == 4 && !strips ? 32 : 24;
            // The size is the same for both depths: 3 pixels take 9 bytes padded to 12, or 12
            // bytes as they are, so two rows take 24 after the 64 bytes in front.
            EXPECT_EQ(file.size(), 88u);
            // The writer starts the pixels at 64, ten zero bytes after the header, and fills in
            // the image size at 34. The 34 zeros given to Bitmap are these 10 and the 24 of the
            // pixels, so the file size in the header is also 88.
            EXPECT_EQ(file.substr(0, 64),
                      Patched(Patched(Bitmap(3, 2, bits, 0, std::string(34, '\0')), 10, 64), 34, 24)
                          .substr(0, 64));
        }
}

TEST_F(ImageFiles, AFastBufferIsSavedAndAFailureKeepsTheOldFile)
{
    CUlFastFrameBuffer planes(2, 1, true, CUlFastDataType::UInt8, CUlFastChannelLayout::RGB,
                              CUlFastPixelFormat::RGB);
    // Saving fails while the buffers are not allocated, so allocating has to come before filling
    // and saving below.
    EXPECT_FALSE(planes.SaveBMP(Path("out.bmp")));
    ASSERT_TRUE(planes.AllocateBuffers() && planes.Fill(7, {1, 0.5, 0}) &&
                planes.SaveBMP(Path("out.bmp")));
    EXPECT_TRUE(planes.GetShape().planar);
    // An empty frame is refused, and the picture saved before must still be in the file. In it 0.5
    // has become 127, since 127.5 is cut and not rounded.
    EXPECT_FALSE(CUlBMPFileIO().WriteFile(Path("out.bmp"), Frame(), nullptr));
    EXPECT_EQ(DecodedByFFmpeg(ReadFile(mFolder / "out.bmp")), "\xFF\x7F\0\xFF\xFF\x7F\0\xFF"s);
}

TEST_F(ImageFiles, AFormatThatOnlyNamesItselfRefusesEveryFileAndLeavesThemAlone)
{
    // Overrides just the two names, so the calls below reach what the base class does by default.
    struct : CUlImageFileIO
    {
        CUlString GetFormatName() const override { return "Nothing"; }
        CUlString GetExtension() const override { return ".none"; }
    } nothing;
    const CUlBMPFileIO bitmaps;
    const std::string file = Bitmap(1, 1, 24, 0, "\1\2\3\0"s);
    std::vector<char> exact(file.begin(), file.end());
    const Kestrine::CUlHeapBuffer source(exact.data(), exact.size(), exact.size());
    const auto frame = Frame::Create(2, 2, {PixelType::RGB, SamplePrecision::Int8});
    Kestrine::CUlHeapBuffer sink;

    EXPECT_FALSE(nothing.CanRead(source));
    EXPECT_FALSE(nothing.Read(source, nullptr, {}, false));
    EXPECT_FALSE(nothing.CanWriteToSink(sink, *frame, nullptr));
    EXPECT_FALSE(nothing.Write(sink, *frame, nullptr));
    EXPECT_EQ(sink.GetSize(), 0u);
    EXPECT_EQ(nothing.GetOptionsMarkup(), "");
    WriteFile(mFolder / "old.none", "old");
    // This is the member that saves a frame; the call above it is the test helper that writes a
    // string. The refusal must come without emptying the existing file.
    EXPECT_FALSE(nothing.WriteFile(Path("old.none"), *frame, nullptr));
    EXPECT_EQ(ReadFile(mFolder / "old.none"), "old");

    EXPECT_EQ(bitmaps.GetFormatName(), "Windows Bitmap");
    EXPECT_EQ(bitmaps.GetExtension(), ".bmp");
    EXPECT_TRUE(bitmaps.CanRead(source));
    EXPECT_TRUE(bitmaps.CanWriteToSink(sink, *frame, nullptr));
    // The name of the checkbox is the key that the writing test sets to strip alpha, so the two
    // must change together.
    EXPECT_EQ(bitmaps.GetOptionsMarkup(), "<p><tab><checkbox name=\"StripAlpha\" align=\"center\" "
                                          "default=\"0\"> Strip Alpha channel</p>");
}

TEST_F(ImageFiles, TargaFilesAgreeWithFFmpegOrAreRefused)
{
    const std::string rgb = Make("a.tga", {"-pix_fmt", "bgr24", "-rle", "0"});
    const std::string rgba = Make("a.tga", {"-pix_fmt", "bgra", "-rle", "0"});
    // Byte 0 is the length of the text that follows the 18 bytes of the header, so the reader has
    // to skip 3 bytes.
    const std::string withId = Patched(rgb, 0, 3, 1).insert(18, "abc");
    // Byte 1 announces a colour map, and the bytes from 5 on say 2 entries of 24 bits (02 00 18),
    // which makes 6 bytes to skip.
    const std::string withMap =
        Patched(Patched(rgb, 1, 1, 1), 5, 2 | 24 << 16, 3).insert(18, "RGBRGB");
    // Both frames are reused from file to file, so a read has to replace the size and format left
    // by the one before.
    CUlSimpleFrameBuffer simple;
    Frame complex;
    for (const std::string& file :
         {rgb, rgba, Patched(rgba, 17, rgba[17] ^ 0x20, 1), withId, withMap}) {
        // The map does not change a true-colour picture, so that file is compared with the decoded
        // file it was made from. Flipping 0x20 in byte 17 turns the order of the rows.
        const std::string expected = DecodedByFFmpeg(file == withMap ? rgb : file, "peer.tga");
        WriteFile(mFolder / "a.tga", file);
        for (CUlFrameBuffer* frame : std::initializer_list<CUlFrameBuffer*>{&simple, &complex}) {
            ASSERT_TRUE(ReadTGAFile(*frame, Path("a.tga")));
            EXPECT_EQ(AsRGBA(frame), expected);
        }
    }

    // These are run-length coding, 16 bits, columns from the right, the two interleaving bits,
    // 65535 or 0 for width and height at once, a header one byte short and pixels one byte short.
    for (const std::string& file :
         {Patched(rgb, 2, 10, 1), Patched(rgb, 16, 16, 1), Patched(rgb, 17, 0x10, 1),
          Patched(rgb, 17, 0x40, 1), Patched(rgba, 17, rgba[17] | 0x80, 1), Patched(rgb, 12, -1),
          Patched(rgb, 12, 0), rgb.substr(0, 17), rgb.substr(0, 17 + 37 * 11 * 3)}) {
        WriteFile(mFolder / "a.tga", file);
        EXPECT_FALSE(ReadTGAFile(simple, Path("a.tga")));
        // The frame keeps the width from the last good file, so a refusal happens before the frame
        // is resized.
        EXPECT_EQ(simple.GetWidth(), 37u);
    }
    EXPECT_FALSE(ReadTGAFile(simple, Path("missing.tga")));
}
