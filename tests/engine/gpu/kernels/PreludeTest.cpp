// The prelude's functions that no kernel calls, run from a probe kernel that is appended to a
// program.
#include "platform/gpu/OpenCLModules.h"
#include "tests/support_gpu/GpuTest.h"

#include <regex>

namespace Testing {
namespace {

using namespace Formulas;

/// `code` starts from the register d = kUnwritten and must leave `expected` in it.
struct Probe
{
    std::string code;
    Vec expected;
};

// Four different values, so that a swizzle shows which component it took and a write mask shows
// which ones it left alone.
const Vec kUnwritten(91, 92, 93, 94);

// Takes the complete text of one program, since every program begins with the prelude. The kernel
// of SolidFill comes along and is not called.
std::string Prelude()
{
    return HX::OpenCLModuleLoader::FindText("SolidFill").value();
}

std::string Literal(Vec v)
{
    // The # keeps the decimal point: 2 becomes 2.0f, while 2f is no valid literal in OpenCL C.
    return fmt::format("(float4)({:#}f, {:#}f, {:#}f, {:#}f)", v.x, v.y, v.z, v.w);
}

// Puts all probes into one kernel, so a list costs a single build and a single run. One probe that
// does not compile therefore fails its whole list.
void RunProbes(const std::string& name, const std::vector<Probe>& probes)
{
    // Just the work item at 0, 0 goes past the return, so each result has one writer.
    std::string text = Prelude() +
                       "__kernel void Probe(__global float4* out, __read_only image2d_t image,"
                       "                    CubeTable cube) {\n"
                       "if (KernelX() != 0 || KernelY() != 0) return;\n";
    // Braces give each probe a `d` of its own, freshly set to kUnwritten, and probe i stores to
    // out[i]. Probes run in order within one work item, and a later one may use `out` as scratch
    // memory as long as it overwrites no finished result.
    for (size_t i = 0; i < probes.size(); ++i)
        text += fmt::format("{{ float4 d = {}; {}; out[{}] = d; }}\n", Literal(kUnwritten),
                            probes[i].code, i);
    text += "}\n";
    // Registers the text under `name`, by which KernelCall asks for it further down.
    const HX::OpenCLModuleLoader loader([&](HX::OpenCLModuleSources& sources) {
        sources.AddKernel(name.c_str());
        sources.AddKernelString(text.c_str());
    });

    // The values below 0 and above 1 tell a saturating fetch from a plain one: pixel 0 comes back
    // as 3, 0.2, -1, 0.4 from TEX_ and as 1, 0.2, 0, 0.4 from TEX_SAT_.
    const auto image = MakeTableImage(Picture::Make(
        2, 1, [](int x, int) { return x == 0 ? Vec(-1, 0.2, 3, 0.4) : Vec(5, 6, 7, 8); }));
    // Each entry holds its own indices, so a fetch at 0.5, 0, 1 between the entries must return
    // just that, with an alpha of 5.
    const auto cube =
        MakeTableImage(Picture::MakeCube(2, [](int x, int y, int z) { return Vec(x, y, z, 5); }));
    const GpuArray<float> out(std::vector<float>(4 * probes.size()));
    KernelCall(name, "Probe").Add(out.Get(), image.get(), cube.get()).Run(1, 1);

    const std::vector<float> results = out.Read();
    // The tolerance grows with the expected value: 1e-5 near 0, but about 1 for a result of 1e5.
    for (size_t i = 0; i < probes.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(results[4 * i + k], probes[i].expected[k],
                        1e-5 * (1 + std::abs(probes[i].expected[k])))
                << probes[i].code << ", component " << k;
}

// `apply` is handed three sources whatever the count; an operation that needs fewer ignores the
// others.
struct Operation
{
    int sourceCount;
    Vec (*apply)(Vec a, Vec b, Vec c);
};

// The lambda captures nothing, so it converts to the function pointer in Operation. The expression
// may use a, b, c and i; the cast to void quiets the warning where it has no use for i, as in DP3.
#define PER_CHANNEL(value)                                                                         \
    [](Vec a, [[maybe_unused]] Vec b, [[maybe_unused]] Vec c) {                                    \
        return PerChannel([&](int i) {                                                             \
            (void)i;                                                                               \
            return value;                                                                          \
        });                                                                                        \
    }

// Comparisons turn into 1 or 0, and the dot products repeat their one number in every channel. XPD
// also yields a fourth component without meaning, which the mask in ProbeInstruction hides.
const std::map<std::string, Operation> kOperations = {
    {"ADD", {2, PER_CHANNEL(a[i] + b[i])}},
    {"SUB", {2, PER_CHANNEL(a[i] - b[i])}},
    {"MUL", {2, PER_CHANNEL(a[i] * b[i])}},
    {"MAD", {3, PER_CHANNEL(a[i] * b[i] + c[i])}},
    {"MAX", {2, PER_CHANNEL(std::max(a[i], b[i]))}},
    {"MIN", {2, PER_CHANNEL(std::min(a[i], b[i]))}},
    {"SLT", {2, PER_CHANNEL(a[i] < b[i])}},
    {"SGE", {2, PER_CHANNEL(a[i] >= b[i])}},
    {"CMP", {3, PER_CHANNEL(a[i] < 0 ? b[i] : c[i])}},
    {"LRP", {3, PER_CHANNEL(c[i] + a[i] * (b[i] - c[i]))}},
    {"ABS", {1, PER_CHANNEL(std::abs(a[i]))}},
    {"POW", {2, PER_CHANNEL(Pow(a[i], b[i]))}},
    {"RSQ", {1, PER_CHANNEL(1 / std::sqrt(a[i]))}},
    {"RCP", {1, PER_CHANNEL(1 / a[i])}},
    {"LG2", {1, PER_CHANNEL(std::log2(a[i]))}},
    {"FLR", {1, PER_CHANNEL(std::floor(a[i]))}},
    {"FLT", {1, PER_CHANNEL(std::floor(a[i]))}},
    {"FRC", {1, PER_CHANNEL(a[i] - std::floor(a[i]))}},
    {"DP3", {2, PER_CHANNEL(Dot3(a, b))}},
    {"DP4", {2, PER_CHANNEL(Dot3(a, b) + a.w * b.w)}},
    {"DPH", {2, PER_CHANNEL(Dot3(a, b) + b.w)}},
    {"XPD", {2, PER_CHANNEL(a[(i + 1) % 3] * b[(i + 2) % 3] - a[(i + 2) % 3] * b[(i + 1) % 3])}},
    {"MOV", {1, PER_CHANNEL(a[i])}},
};

/// Works out from the pieces of an instruction's name alone what it must do.
Probe ProbeInstruction(const std::smatch& name, const std::array<Vec, 3>& values)
{
    // The pieces are the groups of the regular expression in the test below: 1 is the full name, 2
    // the operation, 3 the kinds, 4 _SAT, 5 the write mask and 6 the closing underscore of a
    // function that returns a float.
    const Operation& operation = kOperations.at(name[2]);
    const bool returnsFloat = name[6].matched;
    std::string kinds = name[3];
    // The first letter is the result's kind and the next three are the sources'. A lone s makes
    // them all scalar; otherwise missing letters count as vectors, so vs becomes vsvv and its
    // first source is a float.
    kinds.resize(4, kinds == "s" ? 's' : 'v');
    // A function that returns a float has its result put into d.x by the probe, so the mask is x
    // whatever else the name holds.
    const std::string mask = returnsFloat       ? "x"
                             : name[2] == "XPD" ? "xyz"
                             : name[5].matched  ? name.str(5)
                                                : "xyzw";

    std::array<Vec, 3> sources = values;
    std::string arguments;
    for (int i = 0; i < operation.sourceCount; ++i) {
        const bool isFloat = kinds[i + 1] == 's';
        arguments += (i == 0 ? "" : ", ") + Literal(values[i]) + (isFloat ? ".x" : "");
        // A float source is passed as the literal's x, and the expected value is worked out with
        // that x in all channels.
        sources[i] = isFloat ? values[i].x : values[i];
    }
    const Vec plain = operation.apply(sources[0], sources[1], sources[2]);
    const Vec result = name[4].matched ? Clamp01(plain) : plain;
    // Components outside the mask must still hold kUnwritten afterwards, so an instruction that
    // writes too much fails as well.
    return {(returnsFloat ? "d.x = " + name.str(1) + "(" : name.str(1) + "(&d, ") + arguments + ")",
            PerChannel([&](int i) {
                return mask.find("xyzw"[i]) != mask.npos ? result[i] : kUnwritten[i];
            })};
}

TEST(Prelude, EveryInstructionAndSwizzleDoesWhatItsNameSays)
{
    const std::string text = Prelude();
    // Reads the functions out of the prelude's own text, so a new one that follows the naming is
    // probed without a change here, apart from the counts below.
    const std::regex instruction(
        R"(inline \w+ (([A-Z][A-Z0-9]{2})([vs]*)(_SAT)?(?:_([xyzw]+))?(_)?) *\((float4\* outDest, )?float4? inSrc0)");
    const std::regex swizzle(R"(inline float4 ([xyzw]{4})\()");

    std::vector<Probe> probes;
    int instructions = 0, swizzles = 0;
    for (std::sregex_iterator name(text.begin(), text.end(), instruction), end; name != end;
         ++name, ++instructions) {
        probes.push_back(ProbeInstruction(
            *name, {{{0.75, -1.5, 2, 0.5}, {0.25, 0.125, 0.3, 0.5}, {0.1, 3, -2, 0.2}}}));
        // The second set begins with -1.25, which has neither a real square root nor a logarithm.
        if ((*name)[2] != "RSQ" && (*name)[2] != "LG2")
            probes.push_back(
                ProbeInstruction(*name, {{{-1.25, 3, 0, -4}, {2, 4, -1, 3}, {-0.5, 1, 6, 2}}}));
    }
    for (std::sregex_iterator name(text.begin(), text.end(), swizzle), end; name != end;
         ++name, ++swizzles) {
        const std::string letters = (*name)[1];
        // Letter i names the component that ends up in place i: wwzz must turn 91, 92, 93, 94 into
        // 94, 94, 93, 93.
        probes.push_back({"d = " + letters + "(d)", PerChannel([&](int i) {
                              return kUnwritten[int(std::string_view("xyzw").find(letters[i]))];
                          })});
    }
    // Without the counts, a declaration that the expressions no longer match would drop out of the
    // test unnoticed.
    EXPECT_EQ(instructions, 113);
    EXPECT_EQ(swizzles, 23);
    RunProbes("InstructionProbes", probes);
}

// Several probes pin down a tolerance from both sides. Comparisons treat 1 and 1.000007 as equal
// but 1 and 1.00001 as different, so fIsLessThan(1.000007f, 1) is 1. UnpremultiplyPixel likewise
// divides by an alpha of 0.00001 and returns 0 for 0.000008.
TEST(Prelude, FetchesComparesAndPixelArithmetic)
{
    const auto pixel = [](const std::string& call) {
        return "d = ConvertRGB_To_Components(" + call + ")";
    };
    // Packs four scalar results into one register, so that one probe checks four calls.
    const auto four = [](const std::string& values) { return "d = (float4)(" + values + ")"; };
    // Calls the four functions that differ in the letter after the prefix, so TEXs_ expands to
    // TEXs_x_ up to TEXs_w_ with the same arguments.
    const auto channels = [&](const std::string& prefix, const std::string& arguments) {
        return four(
            fmt::format("{0}x_({1}), {0}y_({1}), {0}z_({1}), {0}w_({1})", prefix, arguments));
    };
    // clang-format off
    RunProbes("SupportProbes", {
        {"TEX_(&d, MakeCoords(-3, 0), image, texSamplerRECT)", {3, 0.2, -1, 0.4}},
        {"TEX_SAT_(&d, MakeCoords(0, 0), image, texSamplerRECT)", {1, 0.2, 0, 0.4}},
        {channels("TEXs_", "MakeCoords(1, 0), image, texSamplerRECT"), {7, 6, 5, 8}},
        {channels("TEXs_2d_", "(float4)(0.75f), image, texSampler2D"), {5, 6, 7, 8}},
        {"TEX_1d_(&d, (float4)(0.5f), image, texSampler1D)", {2, 3.1, 5, 4.2}},
        {"TEX_2d_(&d, (float4)(1e20f), image, texSampler2D)", {5, 6, 7, 8}},
        {"TEX_3d_(&d, (float4)(0.5f, 0, 1, 0), cube, texSampler3D)", {0.5, 0, 1, 5}},
        {"TEX_3d_xyz_(&d, (float4)(1, 0.5f, 0, 0), cube, texSampler3D)", {1, 0.5, 0, 94}},

        {four("MAXs_(NAN, 1), (float)isnan(MINs_(NAN, 1)), CMPs_(-0.0f, 2, 3), POWs_(0, 0)"), {1, 1, 3, 0}},
        {four("Power(-8, 1 / 3.0f), LERP(2, 6, 0.25f), fdividef(1, 8), atan2f(1, 0)"), {-2, 3, 0.125, M_PI_2}},
        {four("sqrtf(9), cosf(0), sinf(0), saturate(1.5f)"), {3, 1, 0, 1}},
        {four("fIsEqual(1, 1.000007f), fIsNotEqual(1, 1.00001f), fIsLessThan(1.000007f, 1),"
              "fIsLessThan(1.00001f, 1)"), {1, 1, 1, 0}},
        {four("fIsGreaterThan(0.999993f, 1), fIsGreaterThan(0.99999f, 1),"
              "fIsGreaterThanOrEqual(0, 0.000008f), fIsLessThanOrEqual(0.000008f, 0)"), {1, 0, 1, 1}},
        {"d = convert_float4((uint4)(BlockSizeUnsigned(), ThreadIDUnsigned() + BlockIDUnsigned()))", {64, 1, 0, 0}},

        {pixel("AddPixels(BGRA(1, 2, 3, 4), SubtractPixels(BGRA(9, 9, 9, 9), BGRA(1, 3, 5, 7)))"), {9, 8, 7, 6}},
        {pixel("DividePixel(MultiplyPixel(BGRA(1, 2, 3, 4), 3), 2)"), {1.5, 3, 4.5, 6}},
        {pixel("PowerPixels(BGRA(1, -2, 3, 4), 2)"), {1, -4, 9, 16}},
        {pixel("OpaquePixel(ClampPixel(AbsPixels(BGRA(-1, -2.5f, 7, 4)), 2, 3))"), {2, 2.5, 3, 1}},
        {"d.x = MaxPixel(BGRA(1, 2, 3, 4))", {4, 92, 93, 94}},
        {pixel("PremultiplyPixel(BGRA(1, 2, 3, 2))"), {2, 4, 6, 2}},
        {pixel("UnpremultiplyPixel(BGRA(1, 2, 3, 1.5f))"), {1, 2, 3, 1}},
        {pixel("UnpremultiplyPixel(BGRA(1, 2, 3, 0.00001f))"), {1e5, 2e5, 3e5, 1e-5}},
        {pixel("UnpremultiplyPixel(BGRA(1, 2, 3, 0.000008f))"), 0},
        {pixel("PremultiplyLinearizePixel(BGRA(0.5f, -0.5f, 1, 0.5f))"), {0.108819, -0.108819, 0.5, 0.5}},
        {pixel("UnpremultiplyUnlinearizePixel(BGRA(0.108819f, -0.108819f, 0.5f, 0.5f))"), {0.5, -0.5, 1, 0.5}},

        // Half pixel 2 x 20 + 10 lies in the element that this last probe stores over.
        {"WriteRGBPixel(BGRA(0.3f, 1, 2, 3), out, 20, 0, 10, 2);" + pixel("ReadRGBPixel(out, 25, 0, 0, 2)"),
         {0.2998046875, 1, 2, 3}},
    });
    // clang-format on
}

// The floors by which frames and cubes are read: below zero a conversion alone is one too high.
TEST(Prelude, FloorsRoundDownOnBothSidesOfZero)
{
    // Whole numbers must stay put: -1 remains -1 while -0.5 goes down to it. 0.99999994 is the
    // largest float below 1 and must still give 0. The second probe sets x and y alone, hence 93
    // and 94 in the rest.
    RunProbes(
        "FloorProbes",
        {{"d = convert_float4(FloorToInt4((float4)(-0.5f, -1, 2.5f, 3)))", {-1, -1, 2, 3}},
         {"d.xy = convert_float2(FloorToInt2((float2)(-1e-7f, 0.99999994f)))", {-1, 0, 93, 94}}});
}

} // namespace
} // namespace Testing
