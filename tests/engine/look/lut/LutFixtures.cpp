/*
 * Builds one 5-point cube from CubeCodes and writes it as binary records, packed 10-bit words,
 * hexadecimal inside XML and three text layouts, so that readers can be compared entry for entry.
 * FloatBytes and FloatRows hold it with red fastest, TenBitCube and IntegerMesh with blue fastest.
 * Patched and Replaced vary or damage the result, and Parse, Sampled and Entries take it through
 * the reader to plain floats.
 */
#include "tests/engine/look/lut/LutFixtures.h"

#include <fmt/ranges.h>

namespace LutFixtures {
namespace {

using Codes = std::array<uint32_t, 3>;

std::vector<Codes> CubeCodes(bool blueFastest)
{
    std::vector<Codes> rows;
    for (uint32_t i = 0; i < kCubeSize * kCubeSize * kCubeSize; ++i) {
        uint32_t r = i % kCubeSize, b = i / kCubeSize / kCubeSize;
        const uint32_t g = i / kCubeSize % kCubeSize;
        if (blueFastest)
            std::swap(r, b);
        // The mixed terms make a swap of axes or channels visible. The codes stay in 0..1023:
        // green is lowest at r = g = b = 4, with 1023 - 800 - 144 = 79.
        rows.push_back(
            {50 * r * r + 30 * g + 7 * b, 1023 - 200 * g - 9 * r * b, 40 * b * g + 90 * b + r});
    }
    return rows;
}

std::string FloatBytes()
{
    std::string bytes;
    for (const Codes& row : CubeCodes(false)) {
        const Rgb rgb{row[0] / 1023.f, row[1] / 1023.f, row[2] / 1023.f};
        bytes.append(reinterpret_cast<const char*>(rgb.data()), sizeof rgb);
    }
    return bytes;
}

std::string FloatRows()
{
    std::string text;
    // fmt prints the shortest text that reads back as the same float, so the text rows lose
    // nothing against the binary ones.
    for (const Codes& row : CubeCodes(false))
        text += fmt::format("{} {}\t{}\r\n", row[0] / 1023.f, row[1] / 1023.f, row[2] / 1023.f);
    return text;
}

} // namespace

std::string BinaryRecord(std::string_view magic)
{
    // Sixteen bytes: the magic, the size at 4, the dimensions at 8 and a cipher flag of 0 at 12.
    // Except for ULTX, six domain floats follow, so that the entries start at byte 40.
    std::string header = Patched(Patched(std::string(magic).append(12, 0), 4, kCubeSize), 8, 3);
    const float domain[] = {0, 0, 0, 1, 1, 1};
    if (magic != "ULTX")
        header.append(reinterpret_cast<const char*>(domain), sizeof domain);
    return header + FloatBytes();
}

std::string TenBitCube(bool bigEndian)
{
    constexpr uint32_t kDataOffset = 810;
    const auto ordered = [=](uint32_t word) { return bigEndian ? __builtin_bswap32(word) : word; };
    std::string bytes = std::string(bigEndian ? "3LUT" : "TUL3").append(kDataOffset - 4, 0);
    bytes = Patched(Patched(bytes, 4, ordered(kDataOffset)), 660, UINT32_MAX);
    // The size is a 16-bit exponent at byte 768: 2 stands for 2^2 + 1 = 5 points. Big-endian files
    // have its low byte second.
    bytes[bigEndian ? 769 : 768] = 2;
    for (const Codes& row : CubeCodes(true))
        bytes += Patched("....", 0, ordered(row[0] << 20 | row[1] << 10 | row[2]));
    return bytes;
}

std::string LookExport()
{
    std::string hex;
    size_t count = 0;
    for (const unsigned char byte : FloatBytes())
        hex += fmt::format("{}{:02X}", count++ % 32 ? "" : "\n      ", byte);
    // The LUT element inside `shaders` is a decoy: the reader must take the one directly under
    // `look`.
    return "<?xml version=\"1.0\" ?>\n<look>\n  <shaders>\n    "
           "<shader><LUT>\"a.cube\"</LUT></shader>\n"
           "  </shaders>\n  <LUT>\n    <size>\"5\"</size>\n    <data>\"" +
           hex + "\"\n    </data>\n  </LUT>\n</look>\n";
}

std::string KeywordCube(std::string_view domainLines)
{
    return fmt::format("# made up\nTITLE \"Test\"\n\nLUT_3D_SIZE 5\n{}{}", domainLines,
                       FloatRows());
}

std::string CommentedCube(std::string_view inputRows)
{
    return fmt::format("# Truelight Cube v2.0\n# lutLength 5\n# iDims 3\n# oDims 3\n# width 5 5 5\n"
                       "#\n\n# InputLUT\n{}\n# Cube\n{}# end\n",
                       inputRows, FloatRows());
}

std::string IntegerMesh(std::string_view header, uint32_t white)
{
    std::string text = std::string(header) + "\n";
    for (Codes row : CubeCodes(true)) {
        // Adding 511 rounds to the nearest code. With `white` at 1023 the codes come out
        // unchanged.
        for (uint32_t& code : row)
            code = (code * white + 511) / 1023;
        text += fmt::format("{}\n", fmt::join(row, " "));
    }
    return text;
}

std::string Patched(std::string bytes, size_t offset, uint32_t word)
{
    return bytes.replace(offset, sizeof word, reinterpret_cast<const char*>(&word), sizeof word);
}

std::string Replaced(std::string text, std::string_view from, std::string_view to)
{
    // If `from` is missing, find gives npos and replace throws, so a fixture that no longer
    // matches cannot pass unnoticed.
    return text.replace(text.find(from), from.size(), to);
}

CUl3DLUT Parse(std::string_view bytes, bool upsample, ELutKind kind)
{
    // A block of the exact size lets the address sanitizer see any read past the end.
    const std::vector<char> exact(bytes.begin(), bytes.end());
    CUl3DLUT lut;
    const bool parsed = ParseLutFile(lut, exact.data(), exact.size(), upsample, kind);
    // Success and a non-empty LUT must go together, which is checked on every call.
    EXPECT_EQ(parsed, lut.GetSize() != 0);
    return lut;
}

Rgb Sampled(const CUl3DLUT& lut, Rgb input)
{
    lut.SampleChain(input.data());
    return input;
}

std::vector<float> Entries(const CUl3DLUT& lut)
{
    return {lut.GetTable(), lut.GetTable() + lut.GetEntryCount() * CUl3DLUT::kChannels};
}

} // namespace LutFixtures
