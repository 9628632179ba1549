// The exports of a look that need it rendered: the LUT baked into a ".look" file, and ".cube" text.
#include "engine/cpu/engine/CUlCPUCompositingEngine.h"
#include "engine/look/grading/CGrading.h"
#include "engine/look/grading/model/CUlGradingAnimation.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "engine/mask/model/CUlShadingMask.h"

namespace Kestrine {
namespace {

/// Red varying fastest; empty when the render fails.
std::vector<float> BakeLattice(const CUlGradingParamStorage& grading, uint32_t size,
                               const std::vector<const CUl3DLUT*>& luts = {})
{
    std::vector<float> table(size_t(size) * size * size * 3);
    CUlCPUCompositingEngine engine;
    if (!engine.RenderLUT(grading, true, size, table, 0, {}, luts))
        table.clear();
    return table;
}

} // namespace

void CUlGradingParamStorage::WriteLookExport(CUlString& out, CUlShadingMask* mask, uint32_t lutSize)
{
    // The mask goes on first, so that the bake sees the layers as they are written.
    if (mask && !mask->IsEmpty() && GetShaderCount() > 0) {
        mask->MakeDataUnique();
        EditShader(GetSelectedLayer())->SetShadingMask(mask);
    }
    const std::vector<float> table =
        lutSize > 0 ? BakeLattice(*this, lutSize) : std::vector<float>{};
    WriteLookExport(out, nullptr, SBakedLut{table.empty() ? 0 : lutSize, table});
}

CUlString CGrading::MakeCubeText(uint32_t size, double time) const
{
    if (!mGrading)
        return {};
    mGrading->EvaluateAt(time);
    std::vector<const CUl3DLUT*> luts;
    for (const CUl3DLUT* lut : GetLuts())
        luts.push_back(lut);
    const CUlGradingParamStorage* key = mGrading->GetCurrentKey();
    const std::vector<float> table = key ? BakeLattice(*key, size, luts) : std::vector<float>{};
    if (table.empty())
        return {};
    std::string text = fmt::format("LUT_3D_SIZE {}\r\n", size);
    for (size_t i = 0; i < table.size(); i += 3)
        text += fmt::format("{:.6f} {:.6f} {:.6f}\r\n", table[i], table[i + 1], table[i + 2]);
    return text;
}

} // namespace Kestrine
