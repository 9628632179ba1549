// Layers, stacks of them, and which of them have an effect.
#include "engine/look/grading/model/Bypass.h"
#include "tests/engine/look/grading/GradingFixtures.h"

#include <set>

using namespace GradingFixtures;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Notes whom a notification was about. The deleted ones serve only for comparing addresses, since
// the object may be gone by then.
struct Listener : CUlTypedNotify
{
    void OnChanged(CUlRunTimeTypeInfo* object) override { changed.push_back(object); }
    void OnDeleted(CUlRunTimeTypeInfo* object) override { deleted.push_back(object); }

    std::vector<CUlRunTimeTypeInfo*> changed;
    std::vector<CUlRunTimeTypeInfo*> deleted;
};

// The class ids run from the root downwards. A plain storage lists only the root, while keys and
// animations list the undo class too, just as the records do. The last check makes sure that the
// four ids of a layer's record differ.
TEST(Layer, ModelObjectsListTheirClassesFromTheRoot)
{
    const uint32_t root = CUlRunTimeTypeInfo::GetClassId(), undo = CUlUndoData::GetClassId();
    const uint32_t metadata = CUlMetaDataStorage::CData::GetClassId();
    CUlMetaDataStorage storage;
    Layer layer("Wheels");
    CUlGradingAnimation animation(MakeKey("Wheels"));
    Key& key = animation.EditKey(0);
    const Record records[] = {TakeRecord(storage), TakeRecord(layer), TakeRecord(key),
                              TakeRecord(animation)};

    const std::pair<const CUlRunTimeTypeInfo*, std::vector<uint32_t>> cases[] = {
        {&storage, {root}},
        {&layer, {root, Layer::GetClassId()}},
        {records[0].Get(), {root, undo, metadata}},
        {records[1].Get(), {root, undo, metadata, Layer::CShaderData::GetClassId()}},
        {&key, {root, undo, Key::GetClassId()}},
        {records[2].Get(), {root, undo, Key::CData::GetClassId()}},
        {&animation, {root, undo, CUlGradingAnimation::GetClassId()}},
        {records[3].Get(), {root, undo, CUlGradingAnimation::CData::GetClassId()}}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto ids = cases[i].first->GetClassIds();
        EXPECT_THAT(std::vector(ids.begin(), ids.end()), ElementsAreArray(cases[i].second))
            << "case " << i;
    }
    EXPECT_EQ(std::set(cases[3].second.begin(), cases[3].second.end()).size(), 4u);
}

// After a dot, r and h mean X, g and l mean Y, b and s mean Z and a means W, in capitals or not.
// An unknown letter, a dot with nothing before it and a name without a dot stay as given. Mixed
// spellings must still end in one value.
TEST(Layer, SpellingsOfAComponentReachOneValue)
{
    const std::pair<const char*, const char*> names[] = {
        {"invert.r", "invert.X"}, {"v.H", "v.X"}, {"v.l", "v.Y"}, {"v.g", "v.Y"}, {"v.s", "v.Z"},
        {"v.B", "v.Z"},           {"v.a", "v.W"}, {"v.q", "v.q"}, {".r", ".r"},   {"var", "var"}};
    for (const auto& [given, stored] : names) {
        Layer layer;
        layer.SetNumber(given, 1);
        layer.SetText(stored, "second");
        layer.UpdateText(given, "third");
        ASSERT_EQ(layer.GetValueCount(), 1u) << given;
        EXPECT_EQ(layer.GetValueAt(0)->GetName(), stored);
        EXPECT_EQ(layer.FindText(given), "third");
    }
}

TEST(Layer, ValuesAreAddedOnDemandAndRemovedByPattern)
{
    Layer layer, source;
    double number = 3;
    // Reading a missing name adds it with the caller's number and the given default, so gain
    // becomes 3 with default 1. The second read finds it despite the capitals and replaces the 0.
    layer.GetNumber("gain", &number, "1");
    number = 0;
    layer.GetNumber("GAIN", &number, "");
    EXPECT_EQ(number, 3);
    CUlString text = "first";
    layer.GetText("__a", text, "");
    layer.GetText("gain", text, "");
    EXPECT_EQ(text, "3");

    source.SetNumber("lift.r", 0.25, "N0");
    // Without a source a missing value is not made. With one it comes over with its default, and
    // lift.x finds the source's lift.r.
    EXPECT_EQ(layer.FindOrAddValue("lift.x"), nullptr);
    EXPECT_EQ(layer.FindOrAddValue("lift.x", &source)->GetDefault(), "N0");
    // Semicolons separate the patterns, * and ? are wildcards and capitals do not matter, so __a
    // and the lift value go and gain stays.
    layer.RemoveValues("__*;LI?T*");
    ASSERT_EQ(layer.GetValueCount(), 1u);
    EXPECT_EQ(layer.FindValue("gain")->GetDefaultDouble(), 1);
}

