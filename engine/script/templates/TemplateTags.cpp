// The tags of shader templates. A closing tag acts like an opening one without attributes, so that
// "</shader>" empties the passes.
#include "engine/foundation/opengl/OpenGL.h"
#include "engine/foundation/text/TextScanner.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/script/templates/CUlSimpleTemplateParser.h"

namespace {

using CTag = CUlTextRenderer::CTag;

// A tab counts as active beyond this size in either direction, so a value next to 0 counts as off.
constexpr double kLeastActiveTab = 1e-9;

/// In the order of CUlShaderLookupTable::EFunction.
constexpr std::string_view kLookupFunctions[] = {
    "HLSRange",    "LowMidHigh", "HueSatCurve", "PrimaryRGBCurves",
    "ToneCurves",  "Wheels",     "Exposure",    "Exposure2",
    "SplitToning", "Fade",       "Contrast",    "SoftKnee"};

CUlString GetName(const CTag& tag)
{
    return tag.GetAttribute("name");
}

bool IsNoop(const CTag& tag)
{
    return tag.GetAttribute("noop").GetBoolValue();
}

double ToNumber(const CUlString& text, double preset)
{
    text.ToDouble(preset);
    return preset;
}

/// A boolean, or else a number.
double ToFlag(const CUlString& text)
{
    bool flag = false;
    return text.ToBool(flag) ? flag : ToNumber(text, 0.0);
}

/// Up to three numbers with commas between them, in single precision.
std::array<float, 3> ScanTriple(const CUlString& text, float preset)
{
    std::array<float, 3> values{preset, preset, preset};
    Kestrine::LineScanner scanner(text);
    for (float& value : values) {
        // A list may stop early, and the rest keep the preset: "0.5" with a preset of 1 gives 0.5,
        // 1, 1.
        if (!scanner.Read(value) || !scanner.Expect(","))
            break;
    }
    return values;
}

// True when a single character follows the dot: "Lift.X" has its dot at index 4 of 6, while
// "Lift.XY" has an X at index 5 of 7.
bool HasComponent(const CUlString& name)
{
    return name.GetAt(name.GetLength() - 2) == '.';
}

/// The name of a control's vector: "Lift.X" gives "Lift". None when a dot is left.
std::optional<CUlString> GetVectorName(const CTag& tag, const char* attribute = "name")
{
    CUlString name = tag.GetAttribute(attribute);
    if (HasComponent(name))
        name.CutRight(2);
    return name.Contains('.') ? std::nullopt : std::optional(name);
}

/// 0 for a unit that is missing or that the renderers do not have.
uint32_t GetUnit(const CTag& tag)
{
    const uint32_t unit = tag.GetAttribute("unit").GetUIntValue();
    return unit <= CUlSimpleTemplateParser::kMaxTextureUnit ? unit : 0;
}

// An unknown type counts as 1D. An absent one does not, since ReadTexture passes "3d" in its
// place.
uint32_t GetTarget(const CUlString& type)
{
    return type.EqualsNoCase("3d")     ? GL_TEXTURE_3D
           : type.EqualsNoCase("2d")   ? GL_TEXTURE_2D
           : type.EqualsNoCase("rect") ? GL_TEXTURE_RECTANGLE
                                       : GL_TEXTURE_1D;
}

} // namespace

