// The cube text whose keywords stand in comment lines: a cube, an input LUT, or both.
#include "engine/foundation/text/TextScanner.h"
#include "engine/look/lut/readers/LutLayouts.h"

#include <fmt/format.h>

#include <cmath>

namespace Kestrine::LutLayouts {
namespace {

constexpr uint32_t kDimensions = 3;
constexpr float kRowTolerance = 1e-5f;

// Needs at least two entries, because the step is 1 / (size - 1): in a table of 5, entry 1 must be
// 0.25 in all three colours.
bool IsIdentity(const CUl3DLUT& curves)
{
    const float* entry = curves.GetTable();
    for (uint32_t i = 0; i < curves.GetSize(); ++i, entry += CUl3DLUT::kChannels) {
        const float input = static_cast<float>(i) / static_cast<float>(curves.GetSize() - 1);
        for (size_t c = 0; c < kDimensions; ++c) {
            // Written as a negated "within", so that a NaN counts as a difference.
            if (!(std::abs(entry[c] - input) <= kRowTolerance))
                return false;
        }
    }
    return true;
}

/// Some programs write the input LUT in cube entries, 0 to width - 1, and others in 0 to 1.
void NormaliseShaper(CUl3DLUT& shaper, uint32_t width)
{
    const auto lastIndex = static_cast<float>(width - 1);
    const std::span values(shaper.EditTable(), shaper.GetSize() * CUl3DLUT::kChannels);
    // Only a largest value at the last index marks the cube-entry scale. For a 33-point cube, 32 /
    // 32 - 1 is 0 and the values are divided, while a largest value of 1 gives 1 / 32 - 1 and they
    // stay.
    if (!(std::abs(std::ranges::max(values) / lastIndex - 1.0f) <= kRowTolerance))
        return;
    for (size_t i = 0; i < values.size(); ++i) {
        // The fourth channel is no colour and keeps its 1.
        if (i % CUl3DLUT::kChannels < kDimensions)
            values[i] /= lastIndex;
    }
}

// Goes through the lines once. Keywords set the sizes, and the "InputLUT" and "Cube" keywords make
// ReadRows take the lines after them as a table, so a size must stand before the table it belongs
// to.
class CommentedCubeReader
{
public:
    CommentedCubeReader(CUl3DLUT& lut, std::string_view text, const Options& options)
        : mLut(lut), mText(text), mLines(text), mOptions(options)
    {}

    Outcome Read()
    {
        Step step = Step::Continue;
        while (step == Step::Continue) {
            const std::optional<std::string_view> line = mLines.Next();
            // The rows are consumed by ReadRows, so a line met here without '#' is out of place:
            // it fails the file after the header, and before the header it ends the search.
            if (line && line->starts_with('#'))
                step = ReadKeyword(TrimmedView(line->substr(1)));
            else
                step = line && mHeaderSeen ? Step::Fail : Step::Finish;
        }
        if (step == Step::Finish && mLut.GetTable())
            return OutcomeOf(Finish());
        // Without the header, a table that is absent or short of rows only means that this is
        // another layout. Step::Fail skips this test and so ends the attempt even then.
        if (step != Step::Fail && !mHeaderSeen)
            return Outcome::OtherLayout;
        return mWhy.empty() ? Outcome::Failed : Refuse(mOptions, std::move(mWhy));
    }

private:
    enum class Step
    {
        Continue,
        Finish,
        // The rows ended early or are no rows; unlike Fail, this still lets a text without the
        // header go to other layouts.
        NoData,
        Fail
    };

    static Step Require(bool condition) { return condition ? Step::Continue : Step::Fail; }

