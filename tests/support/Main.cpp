// The entry of every test program.
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

// The OpenCL and OpenGL drivers keep their compilers' memory until the process ends.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions()
{
    return "leak:libpocl\nleak:libLLVM\nleak:libclang-cpp\nleak:_dri.so\nleak:libEGL\n";
}

// Tests of allocations too large for memory expect a null pointer back, as the system gives, and
// not the sanitizer's abort.
extern "C" [[gnu::visibility("default")]] const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

int main(int argc, char** argv)
{
    Testing::RedirectUserFolders();
    Testing::RunFfmpegOnOneThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
