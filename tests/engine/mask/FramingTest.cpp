/*
 * Checks the 2D transform, framing, pan and scan and floating window by building them from XML
 * fragments or direct edits and comparing where known points and edges land. ReadFraming and
 * SReadPanAndScan wrap child tags in their root element, let Opened stand the reader there, and
 * pass on what ReadXML made of it together with the error. Moved turns a pan and scan into a
 * transform, so that an expectation reads as point in, point out. Written text is read back and
 * compared by its effect, not as a string, and undo records are restored after further edits to
 * show what they bring back.
 */
#include "engine/foundation/errors/CUlError.h"
#include "engine/foundation/opengl/OpenGL.h"
#include "engine/mask/framing/CUlFraming.h"
#include "engine/mask/framing/CUlPanAndScan.h"
#include "tests/engine/mask/MaskSupport.h"
#include "tests/support_gl/OpenGLContext.h"

#include <numbers>

namespace Kestrine {
namespace {

using EOperation = CUlTransformationWidget::EOperation;
constexpr CUlPoint kHD{1920, 1080};

CUlSharedRef<CUlFraming> ReadFraming(const CUlString& children, std::unique_ptr<CUlError>& error)
{
    CUlXMLFile xml = Opened("<framing>" + children + "</framing>");
    return CUlFraming::ReadXML(xml, error);
}

// Keeps what one read of a pan and scan yields: the object itself and, through out parameters, the
// floating window and the crop found beside it. Tests look at which of them are empty, because a
// failed read, an empty block and a bad crop each leave a different combination.
struct SReadPanAndScan
{
    explicit SReadPanAndScan(const CUlString& children)
    {
        CUlXMLFile xml = Opened("<panscan>" + children + "</panscan>");
        object = CUlPanAndScan::ReadXML(xml, &window, &crop, error);
    }

