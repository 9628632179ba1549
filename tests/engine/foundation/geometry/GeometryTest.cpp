/*
 * Rectangles, aspect ratio names, half floats and the double matrices are checked against values
 * worked out by hand or rebuilt from their definition. Rectangle cases go through After, which
 * turns a method that changes its object into a value that a table can hold. The matrix tests
 * treat points as row vectors, so in a product the left factor acts first and the translation sits
 * in the last row. Several cases pin what is left alone when a length, sum or scale is too small
 * to divide by.
 */
#include "engine/foundation/geometry/CUlRect.h"
#include "engine/foundation/geometry/Half.h"
#include "engine/foundation/geometry/Matrices.h"
#include "engine/foundation/text/CUlString.h"

#include <bit>
#include <numbers>

#include <gtest/gtest.h>

namespace {

// Works on its own copy, so each case starts from a fresh rectangle. The method's parameters and
// the call's arguments are separate packs because they may differ in type, such as a reference
// parameter given a plain value; one shared pack would fail to deduce.
template <class... Parameters, class... Arguments>
CUlRect After(CUlRect rect, void (CUlRect::*operation)(Parameters...), Arguments... arguments)
{
    (rect.*operation)(arguments...);
    return rect;
}

TEST(CUlRect, MovesAndScalesByTruncation)
{
    const CUlRect bounds{0, 0, 100, 100};
    // Fitting 4 by 2 into 100 by 100 gives 100 by 50, centred from 25 to 75. MoveInside shifts
    // 90..110 back by 10, but leaves a rectangle wider than the bounds where it is. One included
    // point makes a rectangle of size 1, since right and bottom are exclusive, and scaling
    // saturates at the integer limits.
    const std::pair<CUlRect, CUlRect> cases[] = {
        {After({0, 0, 4, 5}, &CUlRect::Downscale, false), {0, 0, 3, 3}},
        {After({-3, -3, 3, 3}, &CUlRect::Downscale, true), {-2, -2, 2, 2}},
        {After({-3, 1, 3, 7}, &CUlRect::Upscale, false), {-4, 1, 4, 10}},
        {After({0, 0, 4, 2}, &CUlRect::FitInto, bounds), {0, 25, 100, 75}},
        {After({90, -5, 110, 5}, &CUlRect::MoveInside, bounds), {80, 0, 100, 10}},
        {After({20, 20, 130, 30}, &CUlRect::MoveInside, bounds), {20, 20, 130, 30}},
        {After({0, 0, 5, 3}, &CUlRect::Align, CUlPoint{10, 7}, CUlAlignment::Centre,
               CUlAlignment::Bottom),
         {8, 4, 13, 7}},
        {After(CUlRect::Invalid(), &CUlRect::IncludePoint, 3, -2), {3, -2, 4, -1}},
        {After({-2, 0, 2, 0}, &CUlRect::ScaleBy, 1e300), {INT32_MIN, 0, INT32_MAX, 0}}};
    // Bound by reference, so that the pair's address gives its index in the table.
    for (const auto& pair : cases)
        EXPECT_EQ(pair.first, pair.second) << "case " << &pair - cases;
}

TEST(CUlRect, NamesItsAspectRatio)
{
    EXPECT_EQ(FormatAspectRatio({0, 0, 1920, 1080}), "16:9");
    // Left and right are swapped here, and the ratio still comes from the sizes: 2048 / 858 =
    // 2.387.
    EXPECT_EQ(FormatAspectRatio({2048, 0, 0, 858}), "2.39:1");
    EXPECT_EQ(FormatAspectRatio({0, 0, 58, 100}), "1:1.72");
    // A zero height is reduced like any other number instead of being divided by: 58:0 becomes
    // 1:0.
    EXPECT_EQ(FormatAspectRatio({0, 0, 58, 0}), "1:0");
    EXPECT_EQ(FormatAspectRatio({}), "0:0");
}

TEST(FloatToHalf, KeepsEveryHalfAndRoundsTiesAwayFromZero)
{
    // Rebuilds a half from its bits. 0x3C00 has exponent 15 and mantissa 0x400, so it is 1024 *
    // 2^-10 = 1. Exponent 0 has no implied bit and shares the scale of exponent 1.
    const auto value = [](int half) {
        const int exponent = half >> 10;
        return std::ldexp(float((half & 0x3FF) + (exponent ? 0x400 : 0)),
                          std::max(exponent, 1) - 25);
    };
    const auto convert = [](float v) { return FloatToHalf(std::bit_cast<uint32_t>(v)); };
    // Runs over zero, the subnormals and all finite positive halves. At the last one, 65504, the
    // formula gives 65536 for the next, so the tie 65520 must become infinity, 0x7C00.
    for (int half = 0; half < 0x7C00; ++half) {
        const float tie = (value(half) + value(half + 1)) / 2;
        ASSERT_EQ(convert(value(half)), half);
        // The nearest float below the tie must still round down, which puts the threshold exactly
        // at the tie.
        ASSERT_EQ(convert(std::nextafter(tie, 0.0f)), half);
        ASSERT_EQ(convert(-tie), 0x8000 | (half + 1));
    }
    // A negative number too small for a half loses its sign as well: the result is 0, not 0x8000.
    EXPECT_EQ(convert(-1e-9f), 0);
    EXPECT_EQ(FloatToHalf(0x7FC00000), 0x7E00);
    EXPECT_EQ(FloatToHalf(0x7F800001), 0x7C00);
}

TEST(Matrices, ApplyTheLeftFactorFirstAndInvert)
{
    CUlMatrix3x3 transform, shift;
    transform.SetRotation(std::numbers::pi / 2);
    shift.SetTranslation(10, 20);
    // The turn takes (1, 2) to (-2, 1) and the shift then gives (8, 21). In the other order it
    // would be (-22, 11).
    transform.MultiplyInPlace(shift);
    EXPECT_NEAR(transform.TransformPoint({1, 2}).x, 8, 1e-12);
    EXPECT_NEAR(transform.TransformPoint({1, 2}).y, 21, 1e-12);

    CUlMatrix4x4 space, turn;
    space.FromMatrix3x3(transform);
    turn.SetRotationY(std::numbers::pi / 2);
    space.MultiplyInPlace(turn);
    CUlMatrix4x4::Row point = {1, 2, 3, 1};
    // Input and output are the same row, so the result must not overwrite components that are
    // still needed. The point goes through (8, 21, 3) to (3, 21, -8).
    space.TransformRow(point, point);
    EXPECT_NEAR(point[0], 3, 1e-12);
    EXPECT_NEAR(point[2], -8, 1e-12);
    ASSERT_TRUE(space.Invert());
    space.TransformRow(point, point);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(point[i], i + 1, 1e-12);

    ASSERT_TRUE(transform.Invert());
    EXPECT_NEAR(transform.TransformPoint({8, 21}).y, 2, 1e-12);
    // A refused inversion must leave the matrix as it was, hence the exact comparison below.
    transform.SetScale(5e-7, 1);
    EXPECT_FALSE(transform.Invert());
    EXPECT_EQ(transform[0][0], 5e-7);
}

TEST(Matrices, EachAxisTurnsItsPlaneAndTheTranslationComesBackOut)
{
    // A quarter turn about each axis, a row vector on the left: the standard rotations.
    const double quarter = std::numbers::pi / 2;
    const struct
    {
        void (CUlMatrix4x4::*set)(double);
        CUlMatrix4x4::Row turned;
    } axes[] = {{&CUlMatrix4x4::SetRotationX, {1, -3, 2, 1}},
                {&CUlMatrix4x4::SetRotationY, {3, 2, -1, 1}},
                {&CUlMatrix4x4::SetRotationZ, {-2, 1, 3, 1}}};
    for (const auto& axis : axes) {
        CUlMatrix4x4 turn;
        (turn.*axis.set)(quarter);
        CUlMatrix4x4::Row point = {1, 2, 3, 1};
        turn.TransformRow(point, point);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(point[i], axis.turned[i], 1e-12) << &axis - axes << ", " << i;
    }

    CUlMatrix4x4 moved;
    moved.SetRotationZ(0.3);
    // This replaces the whole matrix, rotation included: the point is only moved, to exactly (1 +
    // 4, 2 - 5, 3 + 6).
    moved.SetTranslation({4, -5, 6});
    CUlMatrix4x4::Row point = {1, 2, 3, 1};
    moved.TransformRow(point, point);
    EXPECT_EQ(point, (CUlMatrix4x4::Row{5, -3, 9, 1}));
    CUlVector3 offset;
    moved.TakeTranslation(offset, false);
    EXPECT_EQ(offset, (CUlVector3{4, -5, 6}));
    // With true the translation is also cleared from the matrix, yet the offset is still the one
    // from before.
    moved.TakeTranslation(offset, true);
    EXPECT_EQ(moved[3], (CUlMatrix4x4::Row{0, 0, 0, 1}));
    EXPECT_EQ(offset, (CUlVector3{4, -5, 6}));
}

TEST(Matrices, NormaliseOnlyWhatIsNotNegligible)
{
    CUlVector3 v = {3, 4, 0}, zero = {}, copy;
    EXPECT_EQ(NormalizeVector(v), 5);
    EXPECT_EQ(NormalizeVector(zero), 0);
    CopyVector(v, copy);
    EXPECT_EQ(copy, (CUlVector3{0.6, 0.8, 0}));
    EXPECT_EQ(zero, CUlVector3{});

    CUlMatrix4x4 basis;
    // Both vectors are normalised, and the middle row is the first cross the second: x cross z is
    // (0, -1, 0).
    basis.SetBasis({2, 0, 0}, {0, 0, 3});
    EXPECT_EQ(basis[1], (CUlMatrix4x4::Row{0, -1, 0, 0}));
    EXPECT_EQ(basis[2], (CUlMatrix4x4::Row{0, 0, 1, 0}));

    CUlMatrix4x4 flat;
    flat.SetScale({1e-9, 1, 1});
    EXPECT_FALSE(flat.Invert());
    EXPECT_EQ(flat[0][0], 1e-9);
    flat.SetScale({2e-9, 1, 1});
    EXPECT_TRUE(flat.Invert());
    EXPECT_DOUBLE_EQ(flat[0][0], 5e8);

    CUlMatrix4x4 shifted;
    shifted.AddTranslation({1, 2, -1});
    CUlVector3 sums;
    // The sums include the translation row and keep signs: 1 + 1, 1 + 2 and 1 - 1. The third is
    // zero, so that column is not divided and its -1 stays.
    shifted.NormalizeColumns(sums, true);
    EXPECT_EQ(sums, (CUlVector3{2, 3, 0}));
    EXPECT_EQ(shifted[3], (CUlMatrix4x4::Row{0.5, 2.0 / 3, -1, 1}));

    CUlMatrix3x4 colour;
    colour[0] = {3, 4, 0, 7};
    colour[1] = {0, 0, 0, 1};
    // The first row becomes (3, 8, 0, 7), of length sqrt(9 + 64). The fourth column is neither
    // scaled, counted in the length nor divided, and a row of length zero stays as it is.
    colour.ScaleColumns({1, 2, 5});
    CUlVector3 lengths;
    colour.NormalizeRows(lengths, true);
    EXPECT_EQ(lengths, (CUlVector3{std::sqrt(73.0), 0, 5}));
    EXPECT_EQ(colour[0][3], 7);
    EXPECT_EQ(colour[1], (CUlMatrix3x4::Row{0, 0, 0, 1}));
    EXPECT_EQ(colour[2], (CUlMatrix3x4::Row{0, 0, 1, 0}));
}

} // namespace
