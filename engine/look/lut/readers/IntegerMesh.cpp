// The ".3dl" family: a size, given by a keyword or by a line of mesh points, and then rows of three
// integers with blue varying fastest.
#include "engine/foundation/text/TextScanner.h"
#include "engine/look/lut/readers/LutLayouts.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

namespace Kestrine::LutLayouts {
namespace {

// One more than a row of the table has, so a row is not mistaken for a mesh.
constexpr size_t kMinMeshPoints = 4;
/// Meshes run to 1023 (10-bit input), 4095 or 65535 (16-bit).
constexpr uint32_t kMaxMeshCodes = CUl3DLUT::kMaxSize1D;
// Seven bits give 129 points; eight would give 257, one more than a cube may have.
constexpr uint32_t kMaxInputBits = 7;
constexpr uint32_t kMaxOutputBits = 32;
// A dark table whose largest value is 200 is thus still read as 10-bit and not as 8-bit.
constexpr uint32_t kMinGuessedBits = 10;
constexpr std::string_view kBadMesh =
    "the mesh points must be 4 to 256 whole numbers that never fall, below 65536";

/// Empty unless the whole line is unsigned integers that never fall. It stops one point beyond the
/// largest mesh, so that a long line costs no memory.
std::vector<uint32_t> ReadRisingIntegers(std::string_view line)
{
    std::vector<uint32_t> points;
    LineScanner words(line);
    // The "<=" lets one point too many in, which is how ParseMeshPoints can tell a mesh that is
    // too long.
    for (std::string_view word; points.size() <= CUl3DLUT::kMaxSize3D && words.Read(word);) {
        uint32_t point = 0;
        LineScanner number(word);
        // The word must be a number to its end, so "1.5" or "12a" empties the whole list,
        // including the points already read.
        if (!number.Read(point) || !number.AtEnd() || (!points.empty() && point < points.back()))
            return {};
        points.push_back(point);
    }
    return points;
}

/// Points above the even spacing don't count: "0 64 ... 960 1023" is how even meshes are written.
bool AreUneven(std::span<const uint32_t> points, uint32_t codeCount)
{
    // Needs at least two points. With 17 points and 1024 codes the spacing is 1023 / 16 = 63.9375.
    const double spacing = (codeCount - 1.0) / static_cast<double>(points.size() - 1);
    for (size_t i = 0; i < points.size(); ++i) {
        // Falling short by up to one code is allowed, which covers points rounded down: 63 passes
        // where 63.9375 is due, but 32 doesn't.
        if (static_cast<double>(i) * spacing - points[i] > 1.0)
            return true;
    }
    return false;
}

/// Maps each input code to its place among the points: 0 at the first and 1 at the last.
bool MakeShaper(CUl3DLUT& shaper, std::span<const uint32_t> points, uint32_t codeCount)
{
    if (!shaper.Resize(codeCount, false))
        return false;
    const auto segments = static_cast<double>(points.size() - 1);
    float* entry = shaper.EditTable();
    for (uint32_t code = 0; code < codeCount; ++code, entry += CUl3DLUT::kChannels) {
        // Finds the first point above the code, which relies on the points being in order. With
        // points 0, 100, 300 and 1023, code 200 lies between 100 and 300: its place is 1 + 100 /
        // 200 = 1.5 of 3 segments, so the entry is 0.5.
        const auto next = std::ranges::upper_bound(points, code);
        // Codes at or past the last point get 1, and those before the first point get 0.
        double place = next == points.end() ? segments : 0.0;
        // The point before is at most the code and the next one is above it, so the divisor isn't
        // zero even where points repeat.
        if (next != points.begin() && next != points.end())
            place = static_cast<double>(next - 1 - points.begin()) +
                    static_cast<double>(code - next[-1]) / (next[0] - next[-1]);
        std::fill_n(entry, 3, static_cast<float>(place / segments));
        entry[3] = 1.0f;
    }
    return true;
}

// Works in two phases, told apart by mSize: while it is 0, lines are searched for a size, and
// after that they are rows or a mesh line. Each handler returns a verdict, and the first one that
// isn't kGoOn settles the whole text.
class IntegerMeshReader
{
public:
    IntegerMeshReader(CUl3DLUT& lut, std::string_view text, const Options& options)
        : mLut(lut), mText(text), mOptions(options)
    {}

