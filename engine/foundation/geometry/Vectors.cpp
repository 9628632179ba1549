/*
 * Arithmetic on three-component vectors; NormalizeVector divides through DivideVector, which does
 * not test its divisor.
 */
#include "engine/foundation/geometry/Vectors.h"

#include <cmath>

CUlVector3 CrossProduct(const CUlVector3& a, const CUlVector3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

void DivideVector(CUlVector3& v, double divisor)
{
    for (double& component : v)
        component /= divisor;
}

double NormalizeVector(CUlVector3& v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Only an exact zero is spared, where dividing would give NaN components.
    if (length != 0)
        DivideVector(v, length);
    return length;
}
