// The colour panel's parameters and the host colour group behind them.
#include "engine/settings/curves/CUlAnimation.h"
#include "tests/engine/look/grading/GradingFixtures.h"

using namespace GradingFixtures;
using testing::ElementsAre;

namespace {

// Starts from zeros, so a parameter that writes nothing reads as 0, 0, 0.
std::array<double, 3> GetXYZ(CGrading& look, int32_t index)
{
    std::array<double, 3> xyz{};
    look.GetParameterXYZ(index, &xyz[0], &xyz[1], &xyz[2]);
    return xyz;
}

CUlString GetCurveText(CGrading& look, int32_t index)
{
    CUlAnimation curve;
    look.GetParameterCurve(index, curve);
    return curve.ToString();
}

TEST(Panel, TheMapFindsEveryParameterInTheDefaultGrading)
{
    // From which parameter on which layer serves.
    const std::map<int32_t, uint32_t> layers = {
        {0, 4},   {1, 2},   {2, 4},   {13, 11}, {14, 7},  {15, 8},       {16, 9},
        {22, 10}, {23, 15}, {24, 13}, {29, 14}, {30, 18}, {31, 17},      {36, 21},
        {37, 20}, {57, 23}, {62, 24}, {63, 0},  {64, 27}, {65, kNoIndex}};
    const auto look = MakeDefaultLook();
    std::string kinds;
    for (int32_t index = 0; index <= 65; ++index) {
        // The table lists just the first parameter of each run. The step back from upper_bound
        // finds the last entry at or below the index: for 10 it goes from 13 back to 2, which
        // gives layer 4.
        EXPECT_EQ(look->GetParameterLayer(index), (--layers.upper_bound(index))->second) << index;
        // One digit per parameter, so a position in the expected text is the parameter's index.
        kinds += std::to_string(uint32_t(CGrading::GetParameterKind(index)));
    }
    EXPECT_EQ(kinds, "081111111111108111144110166667013333000005551111333311111011110001");
    EXPECT_EQ(GetParameterRange(12), (SParameterRange{0, 0, 100, 200, 300}));
    EXPECT_EQ(GradingParamName(70), "");
    EXPECT_FALSE(look->GetParameterBool(kParamHasCustomLayers));
    EXPECT_TRUE(look->IsBypassedAt(0));
    EXPECT_TRUE(BuildDefaultGrading(1)->GetShader(4)->IsShader("BasicCorrection"));

    Key& key = look->mGrading->EditKey(0);
    // The insertion at 18 comes before the one at 8, so both positions are those of the untouched
    // default grading. The second insertion then moves the two Wheels layers to 18 and 19.
    key.InsertShader(18, std::make_unique<Layer>("Wheels"));
    key.InsertShader(8, std::make_unique<Layer>("LUT"));
    key.AppendShader(std::make_unique<Layer>("Wheels"));
    // Edits made directly on a key don't reach the map, so it has to be discarded by hand before
    // asking again.
    look->InvalidateParameterMap();
    // The LUT placed in the preset group is not taken for the panel's own.
    EXPECT_EQ(look->GetParameterLayer(kParamLut), 2u);
    // Of two Wheels layers in the group the later one serves, while the one after the host group
    // counts as a custom layer.
    EXPECT_EQ(look->GetParameterLayer(32), 19u);
    EXPECT_TRUE(look->GetParameterBool(kParamHasCustomLayers));
}

TEST(Panel, EveryParameterIsSetInEveryKeyAndInNoUndoRecord)
{
    const auto look = MakeDefaultLook();
    look->mGrading->EditKey(0).AppendShader(std::make_unique<Layer>("Custom"));
    AddKeyAt(*look, 10);
    // Done before the snapshot, so that what it may add to the keys is not counted as a change by
    // the setters.
    look->EnsureHostColorGroup();
    const std::string before = KeyframesText(*look->mGrading);
    const Record record = TakeRecord(*look->mGrading);

    // Makes a different curve for each index, such as 0.24 at 0.25 for index 24, so that
    // parameters swapped with each other show up.
    const auto curveOf = [](int32_t index) {
        CUlAnimation curve;
        curve.FromString(fmt::format("linear,value:0@0;0.{}@0.25;0.75@0.5;1@1", index).c_str());
        return curve;
    };
    // Calls the handler that fits the kind of each parameter, with a value derived from its index.
    // Setting and checking both go through this walk, so the values expected are those that were
    // set. Files are left out.
    const auto forEachParameter = [&](auto onSwitch, auto onNumber, auto onCurve, auto onTriple) {
        for (int32_t index = 0; index < kParamHasCustomLayers; ++index) {
            SCOPED_TRACE(index);
            const EParameterKind kind = CGrading::GetParameterKind(index);
            if (kind == EParameterKind::Switch)
                onSwitch(index, GradingParamName(index) != "__Visible");
            else if (kind == EParameterKind::Number)
                onNumber(index, index + 0.5);
            else if (kind == EParameterKind::ToneCurve || kind == EParameterKind::HueCurve)
                onCurve(index, curveOf(index));
            else if (kind != EParameterKind::File)
                onTriple(index, index, -1.5, 0.25);
        }
    };
    forEachParameter(std::bind_front(&CGrading::SetParameterBool, look.get()),
                     std::bind_front(&CGrading::SetParameterValue, look.get()),
                     std::bind_front(&CGrading::SetParameterCurve, look.get()),
                     std::bind_front(&CGrading::SetParameterXYZ, look.get()));
    // These writes come before the look is saved, so whatever they changed could still disturb the
    // checks that follow.
    for (const int32_t readOnly : {64, 65, -1})
        look->SetParameterValue(readOnly, 1);

    // The second key, once saved and loaded, must answer as the first was set.
    const auto loaded = CGrading::ReadLookXml(look->GetLookXml());
    loaded->mGrading->DeleteKeyframe(0);
    forEachParameter(
        [&](int32_t index, bool on) { EXPECT_EQ(loaded->GetParameterBool(index), on); },
        [&](int32_t index, double value) { EXPECT_EQ(loaded->GetParameterValue(index), value); },
        [&](int32_t index, const CUlAnimation& curve) {
            EXPECT_EQ(GetCurveText(*loaded, index), curve.ToString());
        },
        [&](int32_t index, auto... xyz) {
            EXPECT_THAT(GetXYZ(*loaded, index), ElementsAre(xyz...));
        });
    EXPECT_FALSE(loaded->mGrading->GetKey(0).GetShader(2)->IsVisible());
    // The layer after the host group belongs to the user, and no panel value may end up in it.
    EXPECT_EQ(loaded->mGrading->GetKey(0).GetShader(27)->GetValueCount(), 0u);

    // The record was taken before the setters ran. Restoring it must bring back the old keys,
    // which fails if a setter writes into data that the record shares.
    look->mGrading->RestoreUndoData(record.Get());
    EXPECT_EQ(KeyframesText(*look->mGrading), before);
}

TEST(Panel, ControlsAtRestHaveNoEffect)
{
    const auto look = MakeDefaultLook();
    // Rest is not the same for all triples: 1 for parameter 19, 0 for parameter 32.
    EXPECT_THAT(GetXYZ(*look, 19), ElementsAre(1, 1, 1));
    EXPECT_THAT(GetXYZ(*look, 32), ElementsAre(0, 0, 0));
    EXPECT_EQ(GetCurveText(*look, 25), "cubic,value:0@0;1@1");
    EXPECT_EQ(look->GetParameterValue(kParamFeather), 50);

    // Writes every resting value back, since a value stored explicitly must count as no effect
    // just like one that was not set. The curve calls are made for all kinds, so they must also do
    // no harm on a parameter that is not a curve.
    for (int32_t index = 0; index < kParameterCount; ++index) {
        if (CGrading::GetParameterKind(index) == EParameterKind::Number)
            look->SetParameterValue(index, GetParameterRange(index).defaultValue);
        CUlAnimation curve;
        look->GetParameterCurve(index, curve);
        look->SetParameterCurve(index, curve);
    }
    look->SetParameterXYZ(19, 1, 1, 1);
    // These only qualify other controls.
    look->SetParameterValue(5, 400);
    look->SetParameterBool(38, false);
    look->SetParameterXYZ(41, 0.1, 0.2, 0.3);
    look->SetHdr(true);
    EXPECT_EQ(look->mGrading->GetKey(0).GetShader(13)->FindText("HDR"), "1");
    EXPECT_TRUE(look->IsBypassedAt(0));
    EXPECT_TRUE(CGrading::ReadLookXml(look->GetLookXml())->IsBypassedAt(0));

    // Shows that the checks above mean something: one real change ends the bypass.
    look->SetParameterValue(kParamExposure, 1);
    EXPECT_FALSE(look->IsBypassedAt(0));
}

TEST(Panel, AWriterGivesEveryKeyAWholeHostGroup)
{
    // Layer 24 belongs to the default grading, so this host group lacks one of its parts. It must
    // be treated like the key that has no host group at all.
    auto incomplete = BuildDefaultGrading(2);
    incomplete->RemoveShader(24);
    incomplete->AppendShader(std::make_unique<Layer>("A"));
    for (const Key::Ref& first : {incomplete, MakeKey("A")}) {
        const auto look = CGrading::Create(2, first);
        look->mGrading->PutKey(MakeKey("B", 10));
        // Makes the second key the current one, so that a setter working on the current key alone
        // would leave the first unchanged.
        look->mGrading->EvaluateAt(10);
        EXPECT_EQ(look->GetParameterValue(kParamExposure), 0);
        // Reading a parameter builds no host group; it answers with the resting value and the key
        // shows just its own layer.
        EXPECT_EQ(Outline(look->mGrading->GetKey(0)), "A");

        look->SetParameterValue(kParamExposure, 2);
        look->SetParameterBool(kParamCustomOn, false);
        for (const auto& key : look->mGrading->GetKeys()) {
            // The new group takes layers 0 to 26, ahead of the key's own, which moves to 27 and is
            // the one switched off.
            EXPECT_EQ(Outline(*key, 0, 27), Outline(*BuildDefaultGrading(2)));
            EXPECT_EQ(key->GetShader(4)->FindText("Exposure"), "2");
            EXPECT_TRUE(key->GetShaderCount() == 28 && !key->GetShader(27)->IsShownFlag());
        }
    }
}

TEST(Panel, AnIntensityAboveFullAppliesThePresetTwice)
{
    struct Case
    {
        const char *shaders, *title, *at150, *at80;
    };
    // Above 100 the preset stands twice, the second time with the excess as its opacity, so 150
    // gives 0.5. Below 100 it stands once, so 80 gives 0.8. Several loose layers with a title are
    // put in a group, while layers that already form groups are not wrapped again and the title
    // goes to the last one.
    for (const Case& c : {Case{"A", "", "A A@0.5", "A@0.8"},
                          {"A B", "T", "( A B )T ( A B )T@0.5", "( A B )T@0.8"},
                          {"( A ) ( A )", "T", "( A ) ( A )T ( A ) ( A )T@0.5", "( A ) ( A )T@0.8"},
                          {"A B C", "", "A B C A B C@0.5", "A B C@0.8"}}) {
        const auto look = MakeDefaultLook();
        AddKeyAt(*look, 10);
        const auto expect = [&](const char* layers, uint32_t key) {
            EXPECT_EQ(Preset(*look, key), fmt::format("Linearize {} Linearize", layers));
        };
        // Set while there is no preset: no layer appears, but the value is kept and applies as
        // soon as a look is chosen.
        look->SetParameterValue(kParamIntensity, 150);
        EXPECT_EQ(Preset(*look), "");
        look->ApplyLook(MakeKey(c.shaders).Get(), c.title);
        expect(c.at150, 0);
        // Setting 80 twice and going up and down must not pile up copies or multiply opacities.
        // The layers are checked in the second key, for 80 and 150; for 120 the value read back is
        // enough.
        for (const double percent : {80, 80, 120, 150, 80}) {
            look->SetParameterValue(kParamIntensity, percent);
            EXPECT_EQ(look->GetParameterValue(kParamIntensity), percent);
            if (percent != 120)
                expect(percent == 80 ? c.at80 : c.at150, 1);
        }
        look->ApplyLook(nullptr);
        EXPECT_EQ(Preset(*look), "");
    }
}

TEST(Panel, AnOlderPresetBecomesThePresetOfADefaultLook)
{
    const auto look = CGrading::Create(2, MakeKey("A B"));
    // Without the path among the properties there is nothing to convert, and the layers stay
    // custom ones.
    EXPECT_FALSE(look->ConvertLoadedPreset());
    EXPECT_TRUE(look->GetParameterBool(kParamHasCustomLayers));
    look->mProperties->SetValue(CUlValue("LoadedFromPath", "/looks/Old.look"));
    EXPECT_TRUE(look->ConvertLoadedPreset());
    EXPECT_EQ(Preset(*look), "Linearize ( A B )Old.look Linearize");
    CUlString path;
    EXPECT_EQ(look->GetParameterText(path, kParamPreset), "/looks/Old.look");
    // The property is used up by the conversion, and the path is then found through the preset
    // parameter.
    EXPECT_EQ(look->mProperties->GetCount(), 0u);
}

} // namespace
