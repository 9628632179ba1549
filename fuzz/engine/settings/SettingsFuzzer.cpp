// Reads the input as a settings file, as curves, as a property list and as an output name.
#include "engine/foundation/errors/CUlError.h"
#include "engine/foundation/xml/CUlXMLFile.h"
#include "engine/settings/curves/CUlAnimation.h"
#include "engine/settings/storage/CUlStorageXMLFile.h"
#include "engine/settings/values/CUlPropertyList.h"
#include "engine/settings/values/RenderTokens.h"

#include <cstdlib>

namespace {

// Thinning takes quadratic time or more.
constexpr uint32_t kMostKeysToThin = 40;

// Unlike assert, this still checks in a build that defines NDEBUG.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads the text as a store, asks each value for several types whatever it holds, then saves and
// reloads the store. The results of the conversions are dropped: there, only a crash or a
// sanitizer report counts.
void FuzzSettings(const CUlString& text)
{
    CUlStorageXMLFile store("", "values", true);
    store.LoadFromText(text);
    for (uint32_t index = 0; index < store.GetValueCount(); ++index) {
        const CUlValue& value = *store.GetValueAt(index);
        uint8_t bytes[8];
        // A value may be longer than the eight bytes, so the size passed is what bounds the write.
        value.GetBinary(bytes, sizeof bytes, 0);
        value.GetColor();
        value.GetIntQuad();
        value.GetTimeCode({});
    }

    // Whatever is saved loads again, with the same values.
    CUlString saved;
    store.SaveToText(saved, text.GetLength() % 2 == 0);
    CUlStorageXMLFile reloaded(&saved, "values", true);
    Require(reloaded.Load());
    for (uint32_t index = 0; index < reloaded.GetValueCount(); ++index) {
        // Looked up by name and not by index, so the two stores may order their values
        // differently.
        const CUlValue* original = store.FindValue(*reloaded.GetValueNameAt(index));
        Require(original && original->GetString() == reloaded.GetValueAt(index)->GetString());
    }
}

void Exercise(const CUlAnimation& curve)
{
    // Key times must strictly increase, so two keys at the same time abort. Starting at 1 lets a
    // curve with no key or a single one pass.
    for (uint32_t index = 1; index < curve.GetKeyCount(); ++index)
        Require(curve.GetKey(index - 1).mTime < curve.GetKey(index).mTime);
    for (const double time : {-1e300, -7.5, 0.0, 0.3, 1e9 + 1})
        curve.EvaluateAnimation(time);

    // The curve's own text must be readable again. Of the result only the interpolation is
    // compared, not the keys.
    CUlAnimation copy;
    Require(copy.FromString(curve.ToString()));
    Require(copy.GetInterpolation() == curve.GetInterpolation());
}

void FuzzCurves(const CUlString& text)
{
    CUlAnimation x;
    CUlAnimation y;
    // The result is ignored, as most inputs are no curve. Whatever x holds after a failed read
    // must still pass Exercise.
    x.FromString(text);
    Exercise(x);

    const std::array both{&x, &y};
    CUlAnimation::CurvesFromString(text, both);
    Exercise(y);
    CUlAnimation::CurvesToString(both);
    // Counted after the joint read, which was handed x as well. A curve of 40 keys is still
    // thinned, one of 41 is not.
    if (x.GetKeyCount() <= kMostKeysToThin)
        CUlAnimation::FindRedundantKeysJointly(both, 1.0, false);
}

void FuzzProperties(const CUlString& text)
{
    // Leaves each token's output string untouched, so the expansion also has to cope with a
    // listener that supplies nothing.
    struct : IUlTokenListener
    {
        void OnToken(const CUlString&, CUlString&) override {}
    } listener;

    // Stays null when the text is no XML. An empty property list then takes its place below, so
    // the name is expanded for every input.
    std::unique_ptr<CUlPropertyList> list;
    try {
        CUlXMLFile xml;
        xml.Open(text, false);
        std::unique_ptr<CUlError> error;
        list = CUlPropertyList::ReadXml(xml, &error);
    } catch (const CUlXMLParseError&) {}
    CUlString name = text;
    ExpandRenderTokens(listener, name, list ? *list : CUlPropertyList(), 25);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The view carries the size, so the bytes need no terminating null.
    const CUlString text(std::string_view(reinterpret_cast<const char*>(data), size));
    FuzzSettings(text);
    FuzzCurves(text);
    FuzzProperties(text);
    return 0;
}