    CUlSharedRef<CUlPanAndScan> object;
    CUlSharedRef<CUlFloatingWindow> window;
    std::unique_ptr<CUlCropDefinition> crop;
    std::unique_ptr<CUlError> error;
};

// Points are offsets from the frame's centre, not pixels from a corner. The fixed frame size
// matters for pans given in percent: 10 percent becomes 192 pixels here.
CUlVector2 Moved(const CUlPanAndScan& pan, CUlVector2 point, int frame = 0, bool rightEye = false)
{
    CUl2DTransform transform;
    pan.ApplyToTransform(transform, frame, kHD, 1, rightEye);
    return transform.TransformPoint(point);
}

TEST(Transform2D, StepsActInOrderAndTheInverseUndoesThem)
{
    CUl2DTransform transform;
    // Steps this close to neutral must be dropped entirely, not accumulated. The matrix is
    // compared exactly, so even a change of 1e-10 would fail, and the transform would stop
    // counting as the identity.
    transform.Translate({1e-10, -1e-10});
    transform.Scale({1 + 1e-10, 1});
    transform.Rotate(5e-10);
    EXPECT_TRUE(transform.mIsIdentity);
    EXPECT_EQ(transform.mMatrix, CUlMatrix3x3());

    // The calls act on a point in the order they are made: (1, 1) is scaled to (2, 4), moved to
    // (12, 4) and turned a quarter to (-4, 12). Translating before scaling would give a different
    // place.
    transform.Scale({2, 4});
    transform.Translate({10, 0});
    transform.Rotate(std::numbers::pi / 2);
    EXPECT_TRUE(IsAt(transform.TransformPoint({1, 1}), {-4, 12}));
    EXPECT_TRUE(IsAt(transform.mInverse.TransformPoint({-4, 12}), {1, 1}));
    EXPECT_TRUE(IsAt({transform.mScaleX, transform.mScaleY}, {2, 4}));

    const Testing::OpenGLContext context;
    std::array<double, 16> columns{};
    // Leaves a stray scale in the current matrix, to show that loading replaces it rather than
    // multiplying onto it; otherwise the 2 below would be 14. The first argument scales the
    // translation alone: the transform's offset (0, 10) becomes (0, 5) with the factors (3, 0.5),
    // while the linear part keeps its 2 and -4.
    glScaled(7, 7, 7);
    transform.LoadGLMatrix({3, 0.5}, false);
    glGetDoublev(GL_MODELVIEW_MATRIX, columns.data());
    EXPECT_TRUE(IsAt({columns[1], columns[4]}, {2, -4}));
    EXPECT_TRUE(IsAt({columns[12], columns[13]}, {0, 5}));
}

TEST(Framing, CropsResamplesAndFitsOnlyWhenEnabled)
{
    std::unique_ptr<CUlError> error;
    const auto framing = ReadFraming("<enable>yes</enable><crop>l0 r200</crop><other>1</other>"
                                     "<resample>w50%</resample><pixelaspect>1,-2</pixelaspect>"
                                     "<outputfit>1</outputfit><outputsize></outputsize>",
                                     error);
    ASSERT_TRUE(framing);
    CUl2DTransform transform;
    framing->ApplyToTransform(kHD, transform, nullptr);
    // Cutting 200 pixels off the right moves the centre of what is left 100 pixels to the left, so
    // a point at 0 lies 100 to the right of it, or 50 after the resample by half. The negative
    // pixel aspect flips and doubles y, from 3 to -6.
    EXPECT_TRUE(IsAt(transform.TransformPoint({0, 3}), {50, -6}));
    // The crop comes before the resample: 1920 - 200 = 1720, and half of that is 860. The size
    // takes no sign from the pixel aspect, so the -2 turns a height of 576 into 1152 below.
    EXPECT_EQ(framing->GetResampledSize(kHD), (CUlPoint{860, 1080}));
    EXPECT_EQ(framing->ApplyPixelAspect({720, 576}, nullptr), (CUlPoint{720, 1152}));

    // The reference picture is fitted first, by 1280 / 1920 = 2/3, giving 1280 by 720. The 300 by
    // 60 content takes the same scale and is centred in it as 200 by 40. The window is the whole
    // output seen from the reference's corner, so the spare 1024 - 720 = 304 rows are split into
    // 152 above and 152 below.
    const auto layout = framing->GetOutputLayout({300, 60}, kHD, {1280, 1024});
    EXPECT_EQ(layout.reference, (CUlRect{0, 0, 1280, 720}));
    EXPECT_EQ(layout.content, (CUlRect{540, 340, 740, 380}));
    EXPECT_EQ(layout.window, (CUlRect{0, -152, 1280, 872}));
    framing->mOutputFit = CUlFraming::EOutputFit::Fill;
    // Filling takes the larger ratio, 1024 / 1080 = 0.9481, so that nothing of the output stays
    // uncovered. An empty reference has no ratio, and the scale falls back to 1.
    EXPECT_TRUE(IsAt(framing->GetOutputFitScale(kHD, {1280, 1024}), {0.9481, 0.9481}, 1e-4));
    EXPECT_TRUE(IsAt(framing->GetOutputFitScale({0, 0}, {1280, 1024}), {1, 1}));
    // 1280 / 1920 and 1024 / 1080, each fit taking its own of them.
    const std::pair<CUlFraming::EOutputFit, CUlVector2> fits[] = {
        {CUlFraming::EOutputFit::None, {1, 1}},
        {CUlFraming::EOutputFit::Fit, {2.0 / 3, 2.0 / 3}},
        {CUlFraming::EOutputFit::Stretch, {2.0 / 3, 1024.0 / 1080}}};
    for (const auto& [fit, scale] : fits) {
        framing->mOutputFit = fit;
        EXPECT_TRUE(IsAt(framing->GetOutputFitScale(kHD, {1280, 1024}), scale)) << int(fit);
    }
    // Stretched, the picture fills the output whatever its shape.
    const auto stretched = framing->GetOutputLayout({300, 60}, kHD, {1280, 1024});
    EXPECT_EQ(stretched.reference, (CUlRect{0, 0, 1280, 1024}));
    EXPECT_EQ(stretched.window, (CUlRect{0, 0, 1280, 1024}));
    framing->mOutputFit = CUlFraming::EOutputFit::Fill;

    CUlString text;
    framing->WriteXML(text, 0);
    CUlXMLFile xml = Opened(text);
    const auto again = CUlFraming::ReadXML(xml, error);
    EXPECT_TRUE(again->mCrop.IsEqual(framing->mCrop) &&
                again->mResample.IsEqual(framing->mResample));
    EXPECT_TRUE(again->mEnabled && again->mPixelAspect == framing->mPixelAspect);

    EXPECT_FALSE(framing->IsIdentity());
    // The record is taken while the framing is enabled, so it must come before the change it is to
    // undo. Adopt takes over the pointer that GetUndoData hands out.
    const auto record = CUlSharedRef<CUlUndoData>::Adopt(framing->GetUndoData());
    framing->mEnabled = false;
    EXPECT_EQ(framing->GetResampledSize(kHD), kHD);
    framing->RestoreUndoData(CUlSharedRef<CUlUndoData>::Adopt(CUlPanAndScan().GetUndoData()).Get());
    EXPECT_FALSE(framing->mEnabled) << "another class's record changes nothing";
    framing->RestoreUndoData(record.Get());
    EXPECT_TRUE(framing->mEnabled);
    EXPECT_EQ(framing->GetResampledSize(kHD), (CUlPoint{860, 1080}));
    framing->mEnabled = false;
    // A disabled framing drops its own crop, resample and aspect but still applies the aspect
    // passed in: x doubles, and y stays 3 where the framing's own -2 would have flipped it.
    const CUlVector2 aspect{2, 1};
    transform.Reset();
    framing->ApplyToTransform(kHD, transform, &aspect);
    EXPECT_TRUE(IsAt(transform.TransformPoint({1, 3}), {2, 3}));
}

TEST(Framing, AnOutputSizeAndAnIdentityFramingGoByTheirDefinitions)
{
    std::unique_ptr<CUlError> error;
    const struct
    {
        const char* children;
        CUlPoint output;
        bool identity;
    } cases[] = {
        {"<enable>yes</enable><outputsize>w50%</outputsize>", {960, 1080}, true},
        {"<enable>no</enable><outputsize>w50%</outputsize>", kHD, true},
        {"<enable>yes</enable><crop>l0 r0 w100%</crop><pixelaspect>1,1</pixelaspect>", kHD, true},
        {"<crop>l1</crop>", kHD, false},
        {"<pixelaspect>1,1.000001</pixelaspect>", kHD, false},
        {"<resample>w50%</resample>", kHD, false},
    };
    for (const auto& c : cases) {
        const auto framing = ReadFraming(c.children, error);
        ASSERT_TRUE(framing) << c.children;
        EXPECT_EQ(framing->GetOutputSize(kHD), c.output) << c.children;
        EXPECT_EQ(framing->IsIdentity(), c.identity) << c.children;
    }
}

TEST(Framing, ABadValueFailsTheBlock)
{
    // One unusable child fails the whole block: no object is returned, and the message names the
    // value at fault. A pixel aspect needs two numbers, so a lone 1.0 is refused as well.
    const std::pair<const char*, const char*> cases[] = {
        {"<outputfit>4</outputfit>", "output fit value"},
        {"<pixelaspect>1.0</pixelaspect>", "pixel aspect ratio"},
        {"<crop>q</crop>", "crop definition"},
        {"<resample>q</resample>", "resample definition"},
        {"<outputsize>q</outputsize>", "output size definition"},
        {"<enable>maybe</enable>", "enable value"}};
    for (const auto& [child, what] : cases) {
        std::unique_ptr<CUlError> error;
        EXPECT_FALSE(ReadFraming(child, error));
        ASSERT_TRUE(error) << child;
        EXPECT_EQ(error->GetMessage().View(), fmt::format("Invalid {} in <framing> section", what));
    }
}

TEST(PanAndScan, ScalesTurnsAndPansEachEye)
{
    const SReadPanAndScan read("<transformation>2,3,90,10,7</transformation>"
                               "<panxpercent>1</panxpercent>");
    CUlPanAndScan& pan = *read.object;
    // The transformation lists x scale, y scale, degrees, x pan and y pan. (1, 1) is scaled to (2,
    // 3) and turned to (3, -2). The x pan is in percent, so 10 becomes 192 pixels, and the y pan
    // of 7 moves the picture by -7.
    EXPECT_TRUE(IsAt(Moved(pan, {1, 1}), {192 + 3, -7 - 2}));

    pan.mOptions.mirrorRightEyePan = pan.mOptions.mirrorRightEyeRotation = true;
    pan.mOptions.mirrorRightEyeScale = true;
    // With the pan mirrored, the eyes share it: 96 for the left and -96 for the right. The right
    // eye also turns the other way and takes the reciprocal scale, so (2, 6) becomes (1, 2) and
    // then (-2, 1). The y pan stays the same for both.
    EXPECT_TRUE(IsAt(Moved(pan, {1, 1}), {96 + 3, -7 - 2}));
    EXPECT_TRUE(IsAt(Moved(pan, {2, 6}, 0, true), {-96 - 2, -7 + 1}));
    // Baking writes the mirrored values into the curves and ends the mirroring. The left eye
    // therefore now shows the reversed turn, the reciprocal scale and a full pan of -192, not half
    // of it.
    pan.BakeMirrorFlags();
    EXPECT_TRUE(IsAt(Moved(pan, {2, 6}), {-192 - 2, -7 + 1}));
}

TEST(PanAndScan, KeysOfOneCurveSurviveEditingAndWriting)
{
    CUlPanAndScan pan(2);
    EXPECT_EQ(pan.GetCurrentTime(), 2);
    pan.SetCurrentTime(6);
    pan.SetValueAtCurrentTime(CUlPanAndScan::kPanX, 40);
    pan.SetCurrentTime(9);
    // Off a key, the toggle adds one; on a key, it switches how the key is reached and does not
    // remove it. After the second toggle the value steps, which is why frame 11 still reads 40
    // below, where a straight line from 40 at 6 to 70 at 12 would give 65.
    pan.ToggleKeyAtCurrentTime();
    pan.SetValueAtCurrentTime(CUlPanAndScan::kPanX, 70);
    pan.ToggleKeyAtCurrentTime();
    pan.MoveKeyframe(9, 12);
    EXPECT_EQ(pan.GetHoldKeyTime(), 2);

    CUlString text;
    pan.mOptions.scaleConstraint = CUlPanAndScan::EScaleConstraint::Locked;
    pan.WriteXML(text, 0, true, nullptr);
    // WriteXML writes only the children for a pan and scan, so the text goes through the helper
    // that adds the root tags. A framing writes its own root and is opened directly.
    const SReadPanAndScan read(text);
    EXPECT_EQ(read.object->GetScaleConstraint(), CUlPanAndScan::EScaleConstraint::Locked);
    for (const auto& [frame, x] : {std::pair{2, 0.0}, {6, 40.0}, {11, 40.0}, {12, 70.0}})
        EXPECT_TRUE(IsAt(Moved(*read.object, {}, frame), {x, 0})) << frame;

    // Between two keys that interpolate, no key holds; every key edit is told.
    struct : IUlChangeListener
    {
        void OnChanged() override { ++calls; }
        int calls = 0;
    } listener;
    CUlPanAndScan moving(0);
    moving.SetChangeListener(&listener);
    moving.SetValueAtCurrentTime(CUlPanAndScan::kPanX, 0);
    moving.SetCurrentTime(10);
    moving.SetValueAtCurrentTime(CUlPanAndScan::kPanX, 10);
    moving.SetCurrentTime(5);
    EXPECT_EQ(moving.GetHoldKeyTime(), 0);
    moving.SetCurrentTime(10);
    moving.ToggleKeyAtCurrentTime(); // the key at 10 now interpolates from the one before
    moving.SetCurrentTime(5);
    EXPECT_EQ(moving.GetHoldKeyTime(), std::nullopt);
    moving.ToggleKeyAtCurrentTime();
    EXPECT_TRUE(moving.HasKeyAtCurrentTime());
    moving.DeleteKeyAtCurrentTime();
    EXPECT_FALSE(moving.HasKeyAtCurrentTime());
    // Three matches the two toggles and the deletion. If setting values or moving the current time
    // were told as well, the count would be higher.
    EXPECT_EQ(listener.calls, 3);

    // A crop travels with the pan and scan's values.
    CUlCropDefinition crop;
    uint32_t position = 0;
    CUlString message, cropText = "L10 T20% W300";
    ASSERT_TRUE(crop.Parse(cropText, position, message));
    CUlString withCrop;
    pan.WriteXML(withCrop, 0, false, &crop);
    const SReadPanAndScan cropped(withCrop);
    ASSERT_TRUE(cropped.object && cropped.crop);
    EXPECT_TRUE(cropped.crop->IsEqual(crop));
    EXPECT_FALSE(read.crop);

    const auto record = CUlSharedRef<CUlUndoData>::Adopt(pan.GetUndoData());
    // With the key at 12 gone, the 40 set at frame 6 lasts to frame 20. The floating window's
    // record must leave that untouched; only the pan and scan's own record brings back 70.
    pan.DeleteKeyframe(12);
    pan.DeleteKeyframe(2);
    pan.RestoreUndoData(CUlSharedRef<CUlUndoData>::Adopt(CUlFloatingWindow().GetUndoData()).Get());
    EXPECT_EQ(pan.GetNextKeyframe(2, nullptr), 1);
    EXPECT_TRUE(IsAt(Moved(pan, {}, 20), {40, 0}));
    pan.RestoreUndoData(record.Get());
    EXPECT_TRUE(IsAt(Moved(pan, {}, 20), {70, 0}));
    EXPECT_EQ(pan.GetFirstKeyframe(), 2);

    // Keys that are no more than the default stay where they are unless asked.
    pan.ShiftKeys(3, true);
    EXPECT_EQ(pan.GetFirstKeyframe(), 5);
    EXPECT_TRUE(IsAt(Moved(pan, {}, 23), {70, 0}));
    // The pan of 1 is not neutral, yet a lone key at frame 0 still stays put when the flag is
    // true. With the flag false the same key moves to 4.
    CUlPanAndScan plain;
    plain.SetValueAtCurrentTime(CUlPanAndScan::kPanX, 1);
    plain.ShiftKeys(4, true);
    EXPECT_EQ(plain.GetFirstKeyframe(), 0);
    plain.ShiftKeys(4, false);
    EXPECT_EQ(plain.GetFirstKeyframe(), 4);
}

TEST(PanAndScan, ThePointUnderTheWidgetStaysAndConstraintsHold)
{
    CUlPanAndScan pan;
    pan.SetTimeAndCentre(0, {960, 540});
    CUlPanAndScan::CWidget& widget = pan.GetWidget();
    // The third argument moves the pivot alone and leaves the picture where it is. The turn and
    // the scale that follow go around this pivot, so the point (30, -20) must not move, while a
    // scale step of 101 doubles the x axis.
    widget.ApplyOperation(EOperation::Move, {30, -20}, true, {});
    widget.ApplyOperation(EOperation::Rotate, {25, 0}, false, {});
    widget.ApplyOperation(EOperation::Scale, {101, -50}, false, {});
    EXPECT_TRUE(IsAt(Moved(pan, {30, -20}), {30, -20}));
    EXPECT_NEAR(Length(Moved(pan, {1, 0}) - Moved(pan, {})), 2, 1e-9);

    pan.mOptions = {CUlPanAndScan::EPanConstraint::Horizontal,
                    CUlPanAndScan::EScaleConstraint::XOnly,
                    CUlPanAndScan::ERotationConstraint::Locked};
    const CUlVector2 before = Moved(pan, {4, 9});
    // Under these constraints only the x part of the move gets through. The turn, its reset and
    // the purely vertical scale are refused, so the picture and the widget both shift by exactly
    // (5, 0), from 990 to 995.
    widget.ApplyOperation(EOperation::Move, {5, 7}, false, {});
    widget.ApplyOperation(EOperation::Rotate, {10, 0}, false, {});
    widget.ApplyOperation(EOperation::ResetRotation, {}, false, {});
    widget.ApplyOperation(EOperation::Scale, {0, 40}, false, {});
    EXPECT_TRUE(IsAt(Moved(pan, {4, 9}), before + CUlVector2{5, 0}));
    EXPECT_TRUE(IsAt(widget.GetPosition(), {995, 520}));

    // The constraints have to go first, since a locked rotation refuses its reset too. Afterwards
    // the picture is neutral and the widget is back at the centre it was given.
    pan.mOptions = {};
    for (auto reset :
         {EOperation::ResetPosition, EOperation::ResetScale, EOperation::ResetRotation})
        widget.ApplyOperation(reset, {1, 1}, false, {});
    EXPECT_TRUE(IsAt(Moved(pan, {4, 9}), {4, 9}));
    EXPECT_TRUE(IsAt(widget.GetPosition(), {960, 540}));
    EXPECT_EQ(widget.GetAngle(), 0);

    // Placed once at the centre with the rotation, in degrees, of the current time.
    CUlPanAndScan turned;
    turned.SetValueAtCurrentTime(CUlPanAndScan::kRotation, 30);
    turned.SetTimeAndCentre(0, {100, 50});
    turned.PlaceWidget();
    EXPECT_TRUE(IsAt(turned.GetWidget().GetPosition(), {100, 50}));
    EXPECT_NEAR(turned.GetWidget().GetAngle(), std::numbers::pi / 6, 1e-12);
    turned.GetWidget().SetPosition({7, 7}, 0);
    turned.PlaceWidget();
    EXPECT_TRUE(IsAt(turned.GetWidget().GetPosition(), {7, 7}));
}

TEST(PanAndScan, ReadingReportsWhatIsWrong)
{
    const CUlString neutral = "<transformation>1,1,0,0,0</transformation>";
    const CUlString window = "<floatingwindow><lefteye><left>3</left></lefteye></floatingwindow>";
    const std::pair<CUlString, const char*> failures[] = {
        {"<panconstraint>1</panconstraint>", "Incomplete pan & scan definition"},
        {neutral + window + window, "Duplicate <floatingwindow> tag"},
        {neutral + "<floatingwindow><righteye><top>a:b:c</top></righteye></floatingwindow>",
         "Invalid <floatingwindow> definition"}};
    for (const auto& [children, message] : failures) {
        const SReadPanAndScan read(children);
        EXPECT_FALSE(read.object);
        EXPECT_EQ(read.error->GetMessage(), message);
    }
    // An empty block is not a mistake: it gives no object and no error, so a caller can't take a
    // missing object alone as a failure.
    const SReadPanAndScan empty("");
    EXPECT_TRUE(!empty.object && !empty.error);

    // A bad crop is reported but does not stop the read. The window after it is still taken in: 3
    // percent of 200 is 6, less half a pixel is 5.5, at both left corners.
    const SReadPanAndScan badCrop(neutral + "<crop>q</crop>" + window);
    EXPECT_TRUE(badCrop.object && !badCrop.crop);
    EXPECT_TRUE(badCrop.error->GetMessage().View().starts_with("Invalid crop definition in pan"));
    EXPECT_EQ(badCrop.window->GetWindowEdges({200, 50}, false).edges,
              (std::array{5.5, 5.5, 199.5, 199.5}));
}

TEST(FloatingWindow, EachEyeHasItsOwnAnimatedEdges)
{
    CUlFloatingWindow window;
    EXPECT_FALSE(window.HasEffect());
    window.SetCurrentTime(10);
    // The key at 10 must exist before the corners are set, so that the values belong to it and the
    // edges run from nothing at frame 0. Right-eye corners follow the left-eye ones, offset by
    // kCornersPerEye.
    window.ToggleKeyAtCurrentTime();
    window.SetCornerValue(CUlFloatingWindow::kTopLeft, 20);
    window.SetCornerValue(CUlFloatingWindow::kCornersPerEye + CUlFloatingWindow::kBottomRight, 50);

    CUlString text;
    window.WriteXML(text, 2);
    CUlXMLFile xml = Opened("<floatingwindow>" + text + "</floatingwindow>");
    const auto read = CUlFloatingWindow::ReadXML(xml, false);
    // Collapsing keeps the values of the current time, so the time is set first. Frame 5 is
    // halfway: the 20 percent corner stands at 10 and the 50 percent one at 25.
    read->SetCurrentTime(5);
    read->CollapseToCurrentValues();
    EXPECT_TRUE(read->HasEffect() && !read->IsAnimated() && !read->HasKeyAtCurrentTime());

    const auto left = read->GetWindowEdges(kHD, false), right = read->GetWindowEdges(kHD, true);
    // 10 percent of 1920 is 192, less half a pixel. The slanted left edge covers 192 pixels over
    // 1080 rows, so its softening widens by the square root of 1 + (192 / 1080)², about 1.0157,
    // while the upright right edge keeps 1. For the right eye, 1920 - 480 = 1440 gives 1439.5.
    EXPECT_TRUE(IsAt({left.edges[0], left.edges[1]}, {191.5, -0.5}));
    EXPECT_TRUE(IsAt({left.antiAlias[0], left.antiAlias[1]}, {1.0157, 1}, 1e-4));
    EXPECT_TRUE(IsAt({right.edges[0], right.edges[3]}, {-0.5, 1439.5}));
}

} // namespace
} // namespace Kestrine