// Picks the reader by the tag's name and returns its verdict; an unknown tag gives false. The
// readers write straight into the containers that Parse lends, so they work only during a parse. A
// LOOKUP finds its table only if the LUT tag for it was handled before.
bool CUlSimpleTemplateParser::HandleTag(const CTag& tag, CUlTextObject**)
{
    using Parser = CUlSimpleTemplateParser;
    // Tags that define the same thing share a reader: SLIDER and EDITBOX each yield one number.
    // BUTTON and GANG are listed so that they count as known, though they define nothing.
    static constexpr std::pair<std::string_view, bool (Parser::*)(const CTag&)> kTags[] = {
        {"SHADER", &Parser::ReadShader},         {"EXTERN", &Parser::ReadExtern},
        {"CHECKBOX", &Parser::ReadCheckBox},     {"BUTTON", &Parser::ReadNothing},
        {"GANG", &Parser::ReadNothing},          {"DROPDOWN", &Parser::ReadDropDown},
        {"SLIDER", &Parser::ReadNumber},         {"HWVALUE", &Parser::ReadNumber},
        {"HWSLIDER", &Parser::ReadNumber},       {"EDITBOX", &Parser::ReadNumber},
        {"TABBAR", &Parser::ReadTabBar},         {"COLORWHEEL", &Parser::ReadColor},
        {"COLORPICKER", &Parser::ReadColor},     {"HWCOLOR", &Parser::ReadColor},
        {"COLORSELECTOR", &Parser::ReadColor},   {"PRINTERLIGHTS", &Parser::ReadPrinterLights},
        {"HWVECTOR", &Parser::ReadVector},       {"CURVEEDITOR", &Parser::ReadCurveEditor},
        {"RANGEWHEEL", &Parser::ReadRangeWheel}, {"RANGECONTROL", &Parser::ReadRangeControl},
        {"TEXTURE", &Parser::ReadTexture},       {"TEXTURELIST", &Parser::ReadTextureList},
        {"LUT", &Parser::ReadLookupTable},       {"LOOKUP", &Parser::ReadLookupFunction}};
    for (const auto& [name, read] : kTags) {
        if (tag.GetName() == name)
            return (this->*read)(tag);
    }
    return false;
}

bool CUlSimpleTemplateParser::ReadShader(const CTag& tag)
{
    *mPasses = tag.GetAttribute("passes");
    // "passes" wins over the other two attributes. Without it, the name "Glow" and the second pass
    // "Blur" give "Glow;Blur".
    if (mPasses->IsEmpty()) {
        const CUlString second = tag.GetAttribute("secondpass");
        *mPasses = second.IsEmpty() ? GetName(tag) : GetName(tag) + ";" + second;
    }
    // The "0" makes a tag without the attribute reset the size, rather than keep what an earlier
    // SHADER tag set.
    tag.GetAttribute("MinPixelSize", "0").ToDouble(*mMinPixelSize);
    return true;
}

bool CUlSimpleTemplateParser::ReadExtern(const CTag& tag)
{
    const CUlString name = GetName(tag);
    CUlString values = tag.GetAttribute("default");
    // A comma in the default makes this a colour, unless the name already picks a component.
    if (!values.Contains(',') || name.Contains('.'))
        return ReadNumber(tag);

    for (const char* component : {".r", ".g", ".b"}) {
        // Fresh in each round, so that a list that runs out leaves it empty and the component gets
        // 1.0: "0.2, 0.4" gives .r 0.2, .g 0.4 and .b 1.0.
        CUlString value;
        values.ExtractToken(",", value);
        DefineParameter(name + component, ToNumber(TrimmedView(value), 1.0), IsNoop(tag));
    }
    values.Trim();
    // What is left after three values. Without a number there, no ".a" is defined at all, not even
    // with a preset.
    if (double alpha = 0.0; values.ToDouble(alpha))
        DefineParameter(name + ".a", alpha, IsNoop(tag));
    return true;
}

bool CUlSimpleTemplateParser::ReadCheckBox(const CTag& tag)
{
    DefineParameter(GetName(tag), ToFlag(tag.GetAttribute("default")), IsNoop(tag));
    return true;
}

bool CUlSimpleTemplateParser::ReadDropDown(const CTag& tag)
{
    // These two choose a property of the layer, not a parameter.
    const CUlString name = GetName(tag);
    // For these names the || ends before ReadNumber, so nothing is defined and the tag still
    // counts as read.
    return name.EqualsNoCase("__alphamask") || name.EqualsNoCase("__vectormask") || ReadNumber(tag);
}

bool CUlSimpleTemplateParser::ReadNumber(const CTag& tag)
{
    DefineParameter(GetName(tag), ToNumber(tag.GetAttribute("default"), 1.0), IsNoop(tag));
    return true;
}

