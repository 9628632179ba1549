#include "host/suites/HostServices.h"

namespace Solvane {
namespace {

// solvane has no timeline, so it knows no sequence: every ID is unknown, and the GPU engine is
// never handed one (it then maps frames by their own bounds).

SuiteResult GetFrameRect(uint32_t, SvRect*)
{
    return kSuiteNotFound;
}

SuiteResult GetPixelAspectRatio(uint32_t, uint32_t*, uint32_t*)
{
    return kSuiteNotFound;
}

} // namespace

const SequenceInfoSuite kSequenceInfoSuite{GetFrameRect, GetPixelAspectRatio};

} // namespace Solvane
