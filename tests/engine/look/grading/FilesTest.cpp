// Colour corrections, LUTs and look files on their way into a look.
#include "engine/look/grading/EngineFolders.h"
#include "engine/look/grading/xml/Cdl.h"
#include "engine/look/lut/LutCache.h"
#include "engine/script/catalogue/CUlShaderManager.h"
#include "tests/engine/look/grading/GradingFixtures.h"
#include "tests/support/Scratch.h"

#include <OpenColorIO/OpenColorIO.h>
#include <fmt/format.h>

namespace OCIO = OCIO_NAMESPACE;

using namespace GradingFixtures;
using testing::HasSubstr;
using testing::Not;

namespace {

// The offsets -.03 and -2e-2 must read as -0.03 and -0.02, and the 9s of the second correction
// must not turn up.
constexpr const char* kCdl = R"(<ColorDecisionList xmlns="urn:ASC:CDL:v1.01"><ColorDecision>
  <MediaRef ref="a.dpx"/>
  <ColorCorrection id="one">
    <SOPNode><Description>warm</Description><Slope>1.1 1.2 1.3</Slope>
      <Offset>-.03 -2e-2 0</Offset><Power>2 3 4</Power></SOPNode>
    <SATNode><Saturation>0.7</Saturation></SATNode>
  </ColorCorrection>
  <ColorCorrection><SOPNode><Slope>9 9 9</Slope></SOPNode></ColorCorrection>
</ColorDecision></ColorDecisionList>)";

// Lists slope, offset and power by component and then the saturation, or "none" where no layer was
// read.
std::string Numbers(const std::unique_ptr<Layer>& layer)
{
    if (!layer)
        return "none";
    std::string text;
    for (const char* triple : {"slope", "offset", "power"})
        for (const char* component : {".x", ".y", ".z"})
            text += layer->FindText(CUlString(triple) + component) + ' ';
    return text + layer->FindText("saturation").GetText();
}

// ReadCdl takes the XML itself or a path, as the last case shows. Numbers left out become 1 for
// slope, power and saturation and 0 for offset, so a slope of "2 3" reads as 2 3 1. Malformed XML
// gives no layer, even after a correction has begun.
TEST(Cdl, TheFirstCorrectionIsReadAndGapsAreNeutral)
{
    const std::pair<const char*, const char*> cases[] = {
        {kCdl, "1.1 1.2 1.3 -0.03 -0.02 0 2 3 4 0.7"},
        {"<ColorCorrection><SOPNode><Slope>2 3</Slope><Power>4 5 6</Power></SOPNode>"
         "</ColorCorrection>",
         "2 3 1 0 0 0 4 5 6 1"},
        // The element names of the ASC's example files.
        {"<ColorCorrection><ASC_SOP><Slope>0.8 0.9 1</Slope><Offset>0.1 0 0</Offset>"
         "<Power>1.2 1 1</Power></ASC_SOP><ASC_SAT><Saturation>0.5</Saturation></ASC_SAT>"
         "</ColorCorrection>",
         "0.8 0.9 1 0.1 0 0 1.2 1 1 0.5"},
        {"<ColorCorrection><SOPNode><Slope>\n 2\t3\n 4\n</Slope></SOPNode>"
         "<SatNode><Saturation> 0.5\n</Saturation></SatNode></ColorCorrection>",
         "2 3 4 0 0 0 1 1 1 0.5"},
        {"<ColorCorrection><SOPNode></ColorCorrection>", "none"},
        {"<ColorCorrection><SOPNode></SOPNode>", "none"},
        {"<ColorCorrectionCollection></ColorCorrection>", "none"},
        {"/missing.cdl", "none"}};
    for (const auto& [text, numbers] : cases)
        EXPECT_EQ(Numbers(ReadCdl(text)), numbers) << text;

    EXPECT_EQ(Preset(*CGrading::CreateFromCdl(kCdl)), "Linearize ASC-Combined Linearize");
    // A correction without values still makes a look, one without effect, and not a null.
    EXPECT_TRUE(CGrading::CreateFromCdl("<ColorCorrection></ColorCorrection>")->IsBypassedAt(0));
}

