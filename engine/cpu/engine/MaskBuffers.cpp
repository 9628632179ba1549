// The coverage planes of the layers' masks, kept between renders while a mask stays still, and the
// sampling of a look into a lattice.
#include "engine/cpu/engine/CUlCPULayer.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/look/program/CUlSimpleCompDataProvider.h"
#include "engine/mask/model/CUlShadingMask.h"
#include "platform/core/AllocationFailures.h"

namespace Kestrine {

using Engine = CUlCPUCompositingEngine;

// The plane holds one float per pixel, row after row. The pointer belongs to the cache entry, so
// it ends when the entry is erased: by a call with another size, by DropMaskBuffers or by the
// sweep that ends the render.
const float* Engine::GetMaskBuffer(COperator::CLayer& layer, uint32_t width, uint32_t height)
{
    const CUlShaderParamStorage* shader = layer.mDefinition.shader;
    CUlShadingMask* mask = shader ? shader->GetShadingMask() : nullptr;
    if (!mask || width == 0 || height == 0)
        return nullptr;
    // The name is kept on the layer as well, because DropMaskBuffers finds the plane through it
    // later. Masks with the same internal name share one plane.
    const std::string& name = layer.mMaskName = std::string(mask->GetInternalName().View());
    if (const auto cached = mMaskBuffers.find(name); cached != mMaskBuffers.end()) {
        if (cached->second.width == width && cached->second.height == height) {
            cached->second.used = true;
            return cached->second.coverage.data();
        }
        // The name alone is the key, so a plane of another size has to go before the new one takes
        // its place.
        mMaskBuffers.erase(cached);
    }
    // Filled before it enters the map, so that a failed allocation leaves no entry behind.
    CMaskBuffer buffer{true, width, height, {}};
    try {
        buffer.coverage.assign(size_t(width) * height, 0.0f);
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return nullptr;
    }
    CMaskBuffer& plane = mMaskBuffers[name] = std::move(buffer);

    // One mutex serves the masks together; it is held from the preparation through the last row.
    const std::lock_guard lock(CUlShadingMask::GetDrawingMutex());
    const double renderWidth = mRenderSize[0], renderHeight = mRenderSize[1];
    mask->PrepareRasterization({0, 0, int32_t(mRenderSize[0]), int32_t(mRenderSize[1])}, false);
    double sx = 1, sy = 1, ox = 0, oy = 0;
    // Pixels are scaled to the mask's own size: a mask 1920 wide in a render 960 wide gives sx =
    // 2. A size near zero would squeeze the samples into one point, so it falls through to the
    // next case.
    if (mask->GetShape() != EMaskShape::Parametric && std::fabs(mask->mWidth) >= 1e-9 &&
        std::fabs(mask->mHeight) >= 1e-9) {
        sx = mask->mWidth / renderWidth;
        sy = mask->mHeight / renderHeight;
    } else if (!(mInputSize[0] == 0 && mInputSize[1] == 0) && mInputSize != mRenderSize) {
        // Spreads the centred input area over the whole render size. With a render width of 1000
        // and an input width of 800, sx is 1.25 and ox is -125, so x = 100 maps to 0 and x = 900
        // to 1000.
        const double inputWidth = mInputSize[0], inputHeight = mInputSize[1];
        sx = renderWidth / inputWidth;
        sy = renderHeight / inputHeight;
        ox = -0.5 * (renderWidth - inputWidth) * sx;
        oy = -0.5 * (renderHeight - inputHeight) * sy;
    }
    // An aborted plane is half drawn. With its mark cleared, the sweep removes it before another
    // render can find it in the cache.
    for (uint32_t y = 0; y < height; ++y) {
        if (mAbort.load()) {
            plane.used = false;
            break;
        }
        mask->RasterizeRow((y + kMaskSampleY) * sy + oy, kMaskSampleX * sx + ox,
                           (width + kMaskSampleX) * sx + ox, width, y, plane.coverage.data(),
                           false);
    }
    // A moving mask is drawn anew by every render.
    if (mask->IsAnimated())
        plane.used = false;
    return plane.coverage.data();
}

// The order matters: planes not asked for in this render go first, then the marks of the others
// are cleared. The next render has to ask for a plane again to keep it.
void Engine::SweepMaskBuffers()
{
    std::erase_if(mMaskBuffers, [](const auto& entry) { return !entry.second.used; });
    for (auto& [name, buffer] : mMaskBuffers)
        buffer.used = false;
}

// Works from the names that GetMaskBuffer stored on the layers, so it has to run while the old
// layers still exist.
void Engine::DropMaskBuffers(const COperator& op)
{
    for (const auto& layer : op.mLayers)
        mMaskBuffers.erase(layer->mMaskName);
}

// Fills the table with an even lattice of colours, wraps it as a frame, and renders the look with
// that frame as both source and output.
bool Engine::RenderLUT(const CUlGradingParamStorage& grading, bool is3D, uint32_t size,
                       std::span<float> table, uint32_t axisOrder, const CUlString& lutName,
                       const std::vector<const CUl3DLUT*>& luts)
{
    // One point has no step between values.
    if (size < 2 || size > 1024)
        return false;
    // A cube of size 33 becomes a frame 33 wide and 1089 high; a 1D table is a single row.
    const uint32_t rows = is3D ? size * size : 1;
    const size_t count = size_t(size) * rows;
    if (table.size() != count * 3)
        return false;
    const float step = 1.0f / float(size - 1);
    std::vector<float> values(size);
    for (uint32_t i = 1; i < size; ++i)
        values[i] = values[i - 1] + step;
    // Channel indexes by speed: fastest, middle, slowest.
    const std::array<size_t, 3> order = axisOrder == 1   ? std::array<size_t, 3>{2, 1, 0}
                                        : axisOrder == 2 ? std::array<size_t, 3>{0, 2, 1}
                                                         : std::array<size_t, 3>{0, 1, 2};
    for (size_t i = 0; i < count; ++i) {
        float* point = &table[i * 3];
        if (!is3D) {
            point[0] = point[1] = point[2] = values[i];
            continue;
        }
        // With size 3 and the default order, point 14 has steps 2, 1 and 1, that is red 1, green
        // 0.5 and blue 0.5. With axisOrder 1, red and blue change places.
        point[order[0]] = values[i % size];
        point[order[1]] = values[i / size % size];
        point[order[2]] = values[i / (size_t(size) * size)];
    }

    // The line stride is not aligned as in work frames: the table has no room for padding between
    // rows.
    SFrameBufferFormat format(PixelType::RGB, SamplePrecision::Float32, ChannelOrder::RGB, false,
                              false);
    auto* memory = new CUlSharedBuffer(table.data(), table.size_bytes(), table.size_bytes());
    CUlComplexFrameBuffer lattice(memory, size, rows, format);
    memory->Release();

    // Masks belong to pictures, not to colours: a sampled look leaves them out.
    auto copy = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage(grading));
    // Counts down, because removing a shader moves the later ones to lower indexes. The work is on
    // a copy, so the caller's grading keeps its masked layers.
    for (uint32_t i = copy->GetShaderCount(); i-- > 0;) {
        const CUlShaderParamStorage* shader = copy->GetShader(i);
        if (shader && !shader->GetShaderName().StartsWith("__Group", false) &&
            (shader->GetMaskIndex() != 0 || shader->GetVectorMask() != 0))
            copy->RemoveShader(i);
    }
    CUlSimpleCompDataProvider provider;
    provider.AddFrameBuffer("buffer", &lattice);
    provider.SetGrading(copy->GetName(), copy.Get());
    for (const CUl3DLUT* lut : luts)
        provider.SetLut(lut->GetName(), lut);
    // A look named Look with a LUT named Film gives "buffer|Look|Film|*lut".
    CUlString program = "buffer|" + copy->GetName();
    if (!lutName.IsEmpty())
        program = program + "|" + lutName + "|*lut";
    const uint32_t renderSize[2] = {size, rows};
    constexpr uint32_t kSamplingRenderId = 2;
    const bool rendered =
        RenderCompositingProgram(program, &provider, renderSize, renderSize, nullptr, &lattice,
                                 nullptr, nullptr, false, 0, true, 1.0, kSamplingRenderId);
    // The result must reach the caller's table, not a copy of it.
    return rendered && GetLastErrorDetail() == 0 &&
           lattice.GetConstData() == reinterpret_cast<const uint8_t*>(table.data());
}

} // namespace Kestrine
