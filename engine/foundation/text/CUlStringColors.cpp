// Conversions between CUlString and colours.
#include "engine/foundation/text/CUlString.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

namespace {
/// Red, green, blue and alpha, as they lie in a colour value.
using Components = std::array<uint8_t, 4>;
static_assert(std::endian::native == std::endian::little);

constexpr uint8_t kFull = 255;
constexpr Components kOpaqueBlack = {0, 0, 0, kFull};

constexpr std::pair<std::string_view, uint32_t> kNamedColors[] = {
    {"black", 0xFF000000}, {"white", 0xFFFFFFFF}, {"red", 0xFF0000FF},     {"green", 0xFF00FF00},
    {"blue", 0xFFFF0000},  {"cyan", 0xFFFFFF00},  {"magenta", 0xFFFF00FF}, {"yellow", 0xFF00FFFF}};

constexpr uint32_t kAlphaBits = 0xFF000000;
constexpr uint32_t kHalfAlpha = 0x80000000;
constexpr uint32_t kHalfIntensity = 0x00808080;

std::optional<uint32_t> ReadNamedColor(CUlString text)
{
    const auto takeWord = [&text](std::string_view word) {
        const bool taken = text.RemovePrefix(word, false);
        text.Trim();
        return taken;
    };
    enum class EShade
    {
        Dark,
        Medium,
        Light
    } shade = EShade::Medium;
    bool transparent = false;
    for (;;) {
        if (takeWord("transparent"))
            transparent = true;
        else if (takeWord("dark"))
            shade = EShade::Dark;
        else if (takeWord("light"))
            shade = EShade::Light;
        else if (takeWord("medium"))
            shade = EShade::Medium;
        else
            break;
    }
    for (auto [name, color] : kNamedColors) {
        if (!text.EqualsNoCase(name))
            continue;
        if (transparent)
            color &= kHalfAlpha | ~kAlphaBits;
        if (shade == EShade::Dark)
            color &= kAlphaBits | kHalfIntensity;
        return shade == EShade::Light ? color | kHalfIntensity : color;
    }
    return std::nullopt;
}

std::optional<uint32_t> ReadSingleColor(const CUlString& text)
{
    // Byte text goes first, so "12" is the byte 0x12: stored files rely on it.
    Components components = kOpaqueBlack;
    if (text.DecodeBinaryText(components.data(), components.size()))
        return std::bit_cast<uint32_t>(components);
    // A number beyond 32 bits must not saturate to white. A minus wraps, as it always has.
    uint32_t value = 0;
    uint64_t magnitude = 0;
    if (!text.ToUInt(value))
        return ReadNamedColor(text);
    if (!text.Contains('-') && (!text.ToUInt64(magnitude) || magnitude > UINT32_MAX))
        return std::nullopt;
    return value;
}

/// A "0x" byte, a byte value, or a fraction of full scale.
bool ReadComponent(CUlString text, uint8_t& component)
{
    text.Trim();
    if (text.RemovePrefix("0x", false))
        return text.DecodeBinaryText(&component, 1);
    uint32_t whole = 0;
    double fraction = 0.0;
    if (text.ToUInt(whole))
        component = static_cast<uint8_t>(std::min<uint32_t>(whole, kFull));
    else if (text.ToDouble(fraction)) {
        // Like a negative integer, a negative fraction counts as too large.
        const double scaled = std::trunc(fraction * kFull);
        component = scaled < 0.0 || scaled > kFull ? kFull : static_cast<uint8_t>(scaled);
    } else
        return false;
    return true;
}

std::optional<uint32_t> ReadComponentList(CUlString text)
{
    Components components = kOpaqueBlack;
    CUlString token;
    for (uint8_t& component : components)
        if (text.ExtractToken(",", token) && !ReadComponent(token, component))
            return std::nullopt;
    return std::bit_cast<uint32_t>(components);
}

bool ReadFloat(std::string_view text, float& value)
{
    double number = 0.0;
    if (!CUlString(TrimmedView(text)).ToDouble(number))
        return false;
    value = static_cast<float>(number);
    return true;
}
} // namespace

CUlString CUlString::FromColor(uint32_t color)
{
    const auto [red, green, blue, alpha] = std::bit_cast<Components>(color);
    const CUlString text = FromUInt8(red) + ',' + FromUInt8(green) + ',' + FromUInt8(blue);
    return alpha == kFull ? text : text + ',' + FromUInt8(alpha);
}

bool CUlString::ParseColor(uint32_t& color) const
{
    const CUlString text = TrimmedView(View());
    const auto parsed = text.Contains(',') ? ReadComponentList(text) : ReadSingleColor(text);
    if (parsed)
        color = *parsed;
    return parsed.has_value();
}

bool CUlString::ParseFloatColor(std::span<float, 4> color) const
{
    const uint32_t commas = Count(',');
    if (commas >= color.size())
        return false;
    const bool grey = commas < 2;

    CUlString rest = *this;
    CUlString token;
    float rgb[3] = {};
    for (float& component : std::span(rgb, grey ? 1 : 3))
        if (!rest.ExtractToken(",", token) || !ReadFloat(token, component))
            return false;

    float alpha = 1.0f;
    const bool hasAlpha = commas == 1 || !TrimmedView(rest).empty();
    if (hasAlpha && !ReadFloat(rest, alpha))
        return false;
    SetFloatColor(color, rgb[0], rgb[grey ? 0 : 1], rgb[grey ? 0 : 2], alpha);
    return true;
}

void SetFloatColor(std::span<float, 4> color, float red, float green, float blue, float alpha)
{
    color[0] = red;
    color[1] = green;
    color[2] = blue;
    color[3] = alpha;
}
