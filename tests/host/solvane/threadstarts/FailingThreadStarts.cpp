// Loaded before the C library, it makes the process's threads fail to start from the Nth on (N in
// TOVALINE_FAILING_THREAD), as they do in a process short of memory for their stacks.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<long> gStarts = 0;

long FirstFailingStart()
{
    const char* text = std::getenv("TOVALINE_FAILING_THREAD");
    return text ? std::atol(text) : 0;
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*run)(void*), void* argument)
{
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    static const long firstFailing = FirstFailingStart();
    if (firstFailing > 0 && ++gStarts >= firstFailing) {
        return EAGAIN;
    }
    return real(thread, attributes, run, argument);
}
