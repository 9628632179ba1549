/*
 * Lists shader kernels with the ranges for their parameters, and runs one of them by name.
 * DrawParameters fills the inputs with random values; RunShader then uploads what the shader's
 * entry asks for, packs the parameters, launches the kernel and returns its picture. Two orders
 * tie this code to the kernels: the listed order of the parameters is the layout of their block,
 * and the order of the Add calls is the order of the kernel's arguments. The same values stay in
 * the inputs under their names, where the formulas can look them up.
 */
#include "tests/support_gpu/ShaderCatalogue.h"

namespace Testing {
namespace {

using Formulas::Inputs;
using Formulas::Picture;
using Formulas::Vec;

// Centred on 0, so that a draw gives either sign.
Parameter Signed(const char* name)
{
    return {name, -0.2, 0.2};
}

// For blend weights and switches that must stay within 0..1. A bare name in the lists below takes
// Parameter's default range instead.
Parameter Share(const char* name)
{
    return {name, 0, 1};
}

/// Luma weights, and normalising factors that keep a filtered picture near 0..1.
Parameter Small(const char* name)
{
    return {name, 0.1, 0.45};
}

/// Its sign chooses a mode.
Parameter Selector(const char* name)
{
    // Negative in about two draws out of three, as 1 of the range's 1.5 lies below 0.
    return {name, -1, 0.5};
}

// Adding, dropping or moving a parameter in an entry shifts all those after it in the kernel's
// block, so an entry has to change together with its kernel. The names must also match those the
// formulas look up. Lists and parameters that several shaders share are set up first.
std::vector<Shader> ListShaders()
{
    using List = std::vector<Parameter>;
    const List lut = {"__scale1", Signed("__offset1")};
    // The two are drawn independently, so invNumOfColors is not the inverse of numOfColors here.
    // Formula and kernel both have to use the value they are given.
    const List levels = {{"numOfColors", 1, 9}, Small("invNumOfColors")};
    // Gains take the default range and offsets either sign. Both colour match shaders use this
    // list, so their blocks have the same layout.
    const List bands = {"gainLow",           "gainMid",           "gainHigh",
                        Signed("offsetLow"), Signed("offsetMid"), Signed("offsetHigh")};
    const List nineTaps = {"w1", "w2", "w3", "w4", "invSum"};
    const List clampScale = {{"clampScale", -0.7, 0.9}};
    // Its weights must sum to 1, or a luma can lie below the smallest channel.
    const Parameter lumaCoeff("lumaCoeff", {0.25, 0.625, 0.125, 0}, {0.25, 0.625, 0.125, 1});
    // maxDiff3 belongs to the Smoothed step with 1 and maxDiff5 to the one with 2, as
    // SecondaryPass1 and SecondaryPass2 show.
    const Parameter maxDiff3("maxDiff3", 0.05, 0.6), maxDiff5("maxDiff5", 0.05, 0.9);

    // clang-format off
    return {
        {"SolidFill", {{"FillColor", -1, 2}}},
        {"COMPOP_FADE", {"phase"}, kSecondFrame},
        {"COMPOP_LUT1D", lut, kTable},
        {"COMPOP_LUT3D", lut, kCube},
        {"COMPOP_LUT1D3D", lut, kTable | kCube},

        {"ColorSpace", {"RCoeffs", "GCoeffs", "BCoeffs"}},
        {"Linearize", {{"Gamma", 0.4, 2.6}}},
        {"Rec709toPQ"},
        {"HDRLayer", {"newAlpha", "gain"}},
        {"ColorMatch", {Signed("black"), "inScale", "refBlack", "outScale", "exponent"}},
        {"ColorMatch2", {"black", "scale", "refBlack", "exponent"}},
        {"ULVARAAutoColorMatch", bands, kNothing, 1, 1},
        {"ULVARAStereoColorMatch", bands, kNothing, 1, 1},
        {"fxLegalizeNTSC", clampScale},
        {"fxLegalizePAL", clampScale},

        {"ASCCombined", {"slope", Signed("offset"), "power", "saturation"}},
        {"Gain", {"gain"}},
        {"ULVARAGainOffset", {"gain", "offset"}},
        {"ULVARASimplePrimary", {"pregain", Signed("preoffset"), "postgain", "postoffset",
            Small("luminance"), "presaturation", "postsaturation", "gamma"}, kNothing, 1, 3},
        {"Wheels", {}, kTable},
        {"ULVARAPrimary", {Small("luminance"), "saturationLMH", "gainLow", "gainMid", "gainHigh",
            Signed("offsetLow"), Signed("offsetMid"), Signed("offsetHigh"), {"gammaLow", 1, 2},
            {"gammaMid", 1, 2}, {"gammaHigh", 1, 2}, "postSaturationLMH"}, kTable, 8, 10},
        {"PrimaryRGBCurves", {Small("luminance")}, kTable, 8},
        {"HueSatCurve", {Small("luminance"), "rangeScaleOffset"}, kTable, 8},
        {"RiVodezToneCurves", {"prePostScale"}, kTable, 1, 3},
        {"RiVodezWheels", {"WheelsMinGain", "WheelsMinOffset", "WheelsMaxGain", "WheelsMaxOffset",
            "prePostScale", "Specular", "specOffset"}, kTable, 1, 1},
        {"RiVodezBasicCorrection", {"tempTint", "Saturation", lumaCoeff, "ExposureMin",
            "ExposureMax", "prePostScale", "HDRExp", "Specular"}, kTable, 2, 7},
        {"RiVodezBasicCorrection2", {"tempTint", "Saturation", lumaCoeff, "ExposureMax",
            "prePostScale", "HDRExp", "Specular"}, kTable, 1, 7},
        {"RiVodezLookAdjustments", {{"Vibrance", -1, 1}, "Saturation", lumaCoeff},
            kTable, 2, 6},

        {"RiVodezSecondaryKey", {Share("invert"), maxDiff5, Share("strength")}, kTable, 4, 2},
        {"RiVodezSecondaryLayer", {"WheelsMinGain", "WheelsMinOffset", "WheelsMaxGain",
            "WheelsMaxOffset", "prePostScale", "Specular", "specOffset", "tempTint",
            "contrastMinMax", "Saturation", lumaCoeff}, kTable, 2, 6},
        {"SecondaryPass1", {maxDiff3}},
        {"SecondaryPass2", {Share("invert"), maxDiff5, Share("strength")}, kSecondFrame | kTable, 4},
        {"SecondaryPass3", {"weights", "invSum"}},
        {"SecondaryPass4", {Signed("offset"), "gamma", "gain", "weights", Small("invSum"), "outsideA",
            "outsideB", Small("luminance"), "saturation", "postSaturation"}, kSecondFrame},

        {"Convolve", {"center", Signed("side"), "corner", "invSum"}},
        {"ConvolveH", nineTaps},
        {"ConvolveV", nineTaps},
        {"GaussianBlurRange", {"w1", "w2", "w3", "w4", Small("invSum"), Share("middleHLS"),
            {"toleranceHLS", 0.3, 0.9}, {"oneOverToleranceHLS", 1, 4}, "center", "side", "corner",
            {"invSumRange", 0.09, 0.13}}, kSecondFrame},
        {"fxMedianFilter3x3H"}, {"fxMedianFilter3x3V"},
        {"fxMedianFilter5x5H"}, {"fxMedianFilter5x5V"},
        {"fxMedianFilter7x7H"}, {"fxMedianFilter7x7V"},
        {"fxKuwaharaFilter5x5"}, {"fxKuwaharaFilter7x7"},
        {"fxAntiAliasH"}, {"fxAntiAliasV"},
        {"fxAntiAliasComposerH", {"w1", "invSum"}, kSecondFrame},
        {"fxAntiAliasComposerV", {"w1", "invSum"}, kSecondFrame},
        {"fxDegrainPass1", {maxDiff3}},
        {"fxDegrainPass2", {maxDiff5, "strength"}, kSecondFrame},

        {"fxInversion", {"inverse"}},
        {"fxPaletteCut", levels},
        {"fxDithering", levels},
        {"BleachBypass", {"saturation", "gain", Small("luminance")}},
        {"fxSepiaTone", {Signed("IQMask")}},
        {"fxTinting", {"color", "invColor", {"cmp0", -1, 1}, Selector("cmp1"), Selector("cmp2"),
            Selector("cmp3"), Selector("cmp4")}},
        {"fxTechnicolor2strip"},
        {"fxTechnicolor3strip", {}, kCube},
        {"fxNight", {"colorTone"}},
        {"fxKeyer", {Selector("screenColor"), {"scaleToOne", 1, 4}, {"remap", 0, 0.002},
            Share("showRange")}},
        {"fxEmboss", {"embossLevel"}},
        {"fxSobelOperator"},
        {"fxOutline", {{"lineWidth", 0.5, 3.5}}},
        {"fxCrayonDrawing", {Small("desatCoeffs")}},
        {"fxCopperplate", {{"exponent", 1, 8}, "ambient", "diffuse", "specular", "embossLevel"}},
        {"fxBloomH", {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "invSum", Share("threshold")}},
        {"fxBloomV", {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "invSum", "negThreshold", "intensity",
            "blend"}, kSecondFrame},
        {"fxDay2NiteH", {"w1", "w2", "w3", "w4", Small("invSum"), Share("bleachBypass")}},
        {"fxDay2NiteV", {"w1", "w2", "w3", "w4", "invSum", "colorTone", Signed("desat")},
            kSecondFrame},
    };
    // clang-format on
}

// Packs by position, four floats for each parameter: for COMPOP_LUT1D, `__offset1` starts at float
// 4. A parameter without a value in `inputs` becomes four zeros, so a missing draw raises no
// error. A shader without parameters gives an empty block, which reaches the kernel as a null
// pointer.
std::vector<float> ParameterBlock(const Shader& shader, const Inputs& inputs)
{
    std::vector<Vec> block;
    for (const Parameter& parameter : shader.parameters) {
        const auto found = inputs.parameters.find(parameter.name);
        block.push_back(found == inputs.parameters.end() ? Vec() : found->second);
    }
    return ToFloats(block);
}

// Runs the kernel whose output is one float per pixel, without pitch or format. `call` arrives
// with the second frame, tables and flags already added, and this adds the rest, so it must not be
// called earlier.
Picture RunKey(KernelCall& call, void* parameters, const KernelFrame& source, int width, int height,
               const HX::DevicePtr& device)
{
    // One spare row takes the extra row of the launch: 37 by 19 pixels make 37 * 20 = 740 floats,
    // and the last 37 must still be -7 afterwards.
    const GpuArray<float> out(std::vector<float>(width * (height + 1), -7.0f), device);
    call.Add(out.Get(), parameters, source.Get(), source.GetShape(), 0, width, height)
        .Run(width, height);
    const std::vector<float> key = out.Read();
    // The rows follow one another without a gap, so the row after the last is where a write past
    // the frame can be recognised.
    EXPECT_EQ(std::count(key.end() - width, key.end(), -7.0f), width) << "wrote outside the frame";
    // Vec(double) repeats the key in all four channels, which is also how SecondaryKey returns it.
    return Picture::Make(width, height, [&](int x, int y) { return Vec(key[y * width + x]); });
}

} // namespace

// Built at the first call and never changed, so references to its shaders stay valid until the
// program ends.
const std::vector<Shader>& AllShaders()
{
    static const std::vector<Shader> shaders = ListShaders();
    return shaders;
}

// Draws each of the four components separately and replaces any earlier value of the same name;
// other names in `inputs` keep theirs. The caller's generator moves on, so the values depend on
// what was drawn before.
void DrawParameters(const Shader& shader, std::mt19937& random, Inputs& inputs)
{
    for (const Parameter& parameter : shader.parameters) {
        // The share runs from 0 to 1 with both ends possible. A share of 0.75 in a range of -0.2
        // to 0.2 gives 0.75 * 0.2 - 0.25 * 0.2 = 0.1.
        const Vec share =
            Formulas::PerChannel([&](int) { return random() / double(std::mt19937::max()); });
        // Rounded because the kernel receives floats while the formulas calculate in double;
        // without it the two would start from different values.
        inputs.parameters[parameter.name] = RoundToFloat(Mix(share, parameter.high, parameter.low));
    }
}

Picture RunShader(std::string_view name, const Inputs& inputs, bool half,
                  const HX::DevicePtr& device)
{
    const auto found = std::find_if(AllShaders().begin(), AllShaders().end(),
                                    [&](const Shader& shader) { return shader.name == name; });
    // For an unknown name the index equals the size of the list, and `at` throws
    // std::out_of_range.
    const Shader& shader = AllShaders().at(found - AllShaders().begin());

    // Declared out here, like the tables, flags and parameters below, because the call is given
    // only their device pointers and they have to live until the kernel has run.
    std::optional<KernelFrame> second;
    if (shader.inputs & kSecondFrame)
        second.emplace(inputs.second, device);
    std::vector<HX::DeviceImage> tables;
    if (shader.inputs & kTable)
        tables.push_back(MakeTableImage(inputs.table, device));
    // A shader with both, such as COMPOP_LUT1D3D, takes the cube after the table.
    if (shader.inputs & kCube)
        tables.push_back(MakeTableImage(inputs.cube, device));
    const KernelFrame source(inputs.source, device);
    const GpuArray<int> flags(inputs.flags, device);
    const GpuArray<float> parameters(ParameterBlock(shader, inputs), device);

    // Each program holds an entry named after it: SolidFill contains ShaderKernel_SolidFill.
    KernelCall call(shader.name, "ShaderKernel_" + shader.name, device);
    if (second)
        call.Add(second->Get(), second->GetShape());
    for (const HX::DeviceImage& table : tables)
        call.Add(table.get());
    // A kernel without flags has no such argument, and passing one would shift all that follow.
    if (shader.flagCount != 0)
        call.Add(flags.Get());

    const int width = inputs.source.width, height = inputs.source.height;
    // The key's output is always single floats, so `half` has no effect on this path.
    if (name == "RiVodezSecondaryKey")
        return RunKey(call, parameters.Get(), source, width, height, device);
    const OutputFrame out(width, height, half, device);
    // The pitch is that of the output and counts pixels, 40 for a width of 37; the source brings
    // its own in its shape.
    call.Add(out.Get(), parameters.Get(), source.Get(), source.GetShape(), out.pitch, out.format,
             width, height)
        .Run(width, height);
    return out.Read();
}

} // namespace Testing
