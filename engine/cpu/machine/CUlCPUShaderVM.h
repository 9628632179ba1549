// The context in which shader programs run on the CPU: 128 registers of eight RGBA pixels, eight
// texture units, and the operations that suit this processor. It serves one thread at a time.
#pragma once

#include "engine/cpu/machine/VMOps.h"

#include <array>
#include <span>
#include <string_view>

class CUlScriptParser;

/// What a run takes beside its frames and steps.
///
/// Unless `skipMix` is set, red, green and blue go from the source's toward the program's result by
/// opacity x alpha factor x mask factor. Mode 0 makes a factor 1, mode 1 the source's alpha or the
/// mask's value, and any other mode one minus that. Alpha is always the program's.
struct SShaderRunOptions
{
    const CUlScriptParser* variables = nullptr; ///< Uniforms that it lacks read as 0.
    bool skipMix = false;
    float opacity = 1;
    std::span<const float> mask; ///< One value to a pixel, from the top row; or empty.
    uint32_t alphaMode = 0;
    uint32_t maskMode = 0;
    std::span<const bool> branchFlags; ///< Those beyond its end are clear.
    uint32_t mode = 0;                 ///< The input curve of "ULVARA.ColorSpace".
};

class CUlCPUShaderVM
{
public:
    static constexpr uint32_t kRegisterCount = 128;
    static constexpr uint32_t kFirstConstantRegister = 32;
    static constexpr uint32_t kFirstUniformRegister = 64;
    static constexpr uint32_t kFirstFixedRegister = 96;
    static constexpr uint32_t kBlockStepRegister = 126;
    static constexpr uint32_t kRowStepRegister = 127;
    static constexpr uint32_t kTextureUnitCount = 8;

    CUlCPUShaderVM();
    CUlCPUShaderVM(const CUlCPUShaderVM&) = delete;
    CUlCPUShaderVM& operator=(const CUlCPUShaderVM&) = delete;

    // Textures. The data is borrowed. A run uses unit 0, from two steps on unit 1 and from three on
    // unit 7, and leaves those unbound.

    /// `target` is a VMTextureTarget; unit 0 takes only rectangles, and `bottomUp` applies only to
    /// them. `channels` is 1 or 4. A table holds at most 2^24 texels. False changes nothing.
    bool BindTexture(uint32_t unit, uint32_t width, uint32_t height, uint32_t depth,
                     uint32_t target, uint32_t channels, const float* data, bool bottomUp);
    bool BindTexture(uint32_t unit, uint32_t width, uint32_t height, uint32_t depth,
                     VMTextureTarget target, uint32_t channels, const float* data,
                     bool bottomUp = false);
    /// A rectangle whose rows lie `rowStep` bytes apart.
    bool BindPicture(uint32_t unit, uint32_t width, uint32_t height, uint32_t channels,
                     const void* topRow, ptrdiff_t rowStep);
    void UnbindTexture(uint32_t unit) { mTextures.at(unit) = {}; }
    const SVMTexture& GetTexture(uint32_t unit) const { return mTextures.at(unit); }

    // Registers. The setters write the same value into all eight pixels.

    float* GetRegister(uint32_t index) { return mRegisters.at(index).data(); }
    float* GetComponent(uint32_t index, uint32_t component)
    {
        return GetRegister(index) + component;
    }
    void SetUniform(uint32_t index, double v) { SetUniform4(index, v, v, v, v); }
    void SetUniform2(uint32_t index, double x, double y) { SetUniform4(index, x, y, 0, 1); }
    void SetUniform3(uint32_t index, double x, double y, double z)
    {
        SetUniform4(index, x, y, z, 1);
    }
    void SetUniform4(uint32_t index, double x, double y, double z, double w);
    /// From the variables name.x to name.w of the run's options.
    void GetNamedUniform(uint32_t index, std::string_view name);
    /// Sets w to 1 in as many whole registers as `laneCount` pixels take.
    void SetAlphaOne(uint32_t firstIndex, uint32_t laneCount);

    // Operations. Call them, and native kernels, between `BeginVMRow` and `EndVMRow`.

    void BeginVMRow();
    void EndVMRow();
    void Execute(VMOp op, float* destination, const SVMOperands& operands);
    const Kestrine::SVMOpTable& GetOpTable() const { return *mOpTable; }
    /// Whether rows are computed rounding toward minus infinity, which SSE2 needs for its floor.
    bool RoundsDown() const { return mRoundDown; }

    SShaderRunOptions mOptions; ///< Of the run in progress.
    /// Set around a run on frames that only wrap another's memory: the destination is then written
    /// where it lies, even if it is shared.
    bool mBusy = false;

private:
    void FillVMOpTable();

    using Register = std::array<float, kVMRegisterFloats>;

    alignas(64) std::array<Register, kRegisterCount> mRegisters;
    SVMAccumulators mAccumulators{};
    std::array<SVMTexture, kTextureUnitCount> mTextures{};
    const Kestrine::SVMOpTable* mOpTable = nullptr;
    bool mRoundDown = false;
    uint32_t mSavedRounding = 0;
};

void FillFloat32(float* destination, float value, size_t count);
