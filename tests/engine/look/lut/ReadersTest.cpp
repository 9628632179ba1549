/*
 * Feeds ParseLutFile with the fixtures' cube in its layouts, with curves and shapers and with
 * damaged files, and checks the entries, the refusals and the reasons given. The keyword cube is
 * first held against OpenColorIO and then serves as the reference for the other layouts; ffmpeg
 * gives a second opinion on a 16-bit mesh. The refusal tests count on the line numbers, byte
 * offsets and row counts of LutFixtures.cpp, so a change there shifts what is expected here. One
 * test switches a global setting and has to put it back for the others.
 */
#include "engine/look/lut/readers/LutLayouts.h"
#include "engine/settings/global/CUlGlobalSettings.h"
#include "engine/settings/global/DataFileKey.h"
#include "tests/engine/look/lut/LutFixtures.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

#include <OpenColorIO/OpenColorIO.h>
#include <openssl/evp.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstring>
#include <random>

namespace OCIO = OCIO_NAMESPACE;
using namespace LutFixtures;
using Kestrine::LutLayouts::kMostRowsCounted;

namespace {

// Neither these rows nor the even points below may leave a shaper behind: the tests expect
// GetSubLut to be null for them. The points rise by 256 and at the end by 255, so the reader has
// to allow for that rounding.
constexpr const char* kIdentityRows = "0 0 0\n.25 .25 .25\n.5 .5 .5\n.75 .75 .75\n1 1 1";
constexpr const char* kEvenPoints = "0 256 512 768 1023";
const std::string kByteOrderMark = "\xEF\xBB\xBF";

std::string Repeated(std::string_view text, size_t times)
{
    std::string repeated;
    repeated.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

/// Compares random colours, some of them outside 0..1, with OpenColorIO's reading of `text`.
void ExpectLikeOpenColorIO(const CUl3DLUT& lut, const std::string& text, const char* fileName,
                           float tolerance = 1e-5f)
{
    // OpenColorIO reads from a path and goes by the extension, so the text is written to a scratch
    // folder, which must last until the processor is made. The raw config adds no colour
    // conversion of its own, and linear interpolation matches the way the LUT is sampled.
    const Testing::ScratchFolder folder;
    Testing::WriteFile(folder / fileName, text);
    const auto file = OCIO::FileTransform::Create();
    file->setSrc((folder / fileName).c_str());
    file->setInterpolation(OCIO::INTERP_LINEAR);
    const auto reference = OCIO::Config::CreateRaw()->getProcessor(file)->getDefaultCPUProcessor();

    // The fixed seed draws the same 200 colours in each run. Values down to -0.2 and up to 1.2
    // also check the clamping at the ends of the domain.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.2f, 1.2f);
    for (int i = 0; i < 200; ++i) {
        const Rgb input{value(random), value(random), value(random)};
        Rgb expected = input;
        reference->applyRGB(expected.data());
        ASSERT_THAT(Sampled(lut, input), IsNear(expected, tolerance));
    }
}

TEST(LutReaders, GiveTheSameCubeFromEveryLayout)
{
    const CUl3DLUT cube = Parse(KeywordCube());
    // Settles the reference first: the layouts below are compared with this cube and not with
    // OpenColorIO.
    ExpectLikeOpenColorIO(cube, KeywordCube(), "a.cube");

    // The mesh headers differ in how they give the size: `Mesh 2 10` means 2^2 + 1 = 5 points with
    // 10-bit outputs, and `entries=4` counts the steps between 5 points. In the CRLF variant just
    // the first line end changes, since Replaced stops at the first match; the rows end in CRLF
    // anyway.
    const std::string files[] = {
        BinaryRecord("ULTX"),
        BinaryRecord("ZQR2"),
        BinaryRecord("ZQR3"),
        TenBitCube(true),
        TenBitCube(false),
        LookExport(),
        CommentedCube(kIdentityRows),
        IntegerMesh(kEvenPoints),
        IntegerMesh("# 2nd try\n# 0 256 512 768 1023\n"),
        IntegerMesh("#\n# LUT_SIZE : 5 5 5"),
        IntegerMesh("# entries=4"),
        IntegerMesh("3DMESH\nMesh 2 10\n0 256 512 768 1023") + "LUT8\ngamma 1.0\n",
        KeywordCube() + "what follows the last entry is not read",
        // Editors may put a byte order mark before a text saved as UTF-8.
        kByteOrderMark + KeywordCube(),
        kByteOrderMark + Replaced(KeywordCube(), "\n", "\r\n"),
        kByteOrderMark + IntegerMesh(kEvenPoints),
        kByteOrderMark + CommentedCube(kIdentityRows),
        kByteOrderMark + LookExport(),
    };
    for (const std::string& file : files) {
        // PrintToString escapes the zero bytes that the binary layouts hold, which keeps the trace
        // readable.
        SCOPED_TRACE(testing::PrintToString(file.substr(0, 40)));
        const CUl3DLUT lut = Parse(file);
        EXPECT_TRUE(lut.Is3D());
        EXPECT_EQ(lut.GetSubLut(), nullptr);
        // No tolerance is needed: a 10-bit code over 1023 gives the same float whichever layout
        // carried it.
        EXPECT_EQ(Entries(lut), Entries(cube));
        EXPECT_EQ(Sampled(lut, {0.1f, 0.6f, 0.9f}), Sampled(cube, {0.1f, 0.6f, 0.9f}));
    }
}

TEST(LutReaders, AgreeWithOpenColorIOOnDomainsDepthsAndShapers)
{
    const std::string domain = "DOMAIN_MIN -0.1 0 0.2\nDOMAIN_MAX 2 0.9 1.1\n";
    // The first two files have a domain that differs per axis, once on a cube and once on a curve
    // whose values leave 0..1. The meshes have 12-bit outputs: one shows it by its codes, which go
    // above 1023, the other says so in `Mesh 2 12`. The shaper of the .cub file ends at 4, the
    // last index of a 5-point axis, where kIdentityRows end at 1, so the reader must cope with
    // both scales.
    const std::pair<std::string, const char*> files[] = {
        {KeywordCube(domain), "a.cube"},
        {"LUT_1D_SIZE 3\n" + domain + "0 .9 -1e-1\n.2 .8 0\n1 0 3", "a.cube"},
        {IntegerMesh(kEvenPoints, 4095), "a.3dl"},
        {IntegerMesh("3DMESH\nMesh 2 12\n0 256 512 768 1023", 4095), "a.3dl"},
        {CommentedCube("0 0 0\n.4 1 2\n1 2 3\n2 3 3.5\n4 4 4"), "a.cub"},
    };
    for (const auto& [text, name] : files) {
        SCOPED_TRACE(text.substr(0, 40));
        ExpectLikeOpenColorIO(Parse(text), text, name);
    }
}

TEST(LutReaders, ReadNumbersAsTheCLibraryDoes)
{
    // 1e-60 is too small for a float and becomes 0. In the last row a number ends where the next
    // sign begins, so `1-2-3` gives 1, -2 and -3, and the words behind the third number are passed
    // over. The 1 after each three values is the fourth channel, which the file does not hold.
    EXPECT_THAT(Entries(Parse("LUT_1D_SIZE +2\n+.5 1e-60 2.E1\n1-2-3 and a remark")),
                testing::ElementsAre(0.5f, 0, 20, 1, 1, -2, -3, 1));
}

TEST(LutReaders, TakeTheDomainFromRecordsAndLooks)
{
    // The domain's minimum takes bytes 16 to 27 and its maximum bytes 28 to 39, so byte 32 is the
    // green maximum.
    const CUl3DLUT record = Parse(Patched(BinaryRecord(), 32, std::bit_cast<uint32_t>(2.0f)));
    EXPECT_THAT(record.GetDomainMax(), testing::ElementsAre(1, 2, 1, 1));
    // A single number in `domainmin` counts for the three axes, and `domainmax` shows that commas
    // may part the numbers.
    const CUl3DLUT look = Parse(Replaced(
        LookExport(), "<size>", "<domainmin>-1</domainmin><domainmax>2,3,4</domainmax><size>"));
    EXPECT_THAT(look.GetDomainMin(), testing::ElementsAre(-1, -1, -1, 1));
    EXPECT_THAT(look.GetDomainMax(), testing::ElementsAre(2, 3, 4, 1));
}

TEST(LutReaders, AShaperLeadsToTheSameEntriesWithAndWithoutUpsampling)
{
    const CUl3DLUT cube = Parse(KeywordCube());
    const std::string mesh = IntegerMesh("0 16 64 256 1023");
    const std::string commented = CommentedCube("0 0 0\n.1 .1 .1\n.25 .25 .25\n.5 .5 .5\n1 1 1");

    const CUl3DLUT shaped = Parse(mesh);
    ASSERT_NE(shaped.GetSubLut(), nullptr);
    // The shaper is a table of its own over the input. What it gives is already a texture
    // coordinate, so the cube's domain runs from the centre of its first texel, 0.5/5, to that of
    // its last, 4.5/5.
    EXPECT_EQ(shaped.GetSubLut()->GetSize(), 1024u);
    EXPECT_FLOAT_EQ(shaped.GetDomainMin()[0], 0.1f);
    EXPECT_FLOAT_EQ(shaped.GetDomainMax()[0], 0.9f);

    for (const bool upsample : {false, true}) {
        // Code 40 lies halfway between the mesh points 16 and 64, which are points 1 and 2, so it
        // meets the cube at 1.5/4 = 0.375; 256 is point 3 and gives 0.75. The commented shaper
        // turns 0.5, its middle row, into .25. Upsampling needs the wider tolerance because red is
        // curved, and cubic resampling leaves the straight segments between the old entries.
        const float tolerance = upsample ? 0.02f : 1e-5f;
        EXPECT_THAT(Sampled(Parse(mesh, upsample), {40 / 1023.f, 1, 256 / 1023.f}),
                    IsNear(Sampled(cube, {0.375f, 1, 0.75f}), tolerance));
        EXPECT_THAT(Sampled(Parse(commented, upsample), {0, 1, 0.5f}),
                    IsNear(Sampled(cube, {0, 1, 0.25f}), tolerance));
    }
}

TEST(LutReaders, UpsampleOnlyTheLayoutsThatCan)
{
    // Records, looks and keyword cubes keep their 5 points even when asked to upsample. The other
    // three go up to the next power of two, 8.
    const std::pair<std::string, uint32_t> cases[] = {{BinaryRecord(), 5},
                                                      {LookExport(), 5},
                                                      {KeywordCube(), 5},
                                                      {TenBitCube(true), 8},
                                                      {IntegerMesh(kEvenPoints), 8},
                                                      {CommentedCube(kIdentityRows), 8}};
    for (const auto& [file, size] : cases)
        EXPECT_EQ(Parse(file, true).GetSize(), size) << file.substr(0, 4);

    auto& settings = Kestrine::CUlGlobalSettings::Instance().GetUserSettings();
    // The setting must work by itself, so `upsample` is left at false here. It is switched off
    // again because the settings object is shared with the tests that run later.
    settings.SetBool("ColorTransforms.AlwaysUpsampleToPoT", true);
    EXPECT_EQ(Parse(TenBitCube(false)).GetSize(), 8u);
    settings.SetBool("ColorTransforms.AlwaysUpsampleToPoT", false);
}

TEST(LutReaders, GiveOnlyTheKindAskedFor)
{
    for (const std::string& cube : {BinaryRecord(), TenBitCube(true), KeywordCube(),
                                    CommentedCube(kIdentityRows), IntegerMesh(kEvenPoints)}) {
        EXPECT_EQ(Parse(cube, false, ELutKind::Only1D).GetSize(), 0u);
        EXPECT_EQ(Parse(cube, false, ELutKind::Only3D).GetSize(), kCubeSize);
    }
    // The first of these is the cube's record with its dimensions set to 1. Its 5 entries then
    // need 60 of the 1500 bytes, and the surplus is no reason to refuse it.
    const std::string curves[] = {Patched(BinaryRecord(), 8, 1), "LUT_1D_SIZE 2\n0 0 0\n1 1 1",
                                  "# lutLength 2\n# InputLUT\n0 0 0\n1 1 1", "SoftClip 0"};
    for (const std::string& file : curves) {
        EXPECT_EQ(Parse(file, false, ELutKind::Only3D).GetSize(), 0u);
        EXPECT_NE(Parse(file, false, ELutKind::Only1D).GetSize(), 0u);
    }
}

TEST(LutReaders, DecipherARecord)
{
    // Four entries fill three cipher blocks.
    const std::string plain = Patched(Patched(BinaryRecord(), 4, 4), 8, 1).substr(0, 40 + 48);
    // Byte 12 is the cipher flag. The 40-byte header stays in the clear, and just the 4 entries of
    // 12 bytes behind it are enciphered.
    std::string record = Patched(plain, 12, 1);
    auto* data = reinterpret_cast<uint8_t*>(record.data() + 40);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> aes(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
    int written = 0;
    // ECB takes no initialisation vector, hence the null pointer, and AES-256 reads 32 bytes of
    // key. The 48 bytes are whole blocks, which EVP_EncryptUpdate writes at once and in place.
    // EVP_EncryptFinal is left out because it would add a block of padding, for which the record
    // has no room.
    EVP_EncryptInit(aes.get(), EVP_aes_256_ecb(), GetDataFileKey().data(), nullptr);
    EVP_EncryptUpdate(aes.get(), data, &written, data, 48);

    EXPECT_EQ(Parse(record).GetSize(), 4u);
    EXPECT_EQ(Entries(Parse(record)), Entries(Parse(plain)));
}

TEST(LutReaders, RefuseDamagedFiles)
{
    const auto cutShort = [](const std::string& file, size_t by) {
        return file.substr(0, file.size() - by);
    };
    const std::string commented = CommentedCube(kIdentityRows);
    // Some cases aim at arithmetic that wraps. The record size 1 << 16 cubed is 2^48, which is 0
    // in 32 bits. The data offset 0xFFFFFF00 plus 500 bytes of entries wraps to 244, a place
    // inside the 1310-byte file. The exponent 34, if a shift takes it modulo 32, passes for the
    // valid 2, and `Mesh 34 10` tries the same in text. The size 256 is itself in range, but its
    // 256^3 entries are far more than the file holds.
    const std::string files[] = {
        "",
        " \r\n",
        cutShort(BinaryRecord(), 1),
        BinaryRecord().substr(0, 20),
        Patched(BinaryRecord(), 4, 0),
        Patched(BinaryRecord(), 4, 1),
        Patched(BinaryRecord(), 4, 256),
        Patched(BinaryRecord(), 4, 1 << 16),
        Patched(BinaryRecord(), 8, 2),
        Patched(BinaryRecord(), 12, 1), // not whole cipher blocks
        Patched(Patched(BinaryRecord("ZQR2"), 4, 4), 12, 1),
        Patched(BinaryRecord(), 16, UINT32_MAX), // NaN in the domain
        cutShort(TenBitCube(true), 1),
        Patched(TenBitCube(false), 4, 0xFFFFFF00),
        Patched(TenBitCube(false), 660, 0),
        Patched(TenBitCube(false), 768, 34),
        cutShort(LookExport(), 100),
        Replaced(LookExport(), "\"5\"", "\"6\""),
        Replaced(LookExport(), "\"5\"", "\"4\""),
        Replaced(LookExport(), "<size>\"5\"</size>", ""),
        "<?xml ?><look><shaders></shaders></look>",
        cutShort(KeywordCube(), 20),
        KeywordCube("DOMAIN_MID 0 0 0\n"),
        KeywordCube("0 0\n"),
        "LUT_1D_SIZE 2\n" + KeywordCube("0 0 0\n1 1 1\n"),
        "LUT_3D_SIZE 0\n0 0 0\n",
        "LUT_3D_SIZE 1\n0 0 0\n",
        "LUT_3D_SIZE 257\n0 0 0\n",
        "LUT_" + std::string(5000, 'x') + " 2\n",
        cutShort(commented, 30),
        Replaced(commented, "5 5 5", "5 5 4"),
        Replaced(commented, "iDims 3", "iDims 1"),
        Replaced(commented, "lutLength 5", "lutLength 6"),
        Replaced(commented, "lutLength 5", "lutLength 4097"),
        "# lutLength 3\n# InputLUT\n0.0 0.0 0.0\n1.0 1.0 1.0",
        cutShort(IntegerMesh(kEvenPoints), 20),
        IntegerMesh("0 256 512 768 1023\n1 1 1\n-1 0 0"),
        IntegerMesh("0 256 512 768 65536"),
        IntegerMesh("Mesh 34 10"),
        IntegerMesh("Mesh 2 0"),
        IntegerMesh("Mesh 2 42"),
        IntegerMesh("# entries = 0"),
        IntegerMesh("# entries = 3"),
        IntegerMesh("# LUT_SIZE : 5 5 4"),
    };
    // The pointer difference is the position in the list, which works only while `file` is a
    // reference into the array and not a copy.
    for (const std::string& file : files)
        EXPECT_EQ(Parse(file).GetSize(), 0u) << "file " << &file - files;
}

TEST(LutReaders, RefuseLayoutsThatTheyDoNotReadAndNameThem)
{
    // Sound files of layouts that no reader takes, each as OpenColorIO reads it: read as something
    // else, they would be wrong.
    std::string spi3d = "SPILUT 1.0\n3 3\n2 2 2\n";
    std::string pandora = "channels 3d\nin 8\nout 256\n\nformat lut\n\nvalues red green blue\n";
    std::string field = "#Inventor V2.1 ascii\n\ngrid_size 2 2 2\n"
                        "global_transform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n\ndata\n";
    // The three files hold the same 2-point identity cube. Bit 0 of `i` is red in the spi3d and
    // vector field rows but blue in the Pandora rows, which also begin with the row number and
    // scale their values to 255.
    for (int i = 0; i < 8; ++i) {
        const int r = i & 1, g = i >> 1 & 1, b = i >> 2;
        spi3d += fmt::format("{} {} {} {} {} {}\n", r, g, b, r, g, b);
        pandora +=
            fmt::format("{} {} {} {}\n", i, 255 * (i >> 2), 255 * (i >> 1 & 1), 255 * (i & 1));
        field += fmt::format("{} {} {}\n", r, g, b);
    }
    const struct
    {
        std::string file;
        const char* fileName;
        const char* why;
    } cases[] = {
        {KeywordCube("LUT_3D_INPUT_RANGE 0 1\n"), "a.cube",
         "a .cube LUT, line 5: LUT_3D_INPUT_RANGE is not read"},
        {"CSPLUTV100\n3D\n\n2\n0 1\n0 1\n2\n0 1\n0 1\n2\n0 1\n0 1\n\n2 2 2\n"
         "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n",
         "a.csp", "a cineSpace LUT (.csp), which is not read"},
        {"Version 1\nFrom 0.0 1.0\nLength 2\nComponents 1\n{\n0.0\n1.0\n}\n", "a.spi1d",
         "an spi1d LUT (.spi1d), which is not read"},
        {spi3d, "a.spi3d", "an spi3d LUT (.spi3d), which is not read"},
        {pandora, "a.m3d", "a Pandora LUT (.m3d), which is not read"},
        {field, "a.vf", "a vector field LUT (.vf), which is not read"},
        {R"(<?xml version="1.0" encoding="UTF-8"?>
<ProcessList id="a" compCLFversion="3">
  <LUT1D inBitDepth="32f" outBitDepth="32f">
    <Array dim="2 3">
0 0 0
1 1 1
    </Array>
  </LUT1D>
</ProcessList>
)",
         "a.clf", "a Common LUT Format file (.clf), which is not read"},
    };
    const Testing::ScratchFolder folder;
    for (const auto& [file, fileName, why] : cases) {
        SCOPED_TRACE(fileName);
        std::string said;
        CUl3DLUT lut;
        EXPECT_FALSE(
            ParseLutFile(lut, file.data(), file.size(), false, ELutKind::Any, true, &said));
        // A substring is enough here, as the reason may go on after the part that names the
        // layout.
        EXPECT_THAT(said, testing::HasSubstr(why));
        if (std::string_view(fileName) == "a.cube")
            continue;
        // OpenColorIO reads it, as the format that the reason names.
        Testing::WriteFile(folder / fileName, file);
        const auto reference = OCIO::FileTransform::Create();
        reference->setSrc((folder / fileName).c_str());
        reference->setInterpolation(OCIO::INTERP_LINEAR);
        // Making the processor is what reads the file, so a fixture with a mistake in it would
        // throw here. That it does not shows that our refusal is about the layout and not about
        // damage.
        EXPECT_NO_THROW(OCIO::Config::CreateRaw()->getProcessor(reference));
    }
}

TEST(LutReaders, RefuseKeywordLinesThatHoldMoreThanTheirNumbers)
{
    const std::string cube = KeywordCube();
    const struct
    {
        std::string file;
        std::string why;
        // True where OpenColorIO must refuse the file as well. False claims nothing about it: the
        // comparison is skipped.
        bool refusedByOpenColorIO;
    } cases[] = {
        {Replaced(cube, "LUT_3D_SIZE 5", "LUT_3D_SIZE 5 5"),
         "a .cube LUT, line 4: \"LUT_3D_SIZE 5 5\" holds more than its size: one whole number is "
         "wanted",
         true},
        {KeywordCube("DOMAIN_MAX 1.0 1.0 1.0 1.0\n"),
         "a .cube LUT, line 5: \"DOMAIN_MAX 1.0 1.0 1.0 1.0\" is not three numbers", true},
        // Too few numbers, before the size line as after it.
        {"DOMAIN_MIN 0.0 0.0\n" + cube,
         "a .cube LUT, line 1: \"DOMAIN_MIN 0.0 0.0\" is not three numbers", false},
        {KeywordCube("DOMAIN_MIN 0.0 0.0\n"),
         "a .cube LUT, line 5: \"DOMAIN_MIN 0.0 0.0\" is not three numbers", false},
        {"LUT_3D_INPUT_RANGE 0.0 1.0\n" + cube,
         "a .cube LUT, line 1: LUT_3D_INPUT_RANGE is not read: a second LUT_ line gives a shaper "
         "or an input range",
         false},
    };
    const Testing::ScratchFolder folder;
    int number = 0;
    for (const auto& [file, why, refusedByOpenColorIO] : cases) {
        SCOPED_TRACE(file.substr(0, 60));
        std::string said;
        CUl3DLUT lut;
        EXPECT_FALSE(
            ParseLutFile(lut, file.data(), file.size(), false, ELutKind::Any, true, &said));
        // Compared whole and not as a substring, so the line number, the quoted line and the
        // advice must match to the letter.
        EXPECT_EQ(said, why);
        if (!refusedByOpenColorIO)
            continue;
        // A name of its own: OpenColorIO keeps what it read of a path.
        const auto path = folder / fmt::format("{}.cube", ++number);
        Testing::WriteFile(path, file);
        const auto reference = OCIO::FileTransform::Create();
        reference->setSrc(path.c_str());
        EXPECT_THROW(OCIO::Config::CreateRaw()->getProcessor(reference), OCIO::Exception);
    }
}

TEST(LutReaders, LeaveNothingOfTheLutBefore)
{
    const std::string plain = KeywordCube();
    // This mesh leaves a shaper and a domain of 0.1 to 0.9 in the LUT, so a reader that filled in
    // just the entries would be caught.
    CUl3DLUT lut = Parse(IntegerMesh("0 16 64 256 1023"));
    const CUl3DLUT::Digest before = lut.GetHash();
    ASSERT_TRUE(ParseLutFile(lut, plain.data(), plain.size()));
    EXPECT_EQ(lut.GetSubLut(), nullptr);
    EXPECT_NE(lut.GetHash(), before);

    // Half a file is refused, and the cube read before must go too: a failed parse leaves an empty
    // LUT, not the old one.
    EXPECT_FALSE(ParseLutFile(lut, plain.data(), plain.size() / 2));
    EXPECT_EQ(lut.GetTable(), nullptr);
}

TEST(LutReaders, SayWhyTheyRefuseAFile)
{
    const std::string cube = KeywordCube();
    const std::pair<std::string, std::string> cases[] = {
        {Replaced(cube, "\n0 ", "\nnan "), "a .cube LUT, line 5: a value is not finite"},
        {Replaced(cube, "\n0 ", "\n-inf "), "a .cube LUT, line 5: a value is not finite"},
        {Replaced(cube, "\n0 ", "\n1e39 "), "a .cube LUT, line 5: a value is not finite"},
        {Replaced(cube, "LUT_3D_SIZE 5", "LUT_3D_SIZE 4"),
         "a .cube LUT, line 4: LUT_3D_SIZE 4 gives 64 rows, but the file holds 125"},
        {Replaced(cube, "LUT_3D_SIZE 5", "LUT_3D_SIZE 6"),
         "a .cube LUT, line 4: LUT_3D_SIZE 6 gives 216 rows, but the file holds 125"},
        {cube.substr(0, cube.rfind('\n', cube.rfind('\n', cube.size() - 2) - 1) + 1),
         "a .cube LUT, line 4: LUT_3D_SIZE 5 gives 125 rows, but the file holds 123"},
        {Replaced(cube, "LUT_3D_SIZE 5", "LUT_3D_SIZE 257"),
         "a .cube LUT, line 4: the size 257 is out of range (2 to 256)"},
        {"LUT_1D_SIZE 65537\n0 0 0\n", "line 1: the size 65537 is out of range (2 to 65536)"},
        {"# a shaper\nLUT_1D_SIZE -5\n0 0 0\n",
         "a .cube LUT, line 2: \"LUT_1D_SIZE -5\" gives no size: a whole number is wanted"},
        {"LUT_1D_SIZE 2\n" + Repeated("0 0 0\n", kMostRowsCounted + 9),
         "a .cube LUT, line 1: LUT_1D_SIZE 2 gives 2 rows, but the file holds more than 1048578"},
        {"0 64 128 255\n" + Repeated("1 2 3\n", 64 + kMostRowsCounted + 1),
         "an integer mesh (.3dl), a 4-point mesh gives 64 rows, but the file holds more than "
         "1048640"},
        {"LUT_1D_SIZE 2\n0,5 0,5 0,5\n1 1 1\n",
         "a .cube LUT, line 2: \"0,5 0,5 0,5\" is not three numbers: a decimal comma is not read"},
        {KeywordCube("DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 0 1\n"),
         "a .cube LUT, the domain's maximum 0 is not above its minimum 0"},
        {KeywordCube("DOMAIN_MID 0 0 0\n"), "a .cube LUT, line 5: DOMAIN_MID is not known"},
        {"LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n" + cube.substr(cube.find("\n0")),
         "a .cube LUT, line 2: LUT_3D_SIZE is not read: a second LUT_ line gives a shaper"},
        {KeywordCube("LUT_3D_INPUT_RANGE 0 1\n"),
         "a .cube LUT, line 5: LUT_3D_INPUT_RANGE is not read: a second LUT_ line gives a shaper "
         "or an input range"},
        {Patched(BinaryRecord(), 60, std::bit_cast<uint32_t>(INFINITY)),
         "a binary LUT record, entry 1 holds a value that is not finite"},
        {Patched(BinaryRecord(), 28, 0), "a binary LUT record, the domain's maximum 0"},
        {Patched(BinaryRecord(), 4, 300), "a binary LUT record, the size 300 is out of range"},
        {BinaryRecord().substr(0, 1000),
         "a binary LUT record, its size 5 needs 1500 bytes of entries, but the file holds 960"},
        {Patched(TenBitCube(false), 768, 9),
         "a binary 10-bit cube, the size 513 is out of range (2 to 256)"},
        {TenBitCube(true).substr(0, 1000), "a binary 10-bit cube, a 5-point cube at byte 810 runs"},
        {Replaced(CommentedCube(kIdentityRows), "\n.25", "\nnan"),
         "a commented cube (.cub), line 10: a value is not finite"},
        {Replaced(CommentedCube(kIdentityRows), "\n.25 .25", "\n.25,.25"),
         "a commented cube (.cub), line 10: \".25,.25 .25\" is not three numbers"},
        {IntegerMesh(kEvenPoints).substr(0, 200),
         "an integer mesh (.3dl), line 2: a 5-point mesh gives 125 rows, but the file holds "},
        {Replaced(IntegerMesh(kEvenPoints), "\n7 1023 90", "\n7 1023"),
         "an integer mesh (.3dl), line 3: \"7 1023\" is not three whole numbers"},
        {IntegerMesh(kEvenPoints).substr(0, IntegerMesh(kEvenPoints).rfind("\n", 1100)),
         "an integer mesh (.3dl), a 5-point mesh gives 125 rows, but the file holds"},
        {IntegerMesh(kEvenPoints) + "1 2 3\n",
         "an integer mesh (.3dl), a 5-point mesh gives 125 rows, but the file holds 126"},
        {IntegerMesh("Mesh 9 12"), "an integer mesh (.3dl), line 1: the mesh's input bits"},
        {"0 512 256 768 1023\n", "an integer mesh (.3dl), line 1: the mesh points must be"},
        {Replaced(CommentedCube(kIdentityRows), "lutLength 5", "lutLength 4097"),
         "a commented cube (.cub), line 2: lutLength 4097 is out of range (at most 4096)"},
        {Replaced(CommentedCube(kIdentityRows), "5 5 5", "5 5 4"),
         "a commented cube (.cub), line 5: the three widths must be equal, at most 256"},
        {Replaced(CommentedCube(kIdentityRows), "iDims 3", "iDims 1"),
         "a commented cube (.cub), line 3: iDims must be 3"},
        {IntegerMesh("0 256 512 768 65536"),
         "an integer mesh (.3dl), line 1: the mesh points must be 4 to 256 whole numbers that "
         "never fall, below 65536"},
        {IntegerMesh(fmt::format("{}", fmt::join(std::vector<int>(257, 0), " "))),
         "an integer mesh (.3dl), line 1: the mesh points must be"},
        {"Lookup(in, Linear(0, 0@0, 1e300@1), Step(0, 0@0), Step(0, 0@0), Step(0, 0@0))",
         "a curve table, entry 1 holds a value that is not finite"},
        {Replaced(LookExport(), "\"5\"", "\"6\""), "a look file's LUT, a 6-point cube takes 5184 "
                                                   "hexadecimal digits, but its data holds 3000"},
        {Replaced(LookExport(), "\"5\"", "\"300\""),
         "a look file's LUT, the size 300 is out of range (2 to 256)"},
        {Replaced(LookExport(), "<size>\"5\"</size>", ""),
         "a look file's LUT, its data comes before"},
        {"<?xml ?><look><shaders></shaders></look>", "a look file's LUT, it holds no LUT inside"},
        {"<?xml ?><look><LUT><size>\"5\"</LUT></look>", "a look file's LUT, it is not well-formed"},
        {"LUT: 3 2048\n", "a LUT: table, line 1: the entries must be 1 to 1024"},
        // Longer than the older formats ever are, for the entries that its header claims.
        {"LUT: 3 65536\n" + Repeated("65535\n", 3 * 65536),
         "a LUT: table, line 1: the entries must be 1 to 1024"},
        {"LUT: 4 2\n", "a LUT: table, line 1: the channels must be 1 to 3"},
        {"# 8-bit\nLUT: 1 3\n0\n128\n256,5\n",
         "a LUT: table, line 5: \"256,5\" is not a whole number 0 to 65535"},
        {"LUT: 2 3\n0\n1\n2\n3\n", "a LUT: table of 2 channels of 3 entries, cut short"},
        {"GammaLog 1.7\nReferenceWhite 68,5\n",
         "film-log parameters, line 2: ReferenceWhite \"68,5\" cannot be used"},
        {"ReferenceWhite 2000\n", "film-log parameters, line 1: ReferenceWhite \"2000\""},
        {"GammaDisplay 0\n", "film-log parameters whose curve is not finite"},
        {"ReferenceBlack 400\nReferenceWhite 400\n",
         "film-log parameters whose curve is not finite"},
        {"no LUT at all", ""},
    };
    for (const auto& [file, why] : cases) {
        SCOPED_TRACE(file.substr(0, 60));
        CUl3DLUT lut;
        // Starts with text so that the last case can show it being cleared: bytes that look like
        // none of the layouts give an empty reason, not what the string held before.
        std::string said = "unchanged";
        EXPECT_FALSE(
            ParseLutFile(lut, file.data(), file.size(), false, ELutKind::Any, true, &said));
        EXPECT_EQ(lut.GetTable(), nullptr);
        // An empty substring would match whatever was said, so the empty reason needs the exact
        // comparison.
        if (why.empty())
            EXPECT_EQ(said, why);
        else
            EXPECT_THAT(said, testing::HasSubstr(why));
    }
}

TEST(LutReaders, ReadASixteenBitMeshAsFfmpegsLut3dDoes)
{
    // ffmpeg's lut3d reads a 17-point mesh whatever its points say, with 12-bit outputs.
    constexpr uint32_t kPoints = 17;
    std::string text;
    // Adding 8 rounds i * 65535 / 16 to the nearest whole number: point 1 is 4096 and point 16 is
    // 65535.
    for (uint32_t i = 0; i < kPoints; ++i)
        text += fmt::format("{}{}", i ? " " : "", (i * 65535 + 8) / 16);
    // The codes of the rows below fit 12 bits: red goes up to 3072 + 480 + 112 = 3664, green from
    // 4095 down to 319 and blue up to 4016. The 4095 in the first row is too large for 10 bits,
    // which tells the depth.
    text += "\n";
    for (uint32_t r = 0; r < kPoints; ++r)
        for (uint32_t g = 0; g < kPoints; ++g)
            for (uint32_t b = 0; b < kPoints; ++b)
                text += fmt::format("{} {} {}\n", 12 * r * r + 30 * g + 7 * b,
                                    4095 - 200 * g - 9 * r * b / 4, 40 * b * g / 4 + 90 * b + r);
    const CUl3DLUT lut = Parse(text);
    ASSERT_EQ(lut.GetSize(), kPoints);
    // The rounded points still count as even. With a shaper the comparison with ffmpeg would not
    // hold, as it ignores the points.
    EXPECT_EQ(lut.GetSubLut(), nullptr);
    ExpectLikeOpenColorIO(lut, text, "a.3dl");

    // One row of colours through ffmpeg, as planar float G, B, R.
    constexpr size_t kColours = 64;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(0, 1);
    std::vector<Rgb> colours(kColours);
    std::vector<float> planes(3 * kColours);
    for (size_t i = 0; i < kColours; ++i) {
        colours[i] = {value(random), value(random), value(random)};
        for (size_t p = 0; p < 3; ++p)
            planes[p * kColours + i] = colours[i][(p + 1) % 3];
    }
    const Testing::ScratchFolder folder;
    Testing::WriteFile(folder / "a.3dl", text);
    Testing::WriteFile(folder / "in.raw", std::string(reinterpret_cast<const char*>(planes.data()),
                                                      4 * planes.size()));
    // The colours form an image of 64 by 1 pixels. Trilinear has to be asked for, since lut3d
    // would otherwise interpolate between tetrahedron corners and differ from our sampling. The
    // final `-` sends the raw floats to standard output.
    const std::string out = Testing::ToolOutput(
        {"ffmpeg", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "gbrpf32le", "-s",
         fmt::format("{}x1", kColours), "-i", folder / "in.raw", "-vf",
         "lut3d=file=" + (folder / "a.3dl").string() + ":interp=trilinear", "-f", "rawvideo",
         "-pix_fmt", "gbrpf32le", "-"});
    // Must come before the copy, which takes its length from the output and would run past
    // `planes` if ffmpeg wrote more than it was given.
    ASSERT_EQ(out.size(), 4 * planes.size());
    std::memcpy(planes.data(), out.data(), out.size());
    for (size_t i = 0; i < kColours; ++i) {
        // ffmpeg takes 12-bit codes over 4096 where OpenColorIO and we take them over 4095.
        Rgb expected;
        // Undoes the plane order used above: plane 0 goes to index 1, green, and plane 2 to (2 +
        // 1) % 3 = 0, red. The code 4095 comes back from ffmpeg as 4095/4096, and the factor makes
        // it 1 again.
        for (size_t p = 0; p < 3; ++p)
            expected[(p + 1) % 3] = planes[p * kColours + i] * 4096 / 4095;
        EXPECT_THAT(Sampled(lut, colours[i]), IsNear(expected, 1e-4f)) << i;
    }
}

} // namespace