// Makes the tabs exclusive: the first variable found active stays, later ones become 0, and if
// none is active the default tab, or else the first, gets 1. Values 0, 1, 1 end as 0, 1, 0. It
// writes the values itself instead of calling DefineParameter, and ignores "noop".
bool CUlSimpleTemplateParser::ReadTabBar(const CTag& tag)
{
    CUlString titles = tag.GetAttribute("tabs");
    CUlString variables = tag.GetAttribute("variables");
    const CUlString defaultTitle = tag.GetAttribute("default");
    std::optional<CUlString> first;
    std::optional<CUlString> preferred;
    bool hasActive = false;
    uint32_t number = 1;
    for (CUlString title; titles.ExtractToken(",", title); ++number) {
        CUlString variable;
        // The two lists are consumed in step. When the variables run out, the tab's number names
        // one: tabs "A,B,C" with variables "UseA" give UseA, Tab2 and Tab3.
        if (!variables.ExtractToken(",", variable))
            variable = "Tab" + CUlString::FromUInt(number);
        if (!first)
            first = variable;
        if (!preferred && title.EqualsNoCase(defaultTitle))
            preferred = variable;

        CUlValue* value = mParameters->FindOrAddValue(variable);
        if (!value)
            mParameters->SetText(variable, "0");
        else if (hasActive)
            value->SetDouble(0.0);
        else
            hasActive = std::abs(value->GetDouble()) > kLeastActiveTab;
    }
    if (first && !hasActive)
        mParameters->FindOrAddValue(preferred.value_or(*first))->SetString("1");
    return true;
}

bool CUlSimpleTemplateParser::ReadColor(const CTag& tag)
{
    const auto name = GetVectorName(tag);
    if (name)
        DefineTriple(*name, ScanTriple(tag.GetAttribute("default"), 1.0f), IsNoop(tag));
    return name.has_value();
}

// No default is read from the tag: the three values start at 0.
bool CUlSimpleTemplateParser::ReadPrinterLights(const CTag& tag)
{
    const auto name = GetVectorName(tag);
    if (name)
        DefineTriple(*name, {}, IsNoop(tag));
    return name.has_value();
}

bool CUlSimpleTemplateParser::ReadVector(const CTag& tag)
{
    CUlString names = GetName(tag);
    if (names.Count(',') != 2)
        return false;
    for (const float value : ScanTriple(tag.GetAttribute("default"), 1.0f)) {
        CUlString name;
        names.ExtractToken(",", name);
        // HasComponent looks at the second last character, so a trailing blank would hide a name's
        // component.
        name.Trim();
        // "Lift, Gamma.Y, Gain" defines Lift.X, Gamma.Y and Gain.X.
        DefineParameter(HasComponent(name) ? name : name + ".X", value, IsNoop(tag));
    }
    return true;
}

bool CUlSimpleTemplateParser::ReadCurveEditor(const CTag& tag)
{
    const auto name = GetVectorName(tag);
    if (name) {
        // "Hue.X" gives HueMin and HueMax, by default 0 and 1. The tag's "noop" does not apply to
        // them.
        DefineParameter(*name + "Min", ToNumber(tag.GetAttribute("min"), 0.0), false);
        DefineParameter(*name + "Max", ToNumber(tag.GetAttribute("max"), 1.0), false);
    }
    return name.has_value();
}

bool CUlSimpleTemplateParser::DefineRange(const CTag& tag, const char* defaultCentre)
{
    const auto centre = GetVectorName(tag);
    const CUlString range = GetVectorName(tag, "range").value_or("");
    const CUlString tolerance = GetVectorName(tag, "tolerance").value_or("");
    // All three names are checked before the first definition, so that a faulty tag defines
    // nothing.
    if (!centre || range.IsEmpty() || tolerance.IsEmpty())
        return false;
    DefineTriple(*centre, ScanTriple(tag.GetAttribute("default", defaultCentre), 0.0f),
                 IsNoop(tag));
    DefineTriple(range, ScanTriple(tag.GetAttribute("defaultrange"), 0.0f), IsNoop(tag));
    DefineTriple(tolerance, ScanTriple(tag.GetAttribute("defaulttolerance"), 0.0f), IsNoop(tag));
    return true;
}