// The mask is edited in place after the record is taken, so feather can return to 10 only if that
// edit leaves the recorded mask alone.
TEST(Layer, AnUndoRecordKeepsValuesPropertiesAndMask)
{
    Listener listener;
    Layer layer("Wheels");
    layer.SetText("a", "old");
    layer.EditShadingMask().mParameters.feather = 10;
    const Record record = TakeRecord(layer);
    layer.EditShadingMask().mParameters.feather = 20;
    layer.EditValueAt(0)->SetString("new");
    layer.SetOpacity(0.5);

    // Listening is per class and not per layer, so the listener is taken off again before it goes
    // out of scope.
    Layer::AddNotifyListener(&listener);
    CUlMetaDataStorage other;
    // A plain storage's record does not suit a layer: the value stays "new", yet the layer still
    // reports a change, the first of the two expected below.
    layer.RestoreUndoData(TakeRecord(other).Get());
    EXPECT_EQ(layer.FindText("a"), "new");
    layer.RestoreUndoData(record.Get());
    Layer::RemoveNotifyListener(&listener);
    EXPECT_THAT(listener.changed, ElementsAre(&layer, &layer));
    EXPECT_EQ(layer.FindText("a"), "old");
    EXPECT_EQ(layer.GetOpacity(), 1);
    EXPECT_EQ(layer.GetShadingMask()->mParameters.feather, 10);

    // A plain storage: the record keeps the values through an edit and an emptying.
    other.SetText("b", "kept");
    const Record plain = TakeRecord(other);
    other.SetText("b", "changed");
    other.ResetData();
    EXPECT_EQ(other.GetValueCount(), 0u);
    other.RestoreUndoData(plain.Get());
    EXPECT_EQ(other.FindText("b"), "kept");
}

// A difference of 1e-10 counts as equal, one of 1e-8 does not. After GetShadingMask the layer has
// a mask object, which its copy does not share, so the two differ with nothing drawn.
TEST(Layer, EqualsComparesValuesWithinAToleranceAndMasksByIdentity)
{
    Layer layer("Primary");
    layer.SetNumber("gain", 1);
    Layer copy(layer);
    copy.SetNumber("gain", 1 + 1e-10);
    EXPECT_TRUE(layer.Equals(copy));
    copy.SetNumber("gain", 1 + 1e-8);
    EXPECT_FALSE(layer.Equals(copy));
    layer.GetShadingMask();
    EXPECT_FALSE(layer.Equals(Layer(layer)));
}

TEST(Layer, ModifiedRangesFollowTheParameterNames)
{
    const std::pair<const char*, Layer::SModifiedRanges> cases[] = {{"gainLMH.r", {.low = true}},
                                                                    {"gainLMH.y", {.mid = true}},
                                                                    {"gainHigh.x", {.high = true}},
                                                                    {"GAMMA.z", {.general = true}},
                                                                    {"GrayOutLow", {}},
                                                                    {"other", {}}};
    for (const auto& [name, ranges] : cases) {
        Layer layer("primary");
        layer.SetNumber("offsetMid", 0, "0");
        layer.SetNumber("Pivot", 7, "N1");
        layer.SetNumber(name, 2, "1");
        EXPECT_EQ(layer.GetModifiedRanges(), ranges) << name;
    }
}

