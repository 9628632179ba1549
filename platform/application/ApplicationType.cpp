/*
 * Keeps one application type for the whole process in an atomic, so threads need no lock.
 */
#include "platform/application/ApplicationType.h"

#include <atomic>

namespace SVH {
namespace {

std::atomic<ApplicationType> gType = ApplicationType::Unknown;

} // namespace

ApplicationType GetApplicationType()
{
    return gType;
}

void SetApplicationType(ApplicationType type)
{
    gType = type;
}

} // namespace SVH
