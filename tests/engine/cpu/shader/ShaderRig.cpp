/*
 * Carries pictures between the reference formulas and the CPU machine. A picture is flattened to
 * four floats a pixel, which either fill a frame row by row or become the texels of a bound
 * texture. A render puts the steps between the two conversions, and reads the result back pixel by
 * pixel.
 */
#include "tests/engine/cpu/shader/ShaderRig.h"

namespace Testing {

using Formulas::Picture;
using Formulas::Vec;

std::unique_ptr<Frame> ToFrame(const Picture& picture, const Kestrine::SFrameBufferFormat& format)
{
    auto frame = Frame::Create(picture.width, picture.height, format);
    const std::vector<float> floats = ToFloats(picture.pixels);
    // Row y starts at float 4 * y * width: in a picture 37 wide, row 2 starts at 296.
    for (int y = 0; y < picture.height; ++y)
        frame->WritePixels(y, 0, picture.width, &floats[4 * y * picture.width]);
    return frame;
}

Picture ToPicture(const Frame& frame)
{
    return Picture::Make(frame.GetWidth(), frame.GetHeight(), [&](int x, int y) {
        float c[4];
        frame.ReadPixel(x, y, c);
        return Vec(c[0], c[1], c[2], c[3]);
    });
}

void ShaderRig::Define(const decltype(Formulas::Inputs::parameters)& parameters)
{
    for (const auto& [name, value] : parameters)
        for (int i = 0; i < 4; ++i)
            variables.DefineVariable(name + "." + "xyzw"[i], nullptr, value[i]);
}

void ShaderRig::Bind(uint32_t unit, VMTextureTarget target, const Picture& picture)
{
    // A list leaves earlier tables where they are when another is added, so pointers already
    // handed to the machine stay valid.
    const float* data = texels.emplace_back(ToFloats(picture.pixels)).data();
    EXPECT_TRUE(
        vm.BindTexture(unit, picture.width, picture.height, picture.depth, target, 4, data));
}

Picture ShaderRig::Render(const Picture& source, const std::vector<CUlString>& steps)
{
    const auto destination = Frame::Create(source.width, source.height, kFloatRgba);
    if (!Run(*destination, *ToFrame(source), steps))
        throw std::runtime_error("the program was refused");
    return ToPicture(*destination);
}

} // namespace Testing
