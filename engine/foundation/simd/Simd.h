// The vector vocabulary of the kernels, over GCC vector types. Only *.simd.cpp files and their own
// headers include it, and only this folder uses intrinsics.
//
// Everything here, and everything a kernel file defines, lies in the namespace of its build. Kernel
// files call no inline function or template from outside it, those of the standard library
// included: the linker keeps one copy of each, and that might be the one compiled for AVX2.
#pragma once

#include "engine/foundation/simd/SimdFloat.h"
#include "engine/foundation/simd/SimdInteger.h"
#include "engine/foundation/simd/SimdVector.h"
