// The affine transform that a renderer builds up for a layer. Its inverse is built beside it, step
// by step, so no matrix is ever inverted. A step that changes nothing is dropped, which lets the
// renderer skip the warp of a layer that nothing has moved.
#pragma once

#include "engine/foundation/geometry/CUlCropDefinition.h"
#include "engine/foundation/geometry/Matrices.h"

struct CUl2DTransform
{
    /// The crop stays.
    void Reset() { *this = {.mCrop = mCrop}; }

    // Each step acts after those before it, about the origin.
    void Translate(CUlVector2 offset);
    /// A factor of 0 leaves an inverse that is not finite.
    void Scale(CUlVector2 factors);
    void Rotate(double radians);
    /// Also takes the other's crop, if that is set.
    void Compose(const CUl2DTransform& other);

    CUlVector2 TransformPoint(CUlVector2 point) const { return mMatrix.TransformPoint(point); }

    /// `scale` turns the translation into the units of the OpenGL view.
    void LoadGLMatrix(CUlVector2 scale, bool useInverse) const;
    void MultGLMatrix(CUlVector2 scale, bool useInverse) const;

    CUlMatrix3x3 mMatrix; ///< from input to output
    CUlMatrix3x3 mInverse;
    double mScaleX = 1; ///< the product of all factors
    double mScaleY = 1;
    double mRotation = 0; ///< the sum of all angles, in radians
    CUlCropDefinition mCrop;
    bool mIsIdentity = true;
};