TEST(Cdl, AValueThatCannotBeGradedRefusesTheFileSayingWhy)
{
    // Slope, power and saturation ranges are the ASC's: slope and saturation at least 0, power
    // above 0. The engine grades in single precision.
    const auto sop = [](std::string_view slope, std::string_view offset, std::string_view power) {
        return fmt::format("<ColorCorrection><SOPNode><Slope>{}</Slope><Offset>{}</Offset>"
                           "<Power>{}</Power></SOPNode></ColorCorrection>",
                           slope, offset, power);
    };
    // The expected reason need only be part of the message. 1e40 fits a double but exceeds 3.4e38,
    // about the largest single-precision number, so it is reported as out of range and not as no
    // number.
    const std::pair<std::string, std::string> cases[] = {
        {sop("NaN 1 1", "0 0 0", "1 1 1"), "its Slope holds \"NaN\", which is not a number"},
        {sop("1 1 1", "0 inf 0", "1 1 1"), "its Offset holds \"inf\", which is not a number"},
        {sop("1 1 1", "0 0 0", "1 x 1"), "its Power holds \"x\", which is not a number"},
        {sop("0,8 1 1", "0 0 0", "1 1 1"), "\"0,8\", which is not a number: a decimal comma"},
        {sop("1 1 1", "0 0 0", "1 -1 1"), "its Power -1 is out of range (above 0, up to 3.4e38)"},
        {sop("1 1 1", "0 0 0", "1 1 0"), "its Power 0 is out of range"},
        {sop("1 1 1", "0 0 0", "1e40 1 1"), "its Power 1e40 is out of range"},
        {sop("-0.5 1 1", "0 0 0", "1 1 1"), "its Slope -0.5 is out of range (0 to 3.4e38)"},
        {sop("1 1 1", "-1e39 0 0", "1 1 1"), "its Offset -1e39 is out of range"},
        {"<ColorCorrection><SatNode><Saturation>-1</Saturation></SatNode></ColorCorrection>",
         "its Saturation -1 is out of range"},
        {"<ColorCorrection><cdl:SOPNode><cdl:Slope>2 2 2</cdl:Slope></cdl:SOPNode>"
         "</ColorCorrection>",
         "whose elements carry namespace prefixes, which are not read"},
        {"<ColorCorrection><Sop><Slope>2 2 2</Slope></Sop></ColorCorrection>",
         "its Slope stands in \"Sop.Slope\", which is not read: write it inside SOPNode"},
        {"<ColorCorrection><Sat><Saturation>0</Saturation></Sat></ColorCorrection>",
         "its Saturation stands in \"Sat.Saturation\""},
        {"<ColorCorrection><SOPNode><Slope>1</Slope></ColorCorrection>", "not well-formed"},
        {"<ColorCorrectionCollection/>", ""},
    };
    for (const auto& [text, why] : cases) {
        // Filled beforehand, so the empty reason of the last case shows that the call cleared the
        // text.
        std::string said = "unchanged";
        EXPECT_EQ(CGrading::CreateFromCdl(text, &said), nullptr) << text;
        // HasSubstr with an empty text matches any message, so an empty reason is compared as a
        // whole.
        if (why.empty())
            EXPECT_EQ(said, why);
        else
            EXPECT_THAT(said, HasSubstr(why)) << text;
    }
}

// The verdict of OpenColorIO's own validation is what ReadCdl has to match. The varied value sits
// in the second component of slope, the third of offset and the first of power, and the XML must
// place it the same way.
TEST(Cdl, TakesTheValuesThatOpenColorIOTakes)
{
    struct SValues
    {
        double slope, offset, power, saturation;
    };
    const SValues cases[] = {{0, 0, 1, 1},       {-0.5, 0, 1, 1},     {1, -7, 0.01, 0},
                             {1, 0, 0, 1},       {1, 0, -1, 1},       {1, 0, 1, -1},
                             {1e30, 1e30, 1, 5}, {1, 0, 1e-30, 1e-30}};
    for (const SValues& c : cases) {
        const auto transform = OCIO::CDLTransform::Create();
        const double slope[] = {1, c.slope, 1}, offset[] = {0, 0, c.offset},
                     power[] = {c.power, 1, 1};
        transform->setSlope(slope);
        transform->setOffset(offset);
        transform->setPower(power);
        transform->setSat(c.saturation);
        bool valid = true;
        // A refused value shows as an exception from validate, not as a return value.
        try {
            transform->validate();
        } catch (const OCIO::Exception&) {
            valid = false;
        }
        const std::string text = fmt::format(
            "<ColorCorrection><SOPNode><Slope>1 {} 1</Slope><Offset>0 0 {}</Offset><Power>{} 1 "
            "1</Power></SOPNode><SatNode><Saturation>{}</Saturation></SatNode></ColorCorrection>",
            c.slope, c.offset, c.power, c.saturation);
        EXPECT_EQ(ReadCdl(text) != nullptr, valid) << text;
    }
}

