/*
 * Collects the host suites for a reader in one pass that ends at the first null result.
 */
#include "Src/native/ReaderSuites.h"

namespace {

template <class... Suites>
bool AcquireInOrder(const BasicSuite& basicSuite, const Suites*&... suites)
{
    // The fold over && short-circuits, so later pointers keep their null defaults.
    return (((suites = AcquireSuite<Suites>(basicSuite)) != nullptr) && ...);
}

} // namespace

ReaderSuites AcquireReaderSuites(const BasicSuite& basicSuite)
{
    ReaderSuites s;
    // This order must match the struct's, as AreSufficient takes a non-null cache to mean that the
    // suites before it were acquired.
    AcquireInOrder(basicSuite, s.threadedWork, s.fileReader, s.strings, s.creator, s.pix, s.pix2,
                   s.legacy, s.fileManager, s.cache, s.errors, s.mediaAccelerator, s.time);
    return s;
}