    Outcome Read()
    {
        LineReader lines(mText);
        while (const std::optional<std::string_view> line = lines.Next()) {
            mLine = *line;
            Verdict verdict;
            // Comments count only until a size is known; later ones are skipped.
            if (line->starts_with('#'))
                verdict = mSize == 0 ? ReadComment(TrimmedView(line->substr(1))) : kGoOn;
            else
                verdict = mSize == 0 ? ReadHeaderLine(*line) : ReadDataLine(*line);
            // Rows beyond the count are those of a larger cube, whose size is wrong.
            if (const size_t more = verdict == Outcome::Read ? CountRows(lines.Rest()) : 0)
                return Refuse(mOptions, fmt::format("the mesh gives {} rows, but the file holds {}",
                                                    mEntriesRead, mEntriesRead + more));
            if (verdict)
                return *verdict;
        }
        // The text ended without giving a size, so nothing showed that it belongs to this family.
        if (mSize == 0)
            return Outcome::OtherLayout;
        return Refuse(mOptions,
                      fmt::format("a {}-point cube has {} rows, but the file holds {}", mSize,
                                  CUl3DLUT::CountEntries(mSize, true), mEntriesRead));
    }

private:
    /// What a line means for the whole text.
    using Verdict = std::optional<Outcome>;
    static constexpr Verdict kGoOn = std::nullopt;

    static Verdict Require(bool condition, Outcome otherwise)
    {
        return condition ? kGoOn : otherwise;
    }

    /// Refuses the file at the present line unless `condition` holds.
    Verdict Require(bool condition, std::string_view why = "it cannot be read")
    {
        return condition ? kGoOn : Refuse(mOptions, mText, mLine, why);
    }

    // Stores the size even if it is out of range; callers put this call last in their condition
    // and end the read when it fails.
    bool SetShape(uint32_t size, uint32_t outputBits)
    {
        mSize = size;
        mOutputBits = outputBits;
        return CUl3DLUT::IsValidSize(size, true);
    }

    Verdict ReadComment(std::string_view comment)
    {
        // These comments give a size but no depth, so 10 bits are taken and white is 1023.
        constexpr uint32_t kOutputBits = 10;
        std::array<uint32_t, 3> sizes;
        uint32_t cells = 0;
        if (LineScanner scanner(comment); scanner.Expect("LUT_SIZE") && scanner.Expect(":") &&
                                          scanner.ReadSome(sizes) == sizes.size())
            return Require(sizes[0] == sizes[1] && sizes[0] == sizes[2] &&
                               SetShape(sizes[0], kOutputBits),
                           "the three sizes must be equal, 2 to 256");
        // Counts the cells between points, so "entries = 32" makes a 33-point cube.
        if (LineScanner scanner(comment);
            scanner.Expect("entries") && scanner.Expect("=") && scanner.Read(cells))
            return Require(CUl3DLUT::IsPowerOfTwo(cells) && SetShape(cells + 1, kOutputBits),
                           "the entries must be a power of two, 1 to 128");
        // A mesh line may stand in a comment. Text that merely starts with a digit is passed over,
        // but a list of numbers that makes no proper mesh is refused.
        if (!comment.empty() && IsAsciiDigit(comment.front()))
            return Require(ParseMeshPoints(comment, false), kBadMesh);
        return kGoOn;
    }

    Verdict ReadHeaderLine(std::string_view line)
    {
        std::string_view rest;
        uint32_t inputBits = 0;
        uint32_t outputBits = 0;
        // This line gives no size, so mSize stays 0 and the next line is read as a header too.
        if (LineScanner scanner(line); scanner.Expect("3DME") && scanner.Read(rest))
            return Require(rest == "SH" || rest == "SHHW", Outcome::OtherLayout);
        // "Mesh 5 12" means 2^5 + 1 = 33 points and 12-bit output. The input bits are checked
        // before the shift that uses them.
        if (LineScanner scanner(line);
            scanner.Expect("Mesh") && scanner.Read(inputBits) && scanner.Read(outputBits))
            return Require(inputBits <= kMaxInputBits && outputBits > 0 &&
                               outputBits <= kMaxOutputBits &&
                               SetShape((1u << inputBits) + 1, outputBits),
                           "the mesh's input bits must be 0 to 7 and its output bits 1 to 32");
        // Four or more numbers can begin no other format.
        if (ReadRisingIntegers(line).size() >= kMinMeshPoints)
            return Require(ParseMeshPoints(line, true), kBadMesh);
        return Outcome::OtherLayout;
    }

