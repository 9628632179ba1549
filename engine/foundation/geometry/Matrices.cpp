/*
 * Fills, applies and inverts the small transform and colour matrices. Every rotation goes through
 * one helper that turns a plane, and both inversions through a cofactor expansion that recurses by
 * template from size N to N - 1. Setters overwrite the entire matrix, so transforms are combined
 * by multiplying and not by calling setters in turn.
 */
#include "engine/foundation/geometry/Matrices.h"

#include <algorithm>
#include <cmath>

namespace {

// The bound is absolute, so a small scale counts as singular too: a uniform 2D scale of 0.0005 has
// a determinant of 2.5e-7 and is refused.
constexpr double kLeastDeterminant3x3 = 1e-6;
constexpr double kNegligible = 1e-9;

template <size_t N>
using Square = std::array<std::array<double, N>, N>;

// Cofactor and Determinant call each other, so one has to be declared ahead.
template <size_t N>
double Determinant(const Square<N>& m);

template <size_t N>
double Cofactor(const Square<N>& m, size_t row, size_t column)
{
    Square<N - 1> minor;
    // Each comparison adds 0 or 1 to step over the struck-out row or column: without row 1 of 3,
    // the minor's rows 0 and 1 come from rows 0 and 2.
    for (size_t i = 0; i < N - 1; ++i) {
        for (size_t j = 0; j < N - 1; ++j)
            minor[i][j] = m[i + (i >= row)][j + (j >= column)];
    }
    return (row + column) % 2 == 0 ? Determinant(minor) : -Determinant(minor);
}

template <size_t N>
double Determinant(const Square<N>& m)
{
    // Must be decided at compile time, or size 1 would go on to instantiate a cofactor of size 0.
    if constexpr (N == 1) {
        return m[0][0];
    } else {
        double sum = 0;
        for (size_t j = 0; j < N; ++j)
            sum += m[0][j] * Cofactor(m, 0, j);
        return sum;
    }
}

template <size_t N>
Square<N> Inverse(const Square<N>& m, double determinant)
{
    Square<N> inverse;
    for (size_t i = 0; i < N; ++i) {
        // Row and column are swapped in the call because the inverse is the transposed cofactor
        // matrix over the determinant.
        for (size_t j = 0; j < N; ++j)
            inverse[i][j] = Cofactor(m, j, i) / determinant;
    }
    return inverse;
}

/// Turns axis `from` toward axis `to`.
template <size_t N>
void SetPlaneRotation(CUlSquareMatrix<N>& m, size_t from, size_t to, double angle)
{
    m.SetIdentity();
    m[from][from] = m[to][to] = std::cos(angle);
    // Row `from` is the image of that axis: a quarter turn from 0 to 1 makes it (0, 1), so x goes
    // to y.
    m[from][to] = std::sin(angle);
    m[to][from] = -m[from][to];
}

} // namespace

void CUlMatrix3x3::SetTranslation(double tx, double ty)
{
    mRows = {{{1, 0, 0}, {0, 1, 0}, {tx, ty, 1}}};
}

void CUlMatrix3x3::SetScale(double sx, double sy)
{
    SetAxes({sx, 0}, {0, sy});
}

void CUlMatrix3x3::SetRotation(double angle)
{
    SetPlaneRotation(*this, 0, 1, angle);
}

void CUlMatrix3x3::SetAxes(CUlVector2 u, CUlVector2 v)
{
    mRows = {{{u.x, u.y, 0}, {v.x, v.y, 0}, {0, 0, 1}}};
}

CUlVector2 CUlMatrix3x3::TransformPoint(CUlVector2 point) const
{
    Row row = {point.x, point.y, 1};
    TransformRow(row, row);
    // The third component is dropped without dividing by it, which suits matrices whose last
    // column is 0, 0, 1.
    return {row[0], row[1]};
}

bool CUlMatrix3x3::Invert()
{
    const double determinant = Determinant(mRows);
    // Negated so that a NaN determinant is refused as well.
    if (!(std::abs(determinant) >= kLeastDeterminant3x3))
        return false;
    mRows = Inverse(mRows, determinant);
    return true;
}