// Gives the tests a scratch folder and a default look with an added key at 10, so a change that
// reaches only one key is noticed. Write returns the full path, the form in which the look reports
// a loaded file.
class FileSlots : public testing::Test
{
protected:
    FileSlots() { AddKeyAt(*mLook, 10); }

    CUlString Path(const char* name) const { return (mFolder / name).string(); }
    CUlString Write(const char* name, std::string_view content) const
    {
        Testing::WriteFile(mFolder / name, content);
        return Path(name);
    }
    CUlString Text(int32_t index) const
    {
        CUlString text;
        return mLook->GetParameterText(text, index);
    }
    /// In the second key, which every change has to reach.
    const Layer& LutSlot() const { return *mLook->mGrading->GetKey(1).GetShader(2); }

    Testing::ScratchFolder mFolder;
    std::unique_ptr<CGrading> mLook = MakeDefaultLook();
};

// Exposure takes no file and refuses one. In the LUT slot a .CDL file, capitals included, becomes
// an ASC-Combined layer and a .cube file a LUT layer with two values.
TEST_F(FileSlots, TheLutSlotTakesACorrectionOrALut)
{
    EXPECT_FALSE(mLook->SetParameterText(kParamExposure, "a.cube", false));
    ASSERT_TRUE(mLook->SetParameterText(kParamLut, Write("a.CDL", kCdl), false));
    EXPECT_TRUE(LutSlot().IsShader("ASC-Combined"));
    EXPECT_EQ(LutSlot().FindText("power.z"), "4");
    EXPECT_EQ(Text(kParamLut), Path("a.CDL"));

    ASSERT_TRUE(mLook->SetParameterText(kParamLut, Write("b.cube", CubeText()), false));
    EXPECT_TRUE(LutSlot().IsShader("LUT") && LutSlot().GetValueCount() == 2);
    EXPECT_THAT(mLook->GetLookXml(), HasSubstr("<lut>"));

    // This differs from the current b.cube only in folder and capitals, so with false the call
    // succeeds but the old file stays. With true the new path is taken although the test writes no
    // such file, and SyncLuts then leaves no LUT.
    EXPECT_TRUE(mLook->SetParameterText(kParamLut, "/other/B.cube", false));
    EXPECT_EQ(Text(kParamLut), Path("b.cube"));
    EXPECT_TRUE(mLook->SetParameterText(kParamLut, "/other/B.cube", true));
    EXPECT_EQ(LutSlot().FindText("LUT"), "/other/B.cube");
    mLook->SyncLuts();
    EXPECT_TRUE(mLook->GetLuts().IsEmpty());
}

// The loaded layers stand between two Linearize layers in the preset group, and a look arrives as
// a group titled after its file, here Whole. An empty path clears the group, Linearize layers
// included.
TEST_F(FileSlots, ThePresetTakesEachKindOfFile)
{
    EXPECT_EQ(Text(kParamPreset), "");
    const auto load = [&](const CUlString& path) {
        EXPECT_TRUE(mLook->SetParameterText(kParamPreset, path, false));
        EXPECT_EQ(Text(kParamPreset), path);
        return Preset(*mLook, 1);
    };
    EXPECT_EQ(load(Write("a.cube", CubeText(0.5))), "Linearize LUT Linearize");
    EXPECT_EQ(load(Write("a.cc", kCdl)), "Linearize ASC-Combined Linearize");
    EXPECT_THAT(load(Write("Whole.look", MakeDefaultLook()->GetLookExportXml(0))),
                testing::EndsWith(")Effects )Whole Linearize"));
    // Layer 8 is the leading Linearize, so 9 is the opening marker of the loaded group, which must
    // hold no values.
    EXPECT_EQ(mLook->mGrading->GetKey(0).GetShader(9)->GetValueCount(), 0u);
    // This path was loaded above with other content, so the file has to be read again. The table
    // has four floats to an entry, which puts the first number of the eighth and last entry at 7 *
    // 4 = 28.
    load(Write("a.cube", CubeText(0.75)));
    ASSERT_EQ(mLook->GetLuts().GetCount(), 1u);
    EXPECT_EQ(mLook->GetLuts().GetHead()->GetTable()[28], 0.75f);
    EXPECT_EQ(load(""), "");
}

