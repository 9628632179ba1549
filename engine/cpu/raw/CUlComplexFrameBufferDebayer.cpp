// The CPU debayer of complex frame buffers: white balance, demosaic and the camera's log encoding
// as programs of the shader machine.
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/framebuffer/bayer/DebayerChoice.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/script/language/CUlScriptParser.h"

namespace Kestrine {
namespace {

using Frame = CUlComplexFrameBuffer;

constexpr SFrameBufferFormat kFloatRgba{PixelType::RGBA, SamplePrecision::Float32};

/// The gained mosaic is kept in float, where a frame of one channel stores what the step writes:
/// integer and half intensity frames would store the luminance of the step's R, G and B. It
/// also keeps gains above 1 from clipping before the demosaic.
constexpr SFrameBufferFormat kFloatMosaic{PixelType::Intensity, SamplePrecision::Float32};

/// The mosaic with each photosite multiplied by its gain. The machine reads a mosaic from its
/// top row, whatever the row order in memory, so the gains go in the pattern's own order.
std::unique_ptr<Frame> ApplyWhiteBalance(CUlCPUShaderVM& vm, const Frame& mosaic,
                                         const BayerCellGains& gains)
{
    auto gained = Frame::Create(mosaic.GetWidth(), mosaic.GetHeight(), kFloatMosaic);
    if (!gained)
        return nullptr;
    CUlScriptParser variables;
    for (size_t i = 0; i < gains.size(); ++i)
        variables.DefineVariable(kBayerGainVariables[i], nullptr, gains[i]);
    if (!RunCPUShaderProgram(vm, gained.get(), &mosaic, CUlString("RAWGain"),
                             {.variables = &variables}))
        return nullptr;
    return gained;
}

} // namespace

std::unique_ptr<CUlComplexFrameBuffer>
CUlComplexFrameBuffer::DebayerOnCPU(const CUlResampleDefinition* resample,
                                    const CUlPropertyList* whiteBalance) const
{
    const SSourceDescription& description = GetSourceDescription();
    if (!description.mIsRawBayer)
        return nullptr;
    const BayerPattern pattern = description.mBayerPattern;
    const DebayerQuality quality = ChooseDebayerQuality(GetWidth(), GetHeight(), resample);
    const std::vector<CUlString> steps = ChooseDebayerSteps(
        pattern, quality, pattern == BayerPattern::None || IsDemosaicingEnabled());

    SFrameBufferFormat format = kFloatRgba;
    format.AlignLineStride(GetWidth());
    auto output = Create(GetWidth(), GetHeight(), format);
    if (!output)
        return nullptr;

    CUlCPUShaderVM vm;
    std::unique_ptr<Frame> gained;
    if (const auto gains =
            whiteBalance ? ReadBayerCellGains(*whiteBalance, pattern) : std::nullopt) {
        gained = ApplyWhiteBalance(vm, *this, *gains);
        if (!gained)
            return nullptr;
    }
    if (!RunCPUShaderProgram(vm, output.get(), gained ? gained.get() : this, steps, {}))
        return nullptr;
    gained.reset();

    output->CopyAttributes(*this, false);
    output->GetPipeline().AppendText(CUlString("CPU deBayer (") + GetDebayerQualityName(quality) +
                                     ")");
    if (description.mCameraSettingsPending) {
        const CUlValue* preGain = GetProperties().Find("Src.Alexa.PreGain");
        const bool prescale = preGain && preGain->GetDouble(0) != 1.0;
        output->GetSourceDescription().mCameraSettingsPending = true;
        // A frame left linear still shows; its flag says that it is.
        output->AlexaLinearToLog(prescale, false);
    }
    return output;
}

bool CUlComplexFrameBuffer::DebayerInPlace(const CUlResampleDefinition* resample,
                                           const CUlPropertyList* whiteBalance)
{
    if (!GetSourceDescription().mIsRawBayer)
        return true;
    const auto output = DebayerOnCPU(resample, whiteBalance);
    if (!output)
        return false;
    Swap(*output);
    return true;
}

} // namespace Kestrine