    Step ReadKeyword(std::string_view line)
    {
        // Scans the line anew for each keyword. A keyword with too few numbers doesn't match, so
        // "width 33" is passed over like an ordinary comment.
        const auto numbersAfter = [line](std::string_view keyword, std::span<uint32_t> numbers) {
            LineScanner scanner(line);
            return scanner.Expect(keyword) && scanner.ReadSome(numbers) == numbers.size();
        };
        std::array<uint32_t, 1> number;
        std::array<uint32_t, kDimensions> widths;
        float version = 0;

        if (LineScanner header(line); header.Expect("Truelight") && header.Expect("Cube") &&
                                      header.Expect("v") && header.Read(version))
            mHeaderSeen = true;
        else if (numbersAfter("iDims", number))
            return Require(number[0] == kDimensions);
        else if (numbersAfter("oDims", number))
            return Require(number[0] == kDimensions && mOptions.kind != ELutKind::Only1D);
        else if (numbersAfter("lutLength", number)) {
            // While this is 0, an "InputLUT" line is passed over.
            mLutLength = number[0];
            return Require(mLutLength <= kMaxShaperSize);
        } else if (numbersAfter("width", widths)) {
            // Decides where an input LUT goes: after a width it is the shaper of a cube to come,
            // and without one it is the whole result and is read into mLut.
            mWidth = widths[0];
            return Require(widths[1] == mWidth && widths[2] == mWidth &&
                           mWidth <= CUl3DLUT::kMaxSize3D);
        } else if (EqualIgnoringCase(line, "InputLUT") && mLutLength != 0)
            return ReadRows(mWidth != 0 ? mShaper : mLut, mLutLength, false);
        else if (EqualIgnoringCase(line, "Cube"))
            return mWidth != 0 ? ReadRows(mLut, mWidth, true) : Step::Finish;
        else if (EqualIgnoringCase(line, "End"))
            return Step::Finish;
        return Step::Continue;
    }

    Step ReadRows(CUl3DLUT& target, uint32_t size, bool is3D)
    {
        const size_t rows = CUl3DLUT::CountEntries(size, is3D);
        // Set in advance for the case that the lines run out; cleared once all rows are in.
        mWhy = fmt::format("{} rows are wanted, but the file holds fewer", rows);
        if (!CUl3DLUT::IsValidSize(size, is3D)) {
            mWhy = SizeOutOfRange(size, is3D);
            return Step::Fail;
        }
        // The remaining text is passed along because it limits how many rows there can be; on
        // failure the message above stands.
        if (!ResizeForRows(target, size, is3D, mLines.Rest()))
            return Step::NoData;
        float* entry = target.EditTable();
        for (uint32_t left = target.GetEntryCount(); left > 0;
             --left, entry += CUl3DLUT::kChannels) {
            // The end of the file becomes an empty line, which fails as a row but keeps the
            // message about too few rows.
            const std::string_view line = mLines.Next().value_or("");
            if (!LineScanner(line).ReadTriple(entry)) {
                if (!line.empty())
                    mWhy = fmt::format("line {}: {}", LineNumber(mText, line), NotARow(line));
                return Step::NoData;
            }
            if (!(std::isfinite(entry[0]) && std::isfinite(entry[1]) && std::isfinite(entry[2]))) {
                mWhy = fmt::format("line {}: a value is not finite", LineNumber(mText, line));
                return Step::Fail;
            }
            entry[3] = 1.0f;
        }
        mWhy.clear();
        return Step::Continue;
    }

    bool Finish()
    {
        if (mShaper.GetTable()) {
            // Must come before the identity test, which expects 0 to 1, and before upsampling,
            // which can change the cube's size that the scale is taken from.
            NormaliseShaper(mShaper, mLut.GetSize());
            // A shaper that changes nothing is dropped, so that the LUT doesn't carry a needless
            // second table.
            if (IsIdentity(mShaper))
                mShaper.Clear();
        }
        if (mOptions.upsample && !(mLut.UpsampleToPowerOfTwo(kMaxUpsampledTextCube) &&
                                   mShaper.UpsampleToPowerOfTwo(kMaxShaperSize)))
            return false;
        // Attached last, since until here the cube and the shaper are resized separately, each to
        // its own limit.
        if (mShaper.GetTable())
            AttachShaper(mLut, std::move(mShaper));
        return true;
    }

    CUl3DLUT& mLut;
    CUl3DLUT mShaper;
    // Kept whole so that a message can work out a line's number.
    std::string_view mText;
    LineReader mLines;
    /// Why the file is refused, when it is.
    std::string mWhy;
    Options mOptions;
    bool mHeaderSeen = false;
    uint32_t mLutLength = 0;
    uint32_t mWidth = 0;
};

} // namespace

Outcome ReadCommentedCube(CUl3DLUT& lut, std::string_view text, const Options& options)
{
    return CommentedCubeReader(lut, text, options).Read();
}

} // namespace Kestrine::LutLayouts
