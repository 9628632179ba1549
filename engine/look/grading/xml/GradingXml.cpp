// The two elements that hold a stack of layers: <keyframe> and <Grading>.
#include "engine/foundation/text/CUlLocalization.h"
#include "engine/foundation/xml/XMLQuotes.h"
#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "engine/look/grading/model/CUlGradingAnimation.h"
#include "engine/look/grading/xml/StackXml.h"

namespace Kestrine {
namespace {

constexpr const char* kEmptyKeyframe =
    "$$$/Errors/EmptyKeyframeTagInGradingDefinition=Empty <keyframe> tag in grading definition";
constexpr const char* kTooManyLayers =
    "$$$/Errors/TooManyLayersInGradingDefinition=a key holds more than 1024 layers, the most "
    "that is read";
static_assert(CUlGradingParamStorage::kMaxLayers == 1024, "the message gives the limit");
constexpr const char* kTooManyLookLayers =
    "$$$/Errors/TooManyLayersInLook=the look's keys hold more than 131072 layers in all, the most "
    "that is read";
static_assert(CUlGradingParamStorage::kMaxLookLayers == 131072, "the message gives the limit");
constexpr const char* kOldBase = "$$$/Errors/BackwardCompatibilityWithOlderULCPSNotImplemented="
                                 "Backwards compatibility with older ULCPs is currently not "
                                 "implemented.";

/// Beyond this slope a blend would overshoot.
constexpr double kMaxEase = 3;

// Empty is kept apart from Failed because a keyframe without children gets a message of its own;
// ReadXML returns null for both.
enum class EReading
{
    Done,
    Empty,
    Failed
};

void WriteStack(CUlXMLWriter& xml, const CUlGradingParamStorage& stack)
{
    xml.Value("selectedlayer", stack.GetSelectedLayer());
    for (const CUlShaderParamStorage& layer : stack.GetShaders())
        layer.WriteXml(xml.GetText(), xml.GetIndent(), true);
}

// `layersBefore` counts the layers of the keys read earlier, for the limit on the whole look. A
// child that is neither a layer nor an old base goes to `readOtherChild`, the selection included.
EReading ReadStack(CUlGradingParamStorage& stack, CUlXMLFile& xml, std::unique_ptr<CUlError>& error,
                   const CUlXMLHandler& readOtherChild, uint32_t layersBefore = 0)
{
    uint32_t selected = 0;
    bool hasChildren = false;
    const bool read = ForEachXMLChild(xml, [&] {
        hasChildren = true;
        if (xml.IsTag("shader"))
            return ReadShaderElement(stack, xml, error, false, layersBefore);
        if (xml.IsTag("base"))
            return ReportOldBaseElement(error);
        if (xml.IsTag("selectedlayer"))
            xml.GetValue().ToUInt(selected);
        return readOtherChild();
    });
    if (!read)
        return EReading::Failed;
    // Set once the layers are there: WriteStack puts the number in front of them, so when it is
    // read there is nothing yet to select.
    stack.SetSelectedLayer(selected);
    stack.NormalizeLayers();
    return hasChildren ? EReading::Done : EReading::Empty;
}

// Takes one child per call. A tag it does not know, or a text that does not convert, falls through
// the tests and leaves the key as it was.
void ReadTiming(CUlGradingParamStorage& key, const CUlXMLFile& xml)
{
    const CUlString& text = xml.GetValue();
    double number = 0;
    bool flag = false;
    if (xml.IsTag("time") && text.ToDouble(number))
        key.SetTime(number);
    else if (xml.IsTag("tween") && text.ToBool(flag))
        key.SetTween(flag);
    else if (xml.IsTag("easein") && text.ToDouble(number, 0, kMaxEase))
        key.SetEaseIn(number);
    else if (xml.IsTag("easeout") && text.ToDouble(number, 0, kMaxEase))
        key.SetEaseOut(number);
}

} // namespace

// Can return false without setting `error`, when the element has no children or the stack does not
// take the layer; a caller that must report a cause has to supply one then.
bool ReadShaderElement(CUlGradingParamStorage& stack, CUlXMLFile& xml,
                       std::unique_ptr<CUlError>& error, bool keepColorSpace, uint32_t layersBefore)
{
    // Refused before the layer is built, so that a document of many layers costs no more than
    // the limit's worth of them.
    if (stack.GetShaderCount() >= CUlGradingParamStorage::kMaxLayers) {
        error = MakeXMLError(xml, kTooManyLayers);
        return false;
    }
    // With 131000 layers in earlier keys, a key that holds 72 is refused its next one, though it
    // is far below its own limit.
    if (layersBefore + stack.GetShaderCount() >= CUlGradingParamStorage::kMaxLookLayers) {
        error = MakeXMLError(xml, kTooManyLookLayers);
        return false;
    }
    auto layer = CUlShaderParamStorage::ReadXml(xml, error);
    if (!layer)
        return false;
    // A skipped layer counts as success, so reading goes on; as it never enters the stack, it uses
    // up none of either limit.
    if (layer->GetShaderName().IsEmpty() ||
        (!keepColorSpace && layer->IsShader(ShaderName::kColorSpace)))
        return true;
    return stack.AppendShader(std::move(layer)) != kNoIndex;
}

// Returns false so that a child handler can pass the result on and stop the reading.
bool ReportOldBaseElement(std::unique_ptr<CUlError>& error)
{
    error = std::make_unique<CUlError>(TranslateKeyString(kOldBase));
    return false;
}

// A bypassed stack writes nothing, not even an empty element.
void CUlGradingParamStorage::WriteXML(CUlString& out, uint32_t indent) const
{
    CUlXMLWriter xml(out, indent);
    if (!IsBypassed(true))
        xml.Element("Grading", [&] { WriteStack(xml, *this); });
}

CUlGradingParamStorage::Ref CUlGradingParamStorage::ReadXML(CUlXMLFile& xml,
                                                            std::unique_ptr<CUlError>& error)
{
    Ref grading = MakeSharedRef<CUlGradingParamStorage>();
    return ReadStack(*grading, xml, error, [] {}) == EReading::Done ? grading : nullptr;
}

// Detach leaves the reference with the caller, who has to release it. The cause of a failure is
// dropped.
IUlXMLObject* CUlGradingParamStorage::CreateFromXML(CUlXMLFile& xml)
{
    std::unique_ptr<CUlError> unwanted;
    return ReadXML(xml, unwanted).Detach();
}

void CUlGradingAnimation::WriteKeyframesXml(CUlString& out, uint32_t indent) const
{
    if (mTimeMapping) {
        // On a copy: the way there and back would not give exactly the same times.
        CUlGradingAnimation inFileTime(*this);
        inFileTime.ConvertKeyTimes(*mTimeMapping, ETimeMapDirection::ToFile, true, false);
        // This call relies on the copy having no mTimeMapping after the conversion; a copy that
        // kept it would convert and call itself again without end.
        return inFileTime.WriteKeyframesXml(out, indent);
    }
    CUlXMLWriter xml(out, indent);
    xml.Value("name", EscapeXMLQuotes(GetName()));
    for (const KeyRef& key : GetKeys()) {
        xml.Element("keyframe", [&] {
            xml.Value("time", key->GetTime());
            xml.Value("tween", key->GetTween());
            xml.Value("easein", key->GetEaseIn());
            xml.Value("easeout", key->GetEaseOut());
            WriteStack(xml, *key);
        });
    }
}

// The key joins the animation once it has been read whole, so a failure leaves the animation's
// keys as they were.
bool CUlGradingAnimation::ReadKeyframeXml(CUlXMLFile& xml, std::unique_ptr<CUlError>& error,
                                          uint32_t* layersRead)
{
    KeyRef key = ReadKeyXml(xml, error, layersRead);
    if (!key)
        return false;
    PutKey(std::move(key));
    return true;
}

CUlGradingAnimation::KeyRef CUlGradingAnimation::ReadKeyXml(CUlXMLFile& xml,
                                                            std::unique_ptr<CUlError>& error,
                                                            uint32_t* layersRead)
{
    KeyRef key = MakeSharedRef<CUlGradingParamStorage>();
    // The value for a file that says nothing about it; ReadTiming overrides it when the element is
    // there.
    key->SetTween(true);
    const EReading reading = ReadStack(
        *key, xml, error, [&] { ReadTiming(*key, xml); }, layersRead ? *layersRead : 0);
    if (reading == EReading::Empty)
        error = MakeXMLError(xml, kEmptyKeyframe);
    if (reading != EReading::Done)
        return nullptr;
    // Adds what the stack holds after NormalizeLayers, and only for a key that was read: keys of
    // 10 and 5 layers bring the total from 0 to 15.
    if (layersRead)
        *layersRead += key->GetShaderCount();
    return key;
}

} // namespace Kestrine
