/*
 * Checks that masks survive being written to XML and read back, and how far damaged or older text
 * is understood. Read opens the text, lets ReadXML build the mask and compares the number of
 * reported errors with what the test expects. Round trips are judged by rewriting the mask to text
 * or by rasterising both copies and comparing coverage.
 */
#include "tests/engine/mask/MaskSupport.h"

#include <gmock/gmock.h>

namespace Kestrine {
namespace {

// The first error carries any further ones nested inside it, hence the 1 added to the count. A
// null mask with no error is a valid outcome, so callers must check the result where it matters.
CUlSharedRef<CUlShadingMask> Read(const CUlString& text, uint32_t wantedErrors = 0)
{
    CUlXMLFile xml = Opened(text);
    std::unique_ptr<CUlError> error;
    auto mask = CUlShadingMask::ReadXML(xml, error);
    EXPECT_EQ(error ? 1 + error->GetNestedCount() : 0, wantedErrors);
    if (error) {
        EXPECT_EQ(error->GetMessage(), "Incomplete mask point definition");
    }
    return mask;
}

TEST(MaskXml, AParametricMaskIsItsNameAndThreeValues)
{
    CUlShadingMask mask(EMaskShape::Parametric);
    mask.MakeDataUnique().mName = "12\" <wide>";
    mask.mParameters = {40.5, -20, 0};
    CUlString text;
    mask.WriteXML(text, 1);
    EXPECT_EQ(text,
              " <Mask>\n   <name>\"12&quot; <wide>\"</name>\n   <midpoint>\"40.5\"</midpoint>\n"
              "   <roundness>\"-20\"</roundness>\n   <feather>\"0\"</feather>\n </Mask>\n");
    EXPECT_EQ(Read(text)->GetData().mName, "12\" <wide>");
    EXPECT_EQ(TextOf(*Read(text)), TextOf(mask));

    // As the factory of a settings store: a new mask, handed over with its one reference.
    CUlXMLFile xml = Opened(text);
    const auto made = CUlSharedRef<CUlShadingMask>::Adopt(
        static_cast<CUlShadingMask*>(CUlShadingMask().CreateFromXML(xml)));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetRefCount(), 1u);
    EXPECT_EQ(TextOf(*made), TextOf(mask));
    // A name alone describes no shape, so the factory returns null.
    CUlXMLFile broken = Opened("<Mask><name>\"no shape\"</name></Mask>");
    EXPECT_EQ(CUlShadingMask().CreateFromXML(broken), nullptr);
}

TEST(MaskXml, AnAnimatedMaskComesBackWithTheSameCoverage)
{
    CUlShadingMask mask(EMaskShape::FeatheredEllipse);
    mask.AdoptRenderSize(90, 50);
    CContour& contour = *mask.GetActiveContour();
    // The turn at 8 animates the ellipse, and the copy at 12 swaps in three other points. The
    // times tested below lie on either side of 12, with 3.5 falling between keys.
    contour.SetTime(8);
    contour.Rotate(0.4, {30, 20}, kEveryPoint);
    CContour triangle;
    AddPolygon(triangle, {{3.5, 4.5}, {70.25, 9.5}, {20.5, 45.5}});
    contour.SetTime(12);
    contour.CopyPointsFrom(triangle);

    const auto animated = Read(TextOf(mask));
    EXPECT_EQ(TextOf(*animated), TextOf(mask));
    for (const double time : {13.0, 3.5}) {
        mask.SetTime(time);
        animated->SetTime(time);
        const auto still = Read(TextOf(mask, false));
        EXPECT_FALSE(still->IsAnimated());
        for (const auto& copy : {animated, still})
            EXPECT_THAT(Rasterise(*copy, 90, 50),
                        testing::Pointwise(testing::FloatNear(1e-3f), Rasterise(mask, 90, 50)));
    }
    // The loop ends at 3.5, where the feathered ellipse is in force, and this check relies on
    // that: the triangle's points are not detached. The still text puts its key at frame 0,
    // whatever the current time.
    EXPECT_THAT(TextOf(mask, false),
                testing::HasSubstr("\n      <detached>linear,value:1@0</detached>\n"));
}

TEST(MaskXml, OlderAndIncompleteDocumentsAreReadAsFarAsTheyGo)
{
    // The two errors are the points of the first set that lack an inner position. The point after
    // nextset lacks one too but is not counted, and the unusable active contour and width are
    // passed over.
    const auto mask = Read(R"(<MASK><activecontour>9</activecontour><width>x</width><Contour>
        <point><inner>"linear,value:1,2@0;5,6@4"</inner><falloff>-0.3</falloff></point>
        <point><outer>1,2</outer></point><point></point><other><deep>1</deep></other>
        <nextset>-7</nextset><point><spline>1</spline></point></Contour></MASK>)",
                           2);
    const auto& sets = mask->GetActiveContour()->GetPointSets();
    ASSERT_EQ(sets.size(), 2u);
    // A start of -7 can't precede the first set, so it is raised to 1. That ends the first set
    // before the key at 4, which is dropped, and the missing outer track follows the inner one: y
    // is 2 at frame 0.
    EXPECT_EQ(sets[1].startTime, 1);
    const CPointPair& point = sets[0].points.at(0);
    EXPECT_EQ(point.mTracks[CPointPair::kOuter + 1].ToString(), "linear,value:2@0");
    EXPECT_EQ(std::pair(point.mFalloffExponent, point.mFalloffWeight), std::pair(0.3, 1.0));

    // A point whose keys all lie beyond the next set's start keeps their shape up to it.
    const auto late = Read(R"(<Mask><contour><point><inner>"linear,value:5,6@4;7,8@9"</inner>
        </point><nextset>2</nextset></contour></Mask>)");
    const CPointPair& latePoint = late->GetActiveContour()->GetPoints().at(0);
    EXPECT_TRUE(IsAt(latePoint.mInner.position, {5, 6}));
    // The set ends at frame 1, just before the next one starts at 2, so the shape of the key at 4
    // is kept as a key at 1.
    EXPECT_EQ(latePoint.mTracks[CPointPair::kInner].ToString(), "linear,value:5@1");

    EXPECT_FALSE(Read("<Mask><name>a</name><contour></contour></Mask>"));
    EXPECT_THROW(Read("<Mask><contour><point><inner>1,2</inner>"), CUlXMLParseError);
}

} // namespace
} // namespace Kestrine
