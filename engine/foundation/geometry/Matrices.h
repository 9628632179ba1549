// Row-major matrices of doubles, indexed [row][column]; each starts as the identity. Points are row
// vectors multiplied from the left, so a translation sits in the last row and A x B applies A
// first.
#pragma once

#include "engine/foundation/geometry/Vectors.h"

#include <cstddef>
#include <utility>

template <size_t kRows, size_t kColumns>
struct CUlMatrixElements
{
    using Row = std::array<double, kColumns>;

    constexpr CUlMatrixElements() { SetIdentity(); }
    bool operator==(const CUlMatrixElements&) const = default;
    constexpr Row& operator[](size_t row) { return mRows[row]; }
    constexpr const Row& operator[](size_t row) const { return mRows[row]; }

    constexpr void SetIdentity()
    {
        mRows = {};
        for (size_t i = 0; i < kRows; ++i)
            mRows[i][i] = 1;
    }

    std::array<Row, kRows> mRows;
};

template <size_t N>
struct CUlSquareMatrix : CUlMatrixElements<N, N>
{
    using Row = std::array<double, N>;
    using CUlMatrixElements<N, N>::mRows;

    /// out = in x this. The two may be the same.
    void TransformRow(const Row& in, Row& out) const
    {
        Row sums{};
        for (size_t j = 0; j < N; ++j) {
            for (size_t k = 0; k < N; ++k)
                sums[j] += in[k] * mRows[k][j];
        }
        out = sums;
    }

    /// result = this x other. The result may be either of them.
    void Multiply(const CUlSquareMatrix& other, CUlSquareMatrix& result) const
    {
        CUlSquareMatrix product;
        for (size_t i = 0; i < N; ++i)
            other.TransformRow(mRows[i], product[i]);
        result = product;
    }

    void MultiplyInPlace(const CUlSquareMatrix& other) { Multiply(other, *this); }

    void Transpose()
    {
        for (size_t i = 0; i < N; ++i) {
            for (size_t j = 0; j < i; ++j)
                std::swap(mRows[i][j], mRows[j][i]);
        }
    }
};

/// A 2D transform of (x, y, 1). Angles are in radians.
struct CUlMatrix3x3 : CUlSquareMatrix<3>
{
    void SetTranslation(double tx, double ty);
    void SetScale(double sx, double sy);
    void SetUniformScale(double scale) { SetScale(scale, scale); }
    void SetRotation(double angle);
    void SetAxes(CUlVector2 u, CUlVector2 v);

    CUlVector2 TransformPoint(CUlVector2 point) const;

    /// False, with the matrix unchanged, when it is singular.
    bool Invert();
};

struct CUlMatrix4x4 : CUlSquareMatrix<4>
{
    /// Becomes the 2D transform acting on x, y and w, with z left alone.
    void FromMatrix3x3(const CUlMatrix3x3& matrix);
    void SetRows(const CUlVector3& a, const CUlVector3& b, const CUlVector3& c);
    void SetScale(const CUlVector3& scale);
    void SetUniformScale(double scale) { SetScale({scale, scale, scale}); }
    void SetRotationX(double angle);
    void SetRotationY(double angle);
    void SetRotationZ(double angle);
    void SetTranslation(const CUlVector3& offset);
    void AddTranslation(const CUlVector3& offset);
    void TakeTranslation(CUlVector3& offset, bool clear);
    /// The rows become a, a x b and b, of the normalised a and b. b is not made orthogonal to a.
    void SetBasis(CUlVector3 a, CUlVector3 b);
    /// Gives the sums of the first three columns and, if asked, scales each to a sum of 1.
    void NormalizeColumns(CUlVector3& sums, bool normalize);

    /// False, with the matrix unchanged, when it is singular.
    bool Invert();
};

/// A colour matrix in columns 0 to 2, with each row's offset in column 3. Scaling spares the
/// offsets.
struct CUlMatrix3x4 : CUlMatrixElements<3, 4>
{
    void ScaleColumns(const CUlVector3& factors);
    void ScaleBy(double factor) { ScaleColumns({factor, factor, factor}); }
    /// Gives the lengths of the rows and, if asked, scales each to a length of 1.
    void NormalizeRows(CUlVector3& lengths, bool normalize);
};