void CUlMatrix4x4::FromMatrix3x3(const CUlMatrix3x3& matrix)
{
    // Index 2 of the 2D matrix is w, which is index 3 here, so the translation moves from row 2 to
    // row 3.
    constexpr size_t kPlace[] = {0, 1, 3};
    SetIdentity();
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 3; ++j)
            mRows[kPlace[i]][kPlace[j]] = matrix[i][j];
    }
}

void CUlMatrix4x4::SetRows(const CUlVector3& a, const CUlVector3& b, const CUlVector3& c)
{
    mRows = {{{a[0], a[1], a[2], 0}, {b[0], b[1], b[2], 0}, {c[0], c[1], c[2], 0}, {0, 0, 0, 1}}};
}

void CUlMatrix4x4::SetScale(const CUlVector3& scale)
{
    SetRows({scale[0], 0, 0}, {0, scale[1], 0}, {0, 0, scale[2]});
}

void CUlMatrix4x4::SetRotationX(double angle)
{
    SetPlaneRotation(*this, 1, 2, angle);
}

void CUlMatrix4x4::SetRotationY(double angle)
{
    // The order 2, 0 continues the cycle x to y, y to z, z to x. Swapping the two would reverse
    // the turn.
    SetPlaneRotation(*this, 2, 0, angle);
}

void CUlMatrix4x4::SetRotationZ(double angle)
{
    SetPlaneRotation(*this, 0, 1, angle);
}

void CUlMatrix4x4::SetTranslation(const CUlVector3& offset)
{
    SetIdentity();
    AddTranslation(offset);
}

void CUlMatrix4x4::AddTranslation(const CUlVector3& offset)
{
    // Equals multiplying by a translation afterwards as long as the last column is 0, 0, 0, 1.
    for (size_t j = 0; j < 3; ++j)
        mRows[3][j] += offset[j];
}

void CUlMatrix4x4::TakeTranslation(CUlVector3& offset, bool clear)
{
    std::copy_n(mRows[3].begin(), 3, offset.begin());
    if (clear)
        std::fill_n(mRows[3].begin(), 3, 0.0);
}

void CUlMatrix4x4::SetBasis(CUlVector3 a, CUlVector3 b)
{
    NormalizeVector(a);
    NormalizeVector(b);
    // The middle row is as long as the sine of the angle between a and b, so parallel vectors give
    // a zero row and a matrix that Invert refuses.
    SetRows(a, CrossProduct(a, b), b);
}

void CUlMatrix4x4::NormalizeColumns(CUlVector3& sums, bool normalize)
{
    for (size_t j = 0; j < 3; ++j) {
        sums[j] = mRows[0][j] + mRows[1][j] + mRows[2][j] + mRows[3][j];
        // A column whose sum is near zero, or NaN, stays as it is. Otherwise 1, 2, 1, 0 becomes
        // 0.25, 0.5, 0.25, 0, and the sum reported is still 4.
        if (!normalize || !(std::abs(sums[j]) > kNegligible))
            continue;
        for (Row& row : mRows)
            row[j] *= 1 / sums[j];
    }
}

bool CUlMatrix4x4::Invert()
{
    const double determinant = Determinant(mRows);
    if (!(std::abs(determinant) > kNegligible))
        return false;
    mRows = Inverse(mRows, determinant);
    return true;
}

void CUlMatrix3x4::ScaleColumns(const CUlVector3& factors)
{
    for (Row& row : mRows) {
        for (size_t j = 0; j < 3; ++j)
            row[j] *= factors[j];
    }
}

void CUlMatrix3x4::NormalizeRows(CUlVector3& lengths, bool normalize)
{
    for (size_t i = 0; i < 3; ++i) {
        Row& row = mRows[i];
        lengths[i] = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        if (!normalize || !(lengths[i] > kNegligible))
            continue;
        // Stops before the offset: (3, 0, 4) with offset 10 has length 5 and becomes (0.6, 0,
        // 0.8), still with offset 10.
        for (size_t j = 0; j < 3; ++j)
            row[j] *= 1 / lengths[i];
    }
}
