// What a caller has to know of each shader kernel, and a way to run one from that alone.
#pragma once

#include "tests/support_formulas/Formulas.h"
#include "tests/support_gpu/GpuTest.h"

#include <random>

namespace Testing {

/// The arguments ahead of the common ones, in this order.
enum ShaderInputs
{
    kNothing = 0,
    kSecondFrame = 1,
    kTable = 2,
    kCube = 4,
};

/// An entry of the parameter block, with the range from which tests draw its components.
struct Parameter
{
    Parameter(const char* name, Formulas::Vec low = 0.4, Formulas::Vec high = 1.3)
        : name(name), low(low), high(high)
    {}

    std::string name;
    Formulas::Vec low, high;
};

struct Shader
{
    std::string name;
    std::vector<Parameter> parameters;
    int inputs = kNothing;
    int tableRows = 1;
    int flagCount = 0;
};

inline void PrintTo(const Shader& shader, std::ostream* out)
{
    *out << shader.name;
}

const std::vector<Shader>& AllShaders();

/// Gives each parameter a value from its range.
void DrawParameters(const Shader& shader, std::mt19937& random, Formulas::Inputs& inputs);

/// A parameter that `inputs` lacks is 0. The secondary key comes back in all four channels.
Formulas::Picture RunShader(std::string_view name, const Formulas::Inputs& inputs,
                            bool half = false, const HX::DevicePtr& device = Gpu());

} // namespace Testing
