// The peak memory of the programs that one side of a race ran in its current round.
#pragma once

namespace Bench {

void ResetSidePeak();
/// MiB; 0 when the side ran no program.
double GetSidePeak();

} // namespace Bench