bool CUlSimpleTemplateParser::ReadRangeWheel(const CTag& tag)
{
    return DefineRange(tag, "0.0, 0.0, 0.0");
}

bool CUlSimpleTemplateParser::ReadRangeControl(const CTag& tag)
{
    const CUlString enable = GetVectorName(tag, "enable").value_or("");
    // The name in "enable" is tested first, since DefineRange already defines its triples when it
    // succeeds.
    if (enable.IsEmpty() || !DefineRange(tag, "180.0, 0.5, 0.5"))
        return false;
    // When the attribute is absent all three are 1, but a short list is filled up with 0: "1.0"
    // gives 1, 0, 0.
    DefineTriple(enable, ScanTriple(tag.GetAttribute("defaultenable", "1.0, 1.0, 1.0"), 0.0f),
                 IsNoop(tag));
    DefineParameter(tag.GetAttribute("invert"), ToFlag(tag.GetAttribute("defaultinvert")),
                    IsNoop(tag));
    return true;
}

CUlSimpleTemplateParser::STexture* CUlSimpleTemplateParser::AddTexture(const CTag& tag)
{
    const uint32_t unit = GetUnit(tag);
    if (unit == 0)
        return nullptr;
    // The braces fill `value` and `unit` by position, so these must stay the first two fields of
    // STexture; the others keep their defaults.
    auto texture = std::make_unique<STexture>(STexture{tag.GetAttribute("default"), unit});
    mParameters->GetText(GetName(tag), texture->value, "");
    // The index owns the texture from here on. The pointer is lent so that ReadTexture can fill in
    // the rest.
    return &mTextures->Adopt(GetName(tag), std::move(texture));
}

bool CUlSimpleTemplateParser::ReadTexture(const CTag& tag)
{
    STexture* texture = AddTexture(tag);
    if (!texture)
        return false;
    const auto clamps = [&](const char* axis) {
        // The axis's own attribute comes first, then "wrap", then "clamp": a "wrap" of "repeat"
        // with a "wrapx" of "clamp" clamps X alone.
        return tag.GetAttribute(axis, tag.GetAttribute("wrap", "clamp")).EqualsNoCase("clamp");
    };
    texture->target = GetTarget(tag.GetAttribute("type", "3d"));
    texture->clampX = clamps("wrapx");
    texture->clampY = clamps("wrapy");
    texture->clampZ = clamps("wrapz");
    tag.GetAttribute("interpolate").ToBool(texture->interpolate);
    // Must follow the reading of "interpolate", which it overrules.
    if (texture->target == GL_TEXTURE_RECTANGLE)
        texture->interpolate = false;
    return true;
}

bool CUlSimpleTemplateParser::ReadTextureList(const CTag& tag)
{
    return AddTexture(tag) != nullptr;
}

bool CUlSimpleTemplateParser::ReadLookupTable(const CTag& tag)
{
    const uint32_t unit = GetUnit(tag);
    if (unit != 0)
        mLookupTables->Adopt(GetName(tag), std::make_unique<CUlShaderLookupTable>(unit));
    return unit != 0;
}

bool CUlSimpleTemplateParser::ReadLookupFunction(const CTag& tag)
{
    CUlShaderLookupTable* table = mLookupTables->Find(tag.GetAttribute("lut"));
    const CUlString function = tag.GetAttribute("function");
    const auto known = std::ranges::find_if(
        kLookupFunctions, [&](std::string_view name) { return function.EqualsNoCase(name); });
    // The position in the list is the enumerator's value: "Exposure" is 6. For an unknown name it
    // is one past the last and goes unused, because the && below stops first.
    const auto kind = static_cast<CUlShaderLookupTable::EFunction>(known - kLookupFunctions);
    return table && known != std::end(kLookupFunctions) &&
           table->AddFunction(kind, tag.GetAttribute("swizzle"), tag.GetAttribute("variables"));
}
