// Loaded before the C library, it refuses files without a name, as a file system that cannot make
// them does, so that a process falls back on temporary names.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>

namespace {

/// The mode that the caller gave, if its flags ask for one.
mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t)
                                                                      : 0;
}

/// Calls the C library's `name` with the leading arguments, the flags and the mode, unless the
/// flags ask for a file without a name.
template <typename... Leading>
int OpenUnlessUnnamed(const char* name, int flags, mode_t mode, Leading... leading)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using Real = int (*)(Leading..., int, ...);
    return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name))(leading..., flags, mode);
}

} // namespace

#define TOVALINE_REFUSE_UNNAMED(NAME, ...)                                                         \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = ModeOf(flags, arguments);                                              \
        va_end(arguments);                                                                         \
        return OpenUnlessUnnamed(NAME, flags, mode, __VA_ARGS__);                                  \
    }

// clang-format off
extern "C" int open(const char* path, int flags, ...) TOVALINE_REFUSE_UNNAMED("open", path)
extern "C" int open64(const char* path, int flags, ...) TOVALINE_REFUSE_UNNAMED("open64", path)
extern "C" int openat(int folder, const char* path, int flags, ...)
    TOVALINE_REFUSE_UNNAMED("openat", folder, path)
    // clang-format on