// B and C are linked and follow A, the unlinked layer before them, while D stands alone. A mask
// set on C therefore shows on A and B but not on D.
TEST(Stack, LinkedLayersShareTheMaskAndVisibilityOfTheirHead)
{
    const auto key = MakeKey("A B C D");
    key->EditShader(1)->SetLinked(true);
    key->EditShader(2)->SetLinked(true);
    const auto mask = MakeMovingMask();
    key->EditShader(2)->SetShadingMask(mask.Get());
    EXPECT_EQ(key->GetShader(0)->GetShadingMask(), mask.Get());
    EXPECT_EQ(key->GetShader(1)->GetShadingMask(), mask.Get());
    EXPECT_TRUE(key->GetShader(3)->GetShadingMask()->IsEmpty());
    EXPECT_TRUE(key->HasAnimatedMask());

    const auto each = [&](auto flag) {
        std::string flags;
        for (const Layer& layer : key->GetShaders())
            flags += (layer.*flag)() ? '1' : '0';
        return flags;
    };
    // A linked layer is visible only if both it and its head are. Hiding A hides B too; showing A
    // brings back B but not C, which was hidden itself.
    key->SetLayerVisible(2, false);
    key->SetLayerVisible(0, false);
    EXPECT_EQ(each(&Layer::IsVisible), "0001");
    key->SetLayerVisible(0, true);
    EXPECT_EQ(each(&Layer::IsVisible), "1101");
    // The marks go to the others of the linked group and not to the selected B, so one selected
    // and two marked layers make 3.
    key->SetSelectedLayer(1);
    key->MarkLinkedGroups();
    EXPECT_EQ(each(&Layer::IsMarked), "1010");
    EXPECT_EQ(key->CountSelection(), 3u);
}

// An index past the end selects the last layer, B. Inserting C before it moves B to 2, D behind it
// changes nothing, and 5 is refused in a stack of four. After A goes, index 3 is past the end and
// nothing is removed.
TEST(Stack, TheSelectedIndexStaysWithItsLayer)
{
    const auto key = MakeKey("A B");
    EXPECT_EQ(key->GetSelectedLayer(), 0u);
    key->SetSelectedLayer(9);
    key->InsertShader(1, std::make_unique<Layer>("C"));
    key->InsertShader(3, std::make_unique<Layer>("D"));
    EXPECT_FALSE(key->InsertShader(5, std::make_unique<Layer>("E")));
    EXPECT_EQ(key->GetSelectedLayer(), 2u);
    key->RemoveShader(0);
    key->RemoveShader(3);
    EXPECT_EQ(key->GetShader(key->GetSelectedLayer())->GetShaderName(), "B");
    key->RemoveShaders(1, 9);
    EXPECT_EQ(Outline(*key), "C");
    EXPECT_EQ(key->GetSelectedLayer(), 0u);
}

// A title wraps the layers in a new group, unless reuse is set and the source is a group already,
// which then takes the title. A missing marker is added at the far end of the stack: "( X" closes
// after B, and "X )" opens before A.
TEST(Stack, GroupsAreInsertedWholeAndKeptBalanced)
{
    struct Case
    {
        const char* source;
        const char* title;
        bool reuse;
        const char* result;
        uint32_t selected;
    };
    for (const Case& c : {Case{"X Y", "", true, "A X Y B", 1},
                          {"X Y", "T", true, "A ( X Y )T B", 2},
                          {"( X )", "T", true, "A ( X )T B", 1},
                          {"( X )", "T", false, "A ( ( X ) )T B", 2},
                          {"( X", "", false, "A ( X B )Untitled", 1},
                          {"X )", "", false, "( A X ) B", 2}}) {
        const auto key = MakeKey("A B");
        EXPECT_TRUE(key->InsertGroup(1, *MakeKey(c.source), c.title, c.reuse, false));
        EXPECT_EQ(Outline(*key), c.result);
        EXPECT_EQ(key->GetSelectedLayer(), c.selected) << c.result;
    }
}

// The first outer group spans 1 to 6, the second 7 to 10 with D at 8, and F is 11. Marking the end
// at 6 takes that whole group, so D comes sixth in the copies, counted from 0.
TEST(Stack, AGroupsEndStandsForTheGroupInASelection)
{
    const auto key = MakeKey("A ( B ( C ) ) ( D E ) F");
    key->GetShader(6)->SetMarked(true);
    key->SetSelectedLayer(8);
    const auto copies = key->ExtractSelection();
    EXPECT_EQ(Outline(*copies), "( B ( C ) ) D");
    EXPECT_EQ(copies->GetSelectedLayer(), 6u);

    // Marking an opening marker does not select its group, so the one around E stays. Seven layers
    // before F go, the first group's six and D, and 11 - 7 = 4.
    key->GetShader(7)->SetMarked(true);
    uint32_t indexOfF = 11;
    key->RemoveSelection(&indexOfF);
    EXPECT_EQ(Outline(*key), "A ( E ) F");
    EXPECT_EQ(indexOfF, 4u);
}

// A group at the front is not enough: the end is 0, meaning none, until its opening marker holds
// the value __RiVodez.
TEST(Stack, OnlyAHostGradingHasAFirstGroup)
{
    const auto key = MakeKey("( A ( B ) ) C");
    EXPECT_EQ(key->GetFirstGroupEnd(), 0u);
    EXPECT_FALSE(key->ExtractFirstGroup());
    key->EditShader(0)->SetText("__RiVodez", "1");
    EXPECT_EQ(Outline(*key->ExtractFirstGroup()), "( A ( B ) )");
    key->RemoveFirstGroup();
    EXPECT_EQ(Outline(*key), "C");
}

