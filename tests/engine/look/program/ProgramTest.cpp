// From a look to the steps of a program, and the tone curve.
#include "engine/look/program/FadeShaderChain.h"
#include "engine/look/program/ToneCurve.h"
#include "tests/engine/look/grading/GradingFixtures.h"

using namespace GradingFixtures;

namespace {

/// The program with each grading's name replaced by the layers that the provider has under it.
struct Built
{
    // Builds the program and cuts it at the bars. A step under which the provider has a grading is
    // replaced by that grading's layers, since its name is of no interest to the tests. Steps such
    // as "frame" or "*push" are kept as they are.
    Built(const CGrading& look, double time, const SEditingView& view = {})
    {
        CUlString program = "frame";
        BuildFadeShaderChain(program, provider, look, time, view);
        for (CUlString step; program.ExtractToken("|", step);) {
            const Key* key = provider.GetGrading(step);
            if (key)
                keys.push_back(key);
            text += (key ? Outline(*key) : step.GetText()) + '|';
        }
    }

    // Holds the gradings that the bare pointers in keys refer to, so a Built must outlive each use
    // of its keys.
    CUlSimpleCompDataProvider provider;
    std::vector<const Key*> keys;
    std::string text;
};

Key::Ref MakeHostKey(const char* shaders, double time = 0)
{
    auto key = MakeKey(shaders, time, true);
    // Marks the first layer, which is the group in parentheses, as the part that is to be applied
    // ahead of a fade.
    key->EditShader(0)->SetText("__RiVodez", "1");
    return key;
}

TEST(FadeShaderChain, OneKeyOrAFadeBetweenTwo)
{
    const auto look = CGrading::Create(2, MakeKey("A"));
    look->mGrading->PutKey(MakeKey("B", 10, true));
    look->mGrading->PutKey(MakeKey("C", 20, false));
    look->GetLuts().AddTail(new CUl3DLUT)->item->SetName("Film");
    // Before the first key A holds alone. At 2.5 the fade from 0 to 10 is a quarter done. A time
    // within a few billionths of a key counts as on it, so no fade of almost 1 is built. C was
    // made without a fade, so B holds unchanged until 20.
    const std::pair<double, const char*> programs[] = {{-1, "frame|A|"},
                                                       {2.5, "frame|*push|A|*pop|B|*fade 0.25|"},
                                                       {10 - 5e-9, "frame|B|"},
                                                       {19, "frame|B|"}};
    for (const auto& [time, text] : programs) {
        const Built built(*look, time);
        EXPECT_EQ(built.text, text);
        // Where nothing has to be altered, the provider gets the look's own key and not a copy.
        EXPECT_TRUE(look->mGrading->FindKeyWithShader(built.keys[0]->GetShader(0))) << "copied";
        // The look's LUTs are handed to the provider too, under names that ignore case.
        EXPECT_EQ(built.provider.GetLut("FILM"), look->GetLuts().GetHead());
    }
}

TEST(FadeShaderChain, TheHostGroupIsAppliedOnceBeforeTheFade)
{
    const auto look = CGrading::Create(2, MakeHostKey("( H ) A"));
    look->mGrading->PutKey(MakeHostKey("( G ) B", 10));
    const std::string before = KeyframesText(*look->mGrading);
    // The group of the earlier key is applied once to the frame, and both sides of the fade then
    // go without theirs. On a key there is no fade, and the grading keeps its group in place.
    EXPECT_EQ(Built(*look, 5).text, "frame|( H )|*push|A|*pop|B|*fade 0.5|");
    EXPECT_EQ(Built(*look, 10).text, "frame|( G ) B|");
    // The groups must be taken out of copies, so the look reads the same as before.
    EXPECT_EQ(KeyframesText(*look->mGrading), before);
}

TEST(FadeShaderChain, AnAnimatedMaskIsBroughtToTheTimeInACopy)
{
    const auto look = CGrading::Create(2, MakeKey("A"));
    look->mGrading->EditKey(0).EditShader(0)->SetShadingMask(MakeMovingMask().Get());
    const auto currentValues = [](const Key& key) {
        CUlString text;
        key.GetShader(0)->WriteXml(text, 0, false);
        return std::string(text.View());
    };
    // The mask's first value is 1 at time 0 and 4 at time 3. The moved value appears in the
    // program's key, while the look's key still says 1. The temporary Built lives to the end of
    // the statement, which keeps the key valid.
    EXPECT_THAT(currentValues(*Built(*look, 3).keys[0]), testing::HasSubstr("value:4,2@0"));
    EXPECT_THAT(currentValues(look->mGrading->GetKey(0)), testing::HasSubstr("value:1,2@0"));
}

TEST(FadeShaderChain, AnEditorsViewChangesOnlyCopies)
{
    const auto look = CGrading::Create(2, MakeHostKey("( H ) A B C"));
    Key* const original = look->mGrading->GetCurrentKey();
    // One digit for each layer, with the parentheses counted as layers: "( H ) A B C" gives six.
    const auto shown = [](const Key& key) {
        std::string flags;
        for (const Layer& layer : key.GetShaders())
            flags += layer.IsShownFlag() ? '1' : '0';
        return flags;
    };
    Key* followed = original;
    const Built solo(*look, 0, {.soloLayer = 2, .followedKey = &followed});
    // Layers are counted from 1 behind the host group, so 2 means B, the fifth digit. Here solo
    // hides the group as well, whereas with the earlier layers included just C is hidden.
    EXPECT_EQ(shown(*solo.keys[0]), "000010");
    // The caller's pointer is moved on to the copy that the program really uses.
    EXPECT_EQ(followed, solo.keys[0]);
    EXPECT_EQ(shown(*Built(*look, 0, {.soloLayer = 2, .soloIncludesEarlier = true}).keys[0]),
              "111110");
    EXPECT_EQ(shown(*original), "111111");

    const auto replacement = MakeKey("X Y");
    // The grey view may be asked for on the edited key or on its replacement. Either way the
    // replacement is what is built, and its second layer Y gets the values.
    for (const Key* greyKey : {original, replacement.Get()}) {
        const Built grey(*look, 0, {original, replacement.Get(), greyKey, 2, 3, 0.5});
        EXPECT_EQ(grey.text, "frame|X Y|");
        EXPECT_EQ(grey.keys[0]->GetShader(1)->FindText("GrayOut"), "3");
        EXPECT_EQ(grey.keys[0]->GetShader(1)->FindText("NeutralGray"), "0.5");
    }
    // The grey values went into a copy, so the replacement that was passed in stays clean of them.
    EXPECT_FALSE(replacement->HasGrayOut());
}

TEST(ToneCurve, EachControlBendsTheRampByItsFormula)
{
    std::array<float, kToneCurveSize> curve;
    BuildToneCurve(0, 0, 0, 0, 0, curve);
    // With all controls at 0 the ramp must be exact and not merely close, so that a neutral curve
    // changes nothing.
    for (size_t i = 0; i < curve.size(); ++i)
        ASSERT_EQ(curve[i], float(i / 255.0));

    struct Case
    {
        std::array<double, 5> controls;
        // One entry near each end and one at the middle, as a control may raise one end and lower
        // the other: 60 and -40 take entry 32 from 0.125 down to 0.096 and entry 224 from 0.878 up
        // to 0.922.
        std::array<float, 3> at32And128And224;
    };
    // Worked out from the formulas in another language.
    const Case cases[] = {
        {{2, 0, 0, 0, 0}, {0.3109663f, 0.7697330f, 0.9839642f}},
        {{-3, 0, 0, 0, 0}, {0.0077457f, 0.1464724f, 0.4798761f}},
        {{0, 60, -40, 0, 0}, {0.0955812f, 0.5378810f, 0.9223635f}},
        {{0, 0, 0, -70, 30}, {0.1765410f, 0.4875567f, 0.7778607f}},
        {{0.5, -80, 50, 40, -90}, {0.0700877f, 0.5202929f, 0.9638934f}},
    };
    // The last case sets all five controls at once, so it also depends on how their effects are
    // combined.
    for (const auto& [c, expected] : cases) {
        BuildToneCurve(c[0], c[1], c[2], c[3], c[4], curve);
        EXPECT_THAT((std::array{curve[32], curve[128], curve[224]}),
                    testing::Pointwise(testing::FloatNear(1e-6f), expected))
            << testing::PrintToString(c);
    }
}

} // namespace
