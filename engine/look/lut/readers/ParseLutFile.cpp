#include "engine/look/lut/readers/ParseLutFile.h"

#include "engine/look/lut/readers/LutLayouts.h"
#include "engine/look/lut/transformation/CUlColorTransformation.h"
#include "engine/look/lut/transformation/CurveFormats.h"
#include "engine/settings/global/CUlGlobalSettings.h"
#include "platform/core/AllocationFailures.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace Kestrine {
namespace {

using namespace LutLayouts;

struct Layout
{
    Outcome (*read)(CUl3DLUT&, std::string_view, const Options&);
    /// For messages.
    const char* name;
    /// A text ends at the first NUL.
    bool isText;
    bool heedsKind = true;
};

/// The older formats hold a few thousand numbers or a short program: a larger text is none of
/// them, and compiling it as a script would cost time and memory.
constexpr size_t kMaxTransformationText = 1 << 20;

/// The first that does not answer OtherLayout decides.
constexpr Layout kLayouts[] = {
    {ReadBinaryRecord, "a binary LUT record", false},
    {ReadTenBitCube, "a binary 10-bit cube", false},
    {ReadLookXml, "a look file's LUT", true, false},
    {ReadKeywordCube, "a .cube LUT", true},
    {ReadCommentedCube, "a commented cube (.cub)", true},
    {ReadIntegerMesh, "an integer mesh (.3dl)", true},
};

/// A value that is not finite would reach the picture as NaN.
bool IsSound(const CUl3DLUT& lut, const Options& options)
{
    const std::optional<size_t> entry = FindNonFinite(lut);
    if (entry)
        Refuse(options, fmt::format("entry {} holds a value that is not finite", *entry));
    return !entry;
}

bool ReadAnyLayout(CUl3DLUT& lut, std::string_view bytes, const Options& options,
                   bool allowTransformation)
{
    const std::string_view text = WithoutByteOrderMark(bytes.substr(0, bytes.find('\0')));
    for (const Layout& layout : kLayouts) {
        const Outcome outcome = layout.read(lut, layout.isText ? text : bytes, options);
        if (outcome == Outcome::OtherLayout) {
            lut.Clear();
            continue;
        }
        const bool read = outcome == Outcome::Read && IsSound(lut, options);
        const bool ofKind = !layout.heedsKind || IsOfKind(lut, options.kind);
        if (options.why) {
            if (read && !ofKind)
                *options.why = lut.Is3D() ? "a cube where a 1D table is wanted"
                                          : "a 1D table where a cube is wanted";
            if (options.why->empty())
                *options.why = "it cannot be read";
            *options.why = fmt::format("{}, {}", layout.name, *options.why);
        }
        return read && ofKind;
    }
    // Not one of the older formats either, which would only read it wrongly.
    if (const std::optional<std::string_view> foreign = RecogniseForeignFormat(text)) {
        SayWhy(options.why, fmt::format("{}, which is not read", *foreign));
        return false;
    }
    if (!allowTransformation || options.kind == ELutKind::Only3D)
        return false;
    if (!ParseColorTransformation(lut, text)) {
        // Of the older formats, film-log parameters and the LUT: table say why they are refused.
        // The table's header is read whatever the length: its entries are what make it long.
        if (options.why && text.size() <= kMaxTransformationText)
            CurveFormats::ReadParameterFile(text, options.why);
        if (options.why && options.why->empty())
            CurveFormats::ReadLutTable(text, options.why);
        return false;
    }
    if (IsSound(lut, options))
        return true;
    if (options.why)
        *options.why = "a curve table, " + *options.why;
    return false;
}

} // namespace

bool LutLayouts::ParseColorTransformation(CUl3DLUT& lut, std::string_view text)
{
    if (text.size() > kMaxTransformationText)
        return false;
    constexpr uint32_t kSize = 1024;
    CUlColorTransformation transformation;
    std::vector<float> triples(3 * kSize);
    return transformation.Load(text, nullptr, false, true) &&
           transformation.Sample(triples.data(), kSize) && lut.Resize(kSize, false) &&
           lut.SetEntries(triples.data());
}

bool ParseLutFile(CUl3DLUT& lut, const void* data, size_t size, bool upsample, ELutKind kind,
                  bool allowTransformation, std::string* why)
{
    lut.Clear();
    if (why)
        why->clear();
    try {
        CUl3DLUT parsed;
        if (!ReadAnyLayout(parsed, {static_cast<const char*>(data), size},
                           {ShouldUpsampleLuts(upsample), kind, why}, allowTransformation))
            return false;
        lut = std::move(parsed);
        if (why)
            why->clear();
        return true;
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        if (why)
            *why = "there is not enough memory to read it";
        return false;
    }
}

bool ShouldUpsampleLuts(bool upsample)
{
    return CUlGlobalSettings::Instance().GetUserSettings().GetOrCreateBool(
               "ColorTransforms.AlwaysUpsampleToPoT", false) ||
           upsample;
}

bool IsOfKind(const CUl3DLUT& lut, ELutKind kind)
{
    return kind != (lut.Is3D() ? ELutKind::Only1D : ELutKind::Only3D);
}

} // namespace Kestrine