// Both RenewID and AssignLayers give the stack a new name. With true only the layers come over,
// and the time of 5 and the tween stay; with false the source's timing comes too. Layers taken
// over must name the new stack as their owner.
TEST(Stack, ANewIdRenamesTheStackAndAssignedLayersMayKeepTheirTiming)
{
    const auto key = MakeKey("A B", 5, true);
    const auto source = MakeKey("C D E", 2, false);
    source->SetEaseIn(2);
    const uint32_t oldId = key->GetID();
    EXPECT_NE(key->RenewID(), oldId);
    EXPECT_EQ(key->GetName(), fmt::format("*grading{}", key->GetID()));

    const CUlString beforeAssign = key->GetName();
    key->AssignLayers(*source, true);
    EXPECT_NE(key->GetName(), beforeAssign);
    EXPECT_EQ(key->GetName(), fmt::format("*grading{}", key->GetID()));
    EXPECT_EQ(Outline(*key), "C D E");
    EXPECT_EQ(key->GetShader(2)->GetOwner(), key.Get());
    EXPECT_EQ(key->GetTime(), 5);
    EXPECT_TRUE(key->GetTween());
    key->AssignLayers(*source, false);
    EXPECT_EQ(key->GetTime(), 2);
    EXPECT_FALSE(key->GetTween());
    EXPECT_EQ(key->GetEaseIn(), 2);

    const Key::Ref clone = Key::Ref::Adopt(key->Clone());
    EXPECT_EQ(Outline(*clone), "C D E");
    EXPECT_EQ(clone->GetShader(0)->GetOwner(), clone.Get());
    EXPECT_NE(clone->GetName(), key->GetName());

    key->SetShownAt(0, false);
    key->SetShownAt(2, false);
    key->SetAllShown();
    for (const Layer& layer : key->GetShaders())
        EXPECT_TRUE(layer.IsShownFlag()) << layer.GetShaderName().View();
}

TEST(Stack, AnUndoRecordSharingTheLayersTakesItsShareOfTheMemory)
{
    const auto key = MakeKey("A B");
    key->EditShader(0)->SetText("name", "a longer text than the rest");
    const uint32_t alone = key->GetMemorySize();
    EXPECT_GT(alone, MakeKey("A")->GetMemorySize());
    // The block now has two holders, and each counts half of it.
    const Record record = TakeRecord(*key);
    const uint32_t half = record->GetMemorySize();
    EXPECT_NEAR(double(alone - key->GetMemorySize()), half, 1);
    // Asking to edit a layer gives the key a block of its own again, so it counts the full size
    // although the record still exists.
    key->EditShader(1);
    EXPECT_EQ(key->GetMemorySize(), alone);
}

TEST(Stack, RestoredLayersBelongToTheStackThatRestoredThem)
{
    auto first = MakeKey("A B", 5, true);
    first->EditShader(1)->SetLinked(true);
    const Record record = TakeRecord(*first);
    Key second(*first);
    EXPECT_EQ(second.GetName(), fmt::format("*grading{}", second.GetID()));
    EXPECT_NE(second.GetName(), first->GetName());
    EXPECT_EQ(second.GetTime(), 5);

    Listener listener;
    Key::AddNotifyListener(&listener);
    // This passes a key and not a record from GetUndoData, which changes nothing: three restores
    // give only two notifications below.
    second.RestoreUndoData(first.Get());
    second.RestoreUndoData(record.Get());
    EXPECT_EQ(first->GetShader(1)->GetOwner(), first.Get());
    EXPECT_EQ(second.GetShader(1)->GetOwner(), &second);
    // Neither this removal nor the end of first may touch the record, which still has to restore
    // both A and B.
    first->RemoveShader(0);
    CUlRunTimeTypeInfo* const gone = first.Get();
    first = nullptr;
    second.RestoreUndoData(record.Get());
    Key::RemoveNotifyListener(&listener);

    EXPECT_THAT(listener.changed, ElementsAre(&second, &second));
    EXPECT_THAT(listener.deleted, ElementsAre(gone));
    EXPECT_EQ(Outline(second), "A B");
    EXPECT_EQ(second.GetShader(1)->GetShadingMask(), second.GetShader(0)->GetShadingMask());
}

