// Whether AddressSanitizer watches this build, for code that keeps memory for reuse: the sanitizer
// must still see each use of a block that nobody owns.
#pragma once

#ifdef __has_feature
#if __has_feature(address_sanitizer)
#define TOVALINE_SANITIZES_ADDRESSES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TOVALINE_SANITIZES_ADDRESSES)
#define TOVALINE_SANITIZES_ADDRESSES 1
#endif

#ifdef TOVALINE_SANITIZES_ADDRESSES
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif
