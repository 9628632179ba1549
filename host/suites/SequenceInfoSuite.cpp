#include "host/suites/HostServices.h"

#include <mutex>
#include <optional>
#include <vector>

namespace Solvane {
namespace {

struct Sequence
{
    SvRect frameRect;
    zelmediatypes::PixelAspectRatio aspect;
};

std::mutex gMutex;
std::vector<Sequence> gSequences; ///< Indexed by ID.

std::optional<Sequence> FindSequence(uint32_t sequenceId)
{
    const std::lock_guard lock(gMutex);
    return sequenceId < gSequences.size() ? std::optional(gSequences[sequenceId]) : std::nullopt;
}

SuiteResult GetFrameRect(uint32_t sequenceId, SvRect* rect)
{
    const auto sequence = FindSequence(sequenceId);
    if (!sequence) {
        return kSuiteNotFound;
    }
    *rect = sequence->frameRect;
    return kSuiteOk;
}

SuiteResult GetPixelAspectRatio(uint32_t sequenceId, uint32_t* numerator, uint32_t* denominator)
{
    const auto sequence = FindSequence(sequenceId);
    if (!sequence) {
        return kSuiteNotFound;
    }
    *numerator = sequence->aspect.numerator;
    *denominator = sequence->aspect.denominator;
    return kSuiteOk;
}

} // namespace

const SequenceInfoSuite kSequenceInfoSuite{GetFrameRect, GetPixelAspectRatio};

uint32_t RegisterSequence(const SvRect& frameRect, zelmediatypes::PixelAspectRatio aspect)
{
    const std::lock_guard lock(gMutex);
    gSequences.push_back({frameRect, aspect});
    return uint32_t(gSequences.size() - 1);
}

} // namespace Solvane
