// A small float image that a shader template declares and its passes sample. Each row holds 1024
// RGBA entries, entry i for the input i / 1023. Lookup functions fill its columns (one component of
// one row) from script variables and from the layer's curves.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <array>
#include <memory>

class CUlScriptParser;
namespace Kestrine {
class CUlShaderParamStorage;
}

/// One thread at a time; any number may copy a table that nobody changes.
class CUlShaderLookupTable
{
public:
    static constexpr uint32_t kWidth = 1024;
    static constexpr uint32_t kComponents = 4;
    static constexpr uint32_t kFloatsPerRow = kWidth * kComponents;
    /// 16 MiB of entries, and a height that every device takes.
    static constexpr uint32_t kMaxRows = 1024;

    enum class EFunction : uint32_t
    {
        HLSRange,
        LowMidHigh,
        HueSatCurve,
        PrimaryRGBCurves,
        ToneCurves,
        Wheels,
        Exposure,
        Exposure2,
        SplitToning,
        Fade,
        Contrast,
        SoftKnee
    };

    // Defined in LookupFunctions.h
    class CFunction;
    class CHLSRangeFunction;
    class CLowMidHighFunction;
    class CHueSatCurveFunction;
    class CPrimaryRGBCurvesFunction;
    class CToneCurvesFunction;
    class CWheelsFunction;
    class CExposureFunction;
    class CExposure2Function;
    class CSplitToningFunction;
    class CFadeFunction;
    class CContrastFunction;
    class CSoftKneeFunction;

    explicit CUlShaderLookupTable(uint32_t textureUnit);
    /// Copies the functions, but neither the entries nor the texture.
    CUlShaderLookupTable(const CUlShaderLookupTable& other);
    CUlShaderLookupTable& operator=(const CUlShaderLookupTable&) = delete;
    /// After an Upload, that OpenGL context must be current.
    virtual ~CUlShaderLookupTable();

    /// `cells` names the columns, like "0r,0g,2a"; `variables` is a comma list of script variables.
    /// False, with nothing added, for an unknown kind or a row beyond kMaxRows.
    bool AddFunction(EFunction kind, const CUlString& cells, const CUlString& variables);

    /// Computes the entries and writes the functions' range variables into the script. Curves are
    /// read from the parameters whose names begin with `name`, the table's name in its template.
    void Update(CUlScriptParser* script, const Kestrine::CUlShaderParamStorage* parameters,
                const CUlString& name);
    /// Binds the table's OpenGL texture to its unit, loading it first when the entries changed.
    void Upload();
    /// Interpolates linearly at x, clamped to [0, 1]. Writes nothing for a row that is not there.
    void Sample(uint32_t row, double x, std::span<float, kComponents> rgba) const;

    uint32_t GetTextureUnit() const { return mTextureUnit; }
    /// The rows that the functions need.
    uint32_t GetRowCount() const { return mRowCount; }
    /// The image's height: a power of two, or 0 before the first Update.
    uint32_t GetAllocatedRows() const { return static_cast<uint32_t>(mEntries.size() / kWidth); }
    /// Row after row, aligned to 16 bytes. Columns that no function writes are 0.
    const float* GetData() const { return reinterpret_cast<const float*>(mEntries.data()); }

private:
    static constexpr uint32_t kNoTexture = 0xFFFFFFFF;

    struct alignas(16) SEntry
    {
        std::array<float, kComponents> rgba;
    };

    void Grow();
    void DeleteTexture();

    std::vector<std::unique_ptr<CFunction>> mFunctions;
    uint32_t mRowCount = 0;
    std::vector<SEntry> mEntries;
    uint32_t mTextureUnit;
    uint32_t mTexture = kNoTexture;
    bool mTextureValid = false; ///< The texture holds the present entries.
};
