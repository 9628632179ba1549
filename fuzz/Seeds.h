// Seeds that a fuzz target makes as it starts. A command may fail to make one and still end 0, as
// ffmpeg does where its muxer refuses the stream, which would leave the target to start from less
// than it means to, without a word; so every seed is checked as it is made.
#pragma once

#include <filesystem>
#include <functional>

/// Runs `write`, which makes seeds in `folder`. A seed that cannot be made, or a file below the
/// folder that is empty, ends the process with a line that names it.
void MakeSeeds(const std::filesystem::path& folder,
               const std::function<void(const std::filesystem::path&)>& write);
