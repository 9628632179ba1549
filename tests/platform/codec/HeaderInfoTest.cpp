/*
 * Encodes single pictures with ffmpeg and holds the Varnel header readers to what ffmpeg made of
 * them: pixel formats, field order, alpha and the size of DNxHD frames. FirstSample supplies the
 * bytes without a container, and most tests run a table of encoder options against it, with the
 * answer taken from the table or from ffmpeg's own decoding. Several tests then cut or edit the
 * same bytes to see what a reader says when they tell too little. Some expectations are read back
 * from the option strings, so the wording and order of those strings matter.
 */
#include "platform/codec/HeaderInfo.h"

#include "platform/codec/DNxHD.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <zlib.h>

namespace Testing {
namespace {

using enum SvPixelFormat;

// The raw muxer writes the encoded packets back to back with no container, so the file is exactly
// one sample only when the clip has one frame, as it has in each call here. The bytes are copied
// out before the scratch folder goes out of scope.
std::vector<uint8_t> FirstSample(const Clip& clip, const std::string& options)
{
    const ScratchFolder folder;
    const std::string bytes = ReadFile(MakeMovie(folder / "frame", clip, options + " -f rawvideo"));
    return {bytes.begin(), bytes.end()};
}

TEST(HeaderInfo, ProResOffersFirstWhatLosesNothing)
{
    // Each row gives the height, the profile with further options, whether 32-bit depth is asked
    // for, and the format expected first. Where 4:2:2 names no matrix, the height decides: 576
    // lines give 601 and 720 give 709. A named matrix outweighs the height, so 64 lines tagged
    // bt709 give 709, and 720 tagged smpte170m give 601.
    const std::tuple<int, std::string, bool, SvPixelFormat> cases[] = {
        {576, "3", false, V210_422_10u_601},
        {720, "3", true, V210_422_10u_709},
        {64, "3 -vf format=yuv422p10le,setparams=colorspace=bt709", false, V210_422_10u_709},
        {720, "3 -vf format=yuv422p10le,setparams=colorspace=smpte170m", false, V210_422_10u_601},
        {64, "4 -pix_fmt yuv444p10le", false, VUYA_4444_32f},
        {720, "4 -pix_fmt yuva444p10le", true, VUYA_4444_32f_709},
        // No layout of the host's names BT.2020: its pictures are converted to RGB by it.
        {64, "3 -vf format=yuv422p10le,setparams=colorspace=bt2020nc", false, BGRX_4444_32f},
        {720, "4 -pix_fmt yuva444p10le -vf setparams=colorspace=bt2020nc", true, BGRA_4444_32f},
    };
    for (const auto& [height, options, depthIs32, first] : cases) {
        const auto sample = FirstSample({32, height, 1}, "-c:v prores_ks -profile:v " + options);
        std::vector<SvPixelFormat> formats;
        EXPECT_TRUE(Varnel::FillProResHeaderInfo(depthIs32, sample.data(), sample.size(), formats));
        EXPECT_EQ(formats.at(0), first) << options;

        // Without this, the format left by the full sample could pass for the answer to the cut
        // one. Twenty bytes are too few for the header, so the call returns false, yet it must
        // still offer a format.
        formats.clear();
        EXPECT_FALSE(Varnel::FillProResHeaderInfo(false, sample.data(), 20, formats));
        EXPECT_EQ(formats.at(0), V210_422_10u_709);
    }
}

TEST(HeaderInfo, CineFormOffersFirstWhatLosesNothing)
{
    const std::pair<std::string, SvPixelFormat> cases[] = {{"yuv422p10le", V210_422_10u_601},
                                                           {"gbrp12le", BGRX_4444_32f},
                                                           {"gbrap12le", BGRA_4444_32f}};
    for (const auto& [layout, first] : cases) {
        const auto sample = FirstSample({.frames = 1}, "-c:v cfhd -pix_fmt " + layout);
        std::vector<SvPixelFormat> formats;
        // Both start at values the test does not expect at the end, so a call that leaves them
        // untouched fails: the cut sample has to turn success to false, the whole one has to turn
        // it back, and 3 has to become 0.
        uint8_t fieldOrder = 3;
        bool success = true;
        Varnel::FillCineformHeaderInfo(sample.data(), 30, formats, fieldOrder, success);
        EXPECT_FALSE(success);
        // The list is not cleared after the failed call, so the check of its first entry also
        // shows that the 30-byte attempt left no other format in front.
        Varnel::FillCineformHeaderInfo(sample.data(), sample.size(), formats, fieldOrder, success);
        EXPECT_TRUE(success);
        EXPECT_EQ(formats.at(0), first) << layout;
        EXPECT_EQ(fieldOrder, 0);
    }
}

TEST(HeaderInfo, PngCarriesAlphaWhereFfmpegDecodesIt)
{
    // Builds a palette from the clip itself and maps the clip onto it. One entry is reserved for
    // transparency or not, so two files of the same pixel format, pal8, differ in whether they
    // carry alpha.
    const auto palette = [](bool transparent) {
        return fmt::format("-vf split[a][b];[a]palettegen=reserve_transparent={}[p];"
                           "[b][p]paletteuse -c:v png -pix_fmt pal8",
                           int(transparent));
    };
    const std::pair<std::string, bool> cases[] = {
        {"-c:v png -pix_fmt rgba", true},
        {"-c:v png -pix_fmt rgba64be", true},
        {"-c:v png -pix_fmt ya8", true},
        {"-c:v png -pix_fmt ya16be", true},
        {"-c:v png -pix_fmt rgb24", false},
        {"-c:v png -pix_fmt rgb48be", false},
        {"-c:v png -pix_fmt gray", false},
        {palette(true), true},
        {palette(false), false},
        {"-c:v mjpeg -pix_fmt yuvj420p", false},
    };
    for (const auto& [options, hasAlpha] : cases) {
        SCOPED_TRACE(options);
        const std::vector<uint8_t> picture =
            FirstSample({.width = 33, .height = 17, .frames = 1, .alpha = true}, options);
        // Stops the test before the fixed offsets below are used: cuts of up to 32 bytes, the byte
        // at 25 and the insertion at 33 all need a picture at least that long.
        ASSERT_GT(picture.size(), 64u);
        EXPECT_EQ(Varnel::PngCarriesAlpha(picture), hasAlpha);
        EXPECT_EQ(Varnel::FindPngAlpha(picture), std::optional(hasAlpha));
        // A picture cut within its header, or before the chunk that tells, tells nothing.
        for (const size_t kept : {size_t(0), size_t(8), size_t(20), size_t(32)}) {
            EXPECT_FALSE(Varnel::PngCarriesAlpha(std::span(picture).first(kept))) << kept;
            const bool isPng = options.find("png") != std::string::npos;
            // A PNG's header ends at byte 33, so even 32 bytes must give no answer, although the
            // colour type at 25 is already there. The JPEG row differs: none of its bytes say
            // nothing, but eight are enough to see that the PNG signature is missing, which is a
            // definite false.
            EXPECT_EQ(Varnel::FindPngAlpha(std::span(picture).first(kept)),
                      isPng || kept < 8 ? std::nullopt : std::optional(false))
                << kept;
        }
        // A long chunk before the palette's transparency, such as text, puts it far on: the
        // first bytes alone do not tell.
        std::vector<uint8_t> text = {0, 0, 0x20, 0, 't', 'E', 'X', 't'};
        text.resize(text.size() + 0x2000, 'x');
        // A PNG chunk's checksum covers its type and data but not its length, hence the four bytes
        // skipped: 8196 of the 8200 are summed. It is then appended with the highest byte first,
        // as PNG stores its numbers.
        const uLong sum = crc32(0, text.data() + 4, uInt(text.size() - 4));
        for (const int shift : {24, 16, 8, 0})
            text.push_back(uint8_t(sum >> shift));
        std::vector<uint8_t> withText = picture;
        // Offset 33 is the end of the 8-byte signature and the 25-byte header chunk, so the text
        // becomes the second chunk and pushes the rest back by 8204 bytes.
        withText.insert(withText.begin() + 33, text.begin(), text.end());
        EXPECT_EQ(Varnel::FindPngAlpha(withText), std::optional(hasAlpha));
        // Byte 25 is the colour type, and 3 means a palette, whose transparency sits in a later
        // chunk. The first 4096 bytes end inside the text, before that chunk. Other PNG types with
        // alpha already tell it in the header, and hasAlpha keeps out the JPEG, where byte 25 is
        // no colour type.
        if (hasAlpha && picture[25] == 3) {
            EXPECT_EQ(Varnel::FindPngAlpha(std::span(withText).first(4096)), std::nullopt);
        }
        // Read piece by piece, the long chunk is stepped over: only chunks' heads and the
        // header's fields are asked for, whatever lies between them.
        size_t asked = 0;
        // Counts what is asked for before clipping it to the end of the picture, so an oversized
        // request cannot hide. The offset itself must lie within the picture, because subspan does
        // not check it.
        const auto read = [&](uint64_t at, size_t bytes) {
            asked += bytes;
            return std::span(withText)
                .subspan(size_t(at))
                .first(std::min(bytes, withText.size() - size_t(at)));
        };
        EXPECT_EQ(Varnel::FindPngAlpha(withText.size(), read), std::optional(hasAlpha));
        // The text alone holds 8192 bytes, so reading through it instead of skipping it would go
        // far past this limit.
        EXPECT_LT(asked, 128u);
    }
}

// A colour made transparent shows as alpha where libavcodec decodes it so: in grey of 2 bits and
// more, but not in grey of one bit, which it decodes as black and white.
TEST(HeaderInfo, PngTransparentColourCarriesAlphaAsFfprobeDecodesIt)
{
    const ScratchFolder folder;
    const std::pair<std::string, std::string> cases[] = {
        {"monob", "monob"}, {"gray", "ya8"}, {"gray16be", "ya16be"}, {"rgb24", "rgba"}};
    for (const auto& [format, decoded] : cases) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> picture =
            FirstSample({.width = 33, .height = 17, .frames = 1}, "-c:v png -pix_fmt " + format);
        // Makes sure that the alpha found below can only come from the inserted chunk.
        ASSERT_FALSE(Varnel::PngCarriesAlpha(picture));
        // Black made transparent, after the header's 8 + 25 bytes.
        const std::vector<uint8_t> black(format == "rgb24" ? 6 : 2, 0);
        // The chunk holds one 16-bit value per channel: 2 bytes for grey and 6 for RGB. Either
        // length fits in the last byte of the length field.
        std::vector<uint8_t> chunk = {0, 0, 0, uint8_t(black.size()), 't', 'R', 'N', 'S'};
        chunk.insert(chunk.end(), black.begin(), black.end());
        const uLong sum = crc32(0, chunk.data() + 4, uInt(chunk.size() - 4));
        for (const int shift : {24, 16, 8, 0})
            chunk.push_back(uint8_t(sum >> shift));
        // Directly after the header is also before the image data, where PNG requires this chunk
        // to be.
        picture.insert(picture.begin() + 33, chunk.begin(), chunk.end());
        const std::filesystem::path path = folder / (format + ".png");
        WriteFile(path, picture);
        // Confirms the table with ffprobe first, so that the next line compares the reader with
        // what libavcodec really does. Only monob keeps its format, and so has no alpha.
        ASSERT_EQ(ProbeStreams(path, "pix_fmt"), std::vector{decoded});
        EXPECT_EQ(Varnel::PngCarriesAlpha(picture), decoded != format);
    }
}

/// `picture` with each ExtraSamples entry of one short, as ffmpeg writes it, saying `kind`.
std::vector<uint8_t> WithExtraSamples(std::vector<uint8_t> picture, uint8_t kind)
{
    // The bytes that come just before the value. The search steps over all eight and overwrites
    // the one that follows, then goes on from there. A picture without such an entry comes back
    // unchanged, which the premultiplied test relies on to notice that ffmpeg wrote none.
    constexpr uint8_t kEntry[] = {0x52, 0x01, 3, 0, 1, 0, 0, 0};
    auto at = picture.begin();
    while ((at = std::search(at, picture.end(), std::begin(kEntry), std::end(kEntry))) !=
           picture.end()) {
        at += std::ssize(kEntry);
        *at = kind;
    }
    return picture;
}

// Each picture of these codecs has its own header, which tells its pixel format as libavcodec
// decodes it; the reference is ffmpeg's decoding of the picture, whose alpha ramp shows where it
// keeps alpha.
TEST(HeaderInfo, PicturesCarryAlphaWhereFfmpegDecodesIt)
{
    using Reader = bool (*)(std::span<const uint8_t>);
    const std::tuple<std::string, Reader> cases[] = {
        {"-c:v tiff -pix_fmt rgb24", Varnel::TiffCarriesAlpha},
        {"-c:v tiff -pix_fmt rgba", Varnel::TiffCarriesAlpha},
        {"-c:v tiff -pix_fmt rgba64le", Varnel::TiffCarriesAlpha},
        {"-c:v tiff -pix_fmt rgb48le", Varnel::TiffCarriesAlpha},
        {"-c:v tiff -pix_fmt gray", Varnel::TiffCarriesAlpha},
        {"-c:v tiff -pix_fmt ya8", Varnel::TiffCarriesAlpha},
        {"-c:v tiff -pix_fmt ya16le", Varnel::TiffCarriesAlpha},
        {"-c:v tiff -pix_fmt pal8", Varnel::TiffCarriesAlpha},
        {"-c:v tiff -compression_algo deflate -pix_fmt rgba", Varnel::TiffCarriesAlpha},
        {"-c:v sgi -pix_fmt rgb24", Varnel::SgiCarriesAlpha},
        {"-c:v sgi -pix_fmt rgba", Varnel::SgiCarriesAlpha},
        {"-c:v sgi -pix_fmt rgba64be", Varnel::SgiCarriesAlpha},
        {"-c:v sgi -pix_fmt gray16be", Varnel::SgiCarriesAlpha},
        {"-c:v sgi -rle 0 -pix_fmt rgba", Varnel::SgiCarriesAlpha},
        {"-c:v targa -pix_fmt bgr24", Varnel::TargaCarriesAlpha},
        {"-c:v targa -pix_fmt bgra", Varnel::TargaCarriesAlpha},
        {"-c:v targa -rle 0 -pix_fmt bgra", Varnel::TargaCarriesAlpha},
        {"-c:v targa -pix_fmt rgb555le", Varnel::TargaCarriesAlpha},
        {"-c:v targa -pix_fmt gray", Varnel::TargaCarriesAlpha},
    };
    const ScratchFolder folder;
    for (const auto& [options, carriesAlpha] : cases) {
        SCOPED_TRACE(options);
        const Clip clip{.width = 33, .height = 17, .frames = 1, .alpha = true};
        // Decoding to bgra gives every picture an alpha byte, which is 255 throughout when the
        // source format keeps no alpha. This makes ffmpeg the reference, so the table needs no
        // expected column.
        const std::string decoded =
            DecodeVideo(MakeMovie(folder / "one.mov", clip, options), "-pix_fmt bgra");
        ASSERT_EQ(decoded.size(), size_t(33 * 17 * 4));
        bool hasAlpha = false;
        // Alpha is the last of each four bytes, hence the start at 3. One value below 255 is
        // enough to show that the clip's ramp survived the encoding.
        for (size_t at = 3; at < decoded.size(); at += 4)
            hasAlpha = hasAlpha || uint8_t(decoded[at]) != 0xFF;
        const std::vector<uint8_t> picture = FirstSample(clip, options);
        EXPECT_EQ(carriesAlpha(picture), hasAlpha);
        // The others' readers, and a picture cut short, tell no alpha.
        for (const Reader other :
             {Varnel::TiffCarriesAlpha, Varnel::SgiCarriesAlpha, Varnel::TargaCarriesAlpha})
            EXPECT_TRUE(other == carriesAlpha || !other(picture));
        for (const size_t kept : {size_t(0), size_t(3), size_t(11)})
            EXPECT_FALSE(carriesAlpha(std::span(picture).first(kept))) << kept;
    }
}

TEST(HeaderInfo, TiffAlphaIsPremultipliedWhereItsExtraSampleIsAssociated)
{
    const Clip clip{.width = 33, .height = 17, .frames = 1, .alpha = true};
    const std::vector<uint8_t> rgba = FirstSample(clip, "-c:v tiff -pix_fmt rgba");
    // If the entry were missing or laid out otherwise, WithExtraSamples would change nothing and
    // the checks below would prove nothing. It also shows that ffmpeg's own kind is not 1.
    ASSERT_NE(WithExtraSamples(rgba, 1), rgba) << "ffmpeg writes one extra sample";
    EXPECT_FALSE(Varnel::TiffAlphaIsPremultiplied(rgba));
    EXPECT_TRUE(Varnel::TiffAlphaIsPremultiplied(WithExtraSamples(rgba, 1)));
    EXPECT_FALSE(Varnel::TiffAlphaIsPremultiplied(WithExtraSamples(rgba, 0)));
    EXPECT_FALSE(Varnel::TiffAlphaIsPremultiplied(FirstSample(clip, "-c:v tiff -pix_fmt rgb24")));
    // Big-endian, with three extra samples at an offset: associated alpha and two unspecified.
    const std::vector<uint8_t> bigEndian = {'M',  'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01,
                                            0x52, 0,   3, 0,  0, 0, 3, 0, 0, 0, 26,
                                            0,    0,   0, 0,  0, 1, 0, 0, 0, 0};
    EXPECT_TRUE(Varnel::TiffAlphaIsPremultiplied(bigEndian));
    // The first kind takes the two bytes at 26 and 27, so keeping 27 bytes cuts it in half. The
    // shorter cuts end before the kinds are reached.
    for (const size_t kept : {size_t(0), size_t(8), size_t(20), size_t(27)})
        EXPECT_FALSE(Varnel::TiffAlphaIsPremultiplied(std::span(bigEndian).first(kept))) << kept;
}

TEST(DNxHDFlavors, AgreeWithTheFramesOfFfmpeg)
{
    const std::string deep = " -pix_fmt yuv422p10le";
    // Rows that use this must put it last, since the interlaced check below looks at how the
    // options end.
    const std::string fields = " -flags +ildct";
    const std::tuple<int, int, std::string> cases[] = {
        {1920, 1080, "-b:v 185M" + deep},
        {1920, 1080, "-b:v 120M"},
        {1920, 1080, "-b:v 185M"},
        {1920, 1080, "-b:v 185M" + deep + fields},
        {1920, 1080, "-b:v 120M" + fields},
        {1920, 1080, "-b:v 185M" + fields},
        {1440, 1080, "-b:v 120M" + fields},
        {1280, 720, "-b:v 90M" + deep},
        {1280, 720, "-b:v 90M"},
        {1280, 720, "-b:v 60M"},
        {1920, 1080, "-b:v 36M"},
        {960, 720, "-b:v 42M"},
        {1440, 1080, "-b:v 63M"},
        {650, 370, "-profile:v dnxhr_444 -pix_fmt gbrp10le"},
        {650, 370, "-profile:v dnxhr_hqx" + deep},
        {650, 370, "-profile:v dnxhr_hq"},
        {650, 370, "-profile:v dnxhr_sq"},
        {256, 120, "-profile:v dnxhr_lb"},
    };
    constexpr size_t kIdOffset = 40;
    for (const auto& [width, height, options] : cases) {
        SCOPED_TRACE(options);
        // A row with its own -pix_fmt overrides the 8-bit one given here, because ffmpeg takes the
        // last.
        const auto frame =
            FirstSample({width, height, 1}, "-c:v dnxhd -pix_fmt yuv422p " + options);
        // Takes the low two bytes of the ID, highest first: 4 and 217 would give 4 * 256 + 217 =
        // 1241.
        const uint32_t id = frame.at(kIdOffset + 2) << 8 | frame[kIdOffset + 3];
        // The raw file holds one frame and nothing else, so its length is the frame size that the
        // ID, width and height have to yield.
        EXPECT_EQ(Varnel::GetCompressedFrameSizeFromCompressionID(id, width, height), frame.size());
        EXPECT_EQ(Varnel::IsDeepDNxHDFlavor(id), options.find("10le") != options.npos);
        EXPECT_EQ(Varnel::IsRGBFlavor(id), options.ends_with("gbrp10le"));
        EXPECT_EQ(Varnel::GetCompressionInfoForCompressionID(id).value().isInterlaced,
                  options.ends_with(fields));
    }
    EXPECT_FALSE(Varnel::GetIsValidCompressionID(1236));
    EXPECT_EQ(Varnel::MakeDisplayString(*Varnel::GetCompressionInfoForCompressionID(1241)),
              u"DNxHD HQX 1920x1080i 10-bit");
}

} // namespace
} // namespace Testing
