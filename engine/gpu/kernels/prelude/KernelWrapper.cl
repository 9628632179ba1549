// The macro that writes a kernel's entry point. Macros are expanded when the programs are embedded,
// so the OpenCL compiler never needs Boost.
#pragma once

#include <boost/preprocessor/punctuation/comma_if.hpp>
#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/seq/for_each_i.hpp>
#include <boost/preprocessor/variadic/to_seq.hpp>

// All that this header leaves in a program's text. The OpenCL compiler ignores it.
#pragma deferred pragma warning(once:4002)

// Every program carries the whole prelude; only what its kernels call is compiled.
#define INLINE static inline

// Writes the entry `name` and opens `name_Delegate`, whose body follows the macro. The delegate
// gets the entry's arguments and then the work-item's position as `inXY`.
//
//     KERNEL(Clear, (__global float*, outDest), (int, inWidth))
//     {
//         outDest[inXY.y * inWidth + inXY.x] = 0.0f;
//     }
#define KERNEL(name, ...) KERNEL_OF_SEQUENCE(name, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))

#define KERNEL_OF_SEQUENCE(name, arguments)                                  \
    INLINE void name##_Delegate(DECLARE_ALL(arguments), uint2 inXY);         \
    __kernel void name(DECLARE_ALL(arguments))                               \
    {                                                                        \
        name##_Delegate(PASS_ALL(arguments), KernelXYUnsigned());            \
    }                                                                        \
    INLINE void name##_Delegate(DECLARE_ALL(arguments), uint2 inXY)

#define DECLARE_ALL(arguments) BOOST_PP_SEQ_FOR_EACH_I(LIST_ARGUMENT, DECLARE_ONE, arguments)
#define PASS_ALL(arguments) BOOST_PP_SEQ_FOR_EACH_I(LIST_ARGUMENT, PASS_ONE, arguments)
#define LIST_ARGUMENT(r, form, index, argument) BOOST_PP_COMMA_IF(index) form argument
#define DECLARE_ONE(type, name) type name
#define PASS_ONE(type, name) name