// A value without a default counts as a change, and an N default exempts the number. Wheels
// ignores a name with a leading underscore, while Primary counts it but ignores Tab1. Curves are
// judged by shape: flat at 1 is neutral for HueSatCurve, the diagonal from 0 to 1 for ToneCurves.
TEST(Bypass, EachShaderHasItsOwnIdeaOfDefaults)
{
    struct Case
    {
        const char *shader, *name, *value, *defaultText;
        bool atDefaults;
    };
    for (const Case& c : {Case{"Wheels", "a", "0", "0", true},
                          {"Wheels", "a", "0", "", false},
                          {"Wheels", "a", "5", "N1", true},
                          {"Wheels", "_a", "5", "0", true},
                          {"Unheard", "a", "0", "0", false},
                          {"Primary", "Tab1", "5", "0", true},
                          {"Primary", "_a", "5", "0", false},
                          {"SecondaryLayer", "GrayOut", "1", "", false},
                          {"LUT", "LUT", "", "", true},
                          {"LUT", "LUT", "a.cube", "", false},
                          {"ULVARA.ColorSpace", "inLUT", "*", "", true},
                          {"ULVARA.ColorSpace", "inLUT", "a", "a", false},
                          {"HueSatCurve", "HueSatCurve", "cubic,value:1@-2;1@3", "", true},
                          {"HueSatCurve", "HueSatCurve", "1@0;1.5@1", "", false},
                          {"ToneCurves", "ToneCurvesBlue", "cubic,value:0@0;1@1", "", true},
                          {"ToneCurves", "ToneCurvesBlue", "cubic,value:0.1@0;1@1", "", false},
                          {"RGBCurves", "PrimaryRGBCurvesRed", "0@0;2@1", "", false}}) {
        Layer layer(c.shader);
        layer.SetText(c.name, c.value, c.defaultText);
        EXPECT_EQ(IsAtDefaults(layer, false), c.atDefaults) << c.shader << c.name << c.value;
    }

    const auto key = MakeKey("SecondaryLayer");
    key->EditShader(0)->SetNumber("GrayOut", 1, "0");
    // With true GrayOut is left out of the verdict, so the key is bypassed; with false it counts
    // as an effect.
    EXPECT_TRUE(key->HasGrayOut() && key->IsBypassed(true) && !key->IsBypassed(false));
    key->ClearGrayOut();
    EXPECT_TRUE(!key->HasGrayOut() && key->IsBypassed(false));
}

// The gamma steps are layers 0 and 7. Wheels between them holds no values, so Effect at 4 decides:
// hiding its group through the end marker at 6, or not showing Effect itself, lets both steps
// cancel.
TEST(Bypass, GammaStepsCancelUnlessSomethingHappensBetweenThem)
{
    const auto key = MakeKey("Linearize Wheels ( ( Effect ) ) HighlightRecovery noop");
    key->EditShader(0)->SetNumber("Gamma", 2.2, "1.0");
    key->EditShader(7)->SetNumber("Gamma", 2.2, "1.0");
    const auto state = [&] {
        return std::array{key->GetShader(0)->IsBypassed(false),
                          key->GetShader(7)->IsBypassed(false), key->IsBypassed(false)};
    };
    EXPECT_THAT(state(), ElementsAre(false, false, false));
    key->SetLayerVisible(6, false);
    EXPECT_THAT(state(), ElementsAre(true, true, true));
    key->SetLayerVisible(6, true);
    key->SetShownAt(4, false);
    EXPECT_THAT(state(), ElementsAre(true, true, true));
    // With the second step hidden nothing undoes the first one, so it has an effect again.
    key->SetLayerVisible(7, false);
    EXPECT_FALSE(key->GetShader(0)->IsBypassed(false));
}

// Capitals do not matter, and gaussianblur is recognised with "(range)" behind it. A to-alpha
// shader is told by the end of its name, so ToAlphaX is none.
TEST(Bypass, ShadersAreClassedByName)
{
    EXPECT_TRUE(HasNoNeighbourhoodLayer(*MakeKey("Wheels SecondaryLayer")));
    EXPECT_FALSE(HasNoNeighbourhoodLayer(*MakeKey("Wheels gaussianblur(range)")));
    EXPECT_TRUE(HasToAlphaLayer(CUlGradingAnimation(MakeKey("A LumaTOALPHA"))));
    EXPECT_FALSE(HasToAlphaLayer(CUlGradingAnimation(MakeKey("ToAlphaX"))));
}

} // namespace