    Verdict ReadDataLine(std::string_view line)
    {
        // Has a fourth place so that a line with more than three numbers is seen not to be a row.
        std::array<uint32_t, 4> values;
        if (LineScanner(line).ReadSome(values) != 3) {
            // Before the first row a mesh line may still follow the header and replace the size.
            // Once rows have begun or a shaper exists, such a line is an error.
            if (mEntriesRead > 0 || mShaper.GetTable())
                return Require(
                    false, fmt::format("\"{}\" is not three whole numbers", line.substr(0, 40)));
            return Require(ParseMeshPoints(line, true), Outcome::OtherLayout);
        }
        // The table is made at the first row, because until then a mesh line can change the size.
        if (mEntriesRead == 0 && !ResizeForRows(mLut, mSize, true, mText))
            return Require(false, fmt::format("a {}-point cube has {} rows, more than the file can "
                                              "hold",
                                              mSize, CUl3DLUT::CountEntries(mSize, true)));

        float* entry = BlueFastestEntry(mLut.EditTable(), mSize, mEntriesRead);
        for (size_t c = 0; c < 3; ++c) {
            // Stored unscaled, since the depth may have to be guessed from the largest value,
            // which is known only after the last row.
            entry[c] = static_cast<float>(values[c]);
            mLargestValue = std::max(mLargestValue, values[c]);
        }
        entry[3] = 1.0f;
        // The last row finishes the LUT at once; Read then looks for surplus rows.
        return ++mEntriesRead < mLut.GetEntryCount() ? kGoOn : OutcomeOf(Finish());
    }

    /// Unless `strict`, a line that is no list of points is passed over.
    bool ParseMeshPoints(std::string_view line, bool strict)
    {
        const std::vector<uint32_t> points = ReadRisingIntegers(line);
        if (points.empty())
            return !strict;
        if (points.size() < kMinMeshPoints || points.size() > CUl3DLUT::kMaxSize3D ||
            points.back() >= kMaxMeshCodes)
            return false;
        // The number of points is the cube's size. The output depth is left as it was, so with no
        // "Mesh" line it is guessed in Finish.
        mSize = static_cast<uint32_t>(points.size());
        // Rounds the last point up to a power of two: 1023 and 1024 both give 1024 codes.
        const uint32_t codeCount = std::bit_ceil(std::max(points.back(), 1u));
        // An even mesh needs no shaper, so one is made only for uneven points; false then means
        // that its table could not be allocated.
        return !AreUneven(points, codeCount) || MakeShaper(mShaper, points, codeCount);
    }

    bool Finish()
    {
        // A depth of one bit counts as none given, which leaves it to the largest value.
        const uint32_t bits =
            mOutputBits > 1 ? mOutputBits
                            : std::max<uint32_t>(std::bit_width(mLargestValue), kMinGuessedBits);
        // The shift is done in 64 bits because a depth may be 32. A depth of 12 gives 4095; with
        // no depth, a largest value of 4000 also gives 12 bits, and 700 gives the minimum of 10.
        const auto white = static_cast<float>((uint64_t{1} << bits) - 1);
        float* entry = mLut.EditTable();
        for (uint32_t i = 0; i < mLut.GetEntryCount(); ++i, entry += CUl3DLUT::kChannels) {
            for (size_t c = 0; c < 3; ++c)
                entry[c] /= white;
        }
        if (mOptions.upsample && !mLut.UpsampleToPowerOfTwo(kMaxUpsampledTextCube))
            return false;
        // The shaper isn't upsampled, as its number of codes is already a power of two.
        if (mShaper.GetTable())
            AttachShaper(mLut, std::move(mShaper));
        return true;
    }

    CUl3DLUT& mLut;
    CUl3DLUT mShaper;
    std::string_view mText;
    // The line being read, a view into mText, from which a refusal takes the line it names.
    std::string_view mLine;
    Options mOptions;
    uint32_t mSize = 0;
    // Stays 0 when only mesh points gave the size.
    uint32_t mOutputBits = 0;
    uint32_t mEntriesRead = 0;
    uint32_t mLargestValue = 0;
};

} // namespace

Outcome ReadIntegerMesh(CUl3DLUT& lut, std::string_view text, const Options& options)
{
    return IntegerMeshReader(lut, text, options).Read();
}

} // namespace Kestrine::LutLayouts
