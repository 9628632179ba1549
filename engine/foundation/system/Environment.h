// Texts that the process gets from the system.
#pragma once

#include "engine/foundation/text/CUlString.h"

/// Empty when the variable is not set.
CUlString GetEnvironmentText(const CUlString& name);
/// The message for the calling thread's last failed system call; empty when there is none.
CUlString GetLastErrorText();
