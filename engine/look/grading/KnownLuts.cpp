/*
 * Keeps one process-wide table of known LUTs, searched by digest or by file name. Each function
 * takes the same mutex, so a search never sees a table that is half replaced.
 */
#include "engine/look/grading/KnownLuts.h"

#include <mutex>

namespace Kestrine {
namespace {

// Constant initialization makes both usable from other static initializers, whatever their order.
constinit std::mutex gMutex;
constinit std::vector<SKnownLut> gKnownLuts;

} // namespace

void SetKnownLuts(std::vector<SKnownLut> table)
{
    const std::scoped_lock lock(gMutex);
    gKnownLuts = std::move(table);
}

bool HasKnownLuts()
{
    const std::scoped_lock lock(gMutex);
    return !gKnownLuts.empty();
}

bool FindKnownLut(const CUl3DLUT::Digest& digest, CUlString* fileName)
{
    const std::scoped_lock lock(gMutex);
    const auto found = std::ranges::find(gKnownLuts, digest, &SKnownLut::digest);
    // The name is copied out under the lock, because SetKnownLuts may replace the table right
    // afterwards.
    if (found != gKnownLuts.end() && fileName)
        *fileName = found->fileName;
    return found != gKnownLuts.end();
}

bool IsKnownLutName(const CUlString& fileName)
{
    const std::scoped_lock lock(gMutex);
    return std::ranges::any_of(gKnownLuts, [&](const SKnownLut& known) {
        return known.fileName.Compare(fileName, CUlString::ECompare::Path) == 0;
    });
}

} // namespace Kestrine
