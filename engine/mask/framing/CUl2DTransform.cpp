/*
 * Builds a transform from single steps and hands it to OpenGL. Translate, Scale and Rotate each
 * fill a step with a matrix and its inverse, and Compose appends it. Points are row vectors, so a
 * later step multiplies from the right.
 */
#include "engine/mask/framing/CUl2DTransform.h"

#include "engine/foundation/opengl/OpenGL.h"
#include "engine/mask/geometry/PlaneMath.h"

namespace {

bool IsNothing(CUlVector2 change)
{
    return std::abs(change.x) < kGeometryTolerance && std::abs(change.y) < kGeometryTolerance;
}

/// Rows that act on row vectors lie in memory as OpenGL wants its columns.
CUlMatrix4x4 ToOpenGL(const CUlMatrix3x3& matrix, CUlVector2 scale)
{
    CUlMatrix4x4 wide;
    wide.FromMatrix3x3(matrix);
    // Row 3 holds the translation, the only part that has units.
    wide[3][0] *= scale.x;
    wide[3][1] *= scale.y;
    return wide;
}

} // namespace

void CUl2DTransform::Translate(CUlVector2 offset)
{
    CUl2DTransform step{.mIsIdentity = IsNothing(offset)};
    step.mMatrix.SetTranslation(offset.x, offset.y);
    step.mInverse.SetTranslation(-offset.x, -offset.y);
    Compose(step);
}

void CUl2DTransform::Scale(CUlVector2 factors)
{
    CUl2DTransform step{.mScaleX = factors.x,
                        .mScaleY = factors.y,
                        .mIsIdentity = IsNothing(factors - CUlVector2{1, 1})};
    step.mMatrix.SetScale(factors.x, factors.y);
    step.mInverse.SetScale(1 / factors.x, 1 / factors.y);
    Compose(step);
}

void CUl2DTransform::Rotate(double radians)
{
    CUl2DTransform step{.mRotation = radians, .mIsIdentity = IsNothing({radians, 0})};
    step.mMatrix.SetRotation(radians);
    step.mInverse.SetRotation(-radians);
    Compose(step);
}

void CUl2DTransform::Compose(const CUl2DTransform& other)
{
    if (!other.mIsIdentity) {
        mMatrix.MultiplyInPlace(other.mMatrix);
        // The inverse of a product takes its factors in reverse order. After a move and a scale,
        // it must undo the scale first and then the move.
        other.mInverse.Multiply(mInverse, mInverse);
        mScaleX *= other.mScaleX;
        mScaleY *= other.mScaleY;
        mRotation += other.mRotation;
        mIsIdentity = false;
    }
    // Outside the branch above, because a transform that moves nothing can still bring a crop.
    if (other.mCrop.IsSet())
        mCrop = other.mCrop;
}

void CUl2DTransform::LoadGLMatrix(CUlVector2 scale, bool useInverse) const
{
    glLoadIdentity();
    MultGLMatrix(scale, useInverse);
}

void CUl2DTransform::MultGLMatrix(CUlVector2 scale, bool useInverse) const
{
    // An identity leaves the current OpenGL matrix as it is, which equals multiplying by it.
    if (!mIsIdentity)
        glMultMatrixd(ToOpenGL(useInverse ? mInverse : mMatrix, scale)[0].data());
}
