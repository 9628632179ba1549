/*
 * Builds a table of floats from lookup functions and hands it to OpenGL as a texture. AddFunction
 * collects the functions, Update computes their columns when an input has changed, and Upload
 * loads the result. One flag, mTextureValid, links these steps: while it is false, Update computes
 * and Upload loads, and only Upload sets it. An Update therefore has to come between an
 * AddFunction and the next Upload.
 */
#include "engine/script/lookup/CUlShaderLookupTable.h"

#include "engine/foundation/opengl/OpenGL.h"
#include "engine/script/curves/KneeCurves.h"
#include "engine/script/lookup/LookupFunctions.h"

#include <bit>

namespace {

using Table = CUlShaderLookupTable;

template <class Function>
std::unique_ptr<Table::CFunction> Create(const CUlString& cells, const CUlString& variables)
{
    return std::make_unique<Function>(cells, variables);
}

/// In the order of EFunction.
constexpr std::array kFactories = {
    Create<Table::CHLSRangeFunction>,    Create<Table::CLowMidHighFunction>,
    Create<Table::CHueSatCurveFunction>, Create<Table::CPrimaryRGBCurvesFunction>,
    Create<Table::CToneCurvesFunction>,  Create<Table::CWheelsFunction>,
    Create<Table::CExposureFunction>,    Create<Table::CExposure2Function>,
    Create<Table::CSplitToningFunction>, Create<Table::CFadeFunction>,
    Create<Table::CContrastFunction>,    Create<Table::CSoftKneeFunction>};

void DefineBoundTexture(GLsizei rows)
{
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete.
    for (const GLenum filter : {GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER})
        glTexParameteri(GL_TEXTURE_2D, filter, GL_LINEAR);
    for (const GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
        glTexParameteri(GL_TEXTURE_2D, axis, GL_CLAMP_TO_EDGE);
    // Only reserves storage: the null pointer supplies no data, and Upload fills it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, Table::kWidth, rows, 0, GL_RGBA, GL_BYTE, nullptr);
}

} // namespace

CUlShaderLookupTable::CUlShaderLookupTable(uint32_t textureUnit) : mTextureUnit(textureUnit) {}

CUlShaderLookupTable::CUlShaderLookupTable(const CUlShaderLookupTable& other)
    : mRowCount(other.mRowCount), mTextureUnit(other.mTextureUnit)
{
    // The clones keep the variable values they last saw, but the copy has no entries, so its first
    // Update still grows and computes it.
    for (const auto& function : other.mFunctions)
        mFunctions.push_back(function->Clone());
}

CUlShaderLookupTable::~CUlShaderLookupTable()
{
    DeleteTexture();
}

bool CUlShaderLookupTable::AddFunction(EFunction kind, const CUlString& cells,
                                       const CUlString& variables)
{
    const auto index = static_cast<size_t>(kind);
    if (index >= kFactories.size())
        return false;
    std::unique_ptr<CFunction> function = kFactories[index](cells, variables);
    // Checked before anything is stored, so a refused function leaves the table as it was.
    if (function->GetHighestRow() >= kMaxRows)
        return false;
    mRowCount = std::max(mRowCount, function->GetHighestRow() + 1);
    mFunctions.push_back(std::move(function));
    mTextureValid = false;
    return true;
}

void CUlShaderLookupTable::Update(CUlScriptParser* script,
                                  const Kestrine::CUlShaderParamStorage* parameters,
                                  const CUlString& name)
{
    for (const auto& function : mFunctions) {
        // All functions share the flag, so a change to one has all of them computed again.
        if (function->RefreshVariables(parameters, script))
            mTextureValid = false;
    }
    if (GetAllocatedRows() < mRowCount)
        Grow();

    for (const auto& function : mFunctions) {
        if (!mTextureValid)
            function->Compute(reinterpret_cast<float*>(mEntries.data()), parameters, name);
        // Runs even when nothing was computed, and after Compute because it is given the entries.
        function->WriteRange(GetData(), script);
    }
}

void CUlShaderLookupTable::Grow()
{
    // Three needed rows become four, or 4096 entries. The old contents are dropped and the texture
    // has the old height, so both must be made anew.
    mEntries.assign(size_t{std::bit_ceil(mRowCount)} * kWidth, SEntry{});
    DeleteTexture();
}

void CUlShaderLookupTable::DeleteTexture()
{
    if (mTexture != kNoTexture)
        glDeleteTextures(1, &mTexture);
    mTexture = kNoTexture;
    mTextureValid = false;
}

void CUlShaderLookupTable::Upload()
{
    if (mEntries.empty())
        return;
    const bool isNew = mTexture == kNoTexture;
    if (isNew) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        if (texture == 0)
            return;
        mTexture = texture;
    }

    const auto rows = static_cast<GLsizei>(GetAllocatedRows());
    const OpenGLFunctions& gl = LoadOpenGLExtensionFunctions();
    gl.glActiveTextureARB(GL_TEXTURE0 + mTextureUnit);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    if (isNew)
        DefineBoundTexture(rows);
    // A new texture always gets here, because the flag is false whenever there is none.
    if (!mTextureValid) {
        // Other code may have changed these settings, while the entries lie in memory without
        // gaps.
        for (const GLenum parameter :
             {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS})
            glPixelStorei(parameter, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, rows, GL_RGBA, GL_FLOAT, GetData());
        mTextureValid = true;
    }
    gl.glActiveTextureARB(GL_TEXTURE0);
}

void CUlShaderLookupTable::Sample(uint32_t row, double x, std::span<float, kComponents> rgba) const
{
    if (row >= GetAllocatedRows())
        return;
    const double position = Clamp01(x) * (kWidth - 1);
    // At x = 1 the position is 1023. Index 1022 with fraction 1 gives the last entry, where index
    // 1023 would make the second read leave the row. At x = 0.5 entries 511 and 512 are averaged.
    const uint32_t index = std::min(static_cast<uint32_t>(position), kWidth - 2);
    const auto fraction = static_cast<float>(position - index);
    const auto& low = mEntries[row * kWidth + index].rgba;
    const auto& high = mEntries[row * kWidth + index + 1].rgba;
    for (uint32_t c = 0; c < kComponents; ++c)
        rgba[c] = low[c] + (high[c] - low[c]) * fraction;
}