// The second round shows that a refused path is not remembered as the file in place, which could
// make the same call succeed.
TEST_F(FileSlots, AFileThatDoesNotLoadChangesNothingHoweverOftenItIsTried)
{
    ASSERT_TRUE(mLook->SetParameterText(kParamPreset, Write("good.cc", kCdl), false));
    const std::string before = KeyframesText(*mLook->mGrading);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(mLook->SetParameterText(kParamLut, Write("bad.cdl", "?"), false));
        for (const char* name : {"bad.cdl", "bad.look", "bad.cube"})
            EXPECT_FALSE(
                mLook->SetParameterText(kParamPreset, "noembed:" + Write(name, "?"), true));
    }
    EXPECT_EQ(KeyframesText(*mLook->mGrading), before);
}

// The prefix works in capitals or small letters and is not part of the path reported back.
// GetLookXml still names such a LUT; the self-contained text leaves it out.
TEST_F(FileSlots, ASelfContainedLookLeavesOutWhatIsNotToBeEmbedded)
{
    mLook->SetParameterText(kParamLut, "NoEmbed:" + Write("a.cube", CubeText(0.5)), false);
    mLook->SetParameterText(kParamPreset, Write("b.cube", CubeText()), false);
    EXPECT_EQ(Text(kParamLut), Path("a.cube"));
    EXPECT_THAT(mLook->GetLookXml(), HasSubstr("a.cube"));
    EXPECT_THAT(mLook->GetSelfContainedLookXml(), Not(HasSubstr("a.cube")));
    EXPECT_THAT(mLook->GetSelfContainedLookXml(), HasSubstr("b.cube"));

    // Only the prefix differs from the path already set, and that alone must take b.cube out of
    // the self-contained text.
    mLook->SetParameterText(kParamPreset, "noembed:" + Path("b.cube"), false);
    mLook->ClearCachedTexts();
    EXPECT_THAT(mLook->GetSelfContainedLookXml(), Not(HasSubstr(".cube")));
}

// One test, since the folders can be set only once in a process.
TEST_F(FileSlots, ALutFromTheEnginesFolderIsCarriedOnceUnderItsBareName)
{
    Write("shaders/group/Mine.ultp", "text");
    const CUlString file = Write("luts/deep/bare.cube", CubeText());
    // The luts folder carries the Windows prefix for long paths, and the LUT below must still be
    // found. The second call has to change nothing, as finding Mine in the first shaders folder
    // shows.
    InitializeEngineFolders(Path("shaders"), R"(\\?\)" + Path("luts"), 1 << 20);
    InitializeEngineFolders("/", "/nowhere", 0);
    EXPECT_TRUE(CUlShaderManager::GetInstance().FindTemplate("Mine"));

    mLook->SetParameterText(kParamLut, "bare.cube", false);
    const std::string text = mLook->GetLookXml();
    EXPECT_GT(LutCache::GetTotalBytes(), 0u);
    // The look must keep its LUT when the cache budget drops to 0. With the file removed as well,
    // reading the text back has to rely on the LUT carried in the text.
    LutCache::SetCacheBudget(0);
    ASSERT_EQ(mLook->GetLuts().GetCount(), 1u);
    EXPECT_EQ(mLook->GetLuts().GetHead()->GetName(), "bare.cube");
    std::filesystem::remove(file.GetText());
    EXPECT_EQ(CGrading::ReadLookXml(text)->GetLookXml(), text);
}

} // namespace
