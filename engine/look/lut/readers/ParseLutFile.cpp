#include "engine/look/lut/readers/ParseLutFile.h"

#include "engine/look/lut/readers/LutLayouts.h"
#include "engine/look/lut/transformation/CUlColorTransformation.h"
#include "engine/settings/global/CUlGlobalSettings.h"

#include <new>

namespace Kestrine {
namespace {

using namespace LutLayouts;

struct Layout
{
    Outcome (*read)(CUl3DLUT&, std::string_view, const Options&);
    /// A text ends at the first NUL.
    bool isText;
    bool heedsKind = true;
};

/// The first that does not answer OtherLayout decides.
constexpr Layout kLayouts[] = {
    {ReadBinaryRecord, false}, {ReadTenBitCube, false},   {ReadLookXml, true, false},
    {ReadKeywordCube, true},   {ReadCommentedCube, true}, {ReadIntegerMesh, true},
};

bool ReadAnyLayout(CUl3DLUT& lut, std::string_view bytes, const Options& options,
                   bool allowTransformation)
{
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    for (const Layout& layout : kLayouts) {
        const Outcome outcome = layout.read(lut, layout.isText ? text : bytes, options);
        if (outcome != Outcome::OtherLayout)
            return outcome == Outcome::Read && (!layout.heedsKind || IsOfKind(lut, options.kind));
        lut.Clear();
    }
    return allowTransformation && options.kind != ELutKind::Only3D &&
           ParseColorTransformation(lut, text);
}

} // namespace

bool LutLayouts::ParseColorTransformation(CUl3DLUT& lut, std::string_view text)
{
    constexpr uint32_t kSize = 1024;
    CUlColorTransformation transformation;
    std::vector<float> triples(3 * kSize);
    return transformation.Load(text, nullptr, false, true) &&
           transformation.Sample(triples.data(), kSize) && lut.Resize(kSize, false) &&
           lut.SetEntries(triples.data());
}

bool ParseLutFile(CUl3DLUT& lut, const void* data, size_t size, bool upsample, ELutKind kind,
                  bool allowTransformation)
{
    lut.Clear();
    try {
        CUl3DLUT parsed;
        if (!ReadAnyLayout(parsed, {static_cast<const char*>(data), size},
                           {ShouldUpsampleLuts(upsample), kind}, allowTransformation))
            return false;
        lut = std::move(parsed);
        return true;
    } catch (const std::bad_alloc&) {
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
