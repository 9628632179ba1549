// Small stacks and looks, and short texts that show what they hold.
#pragma once

#include "engine/foundation/xml/CUlXMLFile.h"
#include "engine/look/grading/CGrading.h"
#include "engine/look/grading/panel/DefaultGrading.h"

#include <gmock/gmock.h>

#include <sstream>

namespace GradingFixtures {

using namespace Kestrine;
using Layer = CUlShaderParamStorage;
using Key = CUlGradingParamStorage;
using Record = CUlSharedRef<CUlUndoData>;

/// A triangle whose first corner moves from x = 1 at time 0 to x = 5 at time 4.
inline constexpr const char* kMovingMaskXml =
    R"(<width>16</width><height>16</height><contour>
       <point><inner>"linear,value:1,2@0;5,2@4"</inner></point>
       <point><inner>9,2</inner></point><point><inner>9,9</inner></point></contour>)";

inline CUlSharedRef<CUlShadingMask> MakeMovingMask()
{
    CUlXMLFile xml;
    xml.Open(kMovingMaskXml, false);
    std::unique_ptr<CUlError> error;
    return CUlShadingMask::ReadXML(xml, error);
}

/// From shader names between blanks; "(" and ")" are the group markers.
inline Key::Ref MakeKey(const std::string& shaders, double time = 0, bool tween = false)
{
    auto key = MakeSharedRef<Key>();
    std::istringstream words(shaders);
    for (std::string word; words >> word;)
        key->AppendShader(std::make_unique<Layer>(word == "("   ? "__GroupBegin"
                                                  : word == ")" ? "__GroupEnd"
                                                                : word));
    key->SetTime(time);
    key->SetTween(tween);
    return key;
}

/// The reverse of MakeKey, with a group's title after its ")" and opacities after an "@".
inline std::string Outline(const Key& key, uint32_t first = 0, uint32_t end = kNoIndex)
{
    std::string text;
    for (uint32_t index = first; index < std::min(end, key.GetShaderCount()); ++index) {
        const Layer& layer = *key.GetShader(index);
        text += index > first ? " " : "";
        text += IsGroupBegin(layer) ? "("
                : IsGroupEnd(layer) ? ")" + layer.GetCustomName()
                                    : layer.GetShaderName();
        if (layer.GetOpacity() != 1)
            text += fmt::format("@{:.3g}", layer.GetOpacity());
    }
    return text;
}

/// What a key's preset group holds, in a look that grew from the default grading.
inline std::string Preset(const CGrading& look, uint32_t keyIndex = 0)
{
    constexpr uint32_t kPresetBegin = 7;
    const Key& key = look.mGrading->GetKey(keyIndex);
    return Outline(key, kPresetBegin + 1, key.FindGroupEnd(kPresetBegin) - 1);
}

inline std::unique_ptr<CGrading> MakeDefaultLook()
{
    return CGrading::Create(2, BuildDefaultGrading(2));
}

inline void AddKeyAt(CGrading& look, double time)
{
    look.mGrading->EvaluateAt(time);
    look.mGrading->SetKeyframe();
}

inline std::string KeyframesText(const CUlGradingAnimation& animation)
{
    CUlString text;
    animation.WriteKeyframesXml(text, 0);
    return text.GetText();
}

inline Record TakeRecord(CUlUndoableObject& object)
{
    return Record::Adopt(object.GetUndoData());
}

/// A ".cube" of size 2 whose last entry is (white, 0.5, 0.25).
inline std::string CubeText(double white = 1)
{
    return fmt::format(
        "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n{} 0.5 0.25\n", white);
}

} // namespace GradingFixtures
